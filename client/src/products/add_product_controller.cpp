/*
 * Backs a form for adding one product: it turns typed text into a create request, and offers
 * choices, a margin summary and error messages along the way. Text fields stay as typed, and
 * validation, margin and request building each parse them again with the current currency
 * multiplier. Submitting validates first, builds the body, then awaits the server and, for a
 * product switched off, a second request that hides it. State changes are announced through one
 * changed signal, and finished follows only after the server has accepted the product. Eateries
 * skip stock handling throughout.
 */
#include "products/add_product_controller.h"

#include "configs/tax_configs.h"
#include "models/business_terms.h"
#include "posapi/pos_catalogue.h"
#include "products/product_rules.h"
#include "services/barcode_label_dialogs.h"
#include "services/billing_stores.h"
#include "utils/money.h"

namespace rv {

AddProductController::AddProductController(AppServices& services, QList<POSCategory> categories,
                                           std::optional<QString> initialCategoryId, QString initialInventoryMode,
                                           QObject* parent)
    : QObject(parent),
      services_(services),
      categories_(std::move(categories)),
      categoryId_(std::move(initialCategoryId)),
      stockMode_(std::move(initialInventoryMode)) {
  // Both answers are taken once at construction; validation, body building and submitting use the
  // stored values instead of asking again.
  eatery_ = BusinessTerms::isEateryType();
  canCreate_ = ProductPermissions::canCreateProduct(services_.currentStaff());
}

void AddProductController::setCategoryId(const QString& v) {
  // An empty string means no category and is stored as nullopt, so choosing none twice compares
  // equal and emits nothing.
  const std::optional<QString> next = v.isEmpty() ? std::nullopt : std::optional<QString>(v);
  if (next == categoryId_) return;
  categoryId_ = next;
  emit changed();
}

// Empty both when nothing is chosen and when the chosen id is not in the list given at
// construction.
QString AddProductController::categoryName() const {
  for (const auto& c : categories_)
    if (categoryId_ && c.id == categoryId_) return c.name;
  return {};
}

QString AddProductController::nameHint() const {
  return eatery_ ? QStringLiteral("e.g. French Fries") : QStringLiteral("e.g. Orange Juice 1L");
}

QVariantList AddProductController::taxChoices() const {
  // The branch default has an empty id, which body() turns into no tax group at all.
  QVariantList out{QVariantMap{{QStringLiteral("id"), QString()}, {QStringLiteral("label"), QStringLiteral("Use branch default")}}};
  for (const auto& g : TaxConfigs::cachedTaxGroups()) {
    if (!g.isActive) continue;
    // A group with a rate of zero shows its bare name, without a percentage.
    const double rate = g.totalRate();
    out.append(QVariantMap{{QStringLiteral("id"), g.id},
                           {QStringLiteral("label"), rate > 0 ? g.name + QStringLiteral(" (") + products::rateText(rate) +
                                                                    QStringLiteral("%)")
                                                              : g.name}});
  }
  return out;
}

QVariantList AddProductController::unitChoices() const {
  QVariantList out;
  for (const auto& u : measureUnits())
    out.append(QVariantMap{{QStringLiteral("code"), u.symbol}, {QStringLiteral("label"), u.unitName}});
  return out;
}

// Unreadable prices count as 0 here, since this runs while the user is still typing; whether the
// cost is blank is passed on separately, so a blank cost can be told from a typed 0.
QString AddProductController::marginText() const {
  const qint64 m = services_.settings().currencyMultiplier();
  const qint64 p = tryParseDisplayAmountToMinorUnits(price_, m).value_or(0);
  const qint64 c = tryParseDisplayAmountToMinorUnits(cost_, m).value_or(0);
  const auto pct = products::marginPercent(p, c, !cost_.trimmed().isEmpty());
  if (!pct) return QStringLiteral("Add both prices");
  // The sign is carried by the last word, not the amount: with a multiplier of 100, price 10.00
  // and cost 12.50 give 1000 - 1250 = -250, shown as 2.50 followed by "loss".
  const qint64 diff = p - c;
  return QString::number(*pct) + QStringLiteral("% margin \u00B7 ") +
         moneyWithCurrency(diff < 0 ? -diff : diff, services_.settings().currency(), m) +
         (diff < 0 ? QStringLiteral(" loss") : QStringLiteral(" profit"));
}

// The comparison is strict, so selling at cost is no loss, and a blank cost counts as 0.
bool AddProductController::marginLoss() const {
  const qint64 m = services_.settings().currencyMultiplier();
  return tryParseDisplayAmountToMinorUnits(price_, m).value_or(0) <
         tryParseDisplayAmountToMinorUnits(cost_, m).value_or(0);
}

void AddProductController::openBarcodeImage() { showProductBarcodeDialog(services_, barcode_, name_).detach(); }

QVariantList AddProductController::categoryMatches(const QString& search) const {
  return products::categoryRows(categories_, search, categoryId_);
}

// Checks every field without stopping at the first fault, so all messages appear together. The
// image link's problem is computed on demand, so it has no stored message to reset.
bool AddProductController::validate() {
  const qint64 m = services_.settings().currencyMultiplier();
  nameError_ = name_.trimmed().isEmpty() ? QStringLiteral("Please enter a product name") : QString();
  // A price that does not read as an amount is refused, never taken as 0.
  priceError_ = price_.trimmed().isEmpty()                         ? QStringLiteral("Please enter a selling price")
                : !tryParseDisplayAmountToMinorUnits(price_, m) ? QStringLiteral("Enter a valid selling price")
                                                                   : QString();
  // A blank cost is allowed; only typed text that is unreadable or negative is refused.
  const auto cost = tryParseDisplayAmountToMinorUnits(cost_, m);
  costError_ = !cost_.trimmed().isEmpty() && (!cost || *cost < 0) ? QStringLiteral("Enter a valid cost price") : QString();
  // The two stock checks below share this message and only ever set it, so it must be cleared
  // before them or an old error would keep blocking submission.
  minStockError_.clear();
  if (!eatery_ && !minStock_.trimmed().isEmpty() && !products::wholeNumber(minStock_.trimmed(), false))
    minStockError_ = QStringLiteral("Enter a valid whole number");
  if (!eatery_ && !stock_.trimmed().isEmpty() && !products::wholeNumber(stock_.trimmed(), false))
    minStockError_ = QStringLiteral("Enter a valid whole number");
  emit changed();
  return nameError_.isEmpty() && priceError_.isEmpty() && costError_.isEmpty() && minStockError_.isEmpty() &&
         imageError().isEmpty();
}

QString AddProductController::imageError() const { return products::imageLinkProblem(imageUrl_); }

// Relies on validate() having passed: the fallbacks to 0 would otherwise turn unreadable text into
// a real value. With a multiplier of 100, a price of 12.50 is sent as 1250.
QJsonObject AddProductController::body() const {
  const qint64 m = services_.settings().currencyMultiplier();
  POSProductVariant size;
  size.name = QStringLiteral("Default");
  size.sellingPrice = tryParseDisplayAmountToMinorUnits(price_, m).value_or(0);
  size.costPrice = cost_.trimmed().isEmpty() ? 0 : tryParseDisplayAmountToMinorUnits(cost_, m).value_or(0);
  size.isDefault = true;
  size.unit = eatery_ ? QStringLiteral("pc") : unit_;
  POSProduct p;
  p.categoryId = categoryId_;
  const QString link = imageUrl_.trimmed();
  p.imageUrl = link.isEmpty() ? std::nullopt : std::optional<QString>(link);
  p.inventoryMode = stockMode_;
  // For an eatery these keys are left out, not sent as 0; elsewhere a blank stock or alert level
  // is sent as 0.
  if (!eatery_) {
    p.metadata[QStringLiteral("stock")] = products::wholeNumber(stock_.trimmed(), false).value_or(0);
    p.metadata[QStringLiteral("minStockAlert")] = products::wholeNumber(minStock_.trimmed(), false).value_or(0);
    p.metadata[QStringLiteral("barcode")] = barcode_.trimmed();
  }
  p.name = name_.trimmed();
  p.productVariants = {size};
  p.taxGroupId = taxGroupId_.isEmpty() ? std::nullopt : std::optional<QString>(taxGroupId_);
  // "Active" off is stored as inactive.
  p.isActive = active_;
  return p.toJson();
}

// The result tells whether the server accepted the product, so it is true even when the later
// hiding fails.
Task<bool> AddProductController::submitTask() {
  if (!canCreate_ || uploading_ || busy_) co_return false;
  if (!validate()) co_return false;
  QPointer<AddProductController> self(this);
  AppServices& services = services_;
  // Built before the first await, so edits made while the request runs do not change it; the
  // fallback product further down reads the same copy.
  const QJsonObject sent = body();
  // Set before the await, so a second press during the request is turned away by the check at the
  // top.
  busy_ = true;
  emit changed();
  PosProducts api(services.transport(), &services.api<BillingStores>().cache());
  Task<Answer> call = api.addProduct(sent);
  const Answer answer = co_await call;
  if (!ProductPermissions::isSuccessResponse(answer)) {
    // A code another product holds: the server's words name that product.
    const std::optional<QString> taken = products::barcodeTakenRefusal(ApiReply::from(answer));
    services.ui().notify(NoticeKind::Error,
                         taken ? *taken
                               : ProductPermissions::extractErrorMessage(
                                     answer, QStringLiteral("Unable to add product. Please check your permissions.")));
    // The form may have been destroyed during the request, so its flag is reset only if it still
    // exists.
    if (self) {
      busy_ = false;
      emit changed();
    }
    co_return false;
  }
  // The product already exists on the server by now, so a reply that cannot be read leaves this
  // empty instead of turning success into failure.
  std::optional<POSProduct> made;
  const QJsonValue data = answer->toObject().value(u"data");
  try {
    if (data.isObject()) made = POSProduct::fromJson(data.toObject());
  } catch (...) {
  }
  // The server stores every new product as shown on billing: one switched
  // off here is hidden right after, so it never reaches the till.
  if (!active_ && made && made->id) {
    Task<std::optional<QJsonValue>> hide =
        api.updateProduct(*made->id, QJsonObject{{QStringLiteral("isActive"), false}});
    const std::optional<QJsonValue> hidden = co_await hide;
    if (hidden) made->isActive = false;
    else
      services.ui().notify(NoticeKind::Error, QStringLiteral("Product added, but it could not be hidden from billing"));
  }
  // Without a readable product, the result is built from the name and active flag that were sent,
  // and has no id.
  if (!made) {
    POSProduct stand;
    stand.name = sent.value(u"name").toString();
    stand.isActive = sent.value(u"isActive").toBool(true);
    made = stand;
  }
  if (!made->isActive || active_) services.ui().notify(NoticeKind::Success, QStringLiteral("Product Added"));
  if (!self) co_return true;
  // Stored before finished() is emitted, so a handler of that signal finds the new product and a
  // form that is no longer busy.
  created_ = *made;
  busy_ = false;
  emit changed();
  emit finished();
  co_return true;
}

}  // namespace rv
