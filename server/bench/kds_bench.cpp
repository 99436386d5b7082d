// A kitchen screen's poll of its station with 200 active tickets, over loopback with keep-alive,
// as the screen does every 3 seconds: per-request p50 and p99. Beside it, the floor: the same
// ticket rows read with bare SQLite from the server's own file in the same run.
// Goal: p99 under 10 ms.
//
// usage: bench_kds [polls, default 2000]
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"

using namespace pos::bench;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// Twenty orders of ten lines give the 200 tickets of the goal. The printed count is taken from the
// server's first answer, not from these constants.
constexpr int kOrders = 20;
constexpr int kLinesPerOrder = 10;

// Takes the samples by value, so sorting leaves the caller's vector in its order. The rank is
// rounded to the nearest index: for 2000 samples and q = 0.99, 0.99 * 1999 + 0.5 = 1979.51 picks
// index 1979. No samples give 0.
double Percentile(std::vector<double> ms, double q) {
  if (ms.empty()) return 0;
  std::sort(ms.begin(), ms.end());
  return ms[std::min(ms.size() - 1, static_cast<size_t>(q * (ms.size() - 1) + 0.5))];
}

// One setup request on a connection of its own; no answer, or a status of 300 or more, throws. An
// empty token leaves out the Authorization header, as the sign-in needs. Any method but POST is
// sent as a GET and its body ignored.
Json Call(int port, const std::string& token, const std::string& method, const std::string& path, const Json& body) {
  httplib::Client cli = LocalClient(port);
  httplib::Headers h;
  if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
  auto res = method == "POST" ? cli.Post(path, h, body.dump(), "application/json") : cli.Get(path, h);
  if (!res || res->status >= 300)
    throw std::runtime_error(method + " " + path + " failed: " + (res ? res->body : httplib::to_string(res.error())));
  return Json::parse(res->body);
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number reads as 0 and is raised to 1, so both sample lists get at least one
  // entry.
  const int polls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  ServerProcess server({}, ImportDemoShop);
  const int port = server.port();
  const std::string token =
      Call(port, "", "POST", "/v1/auth/login", {{"staffId", "staff-owner"}, {"pin", "1111"}})["data"]["accessToken"];
  const std::string station = Call(port, token, "POST", "/v1/kds/stations", {{"name", "Grill"}})["data"]["id"];
  Call(port, token, "POST", "/v1/kds/routes", {{"stationId", station}});
  std::vector<std::string> products;
  for (int i = 0; i < kLinesPerOrder; ++i)
    products.push_back(Call(port, token, "POST", "/v1/products",
                            {{"name", "Dish " + std::to_string(i)}, {"price", 1000 + i}, {"basePrice", 1000 + i}})["data"]["id"]);
  const std::string shift =
      Call(port, token, "POST", "/v1/shifts/open", {{"staffId", "staff-owner"}, {"openingCash", 0}})["data"]["id"];
  for (int o = 0; o < kOrders; ++o) {
    Json items = Json::array();
    // Quantities cycle with the order: orders 0, 1, 2 and 3 ask for 1, 2, 3 and 1 of each dish.
    for (const auto& p : products) items.push_back({{"productId", p}, {"quantity", 1 + o % 3}});
    Call(port, token, "POST", "/v1/orders",
         {{"orderType", "in_shop"}, {"orderChannel", "pos"}, {"orderContext", "counter"}, {"shiftId", shift},
          {"orderNotes", "table by the window"}, {"items", items}});
  }
  const std::string display =
      Call(port, token, "POST", "/v1/kds/devices", {{"name", "Pass"}, {"stationId", station}})["data"]["token"];

  // One client serves every poll, so that the connection is kept; a new one each time, as in Call,
  // would add connecting to the figures.
  httplib::Client cli = LocalClient(port);
  cli.set_keep_alive(true);
  cli.set_tcp_nodelay(true);
  const httplib::Headers h{{"Authorization", "Bearer " + display}};
  size_t tickets = 0;
  std::vector<double> ms;
  ms.reserve(polls);
  // Runs 50 polls more than asked, leaving exactly the asked number of samples. The time is taken
  // before the status check and the parsing, so neither counts.
  for (int i = 0; i < polls + 50; ++i) {
    const auto start = Clock::now();
    auto res = cli.Get("/kds/api/tickets", h);
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!res || res->status != 200)
      throw std::runtime_error("poll " + std::to_string(i + 1) + " failed after " + std::to_string(took) + " ms: " +
                               (res ? std::to_string(res->status) + " " + res->body : httplib::to_string(res.error())));
    if (i == 0) tickets = Json::parse(res->body)["data"]["tickets"].size();
    if (i >= 50) ms.push_back(took);  // the first polls warm the statement cache
  }

  // The floor: the same rows, read and walked with bare SQLite.
  sqlite3* db = nullptr;
  sqlite3_open_v2((server.dir() / "data" / "pos.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  // Prepared once, outside the timed loop, so the floor holds no SQL parsing.
  sqlite3_prepare_v2(db,
                     "SELECT * FROM kitchen_tickets WHERE license_id = 1001 AND station_id = ? AND deleted_at IS "
                     "NULL AND (status IN ('new', 'preparing', 'ready') OR updated_at >= ?) ORDER BY fired_at, id",
                     -1, &st, nullptr);
  std::vector<double> floor;
  // The volatile write gives the byte totals a use, so the compiler cannot drop the sum.
  volatile size_t sink = 0;
  for (int i = 0; i < polls; ++i) {
    const auto start = Clock::now();
    sqlite3_bind_text(st, 1, station.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, "2000-01-01", -1, SQLITE_STATIC);
    size_t bytes = 0;
    // Asking for each column's size makes SQLite visit every value, not just step over the rows.
    while (sqlite3_step(st) == SQLITE_ROW)
      for (int c = 0; c < sqlite3_column_count(st); ++c) bytes += static_cast<size_t>(sqlite3_column_bytes(st, c));
    // A statement that has been stepped must be reset before the next turn can bind to it again.
    sqlite3_reset(st);
    floor.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    sink = sink + bytes;
  }
  // The statement goes first: sqlite3_close refuses a connection that still has one open.
  sqlite3_finalize(st);
  sqlite3_close(db);

  const double p50 = Percentile(ms, 0.50), p99 = Percentile(ms, 0.99);
  const double floor50 = Percentile(floor, 0.50);
  std::printf("kitchen screen poll, %zu active tickets, %d polls\n", tickets, polls);
  // The goal is strict, so exactly 10 ms prints ABOVE GOAL. The verdict is only printed; the exit
  // code stays 0.
  std::printf("  poll      p50 %.3f ms   p99 %.3f ms   (goal: p99 < 10 ms) %s\n", p50, p99,
              p99 < 10.0 ? "ok" : "ABOVE GOAL");
  std::printf("  floor     p50 %.3f ms   (bare SQLite read of the same rows)   poll/floor %.1fx\n", floor50,
              floor50 > 0 ? p50 / floor50 : 0.0);
  return 0;
}
