/*
 * Derives the banner's state from the watched update service and runs the confirm-then-open flow.
 * Nothing about the release is copied: each getter asks the service, whose changed signal is
 * passed on as this object's own. The one piece of state kept here is the file name put off by
 * later(), which visible() compares with the current release.
 */
#include "controllers/update_banner_controller.h"

namespace rv {

void UpdateBannerController::setServices(AppServices* s) {
  services_ = s;
  // The app-wide service is only a fallback: one set earlier through setService stays in place.
  if (s && !service_) setService(&s->api<DesktopUpdateService>());
  emit changed();
}

void UpdateBannerController::setService(DesktopUpdateService* s) {
  // Without this, a replaced service would keep triggering changed here.
  if (service_) disconnect(service_, nullptr, this, nullptr);
  service_ = s;
  if (s) connect(s, &DesktopUpdateService::changed, this, &UpdateBannerController::changed);
  emit changed();
}

bool UpdateBannerController::visible() const {
  if (!service_ || !service_->release() || !service_->downloadedFile()) return false;
  // Compared by file name, so a release with another file name shows again.
  return !dismissedFile_ || *dismissedFile_ != service_->release()->fileName;
}

QString UpdateBannerController::message() const {
  if (!service_ || !service_->release()) return {};
  return QStringLiteral("A new version (v") + service_->release()->version +
         QStringLiteral(") of Ravelto is ready to install.");
}

void UpdateBannerController::later() {
  if (!service_ || !service_->release() || opening()) return;
  dismissedFile_ = service_->release()->fileName;
  emit changed();
}

Task<void> UpdateBannerController::installTask() {
  if (!services_ || !service_ || opening()) co_return;
  QVariantMap confirm{{QStringLiteral("title"), QStringLiteral("Install Ravelto update?")},
       {QStringLiteral("text"), QStringLiteral("Finish your current sale and save your work before installing. The "
                                               "downloaded setup will guide you through the update. Windows may ask "
                                               "for administrator approval.")},
       {QStringLiteral("noLabel"), QStringLiteral("Later")},
       {QStringLiteral("yesLabel"), QStringLiteral("Open installer")}};
  const QVariant answer = co_await services_->ui().showDialog(QStringLiteral("ConfirmDialog"), confirm);
  // The service may be gone once the dialog closes; the QPointer is then null, hence the second
  // check.
  if (!answer.toBool() || !service_) co_return;
  const bool opened = co_await service_->openDownloadedUpdate();
  if (opened) co_return;
  QString message = QStringLiteral("Unable to open the update.");
  if (service_ && service_->error()) message = *service_->error();
  emit openFailed(message);
}

}  // namespace rv
