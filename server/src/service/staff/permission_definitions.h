#pragma once
// The permission catalogue and the default effect of each key per role, kept
// process-wide in memory and persisted in two configuration rows. They come
// only from the shop's cloud account: until a catalogue is delivered every key
// is unknown and every check is denied.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "model/permission_catalog.h"

namespace pos::service {

using RolePolicies = std::map<std::string, std::map<std::string, std::string>>;  // role -> key -> effect

void LoadPermissionDefinitions(db::Database& db);
void SyncPermissionDefinitions(db::Database& db, const std::vector<model::PermissionCatalogEntry>& catalog,
                               const RolePolicies& defaults);
std::vector<model::PermissionCatalogEntry> currentPermissionCatalog();
std::optional<std::string> defaultRoleEffect(const std::string& role, const std::string& key);
bool isKnownPermission(const std::string& key);
void setPermissionDefinitions(const std::vector<model::PermissionCatalogEntry>& catalog, const RolePolicies& defaults);

RolePolicies RolePoliciesFromJson(const Json& j);
Json RolePoliciesToJson(const RolePolicies& p);

}  // namespace pos::service
