#pragma once
// The Reports page: its tabs for the signed-in staff member (rebuilt whenever
// the session changes), the tab chosen last, and the tabs shown at least once,
// whose views stay alive so their range, scroll and loaded data survive a
// switch. A tab that disappears with a permission change is forgotten, and
// made afresh should it come back.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include "reports/report_figures.h"
#include "services/app_services.h"

namespace rv {

class ReportsPageController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY tabsChanged)
  // [{ key, title, icon, dashboard }]
  Q_PROPERTY(QVariantList tabs READ tabs NOTIFY tabsChanged)
  // The tab keys joined by "|": the tab bar is made afresh when it changes.
  Q_PROPERTY(QString tabsKey READ tabsKey NOTIFY tabsChanged)
  Q_PROPERTY(QString currentKey READ currentKey NOTIFY changed)
  Q_PROPERTY(int currentIndex READ currentIndex NOTIFY changed)
  Q_PROPERTY(QStringList visited READ visited NOTIFY changed)
  // No tab: the printable reports page is shown whole.
  Q_PROPERTY(bool noTabs READ noTabs NOTIFY tabsChanged)
 public:
  explicit ReportsPageController(QObject* parent = nullptr) : QObject(parent) {}
  AppServices* services() const { return services_; }
  void setServices(AppServices* s);

  QVariantList tabs() const;
  const QList<reports::ReportTab>& tabList() const { return tabs_; }
  QString tabsKey() const;
  QString currentKey() const;
  int currentIndex() const;
  QStringList visited() const { return visited_; }
  bool noTabs() const { return tabs_.isEmpty(); }
  Q_INVOKABLE bool isVisited(const QString& key) const { return visited_.contains(key); }

  Q_INVOKABLE void choose(const QString& key);

 signals:
  // The set of tabs changed (their views are made afresh); a session renewal
  // that changes nothing tells nothing, so the open tabs keep their state.
  void tabsChanged();
  // The current tab or the visited set changed.
  void changed();

 private:
  void rebuild();
  QPointer<AppServices> services_;
  QList<reports::ReportTab> tabs_;
  QString chosen_;
  QString shownKey_;  // the current tab as the views were last told
  QStringList visited_;
  QMetaObject::Connection sessionWatch_;
};

}  // namespace rv
