// How an order's state reads on the order screens, and the refund preview's
// arithmetic (which payments a refund goes back to, what returned items are worth).
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "orders/order_presentation.h"

using namespace rv;
using namespace rv::orders;

namespace order_presentation_test {

// Parses one test row into an order. A JSON mistake is reported with the text that caused it, but
// the test goes on: a failed parse gives an empty object, so the row is then judged as an order
// without fields.
OrderModel order(const char* json) {
  QJsonParseError e{};
  const auto doc = QJsonDocument::fromJson(QByteArray(json), &e);
  EXPECT_EQ(e.error, QJsonParseError::NoError) << json;
  return OrderModel::fromMap(doc.object());
}


// Rows set fields that pull in different directions, so their results fix which rule wins. A
// voided order with a full refund reads Voided, a cancelled one that was paid reads Cancelled, a
// full refund outranks completed, and a closed order reads Completed even while unpaid. Letter
// case in the status does not matter.
TEST(OrderStatusPresentation, LabelAndToneFollowTheFirstRuleThatHolds) {
  struct Case {
    const char* json;
    const char* label;
    Tone tone;
  };
  const Case cases[] = {
      {R"({"status":"VOIDED","refundStatus":"full"})", "Voided", Tone::negative},
      {R"({"status":"cancelled","paymentStatus":"paid"})", "Cancelled", Tone::negative},
      {R"({"status":"completed","refundStatus":"full"})", "Refunded", Tone::negative},
      {R"({"status":"completed","refundStatus":"partial"})", "Partly refunded", Tone::partial},
      {R"({"status":"closed","paymentStatus":"unpaid"})", "Completed", Tone::positive},
      {R"({"status":"open","paymentStatus":"paid"})", "Paid", Tone::positive},
      // Nothing due on a positive net total counts as paid without the server's word.
      {R"({"status":"open","netTotalAmount":10000,"balanceAmount":0})", "Paid", Tone::positive},
      {R"({"status":"open","netTotalAmount":10000,"balanceAmount":10000})", "Unpaid", Tone::negative},
      // A net total of 0 is paid only by the payment status.
      {R"({"status":"open","netTotalAmount":0,"balanceAmount":0})", "Unpaid", Tone::negative},
      {R"({"status":"open","grandTotal":5000,"netTotalAmount":5000,"balanceAmount":4999,"paidAmount":1})",
       "Partly paid", Tone::partial},
      {R"({"status":"open","refundStatus":""})", "Unpaid", Tone::negative},
  };
  // The checks are non-fatal and print the row's JSON, so one broken row neither hides the others
  // nor needs a row number to be found.
  for (const Case& c : cases) {
    const OrderStatusInfo info = OrderStatusInfo::of(order(c.json));
    EXPECT_EQ(info.label, QString::fromUtf8(c.label)) << c.json;
    EXPECT_EQ(info.tone, c.tone) << c.json;
  }
  EXPECT_EQ(toneColor(Tone::partial), QColor("#EF6C00"));
  EXPECT_EQ(toneColor(Tone::positive), QColor("#0D6646"));
}

// Completed and closed share one green, and letter case is ignored. An empty status and one
// without a colour of its own both get the neutral grey.
TEST(OrderStatusPresentation, ChipColourAndWords) {
  EXPECT_EQ(statusChipColor("Completed"), QColor("#388E3C"));
  EXPECT_EQ(statusChipColor("closed"), QColor("#388E3C"));
  EXPECT_EQ(statusChipColor("cancelled"), QColor("#D32F2F"));
  EXPECT_EQ(statusChipColor(""), QColor("#455A64"));
  EXPECT_EQ(statusChipColor("in_progress"), QColor("#455A64"));
  // The key is trimmed, underscores become spaces, and just the first letter stays upper case, so
  // OPEN turns into Open. A key made of blanks gives an empty text, not a stray space.
  EXPECT_EQ(keyToWords(" partially_refunded "), "Partially refunded");
  EXPECT_EQ(keyToWords("OPEN"), "Open");
  EXPECT_EQ(keyToWords("   "), "");
}

// The fallback word counts when the order has no payment status: the first row turns Partial into
// Partly paid, while the second ignores its fallback Paid. A partial refund replaces the payment
// line of a paid order and drops its icon, but leaves a partially paid order reading Partly paid.
TEST(OrderStatusPresentation, TableStatusCell) {
  struct Case {
    const char* json;
    const char* fallback;
    const char* icon;
    const char* statusLine;
    const char* paymentLine;
    const char* paymentColor;
  };
  const Case cases[] = {
      {R"({"status":"open"})", "Partial", "partial", "Open", "Partly paid", "#EF6C00"},
      {R"({"status":"open","paymentStatus":"partially_refunded"})", "Paid", "none", "Open", "Partially refunded",
       "#D32F2F"},
      {R"({"status":"in_progress","paymentStatus":"PAID"})", "Unpaid", "paid", "In progress", "Paid", "#0D6646"},
      {R"({"status":"","paymentStatus":"voided"})", "Unpaid", "voided", "Open", "Voided", "#D32F2F"},
      {R"({"status":"completed","paymentStatus":"refunded"})", "Paid", "refunded", "Completed", "Refunded",
       "#D32F2F"},
      {R"({"status":"OPEN"})", "Unpaid", "none", "Open", "Unpaid", "#D32F2F"},
      // The server keeps a partly refunded order paid: its refund status says the rest.
      {R"({"status":"completed","paymentStatus":"paid","refundStatus":"partial"})", "Paid", "none", "Completed",
       "Partially refunded", "#D32F2F"},
      {R"({"status":"open","paymentStatus":"partially_paid","refundStatus":"partial"})", "Partial", "partial", "Open",
       "Partly paid", "#EF6C00"},
      {R"({"status":"completed","paymentStatus":"paid","refundStatus":"none"})", "Paid", "paid", "Completed", "Paid",
       "#0D6646"},
  };
  for (const Case& c : cases) {
    const StatusCell cell = StatusCell::of(order(c.json), c.fallback);
    EXPECT_EQ(cell.icon, c.icon) << c.json;
    EXPECT_EQ(cell.statusLine, c.statusLine) << c.json;
    EXPECT_EQ(cell.paymentLine, c.paymentLine) << c.json;
    EXPECT_EQ(cell.paymentColor, QColor(c.paymentColor)) << c.json;
  }
  // An empty status reads Open in the neutral tone.
  EXPECT_EQ(StatusCell::of(order(R"({})"), "Unpaid").statusColor, QColor("#455A64"));
}

// One minor unit paid is enough for Partial. An order of 0 with 0 paid is Unpaid, so comparing
// paid with total alone would give the wrong word.
TEST(OrderStatusPresentation, FallbackPaymentWord) {
  EXPECT_EQ(fallbackPaymentWord(order(R"({"grandTotal":1000,"paidAmount":1000})")), "Paid");
  EXPECT_EQ(fallbackPaymentWord(order(R"({"grandTotal":1000,"paidAmount":1})")), "Partial");
  EXPECT_EQ(fallbackPaymentWord(order(R"({"grandTotal":1000,"paidAmount":0})")), "Unpaid");
  EXPECT_EQ(fallbackPaymentWord(order(R"({"grandTotal":0,"paidAmount":0})")), "Unpaid");
}

// Amounts are whole minor units, and the multiplier sets both the divisor and the number of
// decimals: 12345 at 1000 is 12.345, while 1250 at 100 keeps its last zero as 12.50. Quantities
// work the other way and show no needless decimals, rounding to two at most.
TEST(OrderMoneyText, CurrencyBlankAndDisplayPrice) {
  EXPECT_EQ(moneyText(1250, "AED", 100), "AED 12.50");
  EXPECT_EQ(moneyText(12345, "KWD", 1000), "KWD 12.345");
  EXPECT_EQ(moneyText(1350483659, "AED", 100), "AED 13,504,836.59");
  EXPECT_EQ(quantityText(3), "3");
  EXPECT_EQ(quantityText(2.5), "2.5");
  EXPECT_EQ(quantityText(1.0 / 3), "0.33");
}

// Returned units add up over all refunds of the order. For i1 that is 1 + 2 = 3 of 3, so nothing
// is left, while the line for i3 with quantity 0 takes nothing from its 2.
TEST(RefundItems, RemainingQuantity) {
  const OrderModel o = order(R"({
    "items":[
      {"id":"i1","name":"Tea","quantity":3,"totalAmount":3000},
      {"id":"i2","name":"Cheese","quantity":2.6,"totalAmount":2600},
      {"id":"i3","name":"Cake","quantity":2,"totalAmount":1000}
    ],
    "refunds":[
      {"mode":"item_return","totalAmount":1000,"lines":[{"orderItemId":"i1","quantity":1}]},
      {"mode":"item_return","totalAmount":2000,"lines":[{"orderItemId":"i1","quantity":2},{"orderItemId":"i3","quantity":0}]}
    ]})");
  EXPECT_EQ(refundedQuantityFor(o, "i1"), 3);
  EXPECT_EQ(remainingRefundableQuantity(o, o.items[0]), 0);
  EXPECT_EQ(remainingRefundableQuantity(o, o.items[1]), 3);  // 2.6 counts as 3 units
  EXPECT_EQ(remainingRefundableQuantity(o, o.items[2]), 2);
}

}  // namespace order_presentation_test
