// The local boxes and the settings read from them.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "services/main_controller.h"
#include "posapi/app_user_db.h"
#include "db/box_store.h"
#include "db/main_db.h"
#include "services/auth_repository.h"
#include "services/server_connection.h"
#include "test_support.h"
#include "utils/ulid.h"

using namespace rv;

// The inner block destroys the first store, so the checks after it read what a second store loads
// from the same folder, not what was left in memory.
TEST(Boxes, AbsentNullAndTypesSurviveReopen) {
  QTemporaryDir dir;
  {
    BoxStore store(dir.path());
    Box& b = store.open("bMain");
    b.put("null", QVariant());
    // A null QString must come back as an empty text, distinct from the stored null above.
    b.put("empty", QString());
    // This is 2^53 + 1, the first whole number a double cannot hold. Had it passed through a
    // double on its way to disk, it would come back as 9007199254740992.
    b.put("int", qint64(9007199254740993LL));
    b.put("real", 2.5);
    b.put("bool", false);
    b.put("list", QVariantList{1, "two", QVariantMap{{"three", 3}}});
    // Put and then removed, so the key must also be missing after reopening.
    b.put("gone", 1);
    b.remove("gone");
    // Visible at once.
    EXPECT_EQ(b.get("int").toLongLong(), 9007199254740993LL);
  }
  BoxStore again(dir.path());
  Box& b = again.open("bMain");
  EXPECT_FALSE(b.read("absent").has_value());
  EXPECT_EQ(b.get("absent", "dflt").toString(), "dflt");
  // read() tells the two cases apart: an absent key gives an empty optional, a stored null gives
  // an optional holding an invalid variant.
  ASSERT_TRUE(b.read("null").has_value());
  EXPECT_FALSE(b.read("null")->isValid());
  EXPECT_FALSE(b.get("null", "dflt").isValid());  // a stored null is not the default
  EXPECT_EQ(b.get("empty", "dflt").toString(), "");
  // The type is checked too, because toLongLong() would also convert a text or a real.
  EXPECT_EQ(b.get("int").metaType().id(), QMetaType::LongLong);
  EXPECT_EQ(b.get("int").toLongLong(), 9007199254740993LL);
  EXPECT_EQ(b.get("real").toDouble(), 2.5);
  EXPECT_EQ(b.get("bool").metaType().id(), QMetaType::Bool);
  EXPECT_EQ(b.get("list").toList().at(2).toMap().value("three").toInt(), 3);
  EXPECT_FALSE(b.has("gone"));
  // Boxes are separate namespaces.
  EXPECT_FALSE(again.open("bConfigs").has("int"));
}

TEST(Boxes, ChangesAreSignalledPerKey) {
  QTemporaryDir dir;
  BoxStore store(dir.path());
  Box& b = store.open("bMain");
  QSignalSpy spy(&b, &Box::changed);
  b.put("startScreen", "orders");
  b.putAll({{"a", 1}, {"b", 2}});
  b.remove("a");
  b.remove("never-there");
  // One signal from put, two from putAll and one from removing "a" make four. Removing a key that
  // was never there adds none.
  ASSERT_EQ(spy.count(), 4);
  EXPECT_EQ(spy.at(0).at(0).toString(), "startScreen");
  // Index 3 is the removal, since indexes 1 and 2 belong to putAll.
  EXPECT_EQ(spy.at(3).at(0).toString(), "a");
}

// Tests on this fixture use MainDB without calling DB::open, and closed boxes would throw, so they
// depend on the member below. GoogleTest builds a new fixture for each test, so settings are not
// carried over through it.
class Settings : public ::testing::Test {
 protected:
  test::TempAppData app;
};

TEST_F(Settings, ConfigurationTextsAndDefaults) {
  // These two reads also fill the held currency and multiplier. The same getters are checked again
  // after the snapshot, which fails if setLicenseData does not reset them.
  EXPECT_EQ(MainDB::currency(), "AED");
  EXPECT_EQ(MainDB::priceMultiplier(), 100);
  EXPECT_EQ(MainDB::startScreen(), "billing");
  EXPECT_EQ(MainDB::systemSecondaryLanguage(), "ar");
  EXPECT_FALSE(MainDB::licenseNumber());
  MainDB::setLicenseData({{"branch_currency", ""}, {"currency_multiplier", "1000"}, {"license_id", "12"},
                          {"backup_enabled", "True"}, {"allow_credit_sales", "True"}, {"secondary_language", ""},
                          {"license_secret", "s3cret"}, {"branch_logo", "logo.png"}, {"device_token", "t"},
                          {"cloudApiToken", "t"}, {"SMTP_PASSWORD", "p"}, {"x-Secret-Key", "k"}});
  EXPECT_EQ(MainDB::currency(), "");  // stored empty text is not the default
  EXPECT_EQ(MainDB::priceMultiplier(), 1000);
  EXPECT_EQ(MainDB::licenseNumber(), 12);
  EXPECT_TRUE(MainDB::backupEnabled());        // any letter case
  EXPECT_TRUE(MainDB::allowCreditSales());     // the server's wallet rule: true in any case
  EXPECT_EQ(MainDB::systemSecondaryLanguage(), "");
  // The keys cover the three forbidden words in different positions and letter cases.
  for (const char* key : {"license_secret", "device_token", "cloudApiToken", "SMTP_PASSWORD", "x-Secret-Key"})
    EXPECT_FALSE(DB::configs().has(key)) << key;
  // "on" is listed as false because flagOn accepts just "true", "yes" and "1".
  for (const auto& [text, flag] : std::initializer_list<std::pair<const char*, bool>>{
           {"TRUE", true}, {" true ", true}, {"yes", true}, {"1", true}, {"on", false}, {"false", false}, {"0", false}}) {
    MainDB::setLicenseData({{"show_barcode", text}});
    EXPECT_EQ(MainDB::printBarcode(), flag) << text;
  }
  // Credit sales follow the server's wallet check, which takes only "true": the till never
  // offers credit that the server then refuses.
  for (const auto& [text, flag] : std::initializer_list<std::pair<const char*, bool>>{
           {"TRUE", true}, {" true ", true}, {"yes", false}, {"1", false}, {"false", false}, {"", false}}) {
    // "yes" and "1" turn on printBarcode above but not credit, so this table fails if both
    // settings come to share one rule.
    MainDB::setLicenseData({{"allow_credit_sales", text}});
    EXPECT_EQ(MainDB::allowCreditSales(), flag) << text;
  }
  // A snapshot without a key leaves it in place; held values follow the new snapshot.
  MainDB::setLicenseData({{"branch_currency", "SAR"}, {"currency_multiplier", "abc"}});
  EXPECT_EQ(MainDB::storeLogo(), "logo.png");
  EXPECT_EQ(MainDB::currency(), "SAR");
  // "abc" does not parse, so the result is the default 100 and not the 1000 from the earlier
  // snapshot.
  EXPECT_EQ(MainDB::priceMultiplier(), 100);
  MainDB::setLicenseData({{"currency_multiplier", "0"}});
  // Zero parses as a number and is returned as such; the default is not used for it.
  EXPECT_EQ(MainDB::priceMultiplier(), 0);
}

// Walks through the fallbacks of kotPrintMode from the last to the first: nothing stored, then
// kotOnSave alone, then an unknown name beside it, then a valid name.
TEST_F(Settings, KitchenPrintModeAndUsers) {
  EXPECT_EQ(MainDB::kotPrintMode(), KotPrintMode::saveOrCheckout);
  DB::main().put("kotOnSave", false);
  EXPECT_EQ(MainDB::kotPrintMode(), KotPrintMode::checkoutOnly);
  DB::main().put("kotPrintMode", "SaveOnly");
  // The capital S makes the name unknown, so kotOnSave from the step before still decides.
  EXPECT_EQ(MainDB::kotPrintMode(), KotPrintMode::checkoutOnly);
  MainDB::setKotPrintMode(KotPrintMode::saveOnly);
  // A valid name overrides kotOnSave, which is still false in the box.
  EXPECT_EQ(MainDB::kotPrintMode(), KotPrintMode::saveOnly);

  // The expected result differs between no current user, "N/A", and a current id of "nobody",
  // which gives none.
  EXPECT_EQ(AppUserDB::currentUserName(), "N/A");
  MainDB::setCurrentUserId(QStringLiteral("nobody"));
  EXPECT_EQ(AppUserDB::currentUserName(), std::nullopt);
  MainDB::setCurrentShiftData(QVariantMap{{"id", "sh1"}});
  // Passing none must remove the key that the line above stored, not leave a null behind.
  MainDB::setCurrentShiftData(std::nullopt);
  EXPECT_FALSE(DB::main().has("currentShiftData"));
}

TEST_F(Settings, DeviceIdIsMadeOnce) {
  const QString id = DeviceController::getLocalDeviceId();
  EXPECT_TRUE(isUlid(id));
  // The second call must return the first id, not a fresh one.
  EXPECT_EQ(DeviceController::getLocalDeviceId(), id);
}

TEST_F(Settings, PreferredStaffOnTheSignInPage) {
  auto user = [](const char* id, const char* role = "cashier", const char* status = "active") {
    AppUser u;
    u.id = id;
    u.name = id;
    u.role = role;
    u.status = status;
    return u;
  };
  // The first two entries are a delivery person and an inactive cashier, so a plain pick of the
  // first entry would fail the checks below.
  const QList<AppUser> staff{user("driver", "delivery_person"), user("gone", "cashier", "inactive"), user("ann"),
                             user("bob")};
  EXPECT_EQ(LoginPreferences::preferredStaff(staff, std::nullopt)->id, "ann");
  LoginPreferences::rememberStaff("bob");
  // The id passed in names the delivery person, so the remembered "bob" is expected instead. With
  // "ann" passed in, the passed id wins over the remembered one.
  EXPECT_EQ(LoginPreferences::preferredStaff(staff, QStringLiteral("driver"))->id, "bob");
  EXPECT_EQ(LoginPreferences::preferredStaff(staff, QStringLiteral("ann"))->id, "ann");
  // With nobody but a delivery person in the list, there is no preferred staff at all.
  EXPECT_FALSE(LoginPreferences::preferredStaff({user("driver", "delivery_person")}, std::nullopt));
  // An empty id must not overwrite the remembered one.
  LoginPreferences::rememberStaff("");
  EXPECT_EQ(LoginPreferences::lastStaffId(), "bob");
}

// Old sign-in keys in bMain must not restore a session, and they must be gone after the attempt.
// Two of the five keys are checked.
TEST_F(Settings, LegacyTokenKeysArePurged) {
  for (const char* k : {"authAccessToken", "authRefreshToken", "authAccessExpiry", "authRefreshExpiry", "authStaff"})
    DB::main().put(k, "old");
  ServerConnection connection;
  EXPECT_FALSE(connection.auth.restoreSession());
  EXPECT_FALSE(DB::main().has("authAccessToken"));
  EXPECT_FALSE(DB::main().has("authStaff"));
}
