// The rules of purchase lines: rates carried from older purchases, the default
// rate following lines, picking products, the picker's search and Enter, and
// what each editable cell takes.
#include <gtest/gtest.h>

#include "purchases/purchase_lines.h"

using namespace rv;

// A named namespace: the test programs build in unity batches, where helpers of
// the same name in other test files would collide.
namespace purchase_lines_tests {

// The numbers run price, quantity, rate: ("a", 1000, 3, 0) is three units at 1000 without tax.
PurchaseItem line(const QString& id, qint64 price, double quantity, double rate) {
  return PurchaseItem::create(id, id + QStringLiteral(" name"), price, quantity, rate);
}

// Makes a product with one default variant, so by default it passes isStockProduct. Passing
// nullopt as the cost leaves the variant without one, and an empty barcode leaves the metadata
// untouched.
POSProduct product(const QString& id, const QString& name, const QString& mode = QStringLiteral("track"),
                   std::optional<qint64> cost = 250, const QString& barcode = {}) {
  POSProduct p;
  p.id = id;
  p.name = name;
  p.inventoryMode = mode;
  POSProductVariant v;
  v.isDefault = true;
  v.costPrice = cost;
  p.productVariants.append(v);
  if (!barcode.isEmpty()) p.metadata.insert(QStringLiteral("barcode"), barcode);
  return p;
}

QList<double> rates(const QList<PurchaseItem>& lines) {
  QList<double> out;
  for (const auto& l : lines) out.append(l.taxRate);
  return out;
}

TEST(PurchaseLines, OpeningCarriesThePurchaseRateOrTakesTheCommonestLineRate) {
  Purchase old;
  old.taxRate = 5;
  // The line's own rate is 0, so the purchase's 5 moves onto it: 3 times 1000 is 3000, 5 % of that
  // is 150, and the total is 3150.
  old.items = {line("a", 1000, 3, 0)};
  auto [carried, rate] = initialItemsAndRate(old);
  EXPECT_EQ(rate, 5);
  ASSERT_EQ(carried.size(), 1);
  EXPECT_EQ(carried[0].taxRate, 5);
  EXPECT_EQ(carried[0].taxAmount, 150);
  EXPECT_EQ(carried[0].total, 3150);

  // In the first case 5 and 0 both occur twice, and 5 wins as the first met. In the second 7.5
  // wins by count although 0 comes first. The lines must come back with their rates unchanged.
  const struct {
    QList<double> lineRates;
    double expected;
  } cases[] = {{{5, 0, 0, 5}, 5}, {{0, 7.5, 7.5}, 7.5}, {{}, 0}, {{10}, 10}};
  for (const auto& c : cases) {
    Purchase p;
    for (double r : c.lineRates) p.items.append(line(QString::number(p.items.size()), 100, 1, r));
    EXPECT_EQ(initialItemsAndRate(p).second, c.expected);
    EXPECT_EQ(rates(initialItemsAndRate(p).first), c.lineRates);
  }
  EXPECT_EQ(initialItemsAndRate(std::nullopt).second, 0);
}

// The default rate is a percentage from 0 to 100 (an empty field is 0); anything else is refused.
TEST(PurchaseLines, TheDefaultRateIsAPercentage) {
  // "100" is the last rate accepted and "100.5" lies just past it. "" and "." are not numbers and
  // become 0, while "-1" is a number and is refused.
  const struct {
    const char* text;
    std::optional<double> rate;
  } cases[] = {{"8", 8},
               {"7.5", 7.5},
               {"100", 100},
               {"0", 0},
               {"", 0},
               {".", 0},
               {"100.5", std::nullopt},
               {"150", std::nullopt},
               {"50009", std::nullopt},
               {"-1", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(acceptDefaultRate(QString::fromUtf8(c.text)), c.rate) << c.text;
}

TEST(PurchaseLines, PickingAddsALineAtCostOrOneMoreOfIt) {
  const POSProduct beans = product("p1", "Beans", "track", 1250);
  auto once = addProductLine({}, beans, 5);
  ASSERT_EQ(once.size(), 1);
  EXPECT_EQ(once[0].unitPrice, 1250);
  EXPECT_EQ(once[0].quantity, 1);
  EXPECT_EQ(once[0].taxRate, 5);
  // The default passed here is 0 and the line has 5, so a second pick that overwrote the rate
  // would show up as a tax of 0.
  auto twice = addProductLine(once, beans, 0);
  ASSERT_EQ(twice.size(), 1);
  EXPECT_EQ(twice[0].quantity, 2);
  EXPECT_EQ(twice[0].taxAmount, 125);  // 5 % of 2500, the line keeps its own rate
  EXPECT_EQ(twice[0].total, 2625);
  EXPECT_EQ(once[0].quantity, 1);  // the list given is never changed
  // A product without a cost price still gets a line, at price 0.
  EXPECT_EQ(addProductLine({}, product("p2", "Free", "track", std::nullopt), 0)[0].unitPrice, 0);
}

TEST(PurchaseLines, OnlyProductsThatTrackStockAreBought) {
  POSProduct noSize = product("p3", "No size");
  noSize.productVariants.clear();
  // Each refused case breaks a single condition and meets the others, so its name tells which test
  // failed. "ignored" is run with the shop tracking by default, to show that the default reaches
  // only products that inherit. "no id" has an empty id, not a missing one.
  const struct {
    const char* name;
    POSProduct product;
    bool byDefault, expected;
  } cases[] = {
      {"tracked", product("p1", "A"), false, true},
      {"inherit, shop tracks", product("p1", "A", "inherit"), true, true},
      {"inherit, shop does not", product("p1", "A", "inherit"), false, false},
      {"ignored", product("p1", "A", "ignore"), true, false},
      {"no id", product("", "A"), true, false},
      {"no size", noSize, true, false},
  };
  for (const auto& c : cases) EXPECT_EQ(isStockProduct(c.product, c.byDefault), c.expected) << c.name;
}

TEST(PurchaseLines, EnterPrefersTheOneExactBarcode) {
  // "1234" is in the first product's name and is the second's barcode. The search alone would find
  // two and pick none, so getting p2 shows that the barcode is tried first. "milk" matches two
  // names and the empty text all three, so neither picks anything.
  const QList<POSProduct> products = {product("p1", "Milk 1234", "track", 1, "999"),
                                      product("p2", "Oat milk", "track", 1, "1234"),
                                      product("p3", "Sugar", "track", 1, "555")};
  const struct {
    const char* text;
    const char* expected;  // "" : nothing picked
  } cases[] = {{"1234", "p2"}, {" 555 ", "p3"}, {"milk", ""}, {"sug", "p3"}, {"tea", ""}, {"", ""}};
  for (const auto& c : cases) {
    const auto picked = productForSubmit(products, QString::fromUtf8(c.text));
    EXPECT_EQ(picked ? *picked->id : QString(), QString::fromUtf8(c.expected)) << c.text;
  }
  EXPECT_TRUE(productMatches(products[0], QStringLiteral(" MILK ")));
  // Part of a barcode is enough for the search: "99" is found in "999". Enter's barcode pass needs
  // the whole code.
  EXPECT_TRUE(productMatches(products[0], QStringLiteral("99")));
  EXPECT_FALSE(productMatches(products[2], QStringLiteral("milk")));
}

TEST(PurchaseLines, CellsTakeOnlyWhatTheyShould) {
  EXPECT_EQ(acceptQuantity("3"), 3);
  for (const char* refused : {"0", "", "-2", "2.5", "x"}) EXPECT_FALSE(acceptQuantity(refused)) << refused;
  // At a multiplier of 100, "0.005" is half a minor unit and rounds up to 1, while "0.004" rounds
  // to 0 and is refused for being below 1. At 1000, "1.2345" is 1234.5 and becomes 1235. Grouping
  // commas are read, exponents are not.
  const struct {
    const char* text;
    qint64 multiplier;
    std::optional<qint64> expected;
  } costs[] = {{"12.5", 100, 1250},   {"1,250.75", 100, 125075}, {"0.005", 100, 1}, {"0.004", 100, std::nullopt},
               {"0", 100, std::nullopt}, {"1.2345", 1000, 1235},  {"abc", 100, std::nullopt}, {"1e3", 100, std::nullopt}};
  for (const auto& c : costs) EXPECT_EQ(acceptCost(c.text, c.multiplier), c.expected) << c.text;
  EXPECT_EQ(acceptTaxRate("100"), 100);
  EXPECT_EQ(acceptTaxRate("7.5"), 7.5);
  EXPECT_FALSE(acceptTaxRate("100.5"));
  EXPECT_FALSE(acceptTaxRate("-1"));
  // The whole-number filter drops the letter and keeps the 3 after it. The decimal filter stops
  // for good, so the 2 in "1x2" is lost.
  EXPECT_EQ(filterNumberInput("12a3", true), "123");
  EXPECT_EQ(filterNumberInput("12.5.3", false), "12.5");
  EXPECT_EQ(filterNumberInput("1x2", false), "1");
  EXPECT_EQ(formatRate(5), "5");
  EXPECT_EQ(formatRate(7.5), "7.5");
  EXPECT_EQ(formatRate(0), "0");
}

TEST(PurchaseLines, CustomAndEmptyLinesCannotBeSaved) {
  const QString custom = "Replace custom items with existing stock products. Record other costs in Expenses.";
  EXPECT_EQ(linesRefusal({}), "Add at least one stock product");
  // The upper-case id shows that the prefix is matched without regard to case.
  EXPECT_EQ(linesRefusal({line("CUSTOM-1", 100, 1, 0)}), custom);
  // The first line is acceptable, so the refusal must come from the blank id on the second: the
  // check doesn't stop at the first good line.
  EXPECT_EQ(linesRefusal({line("p1", 100, 1, 0), line("  ", 100, 1, 0)}), custom);
  EXPECT_EQ(linesRefusal({line("p1", 100, 1, 0)}), "");
  // An older line of 2.5 units at 400 counts as 1000.
  Purchase p;
  p.items = {line("p1", 400, 2.5, 0)};
  EXPECT_EQ(p.recalculate().subtotal, 1000);
}

}  // namespace purchase_lines_tests
