#pragma once
// Permission keys as the catalogue describes them and as they resolve for a
// staff member or role. The catalogue and the default effects per role come
// only from the shop's cloud account.
#include <string>
#include <vector>

#include "model/types.h"
#include "util/json.h"

namespace pos::model {

struct PermissionCatalogEntry {
  std::string PermissionKey;
  std::string Module;
  std::string Label;
  std::string Description;
};

// One key with its effect ("allow", "deny", "inherit" or empty) and where the
// effect came from ("staff", "role", "default"; empty on requests).
struct PermissionAssignment {
  std::string PermissionKey;
  std::string Effect;
  std::string Source;
};

const Record<PermissionCatalogEntry>& PermissionCatalogEntryRecord();  // its fields; the JSON forms derive from them
const Record<PermissionAssignment>& PermissionAssignmentRecord();

Json ToJson(const PermissionCatalogEntry& e);
void ReadJson(const Json& j, PermissionCatalogEntry& e);
// Refuses anything but an object.
PermissionCatalogEntry PermissionCatalogEntryFromJson(const Json& j);
// A list of entries; nullptr when empty (lists that hold nothing are written as null).
Json CatalogToJson(const std::vector<PermissionCatalogEntry>& entries);

Json ToJson(const PermissionAssignment& a);
void ReadJson(const Json& j, PermissionAssignment& a);
// Refuses anything but an object.
PermissionAssignment PermissionAssignmentFromJson(const Json& j);
Json AssignmentsToJson(const std::vector<PermissionAssignment>& list);

}  // namespace pos::model
