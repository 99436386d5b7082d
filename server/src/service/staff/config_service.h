#pragma once
// The shop's configuration from its cloud account: the device-session renewal,
// the account record import (settings, staff, permissions, taxes), the refresh
// state, and the reads the client makes before anyone signs in.
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "httpclient/client.h"
#include "model/cloud.h"
#include "model/staff.h"
#include "repository/catalog/tax_repository.h"
#include "repository/staff/permission_repository.h"
#include "repository/staff/staff_repository.h"
#include "util/clock.h"

namespace pos::service {

// An error answer of the cloud account API; its text is Message alone.
class CloudAPIError : public Error {
 public:
  CloudAPIError(int status, std::string code, std::string message)
      : Error(message), StatusCode(status), Code(std::move(code)), Message(std::move(message)) {}
  int StatusCode;
  std::string Code;
  std::string Message;
};

CloudAPIError parseCloudAPIError(int status, const std::string& body, const std::string& fallback);

struct SyncStatus {
  bool Active = false;
  std::optional<Time> LastAttemptAt;
  std::optional<Time> LastSuccessAt;
  std::string LastError;
  bool RefreshInFlight = false;
  // Whether there is a cloud account address (and key) to refresh from at all, as read now:
  // without one a refresh can only fail, so the desktop client does not ask for it.
  bool CloudConfigured = false;
};

Json SyncStatusToJson(const SyncStatus& s);  // SyncStatusInfo

// Who asks for a refresh: the server itself, or one of the public routes that
// any device on the shop's network may call without signing in.
enum class RefreshOrigin { Server, PublicRoute };

class ConfigService {
 public:
  // clock: the sync status's attempt and success times, and the stamps of the rows an
  // account record import writes (permissions and taxes; staff through the given repository).
  ConfigService(std::shared_ptr<db::Database> db, std::shared_ptr<repository::StaffRepository> staff,
                const TimeSource& clock);
  ~ConfigService();

  // One refresh from the cloud at a time, on a thread of its own with the cloud
  // client's deadline: callers that ask while one runs wait for the same
  // outcome, and a caller that gives up (cancel) leaves it running for the
  // others. A public route starts at most one refresh a minute; within that
  // minute it gets the outcome of the latest refresh.
  void RefreshConfigs(const httpclient::CancelFlag* cancel = nullptr, RefreshOrigin origin = RefreshOrigin::Server);
  // Starts the same refresh (or joins the running one) without waiting for it. The sync
  // status shows it in flight from this call on, so a caller that asks right after start-up
  // never sees a refresh that is about to run reported as idle.
  std::shared_future<void> StartRefresh();
  // Renews the terminal's device session unless another renewal already
  // replaced the token the caller saw.
  void refreshDeviceSession(const httpclient::CancelFlag* cancel, const std::string& seenToken);

  std::map<std::string, std::string> GetConfigs();
  SyncStatus GetSyncStatus() const;
  std::vector<model::Staff> GetStaff();
  std::vector<model::Staff> RefreshStaff(const httpclient::CancelFlag* cancel = nullptr,
                                         RefreshOrigin origin = RefreshOrigin::Server);
  struct PinCheck {
    std::optional<model::Staff> staff;
    bool valid = false;
  };
  PinCheck VerifyStaffPIN(const std::string& staffID, const std::string& pin);

  // Writes a cloud account record into the local storage (the import a refresh
  // runs; the setup tool uses it for an account record from a file).
  void syncCloudData(const model::CloudAccount& account);

 private:
  std::shared_future<void> JoinOrStartRefresh(RefreshOrigin origin);
  void RefreshBody(const httpclient::CancelFlag* cancel);
  void setSyncAttempt(bool inFlight, const std::string& error = {});
  void setSyncError(const std::string& error);
  void setSyncSuccess();

  std::shared_ptr<db::Database> db_;
  const TimeSource& clock_;
  httpclient::Client cloud_;
  std::shared_ptr<repository::StaffRepository> staff_;
  std::shared_ptr<repository::PermissionRepository> policies_;
  std::shared_ptr<repository::TaxRepository> taxes_;

  std::mutex flightMu_;
  std::optional<std::shared_future<void>> inFlight_;    // the refresh running now
  std::optional<std::shared_future<void>> lastFlight_;  // the latest one that ended
  std::optional<std::chrono::steady_clock::time_point> lastPublicStart_;
  std::mutex refreshMu_;
  mutable std::shared_mutex syncMu_;
  SyncStatus syncState_;
};

// Whether a configuration key may be shown to a client that has not signed in.
bool IsPublicConfigKey(const std::string& key, const std::string& value);

}  // namespace pos::service
