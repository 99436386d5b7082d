#pragma once
// Catalogue synchronisation with the sync server: one pass pulls the catalogue and floor
// layout changes made elsewhere, then pushes every local change made since the last
// successful push, entity type by entity type, row by row.
//
// Contract:
// - Pull: the feed is read from the cursor kept in the reserved `sync_states` row, 200
//   events a page. An event is applied only when the local row was changed strictly
//   earlier (on equal times the local row wins), with the event's own times kept; this
//   terminal's own events coming back are not applied. The cursor moves only after a whole
//   page was applied, so a page that fails part-way is read again and the events already
//   applied are skipped by the time rule: nothing is applied twice with other figures.
// - Push: per type, every row changed after the type's watermark (deleted rows included)
//   is sent with an envelope (version in Unix milliseconds, this terminal as origin, an
//   idempotency key of account, type, id and version). The watermark moves only when every
//   row of the type was accepted; a failing type does not stop the others.
// - Run returns (throws) the first failure, pull first; each failed type also keeps its
//   error in its own `sync_states` row.
// - Every value reaches SQL as a bound parameter; table names come from the fixed list of
//   entity types, never from the feed.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "service/sync/backup_session.h"
#include "util/clock.h"
#include "util/context.h"
#include "util/json.h"

namespace pos::service {

// The reserved sync_states row that holds the feed cursor.
inline constexpr const char* kPullFeedCursor = "__pull_catalog_layout_feed__";
inline constexpr int kPullPageSize = 200;

// One change of the feed.
struct pullEvent {
  std::string EntityGroup;
  std::string EntityType;
  std::string EntityID;
  int64_t Version = 0;
  std::optional<Time> UpdatedAt;
  std::optional<Time> DeletedAt;
  std::string OriginDeviceID;
  std::string Payload;  // the record's JSON as received
};
// Reads one event; a time that is not RFC 3339 throws.
pullEvent PullEventFromJson(const Json& j);
// Fills a missing updatedAt and a null deletedAt from the payload, and a still missing
// updatedAt from the version (Unix milliseconds).
void normalizePullEvent(pullEvent& e);

// Hex SHA-256 of "account|type|id|version".
std::string deriveIdempotencyKey(int64_t licenseID, const std::string& entityType, const std::string& entityID,
                                 int64_t version);
// The push body: the record's members, the envelope's over them, then `payload` with the
// record unchanged; top-level members in ascending key order.
std::string mergeEnvelopeAndPayload(const std::string& recordJSON, int64_t version, Time updatedAt,
                                    const std::optional<Time>& deletedAt, const std::string& originDeviceID,
                                    const std::string& idempotencyKey, int64_t licenseID, const std::string& entityID);

// The entity types in push order.
const std::vector<std::string>& CatalogPushOrder();

class CatalogSync {
 public:
  // origin: this terminal's device identifier (trimmed here).
  CatalogSync(std::shared_ptr<db::Database> db, std::string origin, int64_t licenseID, const TimeSource& clock,
              backupSession& session);

  // One pass: pull, then push of every type.
  void Run(const Context& ctx);
  void pullCatalog(const Context& ctx);
  void pushEntityType(const Context& ctx, const std::string& entityType);

  // A changed row to push.
  struct localRow {
    std::string id;
    Time updatedAt{};
    std::optional<Time> deletedAt;
    std::string body;  // the record's JSON
  };
  // Rows of the type changed after the watermark, and the new watermark.
  std::pair<std::vector<localRow>, Time> collectLocalChanges(const std::string& entityType, Time watermark);

 private:
  void applyPulledEvent(const pullEvent& e);
  void pushOne(const Context& ctx, const std::string& entityType, const localRow& row);
  void recordTypeSuccess(const std::string& entityType);
  void recordTypeError(const std::string& entityType, const std::string& error);

  std::shared_ptr<db::Database> db_;
  std::string origin_;
  int64_t license_;
  const TimeSource& clock_;
  backupSession& session_;
};

}  // namespace pos::service
