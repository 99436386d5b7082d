#include "model/staff.h"

#include "model/fields.h"
#include "util/ids.h"

namespace pos::model {

const db::TableDef& StaffTable() {
  static const db::TableDef t = db::Table("staffs")
      .Col("id", "text").Pk()
      .Col("license_id", "integer").NotNull()
      .Col("name", "text").NotNull()
      .Col("phone", "text")
      .Col("email", "text")
      .Col("password", "text").NotNull()
      .Col("role", "text").NotNull()
      .Col("status", "text").NotNull()
      .Col("vehicle_type", "text")
      .Col("vehicle_no", "text")
      .Col("pin", "text")
      .Col("permissions", "text").Default("'[]'")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime")
      .Col("deleted_at", "datetime")
      .IndexOn("idx_staffs_license_id", {"license_id"})
      .IndexOn("idx_staff_license_phone", {"license_id", "phone"}, true)
      .IndexOn("idx_staff_license_email", {"license_id", "email"}, true)
      .IndexOn("idx_staffs_role", {"role"})
      .IndexOn("idx_staffs_status", {"status"})
      .IndexOn("idx_staffs_deleted_at", {"deleted_at"});
  return t;
}

const char* const kStaffColumns =
    "id, license_id, name, phone, email, password, role, status, vehicle_type, vehicle_no, pin, "
    "permissions, created_at, updated_at, deleted_at";
const char* const kStaffInsert =
    "INSERT INTO staffs ("
    "id, license_id, name, phone, email, password, role, status, vehicle_type, vehicle_no, pin, "
    "permissions, created_at, updated_at, deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?)";

Staff StaffFromRow(const db::Row& r, int offset) {
  Staff o;
  o.ID = r.Text(offset);
  o.LicenseID = r.Int(offset + 1);
  o.Name = r.Text(offset + 2);
  o.Phone = r.OptText(offset + 3);
  o.Email = r.OptText(offset + 4);
  o.Password = r.Text(offset + 5);
  o.Role = r.Text(offset + 6);
  o.Status = r.Text(offset + 7);
  o.VehicleType = r.OptText(offset + 8);
  o.VehicleNo = r.OptText(offset + 9);
  o.Pin = r.OptText(offset + 10);
  o.Permissions = r.Text(offset + 11);
  o.CreatedAt = r.TimeAt(offset + 12);
  o.UpdatedAt = r.TimeAt(offset + 13);
  o.DeletedAt = r.OptTime(offset + 14);
  return o;
}

db::Params StaffParams(Staff& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID,
      o.LicenseID,
      o.Name,
      NullIfBlank(o.Phone),
      NullIfBlank(o.Email),
      o.Password,
      o.Role,
      o.Status,
      o.VehicleType,
      o.VehicleNo,
      o.Pin,
      o.Permissions,
      o.CreatedAt,
      o.UpdatedAt,
      o.DeletedAt,
  };
}

Json ToJson(const Staff& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["licenseId"] = o.LicenseID;
  j["name"] = o.Name;
  if (o.Phone && !o.Phone->empty()) j["phone"] = *o.Phone;
  if (o.Email && !o.Email->empty()) j["email"] = *o.Email;
  j["role"] = o.Role;
  j["status"] = o.Status;
  if (o.VehicleType && !o.VehicleType->empty()) j["vehicleType"] = *o.VehicleType;
  if (o.VehicleNo && !o.VehicleNo->empty()) j["vehicleNo"] = *o.VehicleNo;
  if (!o.Permissions.empty()) j["permissions"] = o.Permissions;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  return j;
}

void ReadJson(const Json& j, Staff& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "name", o.Name);
  ReadField(j, "phone", o.Phone);
  ReadField(j, "email", o.Email);
  ReadField(j, "role", o.Role);
  ReadField(j, "status", o.Status);
  ReadField(j, "vehicleType", o.VehicleType);
  ReadField(j, "vehicleNo", o.VehicleNo);
  ReadField(j, "permissions", o.Permissions);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
}

Staff StaffFromJson(const Json& j) {
  Staff o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& PermissionPolicyTable() {
  static const db::TableDef t = db::Table("permission_policies")
      .Col("id", "text").Pk()
      .Col("license_id", "integer").NotNull()
      .Col("subject_type", "text").NotNull()
      .Col("subject_id", "text").NotNull()
      .Col("permission_key", "text").NotNull()
      .Col("effect", "text").NotNull()
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime")
      .IndexOn("idx_permission_license_subject", {"license_id", "subject_type", "subject_id"})
      .IndexOn("idx_permission_unique", {"license_id", "subject_type", "subject_id", "permission_key"}, true);
  return t;
}

const char* const kPermissionPolicyColumns =
    "id, license_id, subject_type, subject_id, permission_key, effect, created_at, updated_at";
const char* const kPermissionPolicyInsert =
    "INSERT INTO permission_policies ("
    "id, license_id, subject_type, subject_id, permission_key, effect, created_at, updated_at) VALUES ("
    "?, ?, ?, ?, ?, ?, ?, ?)";

PermissionPolicy PermissionPolicyFromRow(const db::Row& r, int offset) {
  PermissionPolicy o;
  o.ID = r.Text(offset);
  o.LicenseID = r.Int(offset + 1);
  o.SubjectType = r.Text(offset + 2);
  o.SubjectID = r.Text(offset + 3);
  o.PermissionKey = r.Text(offset + 4);
  o.Effect = r.Text(offset + 5);
  o.CreatedAt = r.TimeAt(offset + 6);
  o.UpdatedAt = r.TimeAt(offset + 7);
  return o;
}

db::Params PermissionPolicyParams(PermissionPolicy& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID,
      o.LicenseID,
      o.SubjectType,
      o.SubjectID,
      o.PermissionKey,
      o.Effect,
      o.CreatedAt,
      o.UpdatedAt,
  };
}

Json ToJson(const PermissionPolicy& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["licenseId"] = o.LicenseID;
  j["subjectType"] = o.SubjectType;
  j["subjectId"] = o.SubjectID;
  j["permissionKey"] = o.PermissionKey;
  j["effect"] = o.Effect;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  return j;
}

void ReadJson(const Json& j, PermissionPolicy& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "subjectType", o.SubjectType);
  ReadField(j, "subjectId", o.SubjectID);
  ReadField(j, "permissionKey", o.PermissionKey);
  ReadField(j, "effect", o.Effect);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
}

PermissionPolicy PermissionPolicyFromJson(const Json& j) {
  PermissionPolicy o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& SessionTable() {
  static const db::TableDef t = db::Table("sessions")
      .Col("id", "text").Pk()
      .Col("license_id", "integer").NotNull()
      .Col("staff_id", "text").NotNull()
      .Col("client_kind", "text").NotNull().Default("'pos'")
      .Col("device_id", "text")
      .Col("device_name", "text")
      .Col("companion_license_id", "integer")
      .Col("access_token_hash", "text").NotNull()
      .Col("refresh_token_hash", "text").NotNull()
      .Col("access_expires_at", "datetime").NotNull()
      .Col("refresh_expires_at", "datetime").NotNull()
      .Col("last_seen_at", "datetime")
      .Col("revoked_at", "datetime")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime")
      .IndexOn("idx_auth_sessions_license_staff", {"license_id", "staff_id"})
      .IndexOn("idx_sessions_staff_id", {"staff_id"})
      .IndexOn("idx_sessions_device_id", {"device_id"})
      .IndexOn("idx_sessions_companion_license_id", {"companion_license_id"})
      .IndexOn("idx_sessions_access_token_hash", {"access_token_hash"}, true)
      .IndexOn("idx_sessions_refresh_token_hash", {"refresh_token_hash"}, true)
      .IndexOn("idx_sessions_access_expires_at", {"access_expires_at"})
      .IndexOn("idx_sessions_refresh_expires_at", {"refresh_expires_at"})
      .IndexOn("idx_sessions_revoked_at", {"revoked_at"});
  return t;
}

const char* const kSessionColumns =
    "id, license_id, staff_id, client_kind, device_id, device_name, companion_license_id, "
    "access_token_hash, refresh_token_hash, access_expires_at, refresh_expires_at, last_seen_at, "
    "revoked_at, created_at, updated_at";
const char* const kSessionInsert =
    "INSERT INTO sessions ("
    "id, license_id, staff_id, client_kind, device_id, device_name, companion_license_id, "
    "access_token_hash, refresh_token_hash, access_expires_at, refresh_expires_at, last_seen_at, "
    "revoked_at, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

Session SessionFromRow(const db::Row& r, int offset) {
  Session o;
  o.ID = r.Text(offset);
  o.LicenseID = r.Int(offset + 1);
  o.StaffID = r.Text(offset + 2);
  o.ClientKind = r.Text(offset + 3);
  o.DeviceID = r.OptText(offset + 4);
  o.DeviceName = r.OptText(offset + 5);
  o.CompanionLicenseID = r.OptInt(offset + 6);
  o.AccessTokenHash = r.Text(offset + 7);
  o.RefreshTokenHash = r.Text(offset + 8);
  o.AccessExpiresAt = r.TimeAt(offset + 9);
  o.RefreshExpiresAt = r.TimeAt(offset + 10);
  o.LastSeenAt = r.OptTime(offset + 11);
  o.RevokedAt = r.OptTime(offset + 12);
  o.CreatedAt = r.TimeAt(offset + 13);
  o.UpdatedAt = r.TimeAt(offset + 14);
  return o;
}

db::Params SessionParams(Session& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID,
      o.LicenseID,
      o.StaffID,
      o.ClientKind,
      o.DeviceID,
      o.DeviceName,
      o.CompanionLicenseID,
      o.AccessTokenHash,
      o.RefreshTokenHash,
      o.AccessExpiresAt,
      o.RefreshExpiresAt,
      o.LastSeenAt,
      o.RevokedAt,
      o.CreatedAt,
      o.UpdatedAt,
  };
}

Json ToJson(const Session& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["licenseId"] = o.LicenseID;
  j["staffId"] = o.StaffID;
  j["clientKind"] = o.ClientKind;
  if (o.DeviceID && !o.DeviceID->empty()) j["deviceId"] = *o.DeviceID;
  if (o.DeviceName && !o.DeviceName->empty()) j["deviceName"] = *o.DeviceName;
  if (o.CompanionLicenseID && *o.CompanionLicenseID != 0) j["companionLicenseId"] = *o.CompanionLicenseID;
  j["accessExpiresAt"] = FormatRFC3339(o.AccessExpiresAt);
  j["refreshExpiresAt"] = FormatRFC3339(o.RefreshExpiresAt);
  if (o.LastSeenAt) j["lastSeenAt"] = FormatRFC3339(*o.LastSeenAt);
  if (o.RevokedAt) j["revokedAt"] = FormatRFC3339(*o.RevokedAt);
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  return j;
}

void ReadJson(const Json& j, Session& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "staffId", o.StaffID);
  ReadField(j, "clientKind", o.ClientKind);
  ReadField(j, "deviceId", o.DeviceID);
  ReadField(j, "deviceName", o.DeviceName);
  ReadField(j, "companionLicenseId", o.CompanionLicenseID);
  ReadField(j, "accessExpiresAt", o.AccessExpiresAt);
  ReadField(j, "refreshExpiresAt", o.RefreshExpiresAt);
  ReadField(j, "lastSeenAt", o.LastSeenAt);
  ReadField(j, "revokedAt", o.RevokedAt);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
}

Session SessionFromJson(const Json& j) {
  Session o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& AuditLogTable() {
  static const db::TableDef t = db::Table("audit_logs")
      .Col("id", "text").Pk()
      .Col("license_id", "integer").NotNull()
      .Col("staff_id", "text").NotNull()
      .Col("action", "text").NotNull()
      .Col("resource", "text").NotNull()
      .Col("resource_id", "text")
      .Col("route", "text").NotNull()
      .Col("method", "text").NotNull()
      .Col("status_code", "integer").NotNull()
      .Col("success", "numeric").NotNull()
      .Col("metadata", "json")
      .Col("created_at", "datetime")
      .IndexOn("idx_audit_logs_license_id", {"license_id"})
      .IndexOn("idx_audit_logs_staff_id", {"staff_id"})
      .IndexOn("idx_audit_logs_action", {"action"})
      .IndexOn("idx_audit_logs_resource", {"resource"})
      .IndexOn("idx_audit_logs_resource_id", {"resource_id"})
      .IndexOn("idx_audit_logs_method", {"method"})
      .IndexOn("idx_audit_logs_status_code", {"status_code"})
      .IndexOn("idx_audit_logs_success", {"success"});
  return t;
}

const char* const kAuditLogColumns =
    "id, license_id, staff_id, action, resource, resource_id, route, method, status_code, success, "
    "metadata, created_at";
const char* const kAuditLogInsert =
    "INSERT INTO audit_logs ("
    "id, license_id, staff_id, action, resource, resource_id, route, method, status_code, success, "
    "metadata, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

AuditLog AuditLogFromRow(const db::Row& r, int offset) {
  AuditLog o;
  o.ID = r.Text(offset);
  o.LicenseID = r.Int(offset + 1);
  o.StaffID = r.Text(offset + 2);
  o.Action = r.Text(offset + 3);
  o.Resource = r.Text(offset + 4);
  o.ResourceID = r.OptText(offset + 5);
  o.Route = r.Text(offset + 6);
  o.Method = r.Text(offset + 7);
  o.StatusCode = r.Int(offset + 8);
  o.Success = r.Bool(offset + 9);
  o.Metadata = JSONRaw::FromColumn(r, offset + 10);
  o.CreatedAt = r.TimeAt(offset + 11);
  return o;
}

db::Params AuditLogParams(AuditLog& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  return {
      o.ID,
      o.LicenseID,
      o.StaffID,
      o.Action,
      o.Resource,
      o.ResourceID,
      o.Route,
      o.Method,
      o.StatusCode,
      o.Success,
      o.Metadata.ColumnValue(),
      o.CreatedAt,
  };
}

Json ToJson(const AuditLog& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["licenseId"] = o.LicenseID;
  j["staffId"] = o.StaffID;
  j["action"] = o.Action;
  j["resource"] = o.Resource;
  if (o.ResourceID && !o.ResourceID->empty()) j["resourceId"] = *o.ResourceID;
  j["route"] = o.Route;
  j["method"] = o.Method;
  j["statusCode"] = o.StatusCode;
  j["success"] = o.Success;
  if (!o.Metadata.empty()) j["metadata"] = o.Metadata.ToJson();
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  return j;
}

void ReadJson(const Json& j, AuditLog& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "staffId", o.StaffID);
  ReadField(j, "action", o.Action);
  ReadField(j, "resource", o.Resource);
  ReadField(j, "resourceId", o.ResourceID);
  ReadField(j, "route", o.Route);
  ReadField(j, "method", o.Method);
  ReadField(j, "statusCode", o.StatusCode);
  ReadField(j, "success", o.Success);
  ReadField(j, "metadata", o.Metadata);
  ReadField(j, "createdAt", o.CreatedAt);
}

AuditLog AuditLogFromJson(const Json& j) {
  AuditLog o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
