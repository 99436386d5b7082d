/*
 * Converts between JSON and the shift records: three readers turn request text into typed structs,
 * and one writer puts the cash-movement sums into a report. Each reader stops at once on text that
 * fails to parse, then copies its keys and asks ok() a single time at the end.
 */
#include "api/dto/shift_dto.h"

namespace pos::api::dto {

using handlers::Body;

Json ToJson(const ShiftCashMovementSummary& s) {
  // changeGiven is already inside cashOut: with cashOut 500 and changeGiven 200, the other
  // pay-outs are 300.
  return Json{{"cashIn", s.CashIn},     {"cashOut", s.CashOut},         {"sales", s.Sales},
              {"refunds", s.Refunds},   {"expenses", s.Expenses},       {"changeGiven", s.ChangeGiven},
              {"changeReturned", s.ChangeReturned}};
}

std::optional<OpenShiftRequest> ReadOpenShiftRequest(const std::string& text) {
  auto b = Body::Parse(text);
  if (!b) return std::nullopt;
  OpenShiftRequest r;
  r.StaffID = b->Str("staffId");
  r.OpeningCash = b->Int("openingCash");
  r.DeviceID = b->OptStr("deviceId");
  r.OpeningNotes = b->OptStr("openingNotes");
  // Has to follow the last read, or a wrongly typed key read after it would go unnoticed.
  if (!b->ok()) return std::nullopt;
  return r;
}

std::optional<CloseShiftRequest> ReadCloseShiftRequest(const std::string& text) {
  auto b = Body::Parse(text);
  if (!b) return std::nullopt;
  CloseShiftRequest r;
  r.ClosingCash = b->Int("closingCash");
  r.ClosingNotes = b->OptStr("closingNotes");
  if (!b->ok()) return std::nullopt;
  return r;
}

std::optional<CashMovementRequest> ReadCashMovementRequest(const std::string& text) {
  auto b = Body::Parse(text);
  if (!b) return std::nullopt;
  CashMovementRequest r;
  r.Type = b->Str("type");
  r.Purpose = b->OptStr("purpose");
  r.Amount = b->Int("amount");
  r.ReferenceID = b->OptStr("referenceId");
  r.Note = b->OptStr("note");
  r.CreatedByID = b->Str("createdById");
  if (!b->ok()) return std::nullopt;
  return r;
}

}  // namespace pos::api::dto
