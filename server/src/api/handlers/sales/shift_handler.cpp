/*
 * Serves cash-drawer shifts, their cash movements and the delivery staff list over HTTP. Input is
 * checked first, then the caller where that matters, and only then is the shift service asked to
 * write. No method writes an error answer itself: a failed check or service call leaves as an
 * exception. Some reads are wrapped to fix the kind of their failures, while opening, closing and
 * booking pass the service's errors on as raised.
 */
#include "api/handlers/sales/shift_handler.h"

#include "api/dto/shift_dto.h"
#include "api/handlers/request.h"
#include "api/response/envelope.h"
#include "api/response/list_stream.h"
#include "model/fields.h"
#include "model/staff.h"

namespace pos::api::handlers {

namespace shift_handler {
constexpr const char* kInvalidBody = "invalid request body";
constexpr const char* kIDRequired = "shift ID is required";

// Returns only a non-empty id; an empty one ends the request through Invalid, before the body is
// read.
std::string RequiredID(const http::Ctx& c) {
  std::string id = c.Param("id");
  if (id.empty()) Invalid(kIDRequired);
  return id;
}
}  // namespace shift_handler

void ShiftHandler::ListShifts(http::Ctx& c) {
  std::optional<std::string> status;
  if (std::string s = c.Query("status"); !s.empty()) status = s;
  // Started before the list is streamed, so a failure here can still become an error status. The
  // walk is shared because the row callback carries its place from one batch to the next.
  auto walk = std::make_shared<repository::RowidWalk>(
      RefusalsAs(ErrorKind::kFailed, [&] { return shifts_->StartShiftWalk(status); }));
  response::JSONList(c, [shifts = shifts_, status, walk](response::ListRows& rows) {
    // Shifts a streamed list reads at a time.
    constexpr size_t kShiftBatch = 200;
    for (const auto& shift : RefusalsAs(ErrorKind::kFailed, [&] { return shifts->NextShifts(status, *walk, kShiftBatch); }))
      rows.Add(model::ToJson(shift));
    return !walk->Done();
  });
}

void ShiftHandler::GetActiveShift(http::Ctx& c) {
  std::string staffID = c.Query("staffId");
  if (staffID.empty()) Invalid("staffId query parameter is required");
  // The inner wrapper meets a not-found first and gives it its text; the outer one handles what
  // comes out of it.
  auto shift = RefusalsAs(ErrorKind::kFailed, [&] {
    return NotFoundAs("active shift not found", [&] { return shifts_->GetActiveShift(staffID); });
  });
  response::JSON(c, 200, model::ToJson(shift));
}

void ShiftHandler::GetShift(http::Ctx& c) {
  std::string id = shift_handler::RequiredID(c);
  response::JSON(c, 200, model::ToJson(RefusalsAs(ErrorKind::kNotFound, "shift not found", [&] { return shifts_->GetShiftByID(id); })));
}

void ShiftHandler::OpenShift(http::Ctx& c) {
  auto req = ReadBody(c, shift_handler::kInvalidBody, dto::ReadOpenShiftRequest);
  // Tested before the comparison below, so a missing id gets its own message instead of
  // "Forbidden". It is not filled in with the caller, as a cash movement's is.
  if (req.StaffID.empty()) Invalid("staffId is required");
  // The route's right covers opening one's own shift only.
  if (req.StaffID != SignedInStaff(c).ID) Refuse(ErrorKind::kForbidden, "Forbidden");
  response::JSON(c, 201, model::ToJson(shifts_->OpenShift(req.StaffID, req.OpeningCash, req.DeviceID, req.OpeningNotes)));
}

void ShiftHandler::CloseShift(http::Ctx& c) {
  std::string id = shift_handler::RequiredID(c);
  auto req = ReadBody(c, shift_handler::kInvalidBody, dto::ReadCloseShiftRequest);
  response::JSON(c, 200, model::ToJson(shifts_->CloseShift(id, req.ClosingCash, req.ClosingNotes)));
}

void ShiftHandler::AddCashMovement(http::Ctx& c) {
  std::string id = shift_handler::RequiredID(c);
  auto req = ReadBody(c, shift_handler::kInvalidBody, dto::ReadCashMovementRequest);
  const service::ShiftActor actor = ShiftActorOf(c, perms_.get());
  // The movement is recorded as the caller's; naming someone else needs shifts.close.any.
  std::string createdBy = req.CreatedByID.empty() ? actor.StaffID : req.CreatedByID;
  if (createdBy != actor.StaffID && !actor.AnyShift) Refuse(ErrorKind::kForbidden, service::kForbidden);

  model::CashMovement m;
  m.Type = req.Type;
  m.Purpose = req.Purpose && !req.Purpose->empty() ? *req.Purpose : std::string();
  m.Amount = req.Amount;
  m.ReferenceID = req.ReferenceID;
  m.Note = req.Note;
  m.CreatedByID = createdBy;
  // Only the named staff member was checked above; the service gets the actor along with the shift
  // id to judge the shift itself.
  shifts_->AddCashMovement(id, m, actor);
  response::JSON(c, 201, model::ToJson(m));
}

void ShiftHandler::GetCashMovements(http::Ctx& c) {
  std::string id = shift_handler::RequiredID(c);
  response::JSON(c, 200, model::ToJson(shifts_->GetCashMovements(id)));
}

void ShiftHandler::ListDeliveryPersonnel(http::Ctx& c) {
  response::JSON(c, 200, model::ToJson(RefusalsAs(ErrorKind::kFailed, [&] { return shifts_->GetDeliveryPersonnel(); })));
}

}  // namespace pos::api::handlers
