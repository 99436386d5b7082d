/*
 * Answers the category routes: listing, reading, creating, editing and deleting categories, and
 * listing the products of one. Each handler first takes the license from the request context and
 * passes it to the service, so the work is tied to that license. Failures are turned into answers
 * here: reads and deletes hide the error text behind a general 500, while creates and edits run
 * through RanOr400. An edit loads the stored category, lays the sent fields over it and writes the
 * whole record back.
 */
#include "api/handlers/category_handler.h"

#include "api/dto/catalog_dto.h"
#include "api/handlers/body.h"
#include "api/response/envelope.h"
#include "model/fields.h"

namespace pos::api::handlers {

namespace {

// A blank parent means none, so that the reference never holds "".
std::optional<std::string> CategoryParent(const std::string& id) {
  if (id.empty()) return std::nullopt;
  return id;
}

}  // namespace

void CategoryHandler::ListCategories(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, "License ID not found in context");
  try {
    // The list is completed before the answer is written, so a failure partway gives only the 500
    // and not half a list.
    Json list = Json::array();
    for (const auto& cat : categories_->GetAll(*license)) list.push_back(model::ToJson(cat));
    response::JSON(c, 200, list);
  } catch (const std::exception&) {
    response::InternalError(c);
  }
}

void CategoryHandler::GetCategory(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, "License ID not found in context");
  std::string id = c.Param("id");
  if (id.empty()) return response::Error(c, 400, "Category ID is required");
  try {
    // Exception clauses are tried in order, so the not-found clause has to stand before the
    // general one to be answered as 404.
    response::JSON(c, 200, model::ToJson(categories_->GetByID(*license, id)));
  } catch (const NotFoundError&) {
    response::NotFound(c, "Category");
  } catch (const std::exception&) {
    response::InternalError(c);
  }
}

void CategoryHandler::CreateCategory(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, "License ID not found in context");
  auto body = Body::Of(c);
  if (!body) return response::Error(c, 400, "Invalid request body");
  // The record starts with the model's defaults; isActive and displayOrder replace theirs only
  // when the body has them.
  model::Category cat;
  cat.LicenseID = *license;
  cat.Name = body->Str("name");
  cat.ParentID = CategoryParent(body->Str("parentId"));
  cat.ImageURL = body->OptStr("imageUrl");
  cat.Description = body->OptStr("description");
  cat.Printer = body->OptStr("printer");
  if (auto b = body->OptBool("isActive")) cat.IsActive = *b;
  if (auto n = body->OptInt("displayOrder")) cat.DisplayOrder = *n;
  // Metadata is fetched raw, so its shape is tested by hand: anything present that is not an
  // object is refused. The ok() in the same test comes after the last field has been read and so
  // covers them all, before anything is stored.
  const Json* metadata = body->Raw("metadata");
  if ((metadata && !metadata->is_object()) || !body->ok()) return response::Error(c, 400, "Invalid request body");
  if (metadata) cat.Metadata = model::JSONRaw(dto::MetadataText(metadata));
  // On false the handler leaves without writing an answer of its own, as the 400 comes from
  // RanOr400.
  if (!response::RanOr400(c, [&] { categories_->Create(cat); })) return;
  response::JSON(c, 201, model::ToJson(cat));
}

void CategoryHandler::UpdateCategory(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, "License ID not found in context");
  std::string id = c.Param("id");
  if (id.empty()) return response::Error(c, 400, "Category ID is required");
  model::Category cat;
  try {
    // The stored record is the base of the merge: a field the body leaves out keeps the value
    // loaded here.
    cat = categories_->GetByID(*license, id);
  } catch (const std::exception&) {
    return response::NotFound(c, "Category");
  }
  auto body = Body::Of(c);
  if (!body) return response::Error(c, 400, "Invalid request body");
  if (auto s = body->OptStr("name")) cat.Name = *s;
  // There are three cases: an absent parentId keeps the parent, an empty one makes this a
  // top-level category, and any other text becomes the new parent.
  if (auto s = body->OptStr("parentId")) cat.ParentID = CategoryParent(*s);
  // Unlike the parent, an empty imageUrl or description is kept as empty text and does not become
  // "none".
  if (auto s = body->OptStr("imageUrl")) cat.ImageURL = *s;
  if (auto s = body->OptStr("description")) cat.Description = *s;
  if (auto b = body->OptBool("isActive")) cat.IsActive = *b;
  if (auto n = body->OptInt("displayOrder")) cat.DisplayOrder = *n;
  auto printer = body->OptStr("printer");
  const bool clearPrinter = body->Bool("clearPrinter");
  const Json* metadata = body->Raw("metadata");
  if ((metadata && !metadata->is_object()) || !body->ok()) return response::Error(c, 400, "Invalid request body");
  // An absent printer means "keep", so removing it needs its own flag. The flag wins when both are
  // sent: {"clearPrinter": true, "printer": "Bar"} leaves no printer.
  if (clearPrinter) cat.Printer.reset();
  else if (printer) cat.Printer = *printer;
  if (metadata) cat.Metadata = model::JSONRaw(dto::MetadataText(metadata));
  // The record written is the one the route names.
  cat.ID = id;
  if (!response::RanOr400(c, [&] { categories_->Update(cat); })) return;
  response::JSON(c, 200, model::ToJson(cat));
}

void CategoryHandler::DeleteCategory(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, "License ID not found in context");
  std::string id = c.Param("id");
  if (id.empty()) return response::Error(c, 400, "Category ID is required");
  try {
    categories_->Delete(*license, id);
  } catch (const std::exception&) {
    return response::InternalError(c);
  }
  response::JSON(c, 200, Json{{"message", "Category deleted successfully"}});
}

void CategoryHandler::GetProductsByCategory(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, "License ID not found in context");
  std::string id = c.Param("id");
  if (id.empty()) return response::Error(c, 400, "Category ID is required");
  try {
    Json list = Json::array();
    // As with the category list, all products are converted before the answer starts.
    for (const auto& p : categories_->GetProductsByCategory(*license, id)) list.push_back(model::ToJson(p));
    response::JSON(c, 200, list);
  } catch (const std::exception&) {
    response::InternalError(c);
  }
}

}  // namespace pos::api::handlers
