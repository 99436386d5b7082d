#include "model/kitchen_requests.h"

#include "model/fields.h"
#include "util/ids.h"

namespace pos::model {

Json ToJson(const CreateKitchenStationRequest& o) {
  Json j = Json::object();
  j["name"] = o.Name;
  if (o.Description) j["description"] = *o.Description;
  if (o.Color) j["color"] = *o.Color;
  if (o.DisplayOrder) j["displayOrder"] = *o.DisplayOrder;
  if (o.IsActive) j["isActive"] = *o.IsActive;
  return j;
}

void ReadJson(const Json& j, CreateKitchenStationRequest& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "name", o.Name);
  ReadField(j, "description", o.Description);
  ReadField(j, "color", o.Color);
  ReadField(j, "displayOrder", o.DisplayOrder);
  ReadField(j, "isActive", o.IsActive);
}

Json ToJson(const UpdateKitchenStationRequest& o) {
  Json j = Json::object();
  if (o.Name) j["name"] = *o.Name;
  if (o.Description) j["description"] = *o.Description;
  if (o.Color) j["color"] = *o.Color;
  if (o.DisplayOrder) j["displayOrder"] = *o.DisplayOrder;
  if (o.IsActive) j["isActive"] = *o.IsActive;
  return j;
}

void ReadJson(const Json& j, UpdateKitchenStationRequest& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "name", o.Name);
  ReadField(j, "description", o.Description);
  ReadField(j, "color", o.Color);
  ReadField(j, "displayOrder", o.DisplayOrder);
  ReadField(j, "isActive", o.IsActive);
}

Json ToJson(const CreateKitchenRoutingRuleRequest& o) {
  Json j = Json::object();
  j["stationId"] = o.StationID;
  if (o.ProductID) j["productId"] = *o.ProductID;
  if (o.CategoryID) j["categoryId"] = *o.CategoryID;
  if (o.CategoryIDs) j["categoryIds"] = ToJson(*o.CategoryIDs);
  if (o.Excluded) j["excluded"] = *o.Excluded;
  if (o.Priority) j["priority"] = *o.Priority;
  if (o.IsActive) j["isActive"] = *o.IsActive;
  return j;
}

void ReadJson(const Json& j, CreateKitchenRoutingRuleRequest& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "stationId", o.StationID);
  ReadField(j, "productId", o.ProductID);
  ReadField(j, "categoryId", o.CategoryID);
  ReadField(j, "categoryIds", o.CategoryIDs);
  ReadField(j, "excluded", o.Excluded);
  ReadField(j, "priority", o.Priority);
  ReadField(j, "isActive", o.IsActive);
}

Json ToJson(const UpdateKitchenRoutingRuleRequest& o) {
  Json j = Json::object();
  if (o.StationID) j["stationId"] = *o.StationID;
  if (o.ProductID) j["productId"] = *o.ProductID;
  if (o.CategoryID) j["categoryId"] = *o.CategoryID;
  if (o.CategoryIDs) j["categoryIds"] = ToJson(*o.CategoryIDs);
  if (o.Excluded) j["excluded"] = *o.Excluded;
  if (o.Priority) j["priority"] = *o.Priority;
  if (o.IsActive) j["isActive"] = *o.IsActive;
  return j;
}

void ReadJson(const Json& j, UpdateKitchenRoutingRuleRequest& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "stationId", o.StationID);
  ReadField(j, "productId", o.ProductID);
  ReadField(j, "categoryId", o.CategoryID);
  ReadField(j, "categoryIds", o.CategoryIDs);
  ReadField(j, "excluded", o.Excluded);
  ReadField(j, "priority", o.Priority);
  ReadField(j, "isActive", o.IsActive);
}

Json ToJson(const UpdateKitchenTicketStatusRequest& o) {
  Json j = Json::object();
  j["status"] = o.Status;
  if (o.ActorID) j["actorId"] = *o.ActorID;
  return j;
}

void ReadJson(const Json& j, UpdateKitchenTicketStatusRequest& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "status", o.Status);
  ReadField(j, "actorId", o.ActorID);
}

Json ToJson(const UpdateKitchenDisplayTicketStatusRequest& o) {
  Json j = Json::object();
  j["status"] = o.Status;
  j["revision"] = o.Revision;
  return j;
}

void ReadJson(const Json& j, UpdateKitchenDisplayTicketStatusRequest& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "status", o.Status);
  ReadField(j, "revision", o.Revision);
}

Json ToJson(const CreateKitchenDisplayDeviceRequest& o) {
  Json j = Json::object();
  j["name"] = o.Name;
  j["stationId"] = o.StationID;
  return j;
}

void ReadJson(const Json& j, CreateKitchenDisplayDeviceRequest& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "name", o.Name);
  ReadField(j, "stationId", o.StationID);
}

Json ToJson(const UpdateKitchenDisplayDeviceRequest& o) {
  Json j = Json::object();
  if (o.Name) j["name"] = *o.Name;
  if (o.StationID) j["stationId"] = *o.StationID;
  return j;
}

void ReadJson(const Json& j, UpdateKitchenDisplayDeviceRequest& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "name", o.Name);
  ReadField(j, "stationId", o.StationID);
}

Json ToJson(const ClaimKitchenDisplayPairingRequest& o) {
  Json j = Json::object();
  j["code"] = o.Code;
  return j;
}

void ReadJson(const Json& j, ClaimKitchenDisplayPairingRequest& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "code", o.Code);
}

Json ToJson(const ClaimKOTJobsRequest& o) {
  Json j = Json::object();
  j["workerId"] = o.WorkerID;
  j["printerIds"] = ToJson(o.PrinterIDs);
  j["limit"] = o.Limit;
  return j;
}

void ReadJson(const Json& j, ClaimKOTJobsRequest& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "workerId", o.WorkerID);
  ReadField(j, "printerIds", o.PrinterIDs);
  ReadField(j, "limit", o.Limit);
}

Json ToJson(const CompleteKOTJobRequest& o) {
  Json j = Json::object();
  j["workerId"] = o.WorkerID;
  j["leaseToken"] = o.LeaseToken;
  j["status"] = o.Status;
  j["error"] = o.Error;
  return j;
}

void ReadJson(const Json& j, CompleteKOTJobRequest& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "workerId", o.WorkerID);
  ReadField(j, "leaseToken", o.LeaseToken);
  ReadField(j, "status", o.Status);
  ReadField(j, "error", o.Error);
}

Json ToJson(const RetryKOTJobRequest& o) {
  Json j = Json::object();
  j["reason"] = o.Reason;
  return j;
}

void ReadJson(const Json& j, RetryKOTJobRequest& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "reason", o.Reason);
}

Json ToJson(const ReprintKOTJobRequest& o) {
  Json j = Json::object();
  j["reason"] = o.Reason;
  j["idempotencyKey"] = o.IdempotencyKey;
  return j;
}

void ReadJson(const Json& j, ReprintKOTJobRequest& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "reason", o.Reason);
  ReadField(j, "idempotencyKey", o.IdempotencyKey);
}

}  // namespace pos::model
