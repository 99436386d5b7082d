// The whole catalogue as the products page asks for it: GET /v1/products on a shop of 5,000
// products in 60 categories (by default), each with three sizes (the default one with a stock
// record) and three add-ons, each carrying its whole category. Printed, never asserted:
//  - the answer's bytes, its first byte and its last byte as the client sees them, p50 and max;
//  - the same catalogue built as one JSON value before it is written (GET /v1/products/search
//    with no text, which still answers that way), to compare the two ways in the same run;
//  - the floor, measured in the same run on the same file: the same rows read with bare
//    SQLite (every product with its category, every size with its stock record, every add-on,
//    each column read as its value), in this process.
// Goal: the whole answer within a small multiple of the floor.
//
// usage: bench_products_answer [products, default 5000] [runs, default 15]
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <tuple>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"

using namespace pos::bench;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void Exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "?";
    sqlite3_free(err);
    throw std::runtime_error(msg + " in " + sql.substr(0, 200));
  }
}

std::vector<std::string> Columns(sqlite3* db, const std::string& table) {
  std::vector<std::string> out;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, ("SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid").c_str(), -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  return out;
}

// Copies the rows `where` picks `copies` times (n.i from 1), with some columns given by expressions.
void Clone(sqlite3* db, const std::string& table, const std::string& where, int copies,
           const std::map<std::string, std::string>& replaced) {
  std::string cols, sel;
  for (const auto& c : Columns(db, table)) {
    cols += (cols.empty() ? "" : ", ") + c;
    auto it = replaced.find(c);
    sel += (sel.empty() ? "" : ", ") + (it == replaced.end() ? "t." + c : it->second);
  }
  Exec(db, "INSERT INTO " + table + " (" + cols + ") WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n " +
               "WHERE i < " + std::to_string(copies) + ") SELECT " + sel + " FROM n, " + table + " t WHERE " + where);
}

struct Fetch {
  double firstByteMs = 0, lastByteMs = 0;
  size_t bytes = 0;
};

Fetch Get(int port, const std::string& token, const std::string& path) {
  httplib::Client cli = LocalClient(port);
  cli.set_read_timeout(60, 0);
  Fetch f;
  const auto t0 = Clock::now();
  bool first = true;
  auto res = cli.Get(path, {{"Authorization", "Bearer " + token}}, [&](const char*, size_t n) {
    if (first) f.firstByteMs = Ms(Clock::now() - t0);
    first = false;
    f.bytes += n;
    return true;
  });
  f.lastByteMs = Ms(Clock::now() - t0);
  if (!res || res->status != 200) throw std::runtime_error("GET " + path + " failed");
  return f;
}

// The rows of the answer read with bare SQLite, every column as its value.
double Floor(const std::string& file) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  const auto t0 = Clock::now();
  size_t cells = 0;
  for (const char* sql :
       {"SELECT p.*, c.* FROM products p LEFT JOIN categories c ON c.id = p.category_id AND c.license_id = "
        "p.license_id WHERE p.deleted_at IS NULL ORDER BY p.rowid",
        "SELECT v.*, i.* FROM products p CROSS JOIN product_variants v ON v.product_id = p.id AND v.license_id = "
        "p.license_id LEFT JOIN inventories i ON i.variant_id = v.id AND i.license_id = v.license_id WHERE "
        "+p.deleted_at IS NULL AND +v.deleted_at IS NULL ORDER BY v.rowid",
        "SELECT a.* FROM products p CROSS JOIN product_addons a ON a.product_id = p.id AND a.license_id = "
        "p.license_id WHERE +p.deleted_at IS NULL AND +a.deleted_at IS NULL ORDER BY a.rowid"}) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        if (sqlite3_column_type(st, c) == SQLITE_TEXT) sqlite3_column_text(st, c);
        ++cells;
      }
    sqlite3_finalize(st);
  }
  const double ms = Ms(Clock::now() - t0);
  sqlite3_close_v2(db);
  return cells > 0 ? ms : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int products = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
  try {
    ServerProcess server({}, ImportDemoShop);
    auto login = [&] {
      httplib::Client cli = LocalClient(server.port());
      auto r = cli.Post("/v1/auth/login", R"({"staffId":"staff-owner","pin":"1111"})", "application/json");
      if (!r || r->status != 200) throw std::runtime_error("sign-in failed");
      return Json::parse(r->body)["data"]["accessToken"].get<std::string>();
    };
    std::string token = login();
    // One product as the editor makes it, cloned into the catalogue on the stopped server's file.
    auto post = [&](const std::string& path, const Json& body) {
      httplib::Client cli = LocalClient(server.port());
      auto r = cli.Post(path, {{"Authorization", "Bearer " + token}}, body.dump(), "application/json");
      if (!r || r->status >= 300) throw std::runtime_error("POST " + path + " failed: " + (r ? r->body : ""));
      return Json::parse(r->body)["data"];
    };
    const std::string category =
        post("/v1/categories", {{"name", "Hot drinks"}, {"description", "Coffee, tea and chocolate"}})["id"];
    const std::string product = post("/v1/products", {{"name", "Flat white"},
                                                      {"categoryId", category},
                                                      {"description", "Double ristretto, steamed milk"},
                                                      {"price", 1600},
                                                      {"stock", 40},
                                                      {"minStockAlert", 5},
                                                      {"barcode", "2000000000017"}})["id"];
    post("/v1/products/" + product + "/variants", {{"name", "Small"}, {"sellingPrice", 1400}, {"costPrice", 300}});
    post("/v1/products/" + product + "/variants", {{"name", "Large"}, {"sellingPrice", 1900}, {"costPrice", 450}});
    for (const char* addon : {"Oat milk", "Extra shot", "Vanilla syrup"})
      post("/v1/products/" + product + "/addons", {{"name", addon}, {"price", 250}});
    server.Stop();
    const std::string file = (server.dir() / "data" / "pos.db").string();
    {
      sqlite3* db = nullptr;
      sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
      sqlite3_busy_timeout(db, 5000);
      Exec(db, "BEGIN IMMEDIATE");
      const std::string c = "'" + category + "'", p = "'" + product + "'";
      Clone(db, "categories", "t.id = " + c, 59, {{"id", "'cat-' || n.i"}, {"name", "t.name || ' ' || n.i"}});
      Clone(db, "products", "t.id = " + p, products - 1,
            {{"id", "'prod-' || n.i"},
             {"name", "t.name || ' ' || n.i"},
             {"category_id", "CASE WHEN n.i % 60 = 0 THEN t.category_id ELSE 'cat-' || (n.i % 60) END"}});
      Clone(db, "product_variants", "t.product_id = " + p, products - 1,
            {{"id", "'size-' || n.i || '-' || t.rowid"}, {"product_id", "'prod-' || n.i"}, {"barcode", "NULL"}, {"sku", "NULL"}});
      Clone(db, "inventories", "t.variant_id IN (SELECT id FROM product_variants WHERE product_id = " + p + ")",
            products - 1,
            {{"id", "'stock-' || n.i"},
             {"variant_id", "(SELECT 'size-' || n.i || '-' || v.rowid FROM product_variants v WHERE v.id = t.variant_id)"}});
      Clone(db, "product_addons", "t.product_id = " + p, products - 1,
            {{"id", "'addon-' || n.i || '-' || t.rowid"}, {"product_id", "'prod-' || n.i"}});
      Exec(db, "UPDATE categories SET products_count = (SELECT COUNT(*) FROM products WHERE category_id = categories.id)");
      Exec(db, "COMMIT");
      Exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
      sqlite3_close_v2(db);
    }
    server.Start();
    token = login();
    std::printf("catalogue: %d products in 60 categories, 3 sizes and 3 add-ons each\n", products);
    std::printf("waited %.1f s for the start's own work to end\n", server.WaitUntilIdle());

    auto measure = [&](const std::string& path) {
      Get(server.port(), token, path);  // warm
      std::vector<double> first, last;
      size_t bytes = 0;
      for (int i = 0; i < runs; ++i) {
        const Fetch f = Get(server.port(), token, path);
        first.push_back(f.firstByteMs);
        last.push_back(f.lastByteMs);
        bytes = f.bytes;
      }
      return std::make_tuple(Median(first), Median(last), *std::max_element(last.begin(), last.end()), bytes);
    };
    std::vector<double> floors;
    for (int i = 0; i < runs; ++i) floors.push_back(Floor(file));
    const double floor = Median(floors);
    const auto [sFirst, sLast, sMax, sBytes] = measure("/v1/products");
    const auto [tFirst, tLast, tMax, tBytes] = measure("/v1/products/search");
    std::printf("\n%-44s %10s %12s %12s %12s %10s\n", "", "bytes", "first p50", "last p50", "last max", "x floor");
    std::printf("%-44s %10zu %9.1f ms %9.1f ms %9.1f ms %9.2fx\n", "GET /v1/products (written as it is read)", sBytes,
                sFirst, sLast, sMax, sLast / floor);
    std::printf("%-44s %10zu %9.1f ms %9.1f ms %9.1f ms %9.2fx\n", "the same list built as one value first", tBytes,
                tFirst, tLast, tMax, tLast / floor);
    std::printf("%-44s %10s %12s %9.1f ms %12s %9.2fx\n", "floor: the same rows read in bare SQLite", "", "", floor, "",
                1.0);
    std::printf("same bytes both ways: %s\n", sBytes == tBytes ? "yes" : "NO");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_products_answer: %s\n", e.what());
    return 1;
  }
  return 0;
}
