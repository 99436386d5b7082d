#pragma once
// A pool of read-only connections to the server's database file, for work that only reads
// (reports, price quotes, lists): in WAL mode each read sees one committed state and never
// waits for the connection (or the lock) that sales write through, so many run side by side.
// A database that has no file (in memory) is read through its own connection.
//
// The pool is bounded: at most maxOpen connections exist, each with a page cache of at most
// cacheKiB. A Take beyond the bound waits, first come first served, until a lease ends; a
// thread that already holds a lease of the pool never waits for a second one (it would wait
// for itself), so the bound may be passed by such nested leases only. Idle connections keep
// their page caches, so that the next read finds the pages the last one read (a day's reports
// read much the same pages), up to keptKiB in all: a connection that comes back with a cache
// that does not fit beside what the others keep lets its cache go.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "db/sqlite.h"

namespace pos::db {

class ReadConnections {
 public:
  // The default suits short reads (sessions, permissions, quotes, a batch of a list): enough
  // connections for every till at once, each with a cache that holds what such reads touch
  // (a whole list reads a batch at a time, so eight of them at once hold 32 MiB of cache).
  struct Limits {
    size_t maxOpen = 16;
    int64_t cacheKiB = 4096;
    int64_t keptKiB = 16384;
  };
  // fixed: when given, every read goes through that one connection (tests watch it).
  explicit ReadConnections(std::shared_ptr<Database> main, std::shared_ptr<Database> fixed = nullptr);
  ReadConnections(std::shared_ptr<Database> main, Limits limits, std::shared_ptr<Database> fixed = nullptr);
  ReadConnections(const ReadConnections&) = delete;

  class Lease {
   public:
    Lease(ReadConnections& pool, std::shared_ptr<Database> db, std::optional<std::thread::id> holder)
        : pool_(&pool), db_(std::move(db)), holder_(holder) {}
    Lease(Lease&& o) noexcept : pool_(o.pool_), db_(std::move(o.db_)), holder_(o.holder_) { o.pool_ = nullptr; }
    Lease(const Lease&) = delete;
    ~Lease();
    Database& operator*() const { return *db_; }
    Database* operator->() const { return db_.get(); }
    const std::shared_ptr<Database>& shared() const { return db_; }

   private:
    ReadConnections* pool_;
    std::shared_ptr<Database> db_;
    std::optional<std::thread::id> holder_;  // the thread that took one of the pool's places
  };
  // Waits while maxOpen leases are out (unless this thread holds one already).
  Lease Take();

  const Limits& limits() const { return limits_; }
  // Leases out now, how many Takes wait for one, and the bytes of page cache the idle
  // connections keep (tests watch the bounds).
  size_t Leased();
  size_t Waiting();
  int64_t KeptCacheBytes();

 private:
  void Give(std::shared_ptr<Database> db, std::thread::id holder);
  std::shared_ptr<Database> main_;
  std::shared_ptr<Database> fixed_;
  Limits limits_;
  bool separate_ = false;
  std::mutex mu_;
  std::condition_variable freed_;
  struct Idle {
    std::shared_ptr<Database> db;
    int64_t cacheBytes = 0;  // its page cache when it came back
  };
  std::vector<Idle> idle_;  // the last to come back last
  int64_t keptBytes_ = 0;   // the sum of the idle connections' cacheBytes
  size_t leased_ = 0;
  std::vector<std::thread::id> holders_;  // one entry per counted lease
  uint64_t nextTicket_ = 0;  // the waiting order: a Take goes when its ticket is served
  uint64_t served_ = 0;
  int64_t letGo_ = 0;  // bytes of cache let go since the heap last handed memory back
};

// Runs fn(connection) inside one read transaction on a connection of the pool, or on db
// itself when there is no pool: the read sees one committed state and never holds the
// connection that sales write through.
template <class F>
auto ReadOn(ReadConnections* reads, const std::shared_ptr<Database>& db, F&& fn) {
  std::optional<ReadConnections::Lease> lease;
  if (reads) lease.emplace(reads->Take());
  const std::shared_ptr<Database> rdb = lease ? lease->shared() : db;
  return rdb->WithTx([&] { return fn(rdb); });
}

}  // namespace pos::db
