// The till's pickers: product and customer search, the customer list's load
// failures and retry, and the table picker's statuses, filters, floors and
// elapsed times.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "till/billing_layout_helpers.h"
#include "till/picker_controllers.h"
#include "till/table_picker_controller.h"
#include "fake_transport.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace {

// The barcode goes into metadata only when one is given, so a product made without it has no
// "barcode" key at all rather than an empty value.
POSProduct product(const QString& id, const QString& name, const QString& barcode = {}) {
  POSProduct p;
  p.id = id;
  p.name = name;
  if (!barcode.isEmpty()) p.metadata["barcode"] = barcode;
  return p;
}

// The code shown to staff lands in customerId, while id stays the key that the expected results
// are compared by; mixing the two would make the searches below look right for the wrong reason.
POSCustomer customer(const QString& id, const QString& name, const QString& code, const QString& phone,
                     const QString& email) {
  POSCustomer c;
  c.id = id;
  c.fullName = name;
  c.customerId = code;
  c.phone = phone;
  c.email = email;
  return c;
}

// Reduces a result to its ids in order, so one comparison checks both which products came back and
// their sequence. A missing id appears as an empty string, which keeps the length of the list
// true.
QStringList ids(const QList<POSProduct>& list) {
  QStringList out;
  for (const auto& p : list) out << p.id.value_or("");
  return out;
}
QStringList ids(const QList<POSCustomer>& list) {
  QStringList out;
  for (const auto& c : list) out << c.id.value_or("");
  return out;
}

}  // namespace

TEST(Pickers, ProductSearchByNameOrBarcodeFragment) {
  // The two colas differ in letter case and in where the word stands, and just one of them has a
  // barcode. Latte's barcode holds letters, so case can be tested on barcodes as well as on names.
  const QList<POSProduct> catalogue = {product("1", "cola", "5449000000996"), product("2", "Coca-Cola"),
                                       product("3", "Latte", "LAT-ABC"), product("4", "Iced Tea")};
  struct Case {
    const char* query;
    QStringList expected;
  };
  // "  Cola " has to be trimmed and compared without case to find both colas. "0009" lies in the
  // middle of 5449000000996, so a fragment of a barcode is enough. An empty query keeps the whole
  // catalogue in its order.
  const QList<Case> cases = {
      {"", {"1", "2", "3", "4"}},       {"  Cola ", {"1", "2"}},  {"COLA", {"1", "2"}},
      {"0009", {"1"}},                  {"lat-abc", {"3"}},       {"abc", {"3"}},
      {"tea", {"4"}},                   {"xyz", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(ids(filterProducts(catalogue, c.query)), c.expected);
  }
  POSProduct sized = product("5", "Flat White");
  // The default flag sits on the second size, so 1900 shows that the flag decides and not the
  // position. With the flag taken away the price falls back to the first size, 1500, and a product
  // without sizes gives 0.
  POSProductVariant small, large;
  small.sellingPrice = 1500;
  large.sellingPrice = 1900;
  large.isDefault = true;
  sized.productVariants = {small, large};
  EXPECT_EQ(defaultSizePrice(sized), 1900);
  sized.productVariants[1].isDefault = false;
  EXPECT_EQ(defaultSizePrice(sized), 1500);
  EXPECT_EQ(defaultSizePrice(product("6", "No sizes")), 0);
}

TEST(Pickers, CustomerSearchMatchesAnywhereInNameCodePhoneOrEmail) {
  // Bilal has an empty email, so "EXAMPLE" can match Amal alone.
  const QList<POSCustomer> customers = {customer("a", "Amal Haddad", "C-1001", "+971501234567", "amal@example.test"),
                                        customer("b", "Bilal", "C-2002", "0559876543", "")};
  struct Case {
    const char* query;
    QStringList expected;
  };
  // "98765" is found inside 0559876543, and " c- " is trimmed and then matches both codes, C-1001
  // and C-2002.
  for (const Case& c : QList<Case>{{"", {"a", "b"}},
                                   {"haddad", {"a"}},
                                   {"2002", {"b"}},
                                   {"98765", {"b"}},
                                   {"EXAMPLE", {"a"}},
                                   {" c- ", {"a", "b"}},
                                   {"zz", {}}}) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(ids(filterCustomers(customers, c.query)), c.expected);
  }
}

TEST(Pickers, CustomerListShowsItsLoadFailureAndRetries) {
  // The error is compared word for word except in the "no answer" case, where it stays empty here
  // and the test asks just for some text.
  struct Case {
    const char* name;
    FakeReply reply;
    QString error;
    int shown;
  };
  const QJsonArray two{QJsonObject{{"id", "a"}, {"fullName", "Amal"}}, QJsonObject{{"id", "b"}, {"fullName", "Bilal"}}};
  const QList<Case> cases = {
      {"loaded", FakeReply::ok(two), "", 2},
      {"server refusal", FakeReply::error(500, "database is locked"), "database is locked", 0},
      {"no answer", FakeReply::noAnswer(), "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New services for each case keep one case's queued replies from being used by the next.
    FakeAppServices app;
    // Replies are given in turn: the case's answer, then the recovered server's.
    app.transport.on("GET", "customers", c.reply);
    app.transport.on("GET", "customers", FakeReply::ok(two));
    CustomerPickerController picker;
    // The selection is made before any customer is loaded and must still mark its row once the
    // list arrives. "b" is the last of the two customers, which is why the last row is checked
    // further down.
    picker.setSelectedId("b");
    picker.setServices(&app.services);
    ASSERT_TRUE(spinUntil([&] { return !picker.loading(); }, 5000));
    if (QString(c.name) == "no answer") EXPECT_FALSE(picker.errorText().isEmpty());
    else EXPECT_EQ(picker.errorText(), c.error);
    EXPECT_EQ(picker.shown().size(), c.shown);
    if (c.shown) EXPECT_TRUE(picker.shownRows().last().toMap()["selected"].toBool());

    // "Try again" after the server recovers shows the whole list, whatever the search holds.
    picker.setQuery("amal");
    // Awaiting the task means the second queued reply has been handled before the checks. "amal"
    // would match one customer of the two, so a size of 2 tells the whole list from a filtered
    // one.
    await(picker.fetchCustomersTask());
    EXPECT_EQ(picker.errorText(), "");
    EXPECT_EQ(picker.shown().size(), 2);
  }
}

// ---- table picker ----

namespace {

// The display order is passed apart from the id, so a test can list floors in an order other than
// the one in which they must be shown.
Section floor(const QString& id, int order) {
  Section s;
  s.id = id;
  s.name = "Floor " + id;
  s.displayOrder = order;
  return s;
}

// The capacity is the same for each table, as no check here depends on it.
RestaurantTable table(const QString& id, const QString& section, const QString& number,
                      TableStatus status = TableStatus::available) {
  RestaurantTable t;
  t.id = id;
  t.sectionId = section;
  t.tableNumber = number;
  t.capacity = 4;
  t.status = status;
  return t;
}

// The id joins the table and the creation time, so two orders on one table stay distinct. The
// status keeps its default, which the tests below expect to count as active; a closed order has to
// set its status itself.
TableOrder openOrder(const QString& tableId, qint64 total, qint64 createdAt) {
  TableOrder o;
  o.id = "o-" + tableId + QString::number(createdAt);
  o.tableId = tableId;
  o.grandTotal = total;
  o.createdAt = createdAt;
  return o;
}

}  // namespace

TEST(TablePicker, ElapsedTimes) {
  // A fixed time keeps the labels independent of the clock of the machine running the test.
  const qint64 now = 1767600000000;
  // Minutes are doubles so that half a minute can be written: 0.5 * 60000 is 30000 ms, less than a
  // full minute, hence "now". A start five minutes in the future is also "now" and not a negative
  // time. The change to hours comes at exactly 60, and 125 minutes are 2 hours and 5.
  for (const auto& [minutesAgo, label] : QList<std::pair<double, QString>>{
           {0.5, "now"}, {-5, "now"}, {59, "59 min"}, {60, "1h 0m"}, {125, "2h 5m"}}) {
    EXPECT_EQ(elapsedLabel(now - qint64(minutesAgo * 60000), now), label) << minutesAgo;
  }
}

// The picker reads a table as the tables page does: an active order or a current
// order id seats it, whatever its stored status says; otherwise the status decides.
TEST(TablePicker, ReadsATableAsTheTablesPageDoes) {
  const qint64 now = 1767600000000;
  // These two orders must not seat table "t", each for its own reason: the first is on that table
  // but completed, the second is active but on another table.
  TableOrder done = openOrder("t", 100, now);
  done.status = TableOrderStatus::completed;
  TableOrder elsewhere = openOrder("other", 100, now);
  // "stored" is the status in the table's record and "shown" is what the picker has to make of it.
  // The current order id can be absent or empty, and both mean that there is no order.
  struct Case {
    const char* name;
    TableStatus stored;
    std::optional<QString> currentOrderId;
    QList<TableOrder> orders;
    TableShownState shown;
    const char* label;
  };
  const Case cases[] = {
      {"free", TableStatus::available, std::nullopt, {}, TableShownState::free, "Available"},
      {"active order on a free table", TableStatus::available, std::nullopt, {openOrder("t", 1200, now)},
       TableShownState::occupied, "Open order"},
      {"current order id, no order listed", TableStatus::available, QString("o-9"), {}, TableShownState::occupied,
       "Open order"},
      {"current order id on a reserved table", TableStatus::reserved, QString("o-9"), {}, TableShownState::occupied,
       "Open order"},
      {"current order id on a cleaning table", TableStatus::cleaning, QString("o-9"), {}, TableShownState::occupied,
       "Open order"},
      {"empty current order id", TableStatus::available, QString(""), {}, TableShownState::free, "Available"},
      {"stored occupied, no order", TableStatus::occupied, std::nullopt, {}, TableShownState::occupied, "Open order"},
      {"reserved", TableStatus::reserved, std::nullopt, {}, TableShownState::reserved, "Reserved"},
      {"cleaning", TableStatus::cleaning, std::nullopt, {}, TableShownState::cleaning, "Cleaning"},
      {"reserved, order active", TableStatus::reserved, std::nullopt, {openOrder("t", 500, now)},
       TableShownState::occupied, "Open order"},
      {"completed order only", TableStatus::available, std::nullopt, {done}, TableShownState::free, "Available"},
      {"another table's order", TableStatus::available, std::nullopt, {elsewhere}, TableShownState::free,
       "Available"},
  };
  for (const Case& c : cases) {
    RestaurantTable t = table("t", "f", "1", c.stored);
    t.currentOrderId = c.currentOrderId;
    // The rule is checked by itself first and then through the picker's card, so a failure in the
    // card alone points at the picker and not at the rule.
    EXPECT_EQ(tableShownState(t, c.orders), c.shown) << c.name;
    TablePickerController picker;
    // The clock is replaced before the lists are set, so whatever the picker works out from them
    // uses the fixed time.
    picker.nowMs = [now] { return now; };
    picker.setLists({floor("f", 1)}, {t}, c.orders);
    ASSERT_EQ(picker.tables().size(), 1) << c.name;
    const QVariantMap card = picker.tables().first().toMap();
    EXPECT_EQ(card["status"].toInt(), int(c.shown)) << c.name;
    EXPECT_EQ(card["statusLabel"].toString(), c.label) << c.name;
    // The floor has a single table, so its count of free tables can be just 1 or 0.
    EXPECT_EQ(picker.floors().first().toMap()["free"].toString(),
              c.shown == TableShownState::free ? "1 free" : "0 free")
        << c.name;
    // The filter chip of the shown state holds the table.
    picker.setFilter(int(c.shown));
    // A filter that matches no table falls back to -1, so a filter that stays as set shows that
    // the table was counted under its shown state and not under its stored one.
    EXPECT_EQ(picker.filter(), int(c.shown)) << c.name;
    EXPECT_EQ(picker.tables().size(), 1) << c.name;
  }
}

TEST(TablePicker, FloorsFiltersAndCards) {
  const qint64 now = 1767600000000;
  TablePickerController picker;
  picker.nowMs = [now] { return now; };
  // The input is out of order on purpose: floor b comes before a, and t10 before t2. Table t3 has
  // two open orders of different age, which the order line below has to combine.
  picker.setLists({floor("b", 2), floor("a", 1)},
                  {table("t1", "a", "1"), table("t10", "a", "10"), table("t2", "a", "2", TableStatus::cleaning),
                   table("t3", "b", "3", TableStatus::reserved), table("t4", "b", "4")},
                  {openOrder("t3", 1200, now - 40 * 60000), openOrder("t3", 800, now - 10 * 60000)});
  // The first floor in display order; tables ordered by number as text.
  EXPECT_EQ(picker.selectedFloorId(), "a");
  QStringList numbers;
  for (const QVariant& t : picker.tables()) numbers << t.toMap()["number"].toString();
  EXPECT_EQ(numbers, (QStringList{"1", "10", "2"}));
  // Tables t1 and t10 are free; t2 is on the same floor but being cleaned, so it does not count.
  EXPECT_EQ(picker.floors().first().toMap()["free"].toString(), "2 free");
  // Cleaning shows only where a table is being cleaned.
  EXPECT_EQ(picker.filters().size(), 5);
  EXPECT_EQ(picker.filters().last().toMap()["label"].toString(), "Cleaning  1");

  // Opened with a table of the second floor: that floor, its card marked current.
  picker.setCurrentTableId("t3");
  EXPECT_EQ(picker.selectedFloorId(), "b");
  // Floor b has no table in cleaning, so that chip goes and four of the five remain: the chips
  // follow the selected floor.
  EXPECT_EQ(picker.filters().size(), 4);
  const QVariantMap card = picker.tables().first().toMap();
  EXPECT_EQ(card["statusLabel"].toString(), QString::fromUtf8("Open order \u00B7 Current"));
  // The line adds up both orders, 1200 + 800 = 2000 or 20.00, and counts the time from the older
  // one, 40 minutes and not 10.
  EXPECT_EQ(card["orderLine"].toString(), QString::fromUtf8("AED 20.00 \u00B7 40 min"));

  // A filter with no table left falls back to All; a floor tab resets the filter.
  picker.setFilter(int(TableShownState::reserved));  // t3 shows as an open order: no reserved table here
  // -1 is the filter's value for All.
  EXPECT_EQ(picker.filter(), -1);
  EXPECT_EQ(picker.tables().size(), 2);
  picker.setFilter(int(TableShownState::free));
  EXPECT_EQ(picker.tables().size(), 1);
  // The new lists drop t4 and the orders of t3, which therefore shows as reserved. Nothing on
  // floor b is free any more, so the filter set before falls back although nobody touched it.
  picker.setLists({floor("b", 2), floor("a", 1)}, {table("t3", "b", "3", TableStatus::reserved)}, {});
  EXPECT_EQ(picker.filter(), -1);
  picker.setFilter(int(TableShownState::reserved));
  // The reserved filter did match t3 on floor b, so it is the change of floor that resets it here.
  picker.selectFloor("a");
  EXPECT_EQ(picker.filter(), -1);
}

// ---- the layouts' shared rules ----

TEST(LayoutRules, CardCountsMinusStepsAndQuotePairing) {
  BillingLayoutHelpers h;
  // Builds a cart line with the three keys these helpers are tested on: the line's id, its product
  // and the quantity.
  auto line = [](const char* id, const char* product, double quantity) {
    return QVariantMap{{"id", id}, {"productId", product}, {"quantity", quantity}};
  };
  // Two plain units and one add-on line of the same product count 3 on its card.
  QVariantList cart = {line("l1", "latte", 2), line("l2", "tea", 1), line("l3", "latte", 1)};
  EXPECT_EQ(h.cartQuantities(cart)["latte"].toDouble(), 3);
  EXPECT_EQ(h.cartQuantities(cart)["tea"].toDouble(), 1);
  // The card's minus acts on the newest line: it removes the one-unit add-on line first.
  QVariantMap step = h.decrementStep(cart, "latte");
  // Lines l1 and l3 both hold a latte. The later one is chosen, and as its quantity is 1 the step
  // asks for removal instead of giving a new quantity.
  EXPECT_EQ(step["lineId"].toString(), "l3");
  EXPECT_TRUE(step["remove"].toBool());
  // Does by hand what the step asked for. The next step then reaches l1, whose quantity of 2
  // becomes 1 with no removal.
  cart.removeLast();
  step = h.decrementStep(cart, "latte");
  EXPECT_EQ(step["lineId"].toString(), "l1");
  EXPECT_FALSE(step["remove"].toBool());
  EXPECT_EQ(step["quantity"].toDouble(), 1);
  // A product that is not in the cart gives an empty map, so there is no line to act on.
  EXPECT_TRUE(h.decrementStep(cart, "cola").isEmpty());
  // Half a unit goes with one minus; 1.5 becomes 0.5.
  EXPECT_TRUE(h.stepDown(0.5)["remove"].toBool());
  EXPECT_TRUE(h.stepDown(1)["remove"].toBool());
  EXPECT_EQ(h.stepDown(1.5)["quantity"].toDouble(), 0.5);
  // Quote lines pair only when the counts agree.
  EXPECT_EQ(h.pairQuoteLines(cart, {QVariantMap{}, QVariantMap{}}).size(), 2);
  // The cart has two lines left at this point, so two quote lines pair, while a single one gives
  // an empty list and not a partial match.
  EXPECT_TRUE(h.pairQuoteLines(cart, {QVariantMap{}}).isEmpty());
}

TEST(LayoutRules, GridColumnsTextsAndPanelWidth) {
  BillingLayoutHelpers h;
  struct Columns {
    double width, cell;
    int min, max, expected;
  };
  // The expected counts are the width over the cell, rounded down and held between min and max:
  // 300/140 gives 2, raised to 3; 1500/140 gives 10, cut to 8; 560/140 is exactly 4.
  for (const Columns& c : QList<Columns>{{300, 140, 3, 8, 3}, {1500, 140, 3, 8, 8}, {150, 100, 2, 8, 2},
                                         {1000, 100, 2, 8, 8}, {560, 140, 3, 8, 4}}) {
    EXPECT_EQ(h.gridColumns(c.width, c.cell, c.min, c.max), c.expected) << c.width << "/" << c.cell;
  }
  EXPECT_EQ(h.quantityText(3), "3");
  EXPECT_EQ(h.quantityText(1.5), "1.5");
  // The second argument keeps one decimal on whole quantities, so 1 reads "1.0"; 2.5 looks the
  // same either way.
  EXPECT_EQ(h.quantityText(1, true), "1.0");
  EXPECT_EQ(h.quantityText(2.5, true), "2.5");
  // The limit itself still fits. From 31 characters on, the first 30 are kept and the dots come on
  // top, so a cut name is longer than the limit.
  EXPECT_EQ(h.cutName(QString(30, 'a'), 30), QString(30, 'a'));
  EXPECT_EQ(h.cutName(QString(31, 'a'), 30), QString(30, 'a') + "...");
  // A whole rate has no decimals and another rate has two, so 12.5 is written 12.50.
  EXPECT_EQ(h.taxLabel("VAT", 5), "VAT (5%)");
  EXPECT_EQ(h.taxLabel("VAT", 7.25), "VAT (7.25%)");
  EXPECT_EQ(h.taxLabel("VAT", 12.5), "VAT (12.50%)");
  // The first two calls differ just in the second argument, 1000 against 700, and the panel goes
  // from 420 to 360, so both arguments count.
  EXPECT_DOUBLE_EQ(h.cartPanelWidth(1000, 1000), 420);
  EXPECT_DOUBLE_EQ(h.cartPanelWidth(1000, 700), 360);
  EXPECT_DOUBLE_EQ(h.cartPanelWidth(1600, 1600), 500);
}
