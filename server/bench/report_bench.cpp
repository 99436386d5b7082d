// Reports on a year of busy trading, through HTTP: a café's year (1,000,000 orders over 365
// business days by default) whose first days are sold sale by sale through the server's own
// sale, refund, void, drawer and expense services and whose other days copy them row for row
// (report_data.h), then for each report its time over a day, a month and a year where the
// report allows it, beside the floor: the same span's aggregate of counted orders run with bare
// SQLite over the report index of that file. Last, a sale's create-and-pay latency and a day's
// order page while a year report runs on another connection, against the same with nothing
// else running, a sale while another till asks for a day's whole order list again and again,
// and today's reports over the sales just made. Last, the write-ahead log's largest size while
// four tills sell beside each long read (the integrity check after a start, year reports back
// to back, a 60-day order list beside them), beside the same on a copy of the file served the
// earlier way (RAVELTO_TEST_LONG_READS_UNBOUNDED=1: reads held as long as they last), with the
// sale's p99 both ways. Goal: the log within 64 MiB at every sample. Beside them, the completed
// orders of each day of the year (/reports/days) first after a start and warm, from the kept
// hourly sums and a range of the orders per day as before, beside the reconciliation of the
// year; and four tills' sale p99 and rate while two threads ask each of those in turn, back to
// back and 250 ms apart.
// RAVELTO_BENCH_SERVER_BIN runs another build of the server on the same data (a comparison of
// two versions in one sitting).
// Goals: every report under 50 ms for a day, 150 ms for a month and 500 ms for a year; a
// sale's p99 while year reports run beside it no more than 1.5x its p99 with nothing beside.
//
// usage: bench_report [orders, default 1000000] [seconds per sale phase, default 5] [copy the
//        generated file to this path, to look at it afterwards]
// With RAVELTO_BENCH_KEEP set to a folder (say /var/tmp/report-bench: the year takes a few
// gigabytes, too much for a memory file system on a shared machine), the generated server
// folder is kept there and the next run of the same size, day and schema starts from a copy of
// it instead of generating again (a million orders take minutes to generate). A run with
// another key replaces what is kept.
// RAVELTO_BENCH_ONLY set to some text of a report's name (say "profit") times only the reports
// whose name holds it, and leaves out the sales beside a report: a quicker round while one
// report is being worked on.
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "db/migrate.h"
#include "report_data.h"
#include "service/reports/report_calendar.h"
#include "util/timeutil.h"

using namespace pos::bench;
using pos::service::AddDays;
using pos::service::CivilDate;
using pos::service::FormatCivilDate;
using Json = nlohmann::json;
using Steady = std::chrono::steady_clock;

namespace {

double Ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

class Api {
 public:
  explicit Api(int port) : port_(port) {
    auto r = Call("POST", "/v1/auth/login", Json{{"staffId", "staff-owner"}, {"pin", "1111"}});
    token_ = r["data"]["accessToken"].get<std::string>();
  }
  Json Call(const std::string& method, const std::string& path, const Json& body = {}) const {
    httplib::Client cli = LocalClient(port_);
    cli.set_read_timeout(120, 0);
    httplib::Headers h;
    if (!token_.empty()) h.emplace("Authorization", "Bearer " + token_);
    auto res = method == "POST" ? cli.Post(path, h, body.dump(), "application/json") : cli.Get(path, h);
    if (!res || res->status >= 300)
      throw std::runtime_error(method + " " + path + " failed: " + (res ? res->body : httplib::to_string(res.error())));
    return Json::parse(res->body);
  }
  // The first call, as the manager who asks first meets it (nothing of the report is in the
  // server's cache yet), and the best of three warm runs after it, in milliseconds.
  struct Timing {
    double first = -1, warm = -1;
  };
  Timing Time(const std::string& path) const {
    Timing t;
    auto t0 = Steady::now();
    Call("GET", path);
    t.first = Ms(Steady::now() - t0);
    t.warm = 1e18;
    for (int i = 0; i < 3; ++i) {
      t0 = Steady::now();
      Call("GET", path);
      t.warm = std::min(t.warm, Ms(Steady::now() - t0));
    }
    return t;
  }
  const std::string& token() const { return token_; }
  int port() const { return port_; }

 private:
  int port_;
  std::string token_;
};

// The floor: the aggregate of a span's counted orders, straight over the index.
double FloorMs(sqlite3* db, pos::Time from, pos::Time to) {
  const char* sql =
      "SELECT COUNT(*), SUM(grand_total), SUM(CASE WHEN net_total_amount > 0 THEN net_total_amount ELSE grand_total - "
      "refunded_amount END), SUM(tax_amount) FROM orders WHERE license_id = 1001 AND deleted_at IS NULL AND "
      "created_at >= ? AND created_at <= ? AND status NOT IN ('cancelled', 'voided')";
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  const std::string a = pos::FormatDbTime(from), b = pos::FormatDbTime(to);
  double best = 1e18;
  for (int i = 0; i < 4; ++i) {
    sqlite3_bind_text(st, 1, a.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, b.c_str(), -1, SQLITE_TRANSIENT);
    const auto t0 = Steady::now();
    while (sqlite3_step(st) == SQLITE_ROW) {
    }
    if (i > 0) best = std::min(best, Ms(Steady::now() - t0));
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  return best;
}

// Latencies of one request after another on one kept-alive connection for `seconds`: a POST of
// body when it is not null, a GET otherwise.
std::vector<double> Latencies(const Api& api, const std::string& path, const Json& body, double seconds) {
  httplib::Client cli = LocalClient(api.port());
  cli.set_keep_alive(true);
  cli.set_tcp_nodelay(true);
  cli.set_read_timeout(120, 0);
  const httplib::Headers h{{"Authorization", "Bearer " + api.token()}};
  std::vector<double> ms;
  const auto end = Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(seconds));
  while (Steady::now() < end) {
    const auto t0 = Steady::now();
    auto res = body.is_null() ? cli.Get(path, h) : cli.Post(path, h, body.dump(), "application/json");
    if (!res || res->status >= 300)
      throw std::runtime_error(path + " failed: " + (res ? res->body : std::string("no answer")));
    ms.push_back(Ms(Steady::now() - t0));
  }
  std::sort(ms.begin(), ms.end());
  return ms;
}

double P99(const std::vector<double>& sorted) {
  return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, static_cast<size_t>(sorted.size() * 0.99))];
}

// The largest the write-ahead log grew and the sales' latencies while four tills sold for
// `seconds` beside `readers` (each run again and again until the selling ends).
struct LogBeside {
  double largestMiB = 0;
  std::vector<double> sales;  // sorted, ms
  int reads = 0, failedReads = 0;
};

// With a pause, each reader waits that long after each answer, as a screen that refreshes.
LogBeside SellBesideReads(const ServerProcess& server, const Json& sale, double seconds,
                          const std::vector<std::vector<std::string>>& readers,
                          std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
  const Api api(server.port());
  const std::filesystem::path log = server.dir() / "data" / "pos.db-wal";
  std::atomic<bool> selling{true};
  std::atomic<uintmax_t> largest{0};
  std::atomic<int> reads{0}, failed{0};
  std::thread sampler([&] {
    while (selling) {
      std::error_code ec;
      const uintmax_t size = std::filesystem::file_size(log, ec);
      if (!ec && size > largest) largest = size;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::vector<std::thread> threads;
  for (const auto& paths : readers)
    threads.emplace_back([&, paths] {
      httplib::Client cli = LocalClient(api.port());
      cli.set_keep_alive(true);
      cli.set_read_timeout(300, 0);
      const httplib::Headers h{{"Authorization", "Bearer " + api.token()}};
      for (size_t i = 0; selling; ++i) {
        auto res = cli.Get(paths[i % paths.size()], h);
        if (!res || res->status != 200) ++failed;
        ++reads;
        for (auto waited = std::chrono::milliseconds(0); selling && waited < pause; waited += std::chrono::milliseconds(10))
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  std::vector<std::vector<double>> tills(4);
  std::vector<std::thread> selling4;
  for (auto& t : tills) selling4.emplace_back([&] { t = Latencies(api, "/v1/orders", sale, seconds); });
  for (auto& t : selling4) t.join();
  selling = false;
  sampler.join();
  for (auto& t : threads) t.join();
  LogBeside out;
  for (const auto& t : tills) out.sales.insert(out.sales.end(), t.begin(), t.end());
  std::sort(out.sales.begin(), out.sales.end());
  out.largestMiB = static_cast<double>(largest.load()) / (1 << 20);
  out.reads = reads;
  out.failedReads = failed;
  return out;
}

// The kept copy of a generated folder for this size, business day and schema, or none.
std::filesystem::path KeptFolder(const TradingYear& spec) {
  const char* keep = std::getenv("RAVELTO_BENCH_KEEP");
  if (!keep || !*keep) return {};
  const pos::service::BusinessCalendar calendar(120);
  const std::string today = FormatCivilDate(calendar.DateOf(std::chrono::system_clock::now()));
  return std::filesystem::path(keep) /
         ("year-" + std::to_string(spec.orders) + "-" + std::to_string(spec.days) + "-" + std::to_string(spec.soldDays) +
          "-" + std::to_string(spec.products) + "-" + std::to_string(spec.seed) + "-v" +
          std::to_string(pos::db::kSchemaVersion) + "-" + today);
}

// Copies the generated folder `dir` to `kept` (replacing anything kept before) with the
// generation's counts; the marker is written last, so a copy cut short is never reused.
void Keep(const std::filesystem::path& dir, const std::filesystem::path& kept, const TradingYearResult& made) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(kept.parent_path()))
    for (const auto& entry : fs::directory_iterator(kept.parent_path()))
      if (entry.path().filename().string().rfind("year-", 0) == 0) fs::remove_all(entry.path(), ec);
  fs::create_directories(kept);
  fs::copy(dir, kept, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::ofstream(kept / "generated.txt") << made.orders << ' ' << made.items << ' ' << made.payments << ' '
                                        << made.refunds << ' ' << made.voids << ' ' << made.sold << ' '
                                        << made.soldSeconds << ' ' << made.seconds << ' ' << made.bestSeller << ' '
                                        << made.middleSeller << ' ' << made.saleProduct << ' ' << made.otherProduct
                                        << '\n';
}

bool Reuse(const std::filesystem::path& kept, const std::filesystem::path& dir, TradingYearResult& made) {
  namespace fs = std::filesystem;
  std::ifstream in(kept / "generated.txt");
  if (kept.empty() || !(in >> made.orders >> made.items >> made.payments >> made.refunds >> made.voids >> made.sold >>
                        made.soldSeconds >> made.seconds >> made.bestSeller >> made.middleSeller >> made.saleProduct >>
                        made.otherProduct))
    return false;
  for (const auto& entry : fs::directory_iterator(kept)) {
    if (entry.path().filename() == "generated.txt") continue;
    fs::copy(entry.path(), dir / entry.path().filename(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  TradingYear spec;
  if (argc > 1) spec.orders = std::atoll(argv[1]);
  const double seconds = argc > 2 ? std::atof(argv[2]) : 5;
  try {
    TradingYearResult made;
    const std::filesystem::path kept = KeptFolder(spec);
    ServerProcess server({}, [&](const std::filesystem::path& dir) {
      if (Reuse(kept, dir, made)) {
        std::printf("reusing the year kept in %s\n", kept.c_str());
      } else {
        ImportDemoShop(dir);
        std::printf("generating %lld orders over %d business days...\n", static_cast<long long>(spec.orders),
                    spec.days);
        std::fflush(stdout);
        made = GenerateTradingYear((dir / "data" / "pos.db").string(), spec);
        if (!kept.empty()) Keep(dir, kept, made);
      }
      if (argc > 3)
        std::filesystem::copy_file(dir / "data" / "pos.db", argv[3], std::filesystem::copy_options::overwrite_existing);
    });
    std::printf(
        "generated %lld orders (%lld sold through the sale path in %.0f s, the rest copies), %lld items, %lld "
        "payments, %lld refunds, %lld voids in %.0f s\n",
        static_cast<long long>(made.orders), static_cast<long long>(made.sold), made.soldSeconds,
        static_cast<long long>(made.items), static_cast<long long>(made.payments),
        static_cast<long long>(made.refunds), static_cast<long long>(made.voids), made.seconds);
    std::printf("server quiet after %.0f s (its integrity check of the file)\n", server.WaitUntilIdle());
    Api api(server.port());
    sqlite3* raw = nullptr;
    sqlite3_open_v2((server.dir() / "data" / "pos.db").string().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);

    const pos::service::BusinessCalendar calendar(120);
    const CivilDate today = calendar.DateOf(std::chrono::system_clock::now());
    const CivilDate day = AddDays(today, -30), monthFirst = AddDays(today, -30), yearFirst = AddDays(today, -365);
    const CivilDate last = AddDays(today, -1);
    const std::string d = FormatCivilDate(day), m1 = FormatCivilDate(monthFirst), y1 = FormatCivilDate(yearFirst),
                      l = FormatCivilDate(last);
    const double floorDay = FloorMs(raw, calendar.DayStart(day), calendar.DayEnd(day));
    const double floorMonth = FloorMs(raw, calendar.DayStart(monthFirst), calendar.DayEnd(last));
    const double floorYear = FloorMs(raw, calendar.DayStart(yearFirst), calendar.DayEnd(last));
    std::printf("\nfloor (counted-order aggregate over the index): day %.2f ms, month %.2f ms, year %.2f ms\n\n",
                floorDay, floorMonth, floorYear);

    {
      // What the shape asks of the reports that grow with the history: the best seller's lines
      // and the stock movements from the products report's month to now.
      auto count = [&](const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        int64_t n = -1;
        if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
          n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return static_cast<long long>(n);
      };
      const CivilDate monthStart{day.year, day.month, 1};
      std::printf("best seller on %lld lines; %lld stock movements from %s to now\n\n",
                  count("SELECT COUNT(*) FROM order_items WHERE product_id = '" + made.bestSeller + "'"),
                  count("SELECT COUNT(*) FROM inventory_movements WHERE created_at >= '" +
                        pos::FormatDbTime(pos::service::LocalTimeOf(monthStart, 0)) + "'"),
                  FormatCivilDate(monthStart).c_str());
    }

    auto rfc = [&](CivilDate c) {
      return httplib::detail::encode_query_param(pos::FormatRFC3339(calendar.DayStart(c)));
    };
    auto rfcEnd = [&](CivilDate c) {
      return httplib::detail::encode_query_param(pos::FormatRFC3339(calendar.DayEnd(c)));
    };
    struct Row {
      const char* name;
      std::string day, month, year;
    };
    const std::string monthText = FormatCivilDate(day).substr(0, 7);
    const Row rows[] = {
        {"daily", "/v1/reports/daily?date=" + d, "", ""},
        {"shift", "/v1/reports/shift?date=" + d, "", ""},
        {"shift-expenses", "/v1/reports/shift-expenses?date=" + d, "", ""},
        {"weekly/current-user (a week)", "/v1/reports/weekly/current-user?date=" + d, "", ""},
        {"monthly", "", "/v1/reports/monthly?month=" + monthText, ""},
        {"products (month)", "", "/v1/reports/products?month=" + monthText, ""},
        {"dashboard", "/v1/reports/dashboard?from=" + d + "&to=" + d, "/v1/reports/dashboard?from=" + m1 + "&to=" + l,
         "/v1/reports/dashboard?from=" + y1 + "&to=" + l},
        {"profit-loss", "/v1/reports/profit-loss?from=" + d + "&to=" + d,
         "/v1/reports/profit-loss?from=" + m1 + "&to=" + l, "/v1/reports/profit-loss?from=" + y1 + "&to=" + l},
        {"vat", "/v1/reports/vat?startDate=" + rfc(day) + "&endDate=" + rfcEnd(day),
         "/v1/reports/vat?startDate=" + rfc(monthFirst) + "&endDate=" + rfcEnd(last),
         "/v1/reports/vat?startDate=" + rfc(yearFirst) + "&endDate=" + rfcEnd(last)},
        {"days (completed, each day)", "/v1/reports/days?from=" + d + "&to=" + d,
         "/v1/reports/days?from=" + m1 + "&to=" + l, "/v1/reports/days?from=" + y1 + "&to=" + l},
        {"reconciliation", "/v1/reports/reconciliation?startDate=" + rfc(day) + "&endDate=" + rfcEnd(day),
         "/v1/reports/reconciliation?startDate=" + rfc(monthFirst) + "&endDate=" + rfcEnd(last),
         "/v1/reports/reconciliation?startDate=" + rfc(yearFirst) + "&endDate=" + rfcEnd(last)},
        {"product stats (best seller)", "", "/v1/reports/products/" + made.bestSeller + "/stats",
         "/v1/reports/products/" + made.bestSeller + "/stats?range=all"},
        {"product stats (21st seller)", "", "/v1/reports/products/" + made.middleSeller + "/stats",
         "/v1/reports/products/" + made.middleSeller + "/stats?range=all"},
        {"stock (30 / 365 days)", "", "/v1/reports/stock?days=30", "/v1/reports/stock?days=365"},
    };
    // Each cell: the first call / the best warm call, in ms; then the warm call over the floor.
    auto table = [&](const char* title, const std::vector<const Row*>& list) {
      std::printf("%-30s %19s %19s %19s   (warm x floor: day / month / year)\n", title, "day ms first/warm",
                  "month ms first/warm", "year ms first/warm");
      for (const Row* rp : list) {
        const Row& r = *rp;
        const Api::Timing none;
        const Api::Timing a = r.day.empty() ? none : api.Time(r.day), b = r.month.empty() ? none : api.Time(r.month),
                          c = r.year.empty() ? none : api.Time(r.year);
        auto cell = [](const Api::Timing& t) {
          char buf[48];
          if (t.warm < 0) std::snprintf(buf, sizeof buf, "%19s", "-");
          else std::snprintf(buf, sizeof buf, "%9.2f/%9.2f", t.first, t.warm);
          return std::string(buf);
        };
        auto ratio = [](const Api::Timing& t, double f) {
          char buf[32];
          if (t.warm < 0) std::snprintf(buf, sizeof buf, "-");
          else std::snprintf(buf, sizeof buf, "%.1f", t.warm / f);
          return std::string(buf);
        };
        std::printf("%-30s %s %s %s   (%s / %s / %s)\n", r.name, cell(a).c_str(), cell(b).c_str(), cell(c).c_str(),
                    ratio(a, floorDay).c_str(), ratio(b, floorMonth).c_str(), ratio(c, floorYear).c_str());
        std::fflush(stdout);
      }
    };
    const char* onlyEnv = std::getenv("RAVELTO_BENCH_ONLY");
    const std::string only = onlyEnv ? onlyEnv : "";
    std::vector<const Row*> all, lineReports, keptReports;
    for (const auto& r : rows) {
      const std::string name = r.name;
      if (!only.empty() && name.find(only) == std::string::npos) continue;
      all.push_back(&r);
      if (name.rfind("products", 0) == 0 || name.rfind("product stats", 0) == 0) keptReports.push_back(&r);
      if (name == "dashboard" || name == "profit-loss" || name == "reconciliation" || name.rfind("stock", 0) == 0)
        lineReports.push_back(&r);
    }
    table("report", all);
    std::printf("goals: day < 50 ms, month < 150 ms, year < 500 ms\n\n");
    if (!keptReports.empty()) {
      // The products report and the product statistics with their kept daily sums stepped aside
      // (a probe in the odd day of each), so that they read every stock movement from the month's
      // first day on and every share of the product's lines, as they did before those sums.
      sqlite3* writer = nullptr;
      sqlite3_open_v2((server.dir() / "data" / "pos.db").string().c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr);
      sqlite3_busy_timeout(writer, 60000);
      auto exec = [&](const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(writer, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
          std::string msg = err ? err : "?";
          sqlite3_free(err);
          throw std::runtime_error(msg);
        }
      };
      exec("INSERT INTO stock_change_days (license_id, day, inventory_id, movements) VALUES (1001, '~', "
           "'bench-probe', 1)");
      for (const std::string& product : {made.bestSeller, made.middleSeller})
        exec("INSERT OR IGNORE INTO order_product_share_days (license_id, product_id, period, variant_key, lines) "
             "VALUES (1001, '" + product + "', '~', 'bench-probe', 1)");
      table("same, from every movement and share", keptReports);
      exec("DELETE FROM stock_change_days WHERE inventory_id = 'bench-probe'");
      exec("DELETE FROM order_product_share_days WHERE variant_key = 'bench-probe'");
      sqlite3_close(writer);
      std::printf("\n");
    }
    if (!lineReports.empty()) {
      // The same reports with the daily line totals and hourly payment totals stepped aside (a
      // probe in the odd day and hour), so that they read every line and payment of the span
      // as they did before the totals: the comparison in the same run, against the same floor.
      sqlite3* writer = nullptr;
      sqlite3_open_v2((server.dir() / "data" / "pos.db").string().c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr);
      sqlite3_busy_timeout(writer, 60000);
      auto exec = [&](const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(writer, sql, nullptr, nullptr, &err) != SQLITE_OK) {
          std::string msg = err ? err : "?";
          sqlite3_free(err);
          throw std::runtime_error(msg);
        }
      };
      exec(
          "INSERT INTO order_line_day_orders (license_id, day, kind, key, order_count) VALUES (1001, '~', 'p', "
          "'bench-probe', 1)");
      exec(
          "INSERT INTO payment_hour_totals (license_id, hour, payment_method, payment_count) VALUES (1001, '~', "
          "'bench-probe', 1)");
      table("same, from the lines and payments", lineReports);
      exec("DELETE FROM order_line_day_orders WHERE key = 'bench-probe'");
      exec("DELETE FROM payment_hour_totals WHERE payment_method = 'bench-probe'");
      sqlite3_close(writer);
      std::printf("\n");
    }
    // The completed orders of each day of the year and the reconciliation of the year, each as
    // the first call after a start meets it (the server's readers hold nothing of the file yet)
    // and warm; the days also with their kept hourly sums stepped aside (a probe in the odd
    // hour), so that they read a range of the orders for every day, as they did before the sums.
    const std::string daysYear = "/v1/reports/days?from=" + y1 + "&to=" + l;
    const std::string reconciliationYear =
        "/v1/reports/reconciliation?startDate=" + rfc(yearFirst) + "&endDate=" + rfcEnd(last);
    auto stepDaysAside = [&](bool aside) {
      sqlite3* writer = nullptr;
      sqlite3_open_v2((server.dir() / "data" / "pos.db").string().c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr);
      sqlite3_busy_timeout(writer, 60000);
      char* err = nullptr;
      const char* sql = aside ? "INSERT INTO completed_order_hours (license_id, hour, staff_id, order_count) VALUES "
                                "(1001, '~', 'bench-probe', 1)"
                              : "DELETE FROM completed_order_hours WHERE staff_id = 'bench-probe'";
      const int rc = sqlite3_exec(writer, sql, nullptr, nullptr, &err);
      const std::string msg = err ? err : "";
      sqlite3_free(err);
      sqlite3_close(writer);
      if (rc != SQLITE_OK) throw std::runtime_error(msg);
    };
    if (only.empty() || std::string("days (completed, each day)").find(only) != std::string::npos) {
      auto afterAStart = [&](const std::string& path) {
        server.Stop();
        server.Start();
        server.WaitUntilIdle();
        api = Api(server.port());
        return api.Time(path);
      };
      const Api::Timing days = afterAStart(daysYear), reconciliation = afterAStart(reconciliationYear);
      stepDaysAside(true);
      const Api::Timing perDay = afterAStart(daysYear);
      stepDaysAside(false);
      std::printf("a year, first call after a start / best warm call (ms):\n");
      std::printf("  %-52s %9.2f / %9.2f\n", "/reports/days from the kept hourly sums", days.first, days.warm);
      std::printf("  %-52s %9.2f / %9.2f   (x the kept sums: %.1f first, %.1f warm)\n",
                  "/reports/days, a range of the orders per day (before)", perDay.first, perDay.warm,
                  perDay.first / days.first, perDay.warm / days.warm);
      std::printf("  %-52s %9.2f / %9.2f   (days x reconciliation: %.2f first, %.2f warm)\n\n",
                  "/reports/reconciliation", reconciliation.first, reconciliation.warm,
                  days.first / reconciliation.first, days.warm / reconciliation.warm);
      std::fflush(stdout);
    }
    if (!only.empty()) {
      sqlite3_close(raw);
      return 0;
    }

    // A sale while a year report runs on another connection, against the same idle.
    const std::string shift =
        api.Call("POST", "/v1/shifts/open", {{"staffId", "staff-owner"}, {"openingCash", 0}})["data"]["id"];
    const Json sale = {{"orderType", "in_shop"},
                       {"orderChannel", "pos"},
                       {"orderContext", "counter"},
                       {"shiftId", shift},
                       {"items", Json::array({{{"productId", made.saleProduct}, {"quantity", 2}},
                                              {{"productId", made.otherProduct}, {"quantity", 1}}})},
                       {"payments", Json::array({{{"paymentMethod", "cash"}, {"settleRemaining", true}}})}};
    // A sale, and a day's order page, while a year report runs on another connection, each
    // against the same with nothing beside it.
    const std::string page = "/v1/orders/page?when=yesterday&pageSize=50";
    Latencies(api, "/v1/orders", sale, 1);  // warm-up
    Latencies(api, page, nullptr, 0.5);
    const auto idle = Latencies(api, "/v1/orders", sale, seconds);
    const auto pageIdle = Latencies(api, page, nullptr, seconds);
    std::atomic<bool> stop{false};
    std::atomic<int> reports{0};
    std::thread reporter([&] {
      while (!stop) {
        api.Call("GET", "/v1/reports/profit-loss?from=" + y1 + "&to=" + l);
        ++reports;
      }
    });
    const auto busy = Latencies(api, "/v1/orders", sale, seconds);
    const auto pageBusy = Latencies(api, page, nullptr, seconds);
    stop = true;
    reporter.join();
    std::printf(
        "sale create-and-pay p99: idle %.2f ms (%zu sales), during year reports %.2f ms (%zu sales, %d reports)"
        "  ratio %.2f (goal <= 1.5)\n",
        P99(idle), idle.size(), P99(busy), busy.size(), reports.load(), P99(busy) / P99(idle));
    std::printf("a day's order page p99: idle %.2f ms (%zu pages), during year reports %.2f ms (%zu pages)  ratio %.2f\n",
                P99(pageIdle), pageIdle.size(), P99(pageBusy), pageBusy.size(), P99(pageBusy) / P99(pageIdle));
    {
      // A sale while another till lists a day's orders whole (GET /v1/orders of the day), one
      // list after another, against the sale with nothing beside it.
      const std::string dayList = "/v1/orders?startDate=" + rfc(day) + "&endDate=" + rfcEnd(day);
      const auto idleAgain = Latencies(api, "/v1/orders", sale, seconds);
      std::atomic<bool> stopLists{false};
      std::atomic<int> lists{0};
      std::atomic<size_t> listBytes{0};
      std::thread listing([&] {
        httplib::Client cli = LocalClient(api.port());
        cli.set_keep_alive(true);
        cli.set_read_timeout(120, 0);
        const httplib::Headers h{{"Authorization", "Bearer " + api.token()}};
        while (!stopLists) {
          auto res = cli.Get(dayList, h);
          if (!res || res->status != 200) {
            std::fprintf(stderr, "a day's order list failed: %s\n", res ? res->body.c_str() : "no answer");
            return;
          }
          listBytes = res->body.size();
          ++lists;
        }
      });
      const auto besideLists = Latencies(api, "/v1/orders", sale, seconds);
      stopLists = true;
      listing.join();
      std::printf(
          "sale create-and-pay p99: idle %.2f ms (%zu sales), beside a day's GET /v1/orders in a loop %.2f ms (%zu "
          "sales, %d lists of %.1f MB)  ratio %.2f (goal <= 1.5)\n",
          P99(idleAgain), idleAgain.size(), P99(besideLists), besideLists.size(), lists.load(),
          static_cast<double>(listBytes.load()) / 1e6, P99(besideLists) / P99(idleAgain));
    }
    {
      // Four tills selling while two threads ask a year's report in turn, one after the other:
      // the completed orders of each day from the kept sums, the same a range of the orders per
      // day (the sums stepped aside), and the reconciliation; each against the tills alone.
      struct Beside {
        const char* name;
        std::string path;
        bool daysAside;
      };
      const Beside besides[] = {{"nothing beside", "", false},
                                {"/reports/days, kept sums", daysYear, false},
                                {"/reports/days, a range per day (before)", daysYear, true},
                                {"/reports/reconciliation", reconciliationYear, false}};
      // Asked back to back, the threads keep two of the server's workers busy whatever a report
      // costs; asked with a pause of 250 ms after each answer, what a report costs is what the
      // tills lose.
      for (const auto pause : {std::chrono::milliseconds(0), std::chrono::milliseconds(250)}) {
        std::printf("\nfour tills for %.1f s beside two threads asking a year's report in turn, %s:\n", seconds,
                    pause.count() == 0 ? "back to back" : "250 ms apart");
        double alone = 0;
        for (const auto& b : besides) {
          if (b.daysAside) stepDaysAside(true);
          const std::vector<std::vector<std::string>> readers =
              b.path.empty() ? std::vector<std::vector<std::string>>{}
                             : std::vector<std::vector<std::string>>{{b.path}, {b.path}};
          const LogBeside run = SellBesideReads(server, sale, seconds, readers, pause);
          if (b.daysAside) stepDaysAside(false);
          if (b.path.empty()) alone = P99(run.sales);
          std::printf("  %-42s sale p99 %7.2f ms (x alone %.2f), %6.1f sales/s, %5.1f reports/s", b.name,
                      P99(run.sales), alone > 0 ? P99(run.sales) / alone : 0.0,
                      static_cast<double>(run.sales.size()) / seconds, run.reads / seconds);
          if (run.failedReads > 0) std::printf(", %d failed", run.failedReads);
          std::printf("\n");
          std::fflush(stdout);
        }
      }
    }
    // Today now holds the sales above, sold as a till sells them (a product and no size named).
    const std::string t = FormatCivilDate(today);
    std::printf("today's reports after %zu sales: profit-loss %.2f ms, dashboard %.2f ms\n", idle.size() + busy.size(),
                api.Time("/v1/reports/profit-loss?from=" + t + "&to=" + t).warm,
                api.Time("/v1/reports/dashboard?from=" + t + "&to=" + t).warm);
    sqlite3_close(raw);

    {
      // The write-ahead log beside each long read, four tills selling, on this server and on a
      // copy of its folder served the earlier way; one after the other, never side by side.
      const std::string year = "from=" + y1 + "&to=" + l;
      const std::vector<std::string> yearReports = {
          "/v1/reports/dashboard?" + year, "/v1/reports/profit-loss?" + year,
          "/v1/reports/reconciliation?startDate=" + rfc(yearFirst) + "&endDate=" + rfcEnd(last),
          "/v1/reports/days?" + year};
      const std::vector<std::string> list = {"/v1/orders?startDate=" + rfc(AddDays(today, -60)) +
                                             "&endDate=" + rfcEnd(last)};
      struct Phase {
        const char* name;
        bool restart;  // right after a start, beside its integrity check
        std::vector<std::vector<std::string>> readers;
      };
      const Phase phases[] = {{"integrity check after a start", true, {}},
                              {"year reports back to back", false, {yearReports}},
                              {"60-day order list beside year reports", false, {list, yearReports}}};
      server.Stop();
      ServerProcess before({{"RAVELTO_TEST_LONG_READS_UNBOUNDED", "1"}}, [&](const std::filesystem::path& dir) {
        std::filesystem::copy(server.dir() / "data", dir / "data", std::filesystem::copy_options::recursive);
        for (const auto& entry : std::filesystem::directory_iterator(server.dir()))
          if (entry.is_regular_file() && entry.path().filename().string().rfind("server.", 0) != 0)
            std::filesystem::copy_file(entry.path(), dir / entry.path().filename());
      });
      before.Stop();
      std::vector<LogBeside> now, earlier;
      for (auto [srv, out] : {std::pair{&server, &now}, std::pair{&before, &earlier}}) {
        srv->Start();
        for (const auto& phase : phases) {
          if (phase.restart && out->size() > 0) {
            srv->Stop();
            srv->Start();
          }
          out->push_back(SellBesideReads(*srv, sale, seconds, phase.readers));
        }
        srv->Stop();
      }
      std::printf(
          "\nthe write-ahead log beside long reads, four tills for %.1f s each: largest MiB now / before, sale p99 ms "
          "now / before (goal: within 64 MiB)\n",
          seconds);
      for (size_t i = 0; i < now.size(); ++i) {
        const LogBeside &a = now[i], &b = earlier[i];
        std::printf("%-40s %9.1f / %9.1f MiB   p99 %7.2f / %7.2f ms  ratio %.2f  (%zu / %zu sales, %d / %d reads",
                    phases[i].name, a.largestMiB, b.largestMiB, P99(a.sales), P99(b.sales),
                    P99(b.sales) > 0 ? P99(a.sales) / P99(b.sales) : 0.0, a.sales.size(), b.sales.size(), a.reads,
                    b.reads);
        if (a.failedReads + b.failedReads > 0) std::printf(", %d / %d failed", a.failedReads, b.failedReads);
        std::printf(")\n");
      }
      server.Start();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_report: %s\n", e.what());
    return 1;
  }
  return 0;
}
