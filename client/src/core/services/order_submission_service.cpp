/*
 * Turns a till cart into the JSON body of an order, sends it, and brings the local table orders
 * and tables in line with the outcome. The order body is built on top of the quote body, so both
 * describe items, discount and table alike. `findSubmittedOrder` builds the body again from the
 * same request to learn whether an earlier send was stored, which is why the request must keep its
 * idempotency key. The two shadow methods run on the local stores once an order is saved; a failed
 * refresh there comes back as a warning text, not as an exception.
 */
#include "services/order_submission_service.h"

#include <algorithm>
#include <cmath>

#include "posapi/api_reply.h"
#include "services/billing_stores.h"
#include "services/app_services.h"
#include "services/shift_service.h"
#include "utils/debug_log.h"
#include "utils/errors.h"

namespace rv {

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a type is added. A value outside the enum is sent as `in_shop`.
QString orderTypeWireText(OrderType type) {
  switch (type) {
    case OrderType::dineIn:
      return QStringLiteral("in_shop");
    case OrderType::takeaway:
      return QStringLiteral("pickup");
    case OrderType::delivery:
      return QStringLiteral("delivery");
  }
  return QStringLiteral("in_shop");
}

// Accepts a double only if it stands for a whole number, give or take floating-point residue:
// 1999.99999 becomes 2000, while 12.5 is 0.5 away from 13 and throws. The finite check has to come
// first, because NaN would slip through both comparisons below and reach the integer cast.
// Negative amounts pass.
qint64 normalizeAmount(const QString& label, double value) {
  if (!std::isfinite(value)) throw PosApiException(label + QStringLiteral(" must be a valid amount."));
  // Beyond 2^53 a double no longer holds every integer; no till amount comes near.
  if (std::fabs(value) > 9.0e15) throw PosApiException(label + QStringLiteral(" must be a valid amount."));
  const double rounded = std::round(value);  // halves away from zero
  if (std::fabs(value - rounded) > 0.0001)
    throw PosApiException(label + QStringLiteral(" must be a whole-number minor unit before submitting the order."));
  return qint64(rounded);
}

// The order type plays no part: a table with an id gives `table`, everything else `counter`.
QString mapOrderContext(OrderType, const std::optional<RestaurantTable>& table) {
  return table && !table->id.isEmpty() ? QStringLiteral("table") : QStringLiteral("counter");
}

namespace {

const QString kWholeQuantity = QStringLiteral("Quantity must be a whole number.");

// Stricter than `normalizeAmount` alone, whose tolerance would let 2.00005 through as 2; here the
// fraction is refused.
qint64 wholeQuantity(double quantity) {
  if (quantity != std::trunc(quantity)) throw PosApiException(kWholeQuantity);
  return normalizeAmount(QStringLiteral("Item quantity"), quantity);
}

}  // namespace

QJsonArray buildOrderItemsPayload(const QList<OrderItemModel>& lines) {
  // A pass of its own before the lines are filtered: `NaN > 0` is false, so the loop below would
  // drop such a line silently instead of reporting it.
  for (const auto& line : lines)
    if (!std::isfinite(line.quantity)) throw PosApiException(QStringLiteral("Item quantity must be a valid number."));
  QJsonArray items;
  for (const auto& line : lines) {
    // Lines with a zero or negative quantity are left out, so the array can come back empty.
    if (!(line.quantity > 0)) continue;
    QJsonObject item;
    item[QStringLiteral("id")] = line.id;
    item[QStringLiteral("productId")] = line.productId;
    item[QStringLiteral("variantId")] = line.variantId ? QJsonValue(*line.variantId) : QJsonValue(QJsonValue::Null);
    item[QStringLiteral("quantity")] = wholeQuantity(line.quantity);
    QJsonArray addons;
    for (auto it = line.kotOptions.cbegin(); it != line.kotOptions.cend(); ++it) {
      // An addon without a quantity of its own follows the line: on a line of 3 it is sent as 3.
      const double q = line.addonQuantities.contains(it.key()) ? line.addonQuantities.value(it.key()) : line.quantity;
      if (!std::isfinite(q) || q != std::trunc(q)) throw PosApiException(kWholeQuantity);
      addons.append(QJsonObject{{QStringLiteral("addonId"), it.key()},
                                {QStringLiteral("quantity"), normalizeAmount(QStringLiteral("Addon quantity"), q)}});
    }
    item[QStringLiteral("addons")] = addons;
    // The price is sent only when it was overridden by hand; otherwise the field is absent.
    if (line.manualPriceOverride)
      item[QStringLiteral("price")] = *line.manualPriceOverride;
    items.append(item);
  }
  return items;
}

QJsonObject buildQuotePayload(const QuoteInputs& in) {
  // NaN would pass both range comparisons, hence the separate finite check. 0 and 100 are both
  // allowed.
  if (in.discountPercent &&
      (!std::isfinite(*in.discountPercent) || *in.discountPercent < 0 || *in.discountPercent > 100))
    throw PosApiException(QStringLiteral("Discount percentage must be between 0 and 100."));
  QJsonObject p;
  if (in.orderId && !in.orderId->isEmpty()) p[QStringLiteral("orderId")] = *in.orderId;
  // Customer and table are sent as an explicit null when there is none, whereas the delivery
  // person and rounding fields are left out.
  p[QStringLiteral("customerId")] =
      in.customer && in.customer->id ? QJsonValue(*in.customer->id) : QJsonValue(QJsonValue::Null);
  p[QStringLiteral("orderType")] = orderTypeWireText(in.orderType);
  p[QStringLiteral("orderContext")] = mapOrderContext(in.orderType, in.table);
  p[QStringLiteral("tableId")] = in.table ? QJsonValue(in.table->id) : QJsonValue(QJsonValue::Null);
  if (in.deliveryPersonId) p[QStringLiteral("deliveryPersonId")] = *in.deliveryPersonId;
  p[QStringLiteral("orderNotes")] = in.notes;
  p[QStringLiteral("items")] = buildOrderItemsPayload(in.lines);
  // Exactly one discount field is sent. A percentage that is set wins over the amount, even when
  // it is 0.
  if (!in.discountPercent)
    p[QStringLiteral("discountAmount")] = in.discountAmount;
  else p[QStringLiteral("discountPercent")] = *in.discountPercent;
  if (in.applyRounding) p[QStringLiteral("applyRounding")] = *in.applyRounding;
  return p;
}

// Throws on an invalid split, a wallet payment without a customer, a missing user or a missing
// shift, so a caller that builds the body first sends nothing in those cases.
QJsonObject OrderSubmissionService::buildOrderPayload(const SubmitOrderRequest& r) const {
  const bool creditMethod = r.paymentMethod == PaymentMethod::credit;
  // A credit remainder needs a first part to be the remainder of: a method other than credit and
  // an amount above zero. It also excludes `settleBalance`, since both would claim the rest of the
  // bill.
  if ((r.settleBalance && r.creditRemainder) ||
      (r.creditRemainder && (!r.paymentMethod || creditMethod || !(r.paidAmount > 0))))
    throw PosApiException(QStringLiteral("Enter a valid split payment."));
  if (creditMethod || r.creditRemainder) {
    const bool hasCustomer = r.cart.customer && r.cart.customer->id && !r.cart.customer->id->trimmed().isEmpty();
    if (!hasCustomer) throw PosApiException(QStringLiteral("Select a customer to use their wallet."));
  }
  const QString userId = services_.settings().currentUserId().value_or(QString());
  if (userId.isEmpty()) throw PosApiException(QStringLiteral("Current user not found"));
  const auto& shift = services_.api<ShiftService>().currentShift();
  if (!shift || shift->id.isEmpty()) throw PosApiException(QStringLiteral("No active shift found"));

  QJsonObject body = buildQuotePayload(r.cart);
  // The id of an edited order goes to `updateOrder` as an argument, not in the body.
  body.remove(QStringLiteral("orderId"));
  body[QStringLiteral("orderChannel")] = QStringLiteral("pos");
  body[QStringLiteral("openedByUserId")] = userId;
  body[QStringLiteral("shiftId")] = shift->id;
  // `storedAsSent` later compares this total with the stored order's, so it must be the figure the
  // cashier saw.
  body[QStringLiteral("expectedGrandTotal")] = r.expectedGrandTotal;
  if (r.skipKot) body[QStringLiteral("skipKot")] = true;

  // A method alone is not a payment: with `paidAmount` 0 and no `settleBalance` the body gets no
  // `payments` at all, and the order stays open.
  if (r.paymentMethod && (r.settleBalance || r.paidAmount > 0)) {
    QJsonObject payment;
    if (r.settleBalance) payment[QStringLiteral("settleRemaining")] = true;
    else payment[QStringLiteral("amount")] = r.paidAmount;
    payment[QStringLiteral("paymentMethod")] = paymentMethodWireText(*r.paymentMethod);
    payment[QStringLiteral("takenByUserId")] = userId;
    payment[QStringLiteral("shiftId")] = shift->id;
    payment[QStringLiteral("note")] = r.cart.notes;
    // Cash handed over only means something for cash: the server works out change from it.
    if (*r.paymentMethod == PaymentMethod::cash && r.tenderAmount > 0)
      payment[QStringLiteral("tenderAmount")] = r.tenderAmount;
    if (!r.idempotencyKey.isEmpty()) payment[QStringLiteral("idempotencyKey")] = r.idempotencyKey;
    QJsonArray payments{payment};
    // With a total of 1000 and 600 paid in cash, the list holds 600 in cash first, then a credit
    // entry that settles the remaining 400.
    if (r.creditRemainder) {
      QJsonObject credit{{QStringLiteral("settleRemaining"), true},
                         {QStringLiteral("paymentMethod"), QStringLiteral("credit")},
                         {QStringLiteral("takenByUserId"), userId},
                         {QStringLiteral("shiftId"), shift->id},
                         {QStringLiteral("note"), r.cart.notes}};
      // The suffix keeps the two payments of one submission apart, while a retry still produces
      // the same pair of keys.
      if (!r.idempotencyKey.isEmpty()) credit[QStringLiteral("idempotencyKey")] = r.idempotencyKey + QStringLiteral("-credit");
      payments.append(credit);
    }
    body[QStringLiteral("payments")] = payments;
  }
  const bool editing = r.cart.orderId && !r.cart.orderId->isEmpty();
  if (editing) body.remove(QStringLiteral("orderChannel"));
  // A creation without payments has no payment key to key it: the key goes on the order itself,
  // so a retry after a lost answer is answered with the first open order.
  else if (!r.idempotencyKey.isEmpty() && !body.contains(QStringLiteral("payments")))
    body[QStringLiteral("idempotencyKey")] = r.idempotencyKey;
  return body;
}

// Takes the request by value because the coroutine still reads it after its first suspension, when
// a caller's temporary would be gone.
Task<OrderModel> OrderSubmissionService::submitOrder(SubmitOrderRequest request) {
  const QJsonObject body = buildOrderPayload(request);
  BillingStores& stores = services_.api<BillingStores>();
  OrderModel saved;
  if (request.cart.orderId && !request.cart.orderId->isEmpty())
    saved = co_await stores.orders().updateOrder(*request.cart.orderId, body);
  else saved = co_await stores.orders().createOrder(body);

  // Wallet payments change customer balances, so the cached customers are dropped. This comes
  // before the shift refresh, which can leave the method by throwing `TaskAbandoned`.
  if (request.paymentMethod == PaymentMethod::credit || request.creditRemainder) stores.cache().invalidateCustomers();
  ShiftService& shifts = services_.api<ShiftService>();
  // The saved order's own shift goes first, as an edited order may belong to another shift than
  // the current one.
  QString shiftId = saved.shiftId.value_or(QString()).trimmed();
  if (shiftId.isEmpty() && shifts.currentShift()) shiftId = shifts.currentShift()->id.trimmed();
  if (!shiftId.isEmpty()) {
    try {
      co_await shifts.refreshShiftById(shiftId);
    } catch (const TaskAbandoned&) {
      throw;
    } catch (...) {
      // The order is saved; the drawer figures are read again with the next change.
      DebugLog::write(QStringLiteral("Shift refresh after order save failed: ") +
                      failureText(std::current_exception()));
    }
  }
  co_return saved;
}

namespace {

// The idempotency keys of the payments the body sends.
QStringList paymentKeys(const QJsonObject& body) {
  QStringList keys;
  // A split payment keyed K yields K and K-credit. An empty list tells `findSubmittedOrder` that
  // it has no key to search by.
  for (const QJsonValue& p : body.value(u"payments").toArray()) {
    const QString key = p.toObject().value(u"idempotencyKey").toString();
    if (!key.isEmpty()) keys << key;
  }
  return keys;
}

// One shared key is enough. `paymentKeys` leaves out empty keys, so a stored payment without a key
// cannot match.
bool carriesPaymentKey(const OrderModel& order, const QStringList& keys) {
  return std::any_of(order.payments.begin(), order.payments.end(),
                     [&](const OrderPaymentInfo& p) { return keys.contains(p.idempotencyKey); });
}

// A new order without payment as the body would have stored it: the same
// lines (product, size, quantity) and the total the cashier was shown.
bool storedAsSent(const OrderModel& order, const QJsonObject& body) {
  // An order that already has payments is ruled out, because this comparison stands in only where
  // no payment key was sent.
  if (!order.payments.isEmpty() || order.grandTotal() != body.value(u"expectedGrandTotal").toInteger()) return false;
  // Sorted lists, not sets: the order of lines does not matter, but two equal lines must be found
  // twice. A null `variantId` reads as an empty string, so 2 of p1 without a size give `p1||2` on
  // both sides.
  QStringList sent, stored;
  for (const QJsonValue& v : body.value(u"items").toArray()) {
    const QJsonObject item = v.toObject();
    sent << item.value(u"productId").toString() + u'|' + item.value(u"variantId").toString() + u'|' +
                QString::number(item.value(u"quantity").toInteger());
  }
  for (const OrderItemModel& item : order.items)
    stored << item.productId + u'|' + item.variantId.value_or(QString()) + u'|' + QString::number(qint64(item.quantity));
  sent.sort();
  stored.sort();
  return sent == stored;
}

}  // namespace

// Answers `saved` or `notSaved` only when that can be told; otherwise `found` goes back as it was
// constructed. It builds the body anew, so it throws in the same cases as `buildOrderPayload`, for
// instance when no shift is active any more.
Task<SubmittedOrder> OrderSubmissionService::findSubmittedOrder(SubmitOrderRequest request, QDateTime sentAt) {
  const QJsonObject body = buildOrderPayload(request);
  const QStringList keys = paymentKeys(body);
  PosOrders& orders = services_.api<BillingStores>().orders();
  SubmittedOrder found;
  if (request.cart.orderId && !request.cart.orderId->isEmpty()) {
    // An edit is recognised by its payment keys alone. The order existed before, so finding it
    // proves nothing about this submission.
    if (keys.isEmpty()) co_return found;
    const std::optional<OrderModel> order = co_await orders.getOrder(*request.cart.orderId);
    if (!order) co_return found;
    found.state = carriesPaymentKey(*order, keys) ? SubmittedOrder::State::saved : SubmittedOrder::State::notSaved;
    if (found.state == SubmittedOrder::State::saved) found.order = order;
    co_return found;
  }
  // A minute's margin before the press: the server stamps the order with its own clock.
  const QString staffId = body.value(u"openedByUserId").toString();
  const QList<OrderModel> opened = co_await orders.getOrdersOpenedSince(staffId, sentAt.addSecs(-60));
  for (const OrderModel& listed : opened) {
    // Read whole: a listed order may come without its payments.
    const std::optional<OrderModel> order = co_await orders.getOrder(listed.id);
    // Skipping an unreadable order could end in `notSaved` although it was the one searched for,
    // and the cashier might then send it twice. So the search fails instead.
    if (!order) throw PosApiException(QStringLiteral("Fetching orders failed"));
    const bool ours = keys.isEmpty() ? storedAsSent(*order, body) : carriesPaymentKey(*order, keys);
    if (!ours) continue;
    found.state = SubmittedOrder::State::saved;
    found.order = order;
    co_return found;
  }
  // Reached only after each listed order was read in full and ruled out.
  found.state = SubmittedOrder::State::notSaved;
  co_return found;
}

// What the caller passes wins over the saved order, which fills the gaps. The phone has no such
// fallback and stays empty without a customer.
TableOrder OrderSubmissionService::buildShadowOrder(const std::optional<QString>& deliveryPersonId,
                                                    const QString& notes, const OrderModel& saved, OrderType orderType,
                                                    const std::optional<POSCustomer>& customer,
                                                    const std::optional<RestaurantTable>& table) {
  TableOrder t;
  // Both ids are the server's, which lets `syncActiveShadow` tell a draft from a saved order by
  // comparing with `saved.id`.
  t.id = saved.id;
  t.orderId = saved.id;
  if (table) t.tableId = table->id;
  else t.tableId = saved.tableId.value_or(QString());
  t.createdAt = saved.createdAt.isValid() ? saved.createdAt.toMSecsSinceEpoch() : 0;
  t.status = TableOrderStatus::active;
  t.items = saved.items;
  // A customer without an id still supplies name and phone, while the id is taken from the saved
  // order.
  t.customerId = customer && customer->id ? customer->id : saved.customerId;
  t.customerName = customer ? customer->fullName : saved.customerName.value_or(QString());
  t.customerPhone = customer ? customer->phone : QString();
  t.orderType = orderType;
  t.deliveryPersonId = deliveryPersonId ? deliveryPersonId : saved.deliveryPersonId;
  t.grandTotal = saved.grandTotal();
  t.discount = saved.discountOverall;
  t.discountPercent = saved.discountPercent;
  t.roundingApplied = saved.roundingApplied;
  t.notes = notes;
  t.isSettled = false;
  return t;
}

// Runs both refreshes even if the first fails, and returns the first failure's text; no value
// means both succeeded. `TaskAbandoned` is passed on, because the catch-all would otherwise turn
// it into a warning.
Task<std::optional<QString>> OrderSubmissionService::refreshTableState() {
  BillingStores& stores = services_.api<BillingStores>();
  std::optional<QString> warning;
  try {
    co_await stores.tableOrders().refresh();
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    warning = failureText(std::current_exception());
  }
  try {
    co_await stores.tableDb().refresh();
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    if (!warning) warning = failureText(std::current_exception());
  }
  co_return warning;
}

// If draft d1 was saved as o9, d1 leaves its table and the list, then o9 is stored and put on the
// table. When an existing order is edited the ids are equal, nothing is removed and `saveOrder` is
// given the new state.
Task<std::optional<QString>> OrderSubmissionService::syncActiveShadow(
    std::optional<QString> deliveryPersonId, QString notes, OrderModel saved, OrderType orderType,
    std::optional<QString> tableOrderId, std::optional<POSCustomer> customer, std::optional<RestaurantTable> table) {
  BillingStores& stores = services_.api<BillingStores>();
  if (tableOrderId && !tableOrderId->isEmpty() && *tableOrderId != saved.id) {
    // A local draft became a server order: the draft leaves its table and the list.
    if (auto draft = stores.tableOrders().getOrder(*tableOrderId); draft && !draft->tableId.value_or(QString()).isEmpty())
      stores.tableDb().removeOrderFromTable(*draft->tableId, *tableOrderId);
    // Deleted only after the lookup above, which needs the entry to find the draft's table.
    stores.tableOrders().deleteOrder(*tableOrderId);
  }
  const TableOrder shadow = buildShadowOrder(deliveryPersonId, notes, saved, orderType, customer, table);
  stores.tableOrders().saveOrder(shadow);
  if (table) stores.tableDb().addOrderToTable(table->id, shadow.id);
  // Comes last, so the local changes are already made when a refresh fails and the caller gets
  // just a warning.
  co_return co_await refreshTableState();
}

// Takes a billed order off its table and closes it in the local list, then refreshes both stores.
Task<std::optional<QString>> OrderSubmissionService::finalizeLocalShadow(std::optional<QString> tableOrderId,
                                                                         std::optional<RestaurantTable> table,
                                                                         QString orderKey) {
  BillingStores& stores = services_.api<BillingStores>();
  const QString billed = tableOrderId.value_or(QString()).trimmed();
  // The table order's id is preferred, and `orderKey` serves only when that id is missing or blank
  // after trimming.
  const QString closeId = billed.isEmpty() ? orderKey.trimmed() : billed;
  if (!closeId.isEmpty()) {
    // The table noted on the entry goes before the one passed in, so the order is released from
    // where it is recorded. The passed table is used only if the entry is unknown or has no table.
    if (auto entry = stores.tableOrders().getOrder(closeId); entry && !entry->tableId.value_or(QString()).isEmpty())
      stores.tableDb().removeOrderFromTable(*entry->tableId, closeId);
    else if (table) stores.tableDb().removeOrderFromTable(table->id, closeId);
    // Completed here only: the order just saved is the server's own record (a draft is
    // unknown to it, a shadow is the saved order), so no status change is sent for it.
    stores.tableOrders().markCompletedLocally(closeId);
  } else if (table && table->currentOrderId) {
    // With no id to close, the table is just freed of its current order; nothing is marked
    // completed.
    stores.tableDb().removeOrderFromTable(table->id, *table->currentOrderId);
  }
  co_return co_await refreshTableState();
}

}  // namespace rv
