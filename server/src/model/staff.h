#pragma once
// Staff members, their permission policies and sign-in sessions, and the audit log.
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

// A staff member of the account, kept in step with the cloud account. Soft-deleted.
// Password and PIN verifier are never sent.
struct Staff {
  std::string ID;
  int64_t LicenseID = 0;
  std::string Name;
  std::optional<std::string> Phone;
  std::optional<std::string> Email;
  std::string Password;
  std::string Role;
  std::string Status;
  std::optional<std::string> VehicleType;
  std::optional<std::string> VehicleNo;
  std::optional<std::string> Pin;
  std::string Permissions = "[]";
  Time CreatedAt{};
  Time UpdatedAt{};
  std::optional<Time> DeletedAt;
};

const db::TableDef& StaffTable();
const Record<Staff>& StaffRecord();  // its fields; everything below derives from them
extern const char* const kStaffColumns;  // 15 columns, in table order
inline constexpr int kStaffColumnCount = 15;
extern const char* const kStaffInsert;
Staff StaffFromRow(const db::Row& r, int offset = 0);
// Values for kStaffColumns, in order; fills ID when it is empty, CreatedAt and UpdatedAt when they are zero.
db::Params StaffParams(Staff& o, Time now);
Json ToJson(const Staff& o);
void ReadJson(const Json& j, Staff& o);
Staff StaffFromJson(const Json& j);

// One allow or deny decision for a permission key and a subject (role or staff member).
struct PermissionPolicy {
  std::string ID;
  int64_t LicenseID = 0;
  std::string SubjectType;
  std::string SubjectID;
  std::string PermissionKey;
  std::string Effect;
  Time CreatedAt{};
  Time UpdatedAt{};
};

const db::TableDef& PermissionPolicyTable();
const Record<PermissionPolicy>& PermissionPolicyRecord();  // its fields; everything below derives from them
extern const char* const kPermissionPolicyColumns;  // 8 columns, in table order
inline constexpr int kPermissionPolicyColumnCount = 8;
extern const char* const kPermissionPolicyInsert;
PermissionPolicy PermissionPolicyFromRow(const db::Row& r, int offset = 0);
// Values for kPermissionPolicyColumns, in order; fills ID when it is empty, CreatedAt and UpdatedAt when they are zero.
db::Params PermissionPolicyParams(PermissionPolicy& o, Time now);
Json ToJson(const PermissionPolicy& o);
void ReadJson(const Json& j, PermissionPolicy& o);
PermissionPolicy PermissionPolicyFromJson(const Json& j);

// A staff sign-in session; only hashes of the tokens are stored.
struct Session {
  std::string ID;
  int64_t LicenseID = 0;
  std::string StaffID;
  std::string ClientKind = "pos";
  std::optional<std::string> DeviceID;
  std::optional<std::string> DeviceName;
  std::optional<int64_t> CompanionLicenseID;
  std::string AccessTokenHash;
  std::string RefreshTokenHash;
  Time AccessExpiresAt{};
  Time RefreshExpiresAt{};
  std::optional<Time> LastSeenAt;
  std::optional<Time> RevokedAt;
  Time CreatedAt{};
  Time UpdatedAt{};
};

const db::TableDef& SessionTable();
const Record<Session>& SessionRecord();  // its fields; everything below derives from them
extern const char* const kSessionColumns;  // 15 columns, in table order
inline constexpr int kSessionColumnCount = 15;
extern const char* const kSessionInsert;
Session SessionFromRow(const db::Row& r, int offset = 0);
// Values for kSessionColumns, in order; fills ID when it is empty, CreatedAt and UpdatedAt when they are zero.
db::Params SessionParams(Session& o, Time now);
Json ToJson(const Session& o);
void ReadJson(const Json& j, Session& o);
Session SessionFromJson(const Json& j);

// One audited API mutation; never updated.
struct AuditLog {
  std::string ID;
  int64_t LicenseID = 0;
  std::string StaffID;
  std::string Action;
  std::string Resource;
  std::optional<std::string> ResourceID;
  std::string Route;
  std::string Method;
  int64_t StatusCode = 0;
  bool Success = false;
  JSONRaw Metadata;
  Time CreatedAt{};
};

const db::TableDef& AuditLogTable();
const Record<AuditLog>& AuditLogRecord();  // its fields; everything below derives from them
extern const char* const kAuditLogColumns;  // 12 columns, in table order
inline constexpr int kAuditLogColumnCount = 12;
extern const char* const kAuditLogInsert;
AuditLog AuditLogFromRow(const db::Row& r, int offset = 0);
// Values for kAuditLogColumns, in order; fills ID when it is empty, CreatedAt when zero.
db::Params AuditLogParams(AuditLog& o, Time now);
Json ToJson(const AuditLog& o);
void ReadJson(const Json& j, AuditLog& o);
AuditLog AuditLogFromJson(const Json& j);

// Values of permission_policies.subject_type.
inline constexpr const char* kPermissionSubjectRole = "role";
inline constexpr const char* kPermissionSubjectStaff = "staff";

// Values of permission_policies.effect ("inherit" in a request removes the policy).
inline constexpr const char* kPermissionEffectAllow = "allow";
inline constexpr const char* kPermissionEffectDeny = "deny";
inline constexpr const char* kPermissionEffectInherit = "inherit";

// Values of sessions.client_kind.
inline constexpr const char* kClientKindPOS = "pos";
inline constexpr const char* kClientKindCompanionLAN = "companion_lan";

}  // namespace pos::model
