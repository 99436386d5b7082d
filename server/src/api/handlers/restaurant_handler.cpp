/*
 * Answers the routes for restaurant sections and tables, one service call per request. Create and
 * update parse the raw body first and stop with 400 if that fails, so the service only sees
 * requests that could be read. Fetching a single record turns any exception into a fixed 404. The
 * other routes offer the exception to AnsweredRefusal first and fall back to 500 with its text.
 */
#include "api/handlers/restaurant_handler.h"

#include "api/dto/table_dto.h"
#include "api/response/envelope.h"
#include "model/fields.h"

namespace pos::api::handlers {
namespace {
constexpr const char* kRestaurantInvalidBody = "Invalid request body";
}  // namespace

void RestaurantHandler::ListSections(http::Ctx& c) {
  try {
    response::JSON(c, 200, model::ToJson(svc_->GetSections()));
  } catch (const std::exception& e) {
    // A true result means the refusal has been answered already; sending the 500 as well would
    // write a second answer.
    if (!response::AnsweredRefusal(c, e)) response::Error(c, 500, e.what());
  }
}

void RestaurantHandler::GetSection(http::Ctx& c) {
  try {
    response::JSON(c, 200, model::ToJson(svc_->GetSectionByID(c.Param("id"))));
  } catch (const std::exception&) {
    // The exception's own text is not sent, so the caller sees the same words whatever made the
    // lookup fail.
    response::Error(c, 404, "Section not found");
  }
}

void RestaurantHandler::CreateSection(http::Ctx& c) {
  auto req = dto::ReadCreateTableSectionRequest(c.Body());
  if (!req) return response::Error(c, 400, kRestaurantInvalidBody);
  try {
    response::JSON(c, 201, model::ToJson(svc_->CreateSection(*req)));
  } catch (const std::exception& e) {
    if (!response::AnsweredRefusal(c, e)) response::Error(c, 500, e.what());
  }
}

void RestaurantHandler::UpdateSection(http::Ctx& c) {
  auto req = dto::ReadUpdateTableSectionRequest(c.Body());
  if (!req) return response::Error(c, 400, kRestaurantInvalidBody);
  try {
    // The id comes from the path and is passed beside the request, so the body does not decide
    // which section is changed.
    response::JSON(c, 200, model::ToJson(svc_->UpdateSection(c.Param("id"), *req)));
  } catch (const std::exception& e) {
    if (!response::AnsweredRefusal(c, e)) response::Error(c, 500, e.what());
  }
}

void RestaurantHandler::DeleteSection(http::Ctx& c) {
  try {
    svc_->DeleteSection(c.Param("id"));
    // Reached only when the deletion did not throw, so the message is never sent for a refused
    // one.
    response::JSON(c, 200, Json{{"message", "Section deleted successfully"}});
  } catch (const std::exception& e) {
    if (!response::AnsweredRefusal(c, e)) response::Error(c, 500, e.what());
  }
}

void RestaurantHandler::ListTables(http::Ctx& c) {
  std::optional<std::string> section;
  // An empty sectionId is treated like a missing one: ?sectionId= passes nullopt, not a filter on
  // an empty id.
  if (std::string s = c.Query("sectionId"); !s.empty()) section = s;
  try {
    response::JSON(c, 200, model::ToJson(svc_->GetTables(section)));
  } catch (const std::exception& e) {
    if (!response::AnsweredRefusal(c, e)) response::Error(c, 500, e.what());
  }
}

void RestaurantHandler::GetTable(http::Ctx& c) {
  try {
    response::JSON(c, 200, model::ToJson(svc_->GetTableByID(c.Param("id"))));
  } catch (const std::exception&) {
    response::Error(c, 404, "Table not found");
  }
}

void RestaurantHandler::CreateTable(http::Ctx& c) {
  auto req = dto::ReadCreateTableRequest(c.Body());
  if (!req) return response::Error(c, 400, kRestaurantInvalidBody);
  try {
    response::JSON(c, 201, model::ToJson(svc_->CreateTable(*req)));
  } catch (const std::exception& e) {
    if (!response::AnsweredRefusal(c, e)) response::Error(c, 500, e.what());
  }
}

void RestaurantHandler::UpdateTable(http::Ctx& c) {
  auto req = dto::ReadUpdateTableRequest(c.Body());
  if (!req) return response::Error(c, 400, kRestaurantInvalidBody);
  try {
    // The path id is evaluated inside the try along with the service call, so any exception from
    // this line is answered below.
    response::JSON(c, 200, model::ToJson(svc_->UpdateTable(c.Param("id"), *req)));
  } catch (const std::exception& e) {
    if (!response::AnsweredRefusal(c, e)) response::Error(c, 500, e.what());
  }
}

void RestaurantHandler::DeleteTable(http::Ctx& c) {
  try {
    svc_->DeleteTable(c.Param("id"));
    response::JSON(c, 200, Json{{"message", "Table deleted successfully"}});
  } catch (const std::exception& e) {
    if (!response::AnsweredRefusal(c, e)) response::Error(c, 500, e.what());
  }
}

}  // namespace pos::api::handlers
