#pragma once
// The configuration store: the `configs` table, with a process-wide cache of the
// few values read on hot paths (account identifier, currency multiplier, cloud
// credentials). Secret keys are stored encrypted and cached decrypted.
//
// Locking: getters take the read lock only to copy a value and never hold it
// across database work. Writers take the database connection lock first and then
// the write lock, the same order a transaction that reads the cache uses, so a
// writer and a transaction can never wait on each other.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "db/sqlite.h"
#include "util/clock.h"

namespace pos::config {

struct BackupAccess {
  std::string BaseURL;
  std::string DeviceSecret;
  std::string AuthMode;
};

// Fills the cache from the table. clock stamps every row the store writes from here on; it
// must outlive the store's use (the program's wiring hands it the process's clock).
void Init(db::Database& db, const TimeSource& clock);

// Reads the cached values again when another connection (the setup tool, say) has committed
// since the cache last read them; true when it read them. Cheap when nothing changed.
bool ReloadIfChangedElsewhere(db::Database& db);

std::optional<int64_t> GetLicenseID();
int64_t GetCurrencyMultiplier();
std::string GetCloudAPIKey();
std::string GetPOSDeviceToken();
std::string GetPOSDeviceTokenExpiresAt();
std::pair<BackupAccess, std::string> GetBackupSession();

// expected: the token a refresh started with; nullopt skips the check.
void StoreCloudSession(db::Database& db, const std::optional<std::string>& expected, const std::string& token,
                       const std::string& expiry, const std::optional<BackupAccess>& access);
void UpdateConfig(db::Database& db, const std::string& key, const std::string& value);

struct Lookup {
  std::string value;
  bool found = false;
};
Lookup GetConfigValue(db::Database& db, const std::string& key);
std::map<std::string, std::string> GetAllConfigs(db::Database& db);

int64_t normalizeCurrencyMultiplier(const std::string& text);

bool IsSecretKey(const std::string& key);

// The refusal every service gives while no account identifier is configured.
extern const char* const kNoLicenseError;
// The account identifier, or throws kNoLicenseError.
int64_t RequireLicenseID();

}  // namespace pos::config
