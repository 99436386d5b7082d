/*
 * Works out what the product list shows, which is prices, margins, stock pills, filters, search
 * and sort order, and checks typed numbers, image links and server refusals. Stock figures in the
 * default variant's inventory win over the product's own resolved ones. The pill, the low-stock
 * test and the filter all read them through stockOf and minStockAlertOf, so they agree with each
 * other.
 */
#include "products/product_rules.h"

#include "models/business_terms.h"

#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

namespace rv::products {

namespace {

std::optional<qint64> jsonWhole(const QJsonValue& v) {
  if (v.isDouble()) {
    const double d = v.toDouble();
    // 5.0 passes and 5.5 does not. Infinity equals its own floor, so it needs the separate test.
    if (std::isfinite(d) && std::floor(d) == d) return qint64(d);
    return std::nullopt;
  }
  if (v.isString()) return wholeNumber(v.toString().trimmed(), true);
  return std::nullopt;
}

// Gives none when there is no default variant, no inventory object or no whole number under the
// key, and the callers then fall back.
std::optional<qint64> inventoryValue(const POSProduct& p, const char* key) {
  const auto d = p.defaultVariant();
  if (!d || !d->inventory) return std::nullopt;
  return jsonWhole(d->inventory->value(QLatin1String(key)));
}

}  // namespace

bool tracksStock(const POSProduct& p, bool shopTracksByDefault) { return p.tracksStock(shopTracksByDefault); }

qint64 stockOf(const POSProduct& p) {
  // A live 0 counts as a value, since the optional is tested and not the number; a sold-out
  // product does not fall back to an older figure.
  if (const auto live = inventoryValue(p, "stock")) return *live;
  return p.resolvedStockQuantity();
}

qint64 minStockAlertOf(const POSProduct& p) {
  if (const auto live = inventoryValue(p, "minStockAlert")) return *live;
  return p.resolvedMinStockAlert();
}

// The alert level itself is already low: stock 5 with alert 5 passes, 6 does not. An alert of 0 or
// less turns the warning off.
bool isLowStock(const POSProduct& p) {
  const qint64 alert = minStockAlertOf(p);
  return p.inventoryMode != u"ignore" && alert > 0 && stockOf(p) <= alert;
}

bool isLowOrOut(const POSProduct& p, bool shopTracksByDefault) {
  // Out of stock is tested by itself because isLowStock is false for a product with no alert
  // level.
  return tracksStock(p, shopTracksByDefault) && (stockOf(p) <= 0 || isLowStock(p));
}

// One variant without a cost is enough, a cost of 0 counts as none, and so does having no
// variants.
bool missingCost(const POSProduct& p) {
  if (p.productVariants.isEmpty()) return true;
  return std::any_of(p.productVariants.begin(), p.productVariants.end(),
                     [](const POSProductVariant& v) { return !v.costPrice || *v.costPrice <= 0; });
}

qint64 priceOf(const POSProduct& p) {
  const auto d = p.defaultVariant();
  return d ? d->sellingPrice.value_or(0) : 0;
}

// Prices 120, 200 and 120 make two distinct values, giving 120 marked as the lowest of several.
// When all are equal the default variant's price is shown unmarked. A variant without a price
// takes part as 0 and can become the lowest.
ShownPrice shownPrice(const POSProduct& p) {
  QSet<qint64> prices;
  qint64 lowest = std::numeric_limits<qint64>::max();
  for (const auto& v : p.productVariants) {
    const qint64 price = v.sellingPrice.value_or(0);
    prices.insert(price);
    lowest = std::min(lowest, price);
  }
  if (prices.size() > 1) return {lowest, true};
  return {priceOf(p), false};
}

StockPill stockPill(const POSProduct& p, bool shopTracksByDefault) {
  if (!tracksStock(p, shopTracksByDefault)) return {QStringLiteral("Not tracked"), QStringLiteral("untracked")};
  const qint64 stock = stockOf(p);
  // Comes before the low test, which stock 0 with an alert level would also pass. With alert 5,
  // stock 3 reads "3 left" and stock 8 reads "8 in stock".
  if (stock <= 0) return {QStringLiteral("Out of stock"), QStringLiteral("out")};
  if (isLowStock(p)) return {QString::number(stock) + QStringLiteral(" left"), QStringLiteral("low")};
  return {QString::number(stock) + QStringLiteral(" in stock"), QStringLiteral("ok")};
}

bool admits(Filter f, const POSProduct& p, bool shopTracksByDefault) {
  switch (f) {
    case Filter::all: return true;
    case Filter::hidden: return hidden(p);
    case Filter::lowOrOut: return isLowOrOut(p, shopTracksByDefault);
    case Filter::missingCost: return missingCost(p);
  }
  return true;
}

bool matchesSearch(const POSProduct& p, const QString& q) {
  if (q.isEmpty()) return true;
  if (p.name.contains(q, Qt::CaseInsensitive)) return true;
  if (p.resolvedBarcode().contains(q, Qt::CaseInsensitive)) return true;
  for (const auto& v : p.productVariants)
    if (v.barcode && v.barcode->contains(q, Qt::CaseInsensitive)) return true;
  return false;
}

// Returns positions in the given list, not products, so the rows hold good only while that list is
// unchanged.
QList<qsizetype> visibleRows(const QList<POSProduct>& products, const QString& search, Filter filter, Sort sort,
                             bool shopTracksByDefault) {
  const QString q = search.trimmed().toLower();
  QList<qsizetype> rows;
  rows.reserve(products.size());
  for (qsizetype i = 0; i < products.size(); ++i) {
    const POSProduct& p = products.at(i);
    if (matchesSearch(p, q) && admits(filter, p, shopTracksByDefault)) rows.append(i);
  }
  switch (sort) {
    case Sort::nameAsc:
    case Sort::nameDesc: {
      QList<QString> keys;
      keys.reserve(products.size());
      // Keys are made for the hidden products too, because rows hold positions in the full list
      // and the same position must find the key. Lowering the names once saves doing it in each
      // comparison.
      for (const auto& p : products) keys.append(p.name.toLower());
      const bool asc = sort == Sort::nameAsc;
      // Stable, so equal names keep the list's order in both directions; descending is therefore
      // not an exact mirror of ascending.
      std::stable_sort(rows.begin(), rows.end(), [&](qsizetype a, qsizetype b) {
        const int c = QString::compare(keys.at(a), keys.at(b), Qt::CaseSensitive);
        return asc ? c < 0 : c > 0;
      });
      break;
    }
    case Sort::newest:
      std::stable_sort(rows.begin(), rows.end(), [&](qsizetype a, qsizetype b) {
        return products.at(a).createdAt > products.at(b).createdAt;
      });
      break;
    case Sort::priceAsc:
    case Sort::priceDesc: {
      const bool asc = sort == Sort::priceAsc;
      std::stable_sort(rows.begin(), rows.end(), [&](qsizetype a, qsizetype b) {
        const qint64 pa = priceOf(products.at(a)), pb = priceOf(products.at(b));
        return asc ? pa < pb : pa > pb;
      });
      break;
    }
  }
  return rows;
}

const QList<StockReason>& stockReasons() {
  static const QList<StockReason> reasons = {
      {QStringLiteral("recount"), QStringLiteral("Recount")},
      {QStringLiteral("damaged"), QStringLiteral("Damaged")},
      {QStringLiteral("lost"), QStringLiteral("Lost / theft")},
      {QStringLiteral("received"), QStringLiteral("Received")},
      {QStringLiteral("correction"), QStringLiteral("Correction")},
  };
  return reasons;
}

std::optional<StockReason> stockReasonFromValue(const QString& value) {
  for (const auto& r : stockReasons())
    if (r.value == value) return r;
  return std::nullopt;
}

QJsonObject stockPayload(const QString& reason, const QString& note) {
  QJsonObject o{{QStringLiteral("stockReason"), reason}};
  const QString trimmed = note.trimmed();
  // A blank note leaves the key out of the payload altogether.
  if (!trimmed.isEmpty()) o[QStringLiteral("stockNote")] = trimmed;
  return o;
}

// None when the price is not above 0 or no cost was given, while a given cost of 0 yields 100.
std::optional<qint64> marginPercent(qint64 price, qint64 cost, bool costGiven) {
  if (price <= 0 || !costGiven) return std::nullopt;
  // Exact: (price - cost) * 100 / price, halves away from zero, in integers.
  const __int128 num = (__int128(price) - cost) * 200;
  // Doubling both sides keeps den even, so den / 2 is an exact half. Price 200 and cost 199 give
  // 200 over 400, which is 0.5 and rounds to 1; cost 201 gives -1. The 128-bit type keeps the
  // multiplications from overflowing.
  const __int128 den = __int128(price) * 2;
  __int128 q = (num >= 0 ? num + den / 2 : num - den / 2) / den;
  return qint64(q);
}

QString rateText(double rate) {
  if (std::floor(rate) == rate) return QString::number(qint64(rate));
  return QString::number(rate, 'f', 2);
}

bool isImageLink(const QString& text) { return imageLinkProblem(text).isEmpty() && !text.trimmed().isEmpty(); }

// Blank text is no problem here, as a link may be left out, which is why isImageLink tests for
// blank itself. The length is taken after trimming: 500 passes, 501 does not.
QString imageLinkProblem(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return {};
  if (t.size() > 500) return QStringLiteral("A link can be at most 500 characters");
  const QUrl url(t, QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty())
    return QStringLiteral("Enter a full link starting with https://");
  return {};
}

std::optional<qint64> wholeNumber(const QString& text, bool allowMinus) {
  if (text.isEmpty()) return std::nullopt;
  qsizetype start = 0;
  if (allowMinus && text.at(0) == u'-') start = 1;
  if (start == text.size()) return std::nullopt;
  // Checked by hand because toLongLong alone would also take "+5" or surrounding spaces.
  for (qsizetype i = start; i < text.size(); ++i)
    if (text.at(i) < u'0' || text.at(i) > u'9') return std::nullopt;
  bool ok = false;
  const qint64 n = text.toLongLong(&ok);
  // Digits that do not fit in 64 bits, such as 9223372036854775808, give none and not a wrapped
  // number.
  if (!ok) return std::nullopt;
  return n;
}

// With no selection no row is marked, not even a category without an id, whose empty id would
// otherwise equal the empty selection.
QVariantList categoryRows(const QList<POSCategory>& categories, const QString& search,
                          const std::optional<QString>& selected) {
  const QString q = search.trimmed().toLower();
  QVariantList out;
  for (const auto& c : categories) {
    if (!q.isEmpty() && !c.name.toLower().contains(q)) continue;
    const auto tint = nameTint(c.name);
    out.append(QVariantMap{{QStringLiteral("id"), c.id.value_or(QString())},
                           {QStringLiteral("name"), c.name},
                           {QStringLiteral("subtitle"), QString::number(c.productsCount) + QStringLiteral(" items")},
                           {QStringLiteral("initials"), nameInitials(c.name)},
                           {QStringLiteral("background"), tint.first},
                           {QStringLiteral("foreground"), tint.second},
                           {QStringLiteral("selected"), selected && c.id == selected}});
  }
  return out;
}

// Needs both the code and a message that is not blank; with either missing there is no refusal
// text to show.
std::optional<QString> barcodeTakenRefusal(const ApiReply& reply) {
  if (reply.code != QLatin1StringView(kBarcodeTakenCode) || !reply.serverMessage ||
      reply.serverMessage->trimmed().isEmpty())
    return std::nullopt;
  return reply.serverMessage->trimmed();
}

}  // namespace rv::products
