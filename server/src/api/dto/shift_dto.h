#pragma once
// Request bodies of the shift and cash-movement endpoints.
#include <cstdint>
#include <optional>
#include <string>

#include "api/handlers/body.h"
#include "util/json.h"

namespace pos::api::dto {

struct OpenShiftRequest {
  std::string StaffID;
  int64_t OpeningCash = 0;
  std::optional<std::string> DeviceID;
  std::optional<std::string> OpeningNotes;
};

struct CloseShiftRequest {
  int64_t ClosingCash = 0;
  std::optional<std::string> ClosingNotes;
};

struct CashMovementRequest {
  std::string Type;
  std::optional<std::string> Purpose;  // an empty text counts as absent
  int64_t Amount = 0;
  std::optional<std::string> ReferenceID;
  std::optional<std::string> Note;
  std::string CreatedByID;
};

// Cash-movement sums by type in a shift sales report. The change handed back
// on cash sales is a cash-out movement (and a change made smaller a cash-in),
// so it is also given apart: a reader can tell the cash kept from sales and
// the real pay-outs from the change.
struct ShiftCashMovementSummary {
  int64_t CashIn = 0;
  int64_t CashOut = 0;
  int64_t Sales = 0;
  int64_t Refunds = 0;
  int64_t Expenses = 0;
  int64_t ChangeGiven = 0;     // the part of CashOut that was change on a sale
  int64_t ChangeReturned = 0;  // the part of CashIn that took change back
};
Json ToJson(const ShiftCashMovementSummary& s);

// nullopt when the body is not a JSON object or a value has the wrong type.
std::optional<OpenShiftRequest> ReadOpenShiftRequest(const std::string& body);
std::optional<CloseShiftRequest> ReadCloseShiftRequest(const std::string& body);
std::optional<CashMovementRequest> ReadCashMovementRequest(const std::string& body);

}  // namespace pos::api::dto
