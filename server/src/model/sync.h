#pragma once
// Catalogue sync and sales report state.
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

// The catalogue sync state of one account and entity type.
struct SyncState {
  int64_t LicenseID = 0;
  std::string EntityType;
  int64_t LastPulledVersion = 0;
  Time LastPushedAt{};
  Time LastSyncedAt{};
  std::string LastError;
};

const db::TableDef& SyncStateTable();
const Record<SyncState>& SyncStateRecord();  // its fields; everything below derives from them
extern const char* const kSyncStateColumns;  // 6 columns, in table order
inline constexpr int kSyncStateColumnCount = 6;
extern const char* const kSyncStateInsert;
SyncState SyncStateFromRow(const db::Row& r, int offset = 0);
// Values for kSyncStateColumns, in order.
db::Params SyncStateParams(SyncState& o, Time now);
Json ToJson(const SyncState& o);
void ReadJson(const Json& j, SyncState& o);
SyncState SyncStateFromJson(const Json& j);

// What was sent of one business day's sales report; dirty while PayloadHash differs from
// LastPushedHash.
struct SalesReportState {
  int64_t LicenseID = 0;
  std::string BusinessDate;
  std::string PayloadHash;
  std::string LastPushedHash;
  std::optional<Time> LastAttemptAt;
  std::optional<Time> LastPushedAt;
  std::string LastError;
  Time UpdatedAt{};
};

const db::TableDef& SalesReportStateTable();
const Record<SalesReportState>& SalesReportStateRecord();  // its fields; everything below derives from them
extern const char* const kSalesReportStateColumns;  // 8 columns, in table order
inline constexpr int kSalesReportStateColumnCount = 8;
extern const char* const kSalesReportStateInsert;
SalesReportState SalesReportStateFromRow(const db::Row& r, int offset = 0);
// Values for kSalesReportStateColumns, in order; fills UpdatedAt when zero.
db::Params SalesReportStateParams(SalesReportState& o, Time now);
Json ToJson(const SalesReportState& o);
void ReadJson(const Json& j, SalesReportState& o);
SalesReportState SalesReportStateFromJson(const Json& j);

}  // namespace pos::model
