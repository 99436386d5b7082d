#pragma once
// The More page: a tab per back-office module and the selected module's page.
//
// Which modules exist comes from the fixed catalogue (`moduleCatalogue`); the
// page keeps those the shop type and the signed-in staff member's permissions
// allow, adds the built-in Expenses module (for a role that may see or record
// expenses), puts Stock Purchase and Expenses
// first, builds a module's page on its first visit and keeps it while the page
// lives. The view's tabs are `modules`; its stack shows `selectedId` and holds a
// page for every id in `visited`.
#include <QtQml/qqmlregistration.h>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

#include "models/app_user.h"
#include "services/app_services.h"

namespace rv {

struct ModuleEntry {
  QString id;
  bool showInMore = true;
  QString name;
  QString description;
  QString icon;       // a glyph
  bool eatery = false;
  bool retail = false;
  QString component;  // the view of its page; empty while its screen is not built
};

// The catalogue in its order (the built-in Expenses module is not part of it).
const QList<ModuleEntry>& moduleCatalogue();
// The built-in Expenses module.
const ModuleEntry& expensesModule();
// The modules shown for this shop type and staff member (none: nobody signed in), in tab order.
QList<ModuleEntry> visibleModules(const QString& shopType, const std::optional<AppUser>& staff);
// The view of a module's page; empty for an id without one.
QString moduleComponent(const QString& id);

class MorePageController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY modulesChanged)
  // The module to select when the page is first built (the caller-ID set-up asks for "addon-caller-id").
  Q_PROPERTY(QString initialModule READ initialModule WRITE setInitialModule NOTIFY selectionChanged)
  // Each: id, name, description, icon, component.
  Q_PROPERTY(QVariantList modules READ modules NOTIFY modulesChanged)
  // The visible modules' ids joined with "|": a new value builds a fresh tab bar.
  Q_PROPERTY(QString modulesKey READ modulesKey NOTIFY modulesChanged)
  Q_PROPERTY(QString selectedId READ selectedId NOTIFY selectionChanged)
  Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectionChanged)
  Q_PROPERTY(QStringList visited READ visited NOTIFY selectionChanged)
 public:
  explicit MorePageController(QObject* parent = nullptr);

  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  QString initialModule() const { return initialModule_; }
  void setInitialModule(const QString& id);

  QVariantList modules() const;
  QString modulesKey() const;
  QString selectedId() const;
  int selectedIndex() const;
  QStringList visited() const { return visited_; }
  const QList<ModuleEntry>& moduleList() const { return modules_; }

  // A tap on a tab.
  Q_INVOKABLE void select(const QString& id);
  // The session or the shop type changed: the tabs follow.
  Q_INVOKABLE void refresh();

 signals:
  void modulesChanged();
  void selectionChanged();

 private:
  int indexOf(const QString& id) const;
  void resolveSelection();

  QPointer<AppServices> services_;
  QMetaObject::Connection sessionConnection_;
  QList<ModuleEntry> modules_;
  QString initialModule_;
  bool tapped_ = false;
  std::optional<QString> selected_;
  QStringList visited_;
};

}  // namespace rv
