#include "model/finance.h"

#include "model/fields.h"
#include "model/record.h"
#include "util/ids.h"

namespace pos::model {

const db::TableDef& FinancialOriginLedgerTable() {
  static const db::TableDef t = db::Table("financial_origin_ledgers")
      .Col("id", "integer").AutoIncrement()
      .Col("commit_id", "text").NotNull().UniqueIndex()
      .Col("license_id", "integer").NotNull().Index()
      .Col("origin_device_id", "text").NotNull()
      .Col("origin_device_sequence", "integer").NotNull()
      .Col("idempotency_key", "text").NotNull()
      .Col("previous_commit_hash", "text")
      .Col("payload_hash", "text").NotNull()
      .Col("schema_version", "integer").NotNull()
      .Col("event_type", "text").NotNull().Index()
      .Col("business_date", "text").NotNull().Index()
      .Col("occurred_at", "datetime")
      .Col("envelope_json", "text").NotNull()
      .Col("companion_license_id", "integer").NotNull().Default("0").Index()
      .Col("first_accepted_transport", "text").NotNull()
      .Col("applied_at", "datetime")
      .Col("cloud_published_at", "datetime").Index()
      .Col("cloud_accepted_at", "datetime")
      .Col("cloud_server_sequence", "integer")
      .Col("cloud_publish_attempts", "integer").NotNull().Default("0")
      .Col("cloud_publish_last_error", "text")
      .Col("created_at", "datetime")
      .IndexOn("idx_fin_origin_sequence", {"license_id", "origin_device_id", "origin_device_sequence"}, true)
      .IndexOn("idx_fin_origin_idempotency", {"license_id", "origin_device_id", "idempotency_key"}, true);
  return t;
}

const Record<FinancialOriginLedger>& FinancialOriginLedgerRecord() {
  static const Record<FinancialOriginLedger> r("financial_origin_ledgers", {
      Col<&FinancialOriginLedger::ID>("id", nullptr, kZeroAsNull),
      Col<&FinancialOriginLedger::CommitID>("commit_id", nullptr),
      Col<&FinancialOriginLedger::LicenseID>("license_id", nullptr),
      Col<&FinancialOriginLedger::OriginDeviceID>("origin_device_id", nullptr),
      Col<&FinancialOriginLedger::OriginDeviceSequence>("origin_device_sequence", nullptr),
      Col<&FinancialOriginLedger::IdempotencyKey>("idempotency_key", nullptr),
      Col<&FinancialOriginLedger::PreviousCommitHash>("previous_commit_hash", nullptr),
      Col<&FinancialOriginLedger::PayloadHash>("payload_hash", nullptr),
      Col<&FinancialOriginLedger::SchemaVersion>("schema_version", nullptr),
      Col<&FinancialOriginLedger::EventType>("event_type", nullptr),
      Col<&FinancialOriginLedger::BusinessDate>("business_date", nullptr),
      Col<&FinancialOriginLedger::OccurredAt>("occurred_at", nullptr),
      Col<&FinancialOriginLedger::EnvelopeJSON>("envelope_json", nullptr),
      Col<&FinancialOriginLedger::CompanionLicenseID>("companion_license_id", nullptr),
      Col<&FinancialOriginLedger::FirstAcceptedTransport>("first_accepted_transport", nullptr),
      Col<&FinancialOriginLedger::AppliedAt>("applied_at", nullptr),
      Col<&FinancialOriginLedger::CloudPublishedAt>("cloud_published_at", nullptr),
      Col<&FinancialOriginLedger::CloudAcceptedAt>("cloud_accepted_at", nullptr),
      Col<&FinancialOriginLedger::CloudServerSequence>("cloud_server_sequence", nullptr),
      Col<&FinancialOriginLedger::CloudPublishAttempts>("cloud_publish_attempts", nullptr),
      Col<&FinancialOriginLedger::CloudPublishLastError>("cloud_publish_last_error", nullptr),
      Col<&FinancialOriginLedger::CreatedAt>("created_at", nullptr, kStamp),
  });
  return r;
}

const char* const kFinancialOriginLedgerColumns = FinancialOriginLedgerRecord().Columns().c_str();
const char* const kFinancialOriginLedgerInsert = FinancialOriginLedgerRecord().Insert().c_str();
FinancialOriginLedger FinancialOriginLedgerFromRow(const db::Row& r, int offset) { return FinancialOriginLedgerRecord().FromRow(r, offset); }
db::Params FinancialOriginLedgerParams(FinancialOriginLedger& o, Time now) {
  return FinancialOriginLedgerRecord().Params(o, now);
}

const db::TableDef& FinancialImportStateTable() {
  static const db::TableDef t = db::Table("financial_import_states")
      .Col("license_id", "integer").Pk()
      .Col("consumer_device_id", "text").NotNull()
      .Col("last_server_sequence", "integer").NotNull().Default("0")
      .Col("last_commit_id", "text")
      .Col("last_payload_hash", "text")
      .Col("last_synced_at", "datetime")
      .Col("last_acked_at", "datetime")
      .Col("last_error", "text")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime");
  return t;
}

const Record<FinancialImportState>& FinancialImportStateRecord() {
  static const Record<FinancialImportState> r("financial_import_states", {
      Col<&FinancialImportState::LicenseID>("license_id", nullptr),
      Col<&FinancialImportState::ConsumerDeviceID>("consumer_device_id", nullptr),
      Col<&FinancialImportState::LastServerSequence>("last_server_sequence", nullptr),
      Col<&FinancialImportState::LastCommitID>("last_commit_id", nullptr),
      Col<&FinancialImportState::LastPayloadHash>("last_payload_hash", nullptr),
      Col<&FinancialImportState::LastSyncedAt>("last_synced_at", nullptr),
      Col<&FinancialImportState::LastAckedAt>("last_acked_at", nullptr),
      Col<&FinancialImportState::LastError>("last_error", nullptr),
      Col<&FinancialImportState::CreatedAt>("created_at", nullptr, kStamp),
      Col<&FinancialImportState::UpdatedAt>("updated_at", nullptr, kStamp),
  });
  return r;
}

const char* const kFinancialImportStateColumns = FinancialImportStateRecord().Columns().c_str();
const char* const kFinancialImportStateInsert = FinancialImportStateRecord().Insert().c_str();
FinancialImportState FinancialImportStateFromRow(const db::Row& r, int offset) { return FinancialImportStateRecord().FromRow(r, offset); }
db::Params FinancialImportStateParams(FinancialImportState& o, Time now) {
  return FinancialImportStateRecord().Params(o, now);
}

const db::TableDef& FinancialImportLedgerTable() {
  static const db::TableDef t = db::Table("financial_import_ledgers")
      .Col("commit_id", "text").Pk()
      .Col("license_id", "integer").NotNull().Index()
      .Col("server_sequence", "integer").NotNull()
      .Col("origin_device_id", "text").NotNull()
      .Col("origin_device_sequence", "integer").NotNull()
      .Col("idempotency_key", "text").NotNull()
      .Col("previous_commit_hash", "text")
      .Col("payload_hash", "text").NotNull()
      .Col("schema_version", "integer").NotNull()
      .Col("event_type", "text").NotNull().Index()
      .Col("business_date", "text").NotNull().Index()
      .Col("occurred_at", "datetime")
      .Col("envelope_json", "text").NotNull()
      .Col("imported_at", "datetime")
      .Col("created_at", "datetime")
      .IndexOn("idx_fin_import_server_seq", {"license_id", "server_sequence"}, true)
      .IndexOn("idx_fin_import_origin_seq", {"license_id", "origin_device_id", "origin_device_sequence"}, true);
  return t;
}

const Record<FinancialImportLedger>& FinancialImportLedgerRecord() {
  static const Record<FinancialImportLedger> r("financial_import_ledgers", {
      Col<&FinancialImportLedger::CommitID>("commit_id", nullptr),
      Col<&FinancialImportLedger::LicenseID>("license_id", nullptr),
      Col<&FinancialImportLedger::ServerSequence>("server_sequence", nullptr),
      Col<&FinancialImportLedger::OriginDeviceID>("origin_device_id", nullptr),
      Col<&FinancialImportLedger::OriginDeviceSequence>("origin_device_sequence", nullptr),
      Col<&FinancialImportLedger::IdempotencyKey>("idempotency_key", nullptr),
      Col<&FinancialImportLedger::PreviousCommitHash>("previous_commit_hash", nullptr),
      Col<&FinancialImportLedger::PayloadHash>("payload_hash", nullptr),
      Col<&FinancialImportLedger::SchemaVersion>("schema_version", nullptr),
      Col<&FinancialImportLedger::EventType>("event_type", nullptr),
      Col<&FinancialImportLedger::BusinessDate>("business_date", nullptr),
      Col<&FinancialImportLedger::OccurredAt>("occurred_at", nullptr),
      Col<&FinancialImportLedger::EnvelopeJSON>("envelope_json", nullptr),
      Col<&FinancialImportLedger::ImportedAt>("imported_at", nullptr),
      Col<&FinancialImportLedger::CreatedAt>("created_at", nullptr, kStamp),
  });
  return r;
}

const char* const kFinancialImportLedgerColumns = FinancialImportLedgerRecord().Columns().c_str();
const char* const kFinancialImportLedgerInsert = FinancialImportLedgerRecord().Insert().c_str();
FinancialImportLedger FinancialImportLedgerFromRow(const db::Row& r, int offset) { return FinancialImportLedgerRecord().FromRow(r, offset); }
db::Params FinancialImportLedgerParams(FinancialImportLedger& o, Time now) {
  return FinancialImportLedgerRecord().Params(o, now);
}

const db::TableDef& FinancialSaleLocationTable() {
  static const db::TableDef t = db::Table("financial_sale_locations")
      .Col("bill_id", "text").Pk()
      .Col("license_id", "integer").NotNull().Index()
      .Col("origin_device_id", "text").NotNull().Index()
      .Col("latitude", "real").NotNull()
      .Col("longitude", "real").NotNull()
      .Col("accuracy_meters", "real").NotNull()
      .Col("captured_at", "datetime")
      .Col("permission_state", "text").NotNull()
      .Col("provider", "text").NotNull()
      .Col("financial_commit_id", "text").NotNull().UniqueIndex()
      .Col("created_at", "datetime");
  return t;
}

const Record<FinancialSaleLocation>& FinancialSaleLocationRecord() {
  static const Record<FinancialSaleLocation> r("financial_sale_locations", {
      Col<&FinancialSaleLocation::BillID>("bill_id", nullptr),
      Col<&FinancialSaleLocation::LicenseID>("license_id", nullptr),
      Col<&FinancialSaleLocation::OriginDeviceID>("origin_device_id", nullptr),
      Col<&FinancialSaleLocation::Latitude>("latitude", nullptr),
      Col<&FinancialSaleLocation::Longitude>("longitude", nullptr),
      Col<&FinancialSaleLocation::AccuracyMeters>("accuracy_meters", nullptr),
      Col<&FinancialSaleLocation::CapturedAt>("captured_at", nullptr),
      Col<&FinancialSaleLocation::PermissionState>("permission_state", nullptr),
      Col<&FinancialSaleLocation::Provider>("provider", nullptr),
      Col<&FinancialSaleLocation::FinancialCommitID>("financial_commit_id", nullptr),
      Col<&FinancialSaleLocation::CreatedAt>("created_at", nullptr, kStamp),
  });
  return r;
}

const char* const kFinancialSaleLocationColumns = FinancialSaleLocationRecord().Columns().c_str();
const char* const kFinancialSaleLocationInsert = FinancialSaleLocationRecord().Insert().c_str();
FinancialSaleLocation FinancialSaleLocationFromRow(const db::Row& r, int offset) { return FinancialSaleLocationRecord().FromRow(r, offset); }
db::Params FinancialSaleLocationParams(FinancialSaleLocation& o, Time now) {
  return FinancialSaleLocationRecord().Params(o, now);
}

const db::TableDef& FinancialCorrectionLocationTable() {
  static const db::TableDef t = db::Table("financial_correction_locations")
      .Col("correction_id", "text").Pk()
      .Col("original_bill_id", "text").NotNull().Index()
      .Col("license_id", "integer").NotNull().Index()
      .Col("origin_device_id", "text").NotNull().Index()
      .Col("event_type", "text").NotNull().Index()
      .Col("latitude", "real").NotNull()
      .Col("longitude", "real").NotNull()
      .Col("accuracy_meters", "real").NotNull()
      .Col("captured_at", "datetime")
      .Col("permission_state", "text").NotNull()
      .Col("provider", "text").NotNull()
      .Col("financial_commit_id", "text").NotNull().UniqueIndex()
      .Col("created_at", "datetime");
  return t;
}

const Record<FinancialCorrectionLocation>& FinancialCorrectionLocationRecord() {
  static const Record<FinancialCorrectionLocation> r("financial_correction_locations", {
      Col<&FinancialCorrectionLocation::CorrectionID>("correction_id", nullptr),
      Col<&FinancialCorrectionLocation::OriginalBillID>("original_bill_id", nullptr),
      Col<&FinancialCorrectionLocation::LicenseID>("license_id", nullptr),
      Col<&FinancialCorrectionLocation::OriginDeviceID>("origin_device_id", nullptr),
      Col<&FinancialCorrectionLocation::EventType>("event_type", nullptr),
      Col<&FinancialCorrectionLocation::Latitude>("latitude", nullptr),
      Col<&FinancialCorrectionLocation::Longitude>("longitude", nullptr),
      Col<&FinancialCorrectionLocation::AccuracyMeters>("accuracy_meters", nullptr),
      Col<&FinancialCorrectionLocation::CapturedAt>("captured_at", nullptr),
      Col<&FinancialCorrectionLocation::PermissionState>("permission_state", nullptr),
      Col<&FinancialCorrectionLocation::Provider>("provider", nullptr),
      Col<&FinancialCorrectionLocation::FinancialCommitID>("financial_commit_id", nullptr),
      Col<&FinancialCorrectionLocation::CreatedAt>("created_at", nullptr, kStamp),
  });
  return r;
}

const char* const kFinancialCorrectionLocationColumns = FinancialCorrectionLocationRecord().Columns().c_str();
const char* const kFinancialCorrectionLocationInsert = FinancialCorrectionLocationRecord().Insert().c_str();
FinancialCorrectionLocation FinancialCorrectionLocationFromRow(const db::Row& r, int offset) { return FinancialCorrectionLocationRecord().FromRow(r, offset); }
db::Params FinancialCorrectionLocationParams(FinancialCorrectionLocation& o, Time now) {
  return FinancialCorrectionLocationRecord().Params(o, now);
}

}  // namespace pos::model
