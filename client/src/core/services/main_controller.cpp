#include "services/main_controller.h"

#include "configs/client_settings.h"
#include "db/main_db.h"
#include "printing/download_service.h"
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
  // Without a configured file store there is nowhere to download from.
  const auto address = DownloadService::logoAddress();
  if (!address) co_return;
  co_await DownloadService::downloadFile(*address);
}

Task<void> onEntryInitialization() {
  // The receipt's pictures are drawn with the first receipt and cached from then on.
  co_await downloadLogo();
}

}  // namespace rv
