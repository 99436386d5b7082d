/*
 * Decodes, stores and swaps the permission catalogue and role defaults that permission checks
 * consult. Loading reads two JSON configuration rows, while syncing encodes new values, writes
 * both rows and then updates memory. Both paths end in setPermissionDefinitions, which replaces
 * the shared state in one step. The lookups take a shared lock and return copies, so callers hold
 * no reference into that state.
 */
#include "service/staff/permission_definitions.h"

#include <set>
#include <shared_mutex>

#include "config/store.h"

namespace pos::service {
namespace permission_definitions {

struct Definitions {
  std::vector<model::PermissionCatalogEntry> catalog;
  // Built from the catalogue's non-empty keys, so it has to change together with catalog.
  std::set<std::string> known;
  RolePolicies defaults;
};

std::shared_mutex g_defsMu;
Definitions g_defs;

}  // namespace permission_definitions

// Null gives an empty result and any other non-object throws. For example, {"r":{"k":"allow"}}
// becomes out["r"]["k"] == "allow".
RolePolicies RolePoliciesFromJson(const Json& j) {
  RolePolicies out;
  if (j.is_null()) return out;
  if (!j.is_object()) throw Error("default role policies must be an object");
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it.value().is_null()) {
      // Indexing alone creates the role with an empty map, so a null role stays in the result and
      // is written back as {}.
      out[it.key()];
      continue;
    }
    if (!it.value().is_object()) throw Error("default role policies of " + it.key() + " must be an object");
    auto& m = out[it.key()];
    for (auto k = it.value().begin(); k != it.value().end(); ++k) {
      if (!k.value().is_string()) throw Error("default role effect must be a string");
      m[k.key()] = k.value().get<std::string>();
    }
  }
  return out;
}

Json RolePoliciesToJson(const RolePolicies& p) {
  Json out = Json::object();
  for (const auto& [role, keys] : p) {
    Json m = Json::object();
    for (const auto& [k, e] : keys) m[k] = e;
    out[role] = m;
  }
  return out;
}

void setPermissionDefinitions(const std::vector<model::PermissionCatalogEntry>& catalog, const RolePolicies& defaults) {
  permission_definitions::Definitions next;
  next.catalog = catalog;
  for (const auto& e : catalog)
    if (!e.PermissionKey.empty()) next.known.insert(e.PermissionKey);
  next.defaults = defaults;
  // The copies are made before the lock is taken, so readers wait only for the move, and a failed
  // copy leaves the old definitions in place.
  std::unique_lock lock(permission_definitions::g_defsMu);
  permission_definitions::g_defs = std::move(next);
}

void LoadPermissionDefinitions(db::Database& db) {
  config::Lookup cat, defs;
  try {
    cat = config::GetConfigValue(db, "permission_catalog_json");
  } catch (const std::exception& e) {
    throw Error(Wrap("load permission catalog config", e));
  }
  try {
    defs = config::GetConfigValue(db, "permission_default_role_policies_json");
  } catch (const std::exception& e) {
    throw Error(Wrap("load default role policies config", e));
  }
  std::vector<model::PermissionCatalogEntry> catalog;
  RolePolicies defaults;
  // A missing row or empty text counts as an empty catalogue, not an error, and is then installed
  // over whatever memory held. A decoding failure throws before that, leaving memory unchanged.
  if (cat.found && !cat.value.empty()) {
    try {
      Json j = Json::parse(cat.value);
      if (!j.is_null()) {
        if (!j.is_array()) throw Error("catalog must be a list");
        for (const auto& e : j) catalog.push_back(model::PermissionCatalogEntryFromJson(e));
      }
    } catch (const std::exception& e) {
      throw Error(Wrap("decode permission catalog config", e));
    }
  }
  if (defs.found && !defs.value.empty()) {
    try {
      defaults = RolePoliciesFromJson(Json::parse(defs.value));
    } catch (const std::exception& e) {
      throw Error(Wrap("decode default role policies config", e));
    }
  }
  setPermissionDefinitions(catalog, defaults);
}

void SyncPermissionDefinitions(db::Database& db, const std::vector<model::PermissionCatalogEntry>& catalog,
                               const RolePolicies& defaults) {
  // If either part is empty the whole sync is skipped: a full catalogue with no defaults changes
  // neither the rows nor memory.
  if (catalog.empty() || defaults.empty()) return;
  std::string catText, defText;
  try {
    // Both texts are encoded before the first write, so an encoding failure touches neither row.
    Json arr = Json::array();
    for (const auto& e : catalog) arr.push_back(model::ToJson(e));
    catText = arr.dump();
  } catch (const std::exception& e) {
    throw Error(Wrap("encode permission catalog config", e));
  }
  try {
    defText = RolePoliciesToJson(defaults).dump();
  } catch (const std::exception& e) {
    throw Error(Wrap("encode default role policies config", e));
  }
  try {
    config::UpdateConfig(db, "permission_catalog_json", catText);
  } catch (const std::exception& e) {
    throw Error(Wrap("persist permission catalog config", e));
  }
  try {
    config::UpdateConfig(db, "permission_default_role_policies_json", defText);
  } catch (const std::exception& e) {
    throw Error(Wrap("persist default role policies config", e));
  }
  // Memory changes only after both writes have returned, so checks never use definitions that
  // failed to be stored.
  setPermissionDefinitions(catalog, defaults);
}

std::vector<model::PermissionCatalogEntry> currentPermissionCatalog() {
  std::shared_lock lock(permission_definitions::g_defsMu);
  return permission_definitions::g_defs.catalog;
}

std::optional<std::string> defaultRoleEffect(const std::string& role, const std::string& key) {
  std::shared_lock lock(permission_definitions::g_defsMu);
  // Uses find because indexing would insert missing roles, a write that the shared lock does not
  // permit.
  auto r = permission_definitions::g_defs.defaults.find(role);
  if (r == permission_definitions::g_defs.defaults.end()) return std::nullopt;
  auto k = r->second.find(key);
  if (k == r->second.end()) return std::nullopt;
  return k->second;
}

bool isKnownPermission(const std::string& key) {
  std::shared_lock lock(permission_definitions::g_defsMu);
  return permission_definitions::g_defs.known.count(key) > 0;
}

}  // namespace pos::service
