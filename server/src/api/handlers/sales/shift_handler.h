#pragma once
// Cash-drawer shifts, their cash movements and the delivery staff list.
//
// A shift is opened only for the caller. A cash movement is recorded as made by the
// caller and only on the caller's own shift; a staff member holding shifts.close.any
// may name another staff member and book on any open shift.
#include <memory>
#include <optional>

#include "api/http/router.h"
#include "service/sales/shift_service.h"
#include "service/staff/permission_service.h"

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

}  // namespace pos::api::handlers
