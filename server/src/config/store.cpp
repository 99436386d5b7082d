/*
 * Keeps the configs table and an in-memory copy of selected settings in step, so that the getters
 * answer without touching the database. Init fills the copy and must run before any write, because
 * it also sets the clock that stamps rows; UpdateConfig and StoreCloudSession write the table
 * first and the copy after, and ReloadIfChangedElsewhere picks up commits made through other
 * connections. Secret settings are encrypted in the table and plain in the copy. Code that needs
 * both locks takes the database's first and g_mu second; the opposite order could deadlock against
 * it.
 */
#include "config/store.h"

#include <shared_mutex>

#include "security/secrets.h"
#include "util/log.h"
#include "util/strings.h"

namespace pos::config {

const char* const kNoLicenseError = "license ID is not configured";

namespace store {

// Credentials are held here decrypted. A licenseID of 0 stands for no account, and an empty string
// for a value that is not set.
struct Cache {
  int64_t licenseID = 0;
  int64_t currencyMultiplier = 100;
  std::string cloudAPIKey;
  std::string deviceToken;
  std::string deviceTokenExpiresAt;
  std::string backupServerURL;
  std::string backupDeviceSecret;
  std::string backupAuthMode;
};

// Getters share it and writers hold it alone. It is not recursive, so the helpers that expect it
// held must not call a getter such as GetLicenseID.
std::shared_mutex g_mu;
Cache g_cache{0, 100, RAVELTO_DEFAULT_CLOUD_API_KEY, {}, {}, {}, {}, {}};
// The stamp of every row written; set by Init, guarded by g_mu.
const TimeSource* g_clock = nullptr;
// The database's change counter as the cache last read the table (PRAGMA data_version: it
// moves when another connection, another program's included, commits), guarded by g_mu.
std::optional<int64_t> g_dataVersion;

void ResetGlobalsLocked() { g_cache = Cache{0, 100, RAVELTO_DEFAULT_CLOUD_API_KEY, {}, {}, {}, {}, {}}; }

// Lets Init tell a missing row, which gets a default, from a row whose value is empty or null.
bool RowExists(db::Database& db, const std::string& key) {
  return db.QueryInt("SELECT COUNT(*) FROM configs WHERE key = ?", {key}).value_or(0) > 0;
}

// The time a write stamps on its rows; the caller holds g_mu.
Time StampLocked() {
  if (!g_clock) throw Error("the configuration store is written before it was initialised");
  return g_clock->Now();
}

void InsertRow(db::Database& db, const std::string& key, const std::string& value) {
  auto now = StampLocked();
  db.Exec("INSERT INTO configs (key, value, created_at, updated_at) VALUES (?, ?, ?, ?)", {key, value, now, now});
}

// On an existing key only the value and updated_at change; created_at keeps the time of the first
// write.
void UpsertRow(db::Database& db, const std::string& key, const std::string& value) {
  auto now = StampLocked();
  db.Exec(
      "INSERT INTO configs (key, value, created_at, updated_at) VALUES (?, ?, ?, ?) "
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
      {key, value, now, now});
}

std::string DecryptValue(const std::string& key, const std::string& value) {
  if (!IsSecretKey(key)) return value;
  try {
    return security::DecryptSecret(value);
  } catch (const std::exception& e) {
    // Never the stored ciphertext in its place: it would travel as the credential itself.
    logx::Printf("Warning: Failed to decrypt %s: %s", key.c_str(), e.what());
    return {};
  }
}

// Takes the decrypted value, with g_mu held alone. Keys without a cached field are ignored,
// currency_multiplier among them, since its callers validate it themselves. A license_id that does
// not parse leaves the cached one as it was.
void RefreshCacheLocked(const std::string& key, const std::string& plain) {
  if (key == "license_id") {
    if (auto v = ParseInt64(plain)) g_cache.licenseID = *v;
  } else if (key == "cloud_api_key") {
    g_cache.cloudAPIKey = plain;
  } else if (key == "pos_device_token") {
    g_cache.deviceToken = plain;
  } else if (key == "pos_device_token_expires_at") {
    g_cache.deviceTokenExpiresAt = plain;
  } else if (key == "backup_server_url") {
    g_cache.backupServerURL = plain;
  } else if (key == "backup_device_secret") {
    g_cache.backupDeviceSecret = plain;
  } else if (key == "backup_auth_mode") {
    g_cache.backupAuthMode = plain;
  }
}

}  // namespace store

// Decides which values UpdateConfig encrypts and DecryptValue decrypts. Adding a key here also
// sends its rows already stored in plain text through decryption.
bool IsSecretKey(const std::string& key) {
  return key == "cloud_api_key" || key == "pos_device_token" || key == "backup_device_secret";
}

// Accepts 1 to 100000 inclusive: "100" gives 100, while "0", "100001" and "abc" throw.
int64_t normalizeCurrencyMultiplier(const std::string& text) {
  auto v = ParseInt64(text);
  if (!v) throw Error("strconv.ParseInt: parsing " + Quote(text) + ": invalid syntax");
  if (*v <= 0) throw Error("currency_multiplier must be greater than zero");
  if (*v > 100000) throw Error("currency_multiplier is too large");
  return *v;
}

// Each setting is loaded on its own, so one that cannot be read keeps its default and the rest
// still load. The clock is kept by address and must outlive every later write. Calling this again
// drops cached values the table no longer holds, which Activate relies on after a rollback.
void Init(db::Database& db, const TimeSource& clock) {
  auto dbLock = db.Lock();
  std::unique_lock lock(store::g_mu);
  store::ResetGlobalsLocked();
  store::g_clock = &clock;

  // No result means the row is absent; a failed read throws instead. Keeping the two apart stops
  // the callers below from inserting a default when the table merely could not be read.
  auto load = [&](const std::string& key, const char* warnFmt) -> std::optional<std::string> {
    try {
      if (!store::RowExists(db, key)) return std::nullopt;
      return db.QueryText("SELECT value FROM configs WHERE key = ?", {key}).value_or("");
    } catch (const std::exception& e) {
      if (warnFmt) logx::Printf(warnFmt, e.what());
      throw;
    }
  };

  try {
    if (auto v = load("license_id", "Warning: Failed to load license_id configuration: %s")) {
      if (auto id = ParseInt64(*v)) store::g_cache.licenseID = *id;
    } else {
      // Zero is stored as the mark of an unconfigured folder, which GetLicenseID reports as no
      // value.
      try { store::InsertRow(db, "license_id", "0"); } catch (const std::exception&) {}
    }
  } catch (const std::exception&) {}

  try {
    if (auto v = load("currency_multiplier", "Warning: Failed to load currency_multiplier config: %s")) {
      try {
        // A bad value throws before the assignment, so the 100 set by the reset stays in use.
        store::g_cache.currencyMultiplier = normalizeCurrencyMultiplier(*v);
      } catch (const std::exception& e) {
        logx::Printf("Warning: Invalid currency_multiplier %s, defaulting to 100: %s", Quote(*v).c_str(), e.what());
      }
    } else {
      try { store::InsertRow(db, "currency_multiplier", "100"); } catch (const std::exception&) {}
    }
  } catch (const std::exception&) {}

  try {
    if (auto v = load("cloud_api_key", "Warning: Failed to load cloud_api_key config: %s")) {
      // When the stored key cannot be decrypted the cached one becomes empty; the built-in default
      // serves only where there is no row or the read fails.
      store::g_cache.cloudAPIKey = store::DecryptValue("cloud_api_key", *v);
    } else {
      try {
        store::InsertRow(db, "cloud_api_key", security::EncryptSecret(store::g_cache.cloudAPIKey));
      } catch (const std::exception&) {}
    }
  } catch (const std::exception&) {}

  // These get no default row: until something stores them, their cached values stay empty.
  for (const char* key : {"pos_device_token", "backup_device_secret", "pos_device_token_expires_at",
                          "backup_server_url", "backup_auth_mode"}) {
    try {
      if (auto v = load(key, nullptr)) store::RefreshCacheLocked(key, store::DecryptValue(key, *v));
    } catch (const std::exception&) {}
  }
  try {
    // The mark ReloadIfChangedElsewhere compares with. Commits through this same connection do not
    // move it, so the store's own writes cause no reload.
    store::g_dataVersion = db.QueryInt("PRAGMA data_version");
  } catch (const std::exception&) {
  }
  logx::Printf("Config Store Initialized. LicenseID: %lld, CurrencyMultiplier: %lld",
               static_cast<long long>(store::g_cache.licenseID),
               static_cast<long long>(store::g_cache.currencyMultiplier));
}

// True means that some other connection committed, not that a setting changed, as the counter
// covers the whole database file. Rows are laid over the present cache without a reset, so a key
// whose row is gone keeps its cached value.
bool ReloadIfChangedElsewhere(db::Database& db) {
  auto dbLock = db.Lock();
  const auto version = db.QueryInt("PRAGMA data_version");
  std::unique_lock lock(store::g_mu);
  if (!version || version == store::g_dataVersion) return false;
  store::g_dataVersion = version;
  const int64_t accountBefore = store::g_cache.licenseID;
  db.Query(
      "SELECT key, value FROM configs WHERE key IN ('license_id', 'currency_multiplier', 'cloud_api_key', "
      "'pos_device_token', 'pos_device_token_expires_at', 'backup_server_url', 'backup_device_secret', "
      "'backup_auth_mode')",
      {}, [](const db::Row& r) {
        const std::string key = r.Text(0);
        if (key == "currency_multiplier") {
          try {
            // Unlike in Init, a value that fails validation here keeps the multiplier in use, not
            // 100.
            store::g_cache.currencyMultiplier = normalizeCurrencyMultiplier(r.Text(1));
          } catch (const std::exception&) {
          }
          return;
        }
        store::RefreshCacheLocked(key, store::DecryptValue(key, r.Text(1)));
      });
  if (store::g_cache.licenseID != accountBefore)
    logx::Printf("The account was changed by another program: LicenseID %lld",
                 static_cast<long long>(store::g_cache.licenseID));
  return true;
}

std::optional<int64_t> GetLicenseID() {
  std::shared_lock lock(store::g_mu);
  if (store::g_cache.licenseID == 0) return std::nullopt;
  return store::g_cache.licenseID;
}

int64_t RequireLicenseID() {
  auto id = GetLicenseID();
  if (!id) throw Error(kNoLicenseError);
  return *id;
}

int64_t GetCurrencyMultiplier() {
  std::shared_lock lock(store::g_mu);
  return store::g_cache.currencyMultiplier;
}

std::string GetCloudAPIKey() {
  std::shared_lock lock(store::g_mu);
  return store::g_cache.cloudAPIKey;
}

std::string GetPOSDeviceToken() {
  std::shared_lock lock(store::g_mu);
  return store::g_cache.deviceToken;
}

std::string GetPOSDeviceTokenExpiresAt() {
  std::shared_lock lock(store::g_mu);
  return store::g_cache.deviceTokenExpiresAt;
}

// Both parts are read under one lock, so a StoreCloudSession running meanwhile cannot pair the old
// access with the new token.
std::pair<BackupAccess, std::string> GetBackupSession() {
  std::shared_lock lock(store::g_mu);
  return {
      BackupAccess{store::g_cache.backupServerURL, store::g_cache.backupDeviceSecret, store::g_cache.backupAuthMode},
      store::g_cache.deviceToken};
}

// Takes the plain value. The cache changes only after the row is written, but it does not follow a
// rollback of a transaction the caller has open: that caller must run Init again, as Activate
// does.
void UpdateConfig(db::Database& db, const std::string& key, const std::string& value) {
  auto dbLock = db.Lock();
  std::unique_lock lock(store::g_mu);
  std::string stored = IsSecretKey(key) ? security::EncryptSecret(value) : value;
  store::UpsertRow(db, key, stored);
  if (key == "currency_multiplier") {
    store::g_cache.currencyMultiplier = normalizeCurrencyMultiplier(value);
    return;
  }
  store::RefreshCacheLocked(key, value);
}

// With expected set, the write goes ahead only if the cached token is still that one, so a slow
// refresh cannot overwrite a session stored meanwhile; nullopt skips the check. An empty token
// leaves the stored token and expiry alone, and an expiry passed without a token is ignored.
void StoreCloudSession(db::Database& db, const std::optional<std::string>& expected, const std::string& token,
                       const std::string& expiry, const std::optional<BackupAccess>& access) {
  auto dbLock = db.Lock();
  std::unique_lock lock(store::g_mu);
  if (expected && *expected != store::g_cache.deviceToken)
    throw Error("terminal device session changed while the refresh was running");
  std::vector<std::pair<std::string, std::string>> rows;
  if (!token.empty()) {
    rows.emplace_back("pos_device_token", security::EncryptSecret(token));
    if (!expiry.empty()) rows.emplace_back("pos_device_token_expires_at", expiry);
  }
  if (access) {
    rows.emplace_back("backup_server_url", access->BaseURL);
    rows.emplace_back("backup_device_secret", security::EncryptSecret(access->DeviceSecret));
    rows.emplace_back("backup_auth_mode", access->AuthMode);
  }
  if (rows.empty()) return;
  db.WithTx([&] {
    for (const auto& [k, v] : rows) store::UpsertRow(db, k, v);
  });
  // Reached only once the rows are written; a throw above leaves the cache on the previous
  // session.
  if (!token.empty()) {
    store::g_cache.deviceToken = token;
    if (!expiry.empty()) store::g_cache.deviceTokenExpiresAt = expiry;
  }
  if (access) {
    store::g_cache.backupServerURL = access->BaseURL;
    store::g_cache.backupDeviceSecret = access->DeviceSecret;
    store::g_cache.backupAuthMode = access->AuthMode;
  }
}

// Reads the table and not the cache, so a secret key comes back encrypted, as stored. The found
// flag tells a missing row from an empty value.
Lookup GetConfigValue(db::Database& db, const std::string& key) {
  Lookup out;
  db.QueryRow("SELECT value FROM configs WHERE key = ?", {key}, [&](const db::Row& r) {
    out.value = r.Text(0);
    out.found = true;
  });
  return out;
}

// Secret values are returned in their stored, encrypted form here too.
std::map<std::string, std::string> GetAllConfigs(db::Database& db) {
  std::map<std::string, std::string> out;
  db.Query("SELECT key, value FROM configs", {}, [&](const db::Row& r) { out[r.Text(0)] = r.Text(1); });
  return out;
}

}  // namespace pos::config
