#include "model/sync.h"

#include "model/fields.h"
#include "util/ids.h"

namespace pos::model {

const db::TableDef& SyncStateTable() {
  static const db::TableDef t = db::Table("sync_states")
      .Col("license_id", "integer").Pk()
      .Col("entity_type", "text").Pk()
      .Col("last_pulled_version", "integer").NotNull().Default("0")
      .Col("last_pushed_at", "datetime")
      .Col("last_synced_at", "datetime")
      .Col("last_error", "text");
  return t;
}

const char* const kSyncStateColumns =
    "license_id, entity_type, last_pulled_version, last_pushed_at, last_synced_at, last_error";
const char* const kSyncStateInsert =
    "INSERT INTO sync_states ("
    "license_id, entity_type, last_pulled_version, last_pushed_at, last_synced_at, last_error) VALUES ("
    "?, ?, ?, ?, ?, ?)";

SyncState SyncStateFromRow(const db::Row& r, int offset) {
  SyncState o;
  o.LicenseID = r.Int(offset);
  o.EntityType = r.Text(offset + 1);
  o.LastPulledVersion = r.Int(offset + 2);
  o.LastPushedAt = r.TimeAt(offset + 3);
  o.LastSyncedAt = r.TimeAt(offset + 4);
  o.LastError = r.Text(offset + 5);
  return o;
}

db::Params SyncStateParams(SyncState& o) {
  return {
      o.LicenseID,
      o.EntityType,
      o.LastPulledVersion,
      o.LastPushedAt,
      o.LastSyncedAt,
      o.LastError,
  };
}

Json ToJson(const SyncState& o) {
  Json j = Json::object();
  j["licenseId"] = o.LicenseID;
  j["entityType"] = o.EntityType;
  j["lastPulledVersion"] = o.LastPulledVersion;
  j["lastPushedAt"] = FormatRFC3339(o.LastPushedAt);
  j["lastSyncedAt"] = FormatRFC3339(o.LastSyncedAt);
  j["lastError"] = o.LastError;
  return j;
}

void ReadJson(const Json& j, SyncState& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "entityType", o.EntityType);
  ReadField(j, "lastPulledVersion", o.LastPulledVersion);
  ReadField(j, "lastPushedAt", o.LastPushedAt);
  ReadField(j, "lastSyncedAt", o.LastSyncedAt);
  ReadField(j, "lastError", o.LastError);
}

SyncState SyncStateFromJson(const Json& j) {
  SyncState o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& SalesReportStateTable() {
  static const db::TableDef t = db::Table("sales_report_states")
      .Col("license_id", "integer").Pk()
      .Col("business_date", "text").Pk()
      .Col("payload_hash", "text").NotNull().Default("''")
      .Col("last_pushed_hash", "text").NotNull().Default("''")
      .Col("last_attempt_at", "datetime")
      .Col("last_pushed_at", "datetime")
      .Col("last_error", "text")
      .Col("updated_at", "datetime");
  return t;
}

const char* const kSalesReportStateColumns =
    "license_id, business_date, payload_hash, last_pushed_hash, last_attempt_at, last_pushed_at, "
    "last_error, updated_at";
const char* const kSalesReportStateInsert =
    "INSERT INTO sales_report_states ("
    "license_id, business_date, payload_hash, last_pushed_hash, last_attempt_at, last_pushed_at, "
    "last_error, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";

SalesReportState SalesReportStateFromRow(const db::Row& r, int offset) {
  SalesReportState o;
  o.LicenseID = r.Int(offset);
  o.BusinessDate = r.Text(offset + 1);
  o.PayloadHash = r.Text(offset + 2);
  o.LastPushedHash = r.Text(offset + 3);
  o.LastAttemptAt = r.OptTime(offset + 4);
  o.LastPushedAt = r.OptTime(offset + 5);
  o.LastError = r.Text(offset + 6);
  o.UpdatedAt = r.TimeAt(offset + 7);
  return o;
}

db::Params SalesReportStateParams(SalesReportState& o) {
  const Time now = Now();
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.LicenseID,
      o.BusinessDate,
      o.PayloadHash,
      o.LastPushedHash,
      o.LastAttemptAt,
      o.LastPushedAt,
      o.LastError,
      o.UpdatedAt,
  };
}

Json ToJson(const SalesReportState& o) {
  Json j = Json::object();
  j["licenseId"] = o.LicenseID;
  j["businessDate"] = o.BusinessDate;
  j["payloadHash"] = o.PayloadHash;
  j["lastPushedHash"] = o.LastPushedHash;
  if (o.LastAttemptAt) j["lastAttemptAt"] = FormatRFC3339(*o.LastAttemptAt);
  if (o.LastPushedAt) j["lastPushedAt"] = FormatRFC3339(*o.LastPushedAt);
  j["lastError"] = o.LastError;
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  return j;
}

void ReadJson(const Json& j, SalesReportState& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "businessDate", o.BusinessDate);
  ReadField(j, "payloadHash", o.PayloadHash);
  ReadField(j, "lastPushedHash", o.LastPushedHash);
  ReadField(j, "lastAttemptAt", o.LastAttemptAt);
  ReadField(j, "lastPushedAt", o.LastPushedAt);
  ReadField(j, "lastError", o.LastError);
  ReadField(j, "updatedAt", o.UpdatedAt);
}

SalesReportState SalesReportStateFromJson(const Json& j) {
  SalesReportState o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
