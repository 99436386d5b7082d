#pragma once
// The floor plan: sections and the tables in them. Only an unreadable body answers
// 400 and only reading one section or table answers 404; every other failure,
// including a duplicate live section name or table number, answers 500 with its text.
#include <memory>

#include "api/http/router.h"
#include "service/sales/restaurant_service.h"

namespace pos::api::handlers {

class RestaurantHandler {
 public:
  explicit RestaurantHandler(std::shared_ptr<service::RestaurantService> svc) : svc_(std::move(svc)) {}

  void ListSections(http::Ctx& c);
  void GetSection(http::Ctx& c);
  void CreateSection(http::Ctx& c);
  void UpdateSection(http::Ctx& c);
  void DeleteSection(http::Ctx& c);
  void ListTables(http::Ctx& c);
  void GetTable(http::Ctx& c);
  void CreateTable(http::Ctx& c);
  void UpdateTable(http::Ctx& c);
  void DeleteTable(http::Ctx& c);

 private:
  std::shared_ptr<service::RestaurantService> svc_;
};

}  // namespace pos::api::handlers
