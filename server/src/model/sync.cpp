#include "model/sync.h"

#include "model/fields.h"
#include "model/record.h"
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

const Record<SyncState>& SyncStateRecord() {
  static const Record<SyncState> r("sync_states", {
      Col<&SyncState::LicenseID>("license_id", "licenseId"),
      Col<&SyncState::EntityType>("entity_type", "entityType"),
      Col<&SyncState::LastPulledVersion>("last_pulled_version", "lastPulledVersion"),
      Col<&SyncState::LastPushedAt>("last_pushed_at", "lastPushedAt"),
      Col<&SyncState::LastSyncedAt>("last_synced_at", "lastSyncedAt"),
      Col<&SyncState::LastError>("last_error", "lastError"),
  });
  return r;
}

const char* const kSyncStateColumns = SyncStateRecord().Columns().c_str();
const char* const kSyncStateInsert = SyncStateRecord().Insert().c_str();
SyncState SyncStateFromRow(const db::Row& r, int offset) { return SyncStateRecord().FromRow(r, offset); }
db::Params SyncStateParams(SyncState& o, Time now) { return SyncStateRecord().Params(o, now); }
Json ToJson(const SyncState& o) { return SyncStateRecord().ToJson(o); }
void ReadJson(const Json& j, SyncState& o) { SyncStateRecord().ReadJson(j, o); }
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

const Record<SalesReportState>& SalesReportStateRecord() {
  static const Record<SalesReportState> r("sales_report_states", {
      Col<&SalesReportState::LicenseID>("license_id", "licenseId"),
      Col<&SalesReportState::BusinessDate>("business_date", "businessDate"),
      Col<&SalesReportState::PayloadHash>("payload_hash", "payloadHash"),
      Col<&SalesReportState::LastPushedHash>("last_pushed_hash", "lastPushedHash"),
      Col<&SalesReportState::LastAttemptAt>("last_attempt_at", "lastAttemptAt", kOmitNull),
      Col<&SalesReportState::LastPushedAt>("last_pushed_at", "lastPushedAt", kOmitNull),
      Col<&SalesReportState::LastError>("last_error", "lastError"),
      Col<&SalesReportState::UpdatedAt>("updated_at", "updatedAt", kStamp),
  });
  return r;
}

const char* const kSalesReportStateColumns = SalesReportStateRecord().Columns().c_str();
const char* const kSalesReportStateInsert = SalesReportStateRecord().Insert().c_str();
SalesReportState SalesReportStateFromRow(const db::Row& r, int offset) { return SalesReportStateRecord().FromRow(r, offset); }
db::Params SalesReportStateParams(SalesReportState& o, Time now) { return SalesReportStateRecord().Params(o, now); }
Json ToJson(const SalesReportState& o) { return SalesReportStateRecord().ToJson(o); }
void ReadJson(const Json& j, SalesReportState& o) { SalesReportStateRecord().ReadJson(j, o); }
SalesReportState SalesReportStateFromJson(const Json& j) {
  SalesReportState o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
