#pragma once
// The shop's tax, receipt and price settings, read from the configuration
// box at every call, and the stored tax groups.
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

#include "models/product.h"

namespace rv {

// A settings flag by the server's rule: a boolean as it is; a text counts as
// true when, trimmed and lower-cased, it is "true", "yes" or "1".
bool configFlag(const std::optional<QVariant>& value);

class TaxConfigs {
 public:
  static QString taxLabel();        // "VAT" by default
  static QString taxNumberLabel();  // "TRN" by default
  static QString businessTaxNumber();
  static bool hasTaxNumber();
  static double defaultTaxRate();
  static std::optional<QString> defaultTaxGroupId();
  static bool taxEnabled();
  static QString taxCalculationMethod();  // "inclusive" by default

  // The stored groups keep each member's tax, so a product's taxes resolve from
  // the store as they do online.
  static QList<TaxGroup> cachedTaxGroups();
  static void setCachedTaxGroups(const QList<TaxGroup>& groups);
  static QList<Tax> cachedTaxes();
  // The product's group, else the default group, else one tax of the default rate.
  static QList<Tax> resolveTaxesForProduct(const std::optional<QString>& taxGroupId);

 private:
  static std::optional<QVariant> readConfig(const QString& key, const std::optional<QString>& legacyKey = {});
};

class InvoiceConfigs {
 public:
  static bool showPaymentMethod();
  // The receipt footer: the server's `invoice_footer`, else the main box's
  // `invoiceFooterText`, else its `licenseFooterText`.
  static std::optional<QString> invoiceFooterText();
};

class PriceDiscountConfigs {
 public:
  static bool allowManualPriceChange();
};

}  // namespace rv
