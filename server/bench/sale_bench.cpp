// Sale throughput and latency of the real server on loopback, with a catalogue of 2,000
// products: (a) quoting a 10-line cart, (b) creating a 5-line order paid in cash in the same
// request, each with 1 and with 8 concurrent clients. Beside them, the floor: the same rows
// (order, items, tax lines, payment, stock movements) inserted with bare SQLite in one
// transaction on a copy of the server's own file, so the same schema, indexes and pragmas.
// Then the per-request time of (b) with the orders table near empty and near 200,000 rows.
// Last, create-and-pay before and after the shop routes its dishes to the kitchen.
// Goals: quote p99 < 2 ms; create-and-pay <= 10x the raw-insert floor; no growth 0 -> 200k;
// kitchen routing on <= 1.5x off.
//
// usage: bench_sale [seconds per load phase, default 5]
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"

using namespace pos::bench;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kProducts = 2000;
constexpr int64_t kSeedOrders = 200000;

struct Stats {
  size_t n = 0, errors = 0;
  double seconds = 0, p50 = 0, p99 = 0, mean = 0;  // milliseconds
  double rps() const { return seconds > 0 ? n / seconds : 0; }
};

Stats Summarise(std::vector<double> ms, double seconds, size_t errors) {
  Stats s;
  s.n = ms.size();
  s.errors = errors;
  s.seconds = seconds;
  if (ms.empty()) return s;
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * (ms.size() - 1) + 0.5))]; };
  s.p50 = at(0.50);
  s.p99 = at(0.99);
  double sum = 0;
  for (double v : ms) sum += v;
  s.mean = sum / ms.size();
  return s;
}

class Shop {
 public:
  explicit Shop(ServerProcess& server) : server_(server) { SignIn(); }

  void SignIn() {
    auto r = Call("POST", "/v1/auth/login", Json{{"staffId", "staff-owner"}, {"pin", "1111"}}, false);
    token_ = r["data"]["accessToken"].get<std::string>();
  }
  Json Call(const std::string& method, const std::string& path, const Json& body, bool auth = true) {
    httplib::Client cli("127.0.0.1", server_.port());
    httplib::Headers h;
    if (auth) h.emplace("Authorization", "Bearer " + token_);
    auto res = method == "POST"  ? cli.Post(path, h, body.dump(), "application/json")
               : method == "PUT" ? cli.Put(path, h, body.dump(), "application/json")
                                 : cli.Get(path, h);
    if (!res || res->status >= 300)
      throw std::runtime_error(method + " " + path + " failed: " + (res ? res->body : httplib::to_string(res.error())));
    return Json::parse(res->body);
  }
  const std::string& token() const { return token_; }
  int port() const { return server_.port(); }

 private:
  ServerProcess& server_;
  std::string token_;
};

// Runs `clients` threads for `seconds`, each sending what body(thread, rng) gives to path.
Stats Load(const Shop& shop, const std::string& path, int clients, double seconds,
           const std::function<Json(std::mt19937&)>& body) {
  std::mutex mu;
  std::vector<double> all;
  std::atomic<size_t> errors{0};
  std::string firstError;
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      std::mt19937 rng(1234 + c);
      httplib::Client cli("127.0.0.1", shop.port());
      cli.set_keep_alive(true);
      cli.set_tcp_nodelay(true);
      const httplib::Headers h{{"Authorization", "Bearer " + shop.token()}};
      std::vector<double> mine;
      while (Clock::now() < end) {
        const std::string b = body(rng).dump();
        const auto t0 = Clock::now();
        auto res = cli.Post(path, h, b, "application/json");
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (res && res->status < 300) {
          mine.push_back(ms);
        } else {
          ++errors;
          std::lock_guard lock(mu);
          if (firstError.empty()) firstError = res ? res->body : httplib::to_string(res.error());
        }
      }
      std::lock_guard lock(mu);
      all.insert(all.end(), mine.begin(), mine.end());
    });
  }
  for (auto& t : threads) t.join();
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  if (!firstError.empty()) std::fprintf(stderr, "first error on %s: %s\n", path.c_str(), firstError.c_str());
  return Summarise(std::move(all), took, errors);
}

void Print(const char* what, const Stats& s) {
  std::printf("%-34s %8.0f req/s  p50 %7.3f ms  p99 %7.3f ms  mean %7.3f ms  (%zu ok, %zu errors)\n", what, s.rps(),
              s.p50, s.p99, s.mean, s.n, s.errors);
}

// ---- bare SQLite ------------------------------------------------------------------------------

void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}
void Exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string m = err ? err : "?";
    sqlite3_free(err);
    throw std::runtime_error(sql + ": " + m);
  }
}
sqlite3* OpenLikeTheServer(const std::string& path) {
  sqlite3* db = nullptr;
  Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr),
        db, "open");
  sqlite3_busy_timeout(db, 5000);
  Exec(db, "PRAGMA journal_mode=WAL");
  Exec(db, "PRAGMA cache_size = -65536");
  Exec(db, "PRAGMA foreign_keys = ON");
  return db;
}

// The rows of one table that belong to a sale, kept as values to be inserted again under
// new identifiers.
struct TemplateRows {
  std::string table;
  std::vector<std::string> cols;
  std::vector<std::vector<sqlite3_value*>> rows;
  sqlite3_stmt* insert = nullptr;
};

TemplateRows Capture(sqlite3* db, const std::string& table, const std::string& where, const std::vector<std::string>& args) {
  TemplateRows t;
  t.table = table;
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, ("SELECT * FROM " + table + " WHERE " + where).c_str(), -1, &st, nullptr), db, "select");
  for (size_t i = 0; i < args.size(); ++i) sqlite3_bind_text(st, i + 1, args[i].c_str(), -1, SQLITE_TRANSIENT);
  for (int c = 0; c < sqlite3_column_count(st); ++c) t.cols.push_back(sqlite3_column_name(st, c));
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::vector<sqlite3_value*> row;
    for (int c = 0; c < sqlite3_column_count(st); ++c) row.push_back(sqlite3_value_dup(sqlite3_column_value(st, c)));
    t.rows.push_back(std::move(row));
  }
  sqlite3_finalize(st);
  std::string sql = "INSERT INTO " + table + " (", qs;
  for (size_t c = 0; c < t.cols.size(); ++c) {
    sql += (c ? ", " : "") + t.cols[c];
    qs += c ? ", ?" : "?";
  }
  sql += ") VALUES (" + qs + ")";
  Check(sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &t.insert, nullptr), db, "prepare insert");
  return t;
}

// Inserts the captured rows again; ids are remapped through `ids` (old id -> new id), numbers
// that must stay unique get `serial`.
void Replay(sqlite3* db, TemplateRows& t, std::map<std::string, std::string>& ids, int64_t serial, const std::string& tag) {
  for (size_t r = 0; r < t.rows.size(); ++r) {
    sqlite3_reset(t.insert);
    for (size_t c = 0; c < t.cols.size(); ++c) {
      const std::string& col = t.cols[c];
      sqlite3_value* v = t.rows[r][c];
      const int i = static_cast<int>(c) + 1;
      if (col == "order_number" || col == "token_number") {
        sqlite3_bind_int64(t.insert, i, 50'000'000 + serial);
      } else if (sqlite3_value_type(v) == SQLITE_TEXT) {
        const std::string text(reinterpret_cast<const char*>(sqlite3_value_text(v)));
        if (col == "id") {
          const std::string fresh = tag + "-" + std::to_string(serial) + "-" + t.table + "-" + std::to_string(r);
          ids[text] = fresh;
          sqlite3_bind_text(t.insert, i, fresh.c_str(), -1, SQLITE_TRANSIENT);
        } else if (col == "reference") {
          // "order-item:<order>:<item>" names the new sale's own rows.
          std::string ref = text;
          for (const auto& [from, to] : ids)
            for (size_t at = ref.find(from); at != std::string::npos; at = ref.find(from, at + to.size()))
              ref.replace(at, from.size(), to);
          sqlite3_bind_text(t.insert, i, ref.c_str(), -1, SQLITE_TRANSIENT);
        } else if (auto it = ids.find(text); it != ids.end()) {
          sqlite3_bind_text(t.insert, i, it->second.c_str(), -1, SQLITE_TRANSIENT);
        } else if (col == "token_id" || col == "idempotency_key" || col == "transaction_ref") {
          sqlite3_bind_null(t.insert, i);
        } else {
          sqlite3_bind_value(t.insert, i, v);
        }
      } else {
        sqlite3_bind_value(t.insert, i, v);
      }
    }
    Check(sqlite3_step(t.insert), db, ("insert into " + t.table).c_str());
  }
}

// Times `count` transactions each inserting the rows of the template sale once more.
Stats RawFloor(const std::string& file, const std::string& orderID, int count) {
  sqlite3* db = OpenLikeTheServer(file);
  std::vector<TemplateRows> tables;
  tables.push_back(Capture(db, "orders", "id = ?", {orderID}));
  tables.push_back(Capture(db, "order_items", "order_id = ?", {orderID}));
  tables.push_back(Capture(db, "order_item_taxes", "order_item_id IN (SELECT id FROM order_items WHERE order_id = ?)",
                           {orderID}));
  tables.push_back(Capture(db, "payments", "order_id = ?", {orderID}));
  tables.push_back(Capture(db, "inventory_movements", "reference LIKE 'order-item:' || ? || ':%'", {orderID}));
  std::printf("raw floor rows per sale:");
  for (const auto& t : tables) std::printf(" %s %zu", t.table.c_str(), t.rows.size());
  std::printf("\n");
  sqlite3_stmt *begin = nullptr, *commit = nullptr;
  Check(sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr), db, "begin");
  Check(sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr), db, "commit");
  std::vector<double> ms;
  const auto start = Clock::now();
  for (int n = 0; n < count; ++n) {
    std::map<std::string, std::string> ids;
    const auto t0 = Clock::now();
    sqlite3_reset(begin);
    Check(sqlite3_step(begin), db, "begin");
    for (auto& t : tables) Replay(db, t, ids, n, "raw");
    sqlite3_reset(commit);
    Check(sqlite3_step(commit), db, "commit");
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  for (auto& t : tables) {
    sqlite3_finalize(t.insert);
    for (auto& row : t.rows)
      for (auto* v : row) sqlite3_value_free(v);
  }
  sqlite3_finalize(begin);
  sqlite3_finalize(commit);
  sqlite3_close_v2(db);
  return Summarise(std::move(ms), took, 0);
}

// Fills the stopped server's file up to `target` orders, each with one line and one payment,
// cloned from a real sale in one statement per table (on a business date and a closed shift
// of their own).
void SeedOrders(const std::string& file, const std::string& orderID, int64_t target) {
  sqlite3* db = OpenLikeTheServer(file);
  auto columns = [&](const std::string& table) {
    std::vector<std::string> cols;
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, ("PRAGMA table_info(" + table + ")").c_str(), -1, &st, nullptr), db, "table_info");
    while (sqlite3_step(st) == SQLITE_ROW) cols.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    return cols;
  };
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM orders", -1, &st, nullptr), db, "count");
  sqlite3_step(st);
  const int64_t have = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  const int64_t add = std::max<int64_t>(target - have, 0);
  auto clone = [&](const std::string& table, const std::string& from,
                   const std::function<std::string(const std::string&)>& expr) {
    std::string cols, sel;
    for (const auto& c : columns(table)) {
      cols += (cols.empty() ? "" : ", ") + c;
      sel += (sel.empty() ? "" : ", ") + expr(c);
    }
    Exec(db, "INSERT INTO " + table + " (" + cols + ") WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                 std::to_string(add) + ") SELECT " + sel + " FROM n, (" + from + ") t");
  };
  const std::string q = "'" + orderID + "'";
  Exec(db, "BEGIN IMMEDIATE");
  // History belongs to shifts closed long ago, not to the shift the bench sells on.
  Exec(db, "DELETE FROM shifts WHERE id = 'seed-shift'");
  const std::string shiftCols = [&] {
    std::string cols;
    for (const auto& c : columns("shifts")) cols += (cols.empty() ? "" : ", ") + c;
    return cols;
  }();
  std::string shiftSel;
  for (const auto& c : columns("shifts"))
    shiftSel += (shiftSel.empty() ? "" : ", ") +
                (c == "id" ? std::string("'seed-shift'") : c == "status" ? std::string("'closed'") : c);
  Exec(db, "INSERT INTO shifts (" + shiftCols + ") SELECT " + shiftSel +
               " FROM shifts WHERE id = (SELECT shift_id FROM orders WHERE id = " + q + ")");
  clone("orders", "SELECT * FROM orders WHERE id = " + q, [](const std::string& c) -> std::string {
    if (c == "id") return "'seed-' || i";
    if (c == "order_number") return "10000000 + i";
    if (c == "token_number") return "i";
    if (c == "business_date") return "'2001-01-01'";
    if (c == "token_id" || c == "creation_idempotency_key" || c == "financial_commit_id") return "NULL";
    if (c == "shift_id") return "'seed-shift'";
    return "t." + c;
  });
  clone("order_items", "SELECT * FROM order_items WHERE order_id = " + q + " LIMIT 1", [](const std::string& c) -> std::string {
    if (c == "id") return "'seed-item-' || i";
    if (c == "order_id") return "'seed-' || i";
    return "t." + c;
  });
  clone("payments", "SELECT * FROM payments WHERE order_id = " + q + " LIMIT 1", [](const std::string& c) -> std::string {
    if (c == "id") return "'seed-pay-' || i";
    if (c == "order_id") return "'seed-' || i";
    if (c == "idempotency_key" || c == "transaction_ref") return "NULL";
    if (c == "shift_id") return "'seed-shift'";
    return "t." + c;
  });
  Exec(db, "COMMIT");
  Exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  sqlite3_close_v2(db);
}

// Two kitchen stations (one of them given a product of its own) whose screens get a ticket for
// every line, and every dish routed to one kitchen printer (a global route), so that each sale
// also queues a print job. A build without kitchen screens measures the printer route alone.
void RouteToKitchen(Shop& shop, const std::string& someProduct) {
  try {
    shop.Call("POST", "/v1/kds/stations", {{"name", "Grill"}});
    const std::string bar = shop.Call("POST", "/v1/kds/stations", {{"name", "Bar"}})["data"]["id"];
    shop.Call("POST", "/v1/kds/routes", {{"stationId", bar}, {"productId", someProduct}});
    std::printf("kitchen: 2 stations, 1 station rule, 1 printer route\n");
  } catch (const std::exception&) {
    std::printf("kitchen: no kitchen stations in this build; 1 printer route only\n");
  }
  shop.Call("PUT", "/v1/kot/config",
            {{"revision", 0},
             {"printers", Json::array({{{"id", "kitchen"},
                                        {"name", "Kitchen"},
                                        {"connectionType", "network"},
                                        {"address", "10.0.0.20"},
                                        {"port", 9100},
                                        {"paperWidth", 80},
                                        {"copies", 1},
                                        {"isActive", true}}})},
             {"routes", Json::array({{{"id", "all"},
                                      {"name", "Everything"},
                                      {"scope", "global"},
                                      {"categoryIds", Json::array()},
                                      {"printerIds", {"kitchen"}},
                                      {"excluded", false},
                                      {"priority", 100},
                                      {"isActive", true}}})}});
}

int64_t CountOrders(const std::string& file) {
  sqlite3* db = OpenLikeTheServer(file);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM orders", -1, &st, nullptr);
  sqlite3_step(st);
  const int64_t n = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_close_v2(db);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5;
  try {
    ServerProcess server({}, ImportDemoShop);
    const std::string file = (server.dir() / "data" / "pos.db").string();
    Shop shop(server);

    std::printf("creating %d products...\n", kProducts);
    std::vector<std::string> products;
    for (int i = 0; i < kProducts; ++i) {
      const int64_t price = 100 + (i * 37) % 2000;
      auto r = shop.Call("POST", "/v1/products",
                         {{"name", "Bench product " + std::to_string(i)},
                          {"price", price},
                          {"basePrice", price},
                          {"inventoryMode", "track"},
                          {"stock", 1'000'000'000}});
      products.push_back(r["data"]["id"].get<std::string>());
    }
    std::string shift =
        shop.Call("POST", "/v1/shifts/open", {{"staffId", "staff-owner"}, {"openingCash", 0}})["data"]["id"];

    auto lines = [&](std::mt19937& rng, int n) {
      Json items = Json::array();
      std::uniform_int_distribution<int> pick(0, kProducts - 1), qty(1, 3);
      for (int i = 0; i < n; ++i) items.push_back({{"productId", products[pick(rng)]}, {"quantity", qty(rng)}});
      return items;
    };
    auto quote = [&](std::mt19937& rng) {
      return Json{{"orderType", "in_shop"}, {"orderChannel", "pos"}, {"orderContext", "counter"}, {"items", lines(rng, 10)}};
    };
    auto sale = [&](std::mt19937& rng) {
      return Json{{"orderType", "in_shop"},
                  {"orderChannel", "pos"},
                  {"orderContext", "counter"},
                  {"shiftId", shift},
                  {"items", lines(rng, 5)},
                  {"payments", Json::array({{{"paymentMethod", "cash"}, {"settleRemaining", true}}})}};
    };

    // One sale to copy for the raw floor and the seeding.
    std::mt19937 rng(7);
    const std::string templateOrder = shop.Call("POST", "/v1/orders", sale(rng))["data"]["id"];

    std::printf("warming up...\n");
    Load(shop, "/v1/orders/quote", 2, 0.5, quote);

    std::printf("\n-- create-and-pay, 1 client, orders table near empty (%lld rows)\n",
                static_cast<long long>(CountOrders(file)));
    Load(shop, "/v1/orders", 1, 0.3, sale);
    const Stats empty = Load(shop, "/v1/orders", 1, 2, sale);
    Print("create+pay @ ~0 rows", empty);

    std::printf("\n-- load, %.1f s per phase\n", seconds);
    const Stats q1 = Load(shop, "/v1/orders/quote", 1, seconds, quote);
    Print("(a) quote 10 lines, 1 client", q1);
    const Stats q8 = Load(shop, "/v1/orders/quote", 8, seconds, quote);
    Print("(a) quote 10 lines, 8 clients", q8);
    const Stats c1 = Load(shop, "/v1/orders", 1, seconds, sale);
    Print("(b) create+pay 5 lines, 1 client", c1);
    const Stats c8 = Load(shop, "/v1/orders", 8, seconds, sale);
    Print("(b) create+pay 5 lines, 8 clients", c8);

    std::printf("\n-- raw SQLite floor (same rows, one transaction each, server's file and pragmas)\n");
    const Stats raw = RawFloor(file, templateOrder, 2000);
    Print("raw insert of one sale", raw);

    std::printf("\n-- seeding the orders table to %lld rows on the stopped server's file...\n",
                static_cast<long long>(kSeedOrders));
    server.Stop();
    SeedOrders(file, templateOrder, kSeedOrders);
    const int64_t seeded = CountOrders(file);
    server.Start();
    shop.SignIn();
    // A new shift, as after a day's close: the running shift figures are sums over the
    // shift's own sales, and only the table size is to differ from the first measurement.
    shop.Call("POST", "/v1/shifts/" + shift + "/close", {{"closingCash", 0}});
    shift = shop.Call("POST", "/v1/shifts/open", {{"staffId", "staff-owner"}, {"openingCash", 0}})["data"]["id"];
    Load(shop, "/v1/orders/quote", 2, 0.5, quote);
    Load(shop, "/v1/orders", 1, 0.3, sale);
    const Stats full = Load(shop, "/v1/orders", 1, 2, sale);
    std::printf("orders table: %lld rows\n", static_cast<long long>(seeded));
    Print("create+pay @ ~200k rows", full);

    // The kitchen's share of a sale: the same requests before and after the shop routes its
    // dishes to kitchen stations and a kitchen printer, so that every sale also writes its
    // kitchen tickets and a print job in the same transaction.
    std::printf("\n-- create-and-pay without and with kitchen routing (1 client, %.1f s each)\n", seconds);
    Load(shop, "/v1/orders", 1, 0.3, sale);
    const Stats kitchenOff = Load(shop, "/v1/orders", 1, seconds, sale);
    Print("create+pay, no kitchen routing", kitchenOff);
    RouteToKitchen(shop, products.front());
    Load(shop, "/v1/orders", 1, 0.3, sale);
    const Stats kitchenOn = Load(shop, "/v1/orders", 1, seconds, sale);
    Print("create+pay, kitchen routing on", kitchenOn);

    std::printf("\n== summary\n");
    std::printf("quote p99, 1 / 8 clients         : %.3f / %.3f ms   (goal < 2 ms)\n", q1.p99, q8.p99);
    std::printf("create+pay p50 / raw floor p50   : %.3f / %.3f ms = %.1fx   (goal <= 10x)\n", c1.p50, raw.p50,
                c1.p50 / raw.p50);
    std::printf("create+pay mean / raw floor mean : %.3f / %.3f ms = %.1fx\n", c1.mean, raw.mean, c1.mean / raw.mean);
    std::printf("create+pay p50 ~0 rows -> ~200k  : %.3f -> %.3f ms = %.2fx   (goal: no growth)\n", empty.p50, full.p50,
                full.p50 / empty.p50);
    std::printf("create+pay mean, kitchen on / off: %.3f / %.3f ms = %.2fx   (goal <= 1.5x)\n", kitchenOn.mean,
                kitchenOff.mean, kitchenOn.mean / kitchenOff.mean);
    std::printf("create+pay p50, kitchen on / off : %.3f / %.3f ms = %.2fx\n", kitchenOn.p50, kitchenOff.p50,
                kitchenOn.p50 / kitchenOff.p50);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_sale: %s\n", e.what());
    return 1;
  }
  return 0;
}
