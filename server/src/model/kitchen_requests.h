#pragma once
// Bodies of the kitchen endpoints. Plain keys read as empty, 0 or an empty list when absent;
// optional keys tell an absent key (nullopt) from an empty value. Which keys are required, and
// their limits, are the kitchen services' rules.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/schema.h"
#include "model/types.h"
#include "util/json.h"
#include "util/timeutil.h"

namespace pos::model {

// Body of a station create; Name is plain, the other keys may be absent.
struct CreateKitchenStationRequest {
  std::string Name;
  std::optional<std::string> Description;
  std::optional<std::string> Color;
  std::optional<int64_t> DisplayOrder;
  std::optional<bool> IsActive;
};
const Record<CreateKitchenStationRequest>& CreateKitchenStationRequestRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const CreateKitchenStationRequest& o);
void ReadJson(const Json& j, CreateKitchenStationRequest& o);

// Body of a station update; an absent key leaves the field as it is.
struct UpdateKitchenStationRequest {
  std::optional<std::string> Name;
  std::optional<std::string> Description;
  std::optional<std::string> Color;
  std::optional<int64_t> DisplayOrder;
  std::optional<bool> IsActive;
};
const Record<UpdateKitchenStationRequest>& UpdateKitchenStationRequestRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const UpdateKitchenStationRequest& o);
void ReadJson(const Json& j, UpdateKitchenStationRequest& o);

// Body of a routing rule create; StationID is plain, the other keys may be absent.
struct CreateKitchenRoutingRuleRequest {
  std::string StationID;
  std::optional<std::string> ProductID;
  std::optional<std::string> CategoryID;
  std::optional<std::vector<std::string>> CategoryIDs;
  std::optional<bool> Excluded;
  std::optional<int64_t> Priority;
  std::optional<bool> IsActive;
};
const Record<CreateKitchenRoutingRuleRequest>& CreateKitchenRoutingRuleRequestRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const CreateKitchenRoutingRuleRequest& o);
void ReadJson(const Json& j, CreateKitchenRoutingRuleRequest& o);

// Body of a routing rule update; an absent key leaves the field as it is.
struct UpdateKitchenRoutingRuleRequest {
  std::optional<std::string> StationID;
  std::optional<std::string> ProductID;
  std::optional<std::string> CategoryID;
  std::optional<std::vector<std::string>> CategoryIDs;
  std::optional<bool> Excluded;
  std::optional<int64_t> Priority;
  std::optional<bool> IsActive;
};
const Record<UpdateKitchenRoutingRuleRequest>& UpdateKitchenRoutingRuleRequestRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const UpdateKitchenRoutingRuleRequest& o);
void ReadJson(const Json& j, UpdateKitchenRoutingRuleRequest& o);

// Body of a ticket status change from the POS.
struct UpdateKitchenTicketStatusRequest {
  std::string Status;
  std::optional<std::string> ActorID;
};
const Record<UpdateKitchenTicketStatusRequest>& UpdateKitchenTicketStatusRequestRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const UpdateKitchenTicketStatusRequest& o);
void ReadJson(const Json& j, UpdateKitchenTicketStatusRequest& o);

// Body of a ticket status change from a kitchen screen, with the
// ticket revision the screen last saw.
struct UpdateKitchenDisplayTicketStatusRequest {
  std::string Status;
  int64_t Revision = 0;
};
const Record<UpdateKitchenDisplayTicketStatusRequest>& UpdateKitchenDisplayTicketStatusRequestRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const UpdateKitchenDisplayTicketStatusRequest& o);
void ReadJson(const Json& j, UpdateKitchenDisplayTicketStatusRequest& o);

// Body of a display device create.
struct CreateKitchenDisplayDeviceRequest {
  std::string Name;
  std::string StationID;
};
const Record<CreateKitchenDisplayDeviceRequest>& CreateKitchenDisplayDeviceRequestRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const CreateKitchenDisplayDeviceRequest& o);
void ReadJson(const Json& j, CreateKitchenDisplayDeviceRequest& o);

// Body of a display device update; an absent key leaves the field as it is.
struct UpdateKitchenDisplayDeviceRequest {
  std::optional<std::string> Name;
  std::optional<std::string> StationID;
};
const Record<UpdateKitchenDisplayDeviceRequest>& UpdateKitchenDisplayDeviceRequestRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const UpdateKitchenDisplayDeviceRequest& o);
void ReadJson(const Json& j, UpdateKitchenDisplayDeviceRequest& o);

// Body of a pairing claim by a kitchen screen.
struct ClaimKitchenDisplayPairingRequest {
  std::string Code;
};
const Record<ClaimKitchenDisplayPairingRequest>& ClaimKitchenDisplayPairingRequestRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const ClaimKitchenDisplayPairingRequest& o);
void ReadJson(const Json& j, ClaimKitchenDisplayPairingRequest& o);

// Body of a print worker's claim of pending jobs.
struct ClaimKOTJobsRequest {
  std::string WorkerID;
  std::vector<std::string> PrinterIDs;
  int64_t Limit = 0;
};
const Record<ClaimKOTJobsRequest>& ClaimKOTJobsRequestRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const ClaimKOTJobsRequest& o);
void ReadJson(const Json& j, ClaimKOTJobsRequest& o);

// Body of a print worker's report on a leased job (printed, failed, unknown or released).
struct CompleteKOTJobRequest {
  std::string WorkerID;
  std::string LeaseToken;
  std::string Status;
  std::string Error;
};
const Record<CompleteKOTJobRequest>& CompleteKOTJobRequestRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const CompleteKOTJobRequest& o);
void ReadJson(const Json& j, CompleteKOTJobRequest& o);

// Body of a retry of a print job.
struct RetryKOTJobRequest {
  std::string Reason;
};
const Record<RetryKOTJobRequest>& RetryKOTJobRequestRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const RetryKOTJobRequest& o);
void ReadJson(const Json& j, RetryKOTJobRequest& o);

// Body of a reprint of a print job.
struct ReprintKOTJobRequest {
  std::string Reason;
  std::string IdempotencyKey;
};
const Record<ReprintKOTJobRequest>& ReprintKOTJobRequestRecord();  // its fields; the JSON forms below derive from them
Json ToJson(const ReprintKOTJobRequest& o);
void ReadJson(const Json& j, ReprintKOTJobRequest& o);

}  // namespace pos::model
