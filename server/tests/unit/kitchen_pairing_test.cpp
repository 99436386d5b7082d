// Kitchen screen pairing in-process on a manual clock: codes expire, wrong codes age out of
// their window, old pairings are purged, and a polling screen's last-seen time is written at
// most every 15 seconds.
#include <gtest/gtest.h>

#include "config/store.h"
#include "db/migrate.h"
#include "service/kitchen/kitchen_service.h"
#include "test_server.h"

namespace pos::service {
namespace {

class KitchenPairingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("POS_LOCAL_SECRET_KEY", "kitchen-pairing-test", 1);
    db = db::Database::Open((dir.path() / "pos.db").string());
    db::CheckVersionAndMigrate(*db, SystemTime());
    config::Init(*db, SystemTime());
    config::UpdateConfig(*db, "license_id", "1001");
    kds = std::make_unique<KDSService>(db, clock);
    model::KitchenStation grill;
    grill.Name = "Grill";
    kds->CreateStation(grill);
  }
  void TearDown() override { unsetenv("POS_LOCAL_SECRET_KEY"); }

  std::string ErrorOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }

  test::TempDir dir;
  ManualTimeSource clock{ParseTime("2026-03-01 12:00:00").value()};
  std::shared_ptr<db::Database> db;
  std::unique_ptr<KDSService> kds;
};

TEST_F(KitchenPairingTest, CodesExpireAfterTenMinutesAndOldPairingsArePurged) {
  auto stale = kds->CreateDisplayPairing();
  clock.Advance(std::chrono::minutes(9) + std::chrono::seconds(59));
  EXPECT_EQ(kds->DisplayPairingStatus(stale.ID).Status, "pending");
  clock.Advance(std::chrono::seconds(2));
  EXPECT_EQ(kds->DisplayPairingStatus(stale.ID).Status, "expired");
  EXPECT_EQ(ErrorOf([&] { kds->ClaimDisplayPairing(stale.Code, "a"); }), kKitchenWrongCode);

  auto fresh = kds->CreateDisplayPairing();
  const std::string token = kds->ClaimDisplayPairing(fresh.Code, "a");
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(kds->DisplayPairingStatus(fresh.ID).Status, "paired");

  // A pairing lives on until a pairing is made more than 24 hours after its expiry.
  clock.Advance(std::chrono::hours(23) + std::chrono::minutes(59));
  kds->CreateDisplayPairing();
  EXPECT_EQ(kds->DisplayPairingStatus(stale.ID).Status, "expired");
  clock.Advance(std::chrono::minutes(2));
  kds->CreateDisplayPairing();
  EXPECT_THROW(kds->DisplayPairingStatus(stale.ID), NotFoundError);
}

TEST_F(KitchenPairingTest, WrongCodesCountForSixtySeconds) {
  const auto code = kds->CreateDisplayPairing().Code;
  const std::string wrong = code == "000000" ? "000001" : "000000";
  // Five wrong codes from each of two addresses fill the server-wide window.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ErrorOf([&] { kds->ClaimDisplayPairing(wrong, "a"); }), kKitchenWrongCode);
    EXPECT_EQ(ErrorOf([&] { kds->ClaimDisplayPairing("12 34", "b"); }), kKitchenWrongCode);
    clock.Advance(std::chrono::seconds(1));
  }
  EXPECT_EQ(ErrorOf([&] { kds->ClaimDisplayPairing(code, "c"); }), kKitchenTooManyCodes);
  // The oldest wrong codes leave the window 60 seconds after they were made.
  clock.Advance(std::chrono::seconds(55));
  EXPECT_EQ(ErrorOf([&] { kds->ClaimDisplayPairing(code, "c"); }), "");
}

TEST_F(KitchenPairingTest, APollingScreenIsMarkedSeenAtMostEveryFifteenSeconds) {
  const std::string token = kds->ClaimDisplayPairing(kds->CreateDisplayPairing().Code, "a");
  auto lastSeen = [&] { return db->QueryText("SELECT last_seen_at FROM kitchen_display_devices").value_or(""); };
  const std::string paired = lastSeen();
  std::vector<std::string> writes;
  for (int second = 3; second <= 36; second += 3) {
    clock.Advance(std::chrono::seconds(3));
    auto view = kds->DisplayTickets(token);
    ASSERT_TRUE(view.Station);
    if (lastSeen() != (writes.empty() ? paired : writes.back())) writes.push_back(lastSeen());
  }
  // Seen at pairing (0 s), then at 15 s and 30 s.
  EXPECT_EQ(writes.size(), 2u);
  EXPECT_TRUE(kds->ListDisplayDevices()[0].Online);
  clock.Advance(std::chrono::seconds(46));
  EXPECT_FALSE(kds->ListDisplayDevices()[0].Online);
}

}  // namespace
}  // namespace pos::service
