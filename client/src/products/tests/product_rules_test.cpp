// The product screens' rules as plain functions: stock tracking and the
// stock pill, the shown price, the page's search, filters and sorts, the
// stock adjustment reasons and their payload, the margin and the photo link.
#include <gtest/gtest.h>

#include <QJsonObject>

#include "products/product_rules.h"
#include "products/stock_adjust_controller.h"

using namespace rv;
using namespace rv::products;

namespace product_rules_test {

// The price has to be passed, while the cost falls back to 100, so a size built without a cost
// never counts as missing one. std::nullopt leaves the field absent, which the price and cost
// rules treat separately from a stored number.
POSProductVariant size(const QString& name, std::optional<qint64> price, std::optional<qint64> cost = 100,
                       bool isDefault = false) {
  POSProductVariant v;
  v.name = name;
  v.sellingPrice = price;
  v.costPrice = cost;
  v.isDefault = isDefault;
  return v;
}

// The id is the lower-cased name, so two names differing only in case would share an id. The
// default mode "track" makes stock count whatever the shop default says.
POSProduct product(const QString& name, QList<POSProductVariant> sizes, const QString& mode = "track") {
  POSProduct p;
  p.id = name.toLower();
  p.name = name;
  p.inventoryMode = mode;
  p.productVariants = std::move(sizes);
  return p;
}

// Takes the product by value, so the caller's own product keeps its old stock. Only the first size
// gets a stock record.
POSProduct withStock(POSProduct p, qint64 stock, qint64 alert) {
  QJsonObject inv{{"stock", stock}, {"minStockAlert", alert}};
  // Index 0 must exist before the next line writes to it, so a product without sizes gets one
  // default size first.
  if (p.productVariants.isEmpty()) p.productVariants.append(size("Default", 100, 100, true));
  p.productVariants[0].inventory = inv;
  return p;
}

// "track" and "ignore" decide by themselves, while "inherit" and an empty mode follow the shop
// default. The alert level is inclusive: with an alert of 5, a stock of 5 is low and 6 is ok. Zero
// or negative stock is out, but an untracked product never is, even at 0.
TEST(ProductRules, StockPillFollowsModeStockAndAlert) {
  struct Case {
    const char* mode;
    bool shopDefault;
    qint64 stock, alert;
    const char* label;
    const char* kind;
    bool lowOrOut;
  } cases[] = {
      {"track", false, 0, 5, "Out of stock", "out", true},
      {"track", false, 3, 5, "3 left", "low", true},
      {"track", false, 5, 5, "5 left", "low", true},
      {"track", false, 6, 5, "6 in stock", "ok", false},
      {"track", false, 2, 0, "2 in stock", "ok", false},  // no alert: never "left"
      {"track", false, -4, 0, "Out of stock", "out", true},
      {"inherit", false, 0, 0, "Not tracked", "untracked", false},
      {"inherit", true, 7, 0, "7 in stock", "ok", false},
      {"", true, 0, 0, "Out of stock", "out", true},
      {"ignore", true, 0, 5, "Not tracked", "untracked", false},
  };
  for (const Case& c : cases) {
    const POSProduct p = withStock(product("Tea", {}, c.mode), c.stock, c.alert);
    const StockPill pill = stockPill(p, c.shopDefault);
    EXPECT_EQ(pill.label, c.label) << c.mode << " " << c.stock;
    EXPECT_EQ(pill.kind, c.kind) << c.mode << " " << c.stock;
    // The low-or-out answer has to agree with the pill: true for the kinds "out" and "low", false
    // for "ok" and "untracked".
    EXPECT_EQ(isLowOrOut(p, c.shopDefault), c.lowOrOut) << c.mode << " " << c.stock;
  }
}

TEST(ProductRules, StockIsReadFromTheStockRecordBeforeTheMetadataCopy) {
  // This size has no stock record yet, so the first read can only come from the metadata. Once the
  // record exists its 7 wins, although the metadata still says 10.
  POSProduct p = product("Tea", {size("Default", 100, 100, true)});
  p.metadata["stock"] = 10;  // written by the last edit
  EXPECT_EQ(stockOf(p), 10);
  p.productVariants[0].inventory = QJsonObject{{"stock", 7}, {"minStockAlert", 2}};  // a sale took 3
  EXPECT_EQ(stockOf(p), 7);
  EXPECT_EQ(minStockAlertOf(p), 2);
}

TEST(ProductRules, ShownPriceAndMissingCost) {
  const POSProduct same = product("A", {size("S", 500, 100, true), size("L", 500, 100)});
  EXPECT_EQ(shownPrice(same).amount, 500);
  EXPECT_FALSE(shownPrice(same).from);
  // The lowest price is shown, not the default size's: S is the default at 500, yet 300 is
  // expected. The "from" flag is set because the two prices differ.
  const POSProduct differ = product("B", {size("S", 500, 100, true), size("L", 300, 100)});
  EXPECT_EQ(shownPrice(differ).amount, 300);
  EXPECT_TRUE(shownPrice(differ).from);
  const POSProduct none = product("C", {});
  EXPECT_EQ(shownPrice(none).amount, 0);
  EXPECT_TRUE(missingCost(none));
  // A cost of 0 is as missing as an absent one, and a product with no sizes at all counts as
  // missing its cost too.
  EXPECT_TRUE(missingCost(product("D", {size("S", 500, 0, true)})));
  EXPECT_TRUE(missingCost(product("E", {size("S", 500, std::nullopt, true)})));
  EXPECT_FALSE(missingCost(same));
  // An absent price counts as 0 among the distinct prices.
  const POSProduct absent = product("F", {size("S", std::nullopt, 1, true), size("L", 300, 1)});
  EXPECT_EQ(shownPrice(absent).amount, 0);
  EXPECT_TRUE(shownPrice(absent).from);
}

TEST(ProductRules, SearchFilterAndSort) {
  POSProduct latte = product("Latte", {size("Default", 450, 100, true)});
  latte.metadata["barcode"] = "111222";
  latte.createdAt = QDateTime::fromSecsSinceEpoch(3000);
  // Lower-case on purpose: "beans" must sort before "Cake", which a case-sensitive sort would
  // reverse. It also has a size without a cost beside one with a cost of 1, and that is enough for
  // the missing cost filter.
  POSProduct beans = product("beans", {size("Small", 900, 0, true), size("Big", 1500, 1)});
  beans.productVariants[1].barcode = "987654";
  beans.isActive = false;
  beans.createdAt = QDateTime::fromSecsSinceEpoch(1000);
  POSProduct cake = product("Cake", {size("Default", 300, 50, true)});
  cake.createdAt = QDateTime::fromSecsSinceEpoch(2000);
  const QList<POSProduct> all = {latte, beans, cake};
  // visibleRows returns positions in the list it was given, so they must be looked up in that same
  // list, in the order returned.
  auto names = [&](const QList<qsizetype>& rows) {
    QStringList out;
    for (qsizetype i : rows) out << all.at(i).name;
    return out.join(",");
  };
  struct Case {
    QString search;
    Filter filter;
    Sort sort;
    QString expected;
  } cases[] = {
      {"", Filter::all, Sort::nameAsc, "beans,Cake,Latte"},
      {"", Filter::all, Sort::nameDesc, "Latte,Cake,beans"},
      {"", Filter::all, Sort::newest, "Latte,Cake,beans"},
      {"", Filter::all, Sort::priceAsc, "Cake,Latte,beans"},
      {"", Filter::all, Sort::priceDesc, "beans,Latte,Cake"},
      {"   ", Filter::all, Sort::nameAsc, "beans,Cake,Latte"},  // blanks only: everything
      {"LAT", Filter::all, Sort::nameAsc, "Latte"},
      {"1222", Filter::all, Sort::nameAsc, "Latte"},  // the product's barcode
      {"7654", Filter::all, Sort::nameAsc, "beans"},  // a size's barcode
      {"", Filter::hidden, Sort::nameAsc, "beans"},
      {"", Filter::missingCost, Sort::nameAsc, "beans"},
      {"zzz", Filter::all, Sort::nameAsc, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(names(visibleRows(all, c.search, c.filter, c.sort, false)), c.expected) << c.search.toStdString();
}

TEST(ProductRules, StockReasonsAndPayload) {
  EXPECT_EQ(stockReasons().size(), 5);
  EXPECT_EQ(stockReasonFromValue("lost")->label, "Lost / theft");
  EXPECT_FALSE(stockReasonFromValue("Recount"));
  EXPECT_FALSE(stockReasonFromValue("SALE"));
  // A note of blanks is left out of the payload instead of being sent empty. The extra parentheses
  // keep the macro from splitting its arguments at the commas inside the braces.
  EXPECT_EQ(stockPayload("recount", "   "), (QJsonObject{{"stockReason", "recount"}}));
  EXPECT_EQ(stockPayload("damaged", "  box fell  "),
            (QJsonObject{{"stockReason", "damaged"}, {"stockNote", "box fell"}}));
}

// The margin is the profit as a share of the price: (200 - 133) / 200 is 33.5%, which rounds to
// 34. The negative half matters because rounding halves upwards would turn -33.5 into -33.
TEST(ProductRules, MarginRoundsHalvesAwayFromZero) {
  EXPECT_EQ(marginPercent(1000, 1000, true), 0);
  EXPECT_EQ(marginPercent(1000, 1200, true), -20);
  EXPECT_EQ(marginPercent(1000, 0, true), 100);
  EXPECT_EQ(marginPercent(200, 133, true), 34);   // 33.5
  EXPECT_EQ(marginPercent(200, 267, true), -34);  // -33.5
  // With the flag off there is no margin at all, whereas the same zero cost with the flag on gives
  // 100. A zero price has no margin either, as it would be the divisor.
  EXPECT_FALSE(marginPercent(1000, 0, false));
  EXPECT_FALSE(marginPercent(0, 10, true));
  EXPECT_EQ(rateText(5), "5");
  EXPECT_EQ(rateText(7.5), "7.50");
}

TEST(ProductRules, PhotoLinksMustBeHttpsWithAHost) {
  EXPECT_TRUE(imageLinkProblem("").isEmpty());
  EXPECT_TRUE(isImageLink("https://cdn.example.com/a.png"));
  for (const QString bad : {QString("http://cdn.example.com/a.png"), QString("ftp://x/a.png"), QString("https://"),
                            QString("cdn.example.com/a.png"), QString("javascript:alert(1)")})
    EXPECT_EQ(imageLinkProblem(bad), "Enter a full link starting with https://") << bad.toStdString();
  // The prefix is 24 characters, making 504 in total. The link is otherwise valid, so only its
  // length can be refused.
  const QString longLink = "https://cdn.example.com/" + QString(480, 'a');
  EXPECT_EQ(imageLinkProblem(longLink), "A link can be at most 500 characters");
}

TEST(StockAdjust, DifferenceAndSaveFollowTheCountAndReason) {
  StockAdjustController d;
  // The count starts at the current stock, so there is no difference to show until it is changed.
  d.setCurrentStock(10);
  EXPECT_EQ(d.countText(), "10");
  EXPECT_FALSE(d.canSave());
  EXPECT_EQ(d.differenceText(), "");
  d.setCountText("7");
  EXPECT_EQ(d.differenceText(), "-3");
  EXPECT_FALSE(d.differenceUp());
  EXPECT_FALSE(d.canSave());  // no reason yet
  EXPECT_FALSE(d.result().isValid());
  d.setReasonIndex(1);
  ASSERT_TRUE(d.canSave());
  d.setNoteText("dropped");
  const QVariantMap r = d.result().toMap();
  EXPECT_EQ(r.value("stock").toLongLong(), 7);
  EXPECT_EQ(r.value("reason").toString(), "damaged");
  EXPECT_EQ(r.value("note").toString(), "dropped");
  // An empty count is not read as zero: it blocks saving although the reason is still chosen, and
  // shows no difference. A typed "0" below does count, giving 0 - 10 = -10.
  d.setCountText("");
  EXPECT_FALSE(d.canSave());
  EXPECT_EQ(d.differenceText(), "");
  d.setCountText("-5x");  // only digits are kept
  EXPECT_EQ(d.countText(), "5");
  d.setCountText("0");
  EXPECT_EQ(d.differenceText(), "-10");
  // Counts past what the server takes are told and cannot be saved; the bound itself can.
  const std::pair<QString, bool> counts[] = {{"100001", true}, {"99999999999999", true}, {"100000", false}};
  // The reason chosen earlier is still set, so only the count decides here whether saving is
  // possible.
  for (const auto& [typed, limited] : counts) {
    d.setCountText(typed);
    EXPECT_EQ(d.canSave(), !limited) << typed.toStdString();
    EXPECT_EQ(d.limitText(), limited ? "A stock count can be at most 100000" : "") << typed.toStdString();
  }

  StockAdjustController negative;
  // Typed counts lose their minus sign, but the current stock may be negative. The difference is
  // then 0 - (-4) = 4, shown with a plus sign.
  negative.setCurrentStock(-4);
  negative.setCountText("0");
  EXPECT_EQ(negative.differenceText(), "+4");
  EXPECT_TRUE(negative.differenceUp());

  StockAdjustController prefilled;
  prefilled.setCurrentStock(3);
  // The initial count replaces the shown count but not the stock it is measured against, hence 8 -
  // 3 = +5.
  prefilled.setInitialCount(8);
  EXPECT_EQ(prefilled.countText(), "8");
  EXPECT_EQ(prefilled.differenceText(), "+5");
}

}  // namespace product_rules_test
