#pragma once
// A pool of read-only connections to the server's database file, for work that only reads
// (reports, price quotes): in WAL mode each read sees one committed state and never waits for
// the connection (or the lock) that sales write through, so many run side by side. A
// database that has no file (in memory) is read through its own connection.
#include <memory>
#include <mutex>
#include <vector>

#include "db/sqlite.h"

namespace pos::db {

class ReadConnections {
 public:
  // fixed: when given, every read goes through that one connection (tests watch it).
  explicit ReadConnections(std::shared_ptr<Database> main, std::shared_ptr<Database> fixed = nullptr);
  class Lease {
   public:
    Lease(ReadConnections& pool, std::shared_ptr<Database> db) : pool_(&pool), db_(std::move(db)) {}
    Lease(Lease&& o) noexcept : pool_(o.pool_), db_(std::move(o.db_)) { o.pool_ = nullptr; }
    Lease(const Lease&) = delete;
    ~Lease();
    Database& operator*() const { return *db_; }
    Database* operator->() const { return db_.get(); }
    const std::shared_ptr<Database>& shared() const { return db_; }

   private:
    ReadConnections* pool_;
    std::shared_ptr<Database> db_;
  };
  Lease Take();

 private:
  std::shared_ptr<Database> main_;
  std::shared_ptr<Database> fixed_;
  bool separate_ = false;
  std::mutex mu_;
  std::vector<std::shared_ptr<Database>> idle_;
};

}  // namespace pos::db
