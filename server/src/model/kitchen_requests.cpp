/*
 * Maps the kitchen endpoints' request bodies to and from JSON, for stations, routing rules, ticket
 * status changes, display devices, pairing and print jobs. A body type has one record that pairs
 * its struct members with JSON keys, and its ToJson and ReadJson both hand over to that record, so
 * reading and writing cannot drift apart. The records are built on first use and then shared by
 * later calls. The mapping itself checks no limits or allowed values; a body that has been read
 * still needs the kitchen services' rules applied.
 */
#include "model/kitchen_requests.h"

#include "model/fields.h"
#include "model/record.h"
#include "util/ids.h"

namespace pos::model {

// Returns a reference to a function-local static, which stays valid until program shutdown. C++
// builds it once, on the first call, even when several threads arrive together, so callers need no
// setup step or lock. Keeping it inside the function also avoids depending on the initialisation
// order of other source files.
const Record<CreateKitchenStationRequest>& CreateKitchenStationRequestRecord() {
  // Members are bound as template arguments, so renaming one in the struct breaks the build here,
  // but the key strings are unchecked: a changed key compiles and silently alters what clients
  // must send. kOmitNull goes with the std::optional members. For example,
  // {"name":"Grill","displayOrder":0} gives DisplayOrder the value 0, while {"name":"Grill"}
  // leaves it without a value.
  static const Record<CreateKitchenStationRequest> r(nullptr, {
      JsonKey<&CreateKitchenStationRequest::Name>("name"),
      JsonKey<&CreateKitchenStationRequest::Description>("description", kOmitNull),
      JsonKey<&CreateKitchenStationRequest::Color>("color", kOmitNull),
      JsonKey<&CreateKitchenStationRequest::DisplayOrder>("displayOrder", kOmitNull),
      JsonKey<&CreateKitchenStationRequest::IsActive>("isActive", kOmitNull),
  });
  return r;
}

Json ToJson(const CreateKitchenStationRequest& o) { return CreateKitchenStationRequestRecord().ToJson(o); }
void ReadJson(const Json& j, CreateKitchenStationRequest& o) { CreateKitchenStationRequestRecord().ReadJson(j, o); }

const Record<UpdateKitchenStationRequest>& UpdateKitchenStationRequestRecord() {
  // Name is optional here, unlike in the create body, so that a partial update can leave it out. A
  // new field needs std::optional in the struct together with kOmitNull here, or an absent key
  // would look like a request to store an empty value.
  static const Record<UpdateKitchenStationRequest> r(nullptr, {
      JsonKey<&UpdateKitchenStationRequest::Name>("name", kOmitNull),
      JsonKey<&UpdateKitchenStationRequest::Description>("description", kOmitNull),
      JsonKey<&UpdateKitchenStationRequest::Color>("color", kOmitNull),
      JsonKey<&UpdateKitchenStationRequest::DisplayOrder>("displayOrder", kOmitNull),
      JsonKey<&UpdateKitchenStationRequest::IsActive>("isActive", kOmitNull),
  });
  return r;
}

// A body with only IsActive set to false becomes {"isActive":false}: false is a value, not null,
// so it is written while the unset members are left out.
Json ToJson(const UpdateKitchenStationRequest& o) { return UpdateKitchenStationRequestRecord().ToJson(o); }
void ReadJson(const Json& j, UpdateKitchenStationRequest& o) { UpdateKitchenStationRequestRecord().ReadJson(j, o); }

const Record<CreateKitchenRoutingRuleRequest>& CreateKitchenRoutingRuleRequestRecord() {
  // Priority and IsActive stay optional because KitchenRoutingRule has its own defaults, 100 and
  // true. A plain integer would make a missing priority look the same as an explicit 0.
  static const Record<CreateKitchenRoutingRuleRequest> r(nullptr, {
      JsonKey<&CreateKitchenRoutingRuleRequest::StationID>("stationId"),
      JsonKey<&CreateKitchenRoutingRuleRequest::ProductID>("productId", kOmitNull),
      JsonKey<&CreateKitchenRoutingRuleRequest::CategoryID>("categoryId", kOmitNull),
      JsonKey<&CreateKitchenRoutingRuleRequest::CategoryIDs>("categoryIds", kOmitNull),
      JsonKey<&CreateKitchenRoutingRuleRequest::Excluded>("excluded", kOmitNull),
      JsonKey<&CreateKitchenRoutingRuleRequest::Priority>("priority", kOmitNull),
      JsonKey<&CreateKitchenRoutingRuleRequest::IsActive>("isActive", kOmitNull),
  });
  return r;
}

Json ToJson(const CreateKitchenRoutingRuleRequest& o) { return CreateKitchenRoutingRuleRequestRecord().ToJson(o); }
void ReadJson(const Json& j, CreateKitchenRoutingRuleRequest& o) { CreateKitchenRoutingRuleRequestRecord().ReadJson(j, o); }

const Record<UpdateKitchenRoutingRuleRequest>& UpdateKitchenRoutingRuleRequestRecord() {
  // CategoryIDs is an optional list, which gives it two distinct empty forms: no key means no
  // change to the list, while "categoryIds":[] carries an empty list.
  static const Record<UpdateKitchenRoutingRuleRequest> r(nullptr, {
      JsonKey<&UpdateKitchenRoutingRuleRequest::StationID>("stationId", kOmitNull),
      JsonKey<&UpdateKitchenRoutingRuleRequest::ProductID>("productId", kOmitNull),
      JsonKey<&UpdateKitchenRoutingRuleRequest::CategoryID>("categoryId", kOmitNull),
      JsonKey<&UpdateKitchenRoutingRuleRequest::CategoryIDs>("categoryIds", kOmitNull),
      JsonKey<&UpdateKitchenRoutingRuleRequest::Excluded>("excluded", kOmitNull),
      JsonKey<&UpdateKitchenRoutingRuleRequest::Priority>("priority", kOmitNull),
      JsonKey<&UpdateKitchenRoutingRuleRequest::IsActive>("isActive", kOmitNull),
  });
  return r;
}

Json ToJson(const UpdateKitchenRoutingRuleRequest& o) { return UpdateKitchenRoutingRuleRequestRecord().ToJson(o); }
void ReadJson(const Json& j, UpdateKitchenRoutingRuleRequest& o) { UpdateKitchenRoutingRuleRequestRecord().ReadJson(j, o); }

const Record<UpdateKitchenTicketStatusRequest>& UpdateKitchenTicketStatusRequestRecord() {
  // Status is passed on as free text and is not compared here with the kKitchenTicketStatus
  // values. ActorID may be absent, matching the optional LastActorID on the ticket.
  static const Record<UpdateKitchenTicketStatusRequest> r(nullptr, {
      JsonKey<&UpdateKitchenTicketStatusRequest::Status>("status"),
      JsonKey<&UpdateKitchenTicketStatusRequest::ActorID>("actorId", kOmitNull),
  });
  return r;
}

Json ToJson(const UpdateKitchenTicketStatusRequest& o) { return UpdateKitchenTicketStatusRequestRecord().ToJson(o); }
void ReadJson(const Json& j, UpdateKitchenTicketStatusRequest& o) { UpdateKitchenTicketStatusRequestRecord().ReadJson(j, o); }

const Record<UpdateKitchenDisplayTicketStatusRequest>& UpdateKitchenDisplayTicketStatusRequestRecord() {
  // Revision is a plain integer, so a body without it reads as 0 and cannot be told from one that
  // sends 0. KitchenTicket revisions start at 1 by default.
  static const Record<UpdateKitchenDisplayTicketStatusRequest> r(nullptr, {
      JsonKey<&UpdateKitchenDisplayTicketStatusRequest::Status>("status"),
      JsonKey<&UpdateKitchenDisplayTicketStatusRequest::Revision>("revision"),
  });
  return r;
}

Json ToJson(const UpdateKitchenDisplayTicketStatusRequest& o) { return UpdateKitchenDisplayTicketStatusRequestRecord().ToJson(o); }
void ReadJson(const Json& j, UpdateKitchenDisplayTicketStatusRequest& o) { UpdateKitchenDisplayTicketStatusRequestRecord().ReadJson(j, o); }

const Record<CreateKitchenDisplayDeviceRequest>& CreateKitchenDisplayDeviceRequestRecord() {
  static const Record<CreateKitchenDisplayDeviceRequest> r(nullptr, {
      JsonKey<&CreateKitchenDisplayDeviceRequest::Name>("name"),
      JsonKey<&CreateKitchenDisplayDeviceRequest::StationID>("stationId"),
  });
  return r;
}

Json ToJson(const CreateKitchenDisplayDeviceRequest& o) { return CreateKitchenDisplayDeviceRequestRecord().ToJson(o); }
void ReadJson(const Json& j, CreateKitchenDisplayDeviceRequest& o) { CreateKitchenDisplayDeviceRequestRecord().ReadJson(j, o); }

const Record<UpdateKitchenDisplayDeviceRequest>& UpdateKitchenDisplayDeviceRequestRecord() {
  // Both keys are optional, so a screen can be renamed without naming its station, or moved to
  // another station without resending its name.
  static const Record<UpdateKitchenDisplayDeviceRequest> r(nullptr, {
      JsonKey<&UpdateKitchenDisplayDeviceRequest::Name>("name", kOmitNull),
      JsonKey<&UpdateKitchenDisplayDeviceRequest::StationID>("stationId", kOmitNull),
  });
  return r;
}

Json ToJson(const UpdateKitchenDisplayDeviceRequest& o) { return UpdateKitchenDisplayDeviceRequestRecord().ToJson(o); }
void ReadJson(const Json& j, UpdateKitchenDisplayDeviceRequest& o) { UpdateKitchenDisplayDeviceRequestRecord().ReadJson(j, o); }

const Record<ClaimKitchenDisplayPairingRequest>& ClaimKitchenDisplayPairingRequestRecord() {
  static const Record<ClaimKitchenDisplayPairingRequest> r(nullptr, {
      JsonKey<&ClaimKitchenDisplayPairingRequest::Code>("code"),
  });
  return r;
}

Json ToJson(const ClaimKitchenDisplayPairingRequest& o) { return ClaimKitchenDisplayPairingRequestRecord().ToJson(o); }
void ReadJson(const Json& j, ClaimKitchenDisplayPairingRequest& o) { ClaimKitchenDisplayPairingRequestRecord().ReadJson(j, o); }

const Record<ClaimKOTJobsRequest>& ClaimKOTJobsRequestRecord() {
  // Absent printerIds and limit read as an empty list and 0, the same as when sent that way, so
  // the claiming code has to give those two values a meaning.
  static const Record<ClaimKOTJobsRequest> r(nullptr, {
      JsonKey<&ClaimKOTJobsRequest::WorkerID>("workerId"),
      JsonKey<&ClaimKOTJobsRequest::PrinterIDs>("printerIds"),
      JsonKey<&ClaimKOTJobsRequest::Limit>("limit"),
  });
  return r;
}

Json ToJson(const ClaimKOTJobsRequest& o) { return ClaimKOTJobsRequestRecord().ToJson(o); }
void ReadJson(const Json& j, ClaimKOTJobsRequest& o) { ClaimKOTJobsRequestRecord().ReadJson(j, o); }

const Record<CompleteKOTJobRequest>& CompleteKOTJobRequestRecord() {
  // Status holds the worker's reported outcome, which is not quite the set of stored job statuses:
  // "released" can be reported but has no kKOTJobStatus constant. Error is plain text, so a report
  // without that key gives an empty string.
  static const Record<CompleteKOTJobRequest> r(nullptr, {
      JsonKey<&CompleteKOTJobRequest::WorkerID>("workerId"),
      JsonKey<&CompleteKOTJobRequest::LeaseToken>("leaseToken"),
      JsonKey<&CompleteKOTJobRequest::Status>("status"),
      JsonKey<&CompleteKOTJobRequest::Error>("error"),
  });
  return r;
}

Json ToJson(const CompleteKOTJobRequest& o) { return CompleteKOTJobRequestRecord().ToJson(o); }
void ReadJson(const Json& j, CompleteKOTJobRequest& o) { CompleteKOTJobRequestRecord().ReadJson(j, o); }

const Record<RetryKOTJobRequest>& RetryKOTJobRequestRecord() {
  static const Record<RetryKOTJobRequest> r(nullptr, {
      JsonKey<&RetryKOTJobRequest::Reason>("reason"),
  });
  return r;
}

Json ToJson(const RetryKOTJobRequest& o) { return RetryKOTJobRequestRecord().ToJson(o); }
void ReadJson(const Json& j, RetryKOTJobRequest& o) { RetryKOTJobRequestRecord().ReadJson(j, o); }

const Record<ReprintKOTJobRequest>& ReprintKOTJobRequestRecord() {
  // Both keys are plain, so a missing idempotencyKey arrives as an empty string. Code that uses it
  // to recognise repeated requests must treat empty as no key, or unrelated reprints would appear
  // to share one.
  static const Record<ReprintKOTJobRequest> r(nullptr, {
      JsonKey<&ReprintKOTJobRequest::Reason>("reason"),
      JsonKey<&ReprintKOTJobRequest::IdempotencyKey>("idempotencyKey"),
  });
  return r;
}

Json ToJson(const ReprintKOTJobRequest& o) { return ReprintKOTJobRequestRecord().ToJson(o); }
void ReadJson(const Json& j, ReprintKOTJobRequest& o) { ReprintKOTJobRequestRecord().ReadJson(j, o); }

}  // namespace pos::model
