// The machine's clock set back or forward under a running server (a preloaded shim moves the
// server's wall clock, or holds it still at a given time; its monotonic clock runs on): a PIN
// lock-out and a session's lifetime take no notice, lists stay newest first across a small step
// back, a clock corrected after running ahead is followed at once, no payment, refund or void
// is stamped before its order, no row of a shift before the shift opened, and a shift never
// closes before it opened, across a restart too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "sales_fixtures.h"
#include "util/timeutil.h"

namespace pos::test {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// The file the shim reads: the server's wall clock reads the machine's plus Set's amount, or
// exactly Freeze's time.
class WallClock {
 public:
  WallClock() { Write(0, 0); }
  void Set(std::chrono::nanoseconds shift) const { Write(shift.count(), 0); }
  void Freeze(Time at) const {
    Write(0, std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count());
  }
  std::filesystem::path path() const { return dir_.path() / "clock-shift"; }
  std::map<std::string, std::string> Env() const {
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions =
        std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0";
    return {{"LD_PRELOAD", RAVELTO_CLOCK_SHIFT_SHIM},
            {"ASAN_OPTIONS", asanOptions},
            {"RAVELTO_TEST_CLOCK_SHIFT", path().string()}};
  }

 private:
  // Written in place: the server has the file mapped.
  void Write(int64_t shift, int64_t frozen) const {
    const int64_t both[2] = {shift, frozen};
    const int fd = ::open(path().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, both, sizeof both, 0), static_cast<ssize_t>(sizeof both));
    ::close(fd);
  }
  TempDir dir_;
};

Time TimeOf(const Json& text) { return *ParseTime(text.get<std::string>()); }

// The threads of a process, and the processor time they have taken, in clock ticks.
size_t ThreadCount(pid_t pid) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
    ++n;
  return n;
}
int64_t CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  int64_t user = 0, system = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) user = std::stoll(field);
    if (i == 15) {
      system = std::stoll(field);
      break;
    }
  }
  return user + system;
}

// Starts the shop's server again on the same folder under the wall clock, and signs its staff
// in again (sessions live in memory).
void Restart(SalesShop& s, const WallClock& clock) {
  s.shop.server.reset();
  s.shop.server = std::make_unique<TestServer>(TestServer::Options{.env = clock.Env(), .workDir = s.shop.dir.path()});
  s.owner = SignIn(s.server(), "staff-owner", "1111");
  s.manager = SignIn(s.server(), "staff-manager", "2222");
  s.cashier = SignIn(s.server(), "staff-cashier", "3333");
}

// Ten wrong PINs lock the cashier out for a minute of elapsed time: the clock set forward two
// minutes does not end the lock-out, nor does setting it back an hour.
TEST(ClockStepsTest, APinLockOutTakesNoNoticeOfTheWallClock) {
  WallClock clock;
  DemoShop shop(clock.Env());
  auto login = [&](const char* pin) {
    return shop->PostJ("/v1/auth/login", {{"staffId", "staff-cashier"}, {"pin", pin}}).status;
  };
  for (int i = 0; i < 10; ++i) ASSERT_EQ(login("0000"), 401) << i;
  ASSERT_EQ(login("3333"), 429);
  clock.Set(minutes(2));
  EXPECT_EQ(login("3333"), 429) << "a clock set forward ended the lock-out";
  clock.Set(-hours(1));
  EXPECT_EQ(login("3333"), 429);
  // Another staff member of the same terminal is not locked out, whatever the clock says.
  EXPECT_EQ(shop->PostJ("/v1/auth/login", {{"staffId", "staff-owner"}, {"pin", "1111"}}).status, 200);
}

// A session's tokens live their lifetime of elapsed time: the clock set forward 20 minutes (past
// the access token's 15) or back an hour, the token still opens the session.
TEST(ClockStepsTest, ASessionLivesItsLifetimeWhateverTheWallClockSays) {
  WallClock clock;
  DemoShop shop(clock.Env());
  const std::string token = SignIn(*shop, "staff-owner", "1111");
  clock.Set(minutes(20));
  auto me = shop->GetJ("/v1/auth/me", token);
  EXPECT_EQ(me.status, 200) << me.body;
  clock.Set(-hours(1));
  me = shop->GetJ("/v1/auth/me", token);
  EXPECT_EQ(me.status, 200) << me.body;
}

// Records written after the clock is set back a second or two still come first in newest-first
// lists, while the server runs and across a restart (the floor starts from the newest stored
// time); a shift opened before a restart and closed after the clock went back an hour closes at
// its opening time, with a warning in the log, never before it.
TEST(ClockStepsTest, ListsStayNewestFirstAndAShiftNeverClosesBeforeItOpened) {
  WallClock clock;
  SalesShop s(clock.Env());
  const Time start = Now();
  clock.Freeze(start);
  const std::string first = s.Shift(s.owner, "staff-owner");
  ASSERT_EQ(s.Post("/v1/shifts/" + first + "/close", {{"closingCash", 0}}).status, 200);
  clock.Freeze(start - seconds(2));
  const std::string second = s.Shift(s.manager, "staff-manager");
  // Stopped and started with the clock a little further back.
  clock.Freeze(start - seconds(3));
  Restart(s, clock);
  const std::string third = s.Shift(s.cashier, "staff-cashier");
  auto list = s.Get("/v1/shifts");
  ASSERT_EQ(list.status, 200) << list.body;
  const Json shifts = list.json()["data"];
  ASSERT_EQ(shifts.size(), 3u) << list.body;
  EXPECT_EQ(shifts[0]["id"], third) << list.body;
  EXPECT_EQ(shifts[1]["id"], second) << list.body;
  EXPECT_EQ(shifts[2]["id"], first) << list.body;
  EXPECT_GT(TimeOf(shifts[0]["openedAt"]), TimeOf(shifts[1]["openedAt"])) << list.body;

  // An hour back across a restart is a correction: the close reads an hour before the shift
  // opened, and is recorded at its opening time.
  clock.Set(std::chrono::nanoseconds(0));
  ASSERT_EQ(s.Post("/v1/shifts/" + second + "/close", {{"closingCash", 0}}, s.manager).status, 200);
  const std::string fourth = s.Shift(s.manager, "staff-manager");
  const Time opened = TimeOf(s.ShiftState(fourth)["openedAt"]);
  clock.Set(-hours(1));
  Restart(s, clock);
  auto closed = s.Post("/v1/shifts/" + fourth + "/close", {{"closingCash", 0}}, s.manager);
  ASSERT_EQ(closed.status, 200) << closed.body;
  const Json shift = closed.json()["data"];
  EXPECT_EQ(shift["status"], "closed");
  EXPECT_EQ(TimeOf(shift["closedAt"]), opened) << closed.body;
  EXPECT_NE(s.server().Stderr().find("Warning: the clock reads"), std::string::npos) << s.server().Stderr();
}

// A clock a day ahead for a moment and then corrected: what is written after the correction is
// stamped by the corrected clock (today, on today's business date, in today's report), not
// pinned just after the moment the clock was wrong; the log names the correction.
TEST(ClockStepsTest, AClockCorrectedAfterRunningAheadIsFollowedAtOnce) {
  WallClock clock;
  SalesShop s(clock.Env());
  s.NoTax();
  const std::string tea = s.Product("Tea", 300);
  const std::string shift = s.Shift(s.owner, "staff-owner");
  const Json cash{{"amount", 300}, {"paymentMethod", "cash"}};
  const auto expense = [&] {
    auto r = s.Post("/v1/expenses", {{"category", "Supplies"}, {"description", "Milk"}, {"amount", 500}});
    EXPECT_EQ(r.status, 201) << r.body;
    return TimeOf(r.json()["data"]["expenseDate"]);
  };

  clock.Set(hours(24));
  const Json ahead = s.Create(SalesShop::OrderBody(shift, {{tea, 1}}, Json::array({cash})));
  const Time aheadExpense = expense();
  clock.Set(std::chrono::nanoseconds(0));

  const Time before = Now();
  const Json sale = s.Create(SalesShop::OrderBody(shift, {{tea, 1}}, Json::array({cash})));
  const Time saleExpense = expense();
  const Json daily = s.Get("/v1/reports/daily").json()["data"];
  const Time after = Now();

  const auto today = [&](const std::string& date) { return date == LocalDate(before) || date == LocalDate(after); };
  EXPECT_GE(TimeOf(ahead["createdAt"]), before + hours(23)) << ahead.dump();
  EXPECT_LE(TimeOf(sale["createdAt"]), after) << sale.dump();
  EXPECT_LE(TimeOf(sale["payments"][0]["paidAt"]), after) << sale.dump();
  EXPECT_TRUE(today(sale["businessDate"])) << sale.dump();
  EXPECT_GE(aheadExpense, before + hours(23));
  EXPECT_LE(saleExpense, after);
  EXPECT_TRUE(today(daily["businessDate"])) << daily.dump();
  if (LocalDate(before) == LocalDate(after)) EXPECT_EQ(daily["orderCount"], 1) << daily.dump();
  EXPECT_NE(s.server().Stderr().find("Warning: the clock went back"), std::string::npos) << s.server().Stderr();
}

// The clock set back a day while the server was stopped: a payment on an order taken before,
// a refund of returned goods, an order's void and a payment's void are never stamped before the
// order they belong to (nor a reversal before the payment it reverses), so the day's profit and
// loss takes the returned goods' cost off; the log names the step back at the next start.
TEST(ClockStepsTest, NothingIsStampedBeforeItsOrderAfterTheClockWentBackAcrossARestart) {
  WallClock clock;
  SalesShop s(clock.Env());
  s.NoTax();
  const std::string beans = s.Product("Beans", 1000, {{"costPrice", 400}});
  const std::string shift = s.Shift(s.owner, "staff-owner");
  const Json card{{"amount", 2000}, {"paymentMethod", "card"}};
  const Json cash{{"amount", 1000}, {"paymentMethod", "cash"}};
  const std::string unpaid = s.Create(SalesShop::OrderBody(shift, {{beans, 1}}))["id"];
  const Json refunded = s.Create(SalesShop::OrderBody(shift, {{beans, 2}}, Json::array({card})));
  const std::string voided = s.Create(SalesShop::OrderBody(shift, {{beans, 1}}, Json::array({cash})))["id"];
  const Json payVoided = s.Create(SalesShop::OrderBody(shift, {{beans, 1}}, Json::array({cash})));

  clock.Set(-hours(24));
  Restart(s, clock);
  auto r =
      s.Post("/v1/orders/" + unpaid + "/payments", {{"amount", 1000}, {"paymentMethod", "cash"}, {"shiftId", shift}});
  ASSERT_EQ(r.status, 200) << r.body;
  r = s.Post("/v1/orders/" + refunded["id"].get<std::string>() + "/refunds",
             {{"mode", "item_return"},
              {"items", {{{"orderItemId", refunded["items"][0]["id"]}, {"quantity", 1}}}},
              {"idempotencyKey", "return-1"},
              {"reason", "customer request"},
              {"shiftId", shift}});
  ASSERT_EQ(r.status, 200) << r.body;
  r = s.Post("/v1/orders/" + voided + "/void", {{"idempotencyKey", "void-1"}, {"reason", "wrong"}, {"shiftId", shift}});
  ASSERT_EQ(r.status, 200) << r.body;
  r = s.Post("/v1/orders/" + payVoided["id"].get<std::string>() + "/payments/" +
                 payVoided["payments"][0]["id"].get<std::string>() + "/void",
             {{"idempotencyKey", "void-2"}, {"reason", "wrong method"}, {"shiftId", shift}});
  ASSERT_EQ(r.status, 200) << r.body;

  Time first = Time::max(), last = Time::min();
  for (const std::string& id :
       {unpaid, refunded["id"].get<std::string>(), voided, payVoided["id"].get<std::string>()}) {
    const Json o = s.Order(id);
    SCOPED_TRACE(o.dump());
    const Time created = TimeOf(o["createdAt"]);
    first = std::min(first, created);
    last = std::max(last, created);
    std::map<std::string, Time> paid;
    for (const auto& p : o["payments"]) {
      EXPECT_GE(TimeOf(p["paidAt"]), created);
      EXPECT_GE(TimeOf(p["createdAt"]), created);
      paid[p["id"]] = TimeOf(p["paidAt"]);
    }
    for (const auto& p : o["payments"])
      if (p.contains("reversedPaymentId") && p["reversedPaymentId"].is_string())
        EXPECT_GE(TimeOf(p["paidAt"]), paid.at(p["reversedPaymentId"]));
    for (const auto& refund : o.value("refunds", Json::array())) EXPECT_GE(TimeOf(refund["createdAt"]), created);
    if (o.contains("voidedAt") && !o["voidedAt"].is_null()) EXPECT_GE(TimeOf(o["voidedAt"]), created);
    if (o.contains("endTime") && !o["endTime"].is_null()) EXPECT_GE(TimeOf(o["endTime"]), created);
  }
  EXPECT_EQ(s.Order(refunded["id"]).value("refunds", Json::array()).size(), 1u);
  EXPECT_EQ(s.Order(voided).value("refunds", Json::array()).size(), 1u);
  // Sold: 1 + 2 + 1 beans on the orders still counted (the voided one is not), one returned.
  auto pl = s.Get("/v1/reports/profit-loss?from=" + LocalDate(first) + "&to=" + LocalDate(last));
  ASSERT_EQ(pl.status, 200) << pl.body;
  EXPECT_EQ(pl.json()["data"]["costOfGoods"], 3 * 400) << pl.body;
  EXPECT_NE(s.server().Stderr().find("Warning: the clock went back"), std::string::npos) << s.server().Stderr();
}

// Every row of a shift written after the clock went back (an hour, ten seconds, half an hour
// across a restart, two hours) is stamped at or after the shift opened, and each drawer leg of
// an order at or after its order: the orders taken before the step are paid, refunded and
// voided after it, a new sale is taken, the staff member puts cash in and takes cash out and
// pays an expense from the drawer. Closed after, the shift's own span holds all of it: the
// reconciliation over its opening to its close expects what the shift expects.
TEST(ClockStepsTest, NoRowOfAShiftIsStampedBeforeItOpened) {
  WallClock clock;
  SalesShop s(clock.Env());
  s.NoTax();
  const std::string tea = s.Product("Tea", 300);
  const auto cash = [](int64_t amount, int64_t tender) {
    return Json{{"amount", amount}, {"paymentMethod", "cash"}, {"tenderAmount", tender}};
  };
  struct Step {
    const char* name;
    std::chrono::nanoseconds back;
    bool restart;
  };
  const Step steps[] = {
      {"an hour back", -hours(1), false},
      {"ten seconds back", -seconds(10), false},
      {"half an hour back across a restart", -minutes(30), true},
      {"two hours back", -hours(2), false},
  };
  const int64_t opening = 5000;
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const std::string tag = "step-" + std::to_string(index++);
    clock.Set(std::chrono::nanoseconds(0));
    const std::string shift = s.Shift(s.owner, "staff-owner", opening);
    const auto sell = [&](int64_t units, Json payments) {
      return s.Create(SalesShop::OrderBody(shift, {{tea, units}}, std::move(payments)))["id"].get<std::string>();
    };
    const std::string unpaid = sell(1, Json::array());
    const std::string refunded = sell(2, Json::array({cash(600, 1000)}));
    const std::string voided = sell(1, Json::array({cash(300, 500)}));
    const std::string paymentVoided = sell(1, Json::array({cash(300, 500)}));

    clock.Set(step.back);
    if (step.restart) Restart(s, clock);
    const auto ok = [](const Reply& r) {
      EXPECT_LT(r.status, 300) << r.body;
      return r.status < 300 ? r.json()["data"] : Json::object();
    };
    Json pay = cash(300, 500);
    pay["shiftId"] = shift;
    ok(s.Post("/v1/orders/" + unpaid + "/payments", pay));
    ok(s.Post("/v1/orders/" + refunded + "/refunds", {{"mode", "amount_only"},
                                                      {"amount", 300},
                                                      {"idempotencyKey", tag + "-refund"},
                                                      {"reason", "customer request"},
                                                      {"shiftId", shift}}));
    ok(s.Post("/v1/orders/" + voided + "/void",
              {{"idempotencyKey", tag + "-void"}, {"reason", "wrong"}, {"shiftId", shift}}));
    const std::string payment = s.Order(paymentVoided)["payments"][0]["id"];
    ok(s.Post("/v1/orders/" + paymentVoided + "/payments/" + payment + "/void",
              {{"idempotencyKey", tag + "-void-payment"}, {"reason", "wrong method"}, {"shiftId", shift}}));
    const std::string later = sell(3, Json::array({cash(900, 1000)}));
    // The staff member's own drawer: cash in, cash out, and an expense paid from it.
    ok(s.Post("/v1/shifts/" + shift + "/cash-movements", {{"type", "cash_in"}, {"amount", 2000}}));
    ok(s.Post("/v1/shifts/" + shift + "/cash-movements", {{"type", "cash_out"}, {"amount", 700}}));
    const Json expense = ok(s.Post("/v1/expenses", {{"category", "Supplies"},
                                                    {"description", "Milk"},
                                                    {"amount", 400},
                                                    {"shiftId", shift},
                                                    {"paymentSource", "cash"}}));

    const Json state = s.ShiftState(shift);
    const Time opened = TimeOf(state["openedAt"]);
    // An expense shows its times to the millisecond.
    const Time openedMs = std::chrono::floor<std::chrono::milliseconds>(opened);
    const auto notBeforeOpening = [&](const Json& row, const char* key) {
      if (row.contains(key) && row[key].is_string())
        EXPECT_GE(TimeOf(row[key]), openedMs)
            << key << " before the shift opened at " << state["openedAt"] << ": " << row.dump();
    };
    // Each movement's order: the one it names, or the one whose payment row it names.
    std::map<std::string, Time> orderOf;
    for (const std::string& id : {unpaid, refunded, voided, paymentVoided, later}) {
      const Json o = s.Order(id);
      for (const char* key : {"createdAt", "startTime", "endTime", "voidedAt"}) notBeforeOpening(o, key);
      orderOf[id] = TimeOf(o["createdAt"]);
      for (const auto& p : o["payments"]) {
        orderOf[p["id"]] = TimeOf(o["createdAt"]);
        notBeforeOpening(p, "paidAt");
        notBeforeOpening(p, "createdAt");
      }
      for (const auto& refund : o.value("refunds", Json::array())) notBeforeOpening(refund, "createdAt");
    }
    for (const char* key : {"expenseDate", "paidAt", "createdAt"}) notBeforeOpening(expense, key);

    const Json movements = state.value("cashMovements", Json::array());
    // Five sales with change, a refund, a void's refund, a payment void's two legs; the cash
    // in, the cash out and the expense.
    EXPECT_GE(movements.size(), 15u) << movements.dump();
    for (const auto& m : movements) {
      notBeforeOpening(m, "createdAt");
      const std::string reference = m.value("referenceId", "");
      if (orderOf.count(reference))
        EXPECT_GE(TimeOf(m["createdAt"]), orderOf[reference]) << "before its order: " << m.dump();
    }

    const int64_t expected = state["expectedCash"];
    const Json closed = ok(s.Post("/v1/shifts/" + shift + "/close", {{"closingCash", expected}}));
    ASSERT_TRUE(closed.contains("closedAt")) << closed.dump();
    const auto param = [](const Json& t) { return httplib::detail::encode_query_param(t.get<std::string>()); };
    const Json rec = ok(s.Get("/v1/reports/reconciliation?startDate=" + param(state["openedAt"]) +
                              "&endDate=" + param(closed["closedAt"])));
    EXPECT_EQ(rec["expectedCash"], expected - opening) << rec.dump();
  }
}

// A wall clock ten years ahead, faked the way a fake clock preloaded into a whole program
// does it, which takes every timed wait on a condition for a wall-clock one (so such a wait due
// by the monotonic clock ends at once): after a burst of sign-ins has made threads join, the
// server goes quiet. Judged by the processor time it takes: a thread that spins takes a share
// of a core however busy the machine is, an idle server next to none; the wait for a quiet
// second ends only a hang.
TEST(ClockStepsTest, ThreadsThatJoinedWaitForWorkUnderAWallClockFarAhead) {
  WallClock clock;
  auto env = clock.Env();
  env["RAVELTO_TEST_CLOCK_WAITS"] = "wall";
  DemoShop shop(env);
  clock.Set(hours(24 * 3652));
  const pid_t pid = shop->pid();
  const size_t started = ThreadCount(pid);

  // A sign-in checks a PIN's hash: a dozen at once keep every network thread in a handler,
  // and threads join.
  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  for (int i = 0; i < 12; ++i)
    clients.emplace_back([&] {
      while (!stop) shop->PostJ("/v1/auth/login", {{"staffId", "staff-owner"}, {"pin", "1111"}});
    });
  // Judged while the burst lasts: once it ends, the threads that joined may leave at once
  // (every timed wait is over under this clock), before the clients' last sign-ins return.
  const auto limit = std::chrono::steady_clock::now() + minutes(1);
  bool joined = false;
  while (!(joined = ThreadCount(pid) >= started + 4) && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  stop = true;
  for (auto& c : clients) c.join();
  ASSERT_TRUE(joined) << "no threads joined";

  const double tickSeconds = 1.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  auto from = std::chrono::steady_clock::now();
  const auto giveUp = from + minutes(1);
  int64_t ticks = CpuTicks(pid);
  bool quiet = false;
  while (!quiet && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto now = std::chrono::steady_clock::now();
    const double window = std::chrono::duration<double>(now - from).count();
    if (window < 1.0) continue;
    const int64_t taken = CpuTicks(pid);
    // Under a twentieth of one core over a second or more.
    quiet = static_cast<double>(taken - ticks) * tickSeconds < 0.05 * window;
    from = now;
    ticks = taken;
  }
  EXPECT_TRUE(quiet) << "the server kept a processor busy with no requests";
  EXPECT_EQ(shop->Get("/health").status, 200);
}

}  // namespace
}  // namespace pos::test
