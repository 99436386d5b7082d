#include "reports/reports_page_controller.h"

#include "services/auth_repository.h"

namespace rv {

void ReportsPageController::setServices(AppServices* s) {
  if (services_ == s) return;
  if (sessionWatch_) disconnect(sessionWatch_);
  services_ = s;
  if (services_) sessionWatch_ = connect(&services_->auth(), &AuthRepository::sessionChanged, this, [this] { rebuild(); });
  rebuild();
}

QVariantList ReportsPageController::tabs() const {
  QVariantList out;
  for (const reports::ReportTab& t : tabs_)
    out.append(QVariantMap{{"key", t.key},
                           {"slot", t.key + (t.dashboard ? QString() : QStringLiteral("*"))},
                           {"title", t.title},
                           {"icon", t.icon},
                           {"dashboard", t.dashboard}});
  return out;
}

QString ReportsPageController::tabsKey() const {
  QStringList keys;
  for (const reports::ReportTab& t : tabs_) keys << t.key + (t.dashboard ? QString() : QStringLiteral("*"));
  return keys.join(QLatin1Char('|'));
}

QString ReportsPageController::currentKey() const {
  for (const reports::ReportTab& t : tabs_)
    if (t.key == chosen_) return t.key;
  return tabs_.isEmpty() ? QString() : tabs_.first().key;
}

int ReportsPageController::currentIndex() const {
  const QString key = currentKey();
  for (int i = 0; i < tabs_.size(); ++i)
    if (tabs_[i].key == key) return i;
  return -1;
}

void ReportsPageController::choose(const QString& key) {
  chosen_ = key;
  rebuild();
}

void ReportsPageController::rebuild() {
  const QString before = tabsKey();
  const QStringList visitedBefore = visited_;
  tabs_ = reports::reportTabs(services_ ? services_->currentStaff() : std::nullopt);
  // A tab whose content changed kind (the Overview between the dashboard and
  // the local charts) is a different tab: it is made afresh.
  if (tabsKey() != before) {
    QStringList kept;
    for (const QString& key : visited_) {
      bool stillThere = false;
      for (const reports::ReportTab& t : tabs_) {
        const QString tabKey = t.key + (t.dashboard ? QString() : QStringLiteral("*"));
        stillThere = stillThere || tabKey == key;
      }
      if (stillThere) kept << key;
    }
    visited_ = kept;
  }
  const int index = currentIndex();
  if (index >= 0) {
    const reports::ReportTab& t = tabs_[index];
    const QString key = t.key + (t.dashboard ? QString() : QStringLiteral("*"));
    if (!visited_.contains(key)) visited_ << key;
  }
  if (tabsKey() != before || tabs_.isEmpty()) emit tabsChanged();
  // Compared with the tab the views were last told of: `choose` has already
  // stored the new key, so a tab opened before (its view kept) changed nothing
  // else, and the views kept showing the old tab's content.
  if (currentKey() != shownKey_ || visited_ != visitedBefore) {
    shownKey_ = currentKey();
    emit changed();
  }
}

}  // namespace rv
