#pragma once
// Cash-drawer shifts, their cash movements and the delivery staff list.
//
// A shift is opened only for the caller. A cash movement is recorded as made by the
// caller and only on the caller's own shift; a staff member holding shifts.close.any
// may name another staff member and book on any open shift.
#include <memory>
#include <optional>

#include "api/http/router.h"
#include "service/permission_service.h"
#include "service/shift_service.h"

namespace pos::api::handlers {

class ShiftHandler {
 public:
  ShiftHandler(std::shared_ptr<service::ShiftService> shifts, std::shared_ptr<service::PermissionService> perms)
      : shifts_(std::move(shifts)), perms_(std::move(perms)) {}

  void ListShifts(http::Ctx& c);
  void GetActiveShift(http::Ctx& c);
  void GetShift(http::Ctx& c);
  void OpenShift(http::Ctx& c);
  void CloseShift(http::Ctx& c);
  void AddCashMovement(http::Ctx& c);
  void GetCashMovements(http::Ctx& c);
  void ListDeliveryPersonnel(http::Ctx& c);

  // The service the shift-close guard looks shifts up through.
  const std::shared_ptr<service::ShiftService>& service() const { return shifts_; }
  const std::shared_ptr<service::PermissionService>& permissions() const { return perms_; }

 private:
  std::shared_ptr<service::ShiftService> shifts_;
  std::shared_ptr<service::PermissionService> perms_;
};

// The caller as one who books on shifts: their id, and whether they hold
// shifts.close.any. Answers 401 or 403 itself and returns nullopt when it cannot tell.
std::optional<service::ShiftActor> ShiftActorOf(http::Ctx& c, service::PermissionService& perms);

// Answers a failed shift or expense write: a StatusError with its own status, any
// other error with 400 and its text.
void AnswerShiftWriteError(http::Ctx& c, const std::exception& e);

}  // namespace pos::api::handlers
