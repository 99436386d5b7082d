/*
 * Turns one pickup or delivery order into what its details sheet shows, and serves that sheet.
 * FulfillmentFacts::of merges the local and the online order once, when the controller is built,
 * and the input is not changed afterwards, so both stay in step. view() then combines those facts,
 * the raw input and the clock into one map of finished texts. call() and printReceipt() work from
 * the same facts, and their failures become notices only while the sheet is open.
 */
#include "orders/fulfillment_details.h"

#include <QDesktopServices>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

#include "orders/order_presentation.h"
#include "orders/receipt_reprint.h"
#include "posapi/pos_orders.h"
#include "models/business_terms.h"
#include "utils/errors.h"
#include "utils/money.h"

namespace rv {

// Named, not anonymous: the client's sources are built as unity batches.
namespace fulfillment_view {

const QString kReceiptIcon = QStringLiteral("\u2630");
const QString kPreparingIcon = QStringLiteral("\u2668");
const QString kBoxIcon = QStringLiteral("\u25A3");
const QString kBagIcon = QStringLiteral("\u25D2");
const QString kRiderIcon = QStringLiteral("\u27A4");
const QString kDoneIcon = QStringLiteral("\u2714");
const QString kSearchIcon = QStringLiteral("\u2315");

// An absent value and one made only of blanks both count as no text. The value itself is not
// trimmed here, so callers trim it before showing it.
bool hasText(const std::optional<QString>& s) { return s && !s->trimmed().isEmpty(); }

// The time is converted to the local zone first; an order placed at 15:05 local time reads "03:05
// PM" in an English locale.
QString placedClock(const QDateTime& t) { return QLocale().toString(t.toLocalTime(), QStringLiteral("hh:mm AP")); }

}  // namespace fulfillment_view

using namespace fulfillment_view;

QVariantMap FulfillmentAction::toMap() const {
  return {{QStringLiteral("action"), action},       {QStringLiteral("label"), label},
          {QStringLiteral("icon"), icon},           {QStringLiteral("outlined"), outlined},
          {QStringLiteral("destructive"), destructive}, {QStringLiteral("enabled"), enabled}};
}

// Each fact has its own order of preference, so one sheet can mix both orders. With neither order
// given, the name is "Walk-in", the item count 0 and posOrderId empty.
FulfillmentFacts FulfillmentFacts::of(const FulfillmentInput& in) {
  FulfillmentFacts f;
  const std::optional<TableOrder>& local = in.order;
  const std::optional<OnlineOrder>& online = in.online;
  // Notes that parse as checkout details mark a local order as an online one and can fill in its
  // name, address and note.
  const std::optional<OnlineOrderCheckoutDetails> parsed =
      local ? OnlineOrderCheckoutDetails::parse(local->notes) : std::nullopt;
  f.online = online.has_value() || parsed.has_value();
  // An online order decides this alone; the local order's type is read only without one.
  f.delivery = online ? online->fulfillmentType == u"delivery" : local && local->orderType == OrderType::delivery;
  f.number = online ? QString::number(online->orderNumber) : local ? local->displayNumber() : QString();
  f.placedAt = online ? online->createdAt : local ? QDateTime::fromMSecsSinceEpoch(local->createdAt) : QDateTime();

  // Blank names fall through to the next source: an online name of two blanks beside a local "Ana"
  // gives "Ana".
  if (online && !online->customerName.trimmed().isEmpty()) f.customerName = online->customerName.trimmed();
  else if (local && hasText(local->customerName)) f.customerName = local->customerName->trimmed();
  else if (parsed && !parsed->customer.trimmed().isEmpty()) f.customerName = parsed->customer.trimmed();
  else f.customerName = QStringLiteral("Walk-in");

  // Unlike the name, a phone that is present but empty is taken as it stands, and the local order
  // is then not asked.
  if (online && online->customerPhone) f.phone = *online->customerPhone;
  else if (local && local->customerPhone) f.phone = *local->customerPhone;

  if (online && online->deliveryAddress) f.address = online->deliveryAddress->formatted();
  else if (parsed) f.address = parsed->delivery;

  // An online order's note wins even when it is empty. The local notes are shown raw only when
  // they did not parse, so encoded checkout details never appear as a note.
  if (online) f.note = online->customerNote;
  else if (parsed) f.note = parsed->note;
  else if (local) f.note = local->notes;

  // The opener's status wins even when it is empty, while an empty local status gives way to the
  // online one.
  if (in.paymentStatus) f.paymentStatus = *in.paymentStatus;
  else if (local && !local->paymentStatus.isEmpty()) f.paymentStatus = local->paymentStatus;
  else if (online) f.paymentStatus = online->paymentStatus;

  f.completed = online ? online->status == u"completed" : local && local->status == TableOrderStatus::completed;
  f.rejected = online && online->status == u"rejected";
  if (online) f.onlineStatus = online->status;
  // Only the local order knows of a driver, so an online order given alone never has one.
  f.hasDriver = local && local->deliveryPersonId && !local->deliveryPersonId->isEmpty();
  // An online order not yet linked to a POS order falls back to the local one, whose orderId is
  // preferred to its own id. If both sources are missing the id stays empty, which blocks
  // printing.
  if (online && online->posOrderId) f.posOrderId = *online->posOrderId;
  else if (local) f.posOrderId = local->orderId.value_or(local->id);

  // The items of one order are counted, never both, since the two may describe the same sale.
  // Local quantities can be fractional: 2 and 0.5 give 2.5.
  if (local && !local->items.isEmpty()) {
    for (const OrderItemModel& i : local->items) f.itemCount += i.quantity;
  } else if (online) {
    for (const OnlineOrderItem& i : online->items) f.itemCount += double(i.quantity);
  }
  return f;
}

// currentStage() returns positions in this list, so the two must change together. An online
// delivery has 5 stages, an online pickup 4, a POS delivery 4 and a POS pickup 3.
QList<FulfillmentStage> FulfillmentFacts::stages() const {
  const QString pickupWord = BusinessTerms::pickupFor();
  QList<FulfillmentStage> out;
  out.append({QStringLiteral("Order placed"), QStringLiteral("Placed"), kReceiptIcon});
  if (online) {
    out.append({QStringLiteral("Accepted \u00B7 preparing"), QStringLiteral("Preparing"), kPreparingIcon});
    out.append({delivery ? QStringLiteral("Ready for delivery") : QStringLiteral("Ready for ") + pickupWord.toLower(),
                QStringLiteral("Ready"), delivery ? kBoxIcon : kBagIcon});
  } else {
    out.append({delivery ? QStringLiteral("Needs driver") : QStringLiteral("Awaiting collection"), QString(),
                delivery ? kSearchIcon : kBagIcon});
  }
  if (delivery) out.append({QStringLiteral("On the way"), QString(), kRiderIcon});
  out.append({delivery ? QStringLiteral("Delivered") : QStringLiteral("Collected"), QString(), kDoneIcon});
  return out;
}

// A POS delivery is at 1, "Needs driver", until a driver is set and then at 2, "On the way". A POS
// pickup waits at 1 until it is completed.
int FulfillmentFacts::currentStage() const {
  if (completed) return int(stages().size()) - 1;
  if (!online) return delivery && hasDriver ? 2 : 1;
  // Online orders have one more stage before the hand-off, so a ready delivery with a driver is at
  // 3 and any other ready order at 2. A status other than ready or accepted, the empty one
  // included, stays at 0.
  if (onlineStatus == u"ready") return delivery && hasDriver ? 3 : 2;
  return onlineStatus == u"accepted" ? 1 : 0;
}

// The last line takes every status not named above it, the empty one too, so an unknown status
// reads as money still owed.
QString FulfillmentFacts::paymentLabel() const {
  if (paid()) return QStringLiteral("Paid");
  if (paymentStatus == u"partial" || paymentStatus == u"partially_paid") return QStringLiteral("Part paid");
  return delivery ? QStringLiteral("Cash on delivery") : QStringLiteral("Unpaid");
}

QString fulfillmentInitials(const QString& name) {
  static const QRegularExpression kBlanks(QStringLiteral("\\s+"));
  QString out;
  const QStringList parts = name.split(kBlanks, Qt::SkipEmptyParts);
  // SkipEmptyParts leaves no empty word, so part.at(0) below always exists. "Ana Maria Lopez"
  // gives "AM", and a blank name gives empty text.
  for (qsizetype i = 0; i < std::min<qsizetype>(2, parts.size()); ++i) {
    const QString& part = parts[i];
    // A character outside the basic plane takes two UTF-16 units; taking one would leave half a
    // character.
    out += part.left(part.at(0).isHighSurrogate() && part.size() > 1 ? 2 : 1);
  }
  return out;
}

// The whole trimmed text must pass, not just a part of it. "+1 (555) 0100" becomes
// "tel:+1(555)0100": only the spaces are dropped, brackets and hyphens stay.
QUrl phoneLink(const QString& phone) {
  static const QRegularExpression kCallable(QStringLiteral("^[0-9+\\-() ]+$"));
  static const QRegularExpression kDigit(QStringLiteral("[0-9]"));
  const QString text = phone.trimmed();
  // The second test is needed because a text such as "+-()" passes the first without holding a
  // digit.
  if (!kCallable.match(text).hasMatch() || !kDigit.match(text).hasMatch()) return {};
  QString number = text;
  number.remove(u' ');
  QUrl url;
  // The link is put together from parts instead of parsed from the text, so the text can only
  // become the path and never choose the scheme.
  url.setScheme(QStringLiteral("tel"));
  url.setPath(number);
  return url.isValid() ? url : QUrl();
}

// ---- the sheet ----

FulfillmentDetailsController::FulfillmentDetailsController(AppServices& services, FulfillmentInput input,
                                                           QList<FulfillmentAction> actions, QObject* parent)
    : QObject(parent),
      services_(&services),
      input_(std::move(input)),
      facts_(FulfillmentFacts::of(input_)),
      actions_(std::move(actions)),
      launcher_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {}

QVariantList FulfillmentDetailsController::actions() const {
  QVariantList out;
  for (const FulfillmentAction& a : actions_) out.append(a.toMap());
  return out;
}

// services_ is a QPointer and turns null once the services are destroyed; the amount is then empty
// text.
QString FulfillmentDetailsController::money(qint64 amount) const {
  if (!services_) return {};
  return moneyWithCurrency(amount, services_->settings().currency(), services_->settings().currencyMultiplier());
}

// Local items come first and online ones only without them, the same choice as for itemCount, so
// heading and lines agree. Local amounts use the currency of the settings, online ones the order's
// own formatting.
QVariantList FulfillmentDetailsController::itemLines() const {
  QVariantList out;
  if (input_.order && !input_.order->items.isEmpty()) {
    for (const OrderItemModel& i : input_.order->items)
      out.append(QVariantMap{{QStringLiteral("quantity"), orders::quantityText(i.quantity)},
                             {QStringLiteral("name"), i.name},
                             {QStringLiteral("amount"), money(i.total())}});
  } else if (input_.online) {
    for (const OnlineOrderItem& i : input_.online->items) {
      QString name = i.productName;
      // A variant named "Default" tells the reader nothing and is left out; "Tea" with variant
      // "Large" reads "Tea · Large".
      if (i.variantName && !i.variantName->isEmpty() && *i.variantName != u"Default")
        name += QStringLiteral(" \u00B7 ") + *i.variantName;
      out.append(QVariantMap{{QStringLiteral("quantity"), QString::number(i.quantity)},
                             {QStringLiteral("name"), name},
                             {QStringLiteral("amount"), input_.online->formatMinor(i.lineTotalMinor)}});
    }
  }
  return out;
}

QVariantMap FulfillmentDetailsController::view() const {
  QVariantMap v;
  if (!services_) return v;
  const FulfillmentFacts& f = facts_;
  const QString pickupWord = BusinessTerms::pickupFor();
  // Whole minutes, rounded down: 150 seconds give 2. A placement time ahead of this clock gives 0
  // instead of a negative age, and so does an invalid one.
  const qint64 minutes =
      f.placedAt.isValid() ? std::clamp<qint64>(f.placedAt.secsTo(services_->clock().now()) / 60, 0, 1000000) : 0;

  v[QStringLiteral("delivery")] = f.delivery;
  v[QStringLiteral("typeLabel")] = f.delivery ? QStringLiteral("Delivery") : pickupWord;
  v[QStringLiteral("number")] = QStringLiteral("#") + f.number;
  v[QStringLiteral("placed")] = (f.online ? QStringLiteral("Online") : QStringLiteral("POS")) +
                                QStringLiteral(" order \u00B7 Placed ") + placedClock(f.placedAt);
  v[QStringLiteral("age")] = QString::number(minutes) + QStringLiteral(" min");

  const QList<FulfillmentStage> stages = f.stages();
  const int current = f.currentStage();
  QVariantList stageList;
  for (int i = 0; i < stages.size(); ++i) {
    // A completed order has no current stage: all of them, the last included, are done. For a POS
    // pickup still waiting, the three states are completed, current and upcoming.
    const bool done = f.completed || i < current;
    const bool isCurrent = !f.completed && i == current;
    const QString state = done ? QStringLiteral("completed") : isCurrent ? QStringLiteral("current") : QStringLiteral("upcoming");
    // An empty short label is replaced by the title here, so the view need not check. Title and
    // state enter the accessible name through a single arg() call, so a "%4" within a title would
    // stay plain text.
    stageList.append(QVariantMap{
        {QStringLiteral("title"), stages[i].title},
        {QStringLiteral("shortLabel"), stages[i].shortLabel.isEmpty() ? stages[i].title : stages[i].shortLabel},
        {QStringLiteral("icon"), stages[i].icon},
        {QStringLiteral("state"), state},
        {QStringLiteral("accessibleName"), QStringLiteral("Step %1 of %2: %3, %4")
                                               .arg(i + 1)
                                               .arg(stages.size())
                                               .arg(stages[i].title, state)}});
  }
  v[QStringLiteral("stages")] = stageList;
  v[QStringLiteral("currentStage")] = current;
  v[QStringLiteral("completed")] = f.completed;
  v[QStringLiteral("rejected")] = f.rejected;

  v[QStringLiteral("customerName")] = f.customerName;
  v[QStringLiteral("initials")] = fulfillmentInitials(f.customerName);
  const QString phone = f.phone.trimmed();
  v[QStringLiteral("phone")] = phone;
  // This is the test call() applies too, so the sheet offers a call exactly when a link can be
  // made.
  v[QStringLiteral("canCall")] = phoneLink(phone).isValid();

  v[QStringLiteral("address")] =
      f.address.trimmed().isEmpty() ? QStringLiteral("No delivery address recorded") : f.address.trimmed();
  v[QStringLiteral("addressMissing")] = f.address.trimmed().isEmpty();
  // A driver can be assigned without a name being passed in; a general wording then stands in for
  // it.
  v[QStringLiteral("driverLine")] =
      f.hasDriver ? QStringLiteral("Driver \u00B7 ") + (hasText(input_.driverName) ? input_.driverName->trimmed()
                                                                                   : QStringLiteral("Assigned driver"))
                  : QStringLiteral("Needs driver");
  v[QStringLiteral("note")] = f.note.trimmed();

  v[QStringLiteral("itemsHeading")] = QStringLiteral("ITEMS \u00B7 ") + orders::quantityText(f.itemCount);
  v[QStringLiteral("items")] = itemLines();
  const qint64 discount = input_.order ? input_.order->discount : 0;
  // Empty text means no discount to show. Only a local order supplies one.
  v[QStringLiteral("discount")] = discount > 0 ? money(discount) : QString();

  v[QStringLiteral("paid")] = f.paid();
  v[QStringLiteral("paymentLabel")] = f.paymentLabel();
  v[QStringLiteral("total")] = input_.order ? money(input_.order->grandTotal)
                               : input_.online ? input_.online->formattedTotal()
                                               : QString();
  // The same condition guards printReceipt(), so the control and the action agree.
  const bool canPrint = !f.posOrderId.isEmpty();
  v[QStringLiteral("canPrint")] = canPrint;
  v[QStringLiteral("printTooltip")] = canPrint ? QStringLiteral("Print the saved POS receipt")
                                               : QStringLiteral("Accept and save the order in POS to print its receipt");
  return v;
}

void FulfillmentDetailsController::call() {
  const QUrl link = phoneLink(facts_.phone);
  // The sheet offers no call for such a phone; a stray call still opens nothing.
  if (!link.isValid()) return;
  // The launcher runs whatever the state of the sheet; the checks after it only decide whether its
  // failure is shown.
  if (!launcher_(link) && open_ && services_)
    services_->ui().notify(NoticeKind::Error, QStringLiteral("No calling app is available for this phone number."));
}

Task<void> FulfillmentDetailsController::printReceipt() {
  if (!services_ || facts_.posOrderId.isEmpty()) co_return;
  // The print can outlast the sheet, so the failure callback looks at open_ when it runs, not when
  // the print starts.
  Task<void> run = runReprint(
      *this, printing_, [this] { emit changed(); }, [this] { return fetchAndPrint(); },
      [this](const QString& failure) {
        if (open_) services_->ui().notify(NoticeKind::Error, failure);
      });
  co_await run;
}

// The order as the server holds it now, printed with the driver and the phone.
Task<void> FulfillmentDetailsController::fetchAndPrint() {
  Task<std::optional<OrderModel>> fetched = services_->api<PosOrders>().getOrder(facts_.posOrderId);
  const std::optional<OrderModel> order = co_await fetched;
  // An answer without an order ends the print here, before anything is sent to the receipt
  // printer.
  if (!order) throw ClientError(QStringLiteral("Refresh the order and try printing again."));
  ReprintOptions options;
  options.deliveryPerson = input_.driverName;
  // The phone follows the same preference as the sheet: the online order's if it has one, else the
  // local order's.
  if (input_.online && input_.online->customerPhone) options.customerPhone = input_.online->customerPhone;
  else if (input_.order) options.customerPhone = input_.order->customerPhone;
  Task<void> printed = services_->api<ReceiptReprint>().printDuplicate(*order, options);
  co_await printed;
}

}  // namespace rv
