#include "model/finance.h"

#include "model/fields.h"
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

const char* const kFinancialOriginLedgerColumns =
    "id, commit_id, license_id, origin_device_id, origin_device_sequence, idempotency_key, "
    "previous_commit_hash, payload_hash, schema_version, event_type, business_date, occurred_at, "
    "envelope_json, companion_license_id, first_accepted_transport, applied_at, cloud_published_at, "
    "cloud_accepted_at, cloud_server_sequence, cloud_publish_attempts, cloud_publish_last_error, "
    "created_at";
const char* const kFinancialOriginLedgerInsert =
    "INSERT INTO financial_origin_ledgers ("
    "id, commit_id, license_id, origin_device_id, origin_device_sequence, idempotency_key, "
    "previous_commit_hash, payload_hash, schema_version, event_type, business_date, occurred_at, "
    "envelope_json, companion_license_id, first_accepted_transport, applied_at, cloud_published_at, "
    "cloud_accepted_at, cloud_server_sequence, cloud_publish_attempts, cloud_publish_last_error, "
    "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

FinancialOriginLedger FinancialOriginLedgerFromRow(const db::Row& r, int offset) {
  FinancialOriginLedger o;
  o.ID = r.Int(offset);
  o.CommitID = r.Text(offset + 1);
  o.LicenseID = r.Int(offset + 2);
  o.OriginDeviceID = r.Text(offset + 3);
  o.OriginDeviceSequence = r.Int(offset + 4);
  o.IdempotencyKey = r.Text(offset + 5);
  o.PreviousCommitHash = r.Text(offset + 6);
  o.PayloadHash = r.Text(offset + 7);
  o.SchemaVersion = r.Int(offset + 8);
  o.EventType = r.Text(offset + 9);
  o.BusinessDate = r.Text(offset + 10);
  o.OccurredAt = r.TimeAt(offset + 11);
  o.EnvelopeJSON = r.Text(offset + 12);
  o.CompanionLicenseID = r.Int(offset + 13);
  o.FirstAcceptedTransport = r.Text(offset + 14);
  o.AppliedAt = r.TimeAt(offset + 15);
  o.CloudPublishedAt = r.OptTime(offset + 16);
  o.CloudAcceptedAt = r.OptTime(offset + 17);
  o.CloudServerSequence = r.OptInt(offset + 18);
  o.CloudPublishAttempts = r.Int(offset + 19);
  o.CloudPublishLastError = r.Text(offset + 20);
  o.CreatedAt = r.TimeAt(offset + 21);
  return o;
}

db::Params FinancialOriginLedgerParams(FinancialOriginLedger& o) {
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  return {
      o.ID != 0 ? db::Value(o.ID) : db::Value(),
      o.CommitID,
      o.LicenseID,
      o.OriginDeviceID,
      o.OriginDeviceSequence,
      o.IdempotencyKey,
      o.PreviousCommitHash,
      o.PayloadHash,
      o.SchemaVersion,
      o.EventType,
      o.BusinessDate,
      o.OccurredAt,
      o.EnvelopeJSON,
      o.CompanionLicenseID,
      o.FirstAcceptedTransport,
      o.AppliedAt,
      o.CloudPublishedAt,
      o.CloudAcceptedAt,
      o.CloudServerSequence,
      o.CloudPublishAttempts,
      o.CloudPublishLastError,
      o.CreatedAt,
  };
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

const char* const kFinancialImportStateColumns =
    "license_id, consumer_device_id, last_server_sequence, last_commit_id, last_payload_hash, "
    "last_synced_at, last_acked_at, last_error, created_at, updated_at";
const char* const kFinancialImportStateInsert =
    "INSERT INTO financial_import_states ("
    "license_id, consumer_device_id, last_server_sequence, last_commit_id, last_payload_hash, "
    "last_synced_at, last_acked_at, last_error, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?)";

FinancialImportState FinancialImportStateFromRow(const db::Row& r, int offset) {
  FinancialImportState o;
  o.LicenseID = r.Int(offset);
  o.ConsumerDeviceID = r.Text(offset + 1);
  o.LastServerSequence = r.Int(offset + 2);
  o.LastCommitID = r.Text(offset + 3);
  o.LastPayloadHash = r.Text(offset + 4);
  o.LastSyncedAt = r.OptTime(offset + 5);
  o.LastAckedAt = r.OptTime(offset + 6);
  o.LastError = r.Text(offset + 7);
  o.CreatedAt = r.TimeAt(offset + 8);
  o.UpdatedAt = r.TimeAt(offset + 9);
  return o;
}

db::Params FinancialImportStateParams(FinancialImportState& o) {
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.LicenseID,
      o.ConsumerDeviceID,
      o.LastServerSequence,
      o.LastCommitID,
      o.LastPayloadHash,
      o.LastSyncedAt,
      o.LastAckedAt,
      o.LastError,
      o.CreatedAt,
      o.UpdatedAt,
  };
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

const char* const kFinancialImportLedgerColumns =
    "commit_id, license_id, server_sequence, origin_device_id, origin_device_sequence, idempotency_key, "
    "previous_commit_hash, payload_hash, schema_version, event_type, business_date, occurred_at, "
    "envelope_json, imported_at, created_at";
const char* const kFinancialImportLedgerInsert =
    "INSERT INTO financial_import_ledgers ("
    "commit_id, license_id, server_sequence, origin_device_id, origin_device_sequence, idempotency_key, "
    "previous_commit_hash, payload_hash, schema_version, event_type, business_date, occurred_at, "
    "envelope_json, imported_at, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

FinancialImportLedger FinancialImportLedgerFromRow(const db::Row& r, int offset) {
  FinancialImportLedger o;
  o.CommitID = r.Text(offset);
  o.LicenseID = r.Int(offset + 1);
  o.ServerSequence = r.Int(offset + 2);
  o.OriginDeviceID = r.Text(offset + 3);
  o.OriginDeviceSequence = r.Int(offset + 4);
  o.IdempotencyKey = r.Text(offset + 5);
  o.PreviousCommitHash = r.Text(offset + 6);
  o.PayloadHash = r.Text(offset + 7);
  o.SchemaVersion = r.Int(offset + 8);
  o.EventType = r.Text(offset + 9);
  o.BusinessDate = r.Text(offset + 10);
  o.OccurredAt = r.TimeAt(offset + 11);
  o.EnvelopeJSON = r.Text(offset + 12);
  o.ImportedAt = r.TimeAt(offset + 13);
  o.CreatedAt = r.TimeAt(offset + 14);
  return o;
}

db::Params FinancialImportLedgerParams(FinancialImportLedger& o) {
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  return {
      o.CommitID,
      o.LicenseID,
      o.ServerSequence,
      o.OriginDeviceID,
      o.OriginDeviceSequence,
      o.IdempotencyKey,
      o.PreviousCommitHash,
      o.PayloadHash,
      o.SchemaVersion,
      o.EventType,
      o.BusinessDate,
      o.OccurredAt,
      o.EnvelopeJSON,
      o.ImportedAt,
      o.CreatedAt,
  };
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

const char* const kFinancialSaleLocationColumns =
    "bill_id, license_id, origin_device_id, latitude, longitude, accuracy_meters, captured_at, "
    "permission_state, provider, financial_commit_id, created_at";
const char* const kFinancialSaleLocationInsert =
    "INSERT INTO financial_sale_locations ("
    "bill_id, license_id, origin_device_id, latitude, longitude, accuracy_meters, captured_at, "
    "permission_state, provider, financial_commit_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?)";

FinancialSaleLocation FinancialSaleLocationFromRow(const db::Row& r, int offset) {
  FinancialSaleLocation o;
  o.BillID = r.Text(offset);
  o.LicenseID = r.Int(offset + 1);
  o.OriginDeviceID = r.Text(offset + 2);
  o.Latitude = r.Real(offset + 3);
  o.Longitude = r.Real(offset + 4);
  o.AccuracyMeters = r.Real(offset + 5);
  o.CapturedAt = r.TimeAt(offset + 6);
  o.PermissionState = r.Text(offset + 7);
  o.Provider = r.Text(offset + 8);
  o.FinancialCommitID = r.Text(offset + 9);
  o.CreatedAt = r.TimeAt(offset + 10);
  return o;
}

db::Params FinancialSaleLocationParams(FinancialSaleLocation& o) {
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  return {
      o.BillID,
      o.LicenseID,
      o.OriginDeviceID,
      o.Latitude,
      o.Longitude,
      o.AccuracyMeters,
      o.CapturedAt,
      o.PermissionState,
      o.Provider,
      o.FinancialCommitID,
      o.CreatedAt,
  };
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

const char* const kFinancialCorrectionLocationColumns =
    "correction_id, original_bill_id, license_id, origin_device_id, event_type, latitude, longitude, "
    "accuracy_meters, captured_at, permission_state, provider, financial_commit_id, created_at";
const char* const kFinancialCorrectionLocationInsert =
    "INSERT INTO financial_correction_locations ("
    "correction_id, original_bill_id, license_id, origin_device_id, event_type, latitude, longitude, "
    "accuracy_meters, captured_at, permission_state, provider, financial_commit_id, created_at) VALUES ("
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

FinancialCorrectionLocation FinancialCorrectionLocationFromRow(const db::Row& r, int offset) {
  FinancialCorrectionLocation o;
  o.CorrectionID = r.Text(offset);
  o.OriginalBillID = r.Text(offset + 1);
  o.LicenseID = r.Int(offset + 2);
  o.OriginDeviceID = r.Text(offset + 3);
  o.EventType = r.Text(offset + 4);
  o.Latitude = r.Real(offset + 5);
  o.Longitude = r.Real(offset + 6);
  o.AccuracyMeters = r.Real(offset + 7);
  o.CapturedAt = r.TimeAt(offset + 8);
  o.PermissionState = r.Text(offset + 9);
  o.Provider = r.Text(offset + 10);
  o.FinancialCommitID = r.Text(offset + 11);
  o.CreatedAt = r.TimeAt(offset + 12);
  return o;
}

db::Params FinancialCorrectionLocationParams(FinancialCorrectionLocation& o) {
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  return {
      o.CorrectionID,
      o.OriginalBillID,
      o.LicenseID,
      o.OriginDeviceID,
      o.EventType,
      o.Latitude,
      o.Longitude,
      o.AccuracyMeters,
      o.CapturedAt,
      o.PermissionState,
      o.Provider,
      o.FinancialCommitID,
      o.CreatedAt,
  };
}

}  // namespace pos::model
