/*
 * Turns a server-priced order into the ESC/POS bytes of its customer receipt. Text lines come from
 * a single builder that remembers the printer's current style, while the shop header, tax block,
 * item headings and totals are described as sections and painted into pictures. Because of that
 * remembered style, fragments are appended in the order they are built, and the builder is told
 * the style again after pictures. Payments are first filtered and summed by method name, then
 * printed as one line or as a table. Amounts stay scaled integers until they are formatted with
 * the store's price multiplier.
 */
#include "printing/receipt_controller.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "configs/store_configs.h"
#include "configs/tax_configs.h"
#include "db/main_db.h"
#include "printing/download_service.h"
#include "utils/errors.h"
#include "utils/money.h"

namespace rv {

namespace receipt_controller {

// Font families handed to the painter: labels and values that name a family use the first, the
// secondary captions below them use the second.
const QString kManrope = QStringLiteral("Manrope");
const QString kZain = QStringLiteral("Zain");

SectionText manrope(const QString& text, int size, bool bold = false) { return {text, kManrope, size, bold}; }

// A label with its secondary caption below, when the receipt shows one.
QList<SectionText> labelWithCaption(const SectionText& label, const QString& captionKey, int captionSize,
                                    bool captionBold = false) {
  QList<SectionText> out{label};
  // Without a caption for the key the list keeps its single entry, so the label stands alone with
  // no empty line under it.
  if (const auto caption = secondaryCaption(captionKey)) out.append({*caption, kZain, captionSize, captionBold});
  return out;
}

// Whole rates print without decimals and others with two: 15.0 gives "15", 12.5 gives "12.50".
QString rateText(double rate) {
  if (rate == std::nearbyint(rate)) return QString::number(qint64(rate));
  return QString::number(rate, 'f', 2);
}

// The texts are more than wording: paidByMethod finds unsplit credit by comparing with kCredit, so
// the "credit" here and that constant must stay equal.
QString paymentMethodModelName(PaymentMethod m) {
  switch (m) {
    case PaymentMethod::cash: return QStringLiteral("cash");
    case PaymentMethod::card: return QStringLiteral("card");
    case PaymentMethod::online: return QStringLiteral("online");
    case PaymentMethod::other: return QStringLiteral("other");
    case PaymentMethod::credit: return QStringLiteral("credit");
  }
  return QStringLiteral("cash");
}

// Both the words printed on the receipt and the keys by which amounts are merged and recognised
// later; two methods given the same text would fall into one line.
const QString kWallet = QStringLiteral("wallet");
const QString kCredit = QStringLiteral("credit");
const QString kCreditOwed = QStringLiteral("credit owed");

// A payment's method as the receipt names it: the order model's name, except
// that money taken from the customer's wallet says so (the model counts it as
// online, as it does a bank transfer).
QString paymentMethodReceiptName(const OrderPaymentInfo& payment) {
  // An exact comparison, without trimming or case folding; any other text falls back to the name
  // of the enum value.
  if (payment.methodText == u"wallet") return kWallet;
  return paymentMethodModelName(payment.paymentMethod);
}

// One payment line: everything paid under the same name, summed in the scaled integer unit of the
// order's totals.
struct MethodAmount {
  QString name;
  qint64 amount = 0;
};

// A credit payment whose split the server kept with it.
bool splitKept(const OrderPaymentInfo& payment) {
  // Presence counts, not size: a kept wallet amount of 0 is still a split and means the whole
  // payment is owed.
  return payment.walletAmount && paymentMethodReceiptName(payment) == kCredit;
}

// What each method paid of the order, in the order the methods were first
// used: completed payments that no completed void reversed. The till's Wallet
// travels as one credit payment for what the wallet held and what is now owed;
// with the split the server kept with it (or, for a sale taken before it did,
// the split the till took it with), the two are named apart.
QList<MethodAmount> paidByMethod(const OrderModel& order, const std::optional<ReceiptWalletSplit>& wallet) {
  // Works in two passes: the loop filters and sums the payments, then the till's split is applied
  // to whatever is still named plain "credit".
  QList<MethodAmount> out;
  // Merges by name and appends unknown names at the end, which is what keeps the methods in order
  // of first use.
  const auto add = [&out](const QString& name, qint64 amount) {
    auto it = std::find_if(out.begin(), out.end(), [&](const MethodAmount& m) { return m.name == name; });
    if (it == out.end()) out.append({name, amount});
    else it->amount += amount;
  };
  for (const OrderPaymentInfo& p : order.payments) {
    if (p.kind != u"payment") continue;
    // A payment with a blank status counts as completed; any other status but "completed" leaves
    // it out of the sums.
    const QString status = p.status.trimmed().toLower();
    if (!status.isEmpty() && status != u"completed") continue;
    // Only a void undoes a payment: a refund gives part of it back and is printed as
    // its own line, while the payment still says how the customer paid.
    bool reversed = false;
    // Looks through the whole list, so a void is found whether it stands before or after its
    // payment. Unlike a payment, a void with a blank status does not count: it must say
    // "completed".
    for (const OrderPaymentInfo& other : order.payments)
      reversed = reversed || (other.kind == u"void" && other.reversedPaymentId && *other.reversedPaymentId == p.id &&
                              other.status.trimmed().toLower() == u"completed");
    if (reversed) continue;
    if (splitKept(p)) {
      // Keeps the wallet part within the payment: of 1000 with 300 kept, 300 is wallet and 700
      // owed; with 1200 kept, all 1000 is wallet and no owed line follows. The payment amount must
      // not be negative, since std::clamp needs its lower bound not above its upper.
      const qint64 fromWallet = std::clamp<qint64>(*p.walletAmount, 0, p.amount);
      // A payment of 0 still gets a wallet line, so it does not vanish from the list; a payment
      // above 0 with nothing from the wallet gets only the owed line.
      if (fromWallet > 0 || p.amount == 0) add(kWallet, fromWallet);
      if (p.amount - fromWallet > 0) add(kCreditOwed, p.amount - fromWallet);
      continue;
    }
    // A credit payment without a kept split goes in under "credit", the name the step after the
    // loop looks for.
    add(paymentMethodReceiptName(p), p.amount);
  }
  // Payments split in the loop were added as "wallet" and "credit owed", so the till's figures
  // touch only credit that has not been split yet.
  auto charged = std::find_if(out.begin(), out.end(), [](const MethodAmount& m) { return m.name == kCredit; });
  if (wallet && charged != out.end()) {
    const qint64 total = charged->amount;
    // The owed part is worked out as the remainder instead of being read from the split, so the
    // two lines add up to what was charged.
    const qint64 fromWallet = std::clamp<qint64>(wallet->fromWallet, 0, total);
    // The position is saved as an index because removing the entry invalidates the iterator.
    const qsizetype at = charged - out.begin();
    out.removeAt(at);
    // Both inserts use the same index, so the wallet line, inserted second, lands before the owed
    // one. Cash 200 and credit 1000 with 300 from the wallet become cash 200, wallet 300, credit
    // owed 700.
    if (total - fromWallet > 0) out.insert(at, {kCreditOwed, total - fromWallet});
    if (fromWallet > 0 || total == 0) {
      // Money the sale took from the wallet joins a "wallet" payment's line, if any.
      auto held = std::find_if(out.begin(), out.end(), [](const MethodAmount& m) { return m.name == kWallet; });
      // An existing wallet line keeps its own place in the list and only grows.
      if (held != out.end()) held->amount += fromWallet;
      else out.insert(at, {kWallet, fromWallet});
    }
  }
  return out;
}

}  // namespace receipt_controller

// The in-shop case leaves the switch and shares the last return, which also answers for a value
// outside the enum.
QString printedOrderType(DeliveryType type) {
  switch (type) {
    case DeliveryType::pickup: return QStringLiteral("TAKE WAY");
    case DeliveryType::delivery: return QStringLiteral("DELIVERY");
    case DeliveryType::inShop: break;
  }
  return QStringLiteral("DINE-IN");
}

// Matching uses a trimmed lower-case copy, but an unknown type is returned in its own letter case,
// only trimmed.
QString printedOrderType(const QString& serverText) {
  const QString kind = serverText.trimmed().toLower();
  if (kind == u"in_shop") return printedOrderType(DeliveryType::inShop);
  if (kind == u"pickup" || kind == u"takeaway") return printedOrderType(DeliveryType::pickup);
  if (kind == u"delivery") return printedOrderType(DeliveryType::delivery);
  return serverText.trimmed();
}

// A status, when there is one, decides alone: "paid" without any recorded payment is not unpaid.
// Only a blank status falls back to the amounts, where an order with a total of 0 does not count
// as unpaid.
bool isUnpaidOrder(const OrderModel& order) {
  if (!order.paymentStatus.trimmed().isEmpty())
    return order.paymentStatus.trimmed().compare(QLatin1String("unpaid"), Qt::CaseInsensitive) == 0;
  return order.payments.isEmpty() && order.paidAmount <= 0 && order.grandTotal() > 0;
}


QList<TaxBreakdownLine> ReceiptController::taxBreakdown(const OrderModel& order) {
  QList<TaxBreakdownLine> out;
  for (const auto& line : order.aggregatedTaxLines()) out.append({line.taxName, line.rate, line.amount});
  return out;
}

// Two "VAT" lines at different rates still give "VAT"; "VAT" beside another name gives "Tax".
QString ReceiptController::taxLabel(const QList<TaxBreakdownLine>& lines) {
  QString name;
  for (const auto& l : lines) {
    if (name.isEmpty()) name = l.label;
    else if (name != l.label) return QStringLiteral("Tax");
  }
  return name.isEmpty() ? QStringLiteral("Tax") : name;
}

QString ReceiptController::shopSectionKey() {
  return QStringLiteral("shop_detail_") + MainDB::storeName().value_or(QString()) + u'_' +
         MainDB::storeAddress().value_or(QString());
}

ReceiptSection ReceiptController::shopSection() {
  ReceiptSection s;
  s.kind = ReceiptSection::Kind::stacked;
  s.padding = 12;
  // The logo is optional: without an address or a cached file the header simply starts with the
  // store name.
  if (const auto address = DownloadService::logoAddress())
    if (const auto file = DownloadService::cachedFile(*address)) s.logoPath = *file;
  // Appended even when the name is empty, so the list has at least one entry and taking the last
  // gap below is valid.
  s.stacked.append(receipt_controller::manrope(MainDB::storeName().value_or(QString()), 25, true));
  // Missing and empty details are left out entirely, so they leave no blank line in the header.
  for (const auto& line : {MainDB::storeAddress(), MainDB::address2(), MainDB::storePhone(), MainDB::storeEmail()})
    if (line && !line->isEmpty()) s.stacked.append(receipt_controller::manrope(*line, 12, true));
  // Runs parallel to the stacked texts, one gap for each; only the last line gets space below it.
  s.gapsAfter = QList<int>(s.stacked.size(), 0);
  s.gapsAfter.last() = 10;
  return s;
}

// The label and number printed in the block are part of the key, so changing either asks for a new
// picture instead of the cached one.
QString ReceiptController::taxInvoiceSectionKey() {
  return QStringLiteral("tax_invoice_") + TaxConfigs::taxNumberLabel() + u'_' + TaxConfigs::businessTaxNumber();
}

ReceiptSection ReceiptController::taxInvoiceSection() {
  ReceiptSection s;
  s.kind = ReceiptSection::Kind::stacked;
  s.stacked.append(receipt_controller::manrope(QStringLiteral("TAX INVOICE"), 14, true));
  if (const auto caption = secondaryCaption(QStringLiteral("taxInvoice")))
    s.stacked.append({*caption, receipt_controller::kZain, 12, true});
  // The gap of 5 must be set before the tax number is appended, so that it separates title from
  // number. With a caption the gaps are 0, 5, 0; without one, 5, 0.
  s.gapsAfter = QList<int>(s.stacked.size(), 0);
  s.gapsAfter.last() = 5;
  s.stacked.append(receipt_controller::manrope(TaxConfigs::taxNumberLabel() + QStringLiteral(" : ") + TaxConfigs::businessTaxNumber(), 12));
  s.gapsAfter.append(0);
  return s;
}

ReceiptSection ReceiptController::itemHeaderSection() {
  ReceiptSection s;
  s.kind = ReceiptSection::Kind::headings;
  // The leading numbers 6, 2, 2 and 2 add up to 12, as do the column widths of the text rows (6
  // and 6, 7 and 5).
  s.headings = {
      {6, 20, receipt_controller::labelWithCaption({QStringLiteral("Item"), {}, 12, false}, QStringLiteral("item"), 10)},
      {2, 0, receipt_controller::labelWithCaption({QStringLiteral("Price"), {}, 12, false}, QStringLiteral("price"), 9)},
      {2, 0, receipt_controller::labelWithCaption({QStringLiteral("Qty"), {}, 12, false}, QStringLiteral("qty"), 8)},
      {2, 0, receipt_controller::labelWithCaption({QStringLiteral("Amount"), {}, 11, false}, QStringLiteral("amount"), 9)},
  };
  return s;
}

ReceiptSection ReceiptController::totalsSection(const OrderModel& order, const QList<TaxBreakdownLine>& taxLines,
                                                const QString& taxLabel) {
  const qint64 multiplier = MainDB::priceMultiplier();
  const QString currency = MainDB::currency();
  auto money = [&](qint64 amount) { return toDisplayPrice(amount, multiplier) + u' ' + currency; };
  auto value = [](const QString& text, bool bold = false) { return SectionText{text, {}, 12, bold}; };

  ReceiptSection s;
  s.kind = ReceiptSection::Kind::totals;
  s.padding = 8;
  s.lines.append(
      {receipt_controller::labelWithCaption(receipt_controller::manrope(QStringLiteral("Total (Ex. ") + taxLabel + u')', 12), QStringLiteral("subTotal"), 10),
       value(money(order.subtotal()))});
  // The breakdown takes precedence, and the order's single tax amount is used only when there is
  // none. Lines of 0 or less are skipped, so a breakdown of zero-rated lines prints no tax line at
  // all.
  if (!taxLines.isEmpty()) {
    for (const auto& t : taxLines) {
      if (t.amount <= 0) continue;
      s.lines.append(
          {receipt_controller::labelWithCaption(receipt_controller::manrope(t.label + QStringLiteral(" (") + receipt_controller::rateText(t.rate) + QStringLiteral("%)"), 12),
                            QStringLiteral("tax"), 10),
           value(money(t.amount))});
    }
  } else if (order.taxAmount > 0) {
    s.lines.append({receipt_controller::labelWithCaption(receipt_controller::manrope(taxLabel + QStringLiteral(" Amount"), 12), QStringLiteral("tax"), 10),
                    value(money(order.taxAmount))});
  }
  // The discount is held as a positive amount; the minus sign is added only in print.
  const qint64 discount = order.totalDiscount();
  if (discount > 0)
    s.lines.append({receipt_controller::labelWithCaption(receipt_controller::manrope(QStringLiteral("Discount"), 12), QStringLiteral("discount"), 10),
                    value(u'-' + money(discount))});
  // Rounding can go either way, so the sign is printed explicitly and the amount made absolute: -3
  // becomes a minus sign and 3, not a double minus.
  if (order.roundingAmount != 0)
    s.lines.append({{receipt_controller::manrope(QStringLiteral("Rounding"), 12)},
                    value((order.roundingAmount > 0 ? u'+' : u'-') + money(std::llabs(order.roundingAmount)))});
  if (order.deliveryFee > 0)
    s.lines.append({{receipt_controller::manrope(QStringLiteral("Delivery fee"), 12)}, value(money(order.deliveryFee))});
  // The order's own grand total, not a sum of the lines above, so a line left out of the section
  // cannot change it.
  s.lines.append(
      {receipt_controller::labelWithCaption(receipt_controller::manrope(QStringLiteral("Net Total"), 14, true), QStringLiteral("netTotal"), 10, true),
       value(money(order.grandTotal()), true)});
  return s;
}

// The returned bytes are dropped; only the filled cache matters. It helps only while the keys
// here, including the literal one, are the same as those the receipt uses.
void ReceiptController::warmUp() const {
  const PaperSize paper = ReceiptConfigs::getPaperSize();
  sectionBytes(paper, shopSection(), shopSectionKey(), painter_);
  sectionBytes(paper, taxInvoiceSection(), taxInvoiceSectionKey(), painter_);
  sectionBytes(paper, itemHeaderSection(), QStringLiteral("receipt_row_title"), painter_);
}

QByteArray ReceiptController::generateOrderReceiptBytes(const std::optional<QString>& deliveryPersonFallback,
                                                        const OrderModel& order, const ReceiptOptions& options) const {
  // Checked before any byte is built, so a refused order yields neither a partial receipt nor a
  // drawer pulse.
  if (!order.hasServerSubtotal || !order.hasServerGrandTotal)
    throw ClientError(QStringLiteral("A server-priced order is required to print a receipt."));

  const QList<TaxBreakdownLine> taxLines = taxBreakdown(order);
  const QString label = taxLabel(taxLines);
  // Presence decides: a name on the order wins over the caller's even when it is blank, and a
  // blank cashier then prints as "N/A".
  const std::optional<QString> cashier = order.cashierName() ? order.cashierName() : options.cashierName;
  const std::optional<QString> deliveryPerson =
      order.deliveryPersonName() ? order.deliveryPersonName() : deliveryPersonFallback;
  const qint64 multiplier = MainDB::priceMultiplier();
  const QString orderLabel = order.orderLabel();
  // The C locale keeps the date and the AM/PM mark the same whatever the system language: 14:05
  // prints as "02:05 PM".
  const QLocale c = QLocale::c();
  // Printed in the till's local time, so near midnight the date can differ from the one in UTC.
  const QDateTime created = order.createdAt.toLocalTime();

  // The paper size is taken from the builder, so pictures and text lines are laid out for the same
  // width.
  EscPosBuilder b = ReceiptConfigs::getGenerator();
  const PaperSize paper = b.paper();
  QByteArray out;
  out += sectionBytes(paper, shopSection(), shopSectionKey(), painter_);
  out += sectionBytes(paper, taxInvoiceSection(), taxInvoiceSectionKey(), painter_);
  // A picture leaves the printer centred; the next text line must say left again.
  b.assumeStyle(TextStyle::centered());
  if (options.duplicate) {
    out += b.emptyLines(1);
    out += centerText(b, QStringLiteral("[DUPLICATE]"), true, 1, 1, true);
  }
  out += b.emptyLines(1);
  out += centerText(b, printedOrderType(order.deliveryType), true, 1, 1, true);
  out += b.emptyLines(1);
  out += b.row({PrintColumn{6, QStringLiteral("Date: ") + c.toString(created, QStringLiteral("dd-MM-yyyy")), {}},
                PrintColumn{6, QStringLiteral("Time: ") + c.toString(created, QStringLiteral("hh:mm AP")),
                            TextStyle{.align = TextAlign::right}}});
  // The number follows the fixed "P00" without padding: 7 gives "P007", 12 gives "P0012", and no
  // number leaves just "P00".
  const auto account = MainDB::licenseNumber();
  out += b.row({PrintColumn{6, QStringLiteral("INV#: ") + orderLabel, {}},
                PrintColumn{6, QStringLiteral("POS ID: P00") + (account ? QString::number(*account) : QString()),
                            TextStyle{.align = TextAlign::right}}});
  const QString customerName = order.customerName.value_or(QString());
  if (!customerName.isEmpty()) out += b.text(QStringLiteral("Customer: ") + customerName);
  const QString phone = options.customerPhone.value_or(QString());
  if (!phone.isEmpty()) out += b.text(QStringLiteral("Cust. Phone: ") + phone);
  if (order.deliveryType == DeliveryType::delivery) {
    // The address is read out of the order's notes; when they do not parse or hold no delivery
    // text, the whole block is left out.
    const auto details = OnlineOrderCheckoutDetails::parse(order.notes);
    if (details && !details->delivery.trimmed().isEmpty()) {
      out += b.emptyLines(1);
      out += b.text(QStringLiteral("Delivery address"), TextStyle{.bold = true});
      // Each part between the middle dots gets its own line, and empty parts are dropped: "Flat 2
      // · Main Street" prints as two lines.
      for (const QString& piece : details->delivery.split(QStringLiteral(" · "))) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty()) out += b.text(trimmed);
      }
    }
  }
  out += b.rule();
  out += sectionBytes(paper, itemHeaderSection(), QStringLiteral("receipt_row_title"), painter_);
  b.assumeStyle(TextStyle::centered());
  out += b.rule();
  for (const auto& item : order.items) out += singleRowItem(b, item, multiplier);
  out += b.rule();
  // Passed without a cache key because the picture belongs to this order; under a fixed key the
  // next receipt could show these totals.
  out += sectionBytes(paper, totalsSection(order, taxLines, label), std::nullopt, painter_);
  b.assumeStyle(TextStyle::centered());
  out += b.rule();
  out += b.emptyLines(1);
  const QString cashierText = cashier ? cashier->trimmed() : QString();
  out += b.text(QStringLiteral("Cashier: ") + (cashierText.isEmpty() ? QStringLiteral("N/A") : cashierText));
  if (order.deliveryType == DeliveryType::delivery && deliveryPerson && !deliveryPerson->trimmed().isEmpty())
    out += b.text(QStringLiteral("Delivery By: ") + deliveryPerson->trimmed());
  // An order saved without payment was paid by no method: the order model's
  // default method ("cash") would print a payment that never happened, on a
  // tax invoice. It says that it is unpaid instead, whatever the setting.
  if (isUnpaidOrder(order))
    out += centerText(b, QStringLiteral("Unpaid"), true);
  else if (InvoiceConfigs::showPaymentMethod()) {
    // A sale paid by several methods names each with what it paid: the first
    // method alone would read as if it had paid the whole.
    const QList<receipt_controller::MethodAmount> paid = receipt_controller::paidByMethod(order, options.wallet);
    // What the till took from the wallet is always told with its amount: the
    // customer reads what their wallet paid and what they now owe.
    const bool split =
        options.wallet || std::any_of(order.payments.begin(), order.payments.end(), receipt_controller::splitKept);
    // The names alone are not enough: a lone "wallet" payment without any split prints as a plain
    // method line, while a split sale gets the table with amounts even if only one line remains.
    const bool wallet = split && std::any_of(paid.begin(), paid.end(), [](const receipt_controller::MethodAmount& m) {
                          return m.name == receipt_controller::kWallet || m.name == receipt_controller::kCreditOwed;
                        });
    if (paid.size() < 2 && !wallet) {
      // The list is empty when no payment counted, for example when all were voided; the order's
      // own method is named then.
      const QString name = paid.isEmpty() ? receipt_controller::paymentMethodModelName(order.paymentMethod)
                                          : paid.first().name;
      out += b.text(QStringLiteral("Payment Method: ") + name);
    } else {
      const QString currency = MainDB::currency();
      out += b.text(QStringLiteral("Payment Method:"));
      for (const auto& m : paid)
        out += b.row({PrintColumn{7, m.name, {}},
                      PrintColumn{5, toDisplayPrice(m.amount, multiplier) + u' ' + currency,
                                  TextStyle{.align = TextAlign::right}}});
    }
  }
  // The change handed back, whether from a note above the total or from cash
  // paid above a total that an edit lowered: the slip tells the cashier too.
  if (!isUnpaidOrder(order) && order.cashHandedBack() > 0)
    out += b.row({PrintColumn{7, QStringLiteral("Change"), {}},
                  PrintColumn{5, toDisplayPrice(order.cashHandedBack(), multiplier) + u' ' + MainDB::currency(),
                              TextStyle{.align = TextAlign::right}}});
  // What such an edit gave back by card and other methods, each by name.
  if (!order.isVoided())
    for (const OrderMethodRefund& r : order.refundsFromEdits())
      out += b.row({PrintColumn{7, refundedLabel(r), {}},
                    PrintColumn{5, toDisplayPrice(r.amount, multiplier) + u' ' + MainDB::currency(),
                                TextStyle{.align = TextAlign::right}}});
  out += b.emptyLines(2);
  // Code 39 has no lower-case letters, so the label is raised to capitals before it is checked and
  // encoded.
  const QString code = orderLabel.trimmed().toUpper();
  // Static, so the pattern is compiled once. A label with a character outside this set, such as
  // "#" or "_", prints without a barcode and the receipt carries on.
  static const QRegularExpression kCode39(QStringLiteral("^[0-9A-Z $%*+\\-./]+$"));
  if (!code.isEmpty() && kCode39.match(code).hasMatch() && MainDB::printBarcode()) out += b.barcode39(code);
  const QString footer = InvoiceConfigs::invoiceFooterText().value_or(QString());
  if (!footer.isEmpty()) out += centerText(b, footer);
  if (!ReceiptConfigs::webAddress().isEmpty()) out += centerText(b, ReceiptConfigs::webAddress());
  // The feed has to come before the cut, to move the last printed lines past the blade.
  out += b.feed(3);
  // The pulse travels in the same byte stream as the receipt, and only when the caller asks; by
  // default the drawer stays shut.
  if (options.openDrawer) out += b.drawerPulse();
  out += b.cut();
  return out;
}

}  // namespace rv
