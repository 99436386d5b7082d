#pragma once
// The monthly VAT figures: output VAT on sales, input VAT on received
// purchases and the VAT payable. The server's report is used when it can be
// had; otherwise the figures are computed here from the month's orders and
// purchases and marked as computed locally.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "models/order.h"
#include "models/purchasing.h"

namespace rv {

struct VATBreakdownEntry {
  QString taxName;
  double rate = 0;
  qint64 amount = 0;
  bool operator==(const VATBreakdownEntry&) const = default;
};

// The server's monthly VAT report.
struct VATReportSnapshot {
  qint64 salesAmount = 0, salesVAT = 0, salesTotal = 0;
  qint64 purchasesAmount = 0, purchasesVAT = 0, purchasesTotal = 0;
  qint64 netSalesAmount = 0, netVAT = 0, netTotal = 0;
};

struct VATReportData {
  qint64 salesAmount = 0, salesVAT = 0, salesTotal = 0;
  qint64 purchasesAmount = 0, purchasesVAT = 0, purchasesTotal = 0;
  qint64 netAmount = 0, netVAT = 0, netTotal = 0;
  QList<VATBreakdownEntry> breakdown;  // only for figures computed locally
  bool computedLocally = false;        // the page says so: the server's report was not available

  static VATReportData fromSnapshot(const VATReportSnapshot& s);
};

// The half-open local month [1st 00:00, 1st of next month 00:00).
struct MonthWindow {
  QDateTime start;
  QDateTime end;
};
MonthWindow vatMonthWindow(int year, int month);

// The local computation. Orders created in the window count unless voided or
// cancelled; an order's refunds reduce its sales and its VAT in proportion.
// Purchases count when received and created in the window.
VATReportData computeMonthlyVAT(const QList<OrderModel>& orders, const QList<Purchase>& purchases,
                                const MonthWindow& window);

}  // namespace rv
