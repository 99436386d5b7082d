/*
 * Gathers the application's service objects and the settings read from the local boxes. Box-backed
 * settings answer only while the database is open and otherwise give neutral values. The
 * production factory builds a bundle of concrete objects, makes the application object over
 * pointers into it, then hands that object the bundle to own. A session change makes the navigator
 * refresh its permissions.
 */
#include "services/app_services.h"

#include "services/main_controller.h"
#include "services/navigator.h"
#include "db/main_db.h"
#include "configs/client_settings.h"
#include "services/auth_repository.h"
#include "services/pos_server_manager.h"
#include "services/server_connection.h"
#include "services/ui_service.h"

namespace rv {

qint64 AppSettings::currencyMultiplier() const {
  // A pinned value wins even over an open database.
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
  // The supervisor is left out of the check because it may be null.
  Q_ASSERT(parts_.transport && parts_.ui && parts_.auth && parts_.clock && parts_.settings);
  // The navigator gets a callback, not a copy, so it sees whoever is signed in when it asks.
  navigator_ = new Navigator([this] { return currentStaff(); }, this);
  connect(parts_.auth, &AuthRepository::sessionChanged, navigator_, &Navigator::refreshPermissions);
}

AppServices::~AppServices() = default;

struct AppServices::Owned {
  explicit Owned(const SupervisorConfig& supervisorConfig) : supervisor(supervisorConfig) {}
  ServerConnection connection;
  UiService ui;
  PosServerManager supervisor;
  SystemClock clock;
  AppSettings settings;
};

std::unique_ptr<AppServices> AppServices::forProduction(QObject* parent) {
  return forProduction(SupervisorConfig::fromSettings(), parent);
}

std::unique_ptr<AppServices> AppServices::forProduction(const SupervisorConfig& supervisor, QObject* parent) {
  auto owned = std::make_unique<Owned>(supervisor);
  owned->connection.crashes.setAddress(ClientSettings::crashReportUrl());
  Parts parts{&owned->connection.transport, &owned->ui,       &owned->connection.auth,
              &owned->clock,                &owned->settings, &owned->supervisor};
  auto services = std::make_unique<AppServices>(parts, parent);
  // Moving the unique_ptr keeps the bundle at its heap address, so the pointers already stored in
  // `parts` stay valid.
  services->owned_ = std::move(owned);
  return services;
}

std::optional<AppUser> AppServices::currentStaff() const { return parts_.auth->currentStaff(); }

}  // namespace rv
