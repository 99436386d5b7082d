// The server's memory on a year of busy trading (1,000,000 orders over 365 business days by
// default, written straight into its file as bench_report writes them): its peak resident
// memory while it answers the largest list (every order of the year, whole, as a cashier may
// ask for it), a month of orders, the year's day sums, 48 year reports at once and last the
// same year page by page as the data export reads it, and what it holds once each is over; with a
// sale's create-and-pay p99 while the reports run, against the same with nothing beside it,
// since sales must go on.
// Goal: every peak stays under 300 MB (the last line says PASS or FAIL); the sale's p99 stays
// within a small multiple of its idle one.
//
// usage: bench_memory [orders, default 1000000] [reports at once, default 48]
// With RAVELTO_BENCH_KEEP set to a folder, the generated folder is kept there (as "memyear-...")
// and the next run of the same size, day and schema starts from a copy of it.
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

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
// Megabytes of 10^6 bytes, as the goal is set.
double Mb(int64_t kib) { return static_cast<double>(kib) * 1024.0 / 1e6; }

// A line of /proc/<pid>/status in KiB ("VmRSS", "VmHWM"); -1 when it cannot be read.
int64_t StatusKiB(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::atoll(line.c_str() + key.size() + 1);
  return -1;
}

// The peak resident memory of a phase: the kernel's high-water mark, reset at the start (and
// a sample every few milliseconds, should the reset not be allowed).
class PeakMemory {
 public:
  explicit PeakMemory(pid_t pid) : pid_(pid) {
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
    sampler_ = std::thread([this] {
      while (!stop_) {
        sampled_ = std::max(sampled_.load(), StatusKiB(pid_, "VmRSS"));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~PeakMemory() { Stop(); }
  // The peak in KiB.
  int64_t Stop() {
    if (sampler_.joinable()) {
      stop_ = true;
      sampler_.join();
    }
    return std::max(sampled_.load(), StatusKiB(pid_, "VmHWM"));
  }

 private:
  pid_t pid_;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> sampled_{0};
  std::thread sampler_;
};

// What the server holds once a phase is over and it has had a moment.
int64_t SettledKiB(pid_t pid) {
  std::this_thread::sleep_for(std::chrono::seconds(2));
  return StatusKiB(pid, "VmRSS");
}

// The goal: every phase's peak under 300 MB.
class Peaks {
 public:
  void Note(const std::string& phase, int64_t kib) {
    if (kib > worstKiB_) {
      worstKiB_ = kib;
      worst_ = phase;
    }
  }
  void Report() const {
    const bool met = worstKiB_ >= 0 && Mb(worstKiB_) < kGoalMb;
    std::printf("goal: every peak under %.0f MB: %s (highest %.1f MB, %s)\n", kGoalMb, met ? "PASS" : "FAIL",
                Mb(worstKiB_), worst_.c_str());
  }

 private:
  static constexpr double kGoalMb = 300;
  int64_t worstKiB_ = -1;
  std::string worst_;
};

class Api {
 public:
  Api(int port, const std::string& staff, const std::string& pin) : port_(port), staff_(staff), pin_(pin) { SignIn(); }
  // A session lasts 15 minutes; the phases on a million orders take longer.
  void SignIn() {
    auto r = Post("/v1/auth/login", Json{{"staffId", staff_}, {"pin", pin_}});
    token_ = r["data"]["accessToken"].get<std::string>();
  }
  httplib::Headers Auth() const { return {{"Authorization", "Bearer " + token_}}; }
  Json Post(const std::string& path, const Json& body) const {
    httplib::Client cli = LocalClient(port_);
    cli.set_read_timeout(600, 0);
    auto res = cli.Post(path, Auth(), body.dump(), "application/json");
    if (!res || res->status >= 300)
      throw std::runtime_error("POST " + path + " failed: " + (res ? res->body : httplib::to_string(res.error())));
    return Json::parse(res->body);
  }
  Json Get(const std::string& path) const {
    httplib::Client cli = LocalClient(port_);
    cli.set_read_timeout(600, 0);
    auto res = cli.Get(path, Auth());
    if (!res || res->status >= 300)
      throw std::runtime_error("GET " + path + " failed: " + (res ? res->body : httplib::to_string(res.error())));
    return Json::parse(res->body);
  }
  // Reads an answer as it comes and keeps none of it; answers its size in bytes and whether
  // it was the success envelope, whole.
  std::pair<size_t, bool> Drain(const std::string& path) const {
    httplib::Client cli = LocalClient(port_);
    cli.set_read_timeout(600, 0);
    size_t bytes = 0;
    std::string head, tail;
    auto res = cli.Get(path, Auth(), [&](const char* data, size_t n) {
      if (head.size() < 24) head.append(data, std::min(n, 24 - head.size()));
      tail.append(data, n);
      if (tail.size() > 16) tail.erase(0, tail.size() - 16);
      bytes += n;
      return true;
    });
    if (!res || res->status != 200) throw std::runtime_error("GET " + path + " failed");
    const bool whole = head.rfind("{\"success\":true,\"data\":[", 0) == 0 && tail.size() >= 2 &&
                       tail.compare(tail.size() - 2, 2, "]}") == 0;
    return {bytes, whole};
  }
  int port() const { return port_; }

 private:
  int port_;
  std::string staff_, pin_;
  std::string token_;
};

std::vector<double> SaleLatencies(const Api& api, const Json& body, const std::function<bool()>& more) {
  httplib::Client cli = LocalClient(api.port());
  cli.set_keep_alive(true);
  cli.set_tcp_nodelay(true);
  std::vector<double> ms;
  while (more()) {
    const auto t0 = Steady::now();
    auto res = cli.Post("/v1/orders", api.Auth(), body.dump(), "application/json");
    if (!res || res->status >= 300)
      throw std::runtime_error("sale failed: " + (res ? res->body : std::string("no answer")));
    ms.push_back(Ms(Steady::now() - t0));
  }
  std::sort(ms.begin(), ms.end());
  return ms;
}

double P99(const std::vector<double>& sorted) {
  return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, static_cast<size_t>(sorted.size() * 0.99))];
}

std::filesystem::path KeptFolder(const TradingYear& spec) {
  const char* keep = std::getenv("RAVELTO_BENCH_KEEP");
  if (!keep || !*keep) return {};
  const pos::service::BusinessCalendar calendar(120);
  const std::string today = FormatCivilDate(calendar.DateOf(std::chrono::system_clock::now()));
  return std::filesystem::path(keep) /
         ("memyear-" + std::to_string(spec.orders) + "-" + std::to_string(spec.days) + "-" + std::to_string(spec.seed) +
          "-v" + std::to_string(pos::db::kSchemaVersion) + "-" + today);
}

// The two products the sales beside the reports sell, kept with the year.
struct Sold {
  std::string product, other;
};

void Keep(const std::filesystem::path& dir, const std::filesystem::path& kept, const Sold& sold) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(kept.parent_path()))
    for (const auto& entry : fs::directory_iterator(kept.parent_path()))
      if (entry.path().filename().string().rfind("memyear-", 0) == 0) fs::remove_all(entry.path(), ec);
  fs::create_directories(kept);
  fs::copy(dir, kept, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::ofstream(kept / "generated.txt") << sold.product << ' ' << sold.other << '\n';
}

bool Reuse(const std::filesystem::path& kept, const std::filesystem::path& dir, Sold& sold) {
  namespace fs = std::filesystem;
  std::ifstream in(kept / "generated.txt");
  if (kept.empty() || !(in >> sold.product >> sold.other)) return false;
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
  const int parallel = argc > 2 ? std::atoi(argv[2]) : 48;
  try {
    const std::filesystem::path kept = KeptFolder(spec);
    Sold sold;
    ServerProcess server({}, [&](const std::filesystem::path& dir) {
      if (Reuse(kept, dir, sold)) {
        std::printf("reusing the year kept in %s\n", kept.c_str());
        return;
      }
      ImportDemoShop(dir);
      std::printf("generating %lld orders over %d business days...\n", static_cast<long long>(spec.orders), spec.days);
      std::fflush(stdout);
      auto made = GenerateTradingYear((dir / "data" / "pos.db").string(), spec);
      std::printf("generated %lld orders in %.1f s\n", static_cast<long long>(made.orders), made.seconds);
      sold = {made.saleProduct, made.otherProduct};
      if (!kept.empty()) Keep(dir, kept, sold);
    });
    const pid_t pid = server.pid();
    Api owner(server.port(), "staff-owner", "1111");
    Api cashier(server.port(), "staff-cashier", "3333");
    std::printf("\nserver at start: %.1f MB resident\n\n", Mb(StatusKiB(pid, "VmRSS")));
    Peaks peaks;

    // 1. The largest list: every order of the year, whole, asked by a cashier.
    {
      cashier.SignIn();
      PeakMemory peak(pid);
      const auto t0 = Steady::now();
      auto [bytes, whole] = cashier.Drain("/v1/orders");
      const double ms = Ms(Steady::now() - t0);
      const int64_t top = peak.Stop();
      const int64_t after = SettledKiB(pid);
      peaks.Note("the whole list", top);
      std::printf("GET /v1/orders (every order, whole): %.1f MB in %.1f s, %s; peak %.1f MB, then %.1f MB\n",
                  static_cast<double>(bytes) / 1e6, ms / 1000, whole ? "one envelope" : "CUT SHORT", Mb(top),
                  Mb(after));
      std::fflush(stdout);
    }
    // A month of it, whole, as a list filtered by time gives it.
    const pos::service::BusinessCalendar calendar(120);
    const CivilDate today = calendar.DateOf(std::chrono::system_clock::now());
    auto rfc = [](pos::Time t) { return httplib::detail::encode_query_param(pos::FormatRFC3339(t)); };
    {
      cashier.SignIn();
      PeakMemory peak(pid);
      const auto t0 = Steady::now();
      auto [bytes, whole] = cashier.Drain("/v1/orders?startDate=" + rfc(calendar.DayStart(AddDays(today, -30))) +
                                          "&endDate=" + rfc(calendar.DayEnd(AddDays(today, -1))));
      const double ms = Ms(Steady::now() - t0);
      const int64_t top = peak.Stop();
      const int64_t after = SettledKiB(pid);
      peaks.Note("a month's orders", top);
      std::printf(
          "GET /v1/orders?startDate=...&endDate=... (30 days, whole): %.1f MB in %.1f s, %s; peak %.1f MB, "
          "then %.1f MB\n",
          static_cast<double>(bytes) / 1e6, ms / 1000, whole ? "one envelope" : "CUT SHORT", Mb(top), Mb(after));
      std::fflush(stdout);
    }
    // The charts' figures of the year: per business day, not per order.
    const std::string y1 = FormatCivilDate(AddDays(today, -365)), last = FormatCivilDate(AddDays(today, -1));
    owner.SignIn();
    {
      PeakMemory peak(pid);
      const auto t0 = Steady::now();
      Json days = owner.Get("/v1/reports/days?from=" + y1 + "&to=" + last);
      const double ms = Ms(Steady::now() - t0);
      int64_t orders = 0;
      for (const auto& d : days["data"]["days"]) orders += d["orderCount"].get<int64_t>();
      const int64_t top = peak.Stop();
      peaks.Note("the year's day sums", top);
      std::printf(
          "GET /v1/reports/days (a year, the charts): %zu days, %lld completed orders in %.0f ms; peak %.1f MB\n",
          days["data"]["days"].size(), static_cast<long long>(orders), ms, Mb(top));
      std::fflush(stdout);
    }

    // Eight tills ask for the whole list at once: each read fills a pooled reader's cache,
    // and the year reports after them must not stack their own on what those keep.
    {
      cashier.SignIn();
      PeakMemory peak(pid);
      const auto t0 = Steady::now();
      std::atomic<int> cut{0};
      std::vector<std::thread> lists;
      for (int i = 0; i < 8; ++i)
        lists.emplace_back([&] {
          if (!cashier.Drain("/v1/orders").second) ++cut;
        });
      for (auto& t : lists) t.join();
      const double ms = Ms(Steady::now() - t0);
      const int64_t top = peak.Stop();
      peaks.Note("8 whole lists at once", top);
      std::printf("8 x GET /v1/orders at once (every order, whole): %.1f s, %d cut short; peak %.1f MB, then %.1f MB\n",
                  ms / 1000, cut.load(), Mb(top), Mb(SettledKiB(pid)));
      std::fflush(stdout);
    }

    // 2. Year reports at once, with sales beside them.
    owner.SignIn();
    const std::string shift =
        owner.Post("/v1/shifts/open", {{"staffId", "staff-owner"}, {"openingCash", 0}})["data"]["id"];
    const Json sale = {{"orderType", "in_shop"},
                       {"orderChannel", "pos"},
                       {"orderContext", "counter"},
                       {"shiftId", shift},
                       {"items", Json::array({{{"productId", sold.product}, {"quantity", 2}},
                                              {{"productId", sold.other}, {"quantity", 1}}})},
                       {"payments", Json::array({{{"paymentMethod", "cash"}, {"settleRemaining", true}}})}};
    auto forSeconds = [](double s) {
      const auto end = Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(s));
      return [end] { return Steady::now() < end; };
    };
    SaleLatencies(owner, sale, forSeconds(1));  // warm-up
    const auto idle = SaleLatencies(owner, sale, forSeconds(5));
    const std::string reports[] = {
        "/v1/reports/dashboard?from=" + y1 + "&to=" + last, "/v1/reports/profit-loss?from=" + y1 + "&to=" + last,
        "/v1/reports/vat?startDate=" +
            httplib::detail::encode_query_param(pos::FormatRFC3339(calendar.DayStart(AddDays(today, -365)))) +
            "&endDate=" + httplib::detail::encode_query_param(pos::FormatRFC3339(calendar.DayEnd(AddDays(today, -1)))),
        "/v1/reports/reconciliation?startDate=" +
            httplib::detail::encode_query_param(pos::FormatRFC3339(calendar.DayStart(AddDays(today, -365)))) +
            "&endDate=" + httplib::detail::encode_query_param(pos::FormatRFC3339(calendar.DayEnd(AddDays(today, -1))))};
    {
      PeakMemory peak(pid);
      std::atomic<int> running{parallel}, failed{0};
      const auto t0 = Steady::now();
      std::vector<std::thread> threads;
      for (int i = 0; i < parallel; ++i)
        threads.emplace_back([&, i] {
          try {
            owner.Get(reports[i % std::size(reports)]);
          } catch (const std::exception& e) {
            ++failed;
            std::fprintf(stderr, "report failed: %s\n", e.what());
          }
          --running;
        });
      const auto busy = SaleLatencies(owner, sale, [&] { return running > 0; });
      for (auto& t : threads) t.join();
      const double ms = Ms(Steady::now() - t0);
      const int64_t top = peak.Stop();
      peaks.Note("the year reports", top);
      std::printf(
          "%d year reports at once (dashboard, profit-loss, VAT, reconciliation): %.1f s, %d failed; peak %.1f "
          "MB, then %.1f MB\n",
          parallel, ms / 1000, failed.load(), Mb(top), Mb(SettledKiB(pid)));
      std::printf(
          "sale create-and-pay p99: idle %.2f ms (%zu sales), beside the reports %.2f ms (%zu sales)  ratio %.2f\n",
          P99(idle), idle.size(), P99(busy), busy.size(), P99(idle) > 0 ? P99(busy) / P99(idle) : 0);
      std::fflush(stdout);
    }
    // Last, as it takes longest: the year page by page, as the data export reads it (500
    // orders a page, each from the last order of the one before).
    {
      PeakMemory peak(pid);
      const auto t0 = Steady::now();
      size_t orders = 0, pages = 0;
      std::string before;
      cashier.SignIn();
      for (;;) {
        if (pages % 200 == 199) cashier.SignIn();
        Json page = cashier.Get("/v1/orders?limit=500" + (before.empty() ? "" : "&before=" + before));
        const auto& list = page["data"];
        orders += list.size();
        ++pages;
        if (list.size() < 500) break;
        before = list.back()["id"].get<std::string>();
      }
      const double ms = Ms(Steady::now() - t0);
      const int64_t top = peak.Stop();
      peaks.Note("the export's pages", top);
      std::printf(
          "GET /v1/orders?limit=500&before=... (the export): %zu orders in %zu pages in %.1f s; peak %.1f MB, "
          "then %.1f MB\n",
          orders, pages, ms / 1000, Mb(top), Mb(SettledKiB(pid)));
      std::fflush(stdout);
    }
    std::printf("\nserver at the end: %.1f MB resident\n", Mb(SettledKiB(pid)));
    peaks.Report();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_memory: %s\n", e.what());
    return 1;
  }
  return 0;
}
