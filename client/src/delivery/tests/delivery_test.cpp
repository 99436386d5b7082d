// The Delivery board's rules: which orders sit under which tab, the waiting
// time and payment words of a card, and each driver's load.
#include <gtest/gtest.h>

#include "delivery/delivery_board_controller.h"

using namespace rv;

namespace delivery_board_test {

TableOrder order(const QString& id, OrderType type, qint64 createdAt, std::optional<QString> driver = std::nullopt,
                 TableOrderStatus status = TableOrderStatus::active) {
  TableOrder o;
  o.id = id;
  o.orderType = type;
  o.createdAt = createdAt;
  o.deliveryPersonId = driver;
  o.status = status;
  return o;
}

QStringList ids(const QList<TableOrder>& orders) {
  QStringList out;
  for (const TableOrder& o : orders) out << o.id;
  return out;
}

TEST(DeliveryBoard, OrdersFallUnderTheirTabsOldestFirst) {
  const QList<TableOrder> cache = {
      order("late", OrderType::delivery, 300),
      order("early", OrderType::delivery, 100, QString()),  // an empty driver needs one
      order("driven", OrderType::delivery, 200, QString("d1")),
      order("dine", OrderType::dineIn, 50),
      order("done", OrderType::delivery, 60, QString("d1"), TableOrderStatus::completed),
      order("take", OrderType::takeaway, 400),
      order("driven2", OrderType::delivery, 150, QString("d1")),
      order("tableWithDriver", OrderType::dineIn, 10, QString("d1")),
  };
  const DeliveryBoardCounts c = DeliveryBoardCounts::from(cache);
  EXPECT_EQ(ids(c.needsDriver), (QStringList{"early", "late"}));
  EXPECT_EQ(ids(c.onTheWay), (QStringList{"driven2", "driven"}));
  EXPECT_EQ(ids(c.takeaway), QStringList{"take"});
  // Every active order of the driver counts, whatever its type; a completed one does not.
  EXPECT_EQ(deliveryDriverLoads(cache), (QMap<QString, int>{{"d1", 3}}));
  EXPECT_TRUE(deliveryDriverLoads({order("x", OrderType::delivery, 1)}).isEmpty());
}

TEST(DeliveryBoard, WaitingTimesAndPaymentWords) {
  struct Wait {
    qint64 minutes;
    const char* text;
  };
  for (const Wait& w : QList<Wait>{{-5, "0 min"}, {0, "0 min"}, {29, "29 min"}, {60, "1 h 0 min"}, {75, "1 h 15 min"},
                                   {999999, "1666 h 40 min"}})
    EXPECT_EQ(deliveryWaitText(w.minutes), w.text) << w.minutes;

  struct Payment {
    const char* status;
    bool delivery;
    const char* text;
  };
  for (const Payment& p : QList<Payment>{{"paid", true, "Paid"},
                                         {"PAID", false, "Paid"},
                                         {"partially_paid", true, "Part paid"},
                                         {"partial", false, "Part paid"},
                                         {"unpaid", true, "Cash on delivery"},
                                         {"", false, "Unpaid"}})
    EXPECT_EQ(deliveryPaymentText(p.status, p.delivery), p.text) << p.status;
}

// The details sheet's footer: a delivery's driver can always be given or
// changed; an order that came from the online channel (its notes say so) is
// never closed from here, a delivery only once it has a driver.
TEST(DeliveryBoard, DetailsSheetActions) {
  const QString onlineNotes = QString::fromUtf8("Online order #1042 \u00B7 Sara Ali \u00B7 Deliver to Villa 7 \u00B7 Jumeirah");
  struct Case {
    const char* name;
    OrderType type;
    std::optional<QString> driver;
    bool online;
    QStringList actions;
  };
  const Case cases[] = {
      {"takeaway", OrderType::takeaway, std::nullopt, false, {"markDone"}},
      {"online takeaway", OrderType::takeaway, std::nullopt, true, {}},
      {"delivery without a driver", OrderType::delivery, std::nullopt, false, {"assignDriver"}},
      {"delivery with an empty driver", OrderType::delivery, QString(), false, {"assignDriver"}},
      {"delivery with a driver", OrderType::delivery, QString("d1"), false, {"changeDriver", "markDone"}},
      {"online delivery without a driver", OrderType::delivery, std::nullopt, true, {"assignDriver"}},
      {"online delivery with a driver", OrderType::delivery, QString("d1"), true, {"changeDriver"}},
  };
  for (const Case& c : cases) {
    TableOrder o = order("o", c.type, 1, c.driver);
    if (c.online) o.notes = onlineNotes;
    QStringList got;
    QStringList labels;
    for (const FulfillmentSheetAction& a : deliverySheetActions(o)) {
      got << a.action;
      labels << a.label;
    }
    EXPECT_EQ(got, c.actions) << c.name;
    if (got.contains("markDone"))
      EXPECT_TRUE(labels.contains(c.type == OrderType::delivery ? "Mark delivered" : "Mark collected")) << c.name;
  }
}

}  // namespace delivery_board_test
