#include "db/upgrade_steps.h"

#include "security/secrets.h"

namespace pos::db {

void encryptSensitiveConfigs(Database& db) {
  std::vector<std::pair<std::string, std::string>> rows;
  try {
    db.Query("SELECT key, value FROM configs WHERE key IN ('cloud_api_key', 'pos_device_token')", {},
             [&](const Row& r) { rows.emplace_back(r.Text(0), r.Text(1)); });
  } catch (const std::exception& e) {
    throw Error(Wrap("load sensitive configs", e));
  }
  for (const auto& [key, value] : rows) {
    if (value.empty() || security::IsEncryptedSecret(value)) continue;
    std::string enc;
    try {
      enc = security::EncryptSecret(value);
    } catch (const std::exception& e) {
      throw Error(Wrap("encrypt " + key, e));
    }
    try {
      db.Exec("UPDATE configs SET value = ?, updated_at = ? WHERE key = ?", {enc, Now(), key});
    } catch (const std::exception& e) {
      throw Error(Wrap("persist encrypted " + key, e));
    }
  }
}

}  // namespace pos::db
