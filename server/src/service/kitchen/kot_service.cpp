/*
 * Turns order saves into print jobs for kitchen printers and runs the queue that print workers
 * take them from. A save works out which printer should hold which lines, compares that with the
 * state recorded for the order, queues the difference as pending jobs and records the new state.
 * Workers claim pending jobs under a timed lease and report how printing went, while staff can
 * retry, resolve or reprint a job. The configuration's revision guards against two editors
 * overwriting each other, and the order state's revision becomes the job sequence that keeps one
 * order's tickets in order on a printer.
 */
#include "service/kitchen/kot_service.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>

#include "config/store.h"
#include "model/order.h"
#include "model/record.h"
#include "security/token.h"
#include "service/kitchen/kitchen_order.h"
#include "service/limits.h"
#include "util/ids.h"
#include "util/strings.h"

namespace pos::service {
namespace kot_service {

// Limits on what a client may send. The configuration limits are checked in validateKOTConfigTx
// before any database lookup for the route concerned, so an oversized route is refused before its
// categories are counted.
constexpr size_t kMaxPrinters = 100;
constexpr size_t kMaxRoutes = 2000;
constexpr size_t kMaxRouteCategories = 1000;
constexpr size_t kMaxRoutePrinters = 100;
constexpr size_t kMaxIDBytes = 100;
// Counted in bytes, not characters, so a name in a multi-byte script reaches the limit with fewer
// letters.
constexpr size_t kMaxNameBytes = 120;
constexpr size_t kMaxAddressBytes = 500;
constexpr size_t kMaxClaimPrinters = 100;
constexpr int64_t kMaxClaimLimit = 10;
// A longer error text from a worker is cut to this size by CompleteJob rather than refused, so an
// overlong message cannot stop a print result from being recorded.
constexpr size_t kMaxErrorBytes = 2000;
constexpr size_t kMaxReasonLength = 1000;
constexpr int64_t kDefaultListLimit = 100;
constexpr int64_t kMaxListLimit = 500;

// Returns the configured account's licence ID and refuses when there is none. The public
// operations call it first, so their queries are bound to that account and not to an ID sent by
// the client.
int64_t ActiveKitchenLicenseID() {
  auto license = config::GetLicenseID();
  if (!license) Invalid("license ID is not configured");
  return *license;
}

// No white space at either end, 1 to max bytes.
bool IsCleanID(const std::string& s, size_t max) { return !s.empty() && s.size() <= max && TrimView(s) == s; }

// The first max bytes, never ending inside a UTF-8 sequence.
std::string CutBytes(const std::string& s, size_t max) {
  if (s.size() <= max) return s;
  // Steps back while the first byte to be dropped is a UTF-8 continuation byte (binary 10xxxxxx).
  // With max 4, the five bytes of "abcé" have a continuation byte at index 4, so end moves to 3
  // and the result is "abc" without half a letter.
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

// The statuses a job row can be listed by. "released" is absent on purpose: it is a report that
// CompleteJob accepts, and the row it leaves behind is pending.
bool IsJobStatus(const std::string& s) {
  return s == model::kKOTJobStatusPending || s == model::kKOTJobStatusLeased || s == model::kKOTJobStatusPrinted ||
         s == model::kKOTJobStatusFailed || s == model::kKOTJobStatusUnknown || s == model::kKOTJobStatusCancelled;
}

// A network printer is reached by a worker on the shop's network: its address must be a bare
// host name or IP address, never something that carries a scheme, a path, credentials or
// white space into the worker's connection.
bool IsHostOrIP(const std::string& address) {
  if (address.empty() || address.size() > 253) return false;
  // Sixteen bytes hold an IPv6 address, the larger of the two forms inet_pton writes here. The
  // parsed bytes are not used; the return value 1 is what says the text is a valid address.
  unsigned char buf[16];
  if (inet_pton(AF_INET, address.c_str(), buf) == 1 || inet_pton(AF_INET6, address.c_str(), buf) == 1) return true;
  std::string_view host = address;
  // One trailing dot, the fully qualified form of a host name, is accepted. "printer.local." is
  // checked as "printer.local", while "printer.." still ends in an empty label and is refused
  // below.
  if (host.back() == '.') host.remove_suffix(1);
  if (host.empty()) return false;
  size_t start = 0;
  bool allDigitsAndDots = true;
  // Uses <= so that a dot left at the end yields one more, empty label and fails the check. When
  // the last label has no dot after it, dot becomes the size and start ends one past it, which
  // stops the loop.
  while (start <= host.size()) {
    size_t dot = host.find('.', start);
    if (dot == std::string_view::npos) dot = host.size();
    std::string_view label = host.substr(start, dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (!alnum && c != '-') return false;
      if (!(c >= '0' && c <= '9')) allDigitsAndDots = false;
    }
    start = dot + 1;
  }
  // "10.0.0.300" is neither a valid address nor a host name.
  return !allDigitsAndDots;
}

// ---- canonical JSON ------------------------------------------------------------------

// The shortest text that reads back as the same double, without an exponent for ordinary
// magnitudes and without a trailing ".0": 1, 0.5, 0.3333333333333333, 1e-07, 1e+21.
std::string ShortestNumber(double v) {
  // JSON has no infinity or NaN, so these become null. Zero is handled next, which also turns
  // negative zero into "0", so both zeros hash alike.
  if (!std::isfinite(v)) return "null";
  if (v == 0) return "0";
  std::string s = Json(v).dump();  // shortest round-trip digits
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  const size_t e = s.find_first_of("eE");
  const double mag = std::fabs(v);
  // Text without an exponent is finished here. Text with one keeps it below 1e-6 or from 1e21
  // upwards, and is written out in plain digits in between.
  if (e == std::string::npos || mag < 1e-6 || mag >= 1e21) {
    if (e != std::string::npos) {
      // Exponent with a sign and at least two digits.
      std::string mant = s.substr(0, e);
      std::string ex = s.substr(e + 1);
      char sign = '+';
      if (!ex.empty() && (ex[0] == '+' || ex[0] == '-')) {
        sign = ex[0];
        ex.erase(0, 1);
      }
      while (ex.size() > 2 && ex[0] == '0') ex.erase(0, 1);
      // Together with the loop above this leaves at least two exponent digits: "7" becomes "07"
      // and "007" becomes "07", so one value has one spelling.
      if (ex.size() < 2) ex.insert(0, "0");
      if (mant.size() > 2 && mant.compare(mant.size() - 2, 2, ".0") == 0) mant.resize(mant.size() - 2);
      return mant + "e" + sign + ex;
    }
    return s;
  }
  // Write the exponent form out in plain digits.
  std::string mant = s.substr(0, e);
  // std::stoi accepts the sign and leading zeros, so "-05" reads as -5 and "+16" as 16.
  const int exp = std::stoi(s.substr(e + 1));
  const bool negative = !mant.empty() && mant[0] == '-';
  if (negative) mant.erase(0, 1);
  std::string digits;
  int pointAt = 0;  // digits before the point in mant
  bool seenPoint = false;
  for (char c : mant) {
    if (c == '.') {
      seenPoint = true;
      continue;
    }
    digits += c;
    if (!seenPoint) ++pointAt;
  }
  // Where the decimal point falls, counted from the start of digits. For 1.5e-05 the digits are
  // "15", pointAt is 1 and point is 1 - 5 = -4, which gives "0." plus four zeros plus "15", or
  // 0.000015. For 1e+16 point is 17, so sixteen zeros follow the "1".
  int point = pointAt + exp;
  std::string out;
  if (point <= 0) {
    out = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  } else if (point >= static_cast<int>(digits.size())) {
    out = digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    out = digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
  }
  // Strips zeros only when there is a decimal point, so 100 keeps its zeros. Once the point itself
  // is removed the loop must stop, or zeros of the whole part would be at risk.
  while (out.find('.') != std::string::npos && (out.back() == '0' || out.back() == '.')) {
    const bool dot = out.back() == '.';
    out.pop_back();
    if (dot) break;
  }
  return negative ? "-" + out : out;
}

// Appends s as a quoted JSON string. Bytes that are not valid UTF-8 are replaced instead of
// raising an error, so a badly encoded product name still gets a hash.
void AppendString(const std::string& s, std::string& out) {
  std::string quoted = Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
  for (size_t i = 0; i < quoted.size(); ++i) {
    const char c = quoted[i];
    if (c == '<') out += "\\u003c";
    else if (c == '>') out += "\\u003e";
    else if (c == '&') out += "\\u0026";
    else if (c == '\xE2' && i + 2 < quoted.size() && quoted[i + 1] == '\x80' &&
             (quoted[i + 2] == '\xA8' || quoted[i + 2] == '\xA9')) {
      out += quoted[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else out += c;
  }
}

// Writes a JSON value as the text that kotHash digests. Any change in this output changes the keys
// of kotItemKey, and the unrouted keys already stored in order states would then no longer match
// their lines.
void AppendCanonical(const Json& v, std::string& out) {
  switch (v.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        AppendString(it.key(), out);
        out += ':';
        AppendCanonical(it.value(), out);
      }
      out += '}';
      break;
    }
    case Json::value_t::array: {
      out += '[';
      for (size_t i = 0; i < v.size(); ++i) {
        if (i) out += ',';
        AppendCanonical(v[i], out);
      }
      out += ']';
      break;
    }
    case Json::value_t::string: AppendString(v.get_ref<const std::string&>(), out); break;
    // Floats go through ShortestNumber so that 1.0 is written as 1, the same as the integer.
    // Otherwise an add-on amount could hash differently depending on how the number was held.
    case Json::value_t::number_float: out += ShortestNumber(v.get<double>()); break;
    default: out += v.dump(); break;
  }
}

// ---- the order as the kitchen sees it ------------------------------------------------

std::string JsonText(const std::vector<model::KOTDestination>& d) {
  Json a = Json::array();
  for (const auto& x : d) a.push_back(model::ToJson(x));
  return a.dump();
}

// Copies a ticket without its items and instruction. diffKOTDestinations starts each job from this
// and then adds only the changed lines.
model::KOTTicket HeaderOf(const model::KOTTicket& t) {
  model::KOTTicket h = t;
  h.Items.clear();
  h.Instruction.clear();
  return h;
}

// Compares the order details that sit above the items. A difference here is enough to queue a
// ticket even when no item changed, for example when a party moves to another table.
bool SameHeader(const model::KOTTicket& a, const model::KOTTicket& b) {
  return a.OrderNumber == b.OrderNumber && a.TokenNumber == b.TokenNumber && a.OrderType == b.OrderType &&
         a.TableID == b.TableID && a.TableNumber == b.TableNumber && a.OrderNotes == b.OrderNotes;
}

// Reads nothing: the order comes loaded with its table number, categories and refunds.
KOTDestinations BuildDestinations(const model::KOTConfig& config, const model::KOTOrderState* previous,
                                  const KitchenOrder& order) {
  KOTDestinations out;
  // A cancelled or voided order yields no destinations at all. Compared with the previous state,
  // every line then counts as removed, which is how cancel tickets reach the printers that had the
  // order.
  if (order.Status == model::kOrderStatusCancelled || order.Status == model::kOrderStatusVoided) return out;

  // Where each line went before: sticky for the life of the order.
  std::map<std::string, std::vector<model::KOTPrinter>> printedBefore;
  std::set<std::string> unroutedBefore;
  if (previous) {
    for (const auto& d : previous->Destinations)
      for (const auto& item : d.Ticket.Items) printedBefore[kotItemKey(item)].push_back(d.Printer);
    // Lines that had no printer at an earlier save stay unprinted, even if a route added since
    // would now match them.
    unroutedBefore.insert(previous->UnroutedKeys.begin(), previous->UnroutedKeys.end());
  }

  model::KOTTicket header;
  header.OrderID = order.ID;
  header.OrderNumber = order.OrderNumber;
  header.TokenNumber = order.TokenNumber;
  header.OrderType = order.OrderType;
  header.TableID = order.TableID;
  header.OrderNotes = order.OrderNotes;
  if (order.TableNumber) header.TableNumber = *order.TableNumber;

  std::map<std::string, model::KOTDestination> byPrinter;
  std::vector<std::string> unrouted;
  for (const auto& line : order.Lines) {
    // A line of 3 with 1 refunded is owed 2. A fully refunded line is left out, and the comparison
    // with the previous state turns its absence into a removal.
    const int64_t remaining = line.Quantity - line.Refunded;
    if (remaining <= 0) continue;

    model::KOTItem item;
    item.ProductID = line.ProductID;
    item.ProductName = line.ProductName;
    item.VariantName = line.VariantName;
    item.ItemNotes = line.ItemNotes;
    for (const auto& [name, quantity] : line.Addons) {
      // Per unit of the line as ordered, so a refund does not change the line's identity.
      const double perUnit = line.Quantity != 0 ? static_cast<double>(quantity) / static_cast<double>(line.Quantity) : 0.0;
      item.Addons.push_back({name, perUnit});
    }
    // Add-ons are sorted because their order enters the item key. Without this, the same dish with
    // its extras read back in another order would print as one removal and one addition.
    std::sort(item.Addons.begin(), item.Addons.end(), [](const model::KOTAddon& a, const model::KOTAddon& b) {
      return a.Name != b.Name ? a.Name < b.Name : a.Quantity < b.Quantity;
    });
    item.Quantity = remaining;
    item.Change = "add";
    const std::string key = kotItemKey(item);

    // Chooses printers in a fixed order: those that had this line before, then none if it was
    // unrouted before, and the routing rules only for a line not seen before. Editing routes in
    // the middle of an order therefore does not move a line, and a later removal goes to the
    // printer that was told to make it.
    std::vector<model::KOTPrinter> printers;
    if (auto it = printedBefore.find(key); it != printedBefore.end()) printers = it->second;
    else if (!unroutedBefore.count(key)) printers = resolveKOTPrinters(config, line.ProductID, line.CategoryID);

    if (printers.empty()) {
      // Recorded so that the next save knows this line was seen and had nowhere to go, and does
      // not route it afresh.
      unrouted.push_back(key);
      continue;
    }
    for (const auto& p : printers) {
      // The first line for a printer supplies the destination's printer record and ticket header;
      // later lines with the same printer ID only add items.
      auto [it, fresh] = byPrinter.try_emplace(p.ID);
      if (fresh) {
        it->second.Printer = p;
        it->second.Ticket = header;
      }
      it->second.Ticket.Items.push_back(item);
    }
  }
  for (auto& [id, d] : byPrinter) {
    // Merges lines with the same key, so 1 and 2 of the same dish become one item of 3. The
    // comparison code relies on each key appearing once per destination.
    d.Ticket.Items = aggregateKOTItems(d.Ticket.Items);
    out.Destinations.push_back(std::move(d));  // std::map keeps printer ids in byte order
  }
  // Sorted and without duplicates, so the save step can compare this list directly with the stored
  // one.
  out.UnroutedKeys = uniqueKOTStrings(unrouted);
  return out;
}

// Returns nothing when the order has no recorded state, which callers take to mean that it has not
// yet been through kitchen printing.
std::optional<model::KOTOrderState> LoadOrderStateTx(db::Database& tx, int64_t licenseID, const std::string& orderID) {
  std::optional<model::KOTOrderState> state;
  tx.QueryRow(std::string("SELECT ") + model::kKOTOrderStateColumns +
                  " FROM kot_order_states WHERE license_id = ? AND order_id = ?",
              {licenseID, orderID}, [&](const db::Row& r) { state = model::KOTOrderStateFromRow(r); });
  return state;
}

// Inserts or updates the state row; fresh must tell whether LoadOrderStateTx found nothing.
// CreatedAt is set on the insert alone.
void StoreOrderStateTx(db::Database& tx, model::KOTOrderState& state, bool fresh, Time now) {
  state.UpdatedAt = now;
  if (fresh) {
    state.CreatedAt = now;
    tx.Exec(model::kKOTOrderStateInsert, model::KOTOrderStateRecord().Params(state, now));
  } else {
    tx.Exec(model::KOTOrderStateRecord().Update(), model::KOTOrderStateRecord().UpdateParams(state));
  }
}

// Reads one job of the given account. A job of another licence is reported as not found, the same
// as an ID that does not exist.
model::KOTPrintJob ReadJobTx(db::Database& tx, int64_t licenseID, const std::string& id) {
  std::optional<model::KOTPrintJob> job;
  tx.QueryRow(std::string("SELECT ") + model::kKOTPrintJobColumns + " FROM kot_print_jobs WHERE license_id = ? AND id = ?",
              {licenseID, id}, [&](const db::Row& r) { job = model::KOTPrintJobFromRow(r); });
  if (!job) throw NotFoundError();
  return std::move(*job);
}

// Stamps both times with the caller's now, so the jobs queued by one order save share one creation
// time.
void InsertJobTx(db::Database& tx, model::KOTPrintJob& job, Time now) {
  job.CreatedAt = now;
  job.UpdatedAt = now;
  tx.Exec(model::kKOTPrintJobInsert, model::KOTPrintJobRecord().Params(job, now));
}

std::string PrinterText(const model::KOTPrinter& p) { return model::ToJson(p).dump(); }

}  // namespace kot_service

// ---- helpers -----------------------------------------------------------------------

std::vector<std::string> uniqueKOTStrings(const std::vector<std::string>& values) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& v : values)
    if (!v.empty() && seen.insert(v).second) out.push_back(v);
  std::sort(out.begin(), out.end());
  return out;
}

// SHA-256 over the canonical text, so equal values give equal hashes whatever number form they
// were held in.
std::string kotHash(const Json& value) {
  std::string text;
  kot_service::AppendCanonical(value, text);
  return security::Sha256Hex(text);
}

// Identifies what the kitchen has to make, apart from how many. Quantity and Change are blanked
// first, so 2 of a dish added and 1 of it removed share a key; every other field that ToJson
// writes takes part, and a difference there makes it another item.
std::string kotItemKey(const model::KOTItem& item) {
  model::KOTItem keyed = item;
  keyed.Quantity = 0;
  keyed.Change.clear();
  return kotHash(model::ToJson(keyed));
}

model::KOTConfig loadKOTConfig(db::Database& db, int64_t licenseID) {
  // Without a stored row the result keeps its defaults and the given licence. Callers treat
  // revision 0 as "never saved": order saves then queue nothing, and SaveConfig inserts instead of
  // updating.
  model::KOTConfig config;
  config.LicenseID = licenseID;
  db.QueryRow(std::string("SELECT ") + model::kKOTConfigColumns + " FROM kot_configs WHERE license_id = ?", {licenseID},
              [&](const db::Row& r) { config = model::KOTConfigFromRow(r); });
  return config;
}

std::vector<model::KOTPrinter> resolveKOTPrinters(const model::KOTConfig& config, const std::string& productID,
                                                  const std::optional<std::string>& categoryID) {
  // Finds the single route that decides for this product. The narrower scope wins first, then the
  // lower Priority number, then the smaller ID, so the result does not depend on the order of the
  // list. A product route with priority 50 beats a global one with priority 1.
  const model::KOTRoutingRule* best = nullptr;
  int bestRank = 3;
  for (const auto& route : config.Routes) {
    if (!route.IsActive) continue;
    int rank;
    if (route.Scope == "product" && route.ProductID && *route.ProductID == productID) rank = 0;
    else if (route.Scope == "category" && categoryID &&
             std::find(route.CategoryIDs.begin(), route.CategoryIDs.end(), *categoryID) != route.CategoryIDs.end())
      rank = 1;
    else if (route.Scope == "global") rank = 2;
    else continue;
    const bool better = !best || rank < bestRank || (rank == bestRank && route.Priority < best->Priority) ||
                        (rank == bestRank && route.Priority == best->Priority && route.ID < best->ID);
    if (better) {
      best = &route;
      bestRank = rank;
    }
  }
  std::vector<model::KOTPrinter> out;
  // An excluded route wins like any other and means no printing; there is no fall back to a wider
  // route. This is how one product can be kept off the printers that a global route names.
  if (!best || best->Excluded) return out;
  for (const auto& id : best->PrinterIDs)
    for (const auto& p : config.Printers)
      if (p.ID == id) {
        // An inactive printer is skipped without a substitute, so a route whose printers are all
        // switched off leaves the line unrouted.
        if (p.IsActive) out.push_back(p);
        break;
      }
  return out;
}

std::vector<model::KOTItem> aggregateKOTItems(const std::vector<model::KOTItem>& items) {
  // Keyed by item hash, so the output order depends on the items themselves and not on the order
  // they came in.
  std::map<std::string, model::KOTItem> byKey;
  for (const auto& item : items) {
    auto [it, fresh] = byKey.try_emplace(kotItemKey(item), item);
    if (!fresh) it->second.Quantity += item.Quantity;
  }
  std::vector<model::KOTItem> out;
  out.reserve(byKey.size());
  for (auto& [key, item] : byKey) out.push_back(std::move(item));
  return out;
}

std::vector<model::KOTPrintJob> diffKOTDestinations(const std::vector<model::KOTDestination>& previous,
                                                    const std::vector<model::KOTDestination>& next) {
  // Works out what each printer has to be told when an order goes from previous to next. It covers
  // every printer on either side, so one that lost all its lines still gets a ticket. Both lists
  // must hold one item per key in a destination, as aggregateKOTItems leaves them.
  std::map<std::string, const model::KOTDestination*> before, after;
  std::set<std::string> printers;
  for (const auto& d : previous) {
    before[d.Printer.ID] = &d;
    printers.insert(d.Printer.ID);
  }
  for (const auto& d : next) {
    after[d.Printer.ID] = &d;
    printers.insert(d.Printer.ID);
  }

  std::vector<model::KOTPrintJob> jobs;
  for (const auto& printerID : printers) {
    const model::KOTDestination* prev = before.count(printerID) ? before[printerID] : nullptr;
    const model::KOTDestination* now = after.count(printerID) ? after[printerID] : nullptr;
    // When the printer is no longer in the new state, the previous ticket supplies the printer and
    // header for the cancellation. One of the two pointers is set, because the ID came from one of
    // the lists.
    const model::KOTDestination& base = now ? *now : *prev;
    // A header change needs a ticket on both sides. A printer seeing the order for the first time
    // gets the full header anyway.
    const bool headerChanged = prev && now && !kot_service::SameHeader(prev->Ticket, now->Ticket);

    std::map<std::string, int64_t> oldQty, newQty;
    if (prev)
      for (const auto& i : prev->Ticket.Items) oldQty[kotItemKey(i)] += i.Quantity;
    if (now)
      for (const auto& i : now->Ticket.Items) newQty[kotItemKey(i)] += i.Quantity;

    std::map<std::string, model::KOTItem> removals, additions;  // by item key
    if (prev)
      for (const auto& i : prev->Ticket.Items) {
        const std::string key = kotItemKey(i);
        // Only the difference is printed. From 3 to 1 gives a removal of 2, from 3 to 5 gives an
        // addition of 2 below, and an equal quantity gives neither.
        const int64_t gone = i.Quantity - (newQty.count(key) ? newQty[key] : 0);
        if (gone > 0 && !removals.count(key)) {
          model::KOTItem line = i;
          line.Quantity = gone;
          line.Change = "remove";
          removals.emplace(key, std::move(line));
        }
      }
    if (now)
      for (const auto& i : now->Ticket.Items) {
        const std::string key = kotItemKey(i);
        const int64_t added = i.Quantity - (oldQty.count(key) ? oldQty[key] : 0);
        if (added > 0 && !additions.count(key)) {
          model::KOTItem line = i;
          line.Quantity = added;
          line.Change = "add";
          additions.emplace(key, std::move(line));
        }
      }
    // Nothing new for this printer, so it gets no ticket, even if the same save changed lines on
    // another printer.
    if (removals.empty() && additions.empty() && !headerChanged) continue;

    model::KOTPrintJob job;
    job.PrinterID = printerID;
    job.Printer = base.Printer;
    job.Ticket = kot_service::HeaderOf(base.Ticket);
    // Removals come before additions, so a replaced dish reads as "take this off" and then "make
    // that".
    for (auto& [k, line] : removals) job.Ticket.Items.push_back(line);
    for (auto& [k, line] : additions) job.Ticket.Items.push_back(line);
    if (headerChanged)
      job.Ticket.Instruction = job.Ticket.Items.empty() ? "Order details updated. No additional items to prepare."
                                                        : "Order details updated.";
    // A printer without an earlier ticket gets a new one. Any addition, or a header change alone,
    // makes it a change; a job with removals and no additions is a cancel, even when other lines
    // of the order remain.
    if (!prev) job.Kind = model::kKOTJobKindNew;
    else if (!additions.empty() || removals.empty()) job.Kind = model::kKOTJobKindChange;
    else job.Kind = model::kKOTJobKindCancel;
    jobs.push_back(std::move(job));
  }
  return jobs;
}

// Loads the order with its lines and builds its destinations without storing anything. With
// previous null, every line is routed by the current rules.
KOTDestinations buildKOTDestinationsWithStateTx(db::Database& tx, int64_t licenseID, const model::KOTConfig& config,
                                                const model::KOTOrderState* previous, const std::string& orderID) {
  KitchenOrder order = LoadKitchenOrderHeadTx(tx, licenseID, orderID);
  LoadKitchenOrderLinesTx(tx, licenseID, order);
  return kot_service::BuildDestinations(config, previous, order);
}

// ---- configuration -------------------------------------------------------------------

model::KOTConfig KOTService::GetConfig() { return loadKOTConfig(*db_, kot_service::ActiveKitchenLicenseID()); }

// Checks the configuration and normalises it in place: names, addresses and printer references are
// trimmed, zero values get defaults and ID lists are sorted. The caller stores the changed object,
// so this must run before it is saved.
void KOTService::validateKOTConfigTx(model::KOTConfig& config) {
  if (config.Revision < 0 || config.Printers.size() > kot_service::kMaxPrinters ||
      config.Routes.size() > kot_service::kMaxRoutes)
    Invalid("invalid KOT configuration size or revision");

  std::set<std::string> printerIDs;
  for (auto& p : config.Printers) {
    p.Name = Trim(p.Name);
    p.Address = Trim(p.Address);
    // Printer IDs are refused rather than trimmed when they have outer spaces, since routes, jobs
    // and order states refer to them by exact text.
    if (!kot_service::IsCleanID(p.ID, kot_service::kMaxIDBytes) || printerIDs.count(p.ID) || p.Name.empty() ||
        p.Name.size() > kot_service::kMaxNameBytes || p.Address.size() > kot_service::kMaxAddressBytes)
      Invalid("each KOT printer requires a unique ID and name");
    printerIDs.insert(p.ID);
    if (p.ConnectionType != "usb" && p.ConnectionType != "system" && p.ConnectionType != "network" &&
        p.ConnectionType != "bluetooth")
      Invalid("invalid KOT printer connection type");
    // Zero means "not given" and takes the default. The range check follows, so a negative value
    // is still refused.
    if (p.Port == 0) p.Port = 9100;
    if (p.PaperWidth == 0) p.PaperWidth = 80;
    if (p.Copies == 0) p.Copies = 1;
    if (p.Port < 1 || p.Port > 65535 || (p.PaperWidth != 58 && p.PaperWidth != 80) || p.Copies < 1 || p.Copies > 10)
      Invalid("invalid KOT printer port, width or copies");
    if (p.ConnectionType == "network" && !kot_service::IsHostOrIP(p.Address))
      Invalid("KOT network printer address must be a host name or IP address");
  }

  std::set<std::string> routeIDs;
  for (auto& r : config.Routes) {
    r.Name = Trim(r.Name);
    if (!kot_service::IsCleanID(r.ID, kot_service::kMaxIDBytes) || routeIDs.count(r.ID) ||
        r.Name.size() > kot_service::kMaxNameBytes || r.CategoryIDs.size() > kot_service::kMaxRouteCategories ||
        r.PrinterIDs.size() > kot_service::kMaxRoutePrinters)
      Invalid("each KOT route requires a unique ID");
    routeIDs.insert(r.ID);
    if (r.Excluded && !r.PrinterIDs.empty()) Invalid("excluded KOT routes cannot have printers");
    // Blank entries count as no printer: a route that is not excluded must keep at least one
    // printer once its list is normalised, or it would swallow its lines for good.
    for (auto& id : r.PrinterIDs) id = Trim(id);
    r.PrinterIDs = uniqueKOTStrings(r.PrinterIDs);
    r.CategoryIDs = uniqueKOTStrings(r.CategoryIDs);
    if (!r.Excluded && r.PrinterIDs.empty()) Invalid("KOT route must select a printer or exclude printing");
    for (const auto& id : r.PrinterIDs)
      if (!printerIDs.count(id)) Invalid("KOT route references unknown printer " + Quote(id));

    if (r.Scope == "global") {
      // Each scope may carry only its own kind of selection, so a route cannot hold products or
      // categories that resolveKOTPrinters would silently ignore.
      if (r.ProductID || !r.CategoryIDs.empty()) Invalid("global KOT route cannot select products or categories");
    } else if (r.Scope == "product") {
      if (!r.ProductID || !kot_service::IsCleanID(*r.ProductID, kot_service::kMaxIDBytes) || !r.CategoryIDs.empty())
        Invalid("product KOT route requires one product only");
      const int64_t live = db_->QueryInt("SELECT COUNT(*) FROM products WHERE license_id = ? AND id = ? AND deleted_at IS NULL",
                                         {config.LicenseID, *r.ProductID})
                               .value_or(0);
      if (live != 1) Invalid("KOT route product does not exist in this license");
    } else if (r.Scope == "category") {
      if (r.ProductID || r.CategoryIDs.empty()) Invalid("category KOT route requires categories only");
      // Builds one placeholder per category, so IDs are bound and never pasted into the SQL. Two
      // categories give "?, ?". The list is not empty here, as the check above made sure.
      std::string marks;
      db::Params params{config.LicenseID};
      for (const auto& id : r.CategoryIDs) {
        marks += marks.empty() ? "?" : ", ?";
        params.emplace_back(id);
      }
      const int64_t live =
          db_->QueryInt("SELECT COUNT(*) FROM categories WHERE license_id = ? AND deleted_at IS NULL AND id IN (" + marks + ")",
                        params)
              .value_or(0);
      // The count can be compared with the list size because uniqueKOTStrings has removed
      // duplicates; "a" listed twice would otherwise count 1 against 2.
      if (live != static_cast<int64_t>(r.CategoryIDs.size())) Invalid("KOT route category does not exist in this license");
    } else {
      Invalid("invalid KOT route scope");
    }
  }
}

void KOTService::saveKOTConfigTx(model::KOTConfig& config) {
  validateKOTConfigTx(config);
  const model::KOTConfig stored = loadKOTConfig(*db_, config.LicenseID);
  // The client must send the revision it loaded, or 0 for a first save. If someone else has saved
  // since, the edit is refused instead of overwriting theirs.
  if (stored.Revision != config.Revision) throw KOTStateChanged();
  const Time now = clock_.Now();

  if (stored.Revision == 0) {
    config.Revision = 1;
    config.CreatedAt = now;
    config.UpdatedAt = now;
    db_->Exec(model::kKOTConfigInsert, model::KOTConfigParams(config, clock_.Now()));

    // Orders already open hold lines the kitchen has most likely made by hand: record what
    // they hold now, without printing it, so that only their later changes print.
    std::vector<std::string> open;
    // In SQLite a unary plus keeps a column from being used with an index, which leaves status as
    // the term an index can serve. The IDs are collected first and the states written afterwards,
    // so no writes happen while this query is being read.
    db_->Query("SELECT id FROM orders WHERE +license_id = ? AND status IN (?, ?) AND +deleted_at IS NULL ORDER BY rowid",
               {config.LicenseID, model::kOrderStatusOpen, model::kOrderStatusInProgress},
               [&](const db::Row& r) { open.push_back(r.Text(0)); });
    for (const auto& orderID : open) {
      // Previous is null, so lines are routed by the configuration just saved. Only the state is
      // stored, without jobs; the next save of the order is compared with it and prints just the
      // difference.
      KOTDestinations built = buildKOTDestinationsWithStateTx(*db_, config.LicenseID, config, nullptr, orderID);
      std::optional<model::KOTOrderState> state = kot_service::LoadOrderStateTx(*db_, config.LicenseID, orderID);
      const bool fresh = !state;
      if (fresh) {
        state.emplace();
        state->LicenseID = config.LicenseID;
        state->OrderID = orderID;
      }
      state->Revision += 1;
      state->Destinations = std::move(built.Destinations);
      state->UnroutedKeys = std::move(built.UnroutedKeys);
      kot_service::StoreOrderStateTx(*db_, *state, fresh, now);
    }
    return;
  }

  // The creation time must stay that of the first save, because syncKOTJobsForOrderTx uses it to
  // tell orders older than kitchen printing from newer ones.
  config.CreatedAt = stored.CreatedAt;
  config.Revision = config.Revision + 1;
  const auto params = model::KOTConfigParams(config, clock_.Now());
  // params: license_id, revision, printers, routes, created_at, updated_at
  const int64_t changed = db_->Exec(
      "UPDATE kot_configs SET revision = ?, printers = ?, routes = ?, updated_at = ? WHERE license_id = ? AND revision = ?",
      {config.Revision, params[2], params[3], now, config.LicenseID, stored.Revision});
  if (changed != 1) throw KOTStateChanged();
  // Reads the row back so that the caller gets exactly what is stored, including the new revision
  // it needs for its next edit.
  config = loadKOTConfig(*db_, config.LicenseID);
}

void KOTService::SaveConfig(model::KOTConfig& config) {
  // Overwrites whatever licence the caller put in the configuration with the configured account's.
  config.LicenseID = kot_service::ActiveKitchenLicenseID();
  db_->WithTx([&] { saveKOTConfigTx(config); });
}

// ---- jobs from orders ----------------------------------------------------------------

void KOTService::syncKOTJobsForOrderTx(db::Database& tx, int64_t licenseID, const std::string& orderID) {
  // A shop that never set up kitchen printing pays one read per save, nothing more.
  const model::KOTConfig config = loadKOTConfig(tx, licenseID);
  if (config.Revision == 0) return;
  KitchenOrder order = LoadKitchenOrderHeadTx(tx, licenseID, orderID);
  // Orders that came in as financial commits from a companion device never print here.
  if (order.FinancialCommitID && !order.FinancialCommitID->empty()) return;
  LoadKitchenOrderLinesTx(tx, licenseID, order);

  std::optional<model::KOTOrderState> state = kot_service::LoadOrderStateTx(tx, licenseID, orderID);
  const bool fresh = !state;
  // An order older than the configuration was settled by hand before printing began.
  const bool printJobs = !fresh || order.CreatedAt >= config.CreatedAt;
  if (fresh) {
    state.emplace();
    state->LicenseID = licenseID;
    state->OrderID = orderID;
  }

  // On a first save previous is null, so routes are chosen afresh; later the stored state keeps
  // lines on the printers they had.
  KOTDestinations built = kot_service::BuildDestinations(config, fresh ? nullptr : &*state, order);
  // A save that changes nothing the kitchen sees ends here, with no new revision and no jobs. A
  // fresh state is stored even when it is empty, so that the next save counts as a later change.
  if (!fresh && kot_service::JsonText(built.Destinations) == kot_service::JsonText(state->Destinations) &&
      built.UnroutedKeys == state->UnroutedKeys)
    return;

  state->Revision += 1;
  const Time now = clock_.Now();
  if (printJobs) {
    // Jobs are made from the old state, so this must run before the state takes over the new
    // destinations below.
    for (auto& job : diffKOTDestinations(state->Destinations, built.Destinations)) {
      auto configured = std::find_if(config.Printers.begin(), config.Printers.end(),
                                     [&](const model::KOTPrinter& p) { return p.ID == job.PrinterID; });
      if (configured != config.Printers.end()) {
        if (!configured->IsActive) continue;  // a switched-off printer gets nothing
        // The job carries the printer's current settings, not those recorded when the line was
        // first routed. A printer deleted from the configuration keeps the recorded ones. A
        // skipped inactive printer still has its state advanced below, so the skipped change is
        // not queued later.
        job.Printer = *configured;
      }
      job.LicenseID = licenseID;
      job.OrderID = orderID;
      // The state revision orders the jobs of one order, and ClaimJobs holds back a higher
      // sequence until the lower ones are settled.
      job.Sequence = state->Revision;
      job.Status = model::kKOTJobStatusPending;
      // One key per printer and state revision, for example "order:7:o1:3:p1" for licence 7, order
      // o1, revision 3 and printer p1.
      job.IdempotencyKey = "order:" + std::to_string(licenseID) + ":" + orderID + ":" + std::to_string(state->Revision) +
                           ":" + job.PrinterID;
      kot_service::InsertJobTx(tx, job, now);
    }
  }
  state->Destinations = std::move(built.Destinations);
  state->UnroutedKeys = std::move(built.UnroutedKeys);
  kot_service::StoreOrderStateTx(tx, *state, fresh, now);
}

// ---- the queue -----------------------------------------------------------------------

void KOTService::expireKOTLeases(int64_t licenseID) {
  // A job whose lease ran out becomes unknown, not pending, because the worker may have printed it
  // before going silent and a second try could make the kitchen cook twice. The worker and lease
  // token stay on the row, so a late report from that worker can still settle it through
  // CompleteJob.
  const Time now = clock_.Now();
  db_->Exec("UPDATE kot_print_jobs SET status = ?, error = ?, updated_at = ? "
            "WHERE license_id = ? AND status = ? AND lease_expires_at <= ?",
            {model::kKOTJobStatusUnknown, kKOTLeaseExpired, now, licenseID, model::kKOTJobStatusLeased, now});
}

model::KOTPrinter KOTService::currentKOTPrinterTx(int64_t licenseID, const model::KOTPrinter& snapshot) {
  // Gives a retried or reprinted job the printer's present settings, so a corrected address takes
  // effect. A switched-off printer is refused here, where the order save merely skips it.
  const model::KOTConfig config = loadKOTConfig(*db_, licenseID);
  for (const auto& p : config.Printers)
    if (p.ID == snapshot.ID) {
      if (!p.IsActive) Invalid(kKOTPrinterInactive);
      return p;
    }
  return snapshot;  // removed from the configuration: the job keeps the printer it recorded
}

std::vector<model::KOTPrintJob> KOTService::ListJobs(const std::string& status, int64_t limit) {
  const int64_t licenseID = kot_service::ActiveKitchenLicenseID();
  if (!status.empty() && !kot_service::IsJobStatus(status)) Invalid("invalid KOT job status");
  // Runs before the read so that jobs with a lapsed lease are listed as unknown. Listing therefore
  // writes to the database.
  expireKOTLeases(licenseID);
  // A limit of 0 or less becomes 100, and 700 becomes 500.
  if (limit <= 0) limit = kot_service::kDefaultListLimit;
  if (limit > kot_service::kMaxListLimit) limit = kot_service::kMaxListLimit;
  std::string sql = std::string("SELECT ") + model::kKOTPrintJobColumns + " FROM kot_print_jobs WHERE license_id = ?";
  db::Params params{licenseID};
  if (!status.empty()) {
    sql += " AND status = ?";
    params.emplace_back(status);
  }
  sql += " ORDER BY created_at DESC, id DESC LIMIT ?";
  params.emplace_back(limit);
  std::vector<model::KOTPrintJob> jobs;
  db_->Query(sql, params, [&](const db::Row& r) { jobs.push_back(model::KOTPrintJobFromRow(r)); });
  return jobs;
}

std::vector<model::KOTPrintJob> KOTService::ClaimJobs(const std::string& workerID,
                                                      const std::vector<std::string>& printerIDs, int64_t limit) {
  const int64_t licenseID = kot_service::ActiveKitchenLicenseID();
  if (!kot_service::IsCleanID(workerID, kot_service::kMaxIDBytes) || printerIDs.empty() ||
      printerIDs.size() > kot_service::kMaxClaimPrinters)
    Invalid("worker ID and supported printer IDs are required");
  // Duplicates are dropped so that a printer listed twice yields one candidate. A list of empty
  // strings passes the check above and is caught by the next one.
  const std::vector<std::string> printers = uniqueKOTStrings(printerIDs);
  if (printers.empty()) Invalid("supported printer IDs are required");
  limit = std::clamp<int64_t>(limit, 1, kot_service::kMaxClaimLimit);

  return db_->WithTx([&] {
    // Must come before the search: a lapsed lease still marked leased would keep its printer
    // blocked for every order.
    expireKOTLeases(licenseID);
    struct Candidate {
      std::string ID;
      std::string CreatedAt;
    };
    std::vector<Candidate> candidates;
    // At most one job per printer is picked in a claim. A failed or unknown job holds back later
    // jobs of the same order on that printer until staff deal with it, so a cancellation cannot
    // print ahead of the ticket it cancels; other orders carry on.
    for (const auto& printerID : printers) {
      // The oldest pending job of this printer, unless the printer already has a job out, or
      // an earlier job of the same order on this printer is not settled yet.
      db_->QueryRow(
          "SELECT j.id, j.created_at FROM kot_print_jobs j "
          "WHERE j.license_id = ? AND j.printer_id = ? AND j.status = 'pending' "
          "AND NOT EXISTS (SELECT 1 FROM kot_print_jobs l WHERE l.license_id = j.license_id "
          "  AND l.printer_id = j.printer_id AND l.status = 'leased') "
          "AND NOT EXISTS (SELECT 1 FROM kot_print_jobs e WHERE e.license_id = j.license_id "
          "  AND e.printer_id = j.printer_id AND e.order_id = j.order_id "
          "  AND e.status IN ('pending', 'leased', 'failed', 'unknown') AND e.id <> j.id "
          "  AND (e.sequence < j.sequence OR (e.sequence = j.sequence AND e.created_at < j.created_at))) "
          "ORDER BY j.created_at, j.id LIMIT 1",
          {licenseID, printerID}, [&](const db::Row& r) { candidates.push_back({r.Text(0), r.Text(1)}); });
    }
    // The candidates arrive in printer ID order. Sorting by age makes the limit favour the oldest
    // jobs; otherwise printers with late IDs could be passed over at every claim. The ID breaks
    // ties.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
      return a.CreatedAt != b.CreatedAt ? a.CreatedAt < b.CreatedAt : a.ID < b.ID;
    });

    std::vector<model::KOTPrintJob> leased;
    const Time now = clock_.Now();
    for (const auto& c : candidates) {
      if (static_cast<int64_t>(leased.size()) >= limit) break;
      // Takes the job only if it is still pending. Each claim writes a new lease token, so a
      // report that belongs to an earlier lease of the same job no longer matches, even from the
      // same worker.
      const int64_t changed = db_->Exec(
          "UPDATE kot_print_jobs SET status = ?, worker_id = ?, lease_token = ?, lease_expires_at = ?, "
          "attempts = attempts + 1, error = '', updated_at = ? WHERE license_id = ? AND id = ? AND status = ?",
          {model::kKOTJobStatusLeased, workerID, NewUUID(), now + kKOTLeaseLength, now, licenseID, c.ID,
           model::kKOTJobStatusPending});
      if (changed == 1) leased.push_back(kot_service::ReadJobTx(*db_, licenseID, c.ID));
    }
    return leased;
  });
}

model::KOTPrintJob KOTService::CompleteJob(const std::string& jobID, const std::string& workerID,
                                           const std::string& leaseToken, const std::string& status,
                                           const std::string& errorText) {
  const int64_t licenseID = kot_service::ActiveKitchenLicenseID();
  if (status != model::kKOTJobStatusPrinted && status != model::kKOTJobStatusFailed &&
      status != model::kKOTJobStatusUnknown && status != "released")
    Invalid("completion status must be printed, failed, unknown or released");
  // The token must not be blank, since a job that was released or retried has an empty one stored.
  if (!kot_service::IsCleanID(workerID, kot_service::kMaxIDBytes) || TrimView(leaseToken).empty())
    Invalid("worker ID and lease token are required");
  const std::string error = kot_service::CutBytes(errorText, kot_service::kMaxErrorBytes);

  return db_->WithTx([&] {
    model::KOTPrintJob job = kot_service::ReadJobTx(*db_, licenseID, jobID);
    // Worker and token must both match the current lease. After a release or retry both are blank,
    // so a late report from the former holder is refused.
    if (job.WorkerID != workerID || job.LeaseToken != leaseToken) throw KOTStateChanged();
    // Lets a worker resend its report when the first answer was lost. It works because the update
    // for a finished job leaves the worker and token in place.
    if (job.Status == status) return job;  // a repeated report
    // Unknown is accepted as well as leased, so a worker that was merely slow can still say what
    // happened after its lease ran out.
    if (job.Status != model::kKOTJobStatusLeased && job.Status != model::kKOTJobStatusUnknown) throw KOTStateChanged();
    const Time now = clock_.Now();
    int64_t changed;
    if (status == "released") {
      // Hands the job back for another claim and clears the lease. The attempts count stays as it
      // is, so a released claim still counts as one.
      changed = db_->Exec(
          "UPDATE kot_print_jobs SET status = ?, worker_id = '', lease_token = '', lease_expires_at = NULL, error = ?, "
          "updated_at = ? WHERE license_id = ? AND id = ? AND lease_token = ? AND status IN ('leased', 'unknown')",
          {model::kKOTJobStatusPending, error, now, licenseID, jobID, leaseToken});
    } else {
      changed = db_->Exec(
          "UPDATE kot_print_jobs SET status = ?, error = ?, completed_at = ?, updated_at = ? "
          "WHERE license_id = ? AND id = ? AND lease_token = ? AND status IN ('leased', 'unknown')",
          {status, error, now, now, licenseID, jobID, leaseToken});
    }
    if (changed != 1) throw KOTStateChanged();
    return kot_service::ReadJobTx(*db_, licenseID, jobID);
  });
}

model::KOTPrintJob KOTService::RetryJob(const std::string& jobID, const std::string& reasonText,
                                        const std::string& staffID) {
  const int64_t licenseID = kot_service::ActiveKitchenLicenseID();
  const std::string reason = Trim(reasonText);
  if (reason.empty() || TextLength(reason) > kot_service::kMaxReasonLength)
    Invalid("retry reason is required (maximum 1000 characters)");
  return db_->WithTx([&] {
    // Makes a job with a lapsed lease unknown first, so it can be retried without waiting for
    // another call to expire it.
    expireKOTLeases(licenseID);
    model::KOTPrintJob job = kot_service::ReadJobTx(*db_, licenseID, jobID);
    // Only failed and unknown jobs can go back to the queue. A printed job has to go through
    // ReprintJob, which makes a separate copy.
    if (job.Status != model::kKOTJobStatusFailed && job.Status != model::kKOTJobStatusUnknown) throw KOTStateChanged();
    const model::KOTPrinter printer = currentKOTPrinterTx(licenseID, job.Printer);
    // Clearing the token shuts out the earlier worker's late report. The WHERE clause repeats the
    // status and token just read, with COALESCE so that a null token compares as an empty one.
    const int64_t changed = db_->Exec(
        "UPDATE kot_print_jobs SET status = ?, lease_expires_at = NULL, completed_at = NULL, worker_id = '', "
        "lease_token = '', reason = ?, requested_by = ?, printer = ?, updated_at = ? "
        "WHERE license_id = ? AND id = ? AND status = ? AND COALESCE(lease_token, '') = ?",
        {model::kKOTJobStatusPending, reason, staffID, kot_service::PrinterText(printer), clock_.Now(), licenseID,
         jobID, job.Status, job.LeaseToken});
    if (changed != 1) throw KOTStateChanged();
    return kot_service::ReadJobTx(*db_, licenseID, jobID);
  });
}

model::KOTPrintJob KOTService::ResolveJob(const std::string& jobID, const std::string& reasonText,
                                          const std::string& staffID) {
  const int64_t licenseID = kot_service::ActiveKitchenLicenseID();
  const std::string reason = Trim(reasonText);
  if (reason.empty() || TextLength(reason) > kot_service::kMaxReasonLength)
    Invalid("verification reason is required (maximum 1000 characters)");
  return db_->WithTx([&] {
    expireKOTLeases(licenseID);
    model::KOTPrintJob job = kot_service::ReadJobTx(*db_, licenseID, jobID);
    // Resolving is for jobs whose outcome nobody reported: someone looked and confirms the ticket
    // was printed. A failed job has to be retried instead.
    if (job.Status != model::kKOTJobStatusUnknown) throw KOTStateChanged();
    const Time now = clock_.Now();
    // Marking the job printed also lets later jobs of the same order on this printer be claimed.
    // The lease token is kept, so a late "printed" report from the worker is taken as a repeat,
    // while a late "failed" is refused.
    const int64_t changed = db_->Exec(
        "UPDATE kot_print_jobs SET status = ?, reason = ?, requested_by = ?, error = '', completed_at = ?, updated_at = ? "
        "WHERE license_id = ? AND id = ? AND status = ?",
        {model::kKOTJobStatusPrinted, reason, staffID, now, now, licenseID, jobID, model::kKOTJobStatusUnknown});
    if (changed != 1) throw KOTStateChanged();
    return kot_service::ReadJobTx(*db_, licenseID, jobID);
  });
}

model::KOTPrintJob KOTService::ReprintJob(const std::string& jobID, const std::string& reasonText,
                                          const std::string& idempotencyKey, const std::string& staffID) {
  const int64_t licenseID = kot_service::ActiveKitchenLicenseID();
  const std::string reason = Trim(reasonText);
  if (reason.empty() || reason.size() > kot_service::kMaxReasonLength ||
      !kot_service::IsCleanID(idempotencyKey, kot_service::kMaxIDBytes))
    Invalid("reprint reason and idempotency key are required");
  // The job ID is part of the hash, so a client may use the same key for two different jobs and
  // get two reprints. The prefix keeps these keys apart from the "order:" keys of order saves.
  const std::string key = "reprint:" + kotHash(Json::array({licenseID, jobID, idempotencyKey}));

  return db_->WithTx([&] {
    // A repeated request returns the copy made the first time, so a double tap or resend prints
    // once. The same key with another reason is a different request and is refused.
    std::optional<model::KOTPrintJob> earlier;
    db_->QueryRow(std::string("SELECT ") + model::kKOTPrintJobColumns +
                      " FROM kot_print_jobs WHERE license_id = ? AND idempotency_key = ?",
                  {licenseID, key}, [&](const db::Row& r) { earlier = model::KOTPrintJobFromRow(r); });
    if (earlier) {
      if (earlier->Reason != reason) throw KOTStateChanged();
      return std::move(*earlier);
    }
    const model::KOTPrintJob original = kot_service::ReadJobTx(*db_, licenseID, jobID);
    if (original.Status != model::kKOTJobStatusPrinted)
      Invalid("only a confirmed printed job can be reprinted; retry failed or unknown jobs instead");
    model::KOTPrintJob copy;
    copy.LicenseID = licenseID;
    copy.OrderID = original.OrderID;
    copy.PrinterID = original.PrinterID;
    // Keeps the original's place in the order. While the copy is unsettled, jobs of that order
    // with a higher sequence on this printer wait for it.
    copy.Sequence = original.Sequence;
    copy.IdempotencyKey = key;
    copy.Kind = model::kKOTJobKindReprint;
    copy.Status = model::kKOTJobStatusPending;
    copy.Printer = currentKOTPrinterTx(licenseID, original.Printer);
    // Reprints the ticket as it was recorded, not the order as it stands now, so a copy of a
    // change ticket again shows only that change.
    copy.Ticket = original.Ticket;
    copy.OriginalJobID = original.ID;
    copy.Reason = reason;
    copy.RequestedBy = staffID;
    kot_service::InsertJobTx(*db_, copy, clock_.Now());
    return kot_service::ReadJobTx(*db_, licenseID, copy.ID);
  });
}

}  // namespace pos::service
