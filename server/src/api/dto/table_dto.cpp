/*
 * Reads the JSON bodies of section and table requests straight into the service layer's own
 * request structs, so no second set of types has to be kept in step. The create readers use plain
 * getters for the required fields, while the update readers use optional getters throughout. In
 * both, a type mismatch surfaces at the closing ok() check, which discards the whole request.
 */
#include "api/dto/table_dto.h"

#include "api/handlers/body.h"

namespace pos::api::dto {

using handlers::Body;

std::optional<service::CreateTableSectionRequest> ReadCreateTableSectionRequest(const std::string& text) {
  auto b = Body::Parse(text);
  if (!b) return std::nullopt;
  service::CreateTableSectionRequest r;
  r.Name = b->Str("name");
  r.Description = b->OptStr("description");
  r.DisplayOrder = b->Int("displayOrder");
  r.IsActive = b->Bool("isActive");
  r.Color = b->OptStr("color");
  if (!b->ok()) return std::nullopt;
  return r;
}

// A partial update: {"isActive": false} sets IsActive to false and leaves the other fields
// nullopt, so switching a section off stays distinct from not mentioning it.
std::optional<service::UpdateTableSectionRequest> ReadUpdateTableSectionRequest(const std::string& text) {
  auto b = Body::Parse(text);
  if (!b) return std::nullopt;
  service::UpdateTableSectionRequest r;
  r.Name = b->OptStr("name");
  r.Description = b->OptStr("description");
  r.DisplayOrder = b->OptInt("displayOrder");
  r.IsActive = b->OptBool("isActive");
  r.Color = b->OptStr("color");
  if (!b->ok()) return std::nullopt;
  return r;
}

std::optional<service::CreateTableRequest> ReadCreateTableRequest(const std::string& text) {
  auto b = Body::Parse(text);
  if (!b) return std::nullopt;
  service::CreateTableRequest r;
  r.TableNumber = b->Str("tableNumber");
  r.Name = b->Str("name");
  r.SectionID = b->OptStr("sectionId");
  r.Capacity = b->Int("capacity");
  r.Status = b->Str("status");
  r.IsActive = b->Bool("isActive");
  r.X = b->Real("x");
  r.Y = b->Real("y");
  r.Shape = b->Str("shape");
  if (!b->ok()) return std::nullopt;
  return r;
}

std::optional<service::UpdateTableRequest> ReadUpdateTableRequest(const std::string& text) {
  auto b = Body::Parse(text);
  if (!b) return std::nullopt;
  // Each field added here needs an Opt getter, since a plain one could not tell an absent key from
  // a sent value.
  service::UpdateTableRequest r;
  r.TableNumber = b->OptStr("tableNumber");
  r.Name = b->OptStr("name");
  r.SectionID = b->OptStr("sectionId");
  r.Capacity = b->OptInt("capacity");
  r.Status = b->OptStr("status");
  r.IsActive = b->OptBool("isActive");
  r.X = b->OptReal("x");
  r.Y = b->OptReal("y");
  r.Shape = b->OptStr("shape");
  if (!b->ok()) return std::nullopt;
  return r;
}

}  // namespace pos::api::dto
