// The daily sales report from the real server to the fake cloud: the startup sweep, a
// closed shift sending at once, and nothing sent when no figure changed.
#include <gtest/gtest.h>

#include <thread>

#include "db/sqlite.h"
#include "fake_cloud.h"
#include "test_server.h"
#include "util/strings.h"
#include "util/timeutil.h"

namespace pos::test {
namespace {

using namespace std::chrono_literals;

// Setup is given this key, and the report requests are later checked for the same value in their
// x-api-key header.
constexpr const char* kApiKey = "sales-report-api-key";

// Polls pred every 50 ms until it holds or the time is up. The steady clock keeps the limit right
// even if the wall clock is changed during the wait.
template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (pred()) return true;
    std::this_thread::sleep_for(50ms);
  }
  // One last check after the deadline, so a condition that came true during the final sleep still
  // counts.
  return pred();
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(SalesReportTest, AClosedShiftSendsTheDayAndAnUnchangedDayIsNotSentAgain) {
  FakeCloud cloud;
  TempDir dir;
  Json account = DemoAccount();
  // The token is taken out of the account and set through SetNextDeviceToken instead, so the
  // Authorization check below can tell it from the setup token.
  account.erase("deviceToken");
  account.erase("catalog");
  cloud.SetAccount(1001, account);
  cloud.SetNextDeviceToken("report-device-token");
  std::string out;
  // Setup has to finish before the server starts, because the server runs on the same directory.
  ASSERT_EQ(RunSetup(dir.path(), {"--license-id", "1001", "--device-id", "till-1", "--device-token", "setup-token",
                                  "--cloud-api-key", kApiKey},
                     &out),
            0)
      << out;
  TestServer::Options o;
  o.workDir = dir.path();
  o.env = {{"CLOUD_API_URL", cloud.BaseURL()}};
  TestServer server(o);
  const std::string owner = SignIn(server, "staff-owner", "1111");
  auto db = db::Database::Open((dir.path() / "data" / "pos.db").string());
  // With tax off the order's total is plainly 2 x 1700 = 3400. The upsert works whether or not the
  // keys already have rows.
  db->Exec("INSERT INTO configs (key, value) VALUES ('enable_tax', 'false'), ('default_tax_group_id', '') "
           "ON CONFLICT(key) DO UPDATE SET value = excluded.value");

  auto product = server.PostJ("/v1/products", {{"name", "Latte"}, {"price", 1700}, {"basePrice", 1700}}, owner);
  ASSERT_EQ(product.status, 201) << product.body;
  auto shift = server.PostJ("/v1/shifts/open", {{"staffId", "staff-owner"}, {"openingCash", 0}}, owner);
  ASSERT_EQ(shift.status, 201) << shift.body;
  const std::string shiftID = shift.json()["data"]["id"];
  Json items = Json::array({{{"productId", product.json()["data"]["id"]}, {"quantity", 2}}});
  auto order = server.PostJ("/v1/orders",
                            {{"orderType", "in_shop"}, {"orderChannel", "pos"}, {"orderContext", "counter"},
                             {"shiftId", shiftID}, {"items", items},
                             {"payments", Json::array({{{"paymentMethod", "cash"}, {"amount", 3400}}})}},
                            owner);
  ASSERT_EQ(order.status, 201) << order.body;
  ASSERT_EQ(order.json()["data"]["grandTotal"], 3400) << order.body;

  // The startup sweep comes 10 s after the start; closing the shift then sends at once.
  // Whichever of the two saw the sale first sent it; today's last report holds it.
  ASSERT_TRUE(WaitFor([&] { return Contains(server.Stderr(), "startup sweep done"); }, 120s)) << server.Stderr();
  // flushes is the total of flush lines since the server started, not since this call, so
  // successive closes must pass 1, 2 and 3. The test is for equality: a skipped number would wait
  // out the full 120 s and fail.
  auto closeShift = [&](const std::string& id, int64_t cash, int flushes) {
    ASSERT_EQ(server.PostJ("/v1/shifts/" + id + "/close", {{"closingCash", cash}}, owner).status, 200);
    ASSERT_TRUE(WaitFor([&] { return Occurrences(server.Stderr(), "flush sweep done") == flushes; }, 120s))
        << server.Stderr();
  };
  closeShift(shiftID, 3400, 1);
  // The local calendar date with a fixed midnight suffix; the time is not converted to UTC.
  const std::string today = LocalDate(Now()) + "T00:00:00Z";
  auto reports = cloud.SalesReports();
  ASSERT_FALSE(reports.empty());
  // Two sweeps have finished by now, and the bound allows one report from each.
  EXPECT_LE(reports.size(), 2u);
  // Comparing the whole text also catches an extra or a missing field, which checks of single
  // fields would let through.
  EXPECT_EQ(reports.back().dump(), Json({{"licenseId", 1001},
                                         {"reportDate", today},
                                         {"grossSales", 3400},
                                         {"purchases", 0},
                                         {"voidedAmount", 0},
                                         {"discounts", 0},
                                         {"cashAmount", 3400},
                                         {"cardAmount", 0},
                                         {"creditAmount", 0}})
                                       .dump());
  for (const auto& r : cloud.Requests())
    if (r.path == "/v1/pos/sales/report") {
      EXPECT_EQ(r.header("x-api-key"), kApiKey);
      EXPECT_EQ(r.header("Authorization"), "Bearer report-device-token");
    }

  // Another shift closes with nothing changed: nothing goes out.
  auto openShift = [&](int64_t cash) {
    // EXPECT rather than ASSERT, since a fatal assertion returns void and this lambda returns the
    // id.
    auto r = server.PostJ("/v1/shifts/open", {{"staffId", "staff-owner"}, {"openingCash", cash}}, owner);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["data"]["id"].get<std::string>();
  };
  // One or two reports may have gone out so far, so the later checks count from here instead of
  // from a fixed number.
  const size_t sent = reports.size();
  // closeShift returns after the second flush line, so the count below is read once that sweep is
  // over, not while it runs.
  closeShift(openShift(0), 0, 2);
  EXPECT_EQ(cloud.SalesReports().size(), sent);

  // A refund changes the day: the next closed shift sends it with the new figures.
  const std::string third = openShift(5000);
  auto refund = server.PostJ("/v1/orders/" + order.json()["data"]["id"].get<std::string>() + "/refunds",
                             {{"mode", "amount_only"},
                              {"amount", 1000},
                              {"idempotencyKey", "refund-1"},
                              {"shiftId", third},
                              {"reason", "spilt"}},
                             owner);
  ASSERT_TRUE(refund.status == 200 || refund.status == 201) << refund.body;
  // The drawer opened with 5000 and paid back 1000, so 4000 is counted.
  closeShift(third, 4000, 3);
  reports = cloud.SalesReports();
  ASSERT_EQ(reports.size(), sent + 1);
  EXPECT_EQ(reports.back()["reportDate"], today);
  // The refund lowers the cash, 3400 - 1000 = 2400, while the gross sales keep the full 3400.
  EXPECT_EQ(reports.back()["cashAmount"], 2400);
  EXPECT_EQ(reports.back()["grossSales"], 3400);
}

}  // namespace
}  // namespace pos::test
