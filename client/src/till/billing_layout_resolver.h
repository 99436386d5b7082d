#pragma once
// Which billing layout the shop uses, from two configuration values: the
// layout asked for (`layout_type`, default "default") and the shop's type
// (`shop_type`, default "grocery"). Nothing is kept: callers resolve at every
// build, so a changed configuration shows at the next rebuild.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include "till/billing_layout_contract.h"

namespace rv {

class BillingLayoutResolver : public QObject {
  Q_OBJECT
  QML_ELEMENT
 public:
  using QObject::QObject;

  // First rule that matches, exact and case-sensitive: "cafeteria" or
  // "cafeteria_drawer" give the cafeteria layout, "retail" retail, "classic"
  // classic; any other layout type falls to the shop type: an eatery gives the
  // cafeteria layout, "retail" or "grocery" retail, anything else classic.
  static BillingLayoutId resolveId(const QString& layoutType, const QString& shopType);
  static BillingLayoutDefinition resolve(const QString& layoutType, const QString& shopType);
  // From the configuration box (the defaults when it is not open).
  static BillingLayoutDefinition resolveConfigured();

  Q_INVOKABLE rv::BillingLayoutDefinition definitionFor(const QString& layoutType, const QString& shopType) const {
    return resolve(layoutType, shopType);
  }
  Q_INVOKABLE rv::BillingLayoutDefinition configured() const { return resolveConfigured(); }
};

}  // namespace rv
