#pragma once
// The rules of a stock purchase's lines, apart from any screen: which products
// may be bought into stock, how a picked product becomes a line, how the
// default tax rate carries over to lines, and what each editable cell accepts.
// Every function returns a new list and never changes the one it is given.
#include <QList>
#include <QString>

#include <optional>
#include <utility>

#include "models/product.h"
#include "models/purchasing.h"

namespace rv {

// A rate as the editor writes it: 5, 0, 7.5.
QString formatRate(double rate);

// The lines and default rate an opened purchase starts with. A purchase stored
// with one purchase-wide rate and no line rates moves that rate onto its lines;
// otherwise the default is the rate most lines carry (the first met on a tie).
std::pair<QList<PurchaseItem>, double> initialItemsAndRate(const std::optional<Purchase>& purchase);

// A tax rate is a percentage from 0 to 100; what the editor says of any other.
inline constexpr char16_t kTaxRateRefusal[] = u"Tax rate must be between 0 and 100.";

// The rate the default rate field's text gives, for the lines added from now
// on (the lines already added keep theirs). Text that is not a number (an empty
// field) counts as 0; none for a rate outside 0..100, which is refused.
std::optional<double> acceptDefaultRate(const QString& text);

// A product is bought into stock when it tracks stock (or inherits tracking
// while the shop tracks by default), has an id and a default size.
bool isStockProduct(const POSProduct& product, bool inventoryEnabledByDefault);

// The product picked: one more of it when it has a line, else a new line at its cost.
QList<PurchaseItem> addProductLine(const QList<PurchaseItem>& lines, const POSProduct& product, double defaultRate);

// The picker's search: name or barcode containing the trimmed, lower-cased query.
bool productMatches(const POSProduct& product, const QString& query);
// Enter in the picker: the one product whose barcode is the text, else the one
// product the text matches; none when no product or several qualify.
std::optional<POSProduct> productForSubmit(const QList<POSProduct>& products, const QString& text);

// What the cells accept. None: the text is refused and the line stays.
std::optional<double> acceptQuantity(const QString& text);  // a whole number above 0
// A unit cost through the shop's money parser: at least one minor unit.
std::optional<qint64> acceptCost(const QString& text, qint64 multiplier);
std::optional<double> acceptTaxRate(const QString& text);  // 0 to 100

// What the number cells let be typed: digits only for a whole number; for a
// decimal, the leading part made of digits with at most one point.
QString filterNumberInput(const QString& text, bool wholeNumber);

// The line rebuilt with one of its inputs changed; its tax and total follow.
PurchaseItem rebuildLine(const PurchaseItem& line, std::optional<double> quantity, std::optional<qint64> unitPrice,
                         std::optional<double> taxRate);

// Why the lines cannot be saved, or empty when they can.
QString linesRefusal(const QList<PurchaseItem>& lines);

}  // namespace rv
