/*
 * Reads orders from the server's JSON, works out their money figures and builds cart lines at the
 * till. OrderModel::fromMap reads the nested lines, payments and refunds through their own fromMap
 * functions. Figures the server sent are stored beside a flag or in an optional, and the total
 * functions return those first, calculating only when none was sent. Changing a line through
 * copyWith drops its server figures, so later totals come from price and quantity. calculateOrder
 * adds one unit of a product to a cart, and OnlineOrderCheckoutDetails::parse takes apart the
 * notes of online orders.
 */
#include "models/order.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>

#include "models/record_json.h"
#include "models/business_terms.h"
#include "theme/theme.h"
#include "utils/json.h"
#include "utils/money.h"

namespace rv {

namespace {

using rec::first;

// Dates that do not read fall back to the reading time: an order always has a moment.
QDateTime orderDate(const QJsonValue& v) {
  if (rec::present(v)) {
    const QString t = json::textOf(v).trimmed();
    // The literal word "null" counts as blank and never reaches the parser.
    if (!t.isEmpty() && t != u"null")
      if (const auto d = json::parseIsoDate(t)) return *d;
  }
  // Reading the same undated record twice gives two different moments, so this value cannot serve
  // to compare records.
  return QDateTime::currentDateTime();
}

std::optional<QDateTime> optionalOrderDate(const QJsonValue& v) {
  // Only an absent value gives nullopt; one that is present but unreadable becomes the current
  // time through orderDate.
  if (!rec::present(v)) return std::nullopt;
  return orderDate(v);
}

// A child object consulted only when it is one.
QJsonObject child(const QJsonObject& o, QStringView key) { return o.value(key).toObject(); }

// Used for items, payments and refunds, where a malformed list must not pass as an empty one: lost
// payments would change refundableAmount().
QJsonArray requireListOrNone(const QJsonValue& v, const char* what) { return rec::strictList(v, what); }

QList<OrderItemTaxLine> readTaxLines(const QJsonValue& v) {
  QList<OrderItemTaxLine> out;
  if (!v.isArray()) return out;
  for (const auto& e : v.toArray())
    if (e.isObject()) out.append(OrderItemTaxLine::fromMap(e.toObject()));
  return out;
}

// All three add-on maps of a line are keyed by this id, which is how a price finds its quantity
// and name.
QString addonId(const QJsonObject& a) { return rec::text(first(a, {u"addonId", u"id"})); }

}  // namespace

// Matching is exact and case-sensitive, and missing or unknown text counts as cash. Several words
// share one value ("bank" and "wallet" are both online), so records that must tell them apart also
// keep the raw text in methodText.
PaymentMethod paymentMethodFromServer(const std::optional<QString>& text) {
  if (!text) return PaymentMethod::cash;
  const QString& t = *text;
  if (t == u"card") return PaymentMethod::card;
  if (t == u"credit") return PaymentMethod::credit;
  if (t == u"bank" || t == u"wallet") return PaymentMethod::online;
  if (t == u"gift_card" || t == u"third_party") return PaymentMethod::other;
  return PaymentMethod::cash;
}

// Not a full inverse of paymentMethodFromServer: "wallet" comes back as "bank", and "gift_card" as
// "third_party".
QString paymentMethodWireText(PaymentMethod m) {
  switch (m) {
    case PaymentMethod::cash: return QStringLiteral("cash");
    case PaymentMethod::card: return QStringLiteral("card");
    case PaymentMethod::online: return QStringLiteral("bank");
    case PaymentMethod::other: return QStringLiteral("third_party");
    case PaymentMethod::credit: return QStringLiteral("credit");
  }
  // Reached only by a value outside the cases above. With no default label, a compiler can warn
  // when a new method is left out of the switch.
  return QStringLiteral("cash");
}

QString paymentMethodLabel(PaymentMethod m) {
  switch (m) {
    case PaymentMethod::cash: return QStringLiteral("Cash");
    case PaymentMethod::card: return QStringLiteral("Card");
    case PaymentMethod::online: return QStringLiteral("Online");
    case PaymentMethod::other: return QStringLiteral("Unknown");
    // The label "Wallet" belongs to credit; a payment sent as "wallet" is read as online and
    // labelled "Online".
    case PaymentMethod::credit: return QStringLiteral("Wallet");
  }
  return QStringLiteral("Cash");
}

OrderMethodRefund OrderMethodRefund::fromMap(const QJsonObject& o) {
  OrderMethodRefund r;
  r.paymentMethod = paymentMethodFromServer(rec::optText(o.value(u"paymentMethod")));
  r.methodText = rec::text(o.value(u"paymentMethod")).trimmed();
  r.amount = rec::amount(o.value(u"amount"));
  return r;
}

namespace {
// Both tests are needed, because the text "wallet" maps to online. With the enum alone, such a
// refund would be described as an online transfer.
bool toWallet(const OrderMethodRefund& r) {
  return r.paymentMethod == PaymentMethod::credit || r.methodText == u"wallet";
}
}  // namespace

QString refundDestination(const OrderMethodRefund& r) {
  // Must come before the switch, which would otherwise catch "wallet" refunds in its online case.
  // Cash and other methods end in the default.
  if (toWallet(r)) return QStringLiteral("to the customer\u2019s wallet");
  switch (r.paymentMethod) {
    case PaymentMethod::card: return QStringLiteral("to the card");
    case PaymentMethod::online: return QStringLiteral("by online transfer");
    default: return QStringLiteral("by the method it was paid with");
  }
}

QString refundedLabel(const OrderMethodRefund& r) {
  if (toWallet(r)) return QStringLiteral("Refunded to wallet");
  switch (r.paymentMethod) {
    case PaymentMethod::card: return QStringLiteral("Refunded to card");
    case PaymentMethod::online: return QStringLiteral("Refunded online");
    default: return QStringLiteral("Refunded");
  }
}

QString deliveryTypeToString(DeliveryType t) {
  switch (t) {
    case DeliveryType::delivery: return QStringLiteral("Delivery");
    case DeliveryType::pickup: return BusinessTerms::pickupFor();
    case DeliveryType::inShop: return BusinessTerms::inShopFor();
  }
  return {};
}

QColor deliveryTypeColor(DeliveryType t) {
  switch (t) {
    case DeliveryType::delivery: return Theme::orderTypeDelivery();
    case DeliveryType::pickup: return Theme::orderTypePickup();
    case DeliveryType::inShop: return Theme::orderTypeInShop();
  }
  return {};
}

// ---- sub-records ----

OrderItemTaxLine OrderItemTaxLine::fromMap(const QJsonObject& o) {
  OrderItemTaxLine t;
  t.taxId = rec::text(first(o, {u"taxId", u"tax_id"}));
  // The fallback name also affects grouping: aggregateOrderTaxLines goes by name and rate, so
  // unnamed taxes of equal rate are merged as "Tax".
  t.taxName = rec::text(first(o, {u"taxName", u"tax_name", u"name"}), QStringLiteral("Tax"));
  t.rate = rec::real(o.value(u"rate"));
  t.amount = rec::amount(o.value(u"amount"));
  t.sortOrder = int(rec::looseInt(first(o, {u"sortOrder", u"sort_order"})).value_or(0));
  return t;
}

OrderTableInfo OrderTableInfo::fromMap(const QJsonObject& o) {
  // The name stands in when no number is sent, so tableLabel() can read tableNumber alone.
  return {rec::text(first(o, {u"tableNumber", u"name", u"tableNo"})), rec::text(o.value(u"name"))};
}

OrderActor OrderActor::fromMap(const QJsonObject& o) {
  return {rec::text(o.value(u"id")), rec::text(first(o, {u"name", u"username", u"fullName"}))};
}

OrderPaymentInfo OrderPaymentInfo::fromMap(const QJsonObject& o) {
  OrderPaymentInfo p;
  p.id = rec::text(o.value(u"id"));
  p.amount = rec::amount(o.value(u"amount"));
  p.tenderAmount = rec::amount(o.value(u"tenderAmount"));
  p.changeAmount = rec::amount(o.value(u"changeAmount"));
  p.paymentMethod = paymentMethodFromServer(rec::optText(o.value(u"paymentMethod")));
  p.methodText = rec::text(o.value(u"paymentMethod")).trimmed();
  // A record without a kind counts as a payment, and so adds to refundableAmount() once its status
  // is completed.
  p.kind = rec::text(o.value(u"kind"), QStringLiteral("payment"));
  p.idempotencyKey = rec::text(o.value(u"idempotencyKey"));
  p.status = rec::text(o.value(u"status"));
  p.reversedPaymentId = rec::optText(o.value(u"reversedPaymentId"));
  p.reason = rec::text(first(o, {u"reason", u"refundReason"}));
  p.paidAt = orderDate(first(o, {u"paidAt", u"createdAt"}));
  // Set only when sent, which keeps a wallet share of 0 apart from no information.
  if (rec::present(o.value(u"walletAmount"))) p.walletAmount = rec::amount(o.value(u"walletAmount"));
  return p;
}

OrderRefundLineInfo OrderRefundLineInfo::fromMap(const QJsonObject& o) {
  OrderRefundLineInfo l;
  l.orderItemId = rec::optText(o.value(u"orderItemId"));
  l.quantity = rec::strictIntCut(o.value(u"quantity"), "refund line quantity").value_or(0);
  return l;
}

OrderRefundInfo OrderRefundInfo::fromMap(const QJsonObject& o) {
  OrderRefundInfo r;
  r.mode = rec::text(o.value(u"mode"));
  r.reason = rec::text(o.value(u"reason"));
  r.totalAmount = rec::amount(o.value(u"totalAmount"));
  r.createdAt = orderDate(o.value(u"createdAt"));
  for (const auto& e : requireListOrNone(o.value(u"lines"), "refund lines"))
    if (e.isObject()) r.lines.append(OrderRefundLineInfo::fromMap(e.toObject()));
  return r;
}

// ---- lines ----

OrderItemModel OrderItemModel::fromMap(const QJsonObject& o) {
  OrderItemModel l;
  const QJsonObject product = child(o, u"product");
  const QJsonObject variant = child(o, u"variant");
  // Read before the taxes because perUnit divides by it. A line without a quantity counts as one
  // unit.
  l.quantity = rec::real(first(o, {u"quantity", u"qty"}), 1);
  // contains() is also true for a key sent as null, so "unitTax": null is enough to stop taxAmount
  // from being spread over the units.
  const bool hasUnitTax = o.contains(u"unitTax") || o.contains(u"tax");
  const bool taxAsLineTotal = !hasUnitTax && o.contains(u"taxAmount");
  // A tax sent for the whole line is spread over its units, rounded half away from zero.
  auto perUnit = [&](qint64 total) -> qint64 {
    // The negated test also catches NaN, which a plain "<= 0" would let through to the division.
    if (!(l.quantity > 0)) return 0;
    return rec::roundHalfAway(double(total) / l.quantity);
  };
  if (hasUnitTax) l.unitTax = rec::amount(first(o, {u"unitTax", u"tax"}));
  else if (taxAsLineTotal) l.unitTax = perUnit(rec::amount(o.value(u"taxAmount")));
  const QJsonValue price = first(o, {u"price", u"salePrice"});
  // The line's own price wins; the variant's selling price is used only when the line has none.
  l.price = rec::amount(rec::present(price) ? price : variant.value(u"sellingPrice"));
  l.discount = rec::amount(first(o, {u"discount", u"discountAmount"}));
  const QJsonValue taxLines = first(o, {u"taxLines", u"tax_lines"});
  l.taxLines = readTaxLines(taxLines);
  // Tax line amounts are brought to one unit like unitTax, because aggregateOrderTaxLines
  // multiplies them by the quantity again.
  if (taxAsLineTotal)
    for (auto& t : l.taxLines) t.amount = perUnit(t.amount);
  l.id = rec::text(o.value(u"id"));
  const QJsonValue name = first(o, {u"name", u"productName"});
  l.name = rec::text(rec::present(name) ? name : product.value(u"name"));
  const QJsonValue productId = o.value(u"productId");
  l.productId = rec::text(rec::present(productId) ? productId : product.value(u"id"));
  const QJsonValue variantId = o.value(u"variantId");
  l.variantId = rec::optText(rec::present(variantId) ? variantId : variant.value(u"id"));
  const QJsonValue variantName = o.value(u"variantName");
  l.variantName = rec::optText(rec::present(variantName) ? variantName : variant.value(u"name"));
  l.barcode = rec::text(o.value(u"barcode"));
  l.lineTotal = rec::amount(first(o, {u"lineTotal", u"total"}));
  // Keeps "not sent" apart from 0: the totals return any figure that is present, even a zero.
  auto optAmount = [&](std::initializer_list<QStringView> keys) -> std::optional<qint64> {
    const QJsonValue v = first(o, keys);
    if (!rec::present(v)) return std::nullopt;
    return rec::amount(v);
  };
  l.serverSubtotalAmount = optAmount({u"serverSubtotalAmount", u"subtotalAmount"});
  l.serverTaxAmount = optAmount({u"serverTaxAmount", u"taxAmount"});
  l.serverTotalAmount = optAmount({u"serverTotalAmount", u"totalAmount"});
  // The raw array is read a second time because the amounts in l.taxLines have just been cut to
  // one unit. serverTaxLines must hold whole-line amounts, as sent.
  if (o.value(u"serverTaxLines").isArray()) l.serverTaxLines = readTaxLines(o.value(u"serverTaxLines"));
  else if (taxAsLineTotal && taxLines.isArray()) l.serverTaxLines = readTaxLines(taxLines);
  const QJsonValue unit = o.value(u"unit");
  l.unit = rec::text(rec::present(unit) ? unit : variant.value(u"unit"), QStringLiteral("pc"));
  l.manualPriceOverride = optAmount({u"manualPriceOverride"});

  const QJsonValue addons = o.value(u"addons");
  // For quantities, prices and names alike, a ready-made map wins and the addons list is used only
  // without one. An add-on sent without a quantity gets no entry here, and subtotal() then charges
  // it at the line's quantity.
  if (o.value(u"addonQuantities").isObject()) {
    const QJsonObject q = o.value(u"addonQuantities").toObject();
    for (auto it = q.begin(); it != q.end(); ++it) l.addonQuantities[it.key()] = rec::real(it.value());
  } else if (addons.isArray()) {
    for (const auto& e : addons.toArray()) {
      const QJsonObject a = e.toObject();
      if (e.isObject() && rec::present(a.value(u"quantity")))
        l.addonQuantities[addonId(a)] = rec::real(a.value(u"quantity"));
    }
  }
  // subtotal() walks this map, so an add-on that has a quantity but no price entry adds nothing.
  // If an id occurs twice in the list, the last price stays.
  if (o.value(u"kotOptions").isObject()) {
    const QJsonObject k = o.value(u"kotOptions").toObject();
    for (auto it = k.begin(); it != k.end(); ++it) l.kotOptions[it.key()] = rec::amount(it.value());
  } else if (addons.isArray()) {
    for (const auto& e : addons.toArray())
      if (e.isObject()) l.kotOptions[addonId(e.toObject())] = rec::amount(e.toObject().value(u"price"));
  }
  if (o.value(u"kotOptionNames").isObject()) {
    const QJsonObject n = o.value(u"kotOptionNames").toObject();
    for (auto it = n.begin(); it != n.end(); ++it) l.kotOptionNames[it.key()] = rec::text(it.value());
  } else if (addons.isArray()) {
    for (const auto& e : addons.toArray())
      if (e.isObject())
        l.kotOptionNames[addonId(e.toObject())] = rec::text(first(e.toObject(), {u"addonName", u"name"}));
  }
  return l;
}

OrderItemModel OrderItemModel::fromProduct(const QString& barcode, const QString& name, const QString& productId,
                                           const QString& unit, const std::optional<QString>& variantId, qint64 price,
                                           const std::optional<QString>& variantName) {
  // Two lines made in the same millisecond would share an id without this counter. Relaxed
  // ordering is enough, since only distinct numbers are needed and no other data depends on them.
  static QAtomicInteger<qint64> counter;
  OrderItemModel l;
  l.id = QStringLiteral("local-%1-%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(counter.fetchAndAddRelaxed(1));
  l.name = name;
  l.productId = productId;
  l.variantId = variantId;
  l.variantName = variantName;
  l.unit = unit;
  l.barcode = barcode;
  l.price = price;
  l.quantity = 1;
  return l;
}

// Fields left unset in the changes keep their value, except lineTotal and the server figures,
// which are cleared even when nothing else changes.
OrderItemModel OrderItemModel::copyWith(const Changes& c) const {
  OrderItemModel l = *this;
  if (c.id) l.id = *c.id;
  if (c.kotOptionNames) l.kotOptionNames = *c.kotOptionNames;
  if (c.kotOptions) l.kotOptions = *c.kotOptions;
  // total() prefers a positive lineTotal, so keeping the old one would hide a new price or
  // quantity.
  l.lineTotal = c.lineTotal.value_or(0);
  // An override can be set or replaced this way, but not removed.
  if (c.manualPriceOverride) l.manualPriceOverride = c.manualPriceOverride;
  if (c.price) l.price = *c.price;
  if (c.quantity) l.quantity = *c.quantity;
  if (c.taxLines) l.taxLines = *c.taxLines;
  if (c.unitTax) l.unitTax = *c.unitTax;
  // These figures describe the line as the server knew it. The total functions return them first,
  // so any left here would mask the change.
  l.serverSubtotalAmount.reset();
  l.serverTaxAmount.reset();
  l.serverTotalAmount.reset();
  l.serverTaxLines.reset();
  // Add-on quantities count for the whole line and grow with it: going from 2 units to 3 gives a
  // ratio of 1.5, and 4 portions become 6. The unqualified quantity is still the old one; if it is
  // 0, the ratio stays 1.
  const double ratio = quantity > 0 ? l.quantity / quantity : 1;
  // Rebuilt from the new add-on set, so quantities of removed add-ons disappear. Add-ons without a
  // recorded quantity stay without one and keep following the line.
  l.addonQuantities.clear();
  for (auto it = l.kotOptions.cbegin(); it != l.kotOptions.cend(); ++it)
    if (addonQuantities.contains(it.key())) l.addonQuantities[it.key()] = addonQuantities.value(it.key()) * ratio;
  return l;
}

// Compares ids and unit prices, not quantities. Keys are unique, so equal sizes and a match for
// each entry prove the maps equal. An empty argument asks whether the line has no add-ons at all.
bool OrderItemModel::hasSameAddons(const QMap<QString, qint64>& addonPrices) const {
  if (kotOptions.size() != addonPrices.size()) return false;
  for (auto it = kotOptions.cbegin(); it != kotOptions.cend(); ++it) {
    const auto other = addonPrices.constFind(it.key());
    if (other == addonPrices.cend() || *other != it.value()) return false;
  }
  return true;
}

// An add-on's own quantity is not multiplied by the line's. With price 500, quantity 2 and an
// add-on at 100, the result is 1000 + 200 = 1200; if the add-on has its own quantity of 3, it is
// 1000 + 300 = 1300.
qint64 OrderItemModel::subtotal() const {
  if (serverSubtotalAmount) return *serverSubtotalAmount;
  qint64 sum = multiplyByQuantity(price, quantity);
  for (auto it = kotOptions.cbegin(); it != kotOptions.cend(); ++it)
    sum += multiplyByQuantity(it.value(), addonQuantities.value(it.key(), quantity));
  return sum;
}

// The server's figure avoids the rounding loss of a unit tax: 100 spread over 3 units is stored as
// 33 each, which would multiply back to only 99.
qint64 OrderItemModel::taxTotal() const {
  return serverTaxAmount ? *serverTaxAmount : multiplyByQuantity(unitTax, quantity);
}

// A lineTotal of 0 means "not known" and leads to the calculation. The discount covers the whole
// line and is taken off once: 1200 - 100 + 60 = 1160.
qint64 OrderItemModel::total() const {
  if (serverTotalAmount) return *serverTotalAmount;
  if (lineTotal > 0) return lineTotal;
  return subtotal() - discount + taxTotal();
}

// serverTaxAmount, even when 0, decides whether the receipt shows lineTotal or total().
// receiptUnitPrice() tests the same field, so both columns switch together.
qint64 OrderItemModel::receiptLineAmount() const { return serverTaxAmount ? lineTotal : total(); }
// Without a server tax the unit tax is included: price 500 and unit tax 50 print as 550.
qint64 OrderItemModel::receiptUnitPrice() const { return serverTaxAmount ? price : price + unitTax; }

QList<AggregatedTaxLine> aggregateOrderTaxLines(const QList<OrderItemModel>& lines) {
  QList<AggregatedTaxLine> groups;
  QHash<QString, qsizetype> index;
  for (const auto& line : lines) {
    // Server tax lines hold whole-line amounts, the others amounts per unit. That is why only the
    // latter are multiplied by the quantity below.
    const bool lineTotals = line.serverTaxLines.has_value();
    const QList<OrderItemTaxLine>& taxes = lineTotals ? *line.serverTaxLines : line.taxLines;
    if (taxes.isEmpty()) {
      // One taxed line without a breakdown empties the whole result, since a partial list would
      // not add up to the tax charged. Untaxed lines are passed over.
      if (line.taxTotal() != 0) return {};
      continue;
    }
    for (const auto& t : taxes) {
      // The rate is part of the key, so one tax name at 5 and at 10 gives two groups.
      const QString key = t.taxName + u'|' + realText(t.rate);
      const qint64 add = lineTotals ? t.amount : multiplyByQuantity(t.amount, line.quantity);
      auto it = index.find(key);
      if (it == index.end()) {
        // Stores a position instead of a pointer, because append may move the elements. Positions
        // hold only until the sort, which therefore comes last.
        index.insert(key, groups.size());
        groups.append({add, t.rate, t.sortOrder, t.taxName});
      } else {
        groups[*it].amount += add;
      }
    }
  }
  // The stable sort keeps groups of equal sortOrder in the order they first appeared. A group
  // carries the sortOrder of its first tax line.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const AggregatedTaxLine& a, const AggregatedTaxLine& b) { return a.sortOrder < b.sortOrder; });
  return groups;
}

// ---- orders ----

OrderModel OrderModel::fromMap(const QJsonObject& o) {
  OrderModel m;
  const QJsonObject customer = child(o, u"customer");
  const QJsonObject table = child(o, u"table");
  const QJsonObject openedBy = child(o, u"openedByUser");
  const QJsonObject driver = child(o, u"deliveryPerson");
  // The flat field wins over the nested object. child() gives an empty object when none was sent,
  // so the lookup then simply finds nothing.
  auto orChild = [](const QJsonValue& v, const QJsonObject& c, std::initializer_list<QStringView> keys) {
    return rec::present(v) ? v : first(c, keys);
  };
  m.id = rec::text(o.value(u"id"));
  m.billNo = rec::text(first(o, {u"billNo", u"billNumber", u"invoiceNo"}));
  m.orderNumber = rec::looseInt(o.value(u"orderNumber"));
  m.tokenNumber = rec::looseInt(o.value(u"tokenNumber"));
  m.tableId = rec::optText(orChild(o.value(u"tableId"), table, {u"id"}));
  m.customerId = rec::optText(orChild(o.value(u"customerId"), customer, {u"id"}));
  m.customerName = rec::optText(orChild(o.value(u"customerName"), customer, {u"name", u"fullName", u"username"}));
  for (const auto& e : requireListOrNone(o.value(u"items"), "items"))
    if (e.isObject()) m.items.append(OrderItemModel::fromMap(e.toObject()));
  const QJsonValue created = first(o, {u"createdAt", u"startTime"});
  m.createdAt = orderDate(created);
  const QJsonValue updated = o.value(u"updatedAt");
  // An order never updated takes its creation time. If neither date can be read, the two fields
  // come from separate clock readings and may differ slightly.
  m.updatedAt = orderDate(rec::present(updated) ? updated : created);
  m.startTime = optionalOrderDate(o.value(u"startTime"));
  m.endTime = optionalOrderDate(o.value(u"endTime"));
  m.status = rec::text(first(o, {u"status", u"orderStatus"}));
  m.paymentStatus = rec::text(o.value(u"paymentStatus"));
  // The default matters: hasRefunds() and isFinalized take any other text as a sign of a refund.
  m.refundStatus = rec::text(o.value(u"refundStatus"), QStringLiteral("none"));
  m.orderChannel = rec::text(o.value(u"orderChannel"));
  for (const auto& e : requireListOrNone(o.value(u"payments"), "payments"))
    if (e.isObject()) m.payments.append(OrderPaymentInfo::fromMap(e.toObject()));
  for (const auto& e : requireListOrNone(o.value(u"refunds"), "refunds"))
    if (e.isObject()) m.refunds.append(OrderRefundInfo::fromMap(e.toObject()));
  for (const auto& e : requireListOrNone(o.value(u"editRefunds"), "editRefunds"))
    if (e.isObject()) m.editRefunds.append(OrderMethodRefund::fromMap(e.toObject()));
  // Needs the payments to be read already. The first one in the list decides, whatever its kind or
  // status; the order's own field counts only when there are none.
  m.paymentMethod = !m.payments.isEmpty() ? m.payments.first().paymentMethod
                                          : paymentMethodFromServer(rec::optText(o.value(u"paymentMethod")));
  // An unknown or missing kind falls through to inShop.
  const QString kind = rec::text(first(o, {u"deliveryType", u"orderType"}));
  m.deliveryType = kind == u"delivery"                          ? DeliveryType::delivery
                   : (kind == u"pickup" || kind == u"takeaway") ? DeliveryType::pickup
                                                                : DeliveryType::inShop;
  m.paidAmount = rec::amount(first(o, {u"paidAmount", u"paid"}));
  m.changeAmount = rec::amount(o.value(u"changeAmount"));
  m.discountOverall = rec::amount(first(o, {u"discountOverall", u"discountAmount"}));
  if (rec::present(o.value(u"discountPercent"))) m.discountPercent = rec::real(o.value(u"discountPercent"));
  m.roundingAmount = rec::amount(o.value(u"roundingAmount"));
  m.roundingApplied = rec::strictBool(o.value(u"roundingApplied"), "roundingApplied");
  m.deliveryFee = rec::amount(o.value(u"deliveryFee"));
  // The flag separates a sent 0 from a missing figure. A grand total sent as 0 stays 0, whereas a
  // missing one is calculated.
  auto serverFigure = [&](std::initializer_list<QStringView> keys, qint64& value, bool& sent) {
    const QJsonValue v = first(o, keys);
    sent = rec::present(v);
    value = rec::amount(v);
  };
  serverFigure({u"subtotalExTaxAmount", u"subtotalAmount", u"subtotal"}, m.serverSubtotal, m.hasServerSubtotal);
  m.taxAmount = rec::amount(first(o, {u"taxAmount", u"totalTax", u"tax"}));
  serverFigure({u"grandTotal", u"grandTotalAmount", u"total"}, m.serverGrandTotal, m.hasServerGrandTotal);
  m.refundedAmount = rec::amount(o.value(u"refundedAmount"));
  serverFigure({u"netTotalAmount"}, m.serverNetTotal, m.hasServerNetTotal);
  serverFigure({u"balanceAmount", u"balanceDue", u"balance"}, m.serverBalance, m.hasServerBalance);
  m.notes = rec::text(first(o, {u"notes", u"orderNotes"}));
  m.cashierId = rec::optText(orChild(first(o, {u"cashierId", u"openedByUserId"}), openedBy, {u"id"}));
  m.deliveryPersonId = rec::optText(orChild(o.value(u"deliveryPersonId"), driver, {u"id"}));
  m.shiftId = rec::optText(o.value(u"shiftId"));
  if (o.value(u"openedByUser").isObject()) m.openedByUser = OrderActor::fromMap(openedBy);
  if (o.value(u"deliveryPerson").isObject()) m.deliveryPerson = OrderActor::fromMap(driver);
  if (o.value(u"table").isObject()) m.table = OrderTableInfo::fromMap(table);
  const QString status = m.status.toLower();
  // Only a real JSON true counts here, not the text "true". Failing that, a refund status other
  // than "none" or one of the closing statuses finalizes the order.
  m.isFinalized = o.value(u"isFinalized") == QJsonValue(true) || m.refundStatus.toLower() != u"none" ||
                  status == u"closed" || status == u"voided" || status == u"cancelled" || status == u"paid";
  return m;
}

bool OrderModel::isVoided() const { return status.compare(u"voided", Qt::CaseInsensitive) == 0; }

bool OrderModel::hasRefunds() const {
  // Any one of the three signs is enough, so a refund shows even if only the status, the amount or
  // the list reports it.
  return refundStatus.compare(u"none", Qt::CaseInsensitive) != 0 || refundedAmount > 0 || !refunds.isEmpty();
}

qint64 OrderModel::subtotal() const {
  if (hasServerSubtotal) return serverSubtotal;
  qint64 sum = 0;
  for (const auto& l : items) sum += l.subtotal();
  return sum;
}

qint64 OrderModel::totalDiscount() const {
  qint64 sum = discountOverall;
  for (const auto& l : items) sum += l.discount;
  return sum;
}

// Tax comes from the order's own field, not from the lines, while line discounts are included
// through totalDiscount(). Rounding is signed: 1000 + 50 - 100 - 3 + 200 = 1147.
qint64 OrderModel::grandTotal() const {
  if (hasServerGrandTotal) return serverGrandTotal;
  return subtotal() + taxAmount - totalDiscount() + roundingAmount + deliveryFee;
}

// Each figure builds on the one before, so a grand total sent by the server also feeds a
// calculated net total. With 1147 less 147 refunded, the net is 1000; with 400 paid, balanceDue()
// gives 600.
qint64 OrderModel::netTotal() const { return hasServerNetTotal ? serverNetTotal : grandTotal() - refundedAmount; }
qint64 OrderModel::balanceDue() const { return hasServerBalance ? serverBalance : netTotal() - paidAmount; }

// Nets completed records only: payments of 1000 and a refund of 300 leave 700, and a pending
// refund changes nothing. The result never drops below 0.
qint64 OrderModel::refundableAmount() const {
  qint64 sum = 0;
  for (const auto& p : payments) {
    if (p.status.compare(u"completed", Qt::CaseInsensitive) != 0) continue;
    if (p.kind == u"payment") sum += p.amount;
    else if (p.kind == u"refund" || p.kind == u"void") sum -= p.amount;
  }
  return std::max<qint64>(sum, 0);
}

namespace {
// The server writes each refund of an edit with this reason; refunds a person makes carry their own.
bool isEditRefund(const OrderPaymentInfo& p) {
  // Must match the server's wording exactly, apart from outer blanks. If the two differ,
  // refundsFromEdits() and cashHandedBack() both miss these refunds.
  static const QString kEditRefundReason = QStringLiteral("Automatic refund after order total update");
  return p.kind == u"refund" && p.status.compare(u"completed", Qt::CaseInsensitive) == 0 &&
         p.reason.trimmed() == kEditRefundReason && p.amount > 0;
}
}  // namespace

QList<OrderMethodRefund> OrderModel::refundsFromEdits() const {
  QList<OrderMethodRefund> out;
  for (const auto& p : payments) {
    // Cash is left to cashHandedBack(), so no refund is counted in both.
    if (!isEditRefund(p) || p.paymentMethod == PaymentMethod::cash) continue;
    // Grouped by raw text, not by enum, which keeps "bank" and "wallet" refunds apart although
    // both are online.
    auto it = std::find_if(out.begin(), out.end(), [&](const OrderMethodRefund& r) { return r.methodText == p.methodText; });
    if (it == out.end()) out.append({p.paymentMethod, p.methodText, p.amount});
    else it->amount += p.amount;
  }
  return out;
}

// Change of 50 plus a cash edit refund of 200 gives 250. Negative change counts as 0.
qint64 OrderModel::cashHandedBack() const {
  qint64 total = std::max<qint64>(changeAmount, 0);
  for (const auto& p : payments)
    if (isEditRefund(p) && p.paymentMethod == PaymentMethod::cash) total += p.amount;
  return total;
}

QString OrderModel::orderLabel() const {
  if (!billNo.isEmpty()) return billNo;
  if (orderNumber) return QString::number(*orderNumber);
  return id;
}

std::optional<QString> OrderModel::tableLabel() const {
  if (table && !table->tableNumber.trimmed().isEmpty()) return table->tableNumber.trimmed();
  // An id without a usable table number is taken to mean that the table is gone; nullopt means the
  // order names no table.
  if (tableId && !tableId->isEmpty()) return QStringLiteral("Deleted table");
  return std::nullopt;
}

namespace {
std::optional<QString> actorName(const std::optional<OrderActor>& a) {
  if (!a || a->name.trimmed().isEmpty()) return std::nullopt;
  return a->name.trimmed();
}
}  // namespace

std::optional<QString> OrderModel::cashierName() const { return actorName(openedByUser); }
std::optional<QString> OrderModel::deliveryPersonName() const { return actorName(deliveryPerson); }

// ---- cart ----

POSProductVariant resolveProductVariant(const POSProduct& product, const std::optional<POSProductVariant>& size) {
  // The chosen size wins, then the product's default. The made-up "Default" variant lets callers
  // go on without a null check, and with no selling price set it is priced at 0.
  if (size) return *size;
  if (const auto d = product.defaultVariant()) return *d;
  POSProductVariant v;
  v.name = QStringLiteral("Default");
  return v;
}

ResolvedOrderItemPricing resolveOrderItemPricing(const POSProduct& product,
                                                 const std::optional<POSProductVariant>& size) {
  ResolvedOrderItemPricing r;
  r.variant = resolveProductVariant(product, size);
  r.unitPrice = r.variant.sellingPrice.value_or(0);
  return r;
}

namespace {
// The code a line of this size carries: the size's own, else the product's own
// code, unless that is another size's (the catalogue copies the default size's
// code onto the product).
QString lineBarcode(const POSProduct& product, const POSProductVariant& size) {
  if (const QString own = size.barcode.value_or(QString()).trimmed(); !own.isEmpty()) return own;
  const QString productCode = product.resolvedBarcode();
  // If the default size and the product both carry "111" and a second size has no code, a line of
  // that second size stays without one. Giving it "111" would point at the wrong size.
  for (const auto& v : product.productVariants)
    if (v.id != size.id && v.barcode && v.barcode->trimmed() == productCode) return QString();
  return productCode;
}
}  // namespace

QList<OrderItemModel> calculateOrder(const QList<OrderItemModel>& lines, const POSProduct& product,
                                     const std::optional<POSProductVariant>& size) {
  const ResolvedOrderItemPricing pricing = resolveOrderItemPricing(product, size);
  const POSProductVariant& s = pricing.variant;
  const QString productId = product.id.value_or(QString());
  // Works on a copy, so the caller's list stays as it was.
  QList<OrderItemModel> out = lines;
  for (auto& line : out) {
    // A line with add-ons is never raised; the product then gets a line of its own.
    if (line.productId != productId || line.variantId != s.id || !line.hasSameAddons({})) continue;
    OrderItemModel::Changes c;
    c.quantity = line.quantity + 1;
    // A price set by hand survives; otherwise the line takes the current catalogue price.
    c.price = line.manualPriceOverride ? line.price : pricing.unitPrice;
    // The zero and the empty list are passed explicitly, because unset fields would make copyWith
    // keep the old tax.
    c.unitTax = 0;
    c.lineTotal = 0;
    c.taxLines = QList<OrderItemTaxLine>();
    line = line.copyWith(c);
    // Stops at the first match, so one call adds exactly one unit even if several lines qualify.
    return out;
  }
  out.append(OrderItemModel::fromProduct(lineBarcode(product, s), product.name, productId,
                                         s.unit.value_or(QStringLiteral("unit")), s.id, pricing.unitPrice, s.name));
  return out;
}

// ---- wallet and online-order notes ----

bool WalletCheckout::canPay() const {
  // A negative amount is refused even where credit is allowed.
  if (amount < 0) return false;
  return allowCredit || balance >= amount;
}

// With a balance of 300 and an amount of 500, the new credit is 200. A balance already below 0
// covers nothing, so the full 500 becomes credit.
qint64 WalletCheckout::newCredit() const {
  const qint64 fromWallet = std::min(std::max<qint64>(balance, 0), std::max<qint64>(amount, 0));
  return std::max<qint64>(amount - fromWallet, 0);
}

std::optional<OnlineOrderCheckoutDetails> OnlineOrderCheckoutDetails::parse(const std::optional<QString>& notes) {
  static const QRegularExpression kStart(QStringLiteral("^Online order #[0-9]"));
  // Notes come in two layouts: one line split by middle dots, or labelled lines. The dot right
  // after the order number tells them apart.
  static const QRegularExpression kSingleLine(QStringLiteral("^Online order #[0-9]+ \u00B7 "));
  if (!notes || !kStart.match(*notes).hasMatch()) return std::nullopt;
  const QString& text = *notes;
  OnlineOrderCheckoutDetails d;
  const QString sep = QStringLiteral(" \u00B7 ");
  if (kSingleLine.match(text).hasMatch()) {
    const QStringList parts = text.split(sep);
    // Delivery takes up to two parts: "Online order #12 · Guest · Deliver to Home · Floor 2 · Ring
    // twice" gives the delivery "Deliver to Home · Floor 2" and the note "Ring twice". Joining the
    // remaining parts again keeps a note that contains the separator whole.
    const bool hasDelivery = parts.size() >= 3 && parts[2].startsWith(u"Deliver to ");
    d.title = parts.value(0);
    d.customer = parts.value(1);
    if (hasDelivery) d.delivery = parts.mid(2, 2).join(sep);
    d.note = parts.mid(hasDelivery ? 4 : 2).join(sep);
    return d;
  }
  const QStringList lines = text.split(u'\n');
  d.title = lines.value(0);
  for (const auto& line : lines) {
    // The first labelled line with text wins. 10 is the length of "Customer: " and also of
    // "Delivery: ".
    if (d.customer.isEmpty() && line.startsWith(u"Customer: ")) d.customer = line.mid(10);
    if (d.delivery.isEmpty() && line.startsWith(u"Delivery: ")) d.delivery = line.mid(10);
  }
  const qsizetype note = text.indexOf(QStringLiteral("\nNote: "));
  // Skips the 7 characters of the line break and "Note: ", then takes everything to the end, so a
  // note of several lines is kept.
  if (note >= 0) d.note = text.mid(note + 7);
  return d;
}

}  // namespace rv
