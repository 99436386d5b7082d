/*
 * Builds the month's VAT figures, either by copying the server's snapshot or by adding up orders
 * and purchases. The local path totals each order's lines, scales them down for refunds, and
 * merges the taxes into groups by name and rate. Purchases are then summed and subtracted to give
 * the net figures. Amounts stay integers throughout, and shares are rounded per order.
 */
#include "models/vat_report.h"

#include <QHash>

#include <algorithm>

#include "utils/money.h"

namespace rv {

namespace {

using i128 = __int128;

// value x numerator / denominator, rounded half away from zero, exactly.
qint64 proportion(qint64 value, qint64 numerator, qint64 denominator) {
  if (denominator == 0) return 0;
  // The product of two 64-bit values fits in 128 bits. Rounding works on magnitudes because
  // integer division truncates towards zero: -5 x 1 / 2 becomes (5 + 1) / 2 = 3, then -3.
  i128 num = i128(value) * numerator;
  const bool negative = (num < 0) != (denominator < 0);
  if (num < 0) num = -num;
  const i128 den = denominator < 0 ? -i128(denominator) : i128(denominator);
  const i128 q = (num + den / 2) / den;
  return negative ? -qint64(q) : qint64(q);
}

bool leftOut(const OrderModel& o) {
  const QString s = o.status.toLower();
  return s == u"voided" || s == u"cancelled";
}

}  // namespace

VATReportData VATReportData::fromSnapshot(const VATReportSnapshot& s) {
  VATReportData d;
  d.salesAmount = s.salesAmount;
  d.salesVAT = s.salesVAT;
  d.salesTotal = s.salesTotal;
  d.purchasesAmount = s.purchasesAmount;
  d.purchasesVAT = s.purchasesVAT;
  d.purchasesTotal = s.purchasesTotal;
  d.netAmount = s.netSalesAmount;
  d.netVAT = s.netVAT;
  d.netTotal = s.netTotal;
  return d;
}

MonthWindow vatMonthWindow(int year, int month) {
  // Starting from the 1st lets addMonths roll December into January without clipping the day.
  const QDate first(year, month, 1);
  return {first.startOfDay(), first.addMonths(1).startOfDay()};
}

VATReportData computeMonthlyVAT(const QList<OrderModel>& orders, const QList<Purchase>& purchases,
                                const MonthWindow& window) {
  VATReportData d;
  d.computedLocally = true;
  QList<VATBreakdownEntry> groups;
  QHash<QString, qsizetype> index;
  for (const auto& order : orders) {
    if (order.createdAt < window.start || order.createdAt >= window.end || leftOut(order)) continue;
    qint64 total = 0, vat = 0;
    QList<VATBreakdownEntry> orderTaxes;
    for (const auto& line : order.items) {
      total += line.total();
      vat += line.taxTotal();
      // Server tax lines already cover the whole line; the others are per unit and are multiplied
      // by the quantity. A server list that is present but empty still takes precedence.
      const bool lineTotals = line.serverTaxLines.has_value();
      for (const auto& t : lineTotals ? *line.serverTaxLines : line.taxLines)
        orderTaxes.append({t.taxName, t.rate, lineTotals ? t.amount : multiplyByQuantity(t.amount, line.quantity)});
    }
    // Refunds give back part of the sale: keep the unrefunded share of its total and VAT.
    const qint64 refunded = std::clamp<qint64>(order.refundedAmount, 0, std::max<qint64>(total, 0));
    const qint64 kept = total - refunded;
    if (refunded > 0) {
      // Line totals include VAT. With total 1000, VAT 100 and 250 refunded, 750 is kept, VAT
      // becomes 75 and the net sale 675. The clamp above ensures total is positive here.
      vat = proportion(vat, kept, total);
      for (auto& t : orderTaxes) t.amount = proportion(t.amount, kept, total);
    }
    d.salesVAT += vat;
    d.salesAmount += kept - vat;
    for (const auto& t : orderTaxes) {
      const QString key = t.taxName + u'|' + realText(t.rate);
      const auto it = index.constFind(key);
      if (it == index.cend()) {
        // The index stores positions, which stay valid as the list grows.
        index.insert(key, groups.size());
        groups.append(t);
      } else {
        groups[*it].amount += t.amount;
      }
    }
  }
  std::sort(groups.begin(), groups.end(), [](const VATBreakdownEntry& a, const VATBreakdownEntry& b) {
    if (a.taxName != b.taxName) return a.taxName < b.taxName;
    return a.rate < b.rate;
  });
  d.breakdown = groups;
  d.salesTotal = d.salesAmount + d.salesVAT;
  for (const auto& p : purchases) {
    if (p.status != PurchaseStatus::received || p.createdAt < window.start || p.createdAt >= window.end) continue;
    d.purchasesAmount += p.subtotal;
    d.purchasesVAT += p.taxAmount;
  }
  d.purchasesTotal = d.purchasesAmount + d.purchasesVAT;
  d.netAmount = d.salesAmount - d.purchasesAmount;
  d.netVAT = d.salesVAT - d.purchasesVAT;
  d.netTotal = d.salesTotal - d.purchasesTotal;
  return d;
}

}  // namespace rv
