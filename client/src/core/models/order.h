#pragma once
// The client's picture of one order, read from the server's order JSON, and
// the cart arithmetic of the billing screen.
//
// Amounts are integer minor units. The server prices every order; the totals
// getters return the server's figure whenever the answer carried it and a
// fallback computed from the record only when it did not (order summaries,
// cart lines not yet quoted). Those fallbacks are never sent back as totals.
// Quantities may be fractional: a unit amount times a quantity is computed
// exactly on the quantity's decimal value and rounded half away from zero.
#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

#include "models/product.h"

namespace rv {

enum class PaymentMethod { cash, card, online, other, credit };
enum class DeliveryType { delivery, pickup, inShop };

// "cash", "card", "credit" as named; "bank" and "wallet" are online; "gift_card"
// and "third_party" other; anything else cash. Exact, case-sensitive.
PaymentMethod paymentMethodFromServer(const std::optional<QString>& text);
// The text a method travels as ("bank" for online, "third_party" for other).
QString paymentMethodWireText(PaymentMethod m);
QString paymentMethodLabel(PaymentMethod m);
QString deliveryTypeToString(DeliveryType t);
QColor deliveryTypeColor(DeliveryType t);

struct OrderItemTaxLine {
  QString taxId;
  QString taxName = QStringLiteral("Tax");
  double rate = 0;  // percent
  qint64 amount = 0;
  int sortOrder = 0;
  static OrderItemTaxLine fromMap(const QJsonObject& o);
  bool operator==(const OrderItemTaxLine&) const = default;
};

struct OrderTableInfo {
  QString tableNumber;
  QString name;
  static OrderTableInfo fromMap(const QJsonObject& o);
};

struct OrderActor {
  QString id;
  QString name;
  static OrderActor fromMap(const QJsonObject& o);
};

struct OrderPaymentInfo {
  QString id;
  qint64 amount = 0;
  qint64 tenderAmount = 0;
  qint64 changeAmount = 0;
  PaymentMethod paymentMethod = PaymentMethod::cash;
  // The method as the server names it ("wallet" is online in `paymentMethod`, as "bank" is).
  QString methodText;
  QString kind = QStringLiteral("payment");  // payment, refund or void
  QString idempotencyKey;                    // the key the till sent it under, when it sent one
  QString status;                            // "completed" for effective entries
  std::optional<QString> reversedPaymentId;
  QString reason;
  QDateTime paidAt;
  // Of a credit payment (the till's Wallet): what the customer's wallet held of it when it was
  // taken; the rest is owed since. None for a payment taken before the server kept it.
  std::optional<qint64> walletAmount;
  static OrderPaymentInfo fromMap(const QJsonObject& o);
};

// Money given back by one payment method other than cash (the change covers cash).
struct OrderMethodRefund {
  PaymentMethod paymentMethod = PaymentMethod::card;
  QString methodText;  // as the server names it ("wallet" is online in `paymentMethod`)
  qint64 amount = 0;
  static OrderMethodRefund fromMap(const QJsonObject& o);
  bool operator==(const OrderMethodRefund&) const = default;
};

// How the till words money given back by a method: where it goes ("to the card"),
// and the short label of a total or receipt line ("Refunded to card").
QString refundDestination(const OrderMethodRefund& refund);
QString refundedLabel(const OrderMethodRefund& refund);

struct OrderRefundLineInfo {
  std::optional<QString> orderItemId;
  qint64 quantity = 0;
  static OrderRefundLineInfo fromMap(const QJsonObject& o);
};

struct OrderRefundInfo {
  QString mode;  // amount_only, item_return, order_void
  QString reason;
  qint64 totalAmount = 0;
  QDateTime createdAt;
  QList<OrderRefundLineInfo> lines;
  static OrderRefundInfo fromMap(const QJsonObject& o);
};

// One order line, or one cart line on the billing screen.
struct OrderItemModel {
  QString id;
  QString name;
  QString productId;
  std::optional<QString> variantId;
  std::optional<QString> variantName;
  QString barcode;
  qint64 price = 0;  // unit price without add-ons
  qint64 lineTotal = 0;
  std::optional<qint64> serverSubtotalAmount;
  std::optional<qint64> serverTaxAmount;  // its presence marks a server-priced line
  std::optional<qint64> serverTotalAmount;
  std::optional<QList<OrderItemTaxLine>> serverTaxLines;  // line-total amounts
  qint64 unitTax = 0;
  double quantity = 1;
  QString unit = QStringLiteral("pc");
  qint64 discount = 0;
  std::optional<qint64> manualPriceOverride;
  QMap<QString, qint64> kotOptions;       // add-on id -> unit price
  QMap<QString, double> addonQuantities;  // add-on id -> quantity; none: counts with the line
  QMap<QString, QString> kotOptionNames;  // add-on id -> name
  QList<OrderItemTaxLine> taxLines;       // per-unit amounts

  static OrderItemModel fromMap(const QJsonObject& o);
  // A new cart line: a fresh local id, quantity 1, nothing priced yet.
  static OrderItemModel fromProduct(const QString& barcode, const QString& name, const QString& productId,
                                    const QString& unit, const std::optional<QString>& variantId, qint64 price,
                                    const std::optional<QString>& variantName);

  struct Changes {
    std::optional<QString> id;
    std::optional<QMap<QString, QString>> kotOptionNames;
    std::optional<QMap<QString, qint64>> kotOptions;
    std::optional<qint64> lineTotal;
    std::optional<qint64> manualPriceOverride;
    std::optional<qint64> price;
    std::optional<double> quantity;
    std::optional<QList<OrderItemTaxLine>> taxLines;
    std::optional<qint64> unitTax;
  };
  // Every copy is an unpriced line: server figures dropped, line total 0 unless
  // given, add-on quantities scaled with the line quantity.
  OrderItemModel copyWith(const Changes& c) const;
  bool hasSameAddons(const QMap<QString, qint64>& addonPrices) const;

  qint64 subtotal() const;
  qint64 total() const;
  qint64 totalAfterDiscount() const { return subtotal() - discount; }
  qint64 receiptLineAmount() const;
  qint64 receiptUnitPrice() const;
  // The line's tax: the server's figure, else unit tax x quantity.
  qint64 taxTotal() const;
};

struct AggregatedTaxLine {
  qint64 amount = 0;
  double rate = 0;
  int sortOrder = 0;
  QString taxName;
  bool operator==(const AggregatedTaxLine&) const = default;
};

// Tax lines grouped by name and rate for receipts; empty when a taxed line has
// no tax lines (a partial breakdown would mislead).
QList<AggregatedTaxLine> aggregateOrderTaxLines(const QList<OrderItemModel>& lines);

struct OrderModel {
  QString id;
  QString billNo;
  std::optional<qint64> orderNumber;
  std::optional<qint64> tokenNumber;
  std::optional<QString> tableId;
  std::optional<QString> customerId;
  std::optional<QString> customerName;
  QList<OrderItemModel> items;
  QDateTime createdAt;
  QDateTime updatedAt;
  std::optional<QDateTime> startTime;
  std::optional<QDateTime> endTime;
  bool isFinalized = false;
  QString status;
  QString paymentStatus;
  QString refundStatus = QStringLiteral("none");
  QString orderChannel;
  PaymentMethod paymentMethod = PaymentMethod::cash;
  DeliveryType deliveryType = DeliveryType::inShop;
  qint64 paidAmount = 0;
  // The change handed back on the order: from cash tendered above what it took, and from
  // cash paid above a total that an edit lowered since. In a quote of an edit, the change
  // that saving the edit hands back.
  qint64 changeAmount = 0;
  qint64 discountOverall = 0;
  std::optional<double> discountPercent;
  qint64 roundingAmount = 0;
  std::optional<bool> roundingApplied;
  qint64 deliveryFee = 0;
  qint64 serverSubtotal = 0;
  qint64 taxAmount = 0;
  qint64 serverGrandTotal = 0;
  qint64 refundedAmount = 0;
  qint64 serverNetTotal = 0;
  qint64 serverBalance = 0;
  bool hasServerSubtotal = false;
  bool hasServerGrandTotal = false;
  bool hasServerNetTotal = false;
  bool hasServerBalance = false;
  QString notes;
  std::optional<QString> cashierId;
  std::optional<QString> deliveryPersonId;
  std::optional<QString> shiftId;
  QList<OrderPaymentInfo> payments;
  QList<OrderRefundInfo> refunds;
  // In a quote of an edit: what saving it refunds by each method other than cash, in the
  // order the server writes them (the cash it hands back is `changeAmount`).
  QList<OrderMethodRefund> editRefunds;
  std::optional<OrderActor> openedByUser;
  std::optional<OrderActor> deliveryPerson;
  std::optional<OrderTableInfo> table;

  // Never fails on a missing key or an unreadable scalar; raises
  // RecordFormatError when `items`, `payments`, `refunds` or a refund's `lines`
  // is not a list, `roundingApplied` not a flag, or a refund line's quantity
  // not a number.
  static OrderModel fromMap(const QJsonObject& o);

  bool isVoided() const;
  bool hasRefunds() const;

  qint64 subtotal() const;
  qint64 totalDiscount() const;
  qint64 grandTotal() const;
  qint64 netTotal() const;
  qint64 balanceDue() const;
  qint64 refundableAmount() const;
  // What edits that lowered the total below what was paid refunded, by each method other
  // than cash, from the refunds the server wrote for them.
  QList<OrderMethodRefund> refundsFromEdits() const;
  // The cash handed back to the customer: the change from a note above the total, and the
  // cash an edit that lowered the total gave back (which the server keeps as a refund of
  // the cash payment, so that nothing hands it back a second time).
  qint64 cashHandedBack() const;
  QList<AggregatedTaxLine> aggregatedTaxLines() const { return aggregateOrderTaxLines(items); }

  QString orderLabel() const;
  std::optional<QString> tableLabel() const;
  std::optional<QString> cashierName() const;
  std::optional<QString> deliveryPersonName() const;
};

// ---- cart arithmetic ----

struct ResolvedOrderItemPricing {
  qint64 unitPrice = 0;
  qint64 unitTax = 0;  // always 0: tax arrives with the server quote
  POSProductVariant variant;
  QList<OrderItemTaxLine> taxLines;
};
// The size to use: the given one, else the default, else the first, else a
// new size named "Default" priced 0.
POSProductVariant resolveProductVariant(const POSProduct& product, const std::optional<POSProductVariant>& size);
ResolvedOrderItemPricing resolveOrderItemPricing(const POSProduct& product,
                                                 const std::optional<POSProductVariant>& size);
// The cart with one more unit of the product: a plain line of the same product
// and size grows, else a new line is appended. Lines with add-ons never merge.
// A new line carries its size's barcode, else the product's own.
QList<OrderItemModel> calculateOrder(const QList<OrderItemModel>& lines, const POSProduct& product,
                                     const std::optional<POSProductVariant>& size = std::nullopt);

// ---- wallet checkout ----

// A checkout that charges a customer's wallet; balance below zero: the customer owes.
struct WalletCheckout {
  qint64 balance = 0;
  qint64 amount = 0;
  bool allowCredit = false;
  bool canPay() const;
  qint64 newCredit() const;  // the part the wallet cannot cover
  qint64 balanceAfter() const { return balance - amount; }
};

// Details an accepted online order wrote into the POS order's notes.
struct OnlineOrderCheckoutDetails {
  QString title;
  QString customer;
  QString delivery;
  QString note;
  static std::optional<OnlineOrderCheckoutDetails> parse(const std::optional<QString>& notes);
};

}  // namespace rv
