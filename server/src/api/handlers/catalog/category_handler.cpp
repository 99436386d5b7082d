/*
 * Answers the category routes by turning a request into a call on the category service and the
 * result into JSON. A method takes the signed-in account first, then the ID or the body. Bodies
 * are read field by field, and Check runs before the service writes, so a value of the wrong type
 * changes nothing. Create starts from a fresh category, while update loads the stored one and
 * replaces only what the request gives.
 */
#include "api/handlers/catalog/category_handler.h"

#include "api/dto/catalog_dto.h"
#include "api/handlers/body.h"
#include "api/handlers/request.h"
#include "api/response/envelope.h"
#include "model/fields.h"

namespace pos::api::handlers {

namespace category_handler {

// A blank parent means none, so that the reference never holds "".
std::optional<std::string> Parent(const std::string& id) {
  if (id.empty()) return std::nullopt;
  return id;
}

constexpr const char* kInvalidBody = "Invalid request body";

std::string RequiredID(const http::Ctx& c) {
  std::string id = c.Param("id");
  if (id.empty()) Invalid("Category ID is required");
  return id;
}

// A metadata value that is present must be an object.
const Json* Metadata(const Body& body) {
  // Raw gives nullptr for an absent and for a null metadata, so neither is refused. The pointer
  // leads into the body, which must outlive it.
  const Json* metadata = body.Raw("metadata");
  if (metadata && !metadata->is_object()) body.Refuse();
  return metadata;
}

}  // namespace category_handler

void CategoryHandler::ListCategories(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  // An explicit array, so that an account without categories is answered with [] and not null.
  Json list = Json::array();
  for (const auto& cat : HideRefusals([&] { return categories_->GetAll(license); })) list.push_back(model::ToJson(cat));
  response::JSON(c, 200, list);
}

void CategoryHandler::GetCategory(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  std::string id = category_handler::RequiredID(c);
  auto cat = HideRefusals([&] { return NotFoundAs("Category not found", [&] { return categories_->GetByID(license, id); }); });
  response::JSON(c, 200, model::ToJson(cat));
}

void CategoryHandler::CreateCategory(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  Body body = Body::Read(c, category_handler::kInvalidBody);
  model::Category cat;
  cat.LicenseID = license;
  cat.Name = body.Str("name");
  // An absent parentId reads as "" and so becomes no parent.
  cat.ParentID = category_handler::Parent(body.Str("parentId"));
  cat.ImageURL = body.OptStr("imageUrl");
  cat.Description = body.OptStr("description");
  cat.Printer = body.OptStr("printer");
  // Assigned only when given, so that the model's own default stands otherwise.
  if (auto b = body.OptBool("isActive")) cat.IsActive = *b;
  if (auto n = body.OptInt("displayOrder")) cat.DisplayOrder = *n;
  const Json* metadata = category_handler::Metadata(body);
  body.Check();
  if (metadata) cat.Metadata = model::JSONRaw(dto::MetadataText(metadata));
  categories_->Create(cat);
  response::JSON(c, 201, model::ToJson(cat));
}

void CategoryHandler::UpdateCategory(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  std::string id = category_handler::RequiredID(c);
  // An unknown category answers 404 before the body is read.
  model::Category cat =
      RefusalsAs(ErrorKind::kNotFound, "Category not found", [&] { return categories_->GetByID(license, id); });
  Body body = Body::Read(c, category_handler::kInvalidBody);
  if (auto s = body.OptStr("name")) cat.Name = *s;
  // An empty parentId is a given value and removes the parent; null reads as absent and keeps it.
  if (auto s = body.OptStr("parentId")) cat.ParentID = category_handler::Parent(*s);
  if (auto s = body.OptStr("imageUrl")) cat.ImageURL = *s;
  if (auto s = body.OptStr("description")) cat.Description = *s;
  if (auto b = body.OptBool("isActive")) cat.IsActive = *b;
  if (auto n = body.OptInt("displayOrder")) cat.DisplayOrder = *n;
  // Null cannot clear the printer, because it reads as absent. clearPrinter does that, and it wins
  // when both are sent.
  auto printer = body.OptStr("printer");
  const bool clearPrinter = body.Bool("clearPrinter");
  const Json* metadata = category_handler::Metadata(body);
  // Up to here only the loaded copy has changed, so a refusal leaves the stored category as it
  // was.
  body.Check();
  if (clearPrinter) cat.Printer.reset();
  else if (printer) cat.Printer = *printer;
  if (metadata) cat.Metadata = model::JSONRaw(dto::MetadataText(metadata));
  cat.ID = id;
  categories_->Update(cat);
  response::JSON(c, 200, model::ToJson(cat));
}

void CategoryHandler::DeleteCategory(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  std::string id = category_handler::RequiredID(c);
  HideRefusals([&] { categories_->Delete(license, id); });
  response::JSON(c, 200, Json{{"message", "Category deleted successfully"}});
}

void CategoryHandler::GetProductsByCategory(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  std::string id = category_handler::RequiredID(c);
  Json list = Json::array();
  for (const auto& p : HideRefusals([&] { return categories_->GetProductsByCategory(license, id); }))
    list.push_back(model::ToJson(p));
  response::JSON(c, 200, list);
}

}  // namespace pos::api::handlers
