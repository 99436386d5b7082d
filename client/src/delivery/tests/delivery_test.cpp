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

}  // namespace delivery_board_test
