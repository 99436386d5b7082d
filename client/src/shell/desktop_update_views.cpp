/*
 * Feeds an update strip and a settings tab from one shared update service. Both controllers look
 * the service up through the application services, subscribe to its change signal and raise their
 * own, so the texts and flags are worked out from the service when they are read. Only the banner
 * keeps state of its own: the installer file put off and whether an install question is running.
 * Installing goes from question to installer to failure message, while the tab only starts checks
 * and words their outcome.
 */
#include "shell/desktop_update_views.h"

#include <QLocale>

#include "services/ui_service.h"

namespace rv {

// ---- banner ----

void DesktopUpdateBannerController::setServices(AppServices* s) {
  if (services_ == s) return;
  services_ = s;
  watch();
}

DesktopUpdateService* DesktopUpdateBannerController::service() const {
  // A service handed in directly wins over the one found among the application services.
  if (given_) return given_;
  return services_ ? services_->find<DesktopUpdateService>() : nullptr;
}

void DesktopUpdateBannerController::setService(DesktopUpdateService* s) {
  if (given_ == s) return;
  given_ = s;
  watch();
}

void DesktopUpdateBannerController::watch() {
  // Both setters end here. Dropping the old connection first keeps exactly one, even when the same
  // service comes back, so a change is not announced twice.
  if (watched_) disconnect(watched_, nullptr, this, nullptr);
  watched_ = service();
  if (watched_) connect(watched_, &DesktopUpdateService::changed, this, &DesktopUpdateBannerController::changed);
  emit changed();
}

bool DesktopUpdateBannerController::shown() const {
  if (!watched_ || !watched_->ready()) return false;
  // The file is compared, not a plain "dismissed" flag, so a release with another installer file
  // brings the strip back after "Later".
  return watched_->availableRelease()->file != dismissedFile_;
}

QString DesktopUpdateBannerController::message() const {
  if (!watched_ || !watched_->availableRelease()) return {};
  return QStringLiteral("A new version (v") + watched_->availableRelease()->version +
         QStringLiteral(") of Ravelto is ready to install.");
}

bool DesktopUpdateBannerController::opening() const { return watched_ && watched_->opening(); }

void DesktopUpdateBannerController::later() {
  if (!watched_ || !watched_->availableRelease()) return;
  dismissedFile_ = watched_->availableRelease()->file;
  emit changed();
}

Task<void> DesktopUpdateBannerController::installTask() {
  // running_ covers the time the question is open, when the service does not report opening yet; a
  // second press ends here.
  if (!services_ || !watched_ || running_ || watched_->opening()) co_return;
  running_ = true;
  QVariantMap question{
      {QStringLiteral("title"), QStringLiteral("Install Ravelto update?")},
      {QStringLiteral("text"),
       QStringLiteral("Finish your current sale and save your work before installing. The downloaded setup will guide "
                      "you through the update. Windows may ask for administrator approval.")},
      {QStringLiteral("noLabel"), QStringLiteral("Later")},
      {QStringLiteral("yesLabel"), QStringLiteral("Open installer")}};
  const QVariant answer = co_await services_->ui().showDialog(QStringLiteral("ConfirmDialog"), question);
  // The service may have gone while the question was open, so it is checked again. A dialog closed
  // without an answer gives an invalid variant, which reads as false.
  if (answer.toBool() && watched_) {
    // Keeps to the service that was asked even if watched_ changes during the wait. It turns null
    // if that service is destroyed, and the general sentence is used then.
    QPointer<DesktopUpdateService> service = watched_;
    const bool opened = co_await service->openDownloadedUpdate();
    if (!opened) {
      const QString error = service ? service->openError() : QString();
      emit failed(error.isEmpty() ? QStringLiteral("Unable to open the update.") : error);
    }
  }
  running_ = false;
}

// ---- settings tab ----

void DesktopUpdateSettingsController::setServices(AppServices* s) {
  if (services_ == s) return;
  services_ = s;
  if (watched_) disconnect(watched_, nullptr, this, nullptr);
  watched_ = s ? s->find<DesktopUpdateService>() : nullptr;
  if (watched_) {
    connect(watched_, &DesktopUpdateService::changed, this, &DesktopUpdateSettingsController::changed);
    // Called after connecting, so a change it raises reaches the tab.
    watched_->loadInstalledInfo();
  }
  emit changed();
}

QString DesktopUpdateSettingsController::versionTitle() const {
  if (!watched_ || !watched_->installed() || watched_->installed()->version.isEmpty())
    return QStringLiteral("Version unavailable");
  return QStringLiteral("Version ") + watched_->installed()->version;
}

QString DesktopUpdateSettingsController::statusLine() const {
  if (!watched_) return QStringLiteral("Check for a new version.");
  // The order decides which state wins: a download runs with checking() still true, so it must be
  // tested before the plain check. A running check hides an earlier error, and an error hides a
  // ready installer.
  if (watched_->checking() && watched_->downloading()) return QString::fromUtf8("Downloading the update\u2026");
  if (watched_->checking()) return QString::fromUtf8("Checking for updates\u2026");
  if (!watched_->checkError().isEmpty()) return watched_->checkError();
  if (watched_->ready()) return QStringLiteral("An update has downloaded and is ready to install.");
  if (watched_->hasChecked()) {
    // The service stamps its checks with the system's time.
    const QDateTime now = QDateTime::currentDateTime();
    return QString::fromUtf8("You\u2019re on the latest version") + checkedLabel(watched_->lastCheckedAt(), now);
  }
  return QStringLiteral("Check for a new version.");
}

bool DesktopUpdateSettingsController::statusIsError() const {
  // Tests in the same order as statusLine(), so an old error is not marked while a new check runs.
  return watched_ && !watched_->checking() && !watched_->checkError().isEmpty();
}

void DesktopUpdateSettingsController::checkNow() {
  if (canCheck()) watched_->checkForUpdates().detach();
}

QString DesktopUpdateSettingsController::checkedLabel(const std::optional<QDateTime>& at, const QDateTime& now) {
  if (!at) return {};
  const QLocale c = QLocale::c();
  // Calendar days are compared, not hours: a check at 23:50 read at 00:10 already shows its date.
  const QString day = at->date() == now.date() ? QStringLiteral("today") : c.toString(at->date(), QStringLiteral("d MMM yyyy"));
  // With AP the hour is on the 12-hour clock, so 16:30 becomes "04:30 PM". The C locale keeps this
  // the same on every system.
  return QString::fromUtf8(" \u00B7 checked ") + day + u' ' + c.toString(at->time(), QStringLiteral("hh:mm AP"));
}

}  // namespace rv
