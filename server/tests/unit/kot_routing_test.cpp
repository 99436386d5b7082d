// The pure parts of kitchen-ticket printing: the stable hash that names ticket lines (stored, so
// its text must never drift), the choice of printers for a line, and what a printer is told
// when an order's tickets change.
#include <gtest/gtest.h>

#include "security/token.h"
#include "service/kitchen/kot_service.h"

namespace pos::service {
namespace {

// The canonical text itself is not visible from outside, so each case hashes the expected text
// with SHA-256 and compares digests; the case name tells which form drifted.
TEST(KOTHashTest, CanonicalText) {
  struct Case {
    const char* name;
    Json value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"whole real", Json::array({1.0, 2.5}), "[1,2.5]"},
      {"third", Json::array({1.0 / 3.0}), "[0.3333333333333333]"},
      {"small real", Json::array({0.00001}), "[0.00001]"},
      {"tiny real", Json::array({1e-7}), "[1e-07]"},
      {"huge real", Json::array({1e21}), "[1e+21]"},
      {"large whole real", Json::array({123456789012.0}), "[123456789012]"},
      {"negative real", Json::array({-0.5}), "[-0.5]"},
      {"markup characters", Json{{"n", "<a> & b"}}, "{\"n\":\"\\u003ca\\u003e \\u0026 b\"}"},
      {"key order kept", Json{{"b", 1}, {"a", true}, {"c", nullptr}}, "{\"b\":1,\"a\":true,\"c\":null}"},
      {"line separator", Json::array({"a\u2028b"}), "[\"a\\u2028b\"]"},
  };
  for (const auto& c : cases) EXPECT_EQ(kotHash(c.value), security::Sha256Hex(c.text)) << c.name;

  // A line's key ignores its quantity and change, and nothing else.
  model::KOTItem item{"p1", "Burger", std::nullopt, std::string("no onions"), {{"Cheese", 0.5}}, 3, "add"};
  model::KOTItem other = item;
  other.Quantity = 9;
  other.Change = "remove";
  EXPECT_EQ(kotItemKey(item), kotItemKey(other));
  other.ItemNotes = "extra onions";
  EXPECT_NE(kotItemKey(item), kotItemKey(other));
  // Quantity and change are hashed as 0 and an empty string, not left out, while the unset
  // optional field has no key at all. An add-on's own quantity still counts.
  EXPECT_EQ(kotItemKey(item),
            security::Sha256Hex("{\"productId\":\"p1\",\"productName\":\"Burger\",\"itemNotes\":\"no onions\","
                                "\"addons\":[{\"name\":\"Cheese\",\"quantity\":0.5}],\"quantity\":0,\"change\":\"\"}"));
  // Sorted, with duplicates and empty strings dropped.
  EXPECT_EQ(uniqueKOTStrings({"b", "", "a", "b"}), (std::vector<std::string>{"a", "b"}));
}

// Only the id and the active flag vary, so two printers made from the same id are alike in every
// field.
model::KOTPrinter P(const std::string& id, bool active = true) { return {id, "Printer " + id, "usb", "", 9100, 80, 1, active}; }

model::KOTRoutingRule R(const std::string& id, const std::string& scope, std::vector<std::string> printers,
                        int64_t priority, std::optional<std::string> product = std::nullopt,
                        std::vector<std::string> categories = {}, bool excluded = false, bool active = true) {
  return {id, "", scope, std::move(product), std::move(categories), std::move(printers), excluded, priority, active};
}

// The order of precedence is scope first (product, category, global), then the lower priority
// number, then the smaller id.
TEST(KOTRoutingTest, MostSpecificRouteWins) {
  model::KOTConfig config;
  config.Printers = {P("A"), P("B"), P("C"), P("off", false)};
  struct Case {
    const char* name;
    std::vector<model::KOTRoutingRule> routes;
    std::optional<std::string> category;
    std::vector<std::string> printers;
  };
  // A product route at priority 100 beats a category route at 1, since priority is compared only
  // within a scope. An excluded route that wins yields no printer at all; the global route does
  // not step in. An inactive route is passed over, and the next one applies.
  const std::vector<Case> cases = {
      {"no route", {}, std::nullopt, {}},
      {"global", {R("g", "global", {"A"}, 1)}, std::nullopt, {"A"}},
      {"lower priority among products", {R("p5", "product", {"A"}, 5, "x"), R("p3", "product", {"B"}, 3, "x")}, std::nullopt, {"B"}},
      {"equal priority: smaller id", {R("z", "product", {"A"}, 5, "x"), R("m", "product", {"B"}, 5, "x")}, std::nullopt, {"B"}},
      {"product beats category whatever the priority",
       {R("c", "category", {"A"}, 1, std::nullopt, {"cat"}), R("p", "product", {"B"}, 100, "x")}, "cat", {"B"}},
      {"category beats global", {R("g", "global", {"A"}, 0), R("c", "category", {"C"}, 9, std::nullopt, {"cat"})}, "cat", {"C"}},
      {"category of another line", {R("g", "global", {"A"}, 9), R("c", "category", {"C"}, 1, std::nullopt, {"cat"})}, "other", {"A"}},
      {"excluded winner", {R("g", "global", {"A"}, 1), R("x", "product", {}, 1, "x", {}, true)}, std::nullopt, {}},
      {"inactive route never matches", {R("g", "global", {"A"}, 1), R("p", "product", {"B"}, 1, "x", {}, false, false)}, std::nullopt, {"A"}},
      {"switched-off printers are skipped", {R("g", "global", {"A", "off"}, 1)}, std::nullopt, {"A"}},
      {"other product", {R("p", "product", {"B"}, 1, "y")}, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    // The routes are replaced for each case while the four printers stay. Every lookup is for
    // product "x", which is why a route for "y" finds nothing.
    config.Routes = c.routes;
    std::vector<std::string> got;
    for (const auto& p : resolveKOTPrinters(config, "x", c.category)) got.push_back(p.ID);
    EXPECT_EQ(got, c.printers) << c.name;
  }
}

// One printer's ticket for a fixed order, so two of these differ only in printer, lines and notes.
model::KOTDestination D(const std::string& printer, std::vector<std::pair<std::string, int64_t>> lines,
                        std::optional<std::string> notes = std::nullopt) {
  model::KOTDestination d;
  d.Printer = P(printer);
  d.Ticket.OrderID = "o";
  d.Ticket.OrderNumber = 7;
  d.Ticket.OrderNotes = std::move(notes);
  for (const auto& [product, q] : lines) d.Ticket.Items.push_back({product, product, std::nullopt, std::nullopt, {}, q, "add"});
  // Equal lines are merged as on a real ticket: x2 and x1 become a single x3.
  d.Ticket.Items = aggregateKOTItems(d.Ticket.Items);
  return d;
}

// "A:change:+x1-y2" style summaries of proposed jobs.
std::vector<std::string> Summary(const std::vector<model::KOTPrintJob>& jobs) {
  std::vector<std::string> out;
  for (const auto& j : jobs) {
    std::string s = j.PrinterID + ":" + j.Kind + ":";
    // Any change other than "add" shows as a minus.
    for (const auto& i : j.Ticket.Items) s += (i.Change == "add" ? "+" : "-") + i.ProductID + std::to_string(i.Quantity);
    // The instruction brings its own colon, so a job without items reads "A:change::" followed by
    // the text.
    if (!j.Ticket.Instruction.empty()) s += ":" + j.Ticket.Instruction;
    out.push_back(s);
  }
  return out;
}

// The first argument is what the printers were told before, the second what they should hold now;
// each job carries only the difference.
TEST(KOTRoutingTest, WhatEachPrinterIsTold) {
  using V = std::vector<model::KOTDestination>;
  using S = std::vector<std::string>;
  // Jobs come out ordered by printer, although B is passed in first.
  EXPECT_EQ(Summary(diffKOTDestinations({}, V{D("B", {{"y", 1}}), D("A", {{"x", 2}, {"x", 1}})})), (S{"A:new:+x3", "B:new:+y1"}));
  EXPECT_EQ(Summary(diffKOTDestinations(V{D("A", {{"x", 1}})}, V{D("A", {{"x", 1}})})), S{});
  EXPECT_EQ(Summary(diffKOTDestinations(V{D("A", {{"x", 2}})}, V{D("A", {{"x", 3}})})), S{"A:change:+x1"});
  // From 3 to 1 is a removal of 2. With nothing added, the job is a cancel and not a change.
  EXPECT_EQ(Summary(diffKOTDestinations(V{D("A", {{"x", 3}})}, V{D("A", {{"x", 1}})})), S{"A:cancel:-x2"});
  // A removal together with an addition makes a change, with the removed line first; y goes from 1
  // to 2, so only +y1 is printed.
  EXPECT_EQ(Summary(diffKOTDestinations(V{D("A", {{"x", 1}, {"y", 1}})}, V{D("A", {{"y", 2}})})), S{"A:change:-x1+y1"});
  // New notes alone still reach the printer, as a change without items whose text says there is
  // nothing more to prepare.
  EXPECT_EQ(Summary(diffKOTDestinations(V{D("A", {{"x", 1}})}, V{D("A", {{"x", 1}}, "nuts")})),
            S{"A:change::Order details updated. No additional items to prepare."});
  // A keeps a ticket, so its cancel also mentions the changed notes, in the shorter wording. B has
  // dropped out altogether and gets a plain cancel of all it had.
  EXPECT_EQ(Summary(diffKOTDestinations(V{D("A", {{"x", 1}, {"y", 1}}), D("B", {{"z", 1}})}, V{D("A", {{"y", 1}}, "nuts")})),
            (S{"A:cancel:-x1:Order details updated.", "B:cancel:-z1"}));
  // With no destinations left, every printer is told to cancel its full quantities.
  EXPECT_EQ(Summary(diffKOTDestinations(V{D("A", {{"x", 1}}), D("B", {{"z", 4}})}, {})), (S{"A:cancel:-x1", "B:cancel:-z4"}));
}

}  // namespace
}  // namespace pos::service
