#include "model/permission_catalog.h"

#include "util/errors.h"

namespace pos::model {
namespace {
std::string TextOf(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  if (!it->is_string()) throw Error(std::string("invalid value for ") + key);
  return it->get<std::string>();
}
}  // namespace

Json ToJson(const PermissionCatalogEntry& e) {
  return Json{{"permissionKey", e.PermissionKey}, {"module", e.Module}, {"label", e.Label},
              {"description", e.Description}};
}

PermissionCatalogEntry PermissionCatalogEntryFromJson(const Json& j) {
  if (!j.is_object()) throw Error("permission catalog entry must be an object");
  return {TextOf(j, "permissionKey"), TextOf(j, "module"), TextOf(j, "label"), TextOf(j, "description")};
}

Json CatalogToJson(const std::vector<PermissionCatalogEntry>& entries) {
  if (entries.empty()) return nullptr;
  Json out = Json::array();
  for (const auto& e : entries) out.push_back(ToJson(e));
  return out;
}

Json ToJson(const PermissionAssignment& a) {
  Json j{{"permissionKey", a.PermissionKey}, {"effect", a.Effect}};
  if (!a.Source.empty()) j["source"] = a.Source;
  return j;
}

PermissionAssignment PermissionAssignmentFromJson(const Json& j) {
  if (!j.is_object()) throw Error("permission assignment must be an object");
  return {TextOf(j, "permissionKey"), TextOf(j, "effect"), TextOf(j, "source")};
}

Json AssignmentsToJson(const std::vector<PermissionAssignment>& list) {
  Json out = Json::array();
  for (const auto& a : list) out.push_back(ToJson(a));
  return out;
}

}  // namespace pos::model
