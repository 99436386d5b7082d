#pragma once
// The customer receipt of one server-priced order as ESC/POS bytes: text
// lines for the order, pictures for the shop header, the tax invoice block,
// the item headings (cached for the life of the process) and the totals.
// The caller sends the bytes to the default printer.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "models/order.h"
#include "printing/receipt_layout.h"

namespace rv {

// The word an order type is printed as, on receipts and kitchen tickets alike:
// "DINE-IN", "TAKE WAY" or "DELIVERY".
QString printedOrderType(DeliveryType type);
// The same for the order type as the server writes it ("in_shop", "pickup" or
// "takeaway", "delivery"); an empty text stays empty and any other is printed
// as it stands.
QString printedOrderType(const QString& serverText);

// An order saved without any payment: its payment status says "unpaid", or,
// for a record without a status, nothing was paid towards a total above 0.
bool isUnpaidOrder(const OrderModel& order);

struct TaxBreakdownLine {
  QString label;
  double rate = 0;  // percent
  qint64 amount = 0;
};

// What a sale charged to the customer's wallet, as the till took it: the part
// the wallet held and the part the customer now owes. The server keeps both as
// one credit payment, so only the till that took the sale can tell them apart.
struct ReceiptWalletSplit {
  qint64 fromWallet = 0;
  qint64 owed = 0;
};

struct ReceiptOptions {
  std::optional<QString> cashierName;
  std::optional<QString> customerPhone;
  bool duplicate = false;
  bool openDrawer = false;
  std::optional<ReceiptWalletSplit> wallet;
};

class ReceiptController {
 public:
  explicit ReceiptController(SectionPainter painter = paintReceiptSection) : painter_(std::move(painter)) {}

  // Raises ClientError "A server-priced order is required to print a receipt."
  // for an order without the server's subtotal and grand total.
  QByteArray generateOrderReceiptBytes(const std::optional<QString>& deliveryPersonFallback, const OrderModel& order,
                                       const ReceiptOptions& options = {}) const;

  // The section pictures; the three that do not depend on the order are cached.
  static ReceiptSection shopSection();
  static QString shopSectionKey();
  static ReceiptSection taxInvoiceSection();
  static QString taxInvoiceSectionKey();
  static ReceiptSection itemHeaderSection();
  static ReceiptSection totalsSection(const OrderModel& order, const QList<TaxBreakdownLine>& taxLines,
                                      const QString& taxLabel);
  // Renders the three cached sections ahead of the first receipt.
  void warmUp() const;

  static QList<TaxBreakdownLine> taxBreakdown(const OrderModel& order);
  // The tax name when every line shares exactly one, else "Tax".
  static QString taxLabel(const QList<TaxBreakdownLine>& lines);

 private:
  SectionPainter painter_;
};

}  // namespace rv
