#pragma once
// Permission keys as the catalogue describes them and as they resolve for a
// staff member or role. The catalogue and the default effects per role come
// only from the shop's cloud account.
#include <string>
#include <vector>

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

Json ToJson(const PermissionCatalogEntry& e);
PermissionCatalogEntry PermissionCatalogEntryFromJson(const Json& j);
// A list of entries; nullptr when empty (lists that hold nothing are written as null).
Json CatalogToJson(const std::vector<PermissionCatalogEntry>& entries);

Json ToJson(const PermissionAssignment& a);
PermissionAssignment PermissionAssignmentFromJson(const Json& j);
Json AssignmentsToJson(const std::vector<PermissionAssignment>& list);

}  // namespace pos::model
