/*
 * Answers questions about price, currency, user and shift from the local database, and assembles
 * the application's services for production use. While the database is closed, the reads from it
 * fall back to a neutral value and the shift write is dropped, so callers may ask before it opens.
 * AppServices works through plain pointers in its Parts, and its navigator asks back for the
 * current staff member at the time it needs one.
 */
#include "services/app_services.h"

#include "controllers/main_controller.h"
#include "controllers/navigator.h"
#include "db/main_db.h"
#include "services/auth_repository.h"
#include "services/pos_server_manager.h"
#include "services/pos_server_service.h"
#include "services/ui_service.h"

namespace rv {

qint64 AppSettings::currencyMultiplier() const {
  // A pinned multiplier wins even over an open database.
  if (pinnedMultiplier_) return *pinnedMultiplier_;
  return DB::isOpen() ? MainDB::priceMultiplier() : 100;
}

QString AppSettings::currency() const { return DB::isOpen() ? MainDB::currency() : QString(); }

std::optional<QString> AppSettings::currentUserId() const {
  return DB::isOpen() ? MainDB::currentUserId() : std::nullopt;
}

std::optional<QString> AppSettings::currentShiftId() const {
  return DB::isOpen() ? MainDB::currentShiftId() : std::nullopt;
}

void AppSettings::setCurrentShift(const std::optional<QString>& id, const std::optional<QVariantMap>& data) {
  if (!DB::isOpen()) return;
  MainDB::setCurrentShiftId(id);
  MainDB::setCurrentShiftData(data);
}

QString AppSettings::deviceId() const { return DeviceController::getLocalDeviceId(); }

AppServices::AppServices(Parts parts, QObject* parent) : QObject(parent), parts_(parts) {
  Q_ASSERT(parts_.transport && parts_.ui && parts_.auth && parts_.clock && parts_.settings);
  navigator_ = new Navigator([this] { return currentStaff(); }, this);
  connect(parts_.auth, &AuthRepository::sessionChanged, navigator_, &Navigator::refreshPermissions);
}

AppServices::~AppServices() = default;

std::unique_ptr<AppServices> AppServices::forProduction(QObject* parent) {
  auto clock = std::make_unique<SystemClock>();
  auto settings = std::make_unique<AppSettings>();
  // Parts holds raw pointers, so the clock and settings must outlive it. Moving the unique_ptrs
  // into the services below leaves both objects at the same address; the singletons are not owned.
  Parts parts{&PosServerService::instance(), &UiService::instance(), &AuthRepository::instance(), clock.get(),
              settings.get(), &PosServerManager::instance()};
  auto services = std::make_unique<AppServices>(parts, parent);
  services->ownedClock_ = std::move(clock);
  services->ownedSettings_ = std::move(settings);
  return services;
}

std::optional<AppUser> AppServices::currentStaff() const { return parts_.auth->currentStaff(); }

}  // namespace rv
