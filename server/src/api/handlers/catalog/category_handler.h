/*
 * Binds the category requests to one shared CategoryService, the handler's only state: a method
 * reads its request from the context and writes the answer back to it.
 */
#pragma once
// The category routes.
#include <memory>

#include "api/http/router.h"
#include "service/catalog/category_service.h"

namespace pos::api::handlers {

class CategoryHandler {
 public:
  explicit CategoryHandler(std::shared_ptr<service::CategoryService> categories)
      : categories_(std::move(categories)) {}

  void ListCategories(http::Ctx& c);
  void GetCategory(http::Ctx& c);
  void CreateCategory(http::Ctx& c);
  void UpdateCategory(http::Ctx& c);
  void DeleteCategory(http::Ctx& c);
  void GetProductsByCategory(http::Ctx& c);

 private:
  std::shared_ptr<service::CategoryService> categories_;
};

}  // namespace pos::api::handlers
