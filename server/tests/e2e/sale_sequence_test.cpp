// Composed money sequences over HTTP. Every sequence of up to four steps drawn from paying in
// cash (exact and from a larger note), by card and what is due, editing the order down and up,
// voiding a cash or a card payment, refunding part of the order and voiding it runs on an order
// of its own, in both tax modes, beside a hand model that knows what is left of each payment.
// After every step the money the shop holds for its orders (the drawer's gain and the card
// takings net of refunds and voids) equals what the model and the orders read as paid, is never
// below nothing, each payment has as much left as the model says, the order's status and due
// agree, and a refused step changes nothing. At the end every figure by method (the day's and
// the shift's breakdowns, the dashboard's split, the shifts' sales) adds up to the net sales.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <sstream>

#include "sales_fixtures.h"
#include "util/timeutil.h"

namespace pos::test {
namespace sale_sequences {

constexpr int64_t kFloat = 1000000;                      // every shift opens with it
constexpr int64_t kPrices[] = {900, 3800, 7000, 12000};  // the dishes an edit moves between
constexpr int kLevels = 4, kStartLevel = 2;              // an order starts with the 70.00 dish
constexpr int64_t kPart = 3000, kNote = 5000, kBigNote = 20000, kRefundPart = 500;
constexpr size_t kFullSteps = 3, kMaxSteps = 4;  // every sequence of three steps, a sample of four
constexpr size_t kSampled = 220;
constexpr int kOrdersPerShift = 60;  // keeps each shift's own answer small

enum class Act { kCash, kCashNote, kCard, kPayDue, kEditDown, kEditUp, kVoidCash, kVoidCard, kRefund, kVoidOrder };
constexpr Act kActs[] = {Act::kCash,   Act::kCashNote, Act::kCard,     Act::kPayDue, Act::kEditDown,
                         Act::kEditUp, Act::kVoidCash, Act::kVoidCard, Act::kRefund, Act::kVoidOrder};

const char* Name(Act a) {
  switch (a) {
    case Act::kCash: return "cash 30.00";
    case Act::kCashNote: return "cash 30.00 from a 50.00 note";
    case Act::kCard: return "card 30.00";
    case Act::kPayDue: return "what is due from a 200.00 note";
    case Act::kEditDown: return "edit down";
    case Act::kEditUp: return "edit up";
    case Act::kVoidCash: return "void a cash payment";
    case Act::kVoidCard: return "void a card payment";
    case Act::kRefund: return "refund 5.00";
    case Act::kVoidOrder: return "void the order";
  }
  return "?";
}

// One payment of the order as the model keeps it: what it took and what is left of it.
struct Held {
  std::string id;  // the server's, once seen
  bool cash;
  int64_t amount, left;
};

// What a step asks for, worked out from the model before the step.
struct Plan {
  bool applicable = true;
  std::string refusal;  // "" when the step is expected to succeed
  int64_t amount = 0;   // a payment's or a refund's amount
  std::optional<int64_t> tender;
  int payment = -1;  // the payment a void names
  int level = 0;     // the dish an edit moves to
};

// The hand model of one order: rules written from what a till does, not from the server.
struct Model {
  bool exclusive = false;
  int level = kStartLevel;
  int64_t refunded = 0;         // amount refunds
  std::string status = "open";  // open, completed or voided
  std::vector<Held> payments;   // oldest first

  int64_t Grand() const {
    const int64_t price = kPrices[level];
    return exclusive ? price + price * 5 / 100 : price;
  }
  int64_t Net() const { return std::max<int64_t>(0, Grand() - refunded); }
  int64_t HeldBy(std::optional<bool> cash = std::nullopt) const {
    int64_t sum = 0;
    for (const auto& p : payments)
      if (!cash || p.cash == *cash) sum += p.left;
    return sum;
  }
  int64_t Paid() const { return HeldBy(); }
  int64_t Due() const { return status == "voided" ? 0 : std::max<int64_t>(0, Net() - Paid()); }
  std::string PaymentStatus() const {
    if (status == "voided") return "voided";
    if (Paid() >= Net()) return "paid";
    return Paid() < 1 ? "unpaid" : "partially_paid";
  }
  // Gives back `amount` from what is left of the payments, newest first, of one method or any.
  void GiveBack(int64_t amount, std::optional<bool> cash = std::nullopt) {
    for (auto p = payments.rbegin(); p != payments.rend() && amount > 0; ++p) {
      if (cash && p->cash != *cash) continue;
      const int64_t take = std::min(p->left, amount);
      p->left -= take;
      amount -= take;
    }
  }
  void Settle() {
    if (status == "voided" || Net() < 1) return;
    if (Paid() >= Net()) status = "completed";
    else if (status == "completed") status = "open";
  }

  Plan PayPlan(bool cash, int64_t amount, std::optional<int64_t> tender) {
    Plan p;
    p.amount = amount;
    p.tender = tender;
    if (status != "open") {
      p.refusal = "cannot add payment to order in '" + status + "' status";
      return p;
    }
    const int64_t kept = cash ? std::min(amount, Due()) : amount;
    payments.push_back({"", cash, kept, kept});
    Settle();
    return p;
  }

  // Applies the step to the model and says what it asks of the server.
  Plan Apply(Act act) {
    const int64_t due = Due();
    const int64_t part = due > 0 ? std::min(kPart, due) : kPart;
    switch (act) {
      case Act::kCash: return PayPlan(true, part, std::nullopt);
      case Act::kCashNote: return PayPlan(true, part, kNote);
      case Act::kCard: return PayPlan(false, part, std::nullopt);
      case Act::kPayDue: return PayPlan(true, kBigNote, std::nullopt);
      case Act::kEditDown:
      case Act::kEditUp: {
        Plan p;
        p.level = level + (act == Act::kEditDown ? -1 : 1);
        if (p.level < 0 || p.level >= kLevels) return Plan{false};
        if (status != "open") {
          p.refusal = "cannot modify order in '" + status + "' status";
          return p;
        }
        if (refunded > 0) {
          p.refusal = "cannot modify a refunded order";
          return p;
        }
        level = p.level;
        // Card money above the new total goes back first, then the cash still above it.
        if (const int64_t excess = HeldBy(false) - Net(); excess > 0) GiveBack(excess, false);
        if (const int64_t over = Paid() - Net(); over > 0) GiveBack(over, true);
        Settle();
        return p;
      }
      case Act::kVoidCash:
      case Act::kVoidCard: {
        const bool cash = act == Act::kVoidCash;
        Plan p;
        // The newest payment of the method still whole, else the newest one at all.
        for (int i = 0; i < static_cast<int>(payments.size()); ++i)
          if (payments[i].cash == cash && (p.payment < 0 || payments[i].left == payments[i].amount ||
                                           payments[p.payment].left != payments[p.payment].amount))
            p.payment = i;
        if (p.payment < 0) return Plan{false};
        Held& held = payments[p.payment];
        if (status == "voided") p.refusal = "cannot void payment for order in 'voided' status";
        else if (held.left != held.amount) p.refusal = "payment already has a refund or void reversal";
        else {
          held.left = 0;
          Settle();
        }
        return p;
      }
      case Act::kRefund: {
        Plan p;
        const int64_t refundable = std::min(Paid(), Net());
        p.amount = refundable > 0 ? std::min(kRefundPart, refundable) : kRefundPart;
        if (status == "voided") p.refusal = "cannot refund order in 'voided' status";
        else if (PaymentStatus() == "unpaid") p.refusal = "unpaid orders should be edited instead of refunded";
        else if (refundable < 1) p.refusal = "order has no refundable balance";
        else {
          refunded += p.amount;
          GiveBack(p.amount);
          Settle();
        }
        return p;
      }
      case Act::kVoidOrder: {
        Plan p;
        if (status == "voided") p.refusal = "order already voided";
        else if (refunded > 0) p.refusal = "cannot void an order that already has refunds";
        else {
          GiveBack(Paid());
          status = "voided";
        }
        return p;
      }
    }
    return Plan{false};
  }
};

// Every sequence of up to maxSteps steps that no longer sequence starts with: a run checks
// the state after each of its steps, so its prefixes need no run of their own. A refused step
// ends a sequence (it leaves the state as it was), and so does any step after a void of the
// order.
void Grow(std::vector<Act>& prefix, const Model& m, size_t maxSteps, std::vector<std::vector<Act>>& out) {
  bool grown = false;
  if (prefix.size() < maxSteps)
    for (Act act : kActs) {
      Model next = m;
      const Plan p = next.Apply(act);
      if (!p.applicable) continue;
      grown = true;
      prefix.push_back(act);
      if (!p.refusal.empty() || m.status == "voided") out.push_back(prefix);
      else Grow(prefix, next, maxSteps, out);
      prefix.pop_back();
    }
  if (!grown && !prefix.empty()) out.push_back(prefix);
}

std::string Describe(const std::vector<Act>& seq, bool exclusive) {
  std::ostringstream os;
  os << (exclusive ? "[tax exclusive] " : "[tax inclusive] ") << "70.00 dish";
  for (Act a : seq) os << ", " << Name(a);
  return os.str();
}

struct SequenceShop : SalesShop {
  std::string dish[kLevels];
  SequenceShop() {
    Config("enable_tax", "true");
    Config("tax_rate", "5.00");
    for (int i = 0; i < kLevels; ++i) dish[i] = Product("Dish " + std::to_string(kPrices[i]), kPrices[i]);
  }
  Json Lines(int level) const { return Json::array({{{"productId", dish[level]}, {"quantity", 1}}}); }
};

// The takings by method of a report's breakdown entries.
std::map<std::string, int64_t> ByMethod(const Json& entries, const char* method, const char* amount) {
  std::map<std::string, int64_t> out;
  for (const auto& e : entries)
    if (e[amount].get<int64_t>() != 0) out[e[method].get<std::string>()] += e[amount].get<int64_t>();
  return out;
}

// Every sequence of up to three steps, and a sample of those of four drawn with `seed`, each on
// an order of its own, checked step by step against the model; then the day's figures.
void RunSequences(bool exclusive, unsigned seed) {
  SequenceShop s;
  s.Config("tax_method", exclusive ? "exclusive" : "inclusive");
  std::vector<std::vector<Act>> all, longer;
  std::vector<Act> prefix;
  Model start;
  start.exclusive = exclusive;
  Grow(prefix, start, kFullSteps, all);
  Grow(prefix, start, kMaxSteps, longer);
  std::erase_if(longer, [](const std::vector<Act>& seq) { return seq.size() < kMaxSteps; });
  std::shuffle(longer.begin(), longer.end(), std::mt19937(seed));
  longer.resize(std::min(longer.size(), kSampled));
  all.insert(all.end(), longer.begin(), longer.end());

  int keys = 0;
  auto key = [&] { return "sequence-" + std::to_string(++keys); };
  std::vector<std::string> faults;  // the first mismatch of each failing sequence
  int checks = 0;
  int64_t dayPaid = 0, dayCash = 0, dayCard = 0;  // over every order, as the model has them

  std::string shift;
  int ordersInShift = 0;
  int64_t shiftPaid = 0, shiftCash = 0, shiftCard = 0;  // over the shift's orders
  bool shiftInStep = true;                              // false once a fault left the model behind the shift's figures

  // The shift's own figures against the model's sums over its orders.
  auto checkShift = [&](const std::string& after) {
    if (!shiftInStep) return;
    const Json sh = s.ShiftState(shift);
    ++checks;
    std::ostringstream os;
    if (sh["expectedCash"] != kFloat + shiftCash)
      os << "expected cash " << sh["expectedCash"] << " for " << kFloat + shiftCash << "; ";
    if (sh["totalSales"] != shiftPaid) os << "shift sales " << sh["totalSales"] << " for " << shiftPaid << "; ";
    if (sh["totalCardPayments"] != shiftCard)
      os << "shift card payments " << sh["totalCardPayments"] << " for " << shiftCard << "; ";
    if (!os.str().empty()) {
      faults.push_back("shift figures after " + after + ": " + os.str());
      shiftInStep = false;
    }
  };
  auto closeShift = [&] {
    if (shift.empty()) return;
    checkShift("its last order");
    // Nothing came back into a drawer but the change a voided payment had handed out.
    for (const auto& [type, purpose, amount] : s.Movements(shift))
      if (type == "cash_in" && purpose != "payment_void")
        faults.push_back("a cash in of " + std::to_string(amount) + " for " + purpose);
    const int64_t counted = s.ShiftState(shift)["expectedCash"].get<int64_t>();
    const Reply r = s.Post("/v1/shifts/" + shift + "/close", {{"closingCash", counted}}, s.manager);
    EXPECT_EQ(r.status, 200) << r.body;
    shift.clear();
  };
  // What the drawers gained for the order: the movements of its payments and reversals and
  // the change booked against the order itself.
  auto drawerOf = [&](const std::string& order) {
    return s.Count(
        "SELECT COALESCE(SUM(CASE WHEN type IN ('sale', 'cash_in') THEN amount WHEN type IN ('cash_out', 'refund') "
        "THEN -amount ELSE 0 END), 0) FROM cash_movements WHERE reference_id = ? OR reference_id IN "
        "(SELECT id FROM payments WHERE order_id = ?)",
        {order, order});
  };

  for (size_t n = 0; n < all.size(); ++n) {
    const std::vector<Act>& seq = all[n];
    if (shift.empty() || ordersInShift == kOrdersPerShift) {
      closeShift();
      shift = s.Shift(s.manager, "staff-manager", kFloat);
      ordersInShift = 0;
      shiftPaid = shiftCash = shiftCard = 0;
      shiftInStep = true;
    }
    ++ordersInShift;
    Model m;
    m.exclusive = exclusive;
    Json order = s.Create(SalesShop::OrderBody(shift, {{s.dish[kStartLevel], 1}}), s.manager);
    const std::string id = order["id"];
    std::string fault;

    // The order as read, and its drawer, against the model.
    auto check = [&](const Json& o) {
      ++checks;
      std::ostringstream os;
      auto expect = [&](const char* field, const Json& want) {
        if (o[field] != want) os << field << " " << o[field] << " for " << want << "; ";
      };
      expect("status", m.status);
      expect("paymentStatus", m.PaymentStatus());
      expect("grandTotal", m.Grand());
      expect("paidAmount", m.Paid());
      if (m.status != "voided") {
        expect("netTotalAmount", m.Net());
        expect("balanceAmount", m.Due());
      }
      // What is left of each payment, and what every reversal names.
      std::map<std::string, int64_t> left;
      std::map<std::string, std::string> methodOf;
      int64_t card = 0;
      for (const auto& p : o["payments"]) {
        const int64_t amount = p["amount"].get<int64_t>();
        const bool isCard = p["paymentMethod"] == "card";
        if (p["kind"] == "payment") {
          const std::string pid = p["id"].get<std::string>();
          left[pid] += amount;
          methodOf[pid] = p["paymentMethod"].get<std::string>();
          if (isCard) card += amount;
        } else {
          const std::string of = p.value("reversedPaymentId", "");
          left[of] -= amount;
          if (methodOf.count(of) && methodOf[of] != p["paymentMethod"])
            os << "a " << p["paymentMethod"] << " " << p["kind"] << " against a " << methodOf[of] << " payment; ";
          if (isCard) card -= amount;
        }
      }
      for (auto& h : m.payments) {
        if (h.id.empty()) {
          for (const auto& p : o["payments"])
            if (p["kind"] == "payment" && (p["paymentMethod"] == "cash") == h.cash &&
                std::none_of(m.payments.begin(), m.payments.end(),
                             [&](const Held& x) { return x.id == p["id"].get<std::string>(); }))
              h.id = p["id"].get<std::string>();
          if (h.id.empty()) os << "a payment of " << h.amount << " missing; ";
        }
        if (!h.id.empty() && left[h.id] != h.left)
          os << "payment " << h.amount << " has " << left[h.id] << " left for " << h.left << "; ";
      }
      for (const auto& [pid, l] : left)
        if (l < 0) os << "payment " << pid << " reversed beyond itself; ";
      if (card != m.HeldBy(false)) os << "card takings " << card << " for " << m.HeldBy(false) << "; ";
      const int64_t drawer = drawerOf(id);
      if (drawer != m.HeldBy(true)) os << "the drawers gained " << drawer << " for " << m.HeldBy(true) << "; ";
      fault = os.str();
    };

    check(order);
    int step = 0;
    for (Act act : seq) {
      if (!fault.empty()) break;
      ++step;
      const Json before = order;
      const Model was = m;
      const Plan plan = m.Apply(act);
      std::ostringstream os;
      Reply r;
      switch (act) {
        case Act::kCash:
        case Act::kCashNote:
        case Act::kCard:
        case Act::kPayDue: {
          Json p{{"amount", plan.amount}, {"paymentMethod", act == Act::kCard ? "card" : "cash"}, {"shiftId", shift}};
          if (plan.tender) p["tenderAmount"] = *plan.tender;
          r = s.Post("/v1/orders/" + id + "/payments", p, s.manager);
          break;
        }
        case Act::kEditDown:
        case Act::kEditUp: {
          // The quote says what the save will hand back, as the save then does.
          const Reply q = s.Post("/v1/orders/quote", {{"orderId", id}, {"items", s.Lines(plan.level)}}, s.manager);
          if (!plan.refusal.empty()) {
            if (ErrorText(q) != plan.refusal) os << "quoted " << q.status << " " << q.body << "; ";
          } else if (q.status != 200) {
            os << "quote refused " << q.status << " " << q.body << "; ";
          } else {
            const Json quote = q.json()["data"];
            const int64_t cashBack = was.HeldBy(true) - m.HeldBy(true), cardBack = was.HeldBy(false) - m.HeldBy(false);
            int64_t quotedCard = 0;
            for (const auto& e : quote.value("editRefunds", Json::array())) quotedCard += e["amount"].get<int64_t>();
            if (quote["changeAmount"] != cashBack)
              os << "quoted change " << quote["changeAmount"] << " for " << cashBack << "; ";
            if (quotedCard != cardBack) os << "quoted card refunds " << quotedCard << " for " << cardBack << "; ";
          }
          r = s.Put("/v1/orders/" + id, {{"items", s.Lines(plan.level)}}, s.manager);
          break;
        }
        case Act::kVoidCash:
        case Act::kVoidCard:
          r = s.Post("/v1/orders/" + id + "/payments/" + was.payments[plan.payment].id + "/void",
                     {{"shiftId", shift}, {"reason", "wrong method"}, {"idempotencyKey", key()}}, s.owner);
          break;
        case Act::kRefund:
          r = s.Post("/v1/orders/" + id + "/refunds",
                     {{"mode", "amount_only"},
                      {"amount", plan.amount},
                      {"shiftId", shift},
                      {"reason", "cold"},
                      {"idempotencyKey", key()}},
                     s.owner);
          break;
        case Act::kVoidOrder:
          r = s.Post("/v1/orders/" + id + "/void",
                     {{"shiftId", shift}, {"reason", "wrong order"}, {"idempotencyKey", key()}}, s.owner);
          break;
      }
      if (plan.refusal.empty() && r.status != 200) os << "refused " << r.status << " " << r.body;
      else if (!plan.refusal.empty() && (r.status < 400 || r.status >= 500 || ErrorText(r) != plan.refusal))
        os << "answered " << r.status << " " << r.body << " where \"" << plan.refusal << "\" was due";
      order = s.Order(id);
      if (os.str().empty() && !plan.refusal.empty() && order != before) os << "a refused step changed the order";
      fault = os.str();
      if (fault.empty()) check(order);
      if (!fault.empty()) fault = "step " + std::to_string(step) + " (" + Name(act) + "): " + fault;
    }
    // What is still due is paid by card, so that every counted order is settled for the
    // figures at the end.
    if (fault.empty() && m.status == "open" && m.Due() > 0) {
      const int64_t due = m.Due();
      m.payments.push_back({"", false, due, due});
      m.Settle();
      const Reply r = s.Post("/v1/orders/" + id + "/payments",
                             {{"amount", due}, {"paymentMethod", "card"}, {"shiftId", shift}}, s.manager);
      if (r.status != 200) fault = r.body;
      else check(s.Order(id));
      if (!fault.empty()) fault = "settling by card: " + fault;
    }
    shiftPaid += m.Paid();
    shiftCash += m.HeldBy(true);
    shiftCard += m.HeldBy(false);
    dayPaid += m.Paid();
    dayCash += m.HeldBy(true);
    dayCard += m.HeldBy(false);
    if (!fault.empty()) {
      faults.push_back(Describe(seq, exclusive) + ": " + fault);
      shiftInStep = false;  // the shift's sums no longer follow the model
    }
    // The shift's figures every few orders: they are sums, so a fault shows up at the next look.
    if (n % 8 == 7) checkShift(Describe(seq, exclusive));
  }
  closeShift();

  std::cout << all.size() << " sequences (seed " << seed << "), " << checks << " checks\n";
  std::ostringstream listed;
  for (size_t i = 0; i < faults.size() && i < 30; ++i) listed << "\n  " << faults[i];
  ASSERT_TRUE(faults.empty()) << faults.size() << " faults (seed " << seed << "), the first:" << listed.str();

  // Every figure by method counts what the shop kept, and together they make the net sales.
  auto data = [&](const std::string& path) {
    const Reply r = s.Get(path, s.owner);
    EXPECT_EQ(r.status, 200) << path << ": " << r.body;
    return r.json()["data"];
  };
  std::map<std::string, int64_t> kept;
  if (dayCash) kept["cash"] = dayCash;
  if (dayCard) kept["card"] = dayCard;
  const Json daily = data("/v1/reports/daily");
  EXPECT_EQ(daily["netSales"], dayPaid);
  EXPECT_EQ(ByMethod(daily["paymentBreakdown"], "paymentMethod", "netTotal"), kept);
  const Json shiftReport = data("/v1/reports/shift");
  EXPECT_EQ(shiftReport["netSales"], dayPaid);
  EXPECT_EQ(ByMethod(shiftReport["paymentBreakdown"], "paymentMethod", "netTotal"), kept);
  const std::string today = LocalDate(Now());
  const Json dashboard = data("/v1/reports/dashboard?from=" + today + "&to=" + today);
  EXPECT_EQ(dashboard["current"]["netSales"], dayPaid);
  EXPECT_EQ(ByMethod(dashboard["byPayment"], "key", "amount"), kept);
}

// The sample of four-step sequences is drawn with a fixed seed unless RAVELTO_SEQUENCE_SEED
// names another; a failure prints the seed it ran with.
unsigned Seed() {
  const char* v = std::getenv("RAVELTO_SEQUENCE_SEED");
  return v && *v ? static_cast<unsigned>(std::strtoul(v, nullptr, 10)) : 20261218u;
}

TEST(SaleSequenceTaxInclusiveTest, EveryComposedSequenceKeepsWhatTheOrderReadsAsPaid) { RunSequences(false, Seed()); }
TEST(SaleSequenceTaxExclusiveTest, EveryComposedSequenceKeepsWhatTheOrderReadsAsPaid) { RunSequences(true, Seed()); }

}  // namespace sale_sequences
}  // namespace pos::test
