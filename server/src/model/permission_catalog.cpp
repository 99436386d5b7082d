/*
 * Converts permission catalog entries and permission assignments to and from JSON through one
 * Record each. The records have a null table name because they serve JSON only. The FromJson
 * functions check the shape of the value before they hand it to ReadJson.
 */
#include "model/permission_catalog.h"

#include "model/fields.h"
#include "model/record.h"
#include "util/errors.h"

namespace pos::model {

const Record<PermissionCatalogEntry>& PermissionCatalogEntryRecord() {
  static const Record<PermissionCatalogEntry> r(nullptr, {
      JsonKey<&PermissionCatalogEntry::PermissionKey>("permissionKey"),
      JsonKey<&PermissionCatalogEntry::Module>("module"),
      JsonKey<&PermissionCatalogEntry::Label>("label"),
      JsonKey<&PermissionCatalogEntry::Description>("description"),
  });
  return r;
}

const Record<PermissionAssignment>& PermissionAssignmentRecord() {
  static const Record<PermissionAssignment> r(nullptr, {
      JsonKey<&PermissionAssignment::PermissionKey>("permissionKey"),
      JsonKey<&PermissionAssignment::Effect>("effect"),
      JsonKey<&PermissionAssignment::Source>("source", kOmitEmpty),
  });
  return r;
}

Json ToJson(const PermissionCatalogEntry& e) { return PermissionCatalogEntryRecord().ToJson(e); }
void ReadJson(const Json& j, PermissionCatalogEntry& e) { PermissionCatalogEntryRecord().ReadJson(j, e); }

PermissionCatalogEntry PermissionCatalogEntryFromJson(const Json& j) {
  // Refuses arrays, strings and null here, with a message that names the entry; calling ReadJson
  // directly skips this check.
  if (!j.is_object()) throw Error("permission catalog entry must be an object");
  PermissionCatalogEntry e;
  ReadJson(j, e);
  return e;
}

Json CatalogToJson(const std::vector<PermissionCatalogEntry>& entries) {
  // An empty catalog is sent as JSON null, not as an empty array, so readers must accept both null
  // and a list.
  if (entries.empty()) return nullptr;
  return JsonOf(entries);
}

Json ToJson(const PermissionAssignment& a) { return PermissionAssignmentRecord().ToJson(a); }
void ReadJson(const Json& j, PermissionAssignment& a) { PermissionAssignmentRecord().ReadJson(j, a); }

PermissionAssignment PermissionAssignmentFromJson(const Json& j) {
  if (!j.is_object()) throw Error("permission assignment must be an object");
  PermissionAssignment a;
  ReadJson(j, a);
  return a;
}

// Has no null case for an empty list, unlike CatalogToJson.
Json AssignmentsToJson(const std::vector<PermissionAssignment>& list) { return JsonOf(list); }

}  // namespace pos::model
