/*
 * Serves the floor plan's sections and tables over HTTP. Each method takes what it needs from the
 * path, the query or the body, makes one call to the restaurant service and writes the result as
 * JSON. Failures leave as exceptions, so the success answer is written only after the service call
 * has returned. The wrapper around a call decides which status and text a refusal gets.
 */
#include "api/handlers/sales/restaurant_handler.h"

#include "api/dto/table_dto.h"
#include "api/handlers/request.h"
#include "api/response/envelope.h"
#include "model/fields.h"

namespace pos::api::handlers {
namespace restaurant_handler {

constexpr const char* kInvalidBody = "Invalid request body";

// The floor plan passes every refusal of its service on as a 500 with its text.
template <class Call>
auto FloorCall(Call&& call) -> decltype(call()) {
  // The return type follows the call, so one wrapper serves both the calls that give a value and
  // the deletes that give nothing.
  return RefusalsAs(ErrorKind::kFailed, std::forward<Call>(call));
}

}  // namespace restaurant_handler

void RestaurantHandler::ListSections(http::Ctx& c) {
  response::JSON(c, 200, model::ToJson(restaurant_handler::FloorCall([&] { return svc_->GetSections(); })));
}

void RestaurantHandler::GetSection(http::Ctx& c) {
  // The fixed text replaces the service's own, unlike FloorCall, which keeps it.
  response::JSON(c, 200,
                 model::ToJson(RefusalsAs(ErrorKind::kNotFound, "Section not found", [&] { return svc_->GetSectionByID(c.Param("id")); })));
}

void RestaurantHandler::CreateSection(http::Ctx& c) {
  auto req = ReadBody(c, restaurant_handler::kInvalidBody, dto::ReadCreateTableSectionRequest);
  response::JSON(c, 201, model::ToJson(restaurant_handler::FloorCall([&] { return svc_->CreateSection(req); })));
}

void RestaurantHandler::UpdateSection(http::Ctx& c) {
  auto req = ReadBody(c, restaurant_handler::kInvalidBody, dto::ReadUpdateTableSectionRequest);
  response::JSON(c, 200,
                 model::ToJson(restaurant_handler::FloorCall([&] { return svc_->UpdateSection(c.Param("id"), req); })));
}

void RestaurantHandler::DeleteSection(http::Ctx& c) {
  restaurant_handler::FloorCall([&] { svc_->DeleteSection(c.Param("id")); });
  response::JSON(c, 200, Json{{"message", "Section deleted successfully"}});
}

void RestaurantHandler::ListTables(http::Ctx& c) {
  std::optional<std::string> section;
  // An empty value counts as no filter: a missing sectionId and "sectionId=" both pass nullopt,
  // while "sectionId=s1" passes "s1".
  if (std::string s = c.Query("sectionId"); !s.empty()) section = s;
  response::JSON(c, 200, model::ToJson(restaurant_handler::FloorCall([&] { return svc_->GetTables(section); })));
}

void RestaurantHandler::GetTable(http::Ctx& c) {
  response::JSON(c, 200, model::ToJson(RefusalsAs(ErrorKind::kNotFound, "Table not found", [&] { return svc_->GetTableByID(c.Param("id")); })));
}

void RestaurantHandler::CreateTable(http::Ctx& c) {
  auto req = ReadBody(c, restaurant_handler::kInvalidBody, dto::ReadCreateTableRequest);
  response::JSON(c, 201, model::ToJson(restaurant_handler::FloorCall([&] { return svc_->CreateTable(req); })));
}

void RestaurantHandler::UpdateTable(http::Ctx& c) {
  auto req = ReadBody(c, restaurant_handler::kInvalidBody, dto::ReadUpdateTableRequest);
  response::JSON(c, 200,
                 model::ToJson(restaurant_handler::FloorCall([&] { return svc_->UpdateTable(c.Param("id"), req); })));
}

void RestaurantHandler::DeleteTable(http::Ctx& c) {
  // The inner wrapper words a missing table as "Table not found"; the outer one still makes it a
  // 500, not a 404.
  restaurant_handler::FloorCall([&] { NotFoundAs("Table not found", [&] { svc_->DeleteTable(c.Param("id")); }); });
  response::JSON(c, 200, Json{{"message", "Table deleted successfully"}});
}

}  // namespace pos::api::handlers
