// The work on one order as its line count grows: a return of every line at once (its preview
// and the refund itself), a void of the whole order and an edit that changes every line, each
// on an order of N lines paid in cash, timed over loopback. Two shapes of order: every line a
// product of its own, and every line the same product (a product's lines of one order share
// its kept sums, so each line's cost must not grow with the product's other lines). Printed,
// never asserted: each larger count beside the smallest, as a ratio of time per line, so that
// work linear in the lines shows about 1x and work quadratic in them grows with the count.
//
// usage: bench_refund_lines [line counts, default 100 400 1000] (the smallest first, none above
//        the lines one order may have; repetitions of each step per count come from
//        RAVELTO_BENCH_SHORT: 1 in the short run, else 3)
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"

using namespace pos::bench;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

class Shop {
 public:
  explicit Shop(const ServerProcess& server) : cli_("127.0.0.1", server.port()) {
    cli_.set_keep_alive(true);
    cli_.set_tcp_nodelay(true);
    cli_.set_read_timeout(600, 0);
    token_ = Call("POST", "/v1/auth/login", Json{{"staffId", "staff-owner"}, {"pin", "1111"}})["data"]["accessToken"];
  }

  Json Call(const std::string& method, const std::string& path, const Json& body) {
    httplib::Headers h;
    if (!token_.empty()) h.emplace("Authorization", "Bearer " + token_);
    auto res = method == "POST"  ? cli_.Post(path, h, body.dump(), "application/json")
               : method == "PUT" ? cli_.Put(path, h, body.dump(), "application/json")
                                 : cli_.Get(path, h);
    if (!res || res->status >= 300)
      throw std::runtime_error(method + " " + path + " failed: " + (res ? res->body : httplib::to_string(res.error())));
    return Json::parse(res->body);
  }
  // The milliseconds one call takes, its answer in `answer`.
  double Timed(const std::string& method, const std::string& path, const Json& body, Json* answer = nullptr) {
    const auto start = Clock::now();
    Json j = Call(method, path, body);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (answer) *answer = std::move(j);
    return ms;
  }

 private:
  httplib::Client cli_;
  std::string token_;
};

struct Figures {
  double create = 0, preview = 0, refund = 0, voided = 0, edit = 0;  // milliseconds, the best of the repetitions
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::max(1, std::atoi(argv[i])));
  if (counts.empty()) counts = {100, 400, 1000};
  std::sort(counts.begin(), counts.end());
  const int repetitions = ShortRun() ? 1 : 3;
  try {
    ServerProcess server({}, ImportDemoShop);
    Shop shop(server);
    std::vector<std::string> products;
    std::printf("creating %d products...\n", counts.back());
    std::fflush(stdout);
    for (int i = 0; i < counts.back(); ++i) {
      const int64_t price = 105 + (i * 37) % 1900;  // prices whose tax shares leave remainders
      products.push_back(shop.Call("POST", "/v1/products",
                                   {{"name", "Line product " + std::to_string(i)}, {"price", price}, {"basePrice", price}})
                             ["data"]["id"]);
    }
    const std::string shift =
        shop.Call("POST", "/v1/shifts/open", {{"staffId", "staff-owner"}, {"openingCash", 0}})["data"]["id"];

    // The lines of an order of n lines: products[0] on every line, or a product for each.
    enum class Shape { kProductPerLine, kOneProduct };
    auto items = [&](int n, int quantity, Shape shape) {
      Json out = Json::array();
      for (int i = 0; i < n; ++i)
        out.push_back({{"productId", products[shape == Shape::kOneProduct ? 0 : i]}, {"quantity", quantity + i % 2}});
      return out;
    };
    auto order = [&](int n, Shape shape, bool paid, Json* answer) {
      Json body{{"orderType", "in_shop"}, {"orderChannel", "pos"},          {"orderContext", "counter"},
                {"shiftId", shift},       {"items", items(n, 1, shape)}, {"payments", Json::array()}};
      if (paid) body["payments"].push_back({{"paymentMethod", "cash"}, {"settleRemaining", true}});
      return shop.Timed("POST", "/v1/orders", body, answer);
    };

    int key = 0;
    auto measure = [&](int n, Shape shape) {
      Figures best{1e18, 1e18, 1e18, 1e18, 1e18};
      for (int rep = 0; rep < repetitions; ++rep) {
        Json created;
        best.create = std::min(best.create, order(n, shape, true, &created));
        const std::string id = created["data"]["id"];
        Json returned = Json::array();
        for (const auto& it : created["data"]["items"])
          returned.push_back({{"orderItemId", it["id"]}, {"quantity", it["quantity"]}});
        const Json ask{{"mode", "item_return"}, {"items", returned}};
        Json preview;
        best.preview = std::min(best.preview, shop.Timed("POST", "/v1/orders/" + id + "/refunds/preview", ask, &preview));
        Json refund = ask;
        refund["shiftId"] = shift;
        refund["reason"] = "returned";
        refund["idempotencyKey"] = "bench-refund-" + std::to_string(++key);
        Json refunded;
        best.refund = std::min(best.refund, shop.Timed("POST", "/v1/orders/" + id + "/refunds", refund, &refunded));
        // The figures must stay whole: the return of everything gives back the grand total and
        // the whole tax, and its preview says so.
        const int64_t grand = created["data"]["grandTotal"], tax = created["data"]["taxAmount"];
        const Json& record = refunded["data"]["refunds"][0];
        if (refunded["data"]["refundedAmount"] != grand || record["totalAmount"] != grand || record["taxAmount"] != tax ||
            preview["data"]["totalAmount"] != grand || preview["data"]["taxAmount"] != tax)
          throw std::runtime_error("the return of every line gave back " + record.dump() + " of " +
                                   std::to_string(grand) + " (tax " + std::to_string(tax) + "), previewed as " +
                                   std::to_string(preview["data"]["totalAmount"].get<int64_t>()));

        order(n, shape, true, &created);
        best.voided = std::min(best.voided, shop.Timed("POST", "/v1/orders/" + created["data"]["id"].get<std::string>() + "/void",
                                                       {{"shiftId", shift},
                                                        {"reason", "wrong order"},
                                                        {"idempotencyKey", "bench-void-" + std::to_string(++key)}}));

        order(n, shape, false, &created);
        Json edited = Json::array();
        for (const auto& it : created["data"]["items"])
          edited.push_back({{"id", it["id"]}, {"productId", it["productId"]}, {"quantity", it["quantity"].get<int64_t>() + 1}});
        best.edit = std::min(best.edit, shop.Timed("PUT", "/v1/orders/" + created["data"]["id"].get<std::string>(),
                                                   {{"items", edited}}));
      }
      return best;
    };

    auto table = [&](const char* title, Shape shape) {
      std::vector<Figures> all;
      for (const int n : counts) all.push_back(measure(n, shape));
      std::printf("one order of N lines, %s, best of %d, milliseconds (per line beside %d lines)\n", title,
                  repetitions, counts.front());
      std::printf("%6s  %18s  %18s  %18s  %18s  %18s\n", "lines", "create+pay", "return preview", "return all", "void",
                  "edit every line");
      const Figures& base = all.front();
      for (size_t i = 0; i < counts.size(); ++i) {
        const Figures& f = all[i];
        const double scale = static_cast<double>(counts.front()) / counts[i];
        auto cell = [&](double ms, double baseMs) {
          char buf[64];
          std::snprintf(buf, sizeof buf, "%9.1f (%5.2fx)", ms, baseMs > 0 ? ms * scale / baseMs : 0.0);
          return std::string(buf);
        };
        std::printf("%6d  %18s  %18s  %18s  %18s  %18s\n", counts[i], cell(f.create, base.create).c_str(),
                    cell(f.preview, base.preview).c_str(), cell(f.refund, base.refund).c_str(),
                    cell(f.voided, base.voided).c_str(), cell(f.edit, base.edit).c_str());
      }
      std::fflush(stdout);
    };
    table("a product per line", Shape::kProductPerLine);
    table("every line the same product", Shape::kOneProduct);
    std::printf("per-line time ratio of the largest to the smallest order (1x is linear)\n");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_refund_lines: %s\n", e.what());
    return 1;
  }
}
