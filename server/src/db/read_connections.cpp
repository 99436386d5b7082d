#include "db/read_connections.h"

namespace pos::db {

ReadConnections::ReadConnections(std::shared_ptr<Database> main, std::shared_ptr<Database> fixed)
    : main_(std::move(main)), fixed_(std::move(fixed)) {
  const std::string& path = main_->path();
  separate_ = !path.empty() && path != ":memory:" && path.rfind("file::memory:", 0) != 0 &&
              path.find("mode=memory") == std::string::npos;
}

ReadConnections::Lease ReadConnections::Take() {
  if (fixed_) return Lease(*this, fixed_);
  if (!separate_) return Lease(*this, main_);
  {
    std::lock_guard lock(mu_);
    if (!idle_.empty()) {
      auto db = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(db));
    }
  }
  return Lease(*this, Database::OpenReadOnly(main_->path()));
}

ReadConnections::Lease::~Lease() {
  if (!pool_ || !db_ || !pool_->separate_ || pool_->fixed_) return;
  // Enough connections stay open for every till quoting at once and a few reports; more
  // are closed.
  std::lock_guard lock(pool_->mu_);
  if (pool_->idle_.size() < 16) pool_->idle_.push_back(std::move(db_));
}

}  // namespace pos::db
