/*
 * Maps staff, permission policies, sessions and audit entries between C++ structs, database rows
 * and JSON. For each of the four types, one Record lists the fields a single time, and the table
 * definition, SQL texts, row decoder, bound values and JSON conversions are all taken from it. The
 * order of that list is what keeps the SQL, the values and the decoder in agreement, so a column
 * is added or moved there. Records and tables are function-local statics, built on first call and
 * shared as const references from then on.
 */
#include "model/staff.h"

#include "model/fields.h"
#include "model/record.h"
#include "util/ids.h"

namespace pos::model {

// The indexes passed true are unique, so within one license a phone or an email belongs to one
// staff row. They carry no deleted_at condition, so a soft-deleted member still holds its phone
// and email. Calls StaffRecord() while its own static is being built; StaffRecord() must therefore
// never call back into StaffTable(), as re-entering a static's initialisation is undefined.
const db::TableDef& StaffTable() {
  static const db::TableDef t = StaffRecord()
                                    .Declare()
                                    .IndexOn("idx_staffs_license_id", {"license_id"})
                                    .IndexOn("idx_staff_license_phone", {"license_id", "phone"}, true)
                                    .IndexOn("idx_staff_license_email", {"license_id", "email"}, true)
                                    .IndexOn("idx_staffs_role", {"role"})
                                    .IndexOn("idx_staffs_status", {"status"})
                                    .IndexOn("idx_staffs_deleted_at", {"deleted_at"});
  return t;
}

// Password, Pin and DeletedAt have a null JSON name, so there is no key under which they could
// appear in JSON. Phone and Email use kBlankAsNull because of their unique indexes: two members of
// license 7 without a phone would clash on a blank text, whereas NULLs do not clash. The default
// "'[]'" has inner quotes because it is an SQL literal; it matches the initialiser of
// Staff::Permissions. A new column also needs kStaffColumnCount raised.
const Record<Staff>& StaffRecord() {
  static const Record<Staff> r(
      "staffs", {
                    Col<&Staff::ID>("id", "id", kNewID).Type("text").Pk(),
                    Col<&Staff::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
                    Col<&Staff::Name>("name", "name").Type("text").NotNull(),
                    Col<&Staff::Phone>("phone", "phone", kOmitEmpty | kBlankAsNull).Type("text"),
                    Col<&Staff::Email>("email", "email", kOmitEmpty | kBlankAsNull).Type("text"),
                    Col<&Staff::Password>("password", nullptr, kSecret).Type("text").NotNull(),
                    Col<&Staff::Role>("role", "role").Type("text").NotNull(),
                    Col<&Staff::Status>("status", "status").Type("text").NotNull(),
                    Col<&Staff::VehicleType>("vehicle_type", "vehicleType", kOmitEmpty).Type("text"),
                    Col<&Staff::VehicleNo>("vehicle_no", "vehicleNo", kOmitEmpty).Type("text"),
                    Col<&Staff::Pin>("pin", nullptr, kSecret).Type("text"),
                    Col<&Staff::Permissions>("permissions", "permissions", kOmitEmpty).Type("text").Default("'[]'"),
                    Col<&Staff::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
                    Col<&Staff::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
                    Col<&Staff::DeletedAt>("deleted_at", nullptr).Type("datetime"),
                });
  return r;
}

// Keeps a bare pointer into the text behind Columns(), so that text has to live as long as the
// record and stay unmodified. Calling StaffRecord() here builds the record during static
// initialisation. Until this line has run the pointer is null, so initialisers of globals in other
// source files must not read it.
const char* const kStaffColumns = StaffRecord().Columns().c_str();
// The values for this statement come from StaffParams(), which uses the same record and so the
// same column order.
const char* const kStaffInsert = StaffRecord().Insert().c_str();
// The offset is the index of the first staff column in the row. When a query selects the 15
// session columns ahead of the staff columns, the staff part is read with offset 15, which is
// kSessionColumnCount.
Staff StaffFromRow(const db::Row& r, int offset) { return StaffRecord().FromRow(r, offset); }
// Takes o by non-const reference because a generated ID and the stamps are written into it, so the
// caller can read o.ID afterwards. UpdatedAt is filled only when zero, so a row that was loaded
// and then changed keeps its old time unless the caller sets a new one.
db::Params StaffParams(Staff& o, Time now) { return StaffRecord().Params(o, now); }
Json ToJson(const Staff& o) { return StaffRecord().ToJson(o); }
void ReadJson(const Json& j, Staff& o) { StaffRecord().ReadJson(j, o); }
// Starts from a default Staff, so whatever ReadJson does not assign keeps its member initialiser,
// such as "[]" for Permissions. Password has no JSON key and has to be set separately.
Staff StaffFromJson(const Json& j) {
  Staff o;
  ReadJson(j, o);
  return o;
}

// The unique index over license, subject and key allows one effect per combination. If license 7
// already has an allow for a role and a key, a deny for the same role and key cannot be added as a
// second row; the existing row has to be changed or removed first. The shorter index serves reads
// of a subject's whole set of policies.
const db::TableDef& PermissionPolicyTable() {
  static const db::TableDef t =
      PermissionPolicyRecord()
          .Declare()
          .IndexOn("idx_permission_license_subject", {"license_id", "subject_type", "subject_id"})
          .IndexOn("idx_permission_unique", {"license_id", "subject_type", "subject_id", "permission_key"}, true);
  return t;
}

// SubjectType is part of what identifies the subject, since SubjectID alone does not tell a role
// from a staff member. There is no deleted_at column, so removing a policy means deleting its row.
const Record<PermissionPolicy>& PermissionPolicyRecord() {
  static const Record<PermissionPolicy> r(
      "permission_policies",
      {
          Col<&PermissionPolicy::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&PermissionPolicy::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
          Col<&PermissionPolicy::SubjectType>("subject_type", "subjectType").Type("text").NotNull(),
          Col<&PermissionPolicy::SubjectID>("subject_id", "subjectId").Type("text").NotNull(),
          Col<&PermissionPolicy::PermissionKey>("permission_key", "permissionKey").Type("text").NotNull(),
          Col<&PermissionPolicy::Effect>("effect", "effect").Type("text").NotNull(),
          Col<&PermissionPolicy::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
          Col<&PermissionPolicy::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
      });
  return r;
}

const char* const kPermissionPolicyColumns = PermissionPolicyRecord().Columns().c_str();
const char* const kPermissionPolicyInsert = PermissionPolicyRecord().Insert().c_str();
PermissionPolicy PermissionPolicyFromRow(const db::Row& r, int offset) { return PermissionPolicyRecord().FromRow(r, offset); }
// Changing Effect on a loaded policy does not refresh UpdatedAt, as the stamp is filled only when
// zero.
db::Params PermissionPolicyParams(PermissionPolicy& o, Time now) { return PermissionPolicyRecord().Params(o, now); }
Json ToJson(const PermissionPolicy& o) { return PermissionPolicyRecord().ToJson(o); }
void ReadJson(const Json& j, PermissionPolicy& o) { PermissionPolicyRecord().ReadJson(j, o); }
// The overload of ReadJson is chosen by the type of o, here the PermissionPolicy one.
PermissionPolicy PermissionPolicyFromJson(const Json& j) {
  PermissionPolicy o;
  ReadJson(j, o);
  return o;
}

// Both token hashes are uniquely indexed across all licenses, so a lookup by hash finds at most
// one session and needs no license to narrow it. The expiry and revocation indexes support queries
// that pick out sessions by those times.
const db::TableDef& SessionTable() {
  static const db::TableDef t = SessionRecord()
                                    .Declare()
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

// The two hashes have no JSON key, so a session can be turned into JSON without them. Both are NOT
// NULL and unique, and must be set before an insert. LastSeenAt and RevokedAt are optional in the
// struct, so "not yet" is stored as NULL. The ClientKind default repeats the struct's "pos" as a
// quoted SQL literal.
const Record<Session>& SessionRecord() {
  static const Record<Session> r(
      "sessions",
      {
          Col<&Session::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&Session::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
          Col<&Session::StaffID>("staff_id", "staffId").Type("text").NotNull(),
          Col<&Session::ClientKind>("client_kind", "clientKind").Type("text").NotNull().Default("'pos'"),
          Col<&Session::DeviceID>("device_id", "deviceId", kOmitEmpty).Type("text"),
          Col<&Session::DeviceName>("device_name", "deviceName", kOmitEmpty).Type("text"),
          Col<&Session::CompanionLicenseID>("companion_license_id", "companionLicenseId", kOmitEmpty).Type("integer"),
          Col<&Session::AccessTokenHash>("access_token_hash", nullptr, kSecret).Type("text").NotNull(),
          Col<&Session::RefreshTokenHash>("refresh_token_hash", nullptr, kSecret).Type("text").NotNull(),
          Col<&Session::AccessExpiresAt>("access_expires_at", "accessExpiresAt").Type("datetime").NotNull(),
          Col<&Session::RefreshExpiresAt>("refresh_expires_at", "refreshExpiresAt").Type("datetime").NotNull(),
          Col<&Session::LastSeenAt>("last_seen_at", "lastSeenAt", kOmitNull).Type("datetime"),
          Col<&Session::RevokedAt>("revoked_at", "revokedAt", kOmitNull).Type("datetime"),
          Col<&Session::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
          Col<&Session::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
      });
  return r;
}

const char* const kSessionColumns = SessionRecord().Columns().c_str();
const char* const kSessionInsert = SessionRecord().Insert().c_str();
Session SessionFromRow(const db::Row& r, int offset) { return SessionRecord().FromRow(r, offset); }
db::Params SessionParams(Session& o, Time now) { return SessionRecord().Params(o, now); }
Json ToJson(const Session& o) { return SessionRecord().ToJson(o); }
void ReadJson(const Json& j, Session& o) { SessionRecord().ReadJson(j, o); }
// ClientKind stays "pos" when ReadJson does not assign it. The token hashes cannot come from JSON
// and are left empty here.
Session SessionFromJson(const Json& j) {
  Session o;
  ReadJson(j, o);
  return o;
}

// None of these indexes is unique, since the same staff member may repeat an action on the same
// resource any number of times. Route is the descriptive column without an index, so filtering on
// it alone cannot use one.
const db::TableDef& AuditLogTable() {
  static const db::TableDef t = AuditLogRecord()
                                    .Declare()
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

// Has a creation stamp but neither updated_at nor deleted_at, which fits rows that are written
// once. ResourceID is optional, for actions that concern no single resource. Success is a bool
// held in a numeric column.
const Record<AuditLog>& AuditLogRecord() {
  static const Record<AuditLog> r("audit_logs",
                                  {
                                      Col<&AuditLog::ID>("id", "id", kNewID).Type("text").Pk(),
                                      Col<&AuditLog::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
                                      Col<&AuditLog::StaffID>("staff_id", "staffId").Type("text").NotNull(),
                                      Col<&AuditLog::Action>("action", "action").Type("text").NotNull(),
                                      Col<&AuditLog::Resource>("resource", "resource").Type("text").NotNull(),
                                      Col<&AuditLog::ResourceID>("resource_id", "resourceId", kOmitEmpty).Type("text"),
                                      Col<&AuditLog::Route>("route", "route").Type("text").NotNull(),
                                      Col<&AuditLog::Method>("method", "method").Type("text").NotNull(),
                                      Col<&AuditLog::StatusCode>("status_code", "statusCode").Type("integer").NotNull(),
                                      Col<&AuditLog::Success>("success", "success").Type("numeric").NotNull(),
                                      Col<&AuditLog::Metadata>("metadata", "metadata", kOmitEmpty).Type("json"),
                                      Col<&AuditLog::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
                                  });
  return r;
}

const char* const kAuditLogColumns = AuditLogRecord().Columns().c_str();
const char* const kAuditLogInsert = AuditLogRecord().Insert().c_str();
AuditLog AuditLogFromRow(const db::Row& r, int offset) { return AuditLogRecord().FromRow(r, offset); }
// A preset CreatedAt is kept, so the time of the event can be given by the caller instead of now.
db::Params AuditLogParams(AuditLog& o, Time now) { return AuditLogRecord().Params(o, now); }
Json ToJson(const AuditLog& o) { return AuditLogRecord().ToJson(o); }
void ReadJson(const Json& j, AuditLog& o) { AuditLogRecord().ReadJson(j, o); }
AuditLog AuditLogFromJson(const Json& j) {
  AuditLog o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
