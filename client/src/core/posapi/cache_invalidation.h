#pragma once
// What the API clients tell the in-memory caches after a write, so that the
// next read goes to the server. The app cache implements it; clients given
// none invalidate nothing.
namespace rv {

class CacheInvalidation {
 public:
  virtual ~CacheInvalidation() = default;
  virtual void invalidateProducts() = 0;
  virtual void invalidateCategories() = 0;  // products too
  virtual void invalidateCustomers() = 0;
  virtual void invalidateOrderStats() = 0;
};

}  // namespace rv
