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
// caches of the pools are 256 MiB at most). What a till reads next through an idle connection
// (a session, a quote, a page of a list) is a few pages, read again from the file system's
// cache when they were let go.
constexpr int kKeptCacheBytes = 2 << 20;
// The heap is asked to hand memory back to the system only once this much cache was let go
// since it last was: asking walks the whole heap, too dear for every page of a long list.
constexpr int64_t kReturnAfterBytes = 16 << 20;

// Lets go of the cache of a connection that holds more than kKeptCacheBytes; the bytes let go.
int64_t TrimCache(Database& db) {
  int used = 0, highest = 0;
  if (sqlite3_db_status(db.raw(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0) != SQLITE_OK) return 0;
  if (used <= kKeptCacheBytes) return 0;
  sqlite3_db_release_memory(db.raw());
  return used;
}

}  // namespace read_connections

void ReadConnections::Give(std::shared_ptr<Database> db, std::thread::id holder) {
  const int64_t letGo = db && separate_ ? read_connections::TrimCache(*db) : 0;
  bool returnMemory = false;
  {
    std::lock_guard lock(mu_);
    --leased_;
    if (auto it = std::find(holders_.begin(), holders_.end(), holder); it != holders_.end()) holders_.erase(it);
    // A connection closed outside the lock: its page cache is freed with it.
    if (db && idle_.size() < limits_.maxOpen) idle_.push_back(std::move(db));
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

size_t ReadConnections::Waiting() {
  std::lock_guard lock(mu_);
  return static_cast<size_t>(nextTicket_ - served_);
}

ReadConnections::Lease::~Lease() {
  if (pool_ && holder_) pool_->Give(std::move(db_), *holder_);
}

}  // namespace pos::db
