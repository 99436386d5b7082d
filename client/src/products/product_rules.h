#pragma once
// The product screens' small rules, kept apart from the views so they are
// tested as plain functions: whether a product keeps stock and is low, the
// price a row shows, the stock pill, the page's search, filters and sorts,
// the stock adjustment reasons, the margin figures and the photo link check.
//
// Stock is read from the default size's stock record (what the server keeps
// and every sale moves); the copy in the product's metadata is only what the
// last edit wrote, so it is the fallback for a product without that record.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

#include "models/product.h"
#include "posapi/api_reply.h"

namespace rv::products {

// Whether stock is kept: "track" yes, "ignore" no, anything else the shop default.
bool tracksStock(const POSProduct& p, bool shopTracksByDefault);
qint64 stockOf(const POSProduct& p);
qint64 minStockAlertOf(const POSProduct& p);
bool isLowStock(const POSProduct& p);
bool isLowOrOut(const POSProduct& p, bool shopTracksByDefault);
bool missingCost(const POSProduct& p);
inline bool hidden(const POSProduct& p) { return !p.isActive; }

struct ShownPrice {
  qint64 amount = 0;
  bool from = false;  // the sizes differ in price: the lowest, after "from"
};
ShownPrice shownPrice(const POSProduct& p);
// The selling price of the default size, 0 without one.
qint64 priceOf(const POSProduct& p);

struct StockPill {
  QString label;
  QString kind;  // untracked, out, low, ok
};
StockPill stockPill(const POSProduct& p, bool shopTracksByDefault);

enum class Filter { all, hidden, lowOrOut, missingCost };
enum class Sort { nameAsc, nameDesc, newest, priceAsc, priceDesc };
bool admits(Filter f, const POSProduct& p, bool shopTracksByDefault);
// Name, the product's barcode, or any size's barcode contains the trimmed, lower-cased search.
bool matchesSearch(const POSProduct& p, const QString& loweredSearch);
// Indexes of `products` that pass the search and filter, in the sort's order.
QList<qsizetype> visibleRows(const QList<POSProduct>& products, const QString& search, Filter filter, Sort sort,
                             bool shopTracksByDefault);

// The manual stock change reasons: wire value and label, in the drop-down's order.
struct StockReason {
  QString value;
  QString label;
};
const QList<StockReason>& stockReasons();
std::optional<StockReason> stockReasonFromValue(const QString& value);
// {stockReason, stockNote (trimmed, only when not blank)}.
QJsonObject stockPayload(const QString& reason, const QString& note);

// ((price - cost) / price) x 100 rounded half away from zero; none without a price or a cost.
std::optional<qint64> marginPercent(qint64 price, qint64 cost, bool costGiven);
// A rate in percent: whole numbers without decimals, others with 2 ("5", "7.50").
QString rateText(double rate);

// A photo link the product may keep: https, a host, at most 500 characters.
bool isImageLink(const QString& text);
// Why a link is refused, or empty when it is accepted (an empty link is accepted: no photo).
QString imageLinkProblem(const QString& text);

// Whole number of a typed count: none for empty or anything but an optional
// leading minus and digits, or outside 64 bits.
std::optional<qint64> wholeNumber(const QString& text, bool allowMinus);

// The category picker's rows for `search` (name contains it, any case): id, name,
// "{n} items", initials, tint colours and whether it is `selected`.
QVariantList categoryRows(const QList<POSCategory>& categories, const QString& search,
                          const std::optional<QString>& selected);

// A code that another product holds, refused by the server with this error code and words
// naming that product: Add Product, the editor and Bulk Edit show those words as they stand.
inline constexpr char kBarcodeTakenCode[] = "BARCODE_TAKEN";
// The server's words when the reply is that refusal; none for any other reply.
std::optional<QString> barcodeTakenRefusal(const ApiReply& reply);

}  // namespace rv::products
