#include "db/read_connections.h"

#include <algorithm>
#include <thread>

#include "util/memory.h"

namespace pos::db {

ReadConnections::ReadConnections(std::shared_ptr<Database> main, std::shared_ptr<Database> fixed)
    : ReadConnections(std::move(main), Limits{}, std::move(fixed)) {}

ReadConnections::ReadConnections(std::shared_ptr<Database> main, Limits limits, std::shared_ptr<Database> fixed)
    : main_(std::move(main)), fixed_(std::move(fixed)), limits_(limits) {
  if (limits_.maxOpen < 1) limits_.maxOpen = 1;
  const std::string& path = main_->path();
  separate_ = !path.empty() && path != ":memory:" && path.rfind("file::memory:", 0) != 0 &&
              path.find("mode=memory") == std::string::npos;
}

ReadConnections::Lease ReadConnections::Take() {
  if (fixed_) return Lease(*this, fixed_, std::nullopt);
  if (!separate_) return Lease(*this, main_, std::nullopt);
  const std::thread::id self = std::this_thread::get_id();
  std::shared_ptr<Database> db;
  {
    std::unique_lock lock(mu_);
    // A thread that holds a lease already never waits for another: it would wait for itself
    // once every place is taken.
    if (std::find(holders_.begin(), holders_.end(), self) == holders_.end()) {
      const uint64_t ticket = nextTicket_++;
      freed_.wait(lock, [&] { return served_ == ticket && leased_ < limits_.maxOpen; });
      ++served_;
      // The next in line may find a place free as well.
      freed_.notify_all();
    }
    ++leased_;
    holders_.push_back(self);
    // The connection that came back last: its cache holds what was read last.
    if (!idle_.empty()) {
      db = std::move(idle_.back().db);
      keptBytes_ -= idle_.back().cacheBytes;
      idle_.pop_back();
    }
  }
  if (!db) {
    try {
      db = main_->OpenReader();
      db->QueryText("PRAGMA cache_size = -" + std::to_string(limits_.cacheKiB));
    } catch (...) {
      Give(nullptr, self);
      throw;
    }
  }
  return Lease(*this, std::move(db), self);
}

namespace read_connections {

// The heap is asked to hand memory back to the system only once this much cache was let go
// since it last was: asking walks the whole heap, too dear for every page of a long list.
constexpr int64_t kReturnAfterBytes = 16 << 20;

int64_t CacheBytes(Database& db) {
  int used = 0, highest = 0;
  if (sqlite3_db_status(db.raw(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0) != SQLITE_OK) return 0;
  return used;
}

}  // namespace read_connections

// A connection goes back idle with its page cache while the idle connections' caches fit in
// keptKiB together; one whose cache does not fit beside theirs (most often after a year report
// or a whole list, which fill a cache) lets it go first. What a burst of reports or lists
// leaves behind is so bounded by keptKiB, while a day's reports, each of a few megabytes, find
// the pages the ones before them read. A cache kept idle costs nothing more than the bound:
// SQLite drops it by itself at the next read when a write came in between.
void ReadConnections::Give(std::shared_ptr<Database> db, std::thread::id holder) {
  int64_t cached = db && separate_ ? read_connections::CacheBytes(*db) : 0;
  bool keep = false;
  if (cached > 0) {
    std::lock_guard lock(mu_);
    keep = keptBytes_ + cached <= limits_.keptKiB * 1024 && idle_.size() < limits_.maxOpen;
    if (keep) keptBytes_ += cached;  // held for it until it is back among the idle
  }
  int64_t letGo = 0;
  if (cached > 0 && !keep) {
    sqlite3_db_release_memory(db->raw());
    letGo = cached;
    cached = 0;
  }
  bool returnMemory = false;
  {
    std::lock_guard lock(mu_);
    --leased_;
    if (auto it = std::find(holders_.begin(), holders_.end(), holder); it != holders_.end()) holders_.erase(it);
    // A connection closed outside the lock: its page cache is freed with it.
    if (db && idle_.size() < limits_.maxOpen) idle_.push_back({std::move(db), cached});
    else keptBytes_ -= cached;
    letGo_ += letGo;
    if (leased_ == 0 && letGo_ >= read_connections::kReturnAfterBytes) {
      returnMemory = true;
      letGo_ = 0;
    }
  }
  freed_.notify_all();
  // The caches let go of are free blocks of the heap: handed back to the system once the
  // pool's work is over.
  if (returnMemory) ReturnFreeMemory();
}

size_t ReadConnections::Leased() {
  std::lock_guard lock(mu_);
  return leased_;
}

int64_t ReadConnections::KeptCacheBytes() {
  std::lock_guard lock(mu_);
  return keptBytes_;
}

size_t ReadConnections::Waiting() {
  std::lock_guard lock(mu_);
  return static_cast<size_t>(nextTicket_ - served_);
}

ReadConnections::Lease::~Lease() {
  if (pool_ && holder_) pool_->Give(std::move(db_), *holder_);
}

}  // namespace pos::db
