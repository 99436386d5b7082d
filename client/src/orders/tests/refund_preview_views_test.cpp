// The refund dialog against a real server, as a cashier uses it: each case sells an order
// of the demo menu, opens its details, presses Refund and the dialog's own controls, reads
// what the preview shows, submits, and compares that with the refund the server stored, to
// the minor unit: the amount given back and the payments it went back to. Screenshots go to
// build/client/screenshots.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QQuickWindow>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>

#include "db/main_db.h"
#include "orders/order_details_controller.h"
#include "posapi/pos_catalogue.h"
#include "posapi/pos_orders.h"
#include "qml_scene.h"
#include "refund_preview_rows.h"
#include "services/auth_repository.h"
#include "services/shift_service.h"
#include "shared_shop.h"
#include "test_support.h"
#include "utils/money.h"

using namespace rv;
using namespace rv::test;

namespace refund_preview_views {

// The demo shop (VAT 5% included in its prices) with an open shift and its menu's sizes and add-ons.
struct MenuShop {
  TempAppData data;
  ServerProcess shop{demoAccount()};
  std::unique_ptr<AppServices> services;
  AuthSession session;
  QString shiftId;
  QList<POSProduct> products;

  MenuShop() {
    useServerPort(shop.port());
    services = AppServices::forProduction();
    session = await(services->auth().login("staff-owner", "1111"));
    MainDB::setCurrentUserId(session.staff.id);
    shiftId = await(services->api<ShiftService>().openShift(10000, "float", session.staff.id)).id;
    products = await(services->api<PosProducts>().getAllProducts());
  }

  // One order line of `quantity` of a product's size, with one of each named add-on.
  QJsonObject line(const QString& product, const QString& size, int quantity, const QStringList& addons = {}) const {
    for (const POSProduct& p : products) {
      if (p.name != product) continue;
      for (const POSProductVariant& v : p.productVariants) {
        if (v.name != size) continue;
        QJsonArray chosen;
        for (const QString& name : addons)
          for (const POSProductAddon& a : p.productAddons)
            if (a.raw.value("name").toString() == name)
              chosen.append(QJsonObject{{"addonId", a.raw.value("id")}, {"quantity", 1}});
        EXPECT_EQ(chosen.size(), addons.size()) << product.toStdString();
        return {{"productId", p.id.value_or(QString())},
                {"variantId", v.id.value_or(QString())},
                {"quantity", quantity},
                {"price", v.sellingPrice.value_or(0)},
                {"addons", chosen}};
      }
    }
    ADD_FAILURE() << "no " << product.toStdString() << " " << size.toStdString() << " on the menu";
    return {};
  }

  // Writes a discount onto an order line as the server stores it (a companion device's signed
  // bill brings such lines; the till has no control for them).
  void storeLineDiscount(const QString& itemId, qint64 amount) const {
    const QString name = "line-discount-" + itemId;
    {
      QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
      db.setDatabaseName(shop.dir() + "/data/pos.db");
      ASSERT_TRUE(db.open());
      QSqlQuery q(db);
      q.exec("PRAGMA busy_timeout = 5000");
      q.prepare("UPDATE order_items SET discount_amount = ? WHERE id = ?");
      q.addBindValue(amount);
      q.addBindValue(itemId);
      ASSERT_TRUE(q.exec());
      EXPECT_EQ(q.numRowsAffected(), 1);
    }
    QSqlDatabase::removeDatabase(name);
  }
};

class RefundPreviewAgainstServer : public SharedShopTest<MenuShop> {};

struct RefundCase {
  const char* name;
  QList<QJsonObject> lines;
  QJsonObject extra;                    // more of the order: discountPercent, applyRounding
  qint64 lineDiscount = 0;              // stored on the first line before payment
  qint64 cardFirst = 0;                 // a card payment of this much first, the rest in cash
  QList<QPair<int, int>> earlierReturns;  // (line, units) returned before the dialog opens
  qint64 earlierAmount = 0;             // an amount refunded before the dialog opens
  QList<int> presses;                   // returned items: the row whose + is pressed, once per entry
  QString typedAmount;                  // amount only: what is typed
  QString expected;                     // when set: what the preview must show
};

// The money text's amount in minor units ("AED 1,234.50" gives 123450).
qint64 minorUnits(const QString& money) {
  return tryParseDisplayAmountToMinorUnits(money.section(' ', 1), 100).value_or(-1);
}

// The reversing rows of `after` that `before` did not have, as "Method amount", sorted.
QStringList newReversals(const OrderModel& before, const OrderModel& after) {
  QStringList out;
  for (const OrderPaymentInfo& p : after.payments) {
    if (p.kind != u"refund") continue;
    const bool old = std::any_of(before.payments.begin(), before.payments.end(),
                                 [&](const OrderPaymentInfo& b) { return b.id == p.id; });
    if (!old) out << paymentMethodLabel(p.paymentMethod) + " " + moneyWithCurrency(p.amount, "AED", 100);
  }
  out.sort();
  return out;
}

TEST_F(RefundPreviewAgainstServer, ThePreviewIsTheRefundTheServerStores) {
  MenuShop& s = *shop_;
  PosOrders& orders = s.services->api<PosOrders>();
  const QString staff = s.session.staff.id;
  const RefundCase cases[] = {
      {"the cashier's order: 10 % off 67.00, one Latte Large back, in cash",
       {s.line("Latte", "Large", 1), s.line("Avocado Toast", "Regular", 1), s.line("Americano", "Large", 1)},
       {{"discountPercent", 10}}, 0, 0, {}, 0, {0}, {}, "AED 17.10"},
      {"two of three from a line with add-ons, and one from another line",
       {s.line("Latte", "Regular", 3, {"Oat milk", "Extra shot"}), s.line("Butter Croissant", "Regular", 2, {"Jam"})},
       {}, 0, 0, {}, 0, {0, 0, 1}},
      {"a line discount stays with its line",
       {s.line("Latte", "Small", 2), s.line("Club Sandwich", "Regular", 1)}, {}, 250, 0, {}, 0, {0}},
      {"the last units of a partly refunded, discounted order take what is left",
       {s.line("Latte", "Regular", 3), s.line("Chocolate Chip Cookie", "Regular", 1)}, {{"discountPercent", 7}}, 0, 0,
       {{0, 1}}, 0, {0, 0, 1}},
      {"cash rounding lowers every return in proportion",
       {s.line("Karak Chai", "Small", 3), s.line("Blueberry Muffin", "Regular", 1)},
       {{"discountPercent", 3}, {"applyRounding", true}}, 0, 0, {}, 0, {0}},
      {"an amount goes back to the newest payment first",
       {s.line("Club Sandwich", "Regular", 1), s.line("Butter Croissant", "Regular", 2)}, {}, 0, 2000, {}, 0, {},
       "40.50"},
      {"an amount on a partly refunded order paid two ways", {s.line("Eggs Benedict", "Regular", 2)},
       {{"discountPercent", 15}}, 0, 3000, {}, 1000, {}, "12.34"},
  };
  int index = 0;
  for (const RefundCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The sale.
    QJsonArray items;
    for (const QJsonObject& l : c.lines) items.append(l);
    QJsonObject body{{"orderType", "in_shop"}, {"orderChannel", "pos"}, {"orderContext", "counter"},
                     {"openedByUserId", staff}, {"shiftId", s.shiftId}, {"items", items}};
    for (auto it = c.extra.begin(); it != c.extra.end(); ++it) body[it.key()] = it.value();
    OrderModel order = await(orders.createOrder(body));
    qint64 due = order.grandTotal();
    if (c.lineDiscount > 0) {
      s.storeLineDiscount(order.items.first().id, c.lineDiscount);
      due -= c.lineDiscount;
    }
    const QString key = QString("case-%1-").arg(index++);
    if (c.cardFirst > 0)
      await(orders.addPayment(order.id, {{"amount", c.cardFirst}, {"paymentMethod", "card"}, {"shiftId", s.shiftId}},
                              key + "card"));
    // The rest in cash, handed over exactly.
    order = await(orders.addPayment(
        order.id, {{"amount", due - c.cardFirst}, {"paymentMethod", "cash"}, {"shiftId", s.shiftId}}, key + "cash"));
    ASSERT_EQ(order.paymentStatus, "paid") << order.paidAmount << " of " << order.netTotal();
    for (const auto& [lineIndex, units] : c.earlierReturns)
      order = await(orders.refundOrder(
          order.id,
          {{"mode", "item_return"}, {"shiftId", s.shiftId}, {"createdByUserId", staff}, {"reason", "earlier"},
           {"note", QJsonValue::Null},
           {"items", QJsonArray{QJsonObject{{"orderItemId", order.items[lineIndex].id}, {"quantity", units}}}}},
          key + "earlier-return"));
    if (c.earlierAmount > 0)
      order = await(orders.refundOrder(order.id,
                                       {{"mode", "amount_only"}, {"shiftId", s.shiftId}, {"createdByUserId", staff},
                                        {"reason", "earlier"}, {"note", QJsonValue::Null}, {"amount", c.earlierAmount}},
                                       key + "earlier-amount"));
    const OrderModel before = *await(orders.getOrder(order.id));

    // The cashier: the order's details, More, Refund, the dialog's own controls.
    QmlScene scene(*s.services, "", nullptr, {1200, 700});
    ASSERT_TRUE(scene.window);
    auto* details = new OrderDetailsController(*s.services, before, scene.window);
    details->start();
    s.services->ui().openDialog("OrderDetailsDialog", {{"controller", QVariant::fromValue<QObject*>(details)}});
    ASSERT_TRUE(scene.waitItem("moreActions"));
    ASSERT_TRUE(spinUntil([&] { return !details->loading(); }, 20000));
    scene.click("moreActions");
    ASSERT_TRUE(scene.waitItem("menuRefund"));
    scene.click("menuRefund");
    ASSERT_TRUE(scene.waitItem("submitRefund"));
    if (!c.typedAmount.isEmpty()) {
      scene.click("tabAmount");
      scene.typeInto("refundAmount", c.typedAmount);
    }
    for (int row : c.presses) scene.click("increase-" + QString::number(row));
    scene.typeInto("refundReason", "returned");
    ASSERT_TRUE(spinUntil([&] { return scene.text("preview-Refund amount").startsWith("AED "); }, 20000))
        << scene.text("preview-Refund amount").toStdString() << " " << scene.text("previewRefusal").toStdString();
    const QString shown = scene.text("preview-Refund amount");
    if (!QString(c.expected).isEmpty()) EXPECT_EQ(shown, c.expected);
    if (!c.typedAmount.isEmpty()) EXPECT_EQ(minorUnits(shown), minorUnits("AED " + c.typedAmount));
    QStringList shownMethods, rows = refund_preview::kFigures;
    for (int i = 0; scene.item(QString("preview-allocation-%1").arg(i)); ++i) {
      shownMethods << scene.text(QString("previewLabel-allocation-%1").arg(i)) + " " +
                          scene.text(QString("preview-allocation-%1").arg(i));
      rows << QString("allocation-%1").arg(i);
    }
    shownMethods.sort();
    const QStringList unseen = refund_preview::rowFaults(scene, rows);
    EXPECT_TRUE(unseen.isEmpty()) << unseen.join("\n  ").toStdString();
    // At 1200x700 a person reaches the figure with the wheel and Submit with Tab.
    EXPECT_TRUE(seen::scrollIntoViewByWheel(scene.item("preview-Refund amount")));
    EXPECT_TRUE(seen::reachByTab(scene.item("submitRefund")));
    EXPECT_EQ(scene.text("refundNote"), "");  // Tab went through the note, typing nothing into it
    if (index == 1) scene.screenshot("refund_preview_discounted_order.png");

    scene.click("submitRefund");
    ASSERT_TRUE(spinUntil([&] { return s.services->ui().dialogComponents() == QStringList{"OrderDetailsDialog"}; }, 20000))
        << scene.text("refundError").toStdString();
    const OrderModel after = *await(orders.getOrder(order.id));
    // What the server stored, to the minor unit.
    EXPECT_EQ(minorUnits(shown), after.refundedAmount - before.refundedAmount) << shown.toStdString();
    EXPECT_EQ(shownMethods, newReversals(before, after));
    s.services->ui().closeTopDialog();
    ASSERT_TRUE(spinUntil([&] { return s.services->ui().dialogCount() == 0; }, 20000));
  }
}

// A Regular and a Large Latte on one sale: the refund dialog's rows name each
// line's size under its name, small and grey, so the cashier returns the right one.
TEST_F(RefundPreviewAgainstServer, EachReturnedLineNamesItsSizeUnderItsName) {
  MenuShop& s = *shop_;
  PosOrders& orders = s.services->api<PosOrders>();
  const QJsonObject body{{"orderType", "in_shop"},
                         {"orderChannel", "pos"},
                         {"orderContext", "counter"},
                         {"openedByUserId", s.session.staff.id},
                         {"shiftId", s.shiftId},
                         {"items", QJsonArray{s.line("Latte", "Regular", 1), s.line("Latte", "Large", 1)}}};
  OrderModel order = await(orders.createOrder(body));
  order = await(orders.addPayment(order.id, {{"amount", order.grandTotal()}, {"paymentMethod", "cash"}, {"shiftId", s.shiftId}},
                                  "sizes-cash"));
  ASSERT_EQ(order.paymentStatus, "paid");

  QmlScene scene(*s.services, "", nullptr, {1200, 700});
  ASSERT_TRUE(scene.window);
  auto* details = new OrderDetailsController(*s.services, order, scene.window);
  details->start();
  s.services->ui().openDialog("OrderDetailsDialog", {{"controller", QVariant::fromValue<QObject*>(details)}});
  ASSERT_TRUE(scene.waitItem("moreActions"));
  ASSERT_TRUE(spinUntil([&] { return !details->loading(); }, 20000));
  scene.click("moreActions");
  ASSERT_TRUE(scene.waitItem("menuRefund"));
  scene.click("menuRefund");
  ASSERT_TRUE(scene.waitItem("submitRefund"));
  const QStringList sizes{"Regular", "Large"};
  for (int i = 0; i < 2; ++i) {
    QQuickItem* name = scene.item(QString("refund-name-%1").arg(i));
    QQuickItem* size = scene.item(QString("refund-size-%1").arg(i));
    ASSERT_TRUE(name && size) << i;
    EXPECT_EQ(name->property("text").toString(), "Latte");
    EXPECT_EQ(size->property("text").toString(), sizes[i]);
    EXPECT_TRUE(seen::becomesSeen([&] { return size; }));
    EXPECT_TRUE(seen::isSeen(name));
    EXPECT_LT(size->property("font").value<QFont>().pixelSize(), name->property("font").value<QFont>().pixelSize());
    EXPECT_GE(size->mapToScene({0, 0}).y(), name->mapToScene({0, name->height()}).y() - 1);
  }
  scene.screenshot("refund_dialog_sizes.png");
  s.services->ui().closeTopDialog();
  ASSERT_TRUE(spinUntil([&] { return s.services->ui().dialogCount() == 1; }, 20000));
  s.services->ui().closeTopDialog();
  ASSERT_TRUE(spinUntil([&] { return s.services->ui().dialogCount() == 0; }, 20000));
}

}  // namespace refund_preview_views
