// Pricing routines in-process: the tax of one line and its split, the order totals, the
// expected-total guard that order saves apply, and editability.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

#include "db/migrate.h"
#include "order_fixtures.h"
#include "service/sales/order_pricing.h"
#include "test_server.h"
#include "util/checked.h"

namespace pos::service {
namespace {

// Checks the integer money arithmetic of the pricing routines: the tax on one line and its split
// among several taxes, the totals of an order, the comparison with an expected total, and which
// orders may still be edited. Most of the tests build their inputs in memory and need no setup.
// The totals tests run on a fixture with a migrated database, because the cash rounding unit can
// come from its configuration. There calculateOrderTotals works on the order in place, and the
// test reads the results back from the same object.
std::vector<resolvedTax> Rates(std::initializer_list<double> rates) {
  std::vector<resolvedTax> out;
  int64_t sort = 0;
  // Braced values are evaluated left to right, so both strings read sort before the last value
  // increments it.
  for (double r : rates) out.push_back({"t" + std::to_string(sort), "Tax " + std::to_string(sort), r, sort++});
  return out;
}

// An inclusive 1155 at 5% and 10% has a net of 1155 / 1.15 = 1004.3, rounded to 1004, so the tax
// is 151. Its exact shares, 50.33 and 100.67, are cut to 50 and 100, and the unit left over goes
// to the larger remainder: 50 and 101.
TEST(ComputeItemTaxTest, TaxAndSplitTable) {
  struct Case {
    const char* name;
    int64_t amount;
    const char* method;
    std::vector<double> rates;
    int64_t tax;
    // An empty list means no tax line at all, while {0} means one line with a zero amount: an
    // amount of 1 at 5% gives the second, an amount of 0 the first.
    std::vector<int64_t> shares;
  } cases[] = {
      {"exclusive 5% and 10%", 1000, "exclusive", {5, 10}, 150, {50, 100}},
      {"inclusive 5% and 10%", 1155, "inclusive", {5, 10}, 151, {50, 101}},
      {"inclusive 5%", 1050, "inclusive", {5}, 50, {50}},
      {"exclusive half rounds up", 10, "exclusive", {5}, 1, {1}},  // 0.5
      {"inclusive net half rounds up", 21, "inclusive", {100}, 10, {10}},  // net 10.5
      {"a method other than inclusive adds the tax", 1000, "Inclusive", {5}, 50, {50}},
      {"one minor unit at 5% still gets its line", 1, "exclusive", {5}, 0, {0}},
      {"two over four equal rates", 10, "exclusive", {5, 5, 5, 5}, 2, {1, 1, 0, 0}},
      {"one over 5%, 5% and 0%", 10, "exclusive", {5, 5, 0}, 1, {1, 0, 0}},
      {"largest remainders take the leftover units", 143, "exclusive", {1, 2, 4}, 10, {1, 3, 6}},
      {"equal remainders: earlier taxes first", 333, "exclusive", {1, 1, 1}, 10, {4, 3, 3}},
      {"ten over three equal rates", 100, "exclusive", {5, 2.5, 2.5}, 10, {5, 3, 2}},
      {"a negative rate takes no share", 1000, "exclusive", {10, -5}, 50, {50, 0}},
      {"fractional rates", 999, "exclusive", {7.75}, 77, {77}},  // 77.4225
      {"no taxes", 1000, "exclusive", {}, 0, {}},
      {"zero amount", 0, "exclusive", {5}, 0, {}},
      {"negative amount", -100, "exclusive", {5}, 0, {}},
      {"rates summing to zero", 1000, "exclusive", {5, -5}, 0, {}},
  };
  for (const auto& c : cases) {
    std::vector<resolvedTax> taxes;
    int64_t sort = 0;
    for (double r : c.rates) taxes.push_back({"t" + std::to_string(sort), "T", r, sort++});
    auto got = computeItemTax("line-1", 7, c.amount, c.method, taxes);
    EXPECT_EQ(got.Amount, c.tax) << c.name;
    std::vector<int64_t> shares;
    for (const auto& l : got.Lines) {
      shares.push_back(l.Amount);
      EXPECT_EQ(l.OrderItemID, "line-1");
      EXPECT_EQ(l.LicenseID.Value, 7);
      EXPECT_GE(l.Amount, 0) << c.name;
    }
    EXPECT_EQ(shares, c.shares) << c.name;
  }
}

// Whatever the amount and rates, the shares are never negative and add up to the tax.
TEST(ComputeItemTaxTest, SharesAlwaysAddUpToTheTax) {
  // With rates 1 and 99 an exclusive amount of 1 has a tax of 1 and exact shares of 0.01 and 0.99,
  // so rounding each share alone is not what keeps the sum right.
  const std::vector<std::vector<double>> rateSets = {{5, 5, 5, 5}, {0.1, 0.1, 0.1}, {33.3333, 33.3333, 33.3334},
                                                     {1, 99}, {12.5, 0, 7.25, 3}};
  for (const auto& rates : rateSets)
    for (int64_t amount = 1; amount < 2000; amount += 7)
      for (const char* method : {"inclusive", "exclusive"}) {
        std::vector<resolvedTax> taxes;
        for (double r : rates) taxes.push_back({"", "T", r, 0});
        auto got = computeItemTax("l", 1, amount, method, taxes);
        int64_t sum = 0;
        for (const auto& l : got.Lines) {
          // ASSERT stops at the first bad combination; the loops make 2,860 of them.
          ASSERT_GE(l.Amount, 0);
          sum += l.Amount;
        }
        ASSERT_EQ(sum, got.Amount) << amount << " " << method;
      }
}

TEST(ComputeItemTaxTest, HugeAmountsAreExactOrRefused) {
  // A product of amount and rate beyond 64 bits is still exact.
  auto big = computeItemTax("l", 1, 9'000'000'000'000'000'000, "inclusive", Rates({5}));
  EXPECT_EQ(big.Amount, 9'000'000'000'000'000'000 - 8'571'428'571'428'571'429);
  // The tax would be 18 quintillion, above the 64-bit maximum of about 9.22 quintillion, so it is
  // refused instead of wrapping.
  EXPECT_THROW(computeItemTax("l", 1, 9'000'000'000'000'000'000, "exclusive", Rates({200})), OverflowError);
  EXPECT_THROW(computeItemTax("l", 1, 100, "exclusive", Rates({std::numeric_limits<double>::infinity()})),
               OverflowError);
}

TEST(ExpectedGrandTotalTest, RefusesAnyDifference) {
  model::Order o;
  o.GrandTotal = 1400;
  EXPECT_NO_THROW(checkExpectedGrandTotal(o, std::nullopt));
  EXPECT_NO_THROW(checkExpectedGrandTotal(o, 1400));
  // Zero is a real expected total and is compared, unlike the missing value above, which skips the
  // check.
  for (int64_t shown : {1399, 1401, 0}) {
    try {
      checkExpectedGrandTotal(o, shown);
      ADD_FAILURE() << shown;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()),
                "order total changed from " + std::to_string(shown) + " to 1400; refresh the quote before payment");
    }
  }
}

// The status is looked at before the refund: a cancelled order with a partial refund reports its
// status, not the refund.
TEST(EditableOrderTest, FinalStatusesAndRefundsRefuse) {
  struct Case {
    const char* status;
    const char* refund;
    const char* message;  // nullptr: editable
  } cases[] = {
      {"open", "none", nullptr},
      {"in_progress", "none", nullptr},
      {"completed", "none", "cannot modify order in 'completed' status"},
      {"cancelled", "partial", "cannot modify order in 'cancelled' status"},
      {"voided", "none", "cannot modify order in 'voided' status"},
      {"open", "partial", "cannot modify a refunded order"},
      {"open", "full", "cannot modify a refunded order"},
  };
  for (const auto& c : cases) {
    model::Order o;
    o.Status = c.status;
    o.RefundStatus = c.refund;
    if (!c.message) {
      EXPECT_NO_THROW(ensureOrderEditable(o)) << c.status;
      continue;
    }
    try {
      ensureOrderEditable(o);
      ADD_FAILURE() << c.status;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// The directory is declared before the database handle, so the handle is destroyed first and the
// directory outlives it.
class OrderTotalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = db::Database::Open((dir.path() / "pos.db").string());
    db::CheckVersionAndMigrate(*db, SystemTime());
    // This is the rounding unit for orders that store none of their own.
    test::SetConfig(*db, "currency_multiplier", "100");
  }
  // The line's Total stays unset, so the totals checked below have to come from price and
  // quantity.
  static model::Order WithLine(int64_t price, int64_t qty, int64_t tax, const std::string& method) {
    model::Order o;
    o.TaxMethod = method;
    model::OrderItem it;
    it.Price = price;
    it.Quantity = qty;
    it.TaxAmount = tax;
    o.Items = std::vector<model::OrderItem>{it};
    return o;
  }
  test::TempDir dir;
  std::shared_ptr<db::Database> db;
};

TEST_F(OrderTotalsTest, RoundingDiscountsAndFloors) {
  // A negative due is rounded up towards zero and the grand total never falls below 0.
  auto o = WithLine(1000, 1, 0, "exclusive");
  o.DiscountAmount = 1234;  // due -234
  o.RoundingApplied = true;
  calculateOrderTotals(db, o);
  // The due of -234 becomes -200 with this rounding, and the floor then lifts the grand total to
  // 0.
  EXPECT_EQ(o.RoundingAmount, 34);
  EXPECT_EQ(o.RoundingUnit, 100);
  EXPECT_EQ(o.GrandTotal, 0);

  // A delivery fee larger than the shortfall leaves the difference.
  o.RoundingApplied.reset();
  // The same order is used again, so the 34 stored by the first run is cleared: -234 + 500 = 266.
  o.RoundingAmount = 0;
  o.DeliveryFee = 500;
  calculateOrderTotals(db, o);
  EXPECT_EQ(o.GrandTotal, 266);

  // The unit stored with the order wins over the configuration.
  auto kept = WithLine(1234, 1, 0, "exclusive");
  kept.RoundingApplied = true;
  kept.RoundingUnit = 50;
  calculateOrderTotals(db, kept);
  EXPECT_EQ(kept.RoundingAmount, -34);
  EXPECT_EQ(kept.GrandTotal, 1200);

  // Halves of a percent discount go away from zero.
  auto half = WithLine(1005, 1, 0, "exclusive");
  half.DiscountPercent = 10;
  calculateOrderTotals(db, half);
  EXPECT_EQ(half.DiscountAmount, 101);

  // Item discounts come off after the order discount.
  auto items = WithLine(1000, 1, 0, "exclusive");
  (*items.Items)[0].DiscountAmount = 100;
  items.DiscountPercent = 10;
  calculateOrderTotals(db, items);
  // The 10% is taken from the full 1000, not from the 900 left after the item discount: 1000 - 100
  // - 100 = 800.
  EXPECT_EQ(items.DiscountAmount, 100);
  EXPECT_EQ(items.GrandTotal, 800);

  // NaN compares false with every bound, so a range check made only of "too low" and "too high"
  // would let it through.
  auto nan = WithLine(1000, 1, 0, "exclusive");
  nan.DiscountPercent = std::nan("");
  EXPECT_THROW(calculateOrderTotals(db, nan), Error);

  // An order without a usable method takes the one its stored totals imply.
  model::Order legacy;
  // The grand total equals the subtotal although there is a tax of 50, so the tax must already be
  // inside the prices.
  legacy.TaxAmount = 50;
  legacy.SubtotalAmount = 1050;
  legacy.GrandTotal = 1050;
  legacy.Items = std::vector<model::OrderItem>{};
  calculateOrderTotals(db, legacy);
  EXPECT_EQ(legacy.TaxMethod, "inclusive");
}

// The limit is strict on both sides: with a unit of 100, an amount of 99 passes and 100 does not.
TEST_F(OrderTotalsTest, ClientRoundingAmountStaysWithinOneUnit) {
  model::Order o;
  EXPECT_NO_THROW(checkClientRoundingAmount(db, o, 99));
  EXPECT_NO_THROW(checkClientRoundingAmount(db, o, -99));
  EXPECT_THROW(checkClientRoundingAmount(db, o, 100), Error);
  // A multiplier that does not parse gives a unit of 100.
  test::SetConfig(*db, "currency_multiplier", "not a number");
  EXPECT_EQ(cashRoundingUnit(db, o), 100);
  o.RoundingUnit = 1000;
  EXPECT_NO_THROW(checkClientRoundingAmount(db, o, 999));
  EXPECT_THROW(checkClientRoundingAmount(db, o, -1000), Error);
}

}  // namespace
}  // namespace pos::service
