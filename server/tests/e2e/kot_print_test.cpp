// Kitchen-ticket printing over HTTP: the printer configuration (its refusals, normalisation and
// revision check), the print jobs that order saves queue (each change announced exactly once per
// printer, over random sequences of edits, payments, refunds and voids), and the queue that print
// workers claim (one job out per printer, order of jobs within an order, leases that expire,
// stale leases, retries, resolutions and reprints).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>

#include "sales_fixtures.h"

namespace pos::test {
namespace {

// Builds a printer that the server accepts as it stands. The fields of extra are written over it,
// so a test case can break one field and be sure that this field caused the refusal.
Json Printer(const std::string& id, Json extra = Json::object()) {
  Json p{{"id", id},       {"name", "Printer " + id}, {"connectionType", "network"}, {"address", "10.0.0.9"},
         {"port", 9100},   {"paperWidth", 80},        {"copies", 1},                 {"isActive", true}};
  for (auto& [k, v] : extra.items()) p[k] = v;
  return p;
}

// Builds an active route with the default priority 100 and no categories. Depending on the scope
// it is not complete yet: a product route needs a productId and a category route needs
// categoryIds, both given through extra.
Json Route(const std::string& id, const std::string& scope, Json printers, Json extra = Json::object()) {
  Json r{{"id", id},       {"name", "Route " + id}, {"scope", scope}, {"categoryIds", Json::array()},
         {"printerIds", printers}, {"excluded", false}, {"priority", 100}, {"isActive", true}};
  for (auto& [k, v] : extra.items()) r[k] = v;
  return r;
}

// Puts together the whole configuration, which a save replaces as one document. The revision must
// be the one last read: 0 before the first save, then one higher after each.
Json KOTDoc(int64_t revision, Json printers, Json routes) {
  return Json{{"revision", revision}, {"printers", printers}, {"routes", routes}};
}

// A shop with tax off, an open shift and no printers yet, plus wrappers for the configuration, the
// job list and the worker calls. Until SaveConfig is called, order saves queue no jobs.
struct KitchenShop : SalesShop {
  std::string shift;
  KitchenShop() {
    NoTax();
    shift = Shift(owner, "staff-owner");
  }

  // Returns the whole reply, so callers take "data" from it themselves.
  Json SaveConfig(const Json& body, int expectStatus = 200) const {
    auto r = Put("/v1/kot/config", body);
    EXPECT_EQ(r.status, expectStatus) << r.body;
    return r.json();
  }
  // An open order (no payment) with the given lines.
  std::string Open(const Json& items) const {
    // The empty payments list leaves the order open, which the later edits of its lines depend on.
    Json body{{"orderType", "in_shop"}, {"orderChannel", "pos"}, {"orderContext", "counter"},
              {"shiftId", shift},       {"items", items},        {"payments", Json::array()}};
    return Create(body)["id"].get<std::string>();
  }
  // Returns the jobs of one order sorted by sequence and then by printer. Tests rely on that
  // order: after one save to two printers, index 0 is A and index 1 is B, and the jobs of the next
  // save follow at 2 and 3.
  std::vector<Json> Jobs(const std::string& orderID) const {
    std::vector<Json> out;
    // The listing covers every order in the shop, so the limit has to be high enough to hold the
    // jobs of all earlier orders in a random run.
    auto r = Get("/v1/kot/jobs?limit=500");
    EXPECT_EQ(r.status, 200) << r.body;
    const Json listed = r.json();
    for (const auto& j : listed["data"])
      if (j["orderId"] == orderID) out.push_back(j);
    std::sort(out.begin(), out.end(), [](const Json& a, const Json& b) {
      return a["sequence"].get<int64_t>() != b["sequence"].get<int64_t>()
                 ? a["sequence"].get<int64_t>() < b["sequence"].get<int64_t>()
                 : a["printerId"].get<std::string>() < b["printerId"].get<std::string>();
    });
    return out;
  }
  // Asks for up to limit jobs for the given printers. The answer may be shorter, because a printer
  // with a job already out gives no other.
  Reply Claim(const Json& printers, int64_t limit = 10, const std::string& worker = "worker-1") const {
    return Post("/v1/kot/jobs/claim", {{"workerId", worker}, {"printerIds", printers}, {"limit", limit}});
  }
  // Reports the outcome of a claimed job. The job must be the one returned by the claim, since it
  // carries the workerId and leaseToken that prove the lease. The token argument replaces the
  // latter to try a wrong one. An error text is sent only with "failed".
  Reply Complete(const Json& job, const std::string& status, const std::string& token = {}) const {
    return Post("/v1/kot/jobs/" + job["id"].get<std::string>() + "/complete",
                {{"workerId", job.value("workerId", "")},
                 {"leaseToken", token.empty() ? job.value("leaseToken", "") : token},
                 {"status", status},
                 {"error", status == "failed" ? "paper out" : ""}});
  }
};

// Returns the machine-readable error code, or an empty string when the reply has none, so a test
// can also state that a refusal carries no code.
std::string Code(const Reply& r) {
  auto j = r.json();
  return j.contains("error") && j["error"].contains("code") ? j["error"]["code"].get<std::string>() : "";
}

// ---- configuration -------------------------------------------------------------------

TEST(KOTConfigTest, SaveRefusalsNormalisationAndRevisions) {
  KitchenShop s;
  const std::string category = s.Post("/v1/categories", {{"name", "Grill"}}).json()["data"]["id"];
  const std::string gone = s.Post("/v1/categories", {{"name", "Old"}}).json()["data"]["id"];
  // The category existed and was then deleted, so the route case that uses it proves that deleted
  // categories are refused, not just unknown ids.
  ASSERT_EQ(s.shop->DeleteJ("/v1/categories/" + gone, s.owner).status, 200);
  const std::string product = s.Product("Burger", 1000);

  auto fresh = s.Get("/v1/kot/config");
  ASSERT_EQ(fresh.status, 200) << fresh.body;
  EXPECT_EQ(fresh.json()["data"]["revision"], 0);
  EXPECT_EQ(fresh.json()["data"]["printers"], Json::array());
  EXPECT_EQ(fresh.json()["data"]["routes"], Json::array());
  // Never saved: the zero time, the same in every zone.
  EXPECT_EQ(fresh.json()["data"]["createdAt"], "0001-01-01T00:00:00Z");
  EXPECT_EQ(fresh.json()["data"]["updatedAt"], "0001-01-01T00:00:00Z");

  struct Case {
    const char* name;
    Json body;
    std::string message;
  };
  // One valid printer shared by the route cases. The route is then the only thing in the document
  // that can be refused.
  const Json a = Json::array({Printer("A")});
  const std::vector<Case> cases = {
      {"negative revision", KOTDoc(-1, a, Json::array()), "invalid KOT configuration size or revision"},
      {"id with a leading blank", KOTDoc(0, Json::array({Printer(" A")}), Json::array()),
       "each KOT printer requires a unique ID and name"},
      {"repeated printer id", KOTDoc(0, Json::array({Printer("A"), Printer("A")}), Json::array()),
       "each KOT printer requires a unique ID and name"},
      {"name of blanks", KOTDoc(0, Json::array({Printer("A", {{"name", "   "}})}), Json::array()),
       "each KOT printer requires a unique ID and name"},
      {"connection type in capitals", KOTDoc(0, Json::array({Printer("A", {{"connectionType", "USB"}})}), Json::array()),
       "invalid KOT printer connection type"},
      {"paper width 72", KOTDoc(0, Json::array({Printer("A", {{"paperWidth", 72}})}), Json::array()),
       "invalid KOT printer port, width or copies"},
      {"port above 65535", KOTDoc(0, Json::array({Printer("A", {{"port", 70000}})}), Json::array()),
       "invalid KOT printer port, width or copies"},
      {"eleven copies", KOTDoc(0, Json::array({Printer("A", {{"copies", 11}})}), Json::array()),
       "invalid KOT printer port, width or copies"},
      {"address with a scheme", KOTDoc(0, Json::array({Printer("A", {{"address", "http://10.0.0.9"}})}), Json::array()),
       "KOT network printer address must be a host name or IP address"},
      {"address with a path", KOTDoc(0, Json::array({Printer("A", {{"address", "printer.local/raw"}})}), Json::array()),
       "KOT network printer address must be a host name or IP address"},
      {"address with user information", KOTDoc(0, Json::array({Printer("A", {{"address", "admin@10.0.0.9"}})}), Json::array()),
       "KOT network printer address must be a host name or IP address"},
      {"address with inner white space", KOTDoc(0, Json::array({Printer("A", {{"address", "kitchen printer"}})}), Json::array()),
       "KOT network printer address must be a host name or IP address"},
      {"address with a port", KOTDoc(0, Json::array({Printer("A", {{"address", "10.0.0.9:9100"}})}), Json::array()),
       "KOT network printer address must be a host name or IP address"},
      {"empty network address", KOTDoc(0, Json::array({Printer("A", {{"address", ""}})}), Json::array()),
       "KOT network printer address must be a host name or IP address"},
      {"octet out of range", KOTDoc(0, Json::array({Printer("A", {{"address", "10.0.0.300"}})}), Json::array()),
       "KOT network printer address must be a host name or IP address"},
      {"repeated route id", KOTDoc(0, a, Json::array({Route("r", "global", {"A"}), Route("r", "global", {"A"})})),
       "each KOT route requires a unique ID"},
      {"excluded route with a printer", KOTDoc(0, a, Json::array({Route("r", "global", {"A"}, {{"excluded", true}})})),
       "excluded KOT routes cannot have printers"},
      {"no printer", KOTDoc(0, a, Json::array({Route("r", "global", Json::array())})),
       "KOT route must select a printer or exclude printing"},
      {"only empty and blank printer ids", KOTDoc(0, a, Json::array({Route("r", "global", {"", "  "})})),
       "KOT route must select a printer or exclude printing"},
      {"unknown printer", KOTDoc(0, a, Json::array({Route("r", "global", {"A", "zz"})})),
       "KOT route references unknown printer \"zz\""},
      {"global route naming a product", KOTDoc(0, a, Json::array({Route("r", "global", {"A"}, {{"productId", ""}})})),
       "global KOT route cannot select products or categories"},
      {"product route without product", KOTDoc(0, a, Json::array({Route("r", "product", {"A"})})),
       "product KOT route requires one product only"},
      {"product of no one", KOTDoc(0, a, Json::array({Route("r", "product", {"A"}, {{"productId", "nope"}})})),
       "KOT route product does not exist in this license"},
      {"category route with a deleted category",
       KOTDoc(0, a, Json::array({Route("r", "category", {"A"}, {{"categoryIds", {category, gone}}})})),
       "KOT route category does not exist in this license"},
      {"category route with a product",
       KOTDoc(0, a, Json::array({Route("r", "category", {"A"}, {{"categoryIds", {category}}, {"productId", product}})})),
       "category KOT route requires categories only"},
      {"unknown scope", KOTDoc(0, a, Json::array({Route("r", "station", {"A"})})), "invalid KOT route scope"},
  };
  // No case is accepted, so the stored revision stays at 0 and each document can send 0 without
  // becoming stale. The order of the cases therefore does not matter.
  for (const auto& c : cases) {
    auto r = s.Put("/v1/kot/config", c.body);
    EXPECT_EQ(r.status, 400) << c.name << ": " << r.body;
    EXPECT_EQ(ErrorText(r), c.message) << c.name;
  }
  EXPECT_EQ(s.Get("/v1/kot/config").json()["data"]["revision"], 0) << "a refused save stores nothing";
  // Sent as raw text, because the Put helper is given JSON documents and the point here is a body
  // that cannot be parsed.
  auto unreadable = s.shop->Send("PUT", "/v1/kot/config", "{not json", Bearer(s.owner));
  EXPECT_EQ(unreadable.status, 400);
  EXPECT_EQ(ErrorText(unreadable), "invalid request body");

  // Defaults, trimming and list normalisation; the addresses a worker can reach are kept.
  Json printers = Json::array({Printer("a", {{"port", 0}, {"paperWidth", 0}, {"copies", 0}, {"name", "  Grill  "}}),
                               Printer("b", {{"address", " kitchen-2.local "}}),
                               Printer("c", {{"address", "fe80::1"}}),
                               Printer("d", {{"connectionType", "system"}, {"address", "EPSON TM-T20 Receipt"}})});
  // The ids b, a, b and an empty one are stored as a, b: blanks dropped, repeats removed and the
  // rest sorted. The product route shows that padding around an id is trimmed.
  Json routes = Json::array({Route("cat", "category", {"b", "a", "b", ""}, {{"categoryIds", {category, category}}}),
                             Route("burger", "product", {" c "}, {{"productId", product}}),
                             Route("rest", "global", {"a"})});
  auto saved = s.SaveConfig(KOTDoc(0, printers, routes))["data"];
  EXPECT_EQ(saved["revision"], 1);
  EXPECT_EQ(saved["printers"][0]["port"], 9100);
  EXPECT_EQ(saved["printers"][0]["paperWidth"], 80);
  EXPECT_EQ(saved["printers"][0]["copies"], 1);
  EXPECT_EQ(saved["printers"][0]["name"], "Grill");
  EXPECT_EQ(saved["printers"][1]["address"], "kitchen-2.local");
  EXPECT_EQ(saved["routes"][0]["printerIds"], Json({"a", "b"}));
  EXPECT_EQ(saved["routes"][0]["categoryIds"], Json({category}));
  EXPECT_EQ(saved["routes"][1]["printerIds"], Json({"c"}));
  // A later read returns the same document as the save, so the till can keep the reply without
  // fetching the configuration again.
  EXPECT_EQ(s.Get("/v1/kot/config").json()["data"], saved);

  // The revision read must be the stored one.
  auto stale = s.Put("/v1/kot/config", KOTDoc(0, printers, routes));
  EXPECT_EQ(stale.status, 409) << stale.body;
  EXPECT_EQ(ErrorText(stale), "KOT state changed; refresh and try again");
  EXPECT_EQ(stale.json()["error"]["code"], "KOT_CONFIG_STALE") << "the till tells a stale save from other refusals";
  // Sending the revision that is stored is accepted and raises it to 2. The creation time must
  // survive, although the save replaces the document.
  auto second = s.SaveConfig(KOTDoc(1, printers, routes))["data"];
  EXPECT_EQ(second["revision"], 2);
  EXPECT_EQ(second["createdAt"], saved["createdAt"]);
  // An invalid document is refused for what it is, even when its revision is stale too.
  auto both = s.Put("/v1/kot/config", KOTDoc(1, Json::array({Printer("A", {{"paperWidth", 72}})}), Json::array()));
  EXPECT_EQ(both.status, 400);
}

// ---- routing and the jobs of order saves ----------------------------------------------

struct RoutedShop : KitchenShop {
  std::string grill;                           // a category
  std::string fries, burger, salad, water;    // products
  std::string cheese;                          // an add-on of the burger
  // What the test expects each product to reach.
  std::map<std::string, std::set<std::string>> reach;

  RoutedShop() {
    grill = Post("/v1/categories", {{"name", "Grill"}}).json()["data"]["id"];
    fries = Product("Fries", 500);
    burger = Product("Burger", 1500, {{"categoryId", grill}});
    salad = Product("Salad", 900, {{"categoryId", grill}});
    water = Product("Water", 200);
    cheese = Addon(burger, "Cheese", 100);
    // Fries: the global route to A. Grill dishes: the category route to B. The salad: its own
    // route to both, which beats the category's. Water: excluded, printed nowhere.
    SaveConfig(KOTDoc(0, Json::array({Printer("A"), Printer("B")}),
                      Json::array({Route("all", "global", {"A"}, {{"priority", 1}}),
                                   Route("grill", "category", {"B"}, {{"categoryIds", {grill}}, {"priority", 50}}),
                                   Route("salad", "product", {"A", "B"}, {{"productId", salad}, {"priority", 100}}),
                                   Route("water", "product", Json::array(), {{"productId", water}, {"excluded", true}})})));
    // Water is listed with an empty set and not left out, because Expected looks products up with
    // at(), which throws for an unknown key.
    reach = {{fries, {"A"}}, {burger, {"B"}}, {salad, {"A", "B"}}, {water, {}}};
  }
};

// A line's identity on a ticket: the product and its add-ons per unit of the line.
std::string LineKey(const std::string& product, const std::vector<std::pair<std::string, double>>& addons) {
  std::string key = product;
  for (const auto& [name, perUnit] : addons) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "|%s=%.9f", name.c_str(), perUnit);
    key += buf;
  }
  return key;
}

// Builds the key from a printed line, where the add-on quantity is already per unit, so nothing is
// divided here. Expected has to do the division itself, because an order line stores the total.
std::string JobLineKey(const Json& item) {
  std::vector<std::pair<std::string, double>> addons;
  for (const auto& a : item["addons"]) addons.emplace_back(a["name"].get<std::string>(), a["quantity"].get<double>());
  std::sort(addons.begin(), addons.end());
  return LineKey(item["productId"], addons);
}

using PrinterLines = std::map<std::string, std::map<std::string, int64_t>>;  // printer -> line key -> quantity

// What each printer should hold for the order as it stands: every line less its refunds,
// by the routes of RoutedShop; nothing for a cancelled or voided order.
PrinterLines Expected(const RoutedShop& s, const Json& order, const std::map<std::string, int64_t>& refunded) {
  PrinterLines out;
  if (order["status"] == "cancelled" || order["status"] == "voided") return out;
  for (const auto& item : order["items"]) {
    const int64_t ordered = item["quantity"];
    auto it = refunded.find(item["id"].get<std::string>());
    // A line of 3 with 1 refunded leaves 2 on the ticket. Lines with nothing left are skipped, so
    // the result holds no zero quantities, and Announced drops its zeros to match.
    const int64_t left = ordered - (it == refunded.end() ? 0 : it->second);
    if (left <= 0) continue;
    // The add-on quantity is divided by the ordered quantity and not by what is left. With 3
    // burgers, 1 cheese and 1 burger refunded, the share stays 1/3. The key therefore does not
    // change, and the refund only lowers the quantity.
    std::vector<std::pair<std::string, double>> addons;
    if (item.contains("addons") && item["addons"].is_array())
      for (const auto& a : item["addons"])
        addons.emplace_back(a["addonName"].get<std::string>(),
                            static_cast<double>(a["quantity"].get<int64_t>()) / static_cast<double>(ordered));
    std::sort(addons.begin(), addons.end());
    const std::string key = LineKey(item["productId"], addons);
    // Adding instead of assigning merges two lines of the same dish with the same add-ons, as they
    // are printed as one.
    for (const auto& printer : s.reach.at(item["productId"].get<std::string>())) out[printer][key] += left;
  }
  return out;
}

// Folds every job of the order: "add" lines add, "remove" lines take away. Checks on the way
// that a job is "new" exactly when its printer holds nothing of the order, and that no job
// repeats a sequence on its printer.
PrinterLines Announced(const std::vector<Json>& jobs) {
  PrinterLines out;
  std::set<std::pair<std::string, int64_t>> seen;
  for (const auto& job : jobs) {
    // A reprint repeats a slip that has been counted already, with the same sequence, so folding
    // it in would double the quantities and trip the duplicate check.
    if (job["kind"] == "reprint") continue;
    const std::string printer = job["printerId"];
    EXPECT_TRUE(seen.insert({printer, job["sequence"].get<int64_t>()}).second) << "two jobs for one change: " << job.dump();
    // Worked out before this job's lines are applied, since the kind describes what the printer
    // held until now. After a full removal all quantities are 0, so the next slip has to be "new"
    // again.
    bool holds = false;
    for (const auto& [key, q] : out[printer]) holds = holds || q != 0;
    EXPECT_EQ(job["kind"] == "new", !holds) << job.dump();
    bool adds = false, removes = false;
    // Quantities are positive in both directions, and the change field alone gives the sign. Here
    // everything that is not "add" is subtracted.
    for (const auto& item : job["ticket"]["items"]) {
      const int64_t q = item["quantity"];
      EXPECT_GT(q, 0) << job.dump();
      if (item["change"] == "add") {
        out[printer][JobLineKey(item)] += q;
        adds = true;
      } else {
        out[printer][JobLineKey(item)] -= q;
        removes = true;
      }
    }
    // A cancel slip must take something away and add nothing. An empty one would fail this check
    // too.
    if (job["kind"] == "cancel") EXPECT_TRUE(removes && !adds) << job.dump();
  }
  // A dish that was added and fully removed leaves a 0 behind, while Expected has no entry for it.
  // Erasing the zeros, and then the printers left without lines, makes both sides comparable.
  // erase returns the next iterator, so the loop stays valid.
  for (auto& [printer, lines] : out)
    for (auto it = lines.begin(); it != lines.end();) it = it->second == 0 ? lines.erase(it) : std::next(it);
  for (auto it = out.begin(); it != out.end();) it = it->second.empty() ? out.erase(it) : std::next(it);
  return out;
}

// Turns the holdings into one line of text, so that a failed comparison shows both sides in
// readable form. Maps iterate in key order, so equal holdings give equal text.
std::string Describe(const PrinterLines& p) {
  std::string s;
  for (const auto& [printer, lines] : p)
    for (const auto& [key, q] : lines) s += printer + ":" + key + "x" + std::to_string(q) + " ";
  return s.empty() ? "(nothing)" : s;
}

TEST(KOTJobsTest, EveryChangeIsAnnouncedOncePerPrinter) {
  RoutedShop s;
  const std::vector<std::string> products = {s.fries, s.burger, s.salad, s.water};
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Cheese is an add-on of the burger, so no other product gets it. The draw yields 1 or 2 for
    // the whole line, which may give a fraction per burger.
    auto randomLine = [&]() {
      const std::string p = products[pick(4)];
      Json line{{"productId", p}, {"quantity", 1 + pick(3)}};
      if (p == s.burger && pick(2) == 0) line["addons"] = Json::array({{{"addonId", s.cheese}, {"quantity", 1 + pick(2)}}});
      return line;
    };

    Json items = Json::array();
    for (int n = 1 + pick(3); n > 0; --n) items.push_back(randomLine());
    const std::string id = s.Open(items);
    // The test keeps its own record of refunds, which grows only after the server has accepted
    // one. Expected therefore does not depend on the server's refund tables.
    std::map<std::string, int64_t> refunded;
    // Folds all jobs of the order from the first one after each step, so a slip lost or repeated
    // at any point shows up at that step. The reference to refunded lets later checks see later
    // refunds.
    auto check = [&](const std::string& step) {
      const Json order = s.Order(id);
      EXPECT_EQ(Describe(Announced(s.Jobs(id))), Describe(Expected(s, order, refunded))) << "after " << step;
    };
    check("create");

    // Edits of the open order: lines added, raised, lowered, replaced and removed.
    for (int step = 0; step < 6; ++step) {
      Json now = s.Order(id)["items"];
      Json next = Json::array();
      for (const auto& item : now) {
        const int what = pick(4);
        if (what == 0) continue;  // removed
        Json line{{"id", item["id"]}, {"productId", item["productId"]}, {"quantity", item["quantity"]}};
        // The add-ons are sent back with the line, so that an edit of the quantity is not also a
        // removal of the cheese. push_back turns the missing "addons" value into an array when the
        // first one is added.
        if (item.contains("addons") && item["addons"].is_array())
          for (const auto& a : item["addons"]) line["addons"].push_back({{"addonId", a["addonId"]}, {"quantity", a["quantity"]}});
        // Raising a line with add-ons changes its identity on the slip. One cheese on 2 burgers is
        // 0.5 each and on 4 burgers 0.25, so the kitchen has to see the old form removed and the
        // new one added, not just 2 more.
        if (what == 1) line["quantity"] = 1 + pick(4);
        next.push_back(line);
      }
      // If every line was removed, a new one is added regardless of the draw, so that the save
      // does not send an order without lines.
      if (pick(2) == 0 || next.empty()) next.push_back(randomLine());
      auto r = s.Put("/v1/orders/" + id, {{"items", next}});
      ASSERT_EQ(r.status, 200) << r.body;
      check("edit " + std::to_string(step));
      // This save repeats the order type the order already has and sends no items. The holdings
      // must come out the same as before it.
      if (pick(5) == 0) {
        auto same = s.Put("/v1/orders/" + id, {{"orderType", "in_shop"}});
        ASSERT_EQ(same.status, 200) << same.body;
        check("an edit that changes nothing for the kitchen");
      }
    }

    if (pick(4) == 0) {
      auto r = s.Patch("/v1/orders/" + id + "/status", {{"status", "cancelled"}});
      ASSERT_EQ(r.status, 200) << r.body;
      check("cancel");
      // Goes on to the next seed, as the payment steps below need an order that is not cancelled.
      continue;
    }

    // Paid in full, then either voided or given back in parts (a refunded order cannot be voided).
    const int64_t balance = s.Order(id)["balanceAmount"];
    auto paid = s.Post("/v1/orders/" + id + "/payments",
                       {{"amount", balance}, {"paymentMethod", "card"}, {"shiftId", s.shift}});
    ASSERT_EQ(paid.status, 200) << paid.body;
    check("payment");
    if (pick(3) == 0) {
      auto r = s.Post("/v1/orders/" + id + "/void",
                      {{"shiftId", s.shift}, {"reason", "wrong table"}, {"idempotencyKey", "void-" + std::to_string(seed)}});
      ASSERT_EQ(r.status, 200) << r.body;
      check("void");
      continue;
    }
    for (int step = 0; step < 3; ++step) {
      Json now = s.Order(id)["items"];
      const Json& item = now[pick(static_cast<int>(now.size()))];
      const std::string itemID = item["id"];
      const int64_t left = item["quantity"].get<int64_t>() - refunded[itemID];
      // Three random picks can hit the same line more than once. When all of it has been given
      // back, the step is skipped, as a refund of at least one unit would be too much.
      if (left <= 0) continue;
      const int64_t back = 1 + pick(static_cast<int>(left));
      auto r = s.Post("/v1/orders/" + id + "/refunds",
                      {{"mode", "item_return"},
                       {"items", {{{"orderItemId", itemID}, {"quantity", back}}}},
                       {"idempotencyKey", "refund-" + std::to_string(seed) + "-" + std::to_string(step)},
                       {"shiftId", s.shift},
                       {"reason", "sent back"}});
      ASSERT_EQ(r.status, 200) << r.body;
      refunded[itemID] += back;
      check("refund " + std::to_string(step));
    }
  }
}

TEST(KOTJobsTest, TicketsOfOneSave) {
  RoutedShop s;
  const std::string table = s.Table("7");
  // The lines are chosen for the checks that follow: two fries lines that merge, burgers with one
  // cheese for three units, and water that is excluded. Fries go to A and burgers to B, so exactly
  // two jobs come out.
  const std::string id = s.Create(Json{{"orderType", "in_shop"},
                                       {"orderChannel", "pos"},
                                       {"orderContext", "table"},
                                       {"tableId", table},
                                       {"orderNotes", "no <onions> & no salt"},
                                       {"shiftId", s.shift},
                                       {"items",
                                        {{{"productId", s.fries}, {"quantity", 2}},
                                         {{"productId", s.fries}, {"quantity", 1}},
                                         {{"productId", s.burger},
                                          {"quantity", 3},
                                          {"addons", {{{"addonId", s.cheese}, {"quantity", 1}}}}},
                                         {{"productId", s.water}, {"quantity", 4}}}},
                                       {"payments", Json::array()}})["id"];
  auto jobs = s.Jobs(id);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0]["printerId"], "A");
  EXPECT_EQ(jobs[1]["printerId"], "B");
  for (const auto& j : jobs) {
    EXPECT_EQ(j["kind"], "new");
    EXPECT_EQ(j["status"], "pending");
    // Both jobs carry sequence 1, since the number counts the order's changes and not the jobs.
    // The next save gives both printers 2.
    EXPECT_EQ(j["sequence"], 1);
    EXPECT_EQ(j["attempts"], 0);
    EXPECT_EQ(j["ticket"]["tableNumber"], "7");
    EXPECT_EQ(j["ticket"]["orderNotes"], "no <onions> & no salt");
    // There is no lease before a worker claims the job, so the field is absent and not empty.
    EXPECT_FALSE(j.contains("leaseToken"));
  }
  // Two lines of one dish print as one line.
  ASSERT_EQ(jobs[0]["ticket"]["items"].size(), 1u);
  EXPECT_EQ(jobs[0]["ticket"]["items"][0]["quantity"], 3);
  // An add-on is printed per unit of its line.
  ASSERT_EQ(jobs[1]["ticket"]["items"].size(), 1u);
  // One cheese for a line of 3 burgers is a third per burger. The comparison allows for the last
  // digits of the division.
  EXPECT_DOUBLE_EQ(jobs[1]["ticket"]["items"][0]["addons"][0]["quantity"].get<double>(), 1.0 / 3.0);

  // The order notes alone: every printer is told, with nothing more to prepare.
  ASSERT_EQ(s.Put("/v1/orders/" + id, {{"orderNotes", "allergy: nuts"}}).status, 200);
  jobs = s.Jobs(id);
  ASSERT_EQ(jobs.size(), 4u);
  // Jobs sorts by sequence, so the two jobs of the first save stay at 0 and 1 and those of this
  // save are at 2 and 3.
  for (size_t i = 2; i < 4; ++i) {
    EXPECT_EQ(jobs[i]["kind"], "change");
    EXPECT_EQ(jobs[i]["sequence"], 2);
    EXPECT_EQ(jobs[i]["ticket"]["items"], Json::array());
    EXPECT_EQ(jobs[i]["ticket"]["instruction"], "Order details updated. No additional items to prepare.");
  }

  // A save with skipKot queues nothing; the next save prints what it held back.
  auto skipped = s.Put("/v1/orders/" + id,
                       {{"skipKot", true}, {"items", {{{"productId", s.fries}, {"quantity", 5}}}}});
  ASSERT_EQ(skipped.status, 200) << skipped.body;
  // The save replaced all lines with 5 fries, a large change for both printers, yet the count
  // stays at 4.
  EXPECT_EQ(s.Jobs(id).size(), 4u);
}

TEST(KOTJobsTest, OrdersOpenAtTheFirstSaveAndSwitchedOffPrinters) {
  KitchenShop s;
  const std::string fries = s.Product("Fries", 500);
  const std::string soup = s.Product("Soup", 700);
  // Opened before any configuration is saved, so this order has content that was never announced
  // to a printer.
  const std::string before = s.Open(Json::array({{{"productId", fries}, {"quantity", 1}}}));
  s.SaveConfig(KOTDoc(0, Json::array({Printer("A"), Printer("Z", {{"isActive", false}})}),
                      Json::array({Route("all", "global", {"A"}), Route("soup", "product", {"Z"}, {{"productId", soup}})})));
  // Nothing is printed for what an order held when printing began; its later lines print.
  EXPECT_TRUE(s.Jobs(before).empty());
  // The order held 1 portion when printing began and now has 3, so only the difference of 2 is
  // printed. The slip is a "change" and not "new", as the first portion counts as known.
  ASSERT_EQ(s.Put("/v1/orders/" + before, {{"items", {{{"productId", fries}, {"quantity", 3}}}}}).status, 200);
  auto jobs = s.Jobs(before);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0]["kind"], "change");
  EXPECT_EQ(jobs[0]["ticket"]["items"][0]["quantity"], 2);
  EXPECT_EQ(jobs[0]["ticket"]["items"][0]["change"], "add");

  // A line routed to a switched-off printer queues nothing.
  const std::string later = s.Open(Json::array({{{"productId", soup}, {"quantity", 1}}}));
  EXPECT_TRUE(s.Jobs(later).empty());
}

// ---- the queue -----------------------------------------------------------------------

TEST(KOTQueueTest, ClaimsCompletionsAndLeases) {
  RoutedShop s;
  // Two orders with fries queue for A and one with a burger for B, so A has a waiting job behind
  // its first one and B has none.
  const std::string x = s.Open(Json::array({{{"productId", s.fries}, {"quantity", 1}}}));
  const std::string y = s.Open(Json::array({{{"productId", s.fries}, {"quantity", 2}}}));
  const std::string z = s.Open(Json::array({{{"productId", s.burger}, {"quantity", 1}}}));

  // Refusals of a claim.
  struct Bad {
    Json body;
    std::string message;
  };
  // The worker ID must be free of outer blanks and is refused instead of trimmed. A list of only
  // empty printer IDs passes the first check and fails after the empty ones are dropped, hence its
  // different message.
  for (const auto& c : std::vector<Bad>{
           {{{"workerId", ""}, {"printerIds", {"A"}}}, "worker ID and supported printer IDs are required"},
           {{{"workerId", " w"}, {"printerIds", {"A"}}}, "worker ID and supported printer IDs are required"},
           {{{"workerId", "w"}, {"printerIds", Json::array()}}, "worker ID and supported printer IDs are required"},
           {{{"workerId", "w"}, {"printerIds", {"", ""}}}, "supported printer IDs are required"},
       }) {
    auto r = s.Post("/v1/kot/jobs/claim", c.body);
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_EQ(ErrorText(r), c.message) << c.body.dump();
  }

  // One job per printer at a time: the older of A's two, and B's.
  auto first = s.Claim({"B", "A", "A"});
  ASSERT_EQ(first.status, 200) << first.body;
  auto leased = first.json()["data"];
  ASSERT_EQ(leased.size(), 2u);
  std::map<std::string, Json> byPrinter;
  for (const auto& j : leased) byPrinter[j["printerId"]] = j;
  EXPECT_EQ(byPrinter["A"]["orderId"], x);
  EXPECT_EQ(byPrinter["B"]["orderId"], z);
  for (const auto& j : leased) {
    EXPECT_EQ(j["status"], "leased");
    EXPECT_EQ(j["attempts"], 1);
    EXPECT_EQ(j["workerId"], "worker-1");
    EXPECT_FALSE(j["leaseToken"].get<std::string>().empty());
    EXPECT_TRUE(j.contains("leaseExpiresAt"));
  }
  // A second job for A is waiting, yet another worker gets nothing while the first one is out.
  // This keeps two workers from printing on one printer at once.
  EXPECT_EQ(s.Claim({"A", "B"}, 10, "worker-2").json()["data"], Json::array());

  // Completions: wrong token, missing job, repeated report, a report after the outcome.
  const Json a = byPrinter["A"];
  auto wrong = s.Complete(a, "printed", "not-the-token");
  EXPECT_EQ(wrong.status, 409);
  EXPECT_EQ(Code(wrong), "KOT_STALE_LEASE");
  auto missing = s.Post("/v1/kot/jobs/no-such-job/complete",
                        {{"workerId", "worker-1"}, {"leaseToken", "t"}, {"status", "printed"}});
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(ErrorText(missing), "KOT resource not found");
  EXPECT_EQ(Code(missing), "KOT_NOT_FOUND");
  // A status that is not in the list is refused without ending the lease, as the next report with
  // the same token still succeeds.
  auto badStatus = s.Complete(a, "done");
  EXPECT_EQ(badStatus.status, 400);
  EXPECT_EQ(ErrorText(badStatus), "completion status must be printed, failed, unknown or released");
  auto printed = s.Complete(a, "printed");
  ASSERT_EQ(printed.status, 200) << printed.body;
  EXPECT_EQ(printed.json()["data"]["status"], "printed");
  EXPECT_TRUE(printed.json()["data"].contains("completedAt"));
  // A worker that lost the reply can send the same report again and gets the same data. A
  // different outcome for the settled job is a conflict, as the next report shows.
  auto again = s.Complete(a, "printed");
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.json()["data"], printed.json()["data"]);
  auto late = s.Complete(a, "failed");
  EXPECT_EQ(late.status, 409);
  EXPECT_EQ(Code(late), "KOT_STALE_LEASE");

  // A's next job is free now; the lease of B's job runs out.
  auto next = s.Claim({"A"}).json()["data"];
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0]["orderId"], y);
  const Json b = byPrinter["B"];
  // Puts the end of the lease one second into the past in the database, which has the effect of
  // waiting for it to run out.
  s.db->Exec("UPDATE kot_print_jobs SET lease_expires_at = ? WHERE id = ?",
             {Now() - std::chrono::seconds(1), b["id"].get<std::string>()});
  // No worker calls between the expiry and this read, so the listing itself has to show the job as
  // unknown. It is not put back to pending, because the slip may have come out.
  auto unknown = s.Get("/v1/kot/jobs?status=unknown");
  ASSERT_EQ(unknown.status, 200);
  ASSERT_EQ(unknown.json()["data"].size(), 1u);
  EXPECT_EQ(unknown.json()["data"][0]["id"], b["id"]);
  EXPECT_EQ(unknown.json()["data"][0]["error"], "Print worker lease expired; verify printer output before retrying");
  // The token is kept after the expiry. The holder needs it for the late report that follows.
  EXPECT_EQ(unknown.json()["data"][0]["leaseToken"], b["leaseToken"]);
  // The holder may still settle it late.
  auto settled = s.Complete(b, "printed");
  ASSERT_EQ(settled.status, 200) << settled.body;
  EXPECT_EQ(settled.json()["data"]["status"], "printed");

  // Releasing hands the job back unprinted, keeping the error sent.
  auto released = s.Post("/v1/kot/jobs/" + next[0]["id"].get<std::string>() + "/complete",
                         {{"workerId", "worker-1"}, {"leaseToken", next[0]["leaseToken"]}, {"status", "released"},
                          {"error", "printer busy"}});
  ASSERT_EQ(released.status, 200) << released.body;
  EXPECT_EQ(released.json()["data"]["status"], "pending");
  EXPECT_FALSE(released.json()["data"].contains("leaseToken"));
  EXPECT_FALSE(released.json()["data"].contains("leaseExpiresAt"));
  EXPECT_FALSE(released.json()["data"].contains("workerId"));
  EXPECT_EQ(released.json()["data"]["error"], "printer busy");
  // Attempts count the claims: 1 for the first, then 2 after the release. Releasing does not set
  // the count back.
  EXPECT_EQ(s.Claim({"A"}).json()["data"][0]["attempts"], 2);

  // Lists: filters and limits.
  auto badFilter = s.Get("/v1/kot/jobs?status=Pending");
  EXPECT_EQ(badFilter.status, 400);
  EXPECT_EQ(ErrorText(badFilter), "invalid KOT job status");
  // A limit that is not a number is ignored, so all three jobs of this test are listed, settled or
  // not.
  EXPECT_EQ(s.Get("/v1/kot/jobs?limit=x").json()["data"].size(), 3u);
  EXPECT_EQ(s.Get("/v1/kot/jobs?limit=1").json()["data"].size(), 1u);
}

TEST(KOTQueueTest, HeldBackJobsRetriesResolutionsAndReprints) {
  RoutedShop s;
  const std::string x = s.Open(Json::array({{{"productId", s.fries}, {"quantity", 1}}}));
  // The lease is held open while the order is changed below, so the second job of the order is
  // queued behind an unsettled first one.
  const Json first = s.Claim({"A"}).json()["data"][0];
  // A second change of the same order waits behind the first while it is unsettled.
  ASSERT_EQ(s.Put("/v1/orders/" + x, {{"items", {{{"productId", s.fries}, {"quantity", 2}}}}}).status, 200);
  const std::string other = s.Open(Json::array({{{"productId", s.fries}, {"quantity", 1}}}));
  ASSERT_EQ(s.Complete(first, "failed").status, 200);
  // Order x has an older job waiting, but its failed first job blocks it. Printing "1 more" before
  // the original slip would confuse the kitchen, so the queue passes over x and serves the next
  // order.
  auto claimed = s.Claim({"A"}).json()["data"];
  ASSERT_EQ(claimed.size(), 1u);
  EXPECT_EQ(claimed[0]["orderId"], other) << "the failed job holds back its order's later job";
  ASSERT_EQ(s.Complete(claimed[0], "printed").status, 200);
  // The printer is free and x still has a pending job, so an empty answer means that the block is
  // kept by order and not by printer.
  EXPECT_EQ(s.Claim({"A"}).json()["data"], Json::array());

  const std::string failedID = first["id"];
  const std::string printedID = claimed[0]["id"];
  auto post = [&](const std::string& id, const std::string& action, const Json& body) {
    return s.Post("/v1/kot/jobs/" + id + "/" + action, body);
  };
  // Refusals of staff actions.
  struct Case {
    const char* name;
    std::string id, action;
    Json body;
    int status;
    std::string message;
  };
  // One character above the limit of 1000 that the message states.
  const std::string longReason(1001, 'r');
  // None of these actions changes a job, so the two ids keep their states, failed and printed,
  // through the whole table and for the steps after it.
  for (const auto& c : std::vector<Case>{
           {"retry without reason", failedID, "retry", {{"reason", "   "}}, 400, "retry reason is required (maximum 1000 characters)"},
           {"retry with a long reason", failedID, "retry", {{"reason", longReason}}, 400,
            "retry reason is required (maximum 1000 characters)"},
           {"retry of a printed job", printedID, "retry", {{"reason", "again"}}, 409, "KOT state changed; refresh and try again"},
           {"resolve of a failed job", failedID, "resolve", {{"reason", "saw it"}}, 409, "KOT state changed; refresh and try again"},
           {"resolve without reason", failedID, "resolve", {{"reason", ""}}, 400,
            "verification reason is required (maximum 1000 characters)"},
           {"reprint of a failed job", failedID, "reprint", {{"reason", "lost"}, {"idempotencyKey", "k1"}}, 400,
            "only a confirmed printed job can be reprinted; retry failed or unknown jobs instead"},
           {"reprint without key", printedID, "reprint", {{"reason", "lost"}, {"idempotencyKey", " k"}}, 400,
            "reprint reason and idempotency key are required"},
           {"retry of no job", "no-such-job", "retry", {{"reason", "x"}}, 404, "KOT resource not found"},
       }) {
    auto r = post(c.id, c.action, c.body);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    EXPECT_EQ(ErrorText(r), c.message) << c.name;
    // Only the missing job carries a code. The state conflicts in this table have the same status
    // 409 as a stale lease but no code, so a client has to go by the message.
    EXPECT_EQ(Code(r), c.status == 404 ? "KOT_NOT_FOUND" : "") << c.name;
  }

  // A retry sends the failed job back; once printed, the held-back job follows.
  auto retried = post(failedID, "retry", {{"reason", " printer fixed "}});
  ASSERT_EQ(retried.status, 200) << retried.body;
  EXPECT_EQ(retried.json()["data"]["status"], "pending");
  EXPECT_EQ(retried.json()["data"]["reason"], "printer fixed");
  EXPECT_EQ(retried.json()["data"]["requestedBy"], "staff-owner");
  // The error of the failed attempt stays on the job beside the reason for the retry. It is
  // cleared once the job is resolved as printed.
  EXPECT_EQ(retried.json()["data"]["error"], "paper out");
  auto again = s.Claim({"A"}).json()["data"];
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0]["id"], failedID);
  EXPECT_EQ(again[0]["attempts"], 2);
  // The outcome is set to unknown because resolve was refused for a failed job above. It settles
  // only a job whose result nobody could confirm.
  ASSERT_EQ(s.Complete(again[0], "unknown").status, 200);
  EXPECT_EQ(s.Claim({"A"}).json()["data"], Json::array()) << "an unknown outcome holds back the order too";
  auto resolved = post(failedID, "resolve", {{"reason", "the ticket is on the pass"}});
  ASSERT_EQ(resolved.status, 200) << resolved.body;
  EXPECT_EQ(resolved.json()["data"]["status"], "printed");
  EXPECT_FALSE(resolved.json()["data"].contains("error"));
  auto change = s.Claim({"A"}).json()["data"];
  ASSERT_EQ(change.size(), 1u);
  EXPECT_EQ(change[0]["orderId"], x);
  // With the first job counted as printed, the change that was held back since the start is the
  // next one out.
  EXPECT_EQ(change[0]["sequence"], 2);

  // Reprints: one job per key and reason; another reason under the same key is a conflict.
  auto copy = post(printedID, "reprint", {{"reason", "lost ticket"}, {"idempotencyKey", "k1"}});
  ASSERT_EQ(copy.status, 201) << copy.body;
  // Sending the request twice gives the same job and the same 201, so a repeated click prints one
  // copy. The conflict below shows that the key is bound to its reason.
  auto same = post(printedID, "reprint", {{"reason", "lost ticket"}, {"idempotencyKey", "k1"}});
  ASSERT_EQ(same.status, 201) << same.body;
  EXPECT_EQ(same.json()["data"]["id"], copy.json()["data"]["id"]);
  auto clash = post(printedID, "reprint", {{"reason", "other"}, {"idempotencyKey", "k1"}});
  EXPECT_EQ(clash.status, 409);
  const Json reprint = copy.json()["data"];
  EXPECT_EQ(reprint["kind"], "reprint");
  EXPECT_EQ(reprint["status"], "pending");
  EXPECT_EQ(reprint["originalJobId"], printedID);
  // A reprint keeps the sequence and the ticket of its original but starts with its own attempts
  // at 0. Because the sequence repeats, Announced has to leave reprints out.
  EXPECT_EQ(reprint["sequence"], claimed[0]["sequence"]);
  EXPECT_EQ(reprint["ticket"], claimed[0]["ticket"]);
  EXPECT_EQ(reprint["attempts"], 0);

  // A switched-off printer takes no reprint until it is on again.
  Json config = s.Get("/v1/kot/config").json()["data"];
  config["printers"][0]["isActive"] = false;
  s.SaveConfig(config);
  // Uses a new key, so the answer cannot be a replay of the job that k1 created while the printer
  // was on.
  auto off = post(printedID, "reprint", {{"reason", "lost ticket"}, {"idempotencyKey", "k2"}});
  EXPECT_EQ(off.status, 400);
  EXPECT_EQ(ErrorText(off), "turn this kitchen printer on before printing to it again");
}

}  // namespace
}  // namespace pos::test
