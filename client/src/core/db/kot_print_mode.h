#pragma once
// When an order sends its kitchen tickets to print. Stored in bMain by name.
#include <QString>

#include <optional>

namespace rv {

enum class KotPrintMode { none, saveOnly, checkoutOnly, saveOrCheckout };

inline QString kotPrintModeName(KotPrintMode m) {
  switch (m) {
    case KotPrintMode::none:
      return QStringLiteral("none");
    case KotPrintMode::saveOnly:
      return QStringLiteral("saveOnly");
    case KotPrintMode::checkoutOnly:
      return QStringLiteral("checkoutOnly");
    case KotPrintMode::saveOrCheckout:
      return QStringLiteral("saveOrCheckout");
  }
  return {};
}

// The mode whose name equals `name` exactly (case-sensitive), or none.
inline std::optional<KotPrintMode> kotPrintModeFromName(const QString& name) {
  for (auto m : {KotPrintMode::none, KotPrintMode::saveOnly, KotPrintMode::checkoutOnly, KotPrintMode::saveOrCheckout})
    if (kotPrintModeName(m) == name) return m;
  return std::nullopt;
}

}  // namespace rv
