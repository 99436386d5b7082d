/*
 * Turns typed text and picked products into purchase lines, and checks lines before a save. Cell
 * text first passes an accept function, which gives a value or none. A changed line then goes
 * through rebuildLine, which hands all its inputs to PurchaseItem::create again, so tax and total
 * are never patched by hand. The functions share no state and can be called in any order.
 */
#include "purchases/purchase_lines.h"

#include <algorithm>
#include <cmath>

#include "utils/money.h"

namespace rv {

QString formatRate(double rate) {
  // The finite and 1e15 tests keep the cast to qint64 in range. A rate of 5.0 prints as "5", while
  // 7.5 goes to realText.
  if (std::isfinite(rate) && rate == std::trunc(rate) && std::fabs(rate) < 1e15)
    return QString::number(qint64(rate));
  return realText(rate);
}

std::pair<QList<PurchaseItem>, double> initialItemsAndRate(const std::optional<Purchase>& purchase) {
  if (!purchase) return {{}, 0};
  bool noLineRates = true;
  for (const auto& line : purchase->items)
    if (line.taxRate != 0) noLineRates = false;
  // One line with a rate of its own is enough to skip the carry-over. A purchase rate of 5 over
  // lines at 0 and 7.5 is ignored, and the count below gives 0, the first of two equal counts.
  if (purchase->taxRate > 0 && noLineRates) {
    QList<PurchaseItem> lines;
    for (const auto& line : purchase->items) lines.append(rebuildLine(line, {}, {}, purchase->taxRate));
    return {lines, purchase->taxRate};
  }
  // The rate on most lines; on a tie the one met first.
  QList<std::pair<double, int>> counts;
  for (const auto& line : purchase->items) {
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == line.taxRate; });
    if (it == counts.end()) counts.append({line.taxRate, 1});
    else ++it->second;
  }
  double rate = 0;
  int best = 0;
  // The strict comparison is what lets the first rate win a tie: 5, 0, 0, 5 counts two of each and
  // gives 5. With no lines the rate stays 0.
  for (const auto& [r, n] : counts)
    if (n > best) best = n, rate = r;
  return {purchase->items, rate};
}

std::optional<double> acceptDefaultRate(const QString& text) {
  bool number = false;
  const double rate = text.trimmed().toDouble(&number);
  if (!number) return 0;
  if (!std::isfinite(rate) || rate < 0 || rate > 100) return std::nullopt;
  return rate;
}

bool isStockProduct(const POSProduct& product, bool inventoryEnabledByDefault) {
  const bool tracks =
      product.inventoryMode == u"track" || (product.inventoryMode == u"inherit" && inventoryEnabledByDefault);
  return tracks && product.id && !product.id->isEmpty() && product.defaultVariant().has_value();
}

QList<PurchaseItem> addProductLine(const QList<PurchaseItem>& lines, const POSProduct& product, double defaultRate) {
  const QString id = product.id.value_or(QString());
  QList<PurchaseItem> out = lines;
  for (auto& line : out)
    if (line.productId == id) {
      // Only the quantity changes. The line keeps its own price and rate, so defaultRate matters
      // only for a new line.
      line = rebuildLine(line, line.quantity + 1, {}, {});
      return out;
    }
  const auto variant = product.defaultVariant();
  const qint64 cost = variant ? variant->costPrice.value_or(0) : 0;
  out.append(PurchaseItem::create(id, product.name, cost, 1, defaultRate));
  return out;
}

bool productMatches(const POSProduct& product, const QString& query) {
  const QString q = query.trimmed().toLower();
  if (q.isEmpty()) return true;
  return product.name.toLower().contains(q) || product.resolvedBarcode().toLower().contains(q);
}

std::optional<POSProduct> productForSubmit(const QList<POSProduct>& products, const QString& text) {
  const QString code = text.trimmed();
  const auto only = [&](auto&& test) -> std::optional<POSProduct> {
    std::optional<POSProduct> found;
    for (const auto& p : products) {
      if (!test(p)) continue;
      // A second match settles it as none. When two products share a barcode, the barcode pass
      // gives nothing and the wider search below runs.
      if (found) return std::nullopt;
      found = p;
    }
    return found;
  };
  if (auto byBarcode = only([&](const POSProduct& p) { return !code.isEmpty() && p.resolvedBarcode() == code; }))
    return byBarcode;
  // Empty text matches every product here, so it picks one only when the list holds exactly one.
  return only([&](const POSProduct& p) { return productMatches(p, code); });
}

std::optional<double> acceptQuantity(const QString& text) {
  bool ok = false;
  const qint64 n = text.trimmed().toLongLong(&ok);
  // 2147483647 is the last quantity accepted. Text such as "2.5" already fails in toLongLong.
  if (!ok || n <= 0 || n > 2147483647) return std::nullopt;
  return double(n);
}

std::optional<qint64> acceptCost(const QString& text, qint64 multiplier) {
  const auto amount = tryParseDisplayAmountToMinorUnits(text, multiplier);
  if (!amount || *amount < 1) return std::nullopt;
  return amount;
}

std::optional<double> acceptTaxRate(const QString& text) {
  bool ok = false;
  const double rate = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(rate) || rate < 0 || rate > 100) return std::nullopt;
  return rate;
}

QString filterNumberInput(const QString& text, bool wholeNumber) {
  QString out;
  bool point = false;
  // A whole number skips stray characters and reads on, so "12a3" becomes "123". A decimal stops
  // at the first one, so "12.5.3" becomes "12.5" and "-5" becomes empty.
  for (QChar c : text) {
    if (c >= u'0' && c <= u'9') {
      out.append(c);
      continue;
    }
    if (wholeNumber) continue;
    if (c == u'.' && !point) {
      point = true;
      out.append(c);
      continue;
    }
    break;  // a decimal keeps only its leading number
  }
  return out;
}

PurchaseItem rebuildLine(const PurchaseItem& line, std::optional<double> quantity, std::optional<qint64> unitPrice,
                         std::optional<double> taxRate) {
  // An empty optional keeps the line's value. Zero is a real value here: a taxRate of 0 replaces
  // the old rate.
  return PurchaseItem::create(line.productId, line.productName, unitPrice.value_or(line.unitPrice),
                              quantity.value_or(line.quantity), taxRate.value_or(line.taxRate));
}

QString linesRefusal(const QList<PurchaseItem>& lines) {
  if (lines.isEmpty()) return QStringLiteral("Add at least one stock product");
  for (const auto& line : lines) {
    const QString id = line.productId.trimmed();
    // A blank id is refused like a custom one, and the prefix is matched in either case.
    if (id.isEmpty() || id.startsWith(QStringLiteral("custom-"), Qt::CaseInsensitive))
      return QStringLiteral("Replace custom items with existing stock products. Record other costs in Expenses.");
  }
  return {};
}

}  // namespace rv
