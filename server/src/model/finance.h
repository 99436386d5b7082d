#pragma once
// Financial commits of companion devices: the origin ledger, the feed import and locations.
// These records are not served over the API and have no JSON form.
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

// One accepted financial commit of a companion device (ID is the local acceptance sequence).
struct FinancialOriginLedger {
  int64_t ID = 0;
  std::string CommitID;
  int64_t LicenseID = 0;
  std::string OriginDeviceID;
  int64_t OriginDeviceSequence = 0;
  std::string IdempotencyKey;
  std::string PreviousCommitHash;
  std::string PayloadHash;
  int64_t SchemaVersion = 0;
  std::string EventType;
  std::string BusinessDate;
  Time OccurredAt{};
  std::string EnvelopeJSON;
  int64_t CompanionLicenseID = 0;
  std::string FirstAcceptedTransport;
  Time AppliedAt{};
  std::optional<Time> CloudPublishedAt;
  std::optional<Time> CloudAcceptedAt;
  std::optional<int64_t> CloudServerSequence;
  int64_t CloudPublishAttempts = 0;
  std::string CloudPublishLastError;
  Time CreatedAt{};
};

const db::TableDef& FinancialOriginLedgerTable();
const Record<FinancialOriginLedger>& FinancialOriginLedgerRecord();  // its fields; everything below derives from them
extern const char* const kFinancialOriginLedgerColumns;  // 22 columns, in table order
inline constexpr int kFinancialOriginLedgerColumnCount = 22;
extern const char* const kFinancialOriginLedgerInsert;
FinancialOriginLedger FinancialOriginLedgerFromRow(const db::Row& r, int offset = 0);
// Values for kFinancialOriginLedgerColumns, in order; fills CreatedAt when zero.
db::Params FinancialOriginLedgerParams(FinancialOriginLedger& o, Time now);

// The financial feed cursor of one account.
struct FinancialImportState {
  int64_t LicenseID = 0;
  std::string ConsumerDeviceID;
  int64_t LastServerSequence = 0;
  std::string LastCommitID;
  std::string LastPayloadHash;
  std::optional<Time> LastSyncedAt;
  std::optional<Time> LastAckedAt;
  std::string LastError;
  Time CreatedAt{};
  Time UpdatedAt{};
};

const db::TableDef& FinancialImportStateTable();
const Record<FinancialImportState>& FinancialImportStateRecord();  // its fields; everything below derives from them
extern const char* const kFinancialImportStateColumns;  // 10 columns, in table order
inline constexpr int kFinancialImportStateColumnCount = 10;
extern const char* const kFinancialImportStateInsert;
FinancialImportState FinancialImportStateFromRow(const db::Row& r, int offset = 0);
// Values for kFinancialImportStateColumns, in order; fills CreatedAt and UpdatedAt when they are zero.
db::Params FinancialImportStateParams(FinancialImportState& o, Time now);

// One commit taken from the financial feed.
struct FinancialImportLedger {
  std::string CommitID;
  int64_t LicenseID = 0;
  int64_t ServerSequence = 0;
  std::string OriginDeviceID;
  int64_t OriginDeviceSequence = 0;
  std::string IdempotencyKey;
  std::string PreviousCommitHash;
  std::string PayloadHash;
  int64_t SchemaVersion = 0;
  std::string EventType;
  std::string BusinessDate;
  Time OccurredAt{};
  std::string EnvelopeJSON;
  Time ImportedAt{};
  Time CreatedAt{};
};

const db::TableDef& FinancialImportLedgerTable();
const Record<FinancialImportLedger>& FinancialImportLedgerRecord();  // its fields; everything below derives from them
extern const char* const kFinancialImportLedgerColumns;  // 15 columns, in table order
inline constexpr int kFinancialImportLedgerColumnCount = 15;
extern const char* const kFinancialImportLedgerInsert;
FinancialImportLedger FinancialImportLedgerFromRow(const db::Row& r, int offset = 0);
// Values for kFinancialImportLedgerColumns, in order; fills CreatedAt when zero.
db::Params FinancialImportLedgerParams(FinancialImportLedger& o, Time now);

// Where an imported bill was taken.
struct FinancialSaleLocation {
  std::string BillID;
  int64_t LicenseID = 0;
  std::string OriginDeviceID;
  double Latitude = 0;
  double Longitude = 0;
  double AccuracyMeters = 0;
  Time CapturedAt{};
  std::string PermissionState;
  std::string Provider;
  std::string FinancialCommitID;
  Time CreatedAt{};
};

const db::TableDef& FinancialSaleLocationTable();
const Record<FinancialSaleLocation>& FinancialSaleLocationRecord();  // its fields; everything below derives from them
extern const char* const kFinancialSaleLocationColumns;  // 11 columns, in table order
inline constexpr int kFinancialSaleLocationColumnCount = 11;
extern const char* const kFinancialSaleLocationInsert;
FinancialSaleLocation FinancialSaleLocationFromRow(const db::Row& r, int offset = 0);
// Values for kFinancialSaleLocationColumns, in order; fills CreatedAt when zero.
db::Params FinancialSaleLocationParams(FinancialSaleLocation& o, Time now);

// Where a correction of an imported bill was made.
struct FinancialCorrectionLocation {
  std::string CorrectionID;
  std::string OriginalBillID;
  int64_t LicenseID = 0;
  std::string OriginDeviceID;
  std::string EventType;
  double Latitude = 0;
  double Longitude = 0;
  double AccuracyMeters = 0;
  Time CapturedAt{};
  std::string PermissionState;
  std::string Provider;
  std::string FinancialCommitID;
  Time CreatedAt{};
};

const db::TableDef& FinancialCorrectionLocationTable();
const Record<FinancialCorrectionLocation>& FinancialCorrectionLocationRecord();  // its fields; everything below derives from them
extern const char* const kFinancialCorrectionLocationColumns;  // 13 columns, in table order
inline constexpr int kFinancialCorrectionLocationColumnCount = 13;
extern const char* const kFinancialCorrectionLocationInsert;
FinancialCorrectionLocation FinancialCorrectionLocationFromRow(const db::Row& r, int offset = 0);
// Values for kFinancialCorrectionLocationColumns, in order; fills CreatedAt when zero.
db::Params FinancialCorrectionLocationParams(FinancialCorrectionLocation& o, Time now);

}  // namespace pos::model
