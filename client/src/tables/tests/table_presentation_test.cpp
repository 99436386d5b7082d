// How tables and their orders read: the shown state (one rule for node,
// summary and dialog), the node's lines, the summary chips, and the words of
// the orders dialog (times, ids, titles, item labels, totals).
#include <gtest/gtest.h>

#include "tables/table_presentation.h"

using namespace rv;

namespace {

// A fixed present in milliseconds. It is passed into the functions under test, so the ages they
// print do not depend on the real clock.
constexpr qint64 kNow = 1'734'300'000'000;
constexpr qint64 kMinute = 60'000;

// Without a fourth argument the table has no current order, so its state comes from the status and
// the order list alone.
RestaurantTable table(const QString& id, TableStatus status, qint64 seats = 4, std::optional<QString> current = {}) {
  RestaurantTable t;
  t.id = id;
  t.tableNumber = id;
  t.capacity = seats;
  t.status = status;
  t.currentOrderId = current;
  return t;
}

OrderItemModel item(const QString& name, qint64 price, double quantity = 1, std::optional<QString> variant = {}) {
  OrderItemModel i;
  i.name = name;
  i.variantName = variant;
  i.quantity = quantity;
  i.price = price;
  return i;
}

// A grand total of 0 makes the amount come from the lines, so a case that wants the stored total
// has to pass one above 0.
TableOrder order(const QString& id, const QString& tableId, qint64 createdAt, QList<OrderItemModel> items = {},
                 qint64 grandTotal = 0, TableOrderStatus status = TableOrderStatus::active) {
  TableOrder o;
  o.id = id;
  o.tableId = tableId;
  o.createdAt = createdAt;
  o.items = std::move(items);
  o.grandTotal = grandTotal;
  o.status = status;
  return o;
}

TEST(TableShownState, OpenOrdersAndCurrentOrdersReadOccupiedEverywhere) {
  // An open order or a current order id outranks the stored status, which is why the reserved
  // table with an order reads Occupied. An occupied status with neither keeps the badge but shows
  // the seats and "Tap to start". Details ending in " · " leave room for the amount, which is a
  // separate value.
  const struct {
    const char* what;
    RestaurantTable t;
    QList<TableOrder> orders;
    bool editMode;
    QString badge, mainLine, detail;
    bool amount;
  } cases[] = {
      {"free, one seat", table("1", TableStatus::available, 1), {}, false, "Free", "1 seat", "Tap to start", false},
      {"free in edit mode", table("1", TableStatus::available), {}, true, "Free", "4 seats", "Drag to move", false},
      {"reserved", table("1", TableStatus::reserved), {}, false, "Reserved", "4 seats", "Tap to seat guests", false},
      {"cleaning", table("1", TableStatus::cleaning), {}, false, "Cleaning", "4 seats", "Being cleaned", false},
      {"occupied status without orders", table("1", TableStatus::occupied), {}, false, "Occupied", "4 seats", "Tap to start", false},
      {"reserved with one order of one line", table("1", TableStatus::reserved),
       {order("o1", "1", kNow - 12 * kMinute, {item("Latte", 1500)})}, false, "Occupied", "1 order · 1 item", "12 min · ", true},
      {"two orders, oldest decides the time", table("1", TableStatus::available),
       {order("o1", "1", kNow - 65 * kMinute, {item("Latte", 1500), item("Tea", 800)}),
        order("o2", "1", kNow - 5 * kMinute, {item("Cake", 900)})},
       false, "Occupied", "2 orders · 3 items", "1h 5m · ", true},
      {"a current order but no order in the list", table("1", TableStatus::available, 4, QString("gone")), {}, false,
       "Occupied", "0 items", "", true},
      {"a completed order does not count", table("1", TableStatus::available),
       {order("o1", "1", kNow, {}, 0, TableOrderStatus::completed)}, false, "Free", "4 seats", "Tap to start", false},
  };
  for (const auto& c : cases) {
    // The caller filters the orders by table and by open state first; tableNodeText works on what
    // is left. In the case with two orders the age comes from o1, 65 minutes or "1h 5m", not from
    // o2 with its 5 minutes.
    const TableNodeText text = tableNodeText(c.t, activeOrdersOf(c.t.id, c.orders), c.editMode, kNow);
    EXPECT_EQ(text.badge, c.badge) << c.what;
    EXPECT_EQ(text.mainLine, c.mainLine) << c.what;
    EXPECT_EQ(text.detailLine, c.detail) << c.what;
    EXPECT_EQ(text.showsAmount, c.amount) << c.what;
    // The palette goes with the badge.
    EXPECT_EQ(tableStateLabel(tableShownState(c.t, c.orders)), c.badge) << c.what;
  }
  // One order has lines and no stored total, the other a stored total and no lines. The node adds
  // both kinds: 1500 + 2000 = 3500.
  const TableNodeText two = tableNodeText(table("1", TableStatus::available),
                                          {order("a", "1", kNow, {item("Latte", 1500)}), order("b", "1", kNow, {}, 2000)}, false, kNow);
  EXPECT_EQ(two.amount, 1500 + 2000);
  EXPECT_EQ(tablePalette(TableShownState::occupied).fill, QColor("#116B4E"));
  EXPECT_EQ(tablePalette(TableShownState::reserved).border, QColor("#E6A532"));
}

TEST(TableShownState, TheSummaryCountsEachTableOnceAsItsNodeShowsIt) {
  const QList<RestaurantTable> tables = {
      table("1", TableStatus::available),
      table("2", TableStatus::available, 4, QString("draft-held")),  // a current order: occupied, as on its node
      table("3", TableStatus::reserved),
      table("4", TableStatus::reserved),                             // reserved, but an order sits on it
      table("5", TableStatus::occupied),
  };
  // The order sits on table 4, which moves that table from Reserved to Occupied. Tables 2, 4 and 5
  // make the 3, and the chips add up to the five tables.
  const QList<TableOrder> orders = {order("o1", "4", kNow)};
  QStringList chips;
  for (const auto& c : tableSummary(tables, orders)) chips << c.text;
  EXPECT_EQ(chips, QStringList({"1 Free", "3 Occupied", "1 Reserved"}));  // no Cleaning chip at 0
  chips.clear();
  // The first three chips stay even at 0; the Cleaning chip appears once there is something to
  // count.
  for (const auto& c : tableSummary({table("9", TableStatus::cleaning)}, {})) chips << c.text;
  EXPECT_EQ(chips, QStringList({"0 Free", "0 Occupied", "0 Reserved", "1 Cleaning"}));
}

TEST(TableOrderWords, TimesIdsTitlesAndTotals) {
  // A time ahead of now, as when two clocks differ, reads like the present instead of a negative
  // age. The two wordings part at a day: 25 hours is "1 d ago" but "25h 0m" elapsed.
  const struct {
    qint64 minutesAgo;
    const char* ago;
    const char* elapsed;
  } times[] = {{0, "just now", "now"}, {-30, "just now", "now"}, {5, "5 min ago", "5 min"}, {59, "59 min ago", "59 min"},
               {60, "1 h ago", "1h 0m"}, {90, "1 h 30 min ago", "1h 30m"}, {120, "2 h ago", "2h 0m"},
               {25 * 60, "1 d ago", "25h 0m"}};
  for (const auto& c : times) {
    EXPECT_EQ(timeAgo(kNow - c.minutesAgo * kMinute, kNow), c.ago) << c.minutesAgo;
    EXPECT_EQ(elapsedShort(kNow - c.minutesAgo * kMinute, kNow), c.elapsed) << c.minutesAgo;
  }
  // Minutes are cut off, not rounded: one millisecond short of a minute is still "just now".
  EXPECT_EQ(timeAgo(kNow - 59'999, kNow), "just now");

  EXPECT_EQ(shortOrderId("ab12"), "AB12");
  EXPECT_EQ(shortOrderId("abcdef"), "ABCDEF");
  // Ids longer than six characters keep their last six, in capitals; "order-9f3a2b7c" therefore
  // loses its prefix and its first two digits.
  EXPECT_EQ(shortOrderId("1734300123456"), "123456");
  EXPECT_EQ(shortOrderId("order-9f3a2b7c"), "3A2B7C");

  // A name that already starts with the word, in whatever case, is trimmed but gets no second
  // "Table" in front.
  EXPECT_EQ(tableTitle("  table 7 "), "table 7");
  EXPECT_EQ(tableTitle("Table 9"), "Table 9");
  EXPECT_EQ(tableTitle("5"), "Table 5");
  EXPECT_EQ(tableTitle(" T1 "), "Table T1");

  // A variant called default, in either spelling, or one made of blanks adds nothing to the label.
  // Other names are trimmed before they go into the brackets.
  EXPECT_EQ(orderItemLabel(item("Latte", 0, 1, QString("Default"))), "Latte");
  EXPECT_EQ(orderItemLabel(item("Latte", 0, 1, QString("default"))), "Latte");
  EXPECT_EQ(orderItemLabel(item("Latte", 0, 1, QString("  "))), "Latte");
  EXPECT_EQ(orderItemLabel(item("Latte", 0, 1, QString(" Large "))), "Latte (Large)");

  // The stored total when above 0, else the lines' totals.
  EXPECT_EQ(openOrderTotal(order("a", "1", kNow, {item("Latte", 1500, 2), item("Tea", 800)}, 0)), 3800);
  EXPECT_EQ(openOrderTotal(order("a", "1", kNow, {item("Latte", 1500, 2)}, 2999)), 2999);
  // The singular is for exactly 1, so 0 takes the plural.
  EXPECT_EQ(countedWord(1, "seat", "seats"), "1 seat");
  EXPECT_EQ(countedWord(0, "item", "items"), "0 items");
}

}  // namespace
