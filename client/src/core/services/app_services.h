#pragma once
// Everything a controller needs from the application, handed to it as one
// object: the transport to the server, the staff session, the dialogs and
// toasts, the settings, the clock, the navigator and the API clients.
//
// The program builds one with its own service objects (`forProduction`: the
// HTTP transport with the staff session and the crash reporter, the dialog
// service, the server supervisor, the system clock), which the object owns;
// a test builds its own over a fake transport, its own dialog service and a
// manual clock, so controllers run without a server and without touching
// process-wide state. No service is reached through a static `instance()`:
// code is given this object, or the part of it it needs.
//
// API clients live in slots keyed by their type: `services.api<PosShifts>()`
// builds the client on first use (from `AppServices&` when it has such a
// constructor, else from `Transport&`) and keeps it; `setApi` puts another
// one (a test double) in the slot.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <type_traits>
#include <typeindex>
#include <unordered_map>

#include "services/navigator.h"
#include "models/app_user.h"
#include "posapi/transport.h"
#include "services/ui_service.h"
#include "utils/clock.h"

namespace rv {

class AuthRepository;
class PosServerManager;
struct SupervisorConfig;

// The settings the logic reads, over the local boxes. The currency
// multiplier can be pinned (tests, a shop whose configuration is not loaded yet).
class AppSettings {
 public:
  virtual ~AppSettings() = default;
  // Minor units in one major unit (`currency_multiplier`, 100 by default).
  virtual qint64 currencyMultiplier() const;
  virtual QString currency() const;
  // The staff member signed in at this terminal, as the boxes remember it.
  virtual std::optional<QString> currentUserId() const;
  virtual std::optional<QString> currentShiftId() const;
  virtual void setCurrentShift(const std::optional<QString>& id, const std::optional<QVariantMap>& data);
  // This terminal's local device identifier.
  virtual QString deviceId() const;

  void pinCurrencyMultiplier(std::optional<qint64> m) { pinnedMultiplier_ = m; }

 private:
  std::optional<qint64> pinnedMultiplier_;
};

class AppServices : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("given by the program")
  Q_PROPERTY(rv::UiService* ui READ uiObject CONSTANT)
  Q_PROPERTY(rv::Navigator* navigator READ navigator CONSTANT)
 public:
  struct Parts {
    Transport* transport = nullptr;
    UiService* ui = nullptr;
    AuthRepository* auth = nullptr;
    Clock* clock = nullptr;
    AppSettings* settings = nullptr;
    // The supervisor of the local server; none where no server is supervised (tests of single screens).
    PosServerManager* supervisor = nullptr;
  };
  // Every part but the supervisor must be given, and each must outlive this object.
  explicit AppServices(Parts parts, QObject* parent = nullptr);
  ~AppServices() override;

  // A new set of the program's service objects, owned by the returned object:
  // the HTTP transport with its staff session and crash reporter (sending to
  // the configured address), the dialog service, the supervisor of the local
  // server (with the product's settings, or `supervisor`), the system clock and
  // the settings over the boxes.
  static std::unique_ptr<AppServices> forProduction(QObject* parent = nullptr);
  static std::unique_ptr<AppServices> forProduction(const SupervisorConfig& supervisor, QObject* parent = nullptr);

  Transport& transport() const { return *parts_.transport; }
  UiService& ui() const { return *parts_.ui; }
  AuthRepository& auth() const { return *parts_.auth; }
  Clock& clock() const { return *parts_.clock; }
  AppSettings& settings() const { return *parts_.settings; }
  Navigator* navigator() const { return navigator_; }
  PosServerManager* supervisor() const { return parts_.supervisor; }

  // The signed-in staff member, none when nobody is signed in.
  std::optional<AppUser> currentStaff() const;

  template <class Api>
  Api& api();
  // The object in a slot when one was put there or built already, else null:
  // for app-wide services that cannot be built from the transport (the update
  // service, the online-order notifications), which the program puts in place.
  template <class Api>
  Api* find() const {
    const auto it = apis_.find(std::type_index(typeid(Api)));
    return it == apis_.end() ? nullptr : static_cast<Api*>(it->second.get());
  }
  template <class Api>
  void setApi(std::unique_ptr<Api> client) {
    apis_[std::type_index(typeid(Api))] = std::shared_ptr<Api>(std::move(client));
  }

 private:
  struct Owned;
  UiService* uiObject() const { return parts_.ui; }
  Parts parts_;
  Navigator* navigator_ = nullptr;
  // The parts, when built by forProduction; they outlive the API clients below.
  std::unique_ptr<Owned> owned_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> apis_;
};

template <class Api>
Api& AppServices::api() {
  auto& slot = apis_[std::type_index(typeid(Api))];
  if (!slot) {
    if constexpr (std::is_constructible_v<Api, AppServices&>) slot = std::make_shared<Api>(*this);
    else slot = std::make_shared<Api>(transport());
  }
  return *static_cast<Api*>(slot.get());
}

}  // namespace rv
