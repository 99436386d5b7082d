/*
 * Describes five tables for financial commits, their import state and their locations. For each, a
 * record lists the columns once, and the table definition, SQL texts, row reader and parameter
 * list derive from that list, so its order governs all of them. Every column passes nullptr as its
 * JSON name, which keeps these records out of JSON. None of the tables declares a foreign key, so
 * the database does not check that a commit or bill ID stored here refers to an existing row.
 */
#include "model/finance.h"

#include "model/fields.h"
#include "model/record.h"
#include "util/ids.h"

namespace pos::model {

// Uses the record defined further down, which works because the header declares it and its static
// is built on first use.
const db::TableDef& FinancialOriginLedgerTable() {
  // The two unique indexes guard against accepting a commit twice. For one license and device,
  // sequence 7 can be stored once, while another device may have its own 7. The second index also
  // stops a commit that comes back under a new sequence number but with the same idempotency key.
  // Both are scoped by license and device, whereas commit_id is unique across the whole table.
  static const db::TableDef t =
      FinancialOriginLedgerRecord()
          .Declare()
          .IndexOn("idx_fin_origin_sequence", {"license_id", "origin_device_id", "origin_device_sequence"}, true)
          .IndexOn("idx_fin_origin_idempotency", {"license_id", "origin_device_id", "idempotency_key"}, true);
  return t;
}

const Record<FinancialOriginLedger>& FinancialOriginLedgerRecord() {
  // An ID of 0 is bound as NULL so that SQLite assigns the next number; binding a real 0 would
  // make the second such insert collide. The assigned number is known only after the insert, so
  // the object's ID is still 0 once its parameters are built. Autoincrement numbers rise without
  // being reused but can have gaps, so they give an order, not a count. The cloud times and
  // cloud_server_sequence may be NULL, which keeps "not set yet" apart from a real value.
  static const Record<FinancialOriginLedger> r(
      "financial_origin_ledgers",
      {
          Col<&FinancialOriginLedger::ID>("id", nullptr, kZeroAsNull).Type("integer").AutoIncrement(),
          Col<&FinancialOriginLedger::CommitID>("commit_id", nullptr).Type("text").NotNull().UniqueIndex(),
          Col<&FinancialOriginLedger::LicenseID>("license_id", nullptr).Type("integer").NotNull().Index(),
          Col<&FinancialOriginLedger::OriginDeviceID>("origin_device_id", nullptr).Type("text").NotNull(),
          Col<&FinancialOriginLedger::OriginDeviceSequence>("origin_device_sequence", nullptr)
              .Type("integer")
              .NotNull(),
          Col<&FinancialOriginLedger::IdempotencyKey>("idempotency_key", nullptr).Type("text").NotNull(),
          Col<&FinancialOriginLedger::PreviousCommitHash>("previous_commit_hash", nullptr).Type("text"),
          Col<&FinancialOriginLedger::PayloadHash>("payload_hash", nullptr).Type("text").NotNull(),
          Col<&FinancialOriginLedger::SchemaVersion>("schema_version", nullptr).Type("integer").NotNull(),
          Col<&FinancialOriginLedger::EventType>("event_type", nullptr).Type("text").NotNull().Index(),
          Col<&FinancialOriginLedger::BusinessDate>("business_date", nullptr).Type("text").NotNull().Index(),
          Col<&FinancialOriginLedger::OccurredAt>("occurred_at", nullptr).Type("datetime"),
          Col<&FinancialOriginLedger::EnvelopeJSON>("envelope_json", nullptr).Type("text").NotNull(),
          Col<&FinancialOriginLedger::CompanionLicenseID>("companion_license_id", nullptr)
              .Type("integer")
              .NotNull()
              .Default("0")
              .Index(),
          Col<&FinancialOriginLedger::FirstAcceptedTransport>("first_accepted_transport", nullptr)
              .Type("text")
              .NotNull(),
          Col<&FinancialOriginLedger::AppliedAt>("applied_at", nullptr).Type("datetime"),
          Col<&FinancialOriginLedger::CloudPublishedAt>("cloud_published_at", nullptr).Type("datetime").Index(),
          Col<&FinancialOriginLedger::CloudAcceptedAt>("cloud_accepted_at", nullptr).Type("datetime"),
          Col<&FinancialOriginLedger::CloudServerSequence>("cloud_server_sequence", nullptr).Type("integer"),
          Col<&FinancialOriginLedger::CloudPublishAttempts>("cloud_publish_attempts", nullptr)
              .Type("integer")
              .NotNull()
              .Default("0"),
          Col<&FinancialOriginLedger::CloudPublishLastError>("cloud_publish_last_error", nullptr).Type("text"),
          Col<&FinancialOriginLedger::CreatedAt>("created_at", nullptr, kStamp).Type("datetime"),
      });
  return r;
}

// These pointers are set during static initialization. An initializer in another source file may
// run earlier and find them null, so such code should call the record function instead.
const char* const kFinancialOriginLedgerColumns = FinancialOriginLedgerRecord().Columns().c_str();
const char* const kFinancialOriginLedgerInsert = FinancialOriginLedgerRecord().Insert().c_str();
// Reads 22 consecutive columns starting at offset. In a join that selects the 11 sale location
// columns first, offset 11 makes this reader take positions 11 to 32.
FinancialOriginLedger FinancialOriginLedgerFromRow(const db::Row& r, int offset) { return FinancialOriginLedgerRecord().FromRow(r, offset); }
// The stamp goes into the object itself, so building the parameters a second time keeps the first
// CreatedAt.
db::Params FinancialOriginLedgerParams(FinancialOriginLedger& o, Time now) {
  return FinancialOriginLedgerRecord().Params(o, now);
}

const db::TableDef& FinancialImportStateTable() {
  // No extra index is needed, as the primary key on license_id already serves lookups by account.
  static const db::TableDef t = FinancialImportStateRecord().Declare();
  return t;
}

const Record<FinancialImportState>& FinancialImportStateRecord() {
  // With license_id as primary key there is one row per license, and a second plain insert for the
  // same license fails; later progress has to update that row. Unlike the origin ledger's ID, this
  // key is not generated, so the caller must set it. The position starts at 0 both in the struct
  // and in the column default. Synced and acknowledged times are separate nullable columns, so a
  // state can record the one without the other.
  static const Record<FinancialImportState> r(
      "financial_import_states",
      {
          Col<&FinancialImportState::LicenseID>("license_id", nullptr).Type("integer").Pk(),
          Col<&FinancialImportState::ConsumerDeviceID>("consumer_device_id", nullptr).Type("text").NotNull(),
          Col<&FinancialImportState::LastServerSequence>("last_server_sequence", nullptr)
              .Type("integer")
              .NotNull()
              .Default("0"),
          Col<&FinancialImportState::LastCommitID>("last_commit_id", nullptr).Type("text"),
          Col<&FinancialImportState::LastPayloadHash>("last_payload_hash", nullptr).Type("text"),
          Col<&FinancialImportState::LastSyncedAt>("last_synced_at", nullptr).Type("datetime"),
          Col<&FinancialImportState::LastAckedAt>("last_acked_at", nullptr).Type("datetime"),
          Col<&FinancialImportState::LastError>("last_error", nullptr).Type("text"),
          Col<&FinancialImportState::CreatedAt>("created_at", nullptr, kStamp).Type("datetime"),
          Col<&FinancialImportState::UpdatedAt>("updated_at", nullptr, kStamp).Type("datetime"),
      });
  return r;
}

const char* const kFinancialImportStateColumns = FinancialImportStateRecord().Columns().c_str();
const char* const kFinancialImportStateInsert = FinancialImportStateRecord().Insert().c_str();
FinancialImportState FinancialImportStateFromRow(const db::Row& r, int offset) { return FinancialImportStateRecord().FromRow(r, offset); }
// Both times are filled only when zero. Saving a state that was read from the database therefore
// keeps its old UpdatedAt unless the caller sets a new one first.
db::Params FinancialImportStateParams(FinancialImportState& o, Time now) {
  return FinancialImportStateRecord().Params(o, now);
}

const db::TableDef& FinancialImportLedgerTable() {
  // The first unique index allows one commit per feed position of a license, the second one commit
  // per device sequence. If sequence 7 of a device is already stored from position 40, the same
  // sequence arriving at position 41 is refused even under another commit ID. Code that may see a
  // commit again must expect these conflicts.
  static const db::TableDef t =
      FinancialImportLedgerRecord()
          .Declare()
          .IndexOn("idx_fin_import_server_seq", {"license_id", "server_sequence"}, true)
          .IndexOn("idx_fin_import_origin_seq", {"license_id", "origin_device_id", "origin_device_sequence"}, true);
  return t;
}

const Record<FinancialImportLedger>& FinancialImportLedgerRecord() {
  // The commit's own ID is the primary key, so importing the same commit again conflicts. Nothing
  // generates it: the caller fills it in before the insert. Unlike in the origin ledger,
  // idempotency_key has no unique index here. previous_commit_hash may be NULL, while payload_hash
  // and the envelope text may not.
  static const Record<FinancialImportLedger> r(
      "financial_import_ledgers",
      {
          Col<&FinancialImportLedger::CommitID>("commit_id", nullptr).Type("text").Pk(),
          Col<&FinancialImportLedger::LicenseID>("license_id", nullptr).Type("integer").NotNull().Index(),
          Col<&FinancialImportLedger::ServerSequence>("server_sequence", nullptr).Type("integer").NotNull(),
          Col<&FinancialImportLedger::OriginDeviceID>("origin_device_id", nullptr).Type("text").NotNull(),
          Col<&FinancialImportLedger::OriginDeviceSequence>("origin_device_sequence", nullptr)
              .Type("integer")
              .NotNull(),
          Col<&FinancialImportLedger::IdempotencyKey>("idempotency_key", nullptr).Type("text").NotNull(),
          Col<&FinancialImportLedger::PreviousCommitHash>("previous_commit_hash", nullptr).Type("text"),
          Col<&FinancialImportLedger::PayloadHash>("payload_hash", nullptr).Type("text").NotNull(),
          Col<&FinancialImportLedger::SchemaVersion>("schema_version", nullptr).Type("integer").NotNull(),
          Col<&FinancialImportLedger::EventType>("event_type", nullptr).Type("text").NotNull().Index(),
          Col<&FinancialImportLedger::BusinessDate>("business_date", nullptr).Type("text").NotNull().Index(),
          Col<&FinancialImportLedger::OccurredAt>("occurred_at", nullptr).Type("datetime"),
          Col<&FinancialImportLedger::EnvelopeJSON>("envelope_json", nullptr).Type("text").NotNull(),
          Col<&FinancialImportLedger::ImportedAt>("imported_at", nullptr).Type("datetime"),
          Col<&FinancialImportLedger::CreatedAt>("created_at", nullptr, kStamp).Type("datetime"),
      });
  return r;
}

const char* const kFinancialImportLedgerColumns = FinancialImportLedgerRecord().Columns().c_str();
const char* const kFinancialImportLedgerInsert = FinancialImportLedgerRecord().Insert().c_str();
FinancialImportLedger FinancialImportLedgerFromRow(const db::Row& r, int offset) { return FinancialImportLedgerRecord().FromRow(r, offset); }
// Only CreatedAt is filled in here; ImportedAt is a separate column that the caller has to set.
db::Params FinancialImportLedgerParams(FinancialImportLedger& o, Time now) {
  return FinancialImportLedgerRecord().Params(o, now);
}

const db::TableDef& FinancialSaleLocationTable() {
  static const db::TableDef t = FinancialSaleLocationRecord().Declare();
  return t;
}

const Record<FinancialSaleLocation>& FinancialSaleLocationRecord() {
  // bill_id as primary key and the unique financial_commit_id together allow one location per bill
  // and one per commit. The coordinates are plain doubles that start at 0 and their columns refuse
  // NULL, so the table cannot tell an unset position from the real point 0, 0. A bill without a
  // known position is better represented by no row.
  static const Record<FinancialSaleLocation> r(
      "financial_sale_locations",
      {
          Col<&FinancialSaleLocation::BillID>("bill_id", nullptr).Type("text").Pk(),
          Col<&FinancialSaleLocation::LicenseID>("license_id", nullptr).Type("integer").NotNull().Index(),
          Col<&FinancialSaleLocation::OriginDeviceID>("origin_device_id", nullptr).Type("text").NotNull().Index(),
          Col<&FinancialSaleLocation::Latitude>("latitude", nullptr).Type("real").NotNull(),
          Col<&FinancialSaleLocation::Longitude>("longitude", nullptr).Type("real").NotNull(),
          Col<&FinancialSaleLocation::AccuracyMeters>("accuracy_meters", nullptr).Type("real").NotNull(),
          Col<&FinancialSaleLocation::CapturedAt>("captured_at", nullptr).Type("datetime"),
          Col<&FinancialSaleLocation::PermissionState>("permission_state", nullptr).Type("text").NotNull(),
          Col<&FinancialSaleLocation::Provider>("provider", nullptr).Type("text").NotNull(),
          Col<&FinancialSaleLocation::FinancialCommitID>("financial_commit_id", nullptr)
              .Type("text")
              .NotNull()
              .UniqueIndex(),
          Col<&FinancialSaleLocation::CreatedAt>("created_at", nullptr, kStamp).Type("datetime"),
      });
  return r;
}

const char* const kFinancialSaleLocationColumns = FinancialSaleLocationRecord().Columns().c_str();
// The values bound to this statement have to come from FinancialSaleLocationParams, which yields
// them in the same column order.
const char* const kFinancialSaleLocationInsert = FinancialSaleLocationRecord().Insert().c_str();
FinancialSaleLocation FinancialSaleLocationFromRow(const db::Row& r, int offset) { return FinancialSaleLocationRecord().FromRow(r, offset); }
db::Params FinancialSaleLocationParams(FinancialSaleLocation& o, Time now) {
  return FinancialSaleLocationRecord().Params(o, now);
}

const db::TableDef& FinancialCorrectionLocationTable() {
  static const db::TableDef t = FinancialCorrectionLocationRecord().Declare();
  return t;
}

const Record<FinancialCorrectionLocation>& FinancialCorrectionLocationRecord() {
  // original_bill_id has an ordinary index, not a unique one, because a bill can be corrected more
  // than once: corrections C1 and C2 of bill B1 give two rows, each with its own
  // financial_commit_id. A second row for C1, or for a commit already used here, is refused.
  static const Record<FinancialCorrectionLocation> r(
      "financial_correction_locations",
      {
          Col<&FinancialCorrectionLocation::CorrectionID>("correction_id", nullptr).Type("text").Pk(),
          Col<&FinancialCorrectionLocation::OriginalBillID>("original_bill_id", nullptr).Type("text").NotNull().Index(),
          Col<&FinancialCorrectionLocation::LicenseID>("license_id", nullptr).Type("integer").NotNull().Index(),
          Col<&FinancialCorrectionLocation::OriginDeviceID>("origin_device_id", nullptr).Type("text").NotNull().Index(),
          Col<&FinancialCorrectionLocation::EventType>("event_type", nullptr).Type("text").NotNull().Index(),
          Col<&FinancialCorrectionLocation::Latitude>("latitude", nullptr).Type("real").NotNull(),
          Col<&FinancialCorrectionLocation::Longitude>("longitude", nullptr).Type("real").NotNull(),
          Col<&FinancialCorrectionLocation::AccuracyMeters>("accuracy_meters", nullptr).Type("real").NotNull(),
          Col<&FinancialCorrectionLocation::CapturedAt>("captured_at", nullptr).Type("datetime"),
          Col<&FinancialCorrectionLocation::PermissionState>("permission_state", nullptr).Type("text").NotNull(),
          Col<&FinancialCorrectionLocation::Provider>("provider", nullptr).Type("text").NotNull(),
          Col<&FinancialCorrectionLocation::FinancialCommitID>("financial_commit_id", nullptr)
              .Type("text")
              .NotNull()
              .UniqueIndex(),
          Col<&FinancialCorrectionLocation::CreatedAt>("created_at", nullptr, kStamp).Type("datetime"),
      });
  return r;
}

const char* const kFinancialCorrectionLocationColumns = FinancialCorrectionLocationRecord().Columns().c_str();
const char* const kFinancialCorrectionLocationInsert = FinancialCorrectionLocationRecord().Insert().c_str();
// Values are taken by position, not by name: at offset 0, latitude is column 5 and longitude
// column 6. A hand-written SELECT that swaps them would still read without an error, so use
// kFinancialCorrectionLocationColumns.
FinancialCorrectionLocation FinancialCorrectionLocationFromRow(const db::Row& r, int offset) { return FinancialCorrectionLocationRecord().FromRow(r, offset); }
// CapturedAt is not filled in from now; it stays as the caller set it, and only a zero CreatedAt
// is stamped.
db::Params FinancialCorrectionLocationParams(FinancialCorrectionLocation& o, Time now) {
  return FinancialCorrectionLocationRecord().Params(o, now);
}

}  // namespace pos::model
