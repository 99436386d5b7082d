// Kitchen tickets (kept in step with order lines), stations and routing rules.
#include "service/kitchen/kitchen_service.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "config/store.h"
#include "model/order.h"
#include "model/record.h"
#include "service/kitchen/kitchen_order.h"
#include "service/limits.h"
#include "util/strings.h"

namespace pos::service {

const char* const kKitchenInvalidTicketStatus = "invalid ticket status";
const char* const kKitchenTicketBackwards = "ticket cannot return to an earlier or finished status";
// Raised both when the caller's expected revision is stale and when the guarded update finds no
// row to change.
const char* const kKitchenTicketChanged = "ticket changed; refresh the display and try again";
const char* const kKitchenDisplayAccess = "display access expired or was revoked; pair this display again";
const char* const kKitchenTooManyCodes = "too many wrong codes; wait a minute and try again";
const char* const kKitchenWrongCode = "that code didn't work; check the code on the POS and try again";
const char* const kKitchenNoStationChosen = "choose which station this screen shows on the POS first";
const char* const kKitchenRevisionRequired = "ticket revision is required";
const char* const kKitchenDisplayStatuses = "displays can mark tickets preparing, ready or served";
const char* const kKitchenChooseActiveStation = "choose an active station from this POS";

namespace kitchen_tickets {

using model::KitchenTicket;

// Callers run this check before ranking a requested status, because TicketStatusRank gives 3 to
// any text it does not recognise.
bool IsTicketStatus(const std::string& s) {
  return s == model::kKitchenTicketStatusNew || s == model::kKitchenTicketStatusPreparing ||
         s == model::kKitchenTicketStatusReady || s == model::kKitchenTicketStatusServed ||
         s == model::kKitchenTicketStatusCancelled;
}

// The place of a status on the way through the kitchen; served and cancelled both end it.
int TicketStatusRank(const std::string& s) {
  if (s == model::kKitchenTicketStatusNew) return 0;
  if (s == model::kKitchenTicketStatusPreparing) return 1;
  if (s == model::kKitchenTicketStatusReady) return 2;
  return 3;
}

// A status request cannot move a ticket out of these two. The order sync can: it revives a
// cancelled ticket whose line is owed again, and reopens a served one whose quantity grows.
bool TicketFinished(const std::string& s) {
  return s == model::kKitchenTicketStatusServed || s == model::kKitchenTicketStatusCancelled;
}

// Ready and served tickets have made everything; served ones have handed everything over; what
// was served was made, and nothing counts beyond the quantity.
// What was served was made, and nothing counts beyond the quantity.
void ClampTicketQuantities(KitchenTicket& t) {
  // Served is limited first because it is the lower bound for prepared. With quantity 2, prepared
  // 5 and served 3, served becomes 2 and then prepared becomes 2. The max calls keep each upper
  // bound from falling below its lower bound, which std::clamp requires, even for a negative
  // quantity.
  t.ServedQuantity = std::clamp<int64_t>(t.ServedQuantity, 0, std::max<int64_t>(t.Quantity, 0));
  t.PreparedQuantity = std::clamp<int64_t>(t.PreparedQuantity, t.ServedQuantity, std::max(t.Quantity, t.ServedQuantity));
}

// The status outranks the stored counts: a ready ticket for 3 with 0 recorded as prepared is read
// as 3 prepared. Call it while Status and Quantity still belong together, before either is
// changed.
void NormalizeTicketQuantities(KitchenTicket& t) {
  if (t.Status == model::kKitchenTicketStatusReady || t.Status == model::kKitchenTicketStatusServed)
    t.PreparedQuantity = t.Quantity;
  if (t.Status == model::kKitchenTicketStatusServed) t.ServedQuantity = t.Quantity;
  ClampTicketQuantities(t);
}

// Gives two add-on lists a form that can be compared as text. The order counts: the same add-ons
// in another sequence give a different text.
std::string TicketAddonsText(const std::vector<model::KitchenTicketAddon>& addons) {
  Json list = Json::array();
  for (const auto& a : addons) list.push_back(model::ToJson(a));
  return list.dump();
}

// Ends in a space so that callers can append their WHERE clause directly.
const std::string& SelectTickets() {
  static const std::string sql = std::string("SELECT ") + model::kKitchenTicketColumns + " FROM kitchen_tickets ";
  return sql;
}

void WriteTicket(db::Database& tx, const KitchenTicket& t) {
  static const std::string sql = model::KitchenTicketRecord().Update();
  tx.Exec(sql, model::KitchenTicketRecord().UpdateParams(t));
}

// The active routing rules, best first among equals, and the active stations, read once per
// order change for the lines that need a station.
struct KitchenRouting {
  std::vector<model::KitchenRoutingRule> Rules;
  std::unordered_set<std::string> ActiveStations;

  // The station of the most specific rule that matches the line's product (product, then
  // category, then a rule for everything); none for an excluded winner, a winner whose station
  // is not active, or a product no longer in the catalogue.
  std::string StationFor(const KitchenOrderLine& line) const {
    // This comes before the rules, so even a rule for everything cannot route a product that has
    // left the catalogue.
    if (!line.ProductListed) return {};
    const model::KitchenRoutingRule* winner = nullptr;
    // Starting at 0 means a rule that does not match can never win. The strict comparison below
    // keeps the first of equal scores, so priority decides only between rules of the same kind: a
    // product rule with priority 50 (score 3) beats a rule for everything with priority 1 (score
    // 1).
    int best = 0;
    for (const auto& rule : Rules) {
      int score = 0;
      const bool hasProduct = rule.ProductID && !rule.ProductID->empty();
      const bool hasCategory = rule.CategoryID && !rule.CategoryID->empty();
      // A rule that names a product is judged on the product alone; when that differs it scores 0
      // and its categories are not looked at.
      if (hasProduct) {
        score = *rule.ProductID == line.ProductID ? 3 : 0;
      } else if (hasCategory || !rule.CategoryIDs.empty()) {
        const auto& category = line.CategoryID;
        const bool matches = category && ((hasCategory && *rule.CategoryID == *category) ||
                                          std::find(rule.CategoryIDs.begin(), rule.CategoryIDs.end(), *category) !=
                                              rule.CategoryIDs.end());
        score = matches ? 2 : 0;
      } else {
        score = 1;
      }
      if (score > best) {
        best = score;
        winner = &rule;
      }
    }
    // There is no fallback to the runner-up. If an excluded product rule wins over a category rule
    // with an active station, the line still goes nowhere, which is how one product is kept out of
    // a routed category.
    if (!winner || winner->Excluded || !ActiveStations.count(winner->StationID)) return {};
    return winner->StationID;
  }
};

// The sort order is part of the routing result, since StationFor keeps the first rule among equal
// scores. Creation time and ID settle equal priorities, so the same rules give the same station on
// each read.
KitchenRouting LoadKitchenRoutingTx(db::Database& tx, int64_t licenseID) {
  static const std::string rulesSQL = std::string("SELECT ") + model::kKitchenRoutingRuleColumns +
                                      " FROM kitchen_routing_rules WHERE license_id = ? AND is_active = 1 AND "
                                      "deleted_at IS NULL ORDER BY priority ASC, created_at ASC, id ASC";
  KitchenRouting routing;
  tx.Query(rulesSQL, {licenseID},
           [&](const db::Row& r) { routing.Rules.push_back(model::KitchenRoutingRuleFromRow(r)); });
  tx.Query("SELECT id FROM kitchen_stations WHERE license_id = ? AND is_active = 1 AND deleted_at IS NULL",
           {licenseID}, [&](const db::Row& r) { routing.ActiveStations.insert(r.Text(0)); });
  return routing;
}

// The account's stations that are not deleted, by id, to attach to what names them.
std::unordered_map<std::string, std::shared_ptr<model::KitchenStation>> StationsByID(db::Database& db,
                                                                                     int64_t license) {
  static const std::string sql = std::string("SELECT ") + model::kKitchenStationColumns +
                                 " FROM kitchen_stations WHERE license_id = ? AND deleted_at IS NULL";
  // Inactive stations are included, so a ticket or rule that names one still shows it. The
  // pointers are shared: tickets of the same station in one result point at one object.
  std::unordered_map<std::string, std::shared_ptr<model::KitchenStation>> stations;
  db.Query(sql, {license}, [&](const db::Row& r) {
    auto s = std::make_shared<model::KitchenStation>(model::KitchenStationFromRow(r));
    // The key is a copy, so the station keeps its own ID when the key string is moved into the
    // map.
    std::string id = s->ID;
    stations.emplace(std::move(id), std::move(s));
  });
  return stations;
}

std::string QuantityNote(int64_t from, int64_t to) {
  return "Quantity changed from " + std::to_string(from) + " to " + std::to_string(to);
}

// Expects text that is already trimmed, so a name of blanks counts as length 0 and is refused.
// Both ends are allowed: with most at 120, a name of 120 passes and one of 121 does not.
bool ValidKitchenName(const std::string& trimmed, size_t most) {
  const size_t n = TextLength(trimmed);
  return n >= 1 && n <= most;
}

// The station's other fields: the name has its own rule and message.
void CheckStationFields(const model::KitchenStation& station) {
  CheckTextLength("description", station.Description, kMaxNoteLength);
  CheckTextLength("color", station.Color, kMaxCodeLength);
  CheckWithin("displayOrder", station.DisplayOrder, kMaxDisplayOrder);
}

// Folds missing and blank text into one absent value, so later checks need only ask whether the
// optional is set.
std::optional<std::string> TrimmedOrAbsent(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  std::string t = Trim(*s);
  if (t.empty()) return std::nullopt;
  return t;
}

}  // namespace kitchen_tickets

// A missing job sync is replaced by NoKotJobSync, so the sync methods can call jobs_ without
// testing it.
KDSService::KDSService(std::shared_ptr<db::Database> db, const TimeSource& clock, std::shared_ptr<KotJobSync> jobs)
    : db_(std::move(db)),
      clock_(clock),
      jobs_(jobs ? std::move(jobs) : std::make_shared<NoKotJobSync>()),
      pairFailures_(clock, std::chrono::seconds(60)) {}

int64_t KDSService::activeKitchenLicenseID() const { return config::RequireLicenseID(); }

// ---- the order engine's kitchen outputs ---------------------------------------------------

void KDSService::syncKitchenOutputsForOrderTx(db::Database& tx, int64_t licenseID, const std::string& orderID) {
  syncKitchenTicketsForOrderTx(tx, licenseID, orderID);
  jobs_->syncKOTJobsForOrderTx(tx, licenseID, orderID);
}

void KDSService::syncKitchenOutputsForSaveTx(db::Database& tx, int64_t licenseID, const std::string& orderID,
                                             bool skipKOT) {
  syncKitchenTicketsForOrderTx(tx, licenseID, orderID);
  if (!skipKOT) jobs_->syncKOTJobsForOrderTx(tx, licenseID, orderID);
}

// Brings the order's tickets in line with its lines, one ticket per line. Tickets are matched by
// order item ID; each line then leads to a new ticket, an updated one, a cancelled one or none,
// and a last pass cancels tickets whose line is gone. Running it again on an unchanged order adds
// no ticket and raises no revision, so it can follow any kind of order change.
void KDSService::syncKitchenTicketsForOrderTx(db::Database& tx, int64_t licenseID, const std::string& orderID) {
  KitchenOrder order = LoadKitchenOrderHeadTx(tx, licenseID, orderID);

  std::unordered_map<std::string, model::KitchenTicket> tickets;
  // The unary plus steers SQLite away from the license_id index, as in the order line query.
  // Should two tickets name the same line, emplace keeps the one with the lower rowid.
  tx.Query(
      kitchen_tickets::SelectTickets() + "WHERE +license_id = ? AND order_id = ? AND deleted_at IS NULL ORDER BY rowid",
      {licenseID, orderID}, [&](const db::Row& r) {
        model::KitchenTicket t = model::KitchenTicketFromRow(r);
        // Copied first because the ticket that holds it is moved in the next statement.
        std::string item = t.OrderItemID;
        tickets.emplace(std::move(item), std::move(t));
      });

  // An order with no tickets yet gets none while nothing could route it: orders taken over from
  // an imported financial record never reach the kitchen unless they already did before, and
  // without an active station no rule sends a line anywhere. Every save of a shop without a
  // kitchen screen ends here.
  if (tickets.empty()) {
    // Both early exits apply only while the order has no ticket at all. Once one exists, even a
    // cancelled one, the full pass runs so that it can be updated, revived or cancelled.
    if (order.FinancialCommitID && !order.FinancialCommitID->empty()) return;
    if (!tx.QueryInt("SELECT 1 FROM kitchen_stations WHERE license_id = ? AND is_active = 1 AND deleted_at IS NULL "
                     "LIMIT 1",
                     {licenseID}))
      return;
  }
  LoadKitchenOrderLinesTx(tx, licenseID, order);
  // Absent when the order names no table, and also when the table it names has been deleted.
  const std::optional<std::string> tableName = order.TableID && !order.TableID->empty() ? order.TableNumber
                                                                                         : std::nullopt;

  const Time now = clock_.Now();
  // Only these two statuses withdraw the order's unfinished tickets; under any other status the
  // lines decide.
  const bool orderEnded = order.Status == model::kOrderStatusCancelled || order.Status == model::kOrderStatusVoided;
  std::optional<kitchen_tickets::KitchenRouting> routing;  // read at the first line that needs a station
  std::unordered_set<std::string> seen;
  for (const KitchenOrderLine& line : order.Lines) {
    // What the kitchen still has to provide: 3 ordered with 1 refunded leaves 2. With all 3
    // refunded it is 0, and the ticket is cancelled below.
    const int64_t owed = line.Quantity - line.Refunded;
    auto found = tickets.find(line.ID);
    // Points into the map, so changes made through it, a cancellation included, are seen by the
    // final pass. Nothing is added to or removed from the map during the loop.
    model::KitchenTicket* existing = found == tickets.end() ? nullptr : &found->second;
    if (orderEnded || owed < 1) {
      // The line is not marked as seen, so the final pass reaches this ticket again; by then its
      // status is finished and the second cancellation does nothing.
      if (existing) cancelKitchenTicketTx(tx, *existing);
      continue;
    }
    // A live ticket stays where it was sent; rule changes route only new (or revived) tickets.
    std::string station;
    if (existing && existing->Status != model::kKitchenTicketStatusCancelled) {
      station = existing->StationID;
    } else {
      // Loaded at most once per call and reused for the remaining lines. An order whose tickets
      // are all live never reads the rules.
      if (!routing) routing = kitchen_tickets::LoadKitchenRoutingTx(tx, licenseID);
      station = routing->StationFor(line);
    }
    if (station.empty()) {
      // No station means no ticket. A ticket that was already cancelled simply stays so, as
      // cancelling a finished ticket has no effect.
      if (existing) cancelKitchenTicketTx(tx, *existing);
      continue;
    }
    // From here the line keeps or gets a ticket; the final pass cancels the tickets of lines that
    // did not get this far.
    seen.insert(line.ID);

    // What the ticket shows of the line and of the order, always as they now stand.
    auto showLine = [&](model::KitchenTicket& t) {
      // For a live ticket this is the station it already had; for a new or revived one it is the
      // result of the rules.
      t.StationID = station;
      t.Quantity = owed;
      t.ProductName = line.ProductName;
      t.VariantName = line.VariantName;
      t.OrderType = order.OrderType;
      t.TableID = order.TableID;
      t.TableName = tableName;
      t.OrderNotes = order.OrderNotes;
      t.ItemNotes = line.ItemNotes;
      t.Addons = line.Addons;
      t.OrderNumber = order.OrderNumber;
      t.TokenNumber = order.TokenNumber;
    };

    if (!existing) {
      model::KitchenTicket t;
      t.LicenseID = licenseID;
      t.OrderID = orderID;
      t.OrderItemID = line.ID;
      t.Status = model::kKitchenTicketStatusNew;
      // Revisions start at 1 and rise with each change that a display must notice.
      t.Revision = 1;
      t.ProductID = line.ProductID;
      showLine(t);
      t.FiredAt = now;
      tx.Exec(model::kKitchenTicketInsert, model::KitchenTicketRecord().Params(t, now));
      continue;
    }

    model::KitchenTicket& t = *existing;
    // Must come before the quantity changes. A ready ticket for 2 is first fixed at 2 prepared; if
    // 3 are now owed, the check below sees 2 of 3 made and reopens the ticket. Normalising
    // afterwards would count the third unit as made.
    kitchen_tickets::NormalizeTicketQuantities(t);
    // Kept because t.Quantity is overwritten before the status is decided.
    const int64_t former = t.Quantity;
    // These differences alter what has to be cooked, so they discard unserved work. Add-ons are
    // compared through their JSON text, which covers names, quantities and sequence together.
    const bool itemChanged =
        t.ProductName != line.ProductName || t.VariantName != line.VariantName || t.ItemNotes != line.ItemNotes ||
        kitchen_tickets::TicketAddonsText(t.Addons) != kitchen_tickets::TicketAddonsText(line.Addons);
    // Changes around the item, such as another table, raise the revision and leave a note but do
    // not by themselves send the ticket back to new.
    const bool contextChanged = t.OrderNotes != order.OrderNotes || t.TableID != order.TableID ||
                                t.TableName != tableName || t.OrderType != order.OrderType;
    const bool lineChanged = owed != t.Quantity || itemChanged;
    const bool wasCancelled = t.Status == model::kKitchenTicketStatusCancelled;
    if (lineChanged || contextChanged || wasCancelled) {
      // Later assignments win, so the most specific message remains. A line that goes from 2 to 3
      // and also gets new preparation notes shows "Quantity changed from 2 to 3"; a revived ticket
      // with no other difference keeps this first text.
      std::string note = "Order details updated";
      if (lineChanged) note = "Item updated; check quantity and preparation notes";
      if (owed != t.Quantity) note = kitchen_tickets::QuantityNote(t.Quantity, owed);
      t.ChangeNote = note;
      // What was made for the old line no longer counts.
      if (itemChanged || wasCancelled) t.PreparedQuantity = t.ServedQuantity;
      // The units made and served count as they were counted for the former quantity: a
      // ready or served line that grows has its extra units still to make (the status the
      // ticket held must not count them as made).
      t.Quantity = owed;
      kitchen_tickets::ClampTicketQuantities(t);
      // The status follows from the counts. A ready ticket for 2 that grows to 3 becomes new with
      // 2 prepared; if it then shrinks back to 2, it is ready again. A fully served ticket whose
      // item text changes stays served. When none of the branches applies, as when a ticket in
      // preparation shrinks from 3 to 2 with nothing prepared, the status is kept.
      if (t.ServedQuantity >= owed) {
        t.Status = model::kKitchenTicketStatusServed;
      } else if (t.PreparedQuantity >= owed) {
        t.Status = model::kKitchenTicketStatusReady;
      } else if (owed > former || itemChanged || wasCancelled) {
        t.Status = model::kKitchenTicketStatusNew;
        // The old times must go: the status update sets StartedAt only when it is absent, so a
        // leftover value would survive into the new round of work.
        t.StartedAt.reset();
        t.ReadyAt.reset();
        t.ServedAt.reset();
      }
      if (wasCancelled) {
        // A revived ticket takes its place by the time of its return, since the ticket walk sorts
        // by FiredAt. A ticket that merely grows keeps its original time and place.
        t.FiredAt = now;
        t.CancelledAt.reset();
      }
      // A display that still holds the previous revision is then refused when it sends it as the
      // expected one.
      ++t.Revision;
    }
    // Runs only after the comparisons, because it overwrites the very fields they read. Order and
    // token numbers are refreshed here too, without counting as a change.
    showLine(t);
    // The ticket is written and its update time moves even when nothing differed; the revision
    // tells whether something did.
    t.UpdatedAt = now;
    kitchen_tickets::WriteTicket(tx, t);
  }
  // Catches tickets whose line was removed from the order. Those already served or cancelled are
  // left untouched.
  for (auto& [item, ticket] : tickets)
    if (!seen.count(item)) cancelKitchenTicketTx(tx, ticket);
}

// Takes the ticket by reference and updates it along with the stored row, so a second call in the
// same pass finds it finished and returns. A served ticket therefore stays served even when its
// line is later refunded or removed.
void KDSService::cancelKitchenTicketTx(db::Database& tx, model::KitchenTicket& ticket) {
  if (ticket.ID.empty() || kitchen_tickets::TicketFinished(ticket.Status)) return;
  const Time now = clock_.Now();
  ticket.Status = model::kKitchenTicketStatusCancelled;
  ticket.CancelledAt = now;
  ++ticket.Revision;
  ticket.UpdatedAt = now;
  kitchen_tickets::WriteTicket(tx, ticket);
}

// ---- ticket status ---------------------------------------------------------------------------

model::KitchenTicket KDSService::updateKitchenTicketStatusTx(db::Database& tx, int64_t licenseID,
                                                             const std::optional<std::string>& stationFilter,
                                                             const std::string& ticketID, const std::string& status,
                                                             const std::optional<std::string>& actor,
                                                             std::optional<int64_t> expectedRevision) {
  // Moves one ticket forward inside the caller's transaction: check the requested status, read the
  // ticket, test revision and direction, set counts and times, then write on condition that the
  // revision is still the one read. The returned ticket carries the new revision, which a caller
  // needs for its next request.
  if (!kitchen_tickets::IsTicketStatus(status)) Fail(kKitchenInvalidTicketStatus);
  std::optional<model::KitchenTicket> read;
  auto take = [&](const db::Row& r) { read = model::KitchenTicketFromRow(r); };
  // With a filter the station is part of the lookup, so a ticket of another station is reported as
  // not found.
  if (stationFilter) {
    tx.QueryRow(
        kitchen_tickets::SelectTickets() + "WHERE license_id = ? AND id = ? AND station_id = ? AND deleted_at IS NULL",
        {licenseID, ticketID, *stationFilter}, take);
  } else {
    tx.QueryRow(kitchen_tickets::SelectTickets() + "WHERE license_id = ? AND id = ? AND deleted_at IS NULL",
                {licenseID, ticketID}, take);
  }
  if (!read) throw NotFoundError();
  model::KitchenTicket t = std::move(*read);
  // Tested before the status, so a stale caller is refused even if the ticket already has the
  // status it asks for.
  if (expectedRevision && *expectedRevision != t.Revision) Fail(kKitchenTicketChanged);
  // Steps may be skipped but not reversed: new to served (0 to 3) passes, ready to preparing (2 to
  // 1) does not. Cancelling is open to any unfinished ticket, and a finished one accepts nothing
  // but its own status.
  if (t.Status != status &&
      (kitchen_tickets::TicketFinished(t.Status) ||
       (status != model::kKitchenTicketStatusCancelled &&
        kitchen_tickets::TicketStatusRank(status) <= kitchen_tickets::TicketStatusRank(t.Status))))
    Fail(kKitchenTicketBackwards);
  // Done while the old status still stands: a ready ticket that is being cancelled keeps its full
  // quantity as prepared, which could not be derived from the status afterwards.
  kitchen_tickets::NormalizeTicketQuantities(t);
  // Repeating a request is not an error. It writes nothing and leaves the revision alone; the
  // returned counts are the normalised ones.
  if (t.Status == status) return t;

  const Time now = clock_.Now();
  // The update below must look for the stored revision, while t.Revision already holds the next
  // one.
  const int64_t readRevision = t.Revision;
  t.Status = status;
  ++t.Revision;
  // Names who made this change; an absent or blank actor clears the previous name.
  t.LastActorID = kitchen_tickets::TrimmedOrAbsent(actor);
  if (status == model::kKitchenTicketStatusPreparing) {
    if (!t.StartedAt) t.StartedAt = now;
  } else if (status == model::kKitchenTicketStatusReady) {
    t.PreparedQuantity = t.Quantity;
    if (!t.StartedAt) t.StartedAt = now;
    t.ReadyAt = now;
  } else if (status == model::kKitchenTicketStatusServed) {
    t.PreparedQuantity = t.Quantity;
    t.ServedQuantity = t.Quantity;
    // Skipped steps are filled in with the current time. A ticket that goes straight from new to
    // served gets the same moment as start, ready and served time, while times set earlier are
    // kept.
    if (!t.StartedAt) t.StartedAt = now;
    if (!t.ReadyAt) t.ReadyAt = now;
    t.ServedAt = now;
  } else if (status == model::kKitchenTicketStatusCancelled) {
    t.CancelledAt = now;
  }
  t.UpdatedAt = now;
  // Writes only what a status change touches, so the item and order details remain as the order
  // sync left them. The revision in the WHERE clause makes the write depend on the ticket being
  // unchanged since it was read.
  const int64_t changed = tx.Exec(
      "UPDATE kitchen_tickets SET status = ?, revision = ?, last_actor_id = ?, prepared_quantity = ?, "
      "served_quantity = ?, started_at = ?, ready_at = ?, served_at = ?, cancelled_at = ?, updated_at = ? "
      "WHERE license_id = ? AND id = ? AND revision = ? AND deleted_at IS NULL",
      {t.Status, t.Revision, t.LastActorID, t.PreparedQuantity, t.ServedQuantity, t.StartedAt, t.ReadyAt, t.ServedAt,
       t.CancelledAt, now, licenseID, t.ID, readRevision});
  // No row matched: the ticket was changed or deleted after the read, and nothing was written.
  if (changed != 1) Fail(kKitchenTicketChanged);
  return t;
}

// Fixes the filter and the sequence of tickets once, so that NextTickets can fetch them page by
// page. Where and Params are kept as a pair; each condition added to one must add its value to the
// other in the same order.
KitchenTicketWalk KDSService::StartTicketWalk(const std::string& stationID, const std::string& status) {
  KitchenTicketWalk walk;
  walk.LicenseID = activeKitchenLicenseID();
  if (!status.empty() && !kitchen_tickets::IsTicketStatus(status)) Fail(kKitchenInvalidTicketStatus);
  walk.Where = "license_id = ? AND deleted_at IS NULL";
  walk.Params = {walk.LicenseID};
  const std::string station = Trim(stationID);
  // A blank station means all stations. The status, by contrast, is not trimmed and must match
  // exactly unless it is empty.
  if (!station.empty()) {
    walk.Where += " AND station_id = ?";
    walk.Params.push_back(station);
  }
  if (!status.empty()) {
    walk.Where += " AND status = ?";
    walk.Params.push_back(status);
  } else {
    // Without a status, unfinished tickets are listed whatever their age and others only if
    // updated within 24 hours: one served 25 hours ago and untouched since is left out, a new one
    // from three days ago is not.
    walk.Where += " AND (status IN ('new', 'preparing', 'ready') OR updated_at >= ?)";
    // Computed once and stored with the walk, so later pages use the same cutoff as the first.
    walk.Params.push_back(clock_.Now() - std::chrono::hours(24));
  }
  // Oldest fired first, with the ID separating tickets fired at the same moment, as the tickets
  // created in one sync are.
  walk.Rowids = db::ReadOn(reads_.get(), db_, [&](const std::shared_ptr<db::Database>& rdb) {
    return repository::RowidWalk(*rdb, "SELECT rowid FROM kitchen_tickets WHERE " + walk.Where +
                                           " ORDER BY fired_at ASC, id ASC",
                                 walk.Params);
  });
  return walk;
}

std::vector<model::KitchenTicket> KDSService::NextTickets(KitchenTicketWalk& walk, size_t count) {
  const std::vector<int64_t> rowids = walk.Rowids.Next(count);
  // The walk is used up, so no query is needed.
  if (rowids.empty()) return {};
  return db::ReadOn(reads_.get(), db_, [&](const std::shared_ptr<db::Database>& rdb) {
    // The walk's filter is applied again along with the rowids. A ticket that has stopped matching
    // since the walk began is left out, and a page can hold fewer tickets than count.
    auto out = repository::ReadRowsInOrder<model::KitchenTicket>(
        *rdb, std::string("SELECT ") + model::kKitchenTicketColumns + ", rowid FROM kitchen_tickets WHERE " + walk.Where +
                  " AND",
        walk.Params, "rowid", rowids, [](const db::Row& r) { return model::KitchenTicketFromRow(r); });
    // Read afresh for each page. A ticket whose station has since been deleted is still returned,
    // only without a station attached.
    const auto stations = kitchen_tickets::StationsByID(*rdb, walk.LicenseID);
    for (auto& t : out) {
      auto it = stations.find(t.StationID);
      if (it != stations.end()) t.Station = it->second;
    }
    return out;
  });
}

model::KitchenTicket KDSService::UpdateTicketStatus(const std::string& ticketID, const std::string& status,
                                                    const std::optional<std::string>& actor) {
  const int64_t license = activeKitchenLicenseID();
  // Passes neither a station nor an expected revision, so it reaches tickets of any station and
  // acts on the ticket as it now stands. The rules on direction still apply.
  return db_->WithTx(
      [&] { return updateKitchenTicketStatusTx(*db_, license, std::nullopt, ticketID, status, actor, std::nullopt); });
}

// ---- stations ------------------------------------------------------------------------------

std::vector<model::KitchenStation> KDSService::ListStations() {
  const int64_t license = activeKitchenLicenseID();
  std::vector<model::KitchenStation> out;
  // Inactive stations are listed too. The ID as last sort key keeps stations with equal order and
  // name in a steady sequence.
  db_->Query(std::string("SELECT ") + model::kKitchenStationColumns +
                 " FROM kitchen_stations WHERE license_id = ? AND deleted_at IS NULL "
                 "ORDER BY display_order ASC, name ASC, id ASC",
             {license}, [&](const db::Row& r) { out.push_back(model::KitchenStationFromRow(r)); });
  return out;
}

void KDSService::CreateStation(model::KitchenStation& station) {
  const int64_t license = activeKitchenLicenseID();
  station.Name = Trim(station.Name);
  if (!kitchen_tickets::ValidKitchenName(station.Name, 120)) Fail("station name must contain 1 to 120 characters");
  kitchen_tickets::CheckStationFields(station);
  station.LicenseID = license;
  // An ID, creation time or deletion mark supplied by the caller is discarded; a new station does
  // not take them over.
  station.ID.clear();
  const Time now = clock_.Now();
  station.CreatedAt = now;
  station.UpdatedAt = now;
  station.DeletedAt.reset();
  db_->WithTx([&] { db_->Exec(model::kKitchenStationInsert, model::KitchenStationRecord().Params(station, now)); });
}

namespace kitchen_tickets {
// Counts the unfinished statuses only, so served and cancelled tickets do not hold a station back.
// One match is enough, hence the limit.
bool StationHasActiveTickets(db::Database& tx, int64_t license, const std::string& stationID) {
  return tx
      .QueryInt("SELECT 1 FROM kitchen_tickets WHERE +license_id = ? AND station_id = ? AND deleted_at IS NULL "
                "AND status IN ('new', 'preparing', 'ready') LIMIT 1",
                {license, stationID})
      .has_value();
}
}  // namespace kitchen_tickets

void KDSService::UpdateStation(model::KitchenStation& station) {
  const int64_t license = activeKitchenLicenseID();
  station.Name = Trim(station.Name);
  if (station.ID.empty() || !kitchen_tickets::ValidKitchenName(station.Name, 120))
    Fail("station ID and a name of at most 120 characters are required");
  kitchen_tickets::CheckStationFields(station);
  const Time now = clock_.Now();
  db_->WithTx([&] {
    // Asked in the same transaction as the update, so the answer belongs to the state being
    // changed. Only switching a station off needs it, because live tickets stay with their station
    // and would be left on a disabled one.
    if (!station.IsActive && kitchen_tickets::StationHasActiveTickets(*db_, license, station.ID))
      Fail("finish or cancel active tickets before disabling this station");
    const int64_t changed = db_->Exec(
        "UPDATE kitchen_stations SET name = ?, description = ?, color = ?, display_order = ?, is_active = ?, "
        "updated_at = ? WHERE license_id = ? AND id = ? AND deleted_at IS NULL",
        {station.Name, station.Description, station.Color, station.DisplayOrder, station.IsActive, now, license,
         station.ID});
    if (changed == 0) throw NotFoundError();
  });
  // Set only once the transaction has succeeded; after a failure these two fields still hold what
  // the caller passed.
  station.LicenseID = license;
  station.UpdatedAt = now;
}

void KDSService::DeleteStation(const std::string& stationID) {
  const int64_t license = activeKitchenLicenseID();
  const Time now = clock_.Now();
  db_->WithTx([&] {
    if (kitchen_tickets::StationHasActiveTickets(*db_, license, stationID))
      Fail("finish or cancel active tickets before deleting this station");
    // Rules and displays of the station go with it, in one transaction. The station comes last,
    // and if it turns out not to exist the exception undoes the two earlier updates as well.
    db_->Exec("UPDATE kitchen_routing_rules SET deleted_at = ? WHERE license_id = ? AND station_id = ? AND "
              "deleted_at IS NULL",
              {now, license, stationID});
    db_->Exec("UPDATE kitchen_display_devices SET revoked_at = ? WHERE license_id = ? AND station_id = ? AND "
              "revoked_at IS NULL",
              {now, license, stationID});
    const int64_t changed =
        db_->Exec("UPDATE kitchen_stations SET deleted_at = ? WHERE license_id = ? AND id = ? AND deleted_at IS NULL",
                  {now, license, stationID});
    if (changed == 0) throw NotFoundError();
  });
}

// ---- routing rules ---------------------------------------------------------------------------

namespace kitchen_tickets {

// Trims what the rule names, drops blank and repeated categories, and refuses rules that name
// too much or send products nowhere.
// A rule names a handful of categories; the cap also keeps the de-duplication below cheap.
constexpr size_t kMaxRuleCategories = 1'000;

// Needs no database: it puts the rule into its stored form and checks its shape. Whether the
// station, product and categories exist is checked afterwards by validateKitchenRoutingReferences,
// which relies on the trimmed and distinct values made here.
void ValidateRoutingRule(model::KitchenRoutingRule& rule) {
  // Checked on the raw list, before the loop that compares each entry with those already kept:
  // 1,000 distinct categories already take about 500,000 comparisons.
  if (rule.CategoryIDs.size() > kMaxRuleCategories)
    Invalid("categoryIds must list at most " + std::to_string(kMaxRuleCategories) + " categories");
  CheckTextLength("stationId", rule.StationID, kMaxCodeLength);
  CheckTextLength("productId", rule.ProductID, kMaxCodeLength);
  CheckTextLength("categoryId", rule.CategoryID, kMaxCodeLength);
  for (const auto& c : rule.CategoryIDs) CheckTextLength("categoryIds", c, kMaxCodeLength);
  CheckWithin("priority", rule.Priority, kMaxDisplayOrder);
  rule.StationID = Trim(rule.StationID);
  // Blanks become absent before the either-or checks below, so a blank product next to a category
  // is not taken for a conflict.
  rule.ProductID = TrimmedOrAbsent(rule.ProductID);
  rule.CategoryID = TrimmedOrAbsent(rule.CategoryID);
  std::vector<std::string> categories;
  for (const auto& c : rule.CategoryIDs) {
    std::string t = Trim(c);
    if (t.empty() || std::find(categories.begin(), categories.end(), t) != categories.end()) continue;
    categories.push_back(std::move(t));
  }
  rule.CategoryIDs = std::move(categories);
  if (rule.ProductID && (rule.CategoryID || !rule.CategoryIDs.empty())) Fail("choose a product or categories, not both");
  if (rule.CategoryID && !rule.CategoryIDs.empty()) Fail("use categoryId or categoryIds, not both");
  // Applies to the cleaned list: 300 entries that come down to 150 distinct categories pass.
  if (rule.CategoryIDs.size() > 200) Fail("choose at most 200 categories per routing rule");
  // An excluded rule may leave the station out, since StationFor returns none for an excluded
  // winner without using its station.
  if (!rule.Excluded && rule.StationID.empty()) Fail("station ID is required");
}

bool ActiveStationExists(db::Database& tx, int64_t license, const std::string& stationID) {
  return tx
      .QueryInt("SELECT 1 FROM kitchen_stations WHERE id = ? AND license_id = ? AND is_active = 1 AND "
                "deleted_at IS NULL",
                {stationID, license})
      .has_value();
}

// An empty list gives empty text rather than "[]"; the callers that store a rule write NULL in
// that case.
std::string RuleCategoriesText(const std::vector<std::string>& ids) {
  if (ids.empty()) return {};
  Json list = Json::array();
  for (const auto& id : ids) list.push_back(id);
  return list.dump();
}

}  // namespace kitchen_tickets

// Expects a rule that has been through ValidateRoutingRule and runs in the transaction that stores
// it. An excluded rule may omit the station, but one that it does name must be active.
void KDSService::validateKitchenRoutingReferences(db::Database& tx, int64_t licenseID,
                                                  const model::KitchenRoutingRule& rule) {
  if (!rule.StationID.empty() && !kitchen_tickets::ActiveStationExists(tx, licenseID, rule.StationID))
    Fail(kKitchenChooseActiveStation);
  if (rule.ProductID &&
      !tx.QueryInt("SELECT 1 FROM products WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
                   {*rule.ProductID, licenseID}))
    Fail("product does not belong to this POS");
  // The single category and the list are merged so that one query covers both forms.
  std::vector<std::string> categories = rule.CategoryIDs;
  if (rule.CategoryID && std::find(categories.begin(), categories.end(), *rule.CategoryID) == categories.end())
    categories.push_back(*rule.CategoryID);
  if (!categories.empty()) {
    // One bound list (as JSON) rather than a statement per category.
    const int64_t found = tx.QueryInt(
                                "SELECT COUNT(*) FROM categories WHERE license_id = ? AND deleted_at IS NULL AND id IN "
                                "(SELECT value FROM json_each(?))",
                                {licenseID, kitchen_tickets::RuleCategoriesText(categories)})
                              .value_or(0);
    // The count equals the list size only if each category was found. With 3 named and 1 deleted,
    // 2 are found and the rule is refused. The list must be free of repeats, because a category
    // named twice would be counted once.
    if (found != static_cast<int64_t>(categories.size())) Fail("one or more categories do not belong to this POS");
  }
}

std::vector<model::KitchenRoutingRule> KDSService::ListRoutingRules() {
  const int64_t license = activeKitchenLicenseID();
  std::vector<model::KitchenRoutingRule> out;
  // The same sort order that routing uses, so the list shows which of two equally specific rules
  // wins. Inactive rules are included here, though routing skips them.
  db_->Query(std::string("SELECT ") + model::kKitchenRoutingRuleColumns +
                 " FROM kitchen_routing_rules WHERE license_id = ? AND deleted_at IS NULL "
                 "ORDER BY priority ASC, created_at ASC, id ASC",
             {license}, [&](const db::Row& r) { out.push_back(model::KitchenRoutingRuleFromRow(r)); });
  const auto stations = kitchen_tickets::StationsByID(*db_, license);
  for (auto& rule : out) {
    auto it = stations.find(rule.StationID);
    // The station stays unset for a rule without one or with a deleted one.
    if (it != stations.end()) rule.Station = it->second;
  }
  return out;
}

void KDSService::CreateRoutingRule(model::KitchenRoutingRule& rule) {
  const int64_t license = activeKitchenLicenseID();
  kitchen_tickets::ValidateRoutingRule(rule);
  rule.LicenseID = license;
  rule.ID.clear();
  // Any station object that came with the request is dropped; only StationID is checked and
  // stored.
  rule.Station.reset();
  const Time now = clock_.Now();
  rule.CreatedAt = now;
  rule.UpdatedAt = now;
  rule.DeletedAt.reset();
  // The priority is stored as given, 0 included: the request's default (100) is applied by the
  // API when the key is absent.
  db_->WithTx([&] {
    // Checked inside the transaction, next to the insert, so the rule is stored against the same
    // state in which its references were found.
    validateKitchenRoutingReferences(*db_, license, rule);
    db_->Exec(
        "INSERT INTO kitchen_routing_rules (id, license_id, station_id, product_id, category_id, category_ids, "
        "excluded, priority, is_active, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {(rule.ID = NewUUID()), license, rule.StationID.empty() ? db::Value() : db::Value(rule.StationID),
         rule.ProductID, rule.CategoryID,
         rule.CategoryIDs.empty() ? db::Value() : db::Value(kitchen_tickets::RuleCategoriesText(rule.CategoryIDs)),
         rule.Excluded, rule.Priority, rule.IsActive, now, now});
  });
}

void KDSService::UpdateRoutingRule(model::KitchenRoutingRule& rule) {
  const int64_t license = activeKitchenLicenseID();
  // Trimmed here because ValidateRoutingRule does not touch the rule's own ID.
  rule.ID = Trim(rule.ID);
  if (rule.ID.empty()) Fail("routing rule ID is required");
  kitchen_tickets::ValidateRoutingRule(rule);
  const Time now = clock_.Now();
  db_->WithTx([&] {
    validateKitchenRoutingReferences(*db_, license, rule);
    rule.LicenseID = license;
    // Replaces the rule's settings as a whole: a product, category or station missing from the
    // request is cleared in the row, not kept. Tickets already live are not moved by the new rule.
    const int64_t changed = db_->Exec(
        "UPDATE kitchen_routing_rules SET station_id = ?, product_id = ?, category_id = ?, category_ids = ?, "
        "excluded = ?, priority = ?, is_active = ?, updated_at = ? WHERE license_id = ? AND id = ? AND "
        "deleted_at IS NULL",
        {rule.StationID.empty() ? db::Value() : db::Value(rule.StationID), rule.ProductID, rule.CategoryID,
         rule.CategoryIDs.empty() ? db::Value() : db::Value(kitchen_tickets::RuleCategoriesText(rule.CategoryIDs)),
         rule.Excluded, rule.Priority, rule.IsActive, now, license, rule.ID});
    if (changed == 0) throw NotFoundError();
  });
  rule.UpdatedAt = now;
}

void KDSService::DeleteRoutingRule(const std::string& ruleID) {
  const int64_t license = activeKitchenLicenseID();
  // The row is marked as deleted, not removed, so deleting it a second time matches nothing and
  // ends in NotFoundError. That check can wait until after the transaction, as a run that changed
  // no row has nothing to undo.
  const int64_t changed = db_->WithTx([&] {
    return db_->Exec(
        "UPDATE kitchen_routing_rules SET deleted_at = ? WHERE license_id = ? AND id = ? AND deleted_at IS NULL",
        {clock_.Now(), license, ruleID});
  });
  if (changed == 0) throw NotFoundError();
}

}  // namespace pos::service
