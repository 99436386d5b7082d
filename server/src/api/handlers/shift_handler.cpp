/*
 * Answers requests on cash-drawer shifts by checking the input, calling the shift service and
 * writing the result or the error as JSON. A failed check writes its answer and returns at once,
 * and the service calls sit in try blocks that turn exceptions into a status. The two free
 * functions hold the parts of booking a movement that depend on the caller and on the type of
 * error.
 */
#include "api/handlers/shift_handler.h"

#include "api/dto/shift_dto.h"
#include "api/response/envelope.h"
#include "model/fields.h"
#include "model/staff.h"

namespace pos::api::handlers {

namespace {
constexpr const char* kShiftInvalidBody = "invalid request body";
constexpr const char* kShiftIDRequired = "shift ID is required";
}  // namespace

// Checks the license, then the staff member, then the right. After nullopt the answer is already
// written, so the calling code must return without writing another.
std::optional<service::ShiftActor> ShiftActorOf(http::Ctx& c, service::PermissionService& perms) {
  auto license = c.GetLicenseID();
  if (!license) {
    response::Error(c, 401, "License ID not found in context");
    return std::nullopt;
  }
  auto staff = c.GetAuthenticatedStaff();
  if (!staff) {
    response::Error(c, 401, "Missing authenticated staff");
    return std::nullopt;
  }
  service::ShiftActor actor{staff->ID, false};
  try {
    // Lacking the right is no error: the actor comes back with AnyShift false, limited to their
    // own shift. Only a lookup that throws ends in 403.
    actor.AnyShift = perms.HasPermission(*license, staff->ID, "shifts.close.any");
  } catch (const std::exception& e) {
    response::Error(c, 403, e.what());
    return std::nullopt;
  }
  return actor;
}

void AnswerShiftWriteError(http::Ctx& c, const std::exception& e) {
  // The pointer form of the cast gives null for other exception types instead of throwing. A
  // StatusError with status 409 answers 409, while a std::runtime_error falls through to 400.
  if (auto* se = dynamic_cast<const StatusError*>(&e)) return response::Error(c, se->status(), se->what());
  response::Error(c, 400, e.what());
}

void ShiftHandler::ListShifts(http::Ctx& c) {
  std::optional<std::string> status;
  if (std::string s = c.Query("status"); !s.empty()) status = s;
  try {
    response::JSON(c, 200, model::ToJson(shifts_->GetAllShifts(status)));
  } catch (const std::exception& e) {
    response::Error(c, 500, e.what());
  }
}

void ShiftHandler::GetActiveShift(http::Ctx& c) {
  std::string staffID = c.Query("staffId");
  if (staffID.empty()) return response::Error(c, 400, "staffId query parameter is required");
  try {
    response::JSON(c, 200, model::ToJson(shifts_->GetActiveShift(staffID)));
  } catch (const NotFoundError&) {
    // This narrower catch stands first because clauses are tried in order; behind the general one
    // a missing active shift would answer 500.
    response::NotFound(c, "active shift");
  } catch (const std::exception& e) {
    response::Error(c, 500, e.what());
  }
}

void ShiftHandler::GetShift(http::Ctx& c) {
  std::string id = c.Param("id");
  if (id.empty()) return response::Error(c, 400, kShiftIDRequired);
  try {
    response::JSON(c, 200, model::ToJson(shifts_->GetShiftByID(id)));
  } catch (const std::exception&) {
    // Whatever the exception, the answer is not found, and its text is not passed on.
    response::NotFound(c, "shift");
  }
}

void ShiftHandler::OpenShift(http::Ctx& c) {
  auto req = dto::ReadOpenShiftRequest(c.Body());
  if (!req) return response::Error(c, 400, kShiftInvalidBody);
  if (req->StaffID.empty()) return response::Error(c, 400, "staffId is required");
  // The route's right covers opening one's own shift only.
  auto caller = c.GetAuthenticatedStaff();
  // The null test must come first, as it guards the dereference after it. A request without a
  // signed-in staff member gets 403 here, whereas ShiftActorOf answers 401.
  if (!caller || req->StaffID != caller->ID) return response::Error(c, 403, "Forbidden");
  try {
    auto shift = shifts_->OpenShift(req->StaffID, req->OpeningCash, req->DeviceID, req->OpeningNotes);
    response::JSON(c, 201, model::ToJson(shift));
  } catch (const std::exception& e) {
    // A failure to open answers 400 whatever its type; only AddCashMovement keeps the status of a
    // StatusError.
    response::Error(c, 400, e.what());
  }
}

void ShiftHandler::CloseShift(http::Ctx& c) {
  std::string id = c.Param("id");
  if (id.empty()) return response::Error(c, 400, kShiftIDRequired);
  auto req = dto::ReadCloseShiftRequest(c.Body());
  if (!req) return response::Error(c, 400, kShiftInvalidBody);
  try {
    response::JSON(c, 200, model::ToJson(shifts_->CloseShift(id, req->ClosingCash, req->ClosingNotes)));
  } catch (const std::exception& e) {
    response::Error(c, 400, e.what());
  }
}

void ShiftHandler::AddCashMovement(http::Ctx& c) {
  std::string id = c.Param("id");
  if (id.empty()) return response::Error(c, 400, kShiftIDRequired);
  auto req = dto::ReadCashMovementRequest(c.Body());
  if (!req) return response::Error(c, 400, kShiftInvalidBody);
  auto actor = ShiftActorOf(c, *perms_);
  if (!actor) return;
  // The movement is recorded as the caller's; naming someone else needs shifts.close.any.
  std::string createdBy = req->CreatedByID.empty() ? actor->StaffID : req->CreatedByID;
  // For a caller "a" without the right, an empty createdBy or "a" passes and "b" is refused; with
  // the right, "b" passes too.
  if (createdBy != actor->StaffID && !actor->AnyShift) return response::Error(c, 403, service::kForbidden);

  model::CashMovement m;
  m.Type = req->Type;
  // An absent purpose and an empty one both become an empty string, so the optional is never
  // dereferenced while unset.
  m.Purpose = req->Purpose && !req->Purpose->empty() ? *req->Purpose : std::string();
  m.Amount = req->Amount;
  m.ReferenceID = req->ReferenceID;
  m.Note = req->Note;
  m.CreatedByID = createdBy;
  try {
    shifts_->AddCashMovement(id, m, actor);
    response::JSON(c, 201, model::ToJson(m));
  } catch (const std::exception& e) {
    AnswerShiftWriteError(c, e);
  }
}

void ShiftHandler::GetCashMovements(http::Ctx& c) {
  std::string id = c.Param("id");
  if (id.empty()) return response::Error(c, 400, kShiftIDRequired);
  try {
    response::JSON(c, 200, model::ToJson(shifts_->GetCashMovements(id)));
  } catch (const std::exception& e) {
    response::Error(c, 400, e.what());
  }
}

void ShiftHandler::ListDeliveryPersonnel(http::Ctx& c) {
  try {
    response::JSON(c, 200, model::ToJson(shifts_->GetDeliveryPersonnel()));
  } catch (const std::exception& e) {
    response::Error(c, 500, e.what());
  }
}

}  // namespace pos::api::handlers
