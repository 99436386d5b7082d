/*
 * Reads tax, invoice and price settings from the configuration box, several of them falling back
 * to older keys in the main box. The tax groups and taxes are cached there as JSON text, and
 * resolveTaxesForProduct combines them with the default group and the flat rate to find a
 * product's taxes. Values are read afresh on each call, so a changed setting takes effect at the
 * next one.
 */
#include "configs/tax_configs.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "db/main_db.h"
#include "utils/json.h"

namespace rv {

namespace {

const QString kGroupsKey = QStringLiteral("tax_groups_cache");
const QString kTaxesKey = QStringLiteral("taxes_cache");

// A stored value that is not null.
std::optional<QVariant> present(Box& box, const QString& key) {
  const auto v = box.read(key);
  if (!v || !v->isValid() || v->isNull()) return std::nullopt;
  return v;
}

QString textOf(const QVariant& v) { return boxText(v); }

// A stored list: a JSON text or a list value. A text that is not JSON fails.
QJsonArray storedList(const QString& key) {
  const auto v = present(DB::configs(), key);
  if (!v) return {};
  if (v->typeId() == QMetaType::QString) {
    const auto parsed = json::parse(v->toString().toUtf8());
    if (!parsed) throw RecordFormatError(QStringLiteral("%1 is not valid JSON").arg(key));
    return parsed->toArray();
  }
  // A value that does not convert to an array gives an empty list; only text that cannot be parsed
  // raises an error.
  return QJsonValue::fromVariant(*v).toArray();
}

std::optional<Tax> findTax(const QList<Tax>& taxes, const QString& id) {
  for (const auto& t : taxes)
    if (t.id == id) return t;
  return std::nullopt;
}

QList<Tax> taxesFromGroup(const TaxGroup& g, const QList<Tax>& cached) {
  QList<Tax> out;
  for (const auto& m : g.taxes) {
    // The record embedded in the group wins over the cached tax with the same id. Members found in
    // neither place, and inactive taxes, are left out, so the result may be empty.
    const std::optional<Tax> t = m.tax ? m.tax : findTax(cached, m.taxId);
    if (t && t->isActive) out.append(*t);
  }
  return out;
}

std::optional<TaxGroup> activeGroup(const QList<TaxGroup>& groups, const QString& id) {
  for (const auto& g : groups)
    if (g.id == id && g.isActive) return g;
  return std::nullopt;
}

}  // namespace

// Besides a real boolean, the texts "true", "yes" and "1" count as on, in any case and with spaces
// around them; everything else, a missing value included, is off.
bool configFlag(const std::optional<QVariant>& value) {
  if (!value || !value->isValid()) return false;
  if (value->typeId() == QMetaType::Bool) return value->toBool();
  const QString t = textOf(*value).trimmed().toLower();
  return t == u"true" || t == u"yes" || t == u"1";
}

std::optional<QVariant> TaxConfigs::readConfig(const QString& key, const std::optional<QString>& legacyKey) {
  // The older key is tried only when the present one is missing or null; a stored empty text still
  // wins.
  if (auto v = present(DB::configs(), key)) return v;
  if (legacyKey) return present(DB::main(), *legacyKey);
  return std::nullopt;
}

QString TaxConfigs::taxLabel() {
  const auto v = readConfig(QStringLiteral("tax_name"), QStringLiteral("branchTaxName"));
  return v ? textOf(*v) : QStringLiteral("VAT");
}

QString TaxConfigs::taxNumberLabel() {
  const auto v = readConfig(QStringLiteral("tax_number_label"), QStringLiteral("branchTaxNumberLabel"));
  return v ? textOf(*v) : QStringLiteral("TRN");
}

QString TaxConfigs::businessTaxNumber() {
  const auto v = readConfig(QStringLiteral("tax_number"), QStringLiteral("branchTaxNumber"));
  return v ? textOf(*v) : QString();
}

bool TaxConfigs::hasTaxNumber() { return !businessTaxNumber().isEmpty(); }

double TaxConfigs::defaultTaxRate() {
  const auto v = readConfig(QStringLiteral("tax_rate"), QStringLiteral("branchTaxRate"));
  bool ok = false;
  const double rate = (v ? textOf(*v) : QStringLiteral("0")).trimmed().toDouble(&ok);
  // Text that is not a number gives 0, which resolveTaxesForProduct treats as no tax.
  return ok ? rate : 0;
}

std::optional<QString> TaxConfigs::defaultTaxGroupId() {
  const auto v = readConfig(QStringLiteral("default_tax_group_id"));
  if (!v) return std::nullopt;
  const QString id = textOf(*v).trimmed();
  return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

bool TaxConfigs::taxEnabled() {
  return configFlag(readConfig(QStringLiteral("enable_tax"), QStringLiteral("branchEnableTax")));
}

QString TaxConfigs::taxCalculationMethod() {
  const auto v = readConfig(QStringLiteral("tax_method"), QStringLiteral("branchTaxMethod"));
  return v ? textOf(*v) : QStringLiteral("inclusive");
}

QList<TaxGroup> TaxConfigs::cachedTaxGroups() {
  QList<TaxGroup> out;
  for (const auto& e : storedList(kGroupsKey))
    if (e.isObject()) out.append(TaxGroup::fromJson(e.toObject()));
  return out;
}

void TaxConfigs::setCachedTaxGroups(const QList<TaxGroup>& groups) {
  QJsonArray list;
  for (const auto& g : groups) {
    QJsonObject o = g.toJson();
    // Each member keeps its tax record beside its id and place.
    QJsonArray members;
    for (const auto& m : g.taxes) {
      QJsonObject member = m.toJson();
      // With the record embedded, taxesFromGroup can resolve the group even when the separate tax
      // cache lacks that id.
      if (m.tax) member[QStringLiteral("tax")] = m.tax->toJson();
      members.append(member);
    }
    o[QStringLiteral("taxes")] = members;
    list.append(o);
  }
  DB::configs().put(kGroupsKey, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

QList<Tax> TaxConfigs::cachedTaxes() {
  QList<Tax> out;
  for (const auto& e : storedList(kTaxesKey))
    if (e.isObject()) out.append(Tax::fromJson(e.toObject()));
  return out;
}

QList<Tax> TaxConfigs::resolveTaxesForProduct(const std::optional<QString>& taxGroupId) {
  // Checked before the caches are read, so a damaged cache raises no error while tax is off.
  if (!taxEnabled()) return {};
  const QList<TaxGroup> groups = cachedTaxGroups();
  const QList<Tax> taxes = cachedTaxes();
  // An active group of the product's own is final, even when it resolves to no taxes. A missing or
  // inactive group falls through to the default one.
  if (taxGroupId && !taxGroupId->isEmpty())
    if (const auto g = activeGroup(groups, *taxGroupId)) return taxesFromGroup(*g, taxes);
  if (const auto id = defaultTaxGroupId())
    if (const auto g = activeGroup(groups, *id)) {
      const QList<Tax> resolved = taxesFromGroup(*g, taxes);
      // Unlike the product's own group, a default group without usable taxes gives way to the flat
      // rate.
      if (!resolved.isEmpty()) return resolved;
    }
  const double rate = defaultTaxRate();
  // Written as a negation so that NaN is refused along with zero and negative rates.
  if (!(rate > 0)) return {};
  const QString label = taxLabel();
  // A rate of 5 with the label "VAT" gives one active tax named "VAT" at 5, with an empty id
  // because no stored record stands behind it.
  return {Tax{QString(), QString(), label.isEmpty() ? QStringLiteral("Tax") : label, rate, true}};
}

bool InvoiceConfigs::showPaymentMethod() {
  std::optional<QVariant> v = present(DB::configs(), QStringLiteral("show_pay_method"));
  if (!v) v = present(DB::main(), QStringLiteral("showPaymentMethod"));
  if (!v) v = present(DB::main(), QStringLiteral("licenseShowPayMethod"));
  // Stricter than configFlag: only "true", in any case, counts, so "yes" or "1" hides the payment
  // method.
  return v && textOf(*v).toLower() == u"true";
}

std::optional<QString> InvoiceConfigs::invoiceFooterText() {
  // The shop's footer as the server's configuration holds it, as the payment
  // method flag above; the main box's keys are those of older installations.
  std::optional<QVariant> v = present(DB::configs(), QStringLiteral("invoice_footer"));
  if (!v) v = present(DB::main(), QStringLiteral("invoiceFooterText"));
  if (!v) v = present(DB::main(), QStringLiteral("licenseFooterText"));
  if (!v) return std::nullopt;
  // An empty footer is returned as an empty text, distinct from none, and also keeps the older
  // keys from being used.
  return textOf(*v);
}

bool PriceDiscountConfigs::allowManualPriceChange() {
  // There is no older key to fall back on, so a missing setting means manual price changes are not
  // allowed.
  return configFlag(present(DB::configs(), QStringLiteral("allow_manual_price_change")));
}

}  // namespace rv
