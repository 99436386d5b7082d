/*
 * Exchanges the account's catalogue with the sync server: Run first pulls the remote feed page by
 * page, then pushes local changes type by type. The table of entities ties each feed type to its
 * SQL table and to the functions that write and collect its rows. Progress lives in sync_states,
 * where one row holds the cursor of the whole pull feed and a row per type holds its push
 * watermark and last error. Both marks move forward after the work they cover has succeeded, so an
 * interrupted pass repeats work instead of losing it. A pulled event replaces a local row only
 * when it is newer.
 */
#include "service/sync/catalog_sync.h"

#include <functional>
#include <map>

#include "model/category.h"
#include "model/customer.h"
#include "model/product.h"
#include "model/record.h"
#include "model/sync.h"
#include "model/table.h"
#include "security/token.h"
#include "service/sync/sales_report_publisher.h"
#include "util/log.h"
#include "util/strings.h"

namespace pos::service {

namespace catalog_sync {

using LocalRows = std::vector<CatalogSync::localRow>;

// One entity type of the feed: its table and how its rows are written and collected.
struct CatalogEntity {
  // The type is the feed's entityType, the key in sync_states and the last part of the push
  // address, so changing it breaks the link to stored progress.
  const char* type;
  // Joined into SQL text as it stands, so it must stay a fixed name and never come from an event.
  const char* table;
  bool softDeleted;  // has deleted_at (every table but balance_entries)
  // Writes a pulled row (nullptr: the type is pushed only); a row without its creation time
  // is stamped with now.
  std::function<void(db::Database&, const std::string& payload, const std::string& id, int64_t license, Time updatedAt,
                     Time now)>
      upsert;
  // Rows of the account changed after the watermark (all of them when `all`).
  std::function<LocalRows(db::Database&, int64_t license, Time watermark, bool all)> collect;
};

// "INSERT ... ON CONFLICT(id) DO UPDATE SET <every other column> = excluded.<column>".
template <class R>
std::string UpsertStatement(const model::Record<R>& record) {
  // A column "name" adds "name = excluded.name". The id is left out because it is the conflict
  // key, and fields without a column have nothing to store.
  std::string sql = record.Insert() + " ON CONFLICT(id) DO UPDATE SET ";
  bool first = true;
  for (const auto& field : record.Fields()) {
    if (!field.column || std::string_view(field.column) == "id") continue;
    if (!first) sql += ", ";
    first = false;
    sql += std::string(field.column) + " = excluded." + field.column;
  }
  return sql;
}

// A pulled row replaces every column of the local one and keeps the event's update time;
// its deletion time, which the JSON form never carries, becomes empty. Related records
// that the payload may carry are not written.
template <class R>
auto PulledUpsert(const model::Record<R>& (*record)(), const char* decodeName) {
  // The lambda keeps both pointers for the life of the entity table, so decodeName must be a
  // string literal or live as long.
  return [record, decodeName](db::Database& db, const std::string& payload, const std::string& id, int64_t license,
                              Time updatedAt, Time now) {
    const auto& rec = record();
    R row;
    try {
      Json j = Json::parse(payload);
      // PullEventFromJson turns an absent payload into the text "null", which is read here as an
      // object without members.
      if (j.is_null()) j = Json::object();
      if (!j.is_object()) throw Error("payload is not an object");
      rec.ReadJson(j, row);
    } catch (const std::exception& e) {
      throw Error(Wrap(std::string("decode ") + decodeName + " payload", e));
    }
    // The row the conflict rule looked at is the one written.
    row.ID = id;
    // The account is the one being synchronised, whatever the payload says, so an event cannot
    // file its row under another account.
    row.LicenseID = license;
    row.UpdatedAt = updatedAt;
    row.DeletedAt.reset();
    // Built once for each record type on first use, as the statement depends on the record's
    // columns alone.
    static const std::string sql = UpsertStatement(rec);
    db.Exec(sql, rec.Params(row, now));
  };
}

template <class R>
auto SoftDeletedCollect(const model::Record<R>& (*record)()) {
  // Deleted rows are collected too, since the other terminals learn of a deletion through the
  // push.
  return [record](db::Database& db, int64_t license, Time watermark, bool all) {
    const auto& rec = record();
    std::string sql = "SELECT " + rec.Columns() + " FROM " + rec.Table() + " WHERE license_id = ?";
    db::Params params{license};
    if (!all) {
      // The second condition finds a deletion that set deleted_at without moving updated_at. Both
      // comparisons are strict, so the row that set the watermark is not sent again on every pass.
      sql += " AND (updated_at > ? OR (deleted_at IS NOT NULL AND deleted_at > ?))";
      params.push_back(watermark);
      params.push_back(watermark);
    }
    LocalRows rows;
    db.Query(sql, params, [&](const db::Row& r) {
      R o = rec.FromRow(r);
      // The deletion time travels beside the JSON text, which does not contain it;
      // mergeEnvelopeAndPayload adds it to the pushed body.
      rows.push_back({o.ID, o.UpdatedAt, o.DeletedAt, rec.ToJson(o).dump()});
    });
    return rows;
  };
}

// Entries have no update or deletion time here, so created_at stands in for the change time: an
// entry is collected by when it was made, and a later edit would not bring it back.
LocalRows CollectBalanceEntries(db::Database& db, int64_t license, Time watermark, bool all) {
  const auto& rec = model::BalanceEntryRecord();
  std::string sql = "SELECT " + rec.Columns() + " FROM balance_entries WHERE license_id = ?";
  db::Params params{license};
  if (!all) {
    sql += " AND created_at > ?";
    params.push_back(watermark);
  }
  sql += " ORDER BY created_at ASC, id ASC";
  LocalRows rows;
  db.Query(sql, params, [&](const db::Row& r) {
    model::BalanceEntry o = rec.FromRow(r);
    rows.push_back({o.ID, o.CreatedAt, std::nullopt, rec.ToJson(o).dump()});
  });
  return rows;
}

// A null upsert marks a type whose pulled rows are refused. The order here has no effect on the
// push, which follows CatalogPushOrder.
const std::vector<CatalogEntity>& CatalogEntities() {
  static const std::vector<CatalogEntity> entities = {
      {"categories", "categories", true, PulledUpsert(&model::CategoryRecord, "category"),
       SoftDeletedCollect(&model::CategoryRecord)},
      {"products", "products", true, PulledUpsert(&model::ProductRecord, "product"),
       SoftDeletedCollect(&model::ProductRecord)},
      {"variants", "product_variants", true, PulledUpsert(&model::ProductVariantRecord, "variant"),
       SoftDeletedCollect(&model::ProductVariantRecord)},
      {"addons", "product_addons", true, PulledUpsert(&model::ProductAddonRecord, "addon"),
       SoftDeletedCollect(&model::ProductAddonRecord)},
      {"table-sections", "table_sections", true, PulledUpsert(&model::TableSectionRecord, "table-section"),
       SoftDeletedCollect(&model::TableSectionRecord)},
      {"tables", "tables", true, PulledUpsert(&model::TableRecord, "table"), SoftDeletedCollect(&model::TableRecord)},
      {"customers", "customers", true, nullptr, SoftDeletedCollect(&model::CustomerRecord)},
      {"balance-entries", "balance_entries", false, nullptr, CollectBalanceEntries},
  };
  return entities;
}

const CatalogEntity& EntityOf(const std::string& type) {
  for (const auto& e : CatalogEntities())
    if (type == e.type) return e;
  throw Error("unknown entityType: " + type);
}

// RFC 3339 only: a date, "T", a time and a zone.
std::optional<Time> ParseRFC3339(const std::string& text) {
  // The shortest accepted form, "2024-01-01T00:00:00Z", has 20 characters, with the "T" at index
  // 10.
  if (text.size() < 20 || text[10] != 'T') return std::nullopt;
  const char last = text.back();
  // An offset such as "+02:00" is six characters long, so its sign stands sixth from the end. A
  // time without a zone is refused because it names no definite instant.
  const bool zoned = last == 'Z' || last == 'z' ||
                     (text.size() >= 6 && (text[text.size() - 6] == '+' || text[text.size() - 6] == '-'));
  if (!zoned) return std::nullopt;
  return ParseTime(text);
}

// A time member of an event: absent or null gives none, anything else must be RFC 3339.
std::optional<Time> EventTime(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw Error(std::string("parsing time: ") + key + " is not a text");
  auto t = ParseRFC3339(it->get<std::string>());
  if (!t) throw Error(std::string("parsing time ") + Quote(it->get<std::string>()) + " as RFC 3339");
  return t;
}

// Absent and null both read as empty, while a number or an object throws, which makes pullCatalog
// reject the whole page.
std::string EventText(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  if (!it->is_string()) throw Error(std::string("cannot read ") + key + ": not a text");
  return it->get<std::string>();
}

// Without a stored row the state keeps its defaults with the account and type filled in, so a
// first run needs no preparation and the result can be passed straight to SaveSyncState.
model::SyncState LoadSyncState(db::Database& db, int64_t license, const std::string& type) {
  model::SyncState state;
  state.LicenseID = license;
  state.EntityType = type;
  db.QueryRow(std::string("SELECT ") + model::kSyncStateColumns +
                  " FROM sync_states WHERE license_id = ? AND entity_type = ?",
              {license, type}, [&](const db::Row& r) { state = model::SyncStateFromRow(r); });
  return state;
}

// The whole row is replaced, so callers load it first and change single members; saving a state
// built from scratch would wipe the type's other marks.
void SaveSyncState(db::Database& db, model::SyncState& state, Time now) {
  std::string marks = "?";
  for (int i = 1; i < model::kSyncStateColumnCount; ++i) marks += ", ?";
  db.Exec(std::string("INSERT OR REPLACE INTO sync_states (") + model::kSyncStateColumns + ") VALUES (" + marks + ")",
          model::SyncStateParams(state, now));
}

// Parts of a millisecond are dropped: 1.0009 s after the epoch gives 1000.
int64_t UnixMillis(Time t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

}  // namespace catalog_sync

const std::vector<std::string>& CatalogPushOrder() {
  // Each name must have an entry in CatalogEntities, or EntityOf throws for it and the type fails
  // on every run.
  static const std::vector<std::string> order = {"categories",     "products", "variants",  "addons",
                                                 "table-sections", "tables",   "customers", "balance-entries"};
  return order;
}

pullEvent PullEventFromJson(const Json& j) {
  if (!j.is_object()) throw Error("a pull event is not an object");
  pullEvent e;
  e.EntityGroup = catalog_sync::EventText(j, "entityGroup");
  e.EntityType = catalog_sync::EventText(j, "entityType");
  e.EntityID = catalog_sync::EventText(j, "entityId");
  if (auto v = j.find("version"); v != j.end() && !v->is_null()) {
    // A version written as 5.0 or "5" is refused rather than converted, as the cursor depends on
    // exact integers.
    if (!v->is_number_integer()) throw Error("cannot read version: not an integer");
    e.Version = v->get<int64_t>();
  }
  e.UpdatedAt = catalog_sync::EventTime(j, "updatedAt");
  e.DeletedAt = catalog_sync::EventTime(j, "deletedAt");
  e.OriginDeviceID = catalog_sync::EventText(j, "originDeviceId");
  auto p = j.find("payload");
  e.Payload = p == j.end() ? "null" : p->dump();
  return e;
}

// Times are filled in by rank: the event's own members, then those of the payload, and for the
// update time at last the version. The event's own values are never overwritten.
void normalizePullEvent(pullEvent& e) {
  if (!e.UpdatedAt || !e.DeletedAt) {
    // Parsing here does not throw; text that is not JSON fails the object test below and leaves
    // the times alone.
    Json payload = Json::parse(e.Payload, nullptr, false);
    // A payload whose time members are not texts changes nothing, as one that is not an object.
    auto text = [&](const char* key) -> std::optional<std::string> {
      auto it = payload.find(key);
      if (it == payload.end() || it->is_null()) return std::string();
      if (!it->is_string()) return std::nullopt;
      return it->get<std::string>();
    };
    if (payload.is_object()) {
      auto updated = text("updatedAt"), deleted = text("deletedAt");
      if (updated && deleted) {
        if (!e.UpdatedAt && !updated->empty()) e.UpdatedAt = catalog_sync::ParseRFC3339(*updated);
        if (!e.DeletedAt && !deleted->empty()) e.DeletedAt = catalog_sync::ParseRFC3339(*deleted);
      }
    }
  }
  // The version is read as Unix milliseconds, the form pushOne gives it: 1700000000000 becomes
  // 2023-11-14 22:13:20 UTC. With no version either, the time stays empty and applyPulledEvent
  // counts it as the epoch.
  if (!e.UpdatedAt && e.Version > 0) e.UpdatedAt = Time(std::chrono::milliseconds(e.Version));
}

// The key depends only on the row's identity and version, hashing a text like
// "7|products|p1|1700000000000". A row sent again unchanged after a failed pass therefore carries
// the same key, and a changed version gives a new one.
std::string deriveIdempotencyKey(int64_t licenseID, const std::string& entityType, const std::string& entityID,
                                 int64_t version) {
  return security::Sha256Hex(std::to_string(licenseID) + "|" + entityType + "|" + entityID + "|" +
                             std::to_string(version));
}

// The record appears twice in the result: its members at the top level beside the envelope, and
// whole under "payload". {"name":"Tea"} thus gives "name":"Tea" and "payload":{"name":"Tea"} in
// one object.
std::string mergeEnvelopeAndPayload(const std::string& recordJSON, int64_t version, Time updatedAt,
                                    const std::optional<Time>& deletedAt, const std::string& originDeviceID,
                                    const std::string& idempotencyKey, int64_t licenseID, const std::string& entityID) {
  Json record = Json::parse(recordJSON);
  if (record.is_null()) record = Json::object();
  if (!record.is_object()) throw Error("record JSON is not an object");
  // Top-level members sorted by key; nested values keep their own order.
  std::map<std::string, std::string> members;
  for (auto it = record.begin(); it != record.end(); ++it) members[it.key()] = it.value().dump();
  // The envelope is written over the record's members, so a record with its own "updatedAt" or
  // "licenseId" shows the envelope's value at the top level and its own inside the payload.
  members["version"] = Json(version).dump();
  members["updatedAt"] = Json(FormatRFC3339UTCNano(updatedAt)).dump();
  if (deletedAt) members["deletedAt"] = Json(FormatRFC3339UTCNano(*deletedAt)).dump();
  members["originDeviceId"] = Json(originDeviceID).dump();
  members["idempotencyKey"] = Json(idempotencyKey).dump();
  members["licenseId"] = Json(licenseID).dump();
  members["entityId"] = Json(entityID).dump();
  members["payload"] = record.dump();
  std::string out = "{";
  for (const auto& [key, value] : members) {
    if (out.size() > 1) out += ",";
    out += Json(key).dump() + ":" + value;
  }
  return out + "}";
}

CatalogSync::CatalogSync(std::shared_ptr<db::Database> db, std::string origin, int64_t licenseID,
                         const TimeSource& clock, backupSession& session)
    : db_(std::move(db)), origin_(Trim(origin)), license_(licenseID), clock_(clock), session_(session) {}

// A failed pull does not hold back the push, and one failing type does not hold back the next. The
// caller still gets an exception at the end, with the first failure; the others are found in the
// log and, for pushes, in the type's row.
void CatalogSync::Run(const Context& ctx) {
  // The token is empty until a legacy session has signed in, so authenticate must come before Run.
  if (session_.baseURL.empty() || session_.token.empty() || origin_.empty())
    throw Error("syncPublisher: missing required configuration");
  std::optional<std::string> failure;
  try {
    pullCatalog(ctx);
  } catch (const std::exception& e) {
    logx::Printf("syncPublisher: pull failed: %s", e.what());
    failure = Wrap("pull catalog", e);
  }
  for (const auto& type : CatalogPushOrder()) {
    try {
      pushEntityType(ctx, type);
    } catch (const std::exception& e) {
      logx::Printf("syncPublisher: push %s failed: %s", type.c_str(), e.what());
      recordTypeError(type, e.what());
      if (!failure) failure = e.what();
      // Skipping recordTypeSuccess matters, because it would clear the error just stored.
      continue;
    }
    recordTypeSuccess(type);
  }
  if (failure) throw Error(*failure);
}

// Asks for events after the stored cursor until a page comes back empty or short. Each page is
// applied in full before the cursor is saved, so a failure on the third page keeps the progress of
// the first two.
void CatalogSync::pullCatalog(const Context& ctx) {
  model::SyncState cursorRow;
  try {
    cursorRow = catalog_sync::LoadSyncState(*db_, license_, kPullFeedCursor);
  } catch (const std::exception& e) {
    throw Error(Wrap("read pull cursor", e));
  }
  int64_t cursor = cursorRow.LastPulledVersion;
  for (;;) {
    Json request{{"groups", Json::array({"catalog", "layout"})}, {"sinceVersion", cursor}, {"limit", kPullPageSize}};
    SyncRequest pull;
    pull.method = "POST";
    pull.url = session_.baseURL + "/v1/licenses/" + std::to_string(license_) + "/sync/pull";
    pull.body = request.dump();
    pull.headers["Content-Type"] = "application/json";
    Json answer;
    // Although a POST, this is a read, so it goes unsigned.
    session_.doJSON(ctx, pull, BodySigning::kUnsigned, &answer);
    std::vector<pullEvent> events;
    // The whole page is decoded before an event is applied, so a malformed event stops the page
    // before it has changed any row.
    try {
      if (answer.is_object()) {
        auto data = answer.find("data");
        if (data != answer.end() && !data->is_null()) {
          if (!data->is_array()) throw Error("data is not a list");
          for (const auto& item : *data) events.push_back(PullEventFromJson(item));
        }
      }
    } catch (const std::exception& e) {
      throw Error(Wrap("decode catalog pull page", e));
    }
    if (events.empty()) return;

    std::map<std::string, int64_t> highestByType;
    // Events need not be sorted within a page: after cursor 100, versions 101, 105 and 103 give
    // 105 as the next cursor.
    int64_t highest = cursor;
    for (auto& e : events) {
      normalizePullEvent(e);
      // Each version is compared with the cursor the page was asked with, not with the event
      // before it. Without this check a server repeating the same full page would keep the loop
      // running forever.
      if (e.Version <= cursor)
        throw Error("syncPublisher: cloud feed did not advance: event " + e.EntityType + "/" + e.EntityID +
                    " has version " + std::to_string(e.Version) + " after cursor " + std::to_string(cursor));
      // This terminal's own change coming back is already here.
      if (e.OriginDeviceID != origin_) {
        try {
          applyPulledEvent(e);
        } catch (const std::exception& failure) {
          throw Error("syncPublisher: apply pulled " + e.EntityType + "/" + e.EntityID + ": " + failure.what());
        }
      }
      // Own events are counted as well, or a page made up of them would leave the cursor where it
      // was.
      auto& typeHighest = highestByType[e.EntityType];
      typeHighest = std::max(typeHighest, e.Version);
      highest = std::max(highest, e.Version);
    }
    // These per-type versions are kept for diagnosis and do not steer the pull, which reads the
    // feed cursor alone. They never move backwards.
    for (const auto& [type, version] : highestByType) {
      try {
        model::SyncState state = catalog_sync::LoadSyncState(*db_, license_, type);
        if (version > state.LastPulledVersion) {
          state.LastPulledVersion = version;
          catalog_sync::SaveSyncState(*db_, state, clock_.Now());
        }
      } catch (const std::exception& e) {
        throw Error("syncPublisher: persist " + type + " diagnostic cursor: " + e.what());
      }
    }
    // Saved last: if an event or a type row failed above, the next run asks for this page again
    // and the time rule in applyPulledEvent judges its events anew.
    try {
      cursorRow.LastPulledVersion = highest;
      cursorRow.LastSyncedAt = clock_.Now();
      cursorRow.LastError.clear();
      catalog_sync::SaveSyncState(*db_, cursorRow, clock_.Now());
    } catch (const std::exception& e) {
      throw Error(Wrap("syncPublisher: persist pull feed cursor", e));
    }
    // A page below the limit is the last one, which saves a request that would return nothing.
    if (static_cast<int>(events.size()) < kPullPageSize) return;
    cursor = highest;
  }
}

// Applies one event under a last-change-wins rule, where a change counts at the later of its
// update and deletion times. An event updated at 10:00 and deleted at 10:05 beats a local row of
// 10:03. Once the event wins, a deletion marks the existing row and anything else replaces it.
void CatalogSync::applyPulledEvent(const pullEvent& e) {
  const catalog_sync::CatalogEntity& entity = catalog_sync::EntityOf(e.EntityType);
  // The statements below name updated_at and deleted_at, which balance_entries is not collected
  // by, so that type is refused before any SQL runs.
  if (!entity.softDeleted) throw Error("unknown entityType: " + e.EntityType);
  Time eventTime = e.UpdatedAt.value_or(Time{});
  if (e.DeletedAt && *e.DeletedAt > eventTime) eventTime = *e.DeletedAt;

  std::optional<Time> local;
  db_->QueryRow(std::string("SELECT updated_at, deleted_at FROM ") + entity.table +
                    " WHERE id = ? AND license_id = ?",
                {e.EntityID, license_}, [&](const db::Row& r) {
                  // A row without an update time counts as the oldest possible and gives way to
                  // the event unless its deletion time is newer. When no row is found, local stays
                  // empty and the event is applied.
                  Time t = r.OptTime(0).value_or(Time::min());
                  if (auto deleted = r.OptTime(1); deleted && *deleted > t) t = *deleted;
                  local = t;
                });
  // On equal times the local row wins.
  if (local && *local >= eventTime) return;

  if (e.DeletedAt) {
    // A row that does not exist here stays absent.
    db_->Exec(std::string("UPDATE ") + entity.table + " SET deleted_at = ?, updated_at = ? WHERE id = ? AND license_id = ?",
              {*e.DeletedAt, e.UpdatedAt, e.EntityID, license_});
    return;
  }
  // Customers reach this point without an upsert: their newer deletions are applied above, but a
  // newer change to one throws and stops the pull.
  if (!entity.upsert) throw Error("unknown entityType: " + e.EntityType);
  entity.upsert(*db_, e.Payload, e.EntityID, license_, e.UpdatedAt.value_or(Time{}), clock_.Now());
}

// The next watermark is the latest time among the collected rows, not the clock. A row changed
// while the push is under way has a later time and is found by the next pass.
std::pair<std::vector<CatalogSync::localRow>, Time> CatalogSync::collectLocalChanges(const std::string& entityType,
                                                                                     Time watermark) {
  const catalog_sync::CatalogEntity& entity = catalog_sync::EntityOf(entityType);
  // The first push of a type sends every row of the account.
  catalog_sync::LocalRows rows = entity.collect(*db_, license_, watermark, watermark == Time{});
  Time next = watermark;
  for (const auto& row : rows) {
    if (row.updatedAt > next) next = row.updatedAt;
    if (row.deletedAt && *row.deletedAt > next) next = *row.deletedAt;
  }
  return {std::move(rows), next};
}

// Sends the rows one by one and moves the watermark after the last has been accepted. If the third
// of five fails, the next pass collects all five again; the rows come in no promised time order,
// so a watermark taken halfway could skip unsent ones.
void CatalogSync::pushEntityType(const Context& ctx, const std::string& entityType) {
  model::SyncState state;
  try {
    state = catalog_sync::LoadSyncState(*db_, license_, entityType);
  } catch (const std::exception& e) {
    throw Error(Wrap("load state", e));
  }
  std::pair<catalog_sync::LocalRows, Time> changes;
  try {
    changes = collectLocalChanges(entityType, state.LastPushedAt);
  } catch (const std::exception& e) {
    throw Error(Wrap("collect changes", e));
  }
  // With nothing to send the watermark stays put; Run still stamps the sync time through
  // recordTypeSuccess.
  if (changes.first.empty()) return;
  for (const auto& row : changes.first) {
    try {
      pushOne(ctx, entityType, row);
    } catch (const std::exception& e) {
      throw Error("push " + entityType + "/" + row.id + ": " + e.what());
    }
  }
  state.LastPushedAt = changes.second;
  state.LastSyncedAt = clock_.Now();
  state.LastError.clear();
  catalog_sync::SaveSyncState(*db_, state, clock_.Now());
}

// The version is the later of the update and deletion times in milliseconds, so deleting a row
// raises its version even when updated_at did not move. With an update at 1000 and a deletion at
// 2500 it is 2500, and the key follows it.
void CatalogSync::pushOne(const Context& ctx, const std::string& entityType, const localRow& row) {
  int64_t version = catalog_sync::UnixMillis(row.updatedAt);
  if (row.deletedAt && catalog_sync::UnixMillis(*row.deletedAt) > version)
    version = catalog_sync::UnixMillis(*row.deletedAt);
  const std::string key = deriveIdempotencyKey(license_, entityType, row.id, version);
  SyncRequest push;
  push.method = "POST";
  push.url = session_.baseURL + "/v1/licenses/" + std::to_string(license_) + "/catalog/" + entityType;
  push.body = mergeEnvelopeAndPayload(row.body, version, row.updatedAt, row.deletedAt, origin_, key, license_, row.id);
  push.headers["Content-Type"] = "application/json";
  // The answer's content is not needed: a 2xx status returns normally, and any other throws and
  // stops this type.
  session_.doJSON(ctx, push, BodySigning::kSigned, nullptr);
}

// The row is loaded again so that the watermark pushEntityType has just saved survives. Storage
// failures are swallowed, as a missing status note must not turn a successful push into a failed
// one.
void CatalogSync::recordTypeSuccess(const std::string& entityType) {
  try {
    model::SyncState state = catalog_sync::LoadSyncState(*db_, license_, entityType);
    state.LastSyncedAt = clock_.Now();
    state.LastError.clear();
    catalog_sync::SaveSyncState(*db_, state, clock_.Now());
  } catch (const std::exception&) {
  }
}

// Changes the error text alone, so the watermark still points before the unsent rows and the last
// successful sync time stays visible. A failure to store it is ignored; Run has already logged the
// error and reports the first one.
void CatalogSync::recordTypeError(const std::string& entityType, const std::string& error) {
  try {
    model::SyncState state = catalog_sync::LoadSyncState(*db_, license_, entityType);
    state.LastError = CutErrorText(error);
    catalog_sync::SaveSyncState(*db_, state, clock_.Now());
  } catch (const std::exception&) {
  }
}

}  // namespace pos::service
