#include "controllers/main_controller.h"

#include "configs/client_settings.h"
#include "db/main_db.h"
#include "services/download_service.h"
#include "utils/ulid.h"

#include <QUrl>

namespace rv {

void MainController::loadSettings() {
  shopType_ = MainDB::shopType();
  currency_ = MainDB::currency();
  emit settingsChanged();
}

void MainController::runEntryInitialization() { onEntryInitialization().detach(); }

QString DeviceController::getLocalDeviceId() {
  const QVariant v = DB::main().get(QString::fromUtf8("localDeviceId"));
  if (v.isValid() && !v.toString().isEmpty()) return v.toString();
  const QString id = uuid();
  DB::main().put(QString::fromUtf8("localDeviceId"), id);
  return id;
}

Task<void> downloadLogo() {
  const QString logo = MainDB::storeLogo().value_or(QString());
  const QString base = ClientSettings::fileStoreBaseUrl();
  // Without a configured file store there is nowhere to download from.
  if (logo.size() < 6 || base.isEmpty()) co_return;
  co_await DownloadService::downloadFile(base + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(logo, "/")));
}

Task<void> onEntryInitialization() {
  co_await downloadLogo();
  // The receipt header images are rendered here once printing exists.
}

}  // namespace rv
