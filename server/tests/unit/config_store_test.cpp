/*
 * Exercises the configuration store against a freshly migrated database file, checking both the
 * rows in the configs table and the values the getters return from memory. The getters take no
 * database, so what they return is shared across tests, and each test runs Init to load it from
 * its own file before relying on them. UpdateConfig and StoreCloudSession then change row and
 * memory together, with secrets encrypted in the row and plain in memory.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "config/store.h"
#include "db/migrate.h"
#include "security/secrets.h"
#include "test_server.h"

namespace pos::config {
namespace {

class ConfigStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before any secret is sealed or read, because encryption takes its key from this
    // variable.
    setenv("POS_LOCAL_SECRET_KEY", "config-store-test", 1);
    db = db::Database::Open((dir.path() / "pos.db").string());
    db::CheckVersionAndMigrate(*db, SystemTime());
  }
  void TearDown() override { unsetenv("POS_LOCAL_SECRET_KEY"); }
  // Declared before db and so destroyed after it: the fixture gives up its database handle before
  // the directory object goes.
  test::TempDir dir;
  std::shared_ptr<db::Database> db;
};

TEST_F(ConfigStoreTest, InitOnFreshDatabaseAddsThreeRows) {
  Init(*db, SystemTime());
  auto all = GetAllConfigs(*db);
  EXPECT_EQ(all.size(), 4u);  // db_version plus the three defaults
  EXPECT_EQ(all["license_id"], "0");
  EXPECT_EQ(all["currency_multiplier"], "100");
  EXPECT_TRUE(all.count("cloud_api_key"));
  // A stored "0" means no license yet: the optional getter is empty and the requiring one throws.
  EXPECT_FALSE(GetLicenseID().has_value());
  EXPECT_THROW(RequireLicenseID(), Error);
}

// A secret that cannot be decrypted (another key, a damaged value) reads as no secret: its
// ciphertext must never travel as the credential itself.
TEST_F(ConfigStoreTest, UndecryptableSecretsReadAsEmpty) {
  const std::string sealed = security::EncryptSecret("the-real-key");
  // Written past UpdateConfig so the values land exactly as given, one sealed under the current
  // key and one that will not decrypt.
  db->Exec("INSERT INTO configs (key, value) VALUES ('cloud_api_key', ?), ('pos_device_token', ?) "
           "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
           {sealed, "enc:v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"});
  Init(*db, SystemTime());
  EXPECT_EQ(GetCloudAPIKey(), "the-real-key");
  EXPECT_EQ(GetPOSDeviceToken(), "");
  setenv("POS_LOCAL_SECRET_KEY", "another-key", 1);
  // Reloading the same ciphertext under another key must also drop the plaintext remembered from
  // the first load.
  Init(*db, SystemTime());
  EXPECT_EQ(GetCloudAPIKey(), "");
}

TEST_F(ConfigStoreTest, CurrencyMultiplierValidationAtInit) {
  struct Case {
    // Whole numbers from 1 to 100000 are kept; anything else loads as 100, so "100000" stays and
    // "100001" falls back.
    const char* stored;
    int64_t cached;
  } cases[] = {{"0", 100}, {"-5", 100}, {"ten", 100}, {"100001", 100}, {"100000", 100000}, {"1", 1}, {"1000", 1000}};
  for (const auto& c : cases) {
    db->Exec("INSERT INTO configs (key, value) VALUES ('currency_multiplier', ?) "
             "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
             {c.stored});
    Init(*db, SystemTime());
    EXPECT_EQ(GetCurrencyMultiplier(), c.cached) << c.stored;
  }
}

TEST_F(ConfigStoreTest, UpdateConfigRules) {
  Init(*db, SystemTime());
  UpdateConfig(*db, "currency_multiplier", "1000");
  EXPECT_EQ(GetCurrencyMultiplier(), 1000);
  try {
    UpdateConfig(*db, "currency_multiplier", "250000");
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "currency_multiplier is too large");
  }
  EXPECT_EQ(GetCurrencyMultiplier(), 1000);
  // The refusal protects the value in memory, which stays 1000, while the row already holds the
  // new text.
  EXPECT_EQ(GetConfigValue(*db, "currency_multiplier").value, "250000");

  UpdateConfig(*db, "pos_device_token", "tok-1");
  auto stored = GetConfigValue(*db, "pos_device_token");
  EXPECT_TRUE(stored.found);
  EXPECT_TRUE(security::IsEncryptedSecret(stored.value));
  EXPECT_EQ(GetPOSDeviceToken(), "tok-1");

  UpdateConfig(*db, "license_id", "42");
  EXPECT_EQ(GetLicenseID(), 42);
  // Text that is not a number raises no error and leaves the cached license at 42.
  EXPECT_NO_THROW(UpdateConfig(*db, "license_id", "forty"));
  EXPECT_EQ(GetLicenseID(), 42);
  EXPECT_FALSE(GetConfigValue(*db, "missing").found);
}

TEST_F(ConfigStoreTest, StoreCloudSessionChecksExpectedToken) {
  Init(*db, SystemTime());
  // With no expected token the session is stored without comparing it to the current one.
  StoreCloudSession(*db, std::nullopt, "tok-a", "2027-01-01T00:00:00Z", BackupAccess{"https://b", "sec", "device"});
  EXPECT_EQ(GetPOSDeviceToken(), "tok-a");
  EXPECT_EQ(GetBackupSession().first.DeviceSecret, "sec");
  EXPECT_TRUE(security::IsEncryptedSecret(GetConfigValue(*db, "backup_device_secret").value));
  // The expected token works as compare-and-set: "tok-old" is not the current "tok-a", so nothing
  // is replaced.
  EXPECT_THROW(StoreCloudSession(*db, std::string("tok-old"), "tok-b", "", std::nullopt), Error);
  EXPECT_EQ(GetPOSDeviceToken(), "tok-a");
  // A new token without an expiry keeps the old expiry.
  StoreCloudSession(*db, std::string("tok-a"), "tok-c", "", std::nullopt);
  EXPECT_EQ(GetPOSDeviceToken(), "tok-c");
  EXPECT_EQ(GetPOSDeviceTokenExpiresAt(), "2027-01-01T00:00:00Z");
  // Loading again shows that the new token reached the table and not just memory.
  Init(*db, SystemTime());
  EXPECT_EQ(GetPOSDeviceToken(), "tok-c");
}

// A transaction that reads the cache and a writer that holds the cache's
// write lock across database work must never wait on each other.
TEST_F(ConfigStoreTest, WritersAndTransactionsDoNotDeadlock) {
  Init(*db, SystemTime());
  db->Exec("CREATE TABLE work (n INTEGER)");
  std::atomic<bool> stop{false};
  // A deadlock would show here as a hang in join, not as a failed expectation.
  std::thread writer([&] {
    for (int i = 0; i < 200; ++i) UpdateConfig(*db, "license_id", std::to_string(i + 1));
    stop = true;
  });
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r)
    readers.emplace_back([&] {
      while (!stop)
        db->WithTx([&] {
          // Reads the cache while the transaction is open, which is the crossing under test; 0
          // covers a read before the first license is written.
          db->Exec("INSERT INTO work VALUES (?)", {GetLicenseID().value_or(0)});
          (void)GetCurrencyMultiplier();
        });
    });
  writer.join();
  for (auto& t : readers) t.join();
  EXPECT_EQ(GetLicenseID(), 200);
}

}  // namespace
}  // namespace pos::config
