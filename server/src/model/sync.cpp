/*
 * Maps catalogue sync progress and the push state of daily sales reports between structs, database
 * rows and JSON. Both types follow one pattern: a Record lists the fields, and the table, SQL
 * texts, row decoding, bound values and JSON are derived from it in that order. Neither has an ID
 * of its own; a row is identified by its license together with a second key column.
 */
#include "model/sync.h"

#include "model/fields.h"
#include "model/record.h"
#include "util/ids.h"

namespace pos::model {

// Adds no index beyond the primary key, which already leads with license_id and so serves lookups
// by account.
const db::TableDef& SyncStateTable() {
  static const db::TableDef t = SyncStateRecord().Declare();
  return t;
}

// Two columns are marked Pk() and form one composite key, so license 7 has one row per entity type
// and a separate pulled version for each. LastPulledVersion starts at 0 both in the struct and in
// the column default.
const Record<SyncState>& SyncStateRecord() {
  static const Record<SyncState> r("sync_states",
                                   {
                                       Col<&SyncState::LicenseID>("license_id", "licenseId").Type("integer").Pk(),
                                       Col<&SyncState::EntityType>("entity_type", "entityType").Type("text").Pk(),
                                       Col<&SyncState::LastPulledVersion>("last_pulled_version", "lastPulledVersion")
                                           .Type("integer")
                                           .NotNull()
                                           .Default("0"),
                                       Col<&SyncState::LastPushedAt>("last_pushed_at", "lastPushedAt").Type("datetime"),
                                       Col<&SyncState::LastSyncedAt>("last_synced_at", "lastSyncedAt").Type("datetime"),
                                       Col<&SyncState::LastError>("last_error", "lastError").Type("text"),
                                   });
  return r;
}

const char* const kSyncStateColumns = SyncStateRecord().Columns().c_str();
const char* const kSyncStateInsert = SyncStateRecord().Insert().c_str();
SyncState SyncStateFromRow(const db::Row& r, int offset) { return SyncStateRecord().FromRow(r, offset); }
// No column here is marked kNewID or kStamp, so nothing is filled in from now; the caller sets the
// key and the times.
db::Params SyncStateParams(SyncState& o, Time now) { return SyncStateRecord().Params(o, now); }
Json ToJson(const SyncState& o) { return SyncStateRecord().ToJson(o); }
void ReadJson(const Json& j, SyncState& o) { SyncStateRecord().ReadJson(j, o); }
SyncState SyncStateFromJson(const Json& j) {
  SyncState o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& SalesReportStateTable() {
  static const db::TableDef t = SalesReportStateRecord().Declare();
  return t;
}

// Keyed by license and business date, so a repeated report for the same day updates a row instead
// of adding one. The two hashes decide whether a day is dirty: with PayloadHash "b2" and
// LastPushedHash "a1" there is something to send, and once both are "b2" there is not. The attempt
// and push times are optional, so a day never tried differs from one tried without success.
const Record<SalesReportState>& SalesReportStateRecord() {
  static const Record<SalesReportState> r(
      "sales_report_states",
      {
          Col<&SalesReportState::LicenseID>("license_id", "licenseId").Type("integer").Pk(),
          Col<&SalesReportState::BusinessDate>("business_date", "businessDate").Type("text").Pk(),
          Col<&SalesReportState::PayloadHash>("payload_hash", "payloadHash").Type("text").NotNull().Default("''"),
          Col<&SalesReportState::LastPushedHash>("last_pushed_hash", "lastPushedHash")
              .Type("text")
              .NotNull()
              .Default("''"),
          Col<&SalesReportState::LastAttemptAt>("last_attempt_at", "lastAttemptAt", kOmitNull).Type("datetime"),
          Col<&SalesReportState::LastPushedAt>("last_pushed_at", "lastPushedAt", kOmitNull).Type("datetime"),
          Col<&SalesReportState::LastError>("last_error", "lastError").Type("text"),
          Col<&SalesReportState::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
      });
  return r;
}

const char* const kSalesReportStateColumns = SalesReportStateRecord().Columns().c_str();
const char* const kSalesReportStateInsert = SalesReportStateRecord().Insert().c_str();
SalesReportState SalesReportStateFromRow(const db::Row& r, int offset) { return SalesReportStateRecord().FromRow(r, offset); }
// Only UpdatedAt is stamped, and only when zero, so saving a loaded state again needs a new time
// set by the caller.
db::Params SalesReportStateParams(SalesReportState& o, Time now) { return SalesReportStateRecord().Params(o, now); }
Json ToJson(const SalesReportState& o) { return SalesReportStateRecord().ToJson(o); }
void ReadJson(const Json& j, SalesReportState& o) { SalesReportStateRecord().ReadJson(j, o); }
SalesReportState SalesReportStateFromJson(const Json& j) {
  SalesReportState o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
