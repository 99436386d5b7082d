#pragma once
// A year of a busy café's trading for the report benchmark, made the way a shop makes it: the
// first days are sold sale by sale through the server's own order, payment, shift and expense
// services (in-process, on a clock the generator moves), so every table a sale, a refund, a
// void, a drawer movement or an expense writes is written exactly as they write it; the other
// days are copies of those days, row for row in every table that grew, under new identifiers
// and moved by whole days. The catalogue is the demo shop's menu and more of the same: a few
// items sell most (the best seller is on most orders), the items that sell keep stock (every
// line writes a stock movement), products have several sizes, many sizes carry no cost (as in
// the demo), and some products are renamed between days, so their lines carry several names.
#include <cstdint>
#include <string>

namespace pos::bench {

struct TradingYear {
  int64_t orders = 1'000'000;
  int days = 365;      // business days, ending yesterday
  int soldDays = 14;   // the first days, sold one sale at a time; the others copy them in turn
  int products = 300;  // the demo's menu and generated products
  uint32_t seed = 42;
};

struct TradingYearResult {
  int64_t orders = 0, items = 0, payments = 0, refunds = 0, voids = 0;
  int64_t sold = 0;  // orders made through the sale path (the rest are copies)
  double soldSeconds = 0, seconds = 0;
  // The product on most lines, one of middling rank, and two sizes the bench sells.
  std::string bestSeller, middleSeller, saleProduct, otherProduct;
};

// Fills the file of an activated, migrated server folder (account 1001, the demo shop). The shop
// opens at 10:00 and closes at 02:00, so the last orders of an evening fall after midnight on
// the same business day.
TradingYearResult GenerateTradingYear(const std::string& dbFile, const TradingYear& spec);

}  // namespace pos::bench
