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
    if (!idle_.empty()) {
      db = std::move(idle_.back());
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

// What an idle connection keeps of its page cache at most. A year report or a whole list
// fills a connection's cache; the pool's connections kept theirs full once the work was over,
// so that a burst of reports left the server holding every connection's cache for good (the
// caches of 16 report readers alone are 512 MiB at most). What a till reads next through an
// idle connection (a session, a quote, a page of a list) is a few pages, read again from the
// file system's cache when they were let go.
constexpr int kKeptCacheBytes = 1 << 20;

// Lets go of the cache of a connection that holds more than kKeptCacheBytes; whether it did.
bool TrimCache(Database& db) {
  int used = 0, highest = 0;
  if (sqlite3_db_status(db.raw(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0) != SQLITE_OK) return false;
  if (used <= kKeptCacheBytes) return false;
  sqlite3_db_release_memory(db.raw());
  return true;
}

}  // namespace read_connections

void ReadConnections::Give(std::shared_ptr<Database> db, std::thread::id holder) {
  const bool trimmed = db && separate_ && read_connections::TrimCache(*db);
  bool allIdle = false;
  {
    std::lock_guard lock(mu_);
    --leased_;
    if (auto it = std::find(holders_.begin(), holders_.end(), holder); it != holders_.end()) holders_.erase(it);
    // A connection closed outside the lock: its page cache is freed with it.
    if (db && idle_.size() < limits_.maxOpen) idle_.push_back(std::move(db));
    allIdle = leased_ == 0;
  }
  freed_.notify_all();
  // The caches let go of are free blocks of the heap: handed back to the system once the
  // pool's work is over.
  if (trimmed && allIdle) ReturnFreeMemory();
}

size_t ReadConnections::Leased() {
  std::lock_guard lock(mu_);
  return leased_;
}

size_t ReadConnections::Waiting() {
  std::lock_guard lock(mu_);
  return static_cast<size_t>(nextTicket_ - served_);
}

ReadConnections::Lease::~Lease() {
  if (pool_ && holder_) pool_->Give(std::move(db_), *holder_);
}

}  // namespace pos::db
