// Sale latency of the real server on loopback as a shop's history grows, with a catalogue of
// 2,000 products of which a few sell most (the chance of a product falls with its rank, as in
// a cafe where coffee outsells everything). Printed, never asserted:
//  - create-and-pay (5 lines, paid in cash, one request) p50 and p99 with 0, 200,000 and
//    1,000,000 orders of history, each beside the floor measured in the same run on the same
//    file: the same rows inserted with bare SQLite in one transaction each, once with the
//    file's triggers (which keep the report sums) and once without them (their ratio is what
//    the kept sums cost a sale's transaction);
//  - the first and the last sales of one shift of 3,000 sales;
//  - a quote of a 10-line cart with 1 and 8 tills at once;
//  - create-and-pay before and after the shop routes its dishes to the kitchen;
//  - the write-ahead log: the pages (and bytes) of log one sale writes and the commits it takes,
//    named by the table or index they belong to, on the new shop and again on the largest
//    history; and the log's size while four tills sell beside two readers of the orders list,
//    and how soon it is back within its limit once they stop;
//  - on each history, the sale beside the earlier path, on which each request's bookkeeping
//    (its session's last-seen time, its audit row) went to the file in commits of its own, three
//    a sale (the server restarted with RAVELTO_BENCH_BOOKKEEPING_APART=1): p50 against the
//    triggered floor, commits and log pages a sale. More than one commit a sale is flagged.
// The history is written straight into the stopped server's file, cloned from a real sale into
// every table a sale writes (orders, lines, tax lines, payments, drawer movements, stock
// movements, the request's audit row), on shifts closed long ago, with the same skew over the
// catalogue, over the year before today; the file's own triggers fill the totals they keep
// (per hour, per day and product, each line's share) as the rows go in. The rows of every
// table a sale writes are printed after each seeding.
// Goals: at 1,000,000 orders within 1.2x the empty shop and 5x the floor; the shift's last
// sales within 1.2x its first; quote p99 with 8 tills under 5 ms.
//
// usage: bench_sale [seconds per load phase, default 5] [largest history in orders, default
//        1000000; 0 measures the empty shop only] [sales in the one-shift run, default 3000]
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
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
#include "db/sqlite.h"

using namespace pos::bench;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kProducts = 2000;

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
    httplib::Client cli = LocalClient(server_.port());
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
      httplib::Client cli = LocalClient(shop.port());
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

// Whether the raw floor's rows go in with the file's triggers (which keep the report sums) or
// without them: the two floors' ratio is what the kept sums cost a sale's transaction.
enum class Triggers { kKept, kDropped };

// Times `count` transactions each inserting the rows of the template sale once more (serials
// from `base` on, so that each run's rows are new). Without the triggers, they are dropped for
// the run and made again after it, and the rows it inserted (which no kept sum counted) are
// deleted before, so that the file stays as the server keeps it.
// `pages`, when given, is set to the log pages one of these transactions writes, counted over
// its first few while a snapshot held beside them keeps the log from starting over.
Stats RawFloor(const std::string& file, const std::string& orderID, int count, int64_t base,
               Triggers triggers = Triggers::kKept, double* pages = nullptr) {
  sqlite3* db = OpenLikeTheServer(file);
  std::vector<std::pair<std::string, std::string>> saved;  // name, CREATE statement
  if (triggers == Triggers::kDropped) {
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT name, sql FROM sqlite_master WHERE type = 'trigger'", -1, &st, nullptr), db,
          "triggers");
    while (sqlite3_step(st) == SQLITE_ROW)
      saved.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                         reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    Exec(db, "BEGIN IMMEDIATE");
    for (const auto& [name, sql] : saved) Exec(db, "DROP TRIGGER \"" + name + "\"");
    Exec(db, "COMMIT");
  }
  const std::string tag = triggers == Triggers::kKept ? "raw" : "bare";
  std::vector<TemplateRows> tables;
  tables.push_back(Capture(db, "orders", "id = ?", {orderID}));
  tables.push_back(Capture(db, "order_items", "order_id = ?", {orderID}));
  tables.push_back(Capture(db, "order_item_taxes", "order_item_id IN (SELECT id FROM order_items WHERE order_id = ?)",
                           {orderID}));
  tables.push_back(Capture(db, "payments", "order_id = ?", {orderID}));
  tables.push_back(Capture(db, "cash_movements",
                           "reference_id = ?1 OR reference_id IN (SELECT id FROM payments WHERE order_id = ?1)",
                           {orderID}));
  tables.push_back(Capture(db, "inventory_movements", "reference LIKE 'order-item:' || ? || ':%'", {orderID}));
  static bool told = false;
  if (!told) {
    told = true;
    std::printf("raw floor rows per sale:");
    for (const auto& t : tables) std::printf(" %s %zu", t.table.c_str(), t.rows.size());
    std::printf("\n");
  }
  sqlite3_stmt *begin = nullptr, *commit = nullptr;
  Check(sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr), db, "begin");
  Check(sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr), db, "commit");
  std::vector<double> ms;
  sqlite3* holder = pages ? OpenLikeTheServer(file) : nullptr;
  const int counted = std::min(count - 1, 20);
  auto logFrames = [&] {
    int frames = 0, moved = 0;
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &moved);
    return frames;
  };
  int firstFrames = 0;
  if (holder) {
    Exec(holder, "BEGIN");
    Exec(holder, "SELECT COUNT(*) FROM orders");  // the snapshot begins
  }
  const auto start = Clock::now();
  for (int n = 0; n < count; ++n) {
    std::map<std::string, std::string> ids;
    const auto t0 = Clock::now();
    sqlite3_reset(begin);
    Check(sqlite3_step(begin), db, "begin");
    for (auto& t : tables) Replay(db, t, ids, base + n, tag);
    sqlite3_reset(commit);
    Check(sqlite3_step(commit), db, "commit");
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    // The first commit after the snapshot began may still start the log over.
    if (holder && n == 0) firstFrames = logFrames();
    if (holder && n == counted) {
      *pages = static_cast<double>(logFrames() - firstFrames) / std::max(counted, 1);
      Exec(holder, "COMMIT");
      sqlite3_close_v2(holder);
      holder = nullptr;
    }
  }
  if (holder) {
    Exec(holder, "COMMIT");
    sqlite3_close_v2(holder);
  }
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  if (triggers == Triggers::kDropped) {
    Exec(db, "BEGIN IMMEDIATE");
    for (auto it = tables.rbegin(); it != tables.rend(); ++it)
      Exec(db, "DELETE FROM " + it->table + " WHERE id >= 'bare-' AND id < 'bare.'");  // by the key, not a scan
    for (const auto& [name, sql] : saved) Exec(db, sql);
    Exec(db, "COMMIT");
  }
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

// Orders of history per shift, as in a busy day of a cafe.
constexpr int64_t kOrdersPerShift = 800;
// Lines of each order of history, as many as each measured sale has.
constexpr int kLinesPerOrder = 5;
// Slots of the skewed pick the history's lines are spread over.
constexpr int kPickSlots = 4096;

// The chance of the product of rank r falls as 1 / (r + 1).
std::discrete_distribution<int> SkewedCatalogue(int products) {
  std::vector<double> w(products);
  for (int i = 0; i < products; ++i) w[i] = 1.0 / (i + 1);
  return std::discrete_distribution<int>(w.begin(), w.end());
}

std::vector<std::string> Columns(sqlite3* db, const std::string& table) {
  std::vector<std::string> cols;
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, ("PRAGMA table_info(" + table + ")").c_str(), -1, &st, nullptr), db, "table_info");
  while (sqlite3_step(st) == SQLITE_ROW) cols.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
  sqlite3_finalize(st);
  return cols;
}

int64_t Scalar(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db, sql.c_str());
  int64_t v = 0;
  if (sqlite3_step(st) == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return v;
}

// Row counts of every table of the file.
std::map<std::string, int64_t> TableCounts(const std::string& file) {
  sqlite3* db = OpenLikeTheServer(file);
  std::vector<std::string> tables;
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'", -1,
                           &st, nullptr),
        db, "tables");
  while (sqlite3_step(st) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  std::map<std::string, int64_t> out;
  for (const auto& t : tables) out[t] = Scalar(db, "SELECT COUNT(*) FROM \"" + t + "\"");
  sqlite3_close_v2(db);
  return out;
}

// Fills the stopped server's file up to `target` orders, cloned from a real sale in one
// statement per table: every table a sale writes grows, each order on a shift closed long ago
// (kOrdersPerShift to a shift), with the sale's five lines, each on a product of the same skew
// as the sales, and the audit row its request left. The orders of the largest history (`yearOf`) fill the
// year before today, so the totals the triggers keep per hour, per day and product, and per
// line (written by the triggers as each row goes in) hold what a year of trading leaves.
void SeedHistory(const std::string& file, const std::string& orderID, int64_t target, int64_t yearOf,
                 const std::vector<std::string>& products) {
  sqlite3* db = OpenLikeTheServer(file);
  const int64_t have = Scalar(db, "SELECT COUNT(*) FROM orders WHERE id LIKE 'seed-%'");
  const int64_t add = std::max<int64_t>(target - have, 0);
  if (add == 0) {
    sqlite3_close_v2(db);
    return;
  }
  const std::string q = "'" + orderID + "'";
  // Which row of the sale each table's clone copies.
  const std::string firstPayment = "(SELECT id FROM payments WHERE order_id = " + q + " ORDER BY rowid LIMIT 1)";
  // g: the history's own serial; yearOf orders fill the 365 days before today, in even steps.
  const std::string g = "(" + std::to_string(have) + " + n.i)";
  const double step = 365.0 * 86400.0 / static_cast<double>(std::max<int64_t>(yearOf, 1));
  const std::string at = "strftime('%Y-%m-%d %H:%M:%S', date('now', '-366 days'), '+' || CAST(" + g + " * " +
                         std::to_string(step) + " AS INTEGER) || ' seconds') || '.000000000+00:00'";
  const std::string shiftOf = "'seed-shift-' || (" + g + " / " + std::to_string(kOrdersPerShift) + ")";
  // `pickKey`: which slot of the skewed pick a cloned row takes its product from.
  auto clone = [&](const std::string& table, const std::string& from,
                   const std::function<std::string(const std::string&)>& expr, const std::string& pickKey = "") {
    std::string cols, sel;
    for (const auto& c : Columns(db, table)) {
      cols += (cols.empty() ? "" : ", ") + c;
      std::string e = expr(c);
      if (e.empty()) {
        if (c == "created_at" || c == "updated_at" || c == "paid_at" || c == "start_time" || c == "end_time")
          e = at;
        else if (c == "shift_id")
          e = shiftOf;
        else
          e = "t." + c;
      }
      sel += (sel.empty() ? "" : ", ") + e;
    }
    Exec(db, "INSERT INTO " + table + " (" + cols + ") WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n " +
                 "WHERE i < " + std::to_string(add) + ") SELECT " + sel + " FROM n, (" + from +
                 ") t JOIN pick p ON p.k = (" + (pickKey.empty() ? g : pickKey) + ") % " + std::to_string(kPickSlots));
  };

  Exec(db, "BEGIN IMMEDIATE");
  // The skewed pick: each slot a product with its default size and stock record.
  Exec(db, "CREATE TEMP TABLE pick (k INTEGER PRIMARY KEY, product_id TEXT, variant_id TEXT, inventory_id TEXT)");
  {
    sqlite3_stmt* ins = nullptr;
    Check(sqlite3_prepare_v2(db,
                             "INSERT INTO pick SELECT ?1, v.product_id, v.id, inv.id FROM product_variants v "
                             "JOIN inventories inv ON inv.variant_id = v.id WHERE v.product_id = ?2 "
                             "ORDER BY v.is_default DESC LIMIT 1",
                             -1, &ins, nullptr),
          db, "pick");
    std::mt19937 rng(99);
    auto skew = SkewedCatalogue(static_cast<int>(products.size()));
    for (int k = 0; k < kPickSlots; ++k) {
      sqlite3_reset(ins);
      sqlite3_bind_int(ins, 1, k);
      sqlite3_bind_text(ins, 2, products[skew(rng)].c_str(), -1, SQLITE_TRANSIENT);
      Check(sqlite3_step(ins), db, "pick row");
    }
    sqlite3_finalize(ins);
  }
  // The shifts the history belongs to, closed long ago.
  {
    std::string cols, sel;
    for (const auto& c : Columns(db, "shifts")) {
      cols += (cols.empty() ? "" : ", ") + c;
      sel += (sel.empty() ? "" : ", ") + (c == "id" ? std::string("'seed-shift-' || n.i") : c == "status" ? std::string("'closed'") : "t." + c);
    }
    const int64_t first = have / kOrdersPerShift, last = (have + add) / kOrdersPerShift;
    Exec(db, "INSERT OR IGNORE INTO shifts (" + cols + ") WITH RECURSIVE n(i) AS (SELECT " + std::to_string(first) +
                 " UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(last) + ") SELECT " + sel +
                 " FROM n, (SELECT * FROM shifts WHERE id = (SELECT shift_id FROM orders WHERE id = " + q + ")) t");
  }
  clone("orders", "SELECT * FROM orders WHERE id = " + q, [&](const std::string& c) -> std::string {
    if (c == "id") return "'seed-' || " + g;
    if (c == "order_number") return "10000000 + " + g;
    if (c == "token_number") return g;
    if (c == "business_date") return "substr(" + at + ", 1, 10)";
    if (c == "token_id" || c == "creation_idempotency_key" || c == "financial_commit_id") return "NULL";
    return "";
  });
  // Every line of the sale (five), each on a product of its own pick; its taxes and stock
  // movements with it.
  const std::string lines = "(SELECT id AS item_id, ROW_NUMBER() OVER (ORDER BY rowid) - 1 AS line FROM order_items "
                            "WHERE order_id = " + q + ")";
  const std::string linePick = "(" + g + " * " + std::to_string(kLinesPerOrder) + " + t.seed_line)";
  const std::string seedItem = "'seed-item-' || " + g + " || '-' || t.seed_line";
  clone("order_items",
        "SELECT i.*, l.line AS seed_line FROM order_items i JOIN " + lines + " l ON l.item_id = i.id WHERE l.line < " +
            std::to_string(kLinesPerOrder),
        [&](const std::string& c) -> std::string {
          if (c == "id") return seedItem;
          if (c == "order_id") return "'seed-' || " + g;
          if (c == "product_id") return "p.product_id";
          if (c == "variant_id") return "p.variant_id";
          return "";
        },
        linePick);
  clone("order_item_taxes",
        "SELECT x.*, l.line AS seed_line, ROW_NUMBER() OVER (ORDER BY x.rowid) AS seed_n FROM order_item_taxes x "
        "JOIN " + lines + " l ON l.item_id = x.order_item_id WHERE l.line < " + std::to_string(kLinesPerOrder),
        [&](const std::string& c) -> std::string {
          if (c == "id") return "'seed-tax-' || " + g + " || '-' || t.seed_n";
          if (c == "order_item_id") return seedItem;
          return "";
        });
  clone("payments", "SELECT * FROM payments WHERE id = " + firstPayment, [&](const std::string& c) -> std::string {
    if (c == "id") return "'seed-pay-' || " + g;
    if (c == "order_id") return "'seed-' || " + g;
    if (c == "idempotency_key" || c == "transaction_ref") return "NULL";
    return "";
  });
  clone("cash_movements",
        "SELECT * FROM cash_movements WHERE reference_id IN (" + q + ", " + firstPayment + ") ORDER BY rowid LIMIT 1",
        [&](const std::string& c) -> std::string {
          if (c == "id") return "'seed-cash-' || " + g;
          if (c == "reference_id") return "CASE WHEN t.reference_id = " + q + " THEN 'seed-' || " + g +
                                          " ELSE 'seed-pay-' || " + g + " END";
          return "";
        });
  clone("inventory_movements",
        "SELECT m.*, l.line AS seed_line FROM inventory_movements m JOIN " + lines +
            " l ON m.reference = 'order-item:' || " + q + " || ':' || l.item_id WHERE l.line < " +
            std::to_string(kLinesPerOrder),
        [&](const std::string& c) -> std::string {
          if (c == "id") return "'seed-move-' || " + g + " || '-' || t.seed_line";
          if (c == "inventory_id") return "p.inventory_id";
          if (c == "reference") return "'order-item:seed-' || " + g + " || ':' || " + seedItem;
          return "";
        },
        linePick);
  // The token counter of each day of the history.
  Exec(db, "INSERT OR IGNORE INTO order_counters (id, license_id, business_date, next_number, created_at, updated_at) "
           "SELECT 'seed-counter-' || business_date, license_id, business_date, COUNT(*) + 1, MIN(created_at), "
           "MAX(created_at) FROM orders WHERE id >= 'seed-' AND id < 'seed.' GROUP BY license_id, business_date");
  // The audit row each sale's request left.
  clone("audit_logs",
        "SELECT * FROM audit_logs WHERE method = 'POST' AND route = '/v1/orders' ORDER BY rowid DESC LIMIT 1",
        [&](const std::string& c) -> std::string {
          if (c == "id") return "'seed-audit-' || " + g;
          if (c == "resource_id") return "'seed-' || " + g;
          return "";
        });
  Exec(db, "DROP TABLE pick");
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

// ---- the write-ahead log -----------------------------------------------------------------------

int64_t FileSize(const std::string& path) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<int64_t>(n);
}

double MiB(int64_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

struct LogPerSale {
  double pages = 0, commits = 0;
};

// The sales whose log is counted: their frames stay in the log while they are counted, and
// past 48 MiB (kLogWritesWaitAt) the server would hold writes back for the snapshot that keeps
// them there. Forty sales of a 1,000,000-order file write some 36 MB.
constexpr int kSalesForTheLog = 40;

// The log one sale writes. A snapshot held on a connection of the bench keeps the log from
// starting over while `sales` sales go through one till, one after another, so each page every
// commit of theirs wrote (the sale's own, and its request's bookkeeping) stays in the log as a
// frame; each frame is then named by the table or index its page belongs to (`byTree`, the
// trees' pages counted once per commit: a small file only, as naming reads the whole file).
// The count runs from a moment after one sale to the same moment after the last: what each
// sale's request leaves to be written after its answer is counted once either way, whether it
// is committed on its own at once (the earlier path) or waits for the next sale's commit.
LogPerSale MeasureLogPerSale(const Shop& shop, const std::string& file, const std::function<Json(std::mt19937&)>& sale,
                             int sales, bool byTree) {
  sqlite3* reader = OpenLikeTheServer(file);
  sqlite3* probe = OpenLikeTheServer(file);
  auto logFrames = [&] {
    int frames = 0, moved = 0;
    sqlite3_wal_checkpoint_v2(probe, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &moved);
    return frames;
  };
  auto queryInt = [](sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db, sql);
    const int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    return n;
  };
  const int64_t pageSize = queryInt(probe, "PRAGMA page_size");
  std::mt19937 rng(99);
  httplib::Client cli = LocalClient(shop.port());
  cli.set_keep_alive(true);
  const httplib::Headers h{{"Authorization", "Bearer " + shop.token()}};
  auto sell = [&] {
    auto res = cli.Post("/v1/orders", h, sale(rng).dump(), "application/json");
    if (!res || res->status >= 300) throw std::runtime_error("sale for the log failed");
  };
  // The first commit after the snapshot began may still start the log over (when every frame
  // was in the file then); after it none can while the snapshot is held.
  Exec(reader, "BEGIN");
  queryInt(reader, "SELECT COUNT(*) FROM orders");  // the snapshot begins
  // Less than the time a waiting bookkeeping row is given to be carried by a commit: on the
  // earlier path the rows of the request are committed by then.
  const auto settle = pos::db::Database::kBookkeepingLinger / 2;
  sell();
  std::this_thread::sleep_for(settle);
  const int before = logFrames();
  for (int i = 0; i < sales; ++i) sell();
  std::this_thread::sleep_for(settle);
  const int after = logFrames();
  // Each frame begins with its page's number, then the file's size in pages after the commit
  // the frame ends (0 when it ends none).
  std::map<uint32_t, int64_t> pages;  // page number -> frames
  int64_t commits = 0;
  {
    std::FILE* wal = std::fopen((file + "-wal").c_str(), "rb");
    auto word = [](const unsigned char* b) {
      return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    };
    for (int64_t frame = before; wal && frame < after; ++frame) {
      unsigned char head[8];
      if (std::fseek(wal, 32 + frame * (pageSize + 24), SEEK_SET) != 0 || std::fread(head, 1, 8, wal) != 8) break;
      ++pages[word(head)];
      if (word(head + 4) != 0) ++commits;
    }
    if (wal) std::fclose(wal);
  }
  Exec(reader, "COMMIT");
  sqlite3_close_v2(reader);
  const double perSale = static_cast<double>(after - before) / sales;
  const LogPerSale out{perSale, static_cast<double>(commits) / sales};
  std::printf("log per sale (%d sales, 1 till): %.1f pages of %lld bytes = %.1f kB, in %.2f commits\n", sales,
              perSale, static_cast<long long>(pageSize), perSale * (pageSize + 24) / 1000, out.commits);
  if (commits > sales) std::printf("  FLAG: a sale costs %.2f commits (goal: 1)\n", out.commits);
  if (byTree) {
    std::map<std::string, int64_t> trees;
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(probe, "SELECT name, pageno FROM dbstat", -1, &st, nullptr), probe, "dbstat");
    std::map<uint32_t, std::string> owner;
    while (sqlite3_step(st) == SQLITE_ROW)
      owner[static_cast<uint32_t>(sqlite3_column_int64(st, 1))] = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    for (const auto& [page, frames] : pages) {
      auto it = owner.find(page);
      trees[it == owner.end() ? std::string("(free now)") : it->second] += frames;
    }
    std::vector<std::pair<int64_t, std::string>> sorted;
    for (const auto& [tree, frames] : trees) sorted.emplace_back(frames, tree);
    std::sort(sorted.rbegin(), sorted.rend());
    std::printf("  pages per sale by table or index:");
    for (const auto& [frames, tree] : sorted) std::printf(" %s %.1f", tree.c_str(), static_cast<double>(frames) / sales);
    std::printf("\n");
  }
  sqlite3_close_v2(probe);
  return out;
}

// Four tills selling beside two readers walking the orders list (a busy counter and its back
// office), as long as `seconds`: the log's size at the end and at its largest, then how soon
// it is back within its limit once the selling stops.
void LogBesideReaders(const Shop& shop, const std::string& file, const std::function<Json(std::mt19937&)>& sale,
                      double seconds) {
  constexpr int64_t kLimit = 16 << 20;  // the server's own (db::Database::kLogSizeLimit)
  const std::string wal = file + "-wal";
  // The phase before held the log at a snapshot of its own to count a sale's pages: the log
  // starts from its limit, as the server leaves it after a quiet second.
  for (const auto start = Clock::now(); FileSize(wal) > kLimit && Clock::now() - start < std::chrono::seconds(60);)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::atomic<bool> done{false};
  std::atomic<int64_t> largest{FileSize(wal)}, reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r)
    readers.emplace_back([&] {
      httplib::Client cli = LocalClient(shop.port());
      cli.set_keep_alive(true);
      const httplib::Headers h{{"Authorization", "Bearer " + shop.token()}};
      while (!done)
        if (auto res = cli.Get("/v1/orders?summary=true", h); res && res->status == 200) ++reads;
    });
  std::thread sampler([&] {
    while (!done) {
      largest = std::max(largest.load(), FileSize(wal));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const Stats sold = Load(shop, "/v1/orders", 4, seconds, sale);
  done = true;
  for (auto& t : readers) t.join();
  sampler.join();
  const int64_t atEnd = FileSize(wal);
  const auto quietStart = Clock::now();
  while (FileSize(wal) > kLimit && Clock::now() - quietStart < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const double quiet = std::chrono::duration<double>(Clock::now() - quietStart).count();
  Print("create+pay, 4 tills beside 2 lists", sold);
  std::printf("log beside readers: %lld lists read; log %.1f MiB at the end, %.1f MiB at its largest, "
              "%.1f MiB after %.2f s quiet (limit %.0f MiB); database %.1f MiB\n",
              static_cast<long long>(reads.load()), MiB(atEnd), MiB(largest.load()), MiB(FileSize(wal)), quiet,
              MiB(kLimit), MiB(FileSize(file)));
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
  const int64_t largest = argc > 2 ? std::atoll(argv[2]) : 1'000'000;
  const int shiftSales = argc > 3 ? std::atoi(argv[3]) : 3000;
  try {
    ServerProcess server({}, ImportDemoShop);
    const std::string file = (server.dir() / "data" / "pos.db").string();
    Shop shop(server);

    // RAVELTO_BENCH_SHORT=1: a tenth of the catalogue, so the test run can check in seconds
    // that the benchmark still runs to its figures.
    const int catalogue = ShortRun() ? kProducts / 10 : kProducts;
    std::printf("creating %d products...\n", catalogue);
    std::fflush(stdout);
    std::vector<std::string> products;
    for (int i = 0; i < catalogue; ++i) {
      const int64_t price = 100 + (i * 37) % 2000;
      auto r = shop.Call("POST", "/v1/products",
                         {{"name", "Bench product " + std::to_string(i)},
                          {"price", price},
                          {"basePrice", price},
                          {"inventoryMode", "track"},
                          {"stock", 100'000}});  // the largest count a stock record is set to
      products.push_back(r["data"]["id"].get<std::string>());
    }
    std::string shift =
        shop.Call("POST", "/v1/shifts/open", {{"staffId", "staff-owner"}, {"openingCash", 0}})["data"]["id"];
    auto newShift = [&] {
      shop.Call("POST", "/v1/shifts/" + shift + "/close", {{"closingCash", 0}});
      shift = shop.Call("POST", "/v1/shifts/open", {{"staffId", "staff-owner"}, {"openingCash", 0}})["data"]["id"];
    };

    const auto skew = SkewedCatalogue(catalogue);
    auto lines = [&](std::mt19937& rng, int n) {
      thread_local auto pick = skew;
      Json items = Json::array();
      std::uniform_int_distribution<int> qty(1, 3);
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
                  {"items", lines(rng, kLinesPerOrder)},
                  {"payments", Json::array({{{"paymentMethod", "cash"}, {"settleRemaining", true}}})}};
    };

    // One sale to copy for the raw floor and the history, and the tables it writes.
    std::mt19937 rng(7);
    const auto before = TableCounts(file);
    const std::string templateOrder = shop.Call("POST", "/v1/orders", sale(rng))["data"]["id"];
    const auto after = TableCounts(file);
    std::printf("a sale writes rows in:");
    std::vector<std::string> saleTables;  // each a history must fill (a session's row aside)
    for (const auto& [table, n] : after) {
      const int64_t grew = n - (before.count(table) ? before.at(table) : 0);
      if (grew <= 0) continue;
      std::printf(" %s +%lld", table.c_str(), static_cast<long long>(grew));
      if (table != "sessions") saleTables.push_back(table);
    }
    std::printf("\n");

    std::printf("warming up...\n");
    Load(shop, "/v1/orders/quote", 2, 0.5, quote);
    Load(shop, "/v1/orders", 1, 0.5, sale);

    std::printf("\n-- the write-ahead log\n");
    MeasureLogPerSale(shop, file, sale, ShortRun() ? 20 : kSalesForTheLog, true);
    LogBesideReaders(shop, file, sale, seconds);

    // One busy shift from its first sale to its last, one till.
    newShift();
    std::vector<double> inShift;
    {
      httplib::Client cli = LocalClient(shop.port());
      cli.set_keep_alive(true);
      cli.set_tcp_nodelay(true);
      const httplib::Headers h{{"Authorization", "Bearer " + shop.token()}};
      for (int i = 0; i < shiftSales; ++i) {
        const std::string b = sale(rng).dump();
        const auto t0 = Clock::now();
        auto res = cli.Post("/v1/orders", h, b, "application/json");
        if (!res || res->status >= 300) throw std::runtime_error("sale in the shift failed");
        inShift.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      }
    }
    const size_t tenth = std::max<size_t>(inShift.size() / 10, 1);
    const Stats shiftFirst =
        Summarise(std::vector<double>(inShift.begin(), inShift.begin() + std::min(tenth, inShift.size())), 0, 0);
    const Stats shiftLast =
        Summarise(std::vector<double>(inShift.end() - std::min(tenth, inShift.size()), inShift.end()), 0, 0);
    std::printf("\n-- one shift of %d sales, 1 till\n", shiftSales);
    Print("first tenth of the shift", shiftFirst);
    Print("last tenth of the shift", shiftLast);

    std::printf("\n-- quotes, %.1f s per phase\n", seconds);
    const Stats q1 = Load(shop, "/v1/orders/quote", 1, seconds, quote);
    Print("(a) quote 10 lines, 1 till", q1);
    const Stats q8 = Load(shop, "/v1/orders/quote", 8, seconds, quote);
    Print("(a) quote 10 lines, 8 tills", q8);
    const Stats c8 = Load(shop, "/v1/orders", 8, seconds, sale);
    Print("(b) create+pay 5 lines, 8 tills", c8);

    // Create-and-pay as the history grows, each size beside its floor on the same file.
    std::vector<int64_t> sizes{0};
    for (int64_t size : {int64_t{200'000}, largest})
      if (size > sizes.back() && size <= largest) sizes.push_back(size);
    struct Round {
      int64_t orders = 0;
      Stats sale, floor, bare;
      LogPerSale log;
      double floorPages = 0;
      // The same sales on the earlier path (each request's bookkeeping in commits of its own).
      Stats apart;
      LogPerSale apartLog;
    };
    // The server started again on its file, with the earlier path or without it; measured only
    // once the start's integrity check of the file is over.
    auto restart = [&](bool apart) {
      server.Stop();
      server.SetEnv("RAVELTO_BENCH_BOOKKEEPING_APART", apart ? "1" : "");
      server.Start();
      shop.SignIn();
      const double waited = server.WaitUntilIdle();
      if (waited > 2) std::printf("(the server's start-up check of the file took %.0f s)\n", waited);
    };
    std::vector<Round> rounds;
    for (size_t r = 0; r < sizes.size(); ++r) {
      if (sizes[r] > 0) {
        std::printf("\n-- seeding the history to %lld orders on the stopped server's file...\n",
                    static_cast<long long>(sizes[r]));
        std::fflush(stdout);
        const auto t0 = Clock::now();
        server.Stop();
        const auto unseeded = TableCounts(file);
        SeedHistory(file, templateOrder, sizes[r], largest, products);
        const auto seeded = TableCounts(file);
        // Every table a sale writes holds the history's rows, the kept sums too (their triggers
        // fill them as the history goes in); one the history left as it was is named.
        std::printf("history rows:");
        for (const auto& table : saleTables) std::printf(" %s %lld", table.c_str(), static_cast<long long>(seeded.at(table)));
        std::printf("\n");
        for (const auto& table : saleTables)
          if (seeded.at(table) == unseeded.at(table)) std::printf("  (%s gained no rows from the history)\n", table.c_str());
        server.Start();
        shop.SignIn();
        std::printf("seeded in %.0f s\n", std::chrono::duration<double>(Clock::now() - t0).count());
        const double waited = server.WaitUntilIdle();
        if (waited > 2) std::printf("(the server's start-up check of the file took %.0f s)\n", waited);
      }
      // A new shift, as after a day's close: only the history differs between rounds.
      newShift();
      Load(shop, "/v1/orders/quote", 2, 0.5, quote);
      Load(shop, "/v1/orders", 1, 0.5, sale);
      Round round;
      round.orders = CountOrders(file);
      round.sale = Load(shop, "/v1/orders", 1, seconds, sale);
      std::printf("\n-- %lld orders in the file\n", static_cast<long long>(round.orders));
      round.log = MeasureLogPerSale(shop, file, sale, ShortRun() ? 20 : kSalesForTheLog, false);
      round.floor = RawFloor(file, templateOrder, ShortRun() ? 50 : 500, 1'000'000 * static_cast<int64_t>(r + 1),
                             Triggers::kKept, &round.floorPages);
      round.bare = RawFloor(file, templateOrder, ShortRun() ? 50 : 500,
                            1'000'000 * static_cast<int64_t>(r + 1) + 500'000, Triggers::kDropped);
      std::printf("earlier path (each request's bookkeeping in commits of its own):\n");
      restart(true);
      Load(shop, "/v1/orders", 1, 0.5, sale);
      round.apart = Load(shop, "/v1/orders", 1, seconds, sale);
      round.apartLog = MeasureLogPerSale(shop, file, sale, ShortRun() ? 20 : kSalesForTheLog, false);
      restart(false);
      Print("(b) create+pay 5 lines, 1 till", round.sale);
      Print("    the same, earlier path", round.apart);
      Print("raw SQLite floor, same rows", round.floor);
      Print("raw SQLite floor without triggers", round.bare);
      std::printf("kept sums' share of the floor (triggered / bare p50): %.2fx\n", round.floor.p50 / round.bare.p50);
      std::printf("sale / triggered floor p50: %.2fx in %.2f commits, %.1f log pages (the floor's %.1f in 1); earlier "
                  "path %.2fx in %.2f commits, %.1f log pages\n",
                  round.sale.p50 / round.floor.p50, round.log.commits, round.log.pages, round.floorPages,
                  round.apart.p50 / round.floor.p50, round.apartLog.commits, round.apartLog.pages);
      std::fflush(stdout);
      rounds.push_back(round);
    }

    // The kitchen's share of a sale: the same requests before and after the shop routes its
    // dishes to kitchen stations and a kitchen printer, so that every sale also writes its
    // kitchen tickets and a print job in the same transaction.
    std::printf("\n-- create-and-pay without and with kitchen routing (1 till, %.1f s each)\n", seconds);
    Load(shop, "/v1/orders", 1, 0.3, sale);
    const Stats kitchenOff = Load(shop, "/v1/orders", 1, seconds, sale);
    Print("create+pay, no kitchen routing", kitchenOff);
    RouteToKitchen(shop, products.front());
    Load(shop, "/v1/orders", 1, 0.3, sale);
    const Stats kitchenOn = Load(shop, "/v1/orders", 1, seconds, sale);
    Print("create+pay, kitchen routing on", kitchenOn);

    std::printf("\n-- the write-ahead log with %lld orders in the file\n", static_cast<long long>(CountOrders(file)));
    MeasureLogPerSale(shop, file, sale, ShortRun() ? 20 : kSalesForTheLog, false);

    std::printf("\n== summary\n");
    std::printf("%10s  %22s  %22s  %14s  %14s\n", "orders", "create+pay p50 / p99", "floor p50 / p99",
                "p50 x empty", "p50 x floor");
    for (const auto& r : rounds)
      std::printf("%10lld  %9.3f / %9.3f ms  %9.3f / %9.3f ms  %13.2fx  %13.2fx\n", static_cast<long long>(r.orders),
                  r.sale.p50, r.sale.p99, r.floor.p50, r.floor.p99, r.sale.p50 / rounds.front().sale.p50,
                  r.sale.p50 / r.floor.p50);
    std::printf("goals: at 1,000,000 orders p50 within 1.2x the empty shop and 5x the floor\n");
    for (const auto& r : rounds)
      std::printf("%10lld orders: triggered floor / bare floor p50 %.3f / %.3f ms = %.2fx\n",
                  static_cast<long long>(r.orders), r.floor.p50, r.bare.p50, r.floor.p50 / r.bare.p50);
    std::printf("%10s  %-34s  %-34s  %s\n", "orders", "sale / triggered floor p50", "earlier path (bookkeeping apart)",
                "floor");
    for (const auto& r : rounds)
      std::printf("%10lld  %7.2fx %5.2f commits %6.1f pages  %7.2fx %5.2f commits %6.1f pages  %6.1f pages%s\n",
                  static_cast<long long>(r.orders), r.sale.p50 / r.floor.p50, r.log.commits, r.log.pages,
                  r.apart.p50 / r.floor.p50, r.apartLog.commits, r.apartLog.pages, r.floorPages,
                  r.log.commits > 1 ? "   FLAG: more than one commit a sale" : "");
    std::printf("goal: one commit a sale\n");
    std::printf("one shift, last / first tenth p50 : %.3f / %.3f ms = %.2fx   (goal <= 1.2x)\n", shiftLast.p50,
                shiftFirst.p50, shiftLast.p50 / shiftFirst.p50);
    std::printf("quote p99, 1 / 8 tills            : %.3f / %.3f ms   (goal < 5 ms with 8)\n", q1.p99, q8.p99);
    std::printf("create+pay mean, kitchen on / off : %.3f / %.3f ms = %.2fx\n", kitchenOn.mean, kitchenOff.mean,
                kitchenOn.mean / kitchenOff.mean);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_sale: %s\n", e.what());
    return 1;
  }
  return 0;
}
