#pragma once
// A realistic year of trading written straight into a server database file, for the report
// benchmark: orders over business days with their items, payments, refunds and voids, shifts
// with cash movements, expenses and a catalogue.
#include <cstdint>
#include <string>

namespace pos::bench {

struct TradingYear {
  int64_t orders = 1'000'000;
  int days = 365;  // business days, ending yesterday
  int products = 2000;
  int staff = 6;    // cashiers besides the demo shop's three
  uint32_t seed = 42;
};

struct TradingYearResult {
  int64_t orders = 0, items = 0, payments = 0, refunds = 0, voids = 0;
  double seconds = 0;
};

// Fills the file of an activated, migrated server folder (account 1001). The shop closes at
// 02:00, so the last orders of an evening fall after midnight on the same business day.
TradingYearResult GenerateTradingYear(const std::string& dbFile, const TradingYear& spec);

}  // namespace pos::bench
