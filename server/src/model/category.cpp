#include "model/category.h"

#include "model/fields.h"
#include "util/ids.h"

namespace pos::model {

const db::TableDef& CategoryTable() {
  static const db::TableDef t = db::Table("categories")
      .Col("id", "text").Pk()
      .Col("license_id", "integer").NotNull()
      .Col("parent_id", "text")
      .Col("name", "text").NotNull()
      .Col("image_url", "text")
      .Col("description", "text")
      .Col("is_active", "numeric").Default("true")
      .Col("display_order", "integer").Default("0")
      .Col("usage_count", "integer").Default("0").Check("usage_count >= 0")
      .Col("products_count", "integer").Default("0")
      .Col("printer", "text")
      .Col("metadata", "text").Default("'{}'")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime")
      .Col("deleted_at", "datetime")
      .ForeignKey("fk_categories_categories", {"parent_id"}, "categories")
      .IndexOn("idx_license_parent", {"license_id", "parent_id"})
      .IndexOn("idx_unique_category", {"license_id", "parent_id", "name"}, true)
      .IndexOn("idx_categories_is_active", {"is_active"})
      .IndexOn("idx_categories_deleted_at", {"deleted_at"});
  return t;
}

const char* const kCategoryColumns =
    "id, license_id, parent_id, name, image_url, description, is_active, display_order, usage_count, "
    "products_count, printer, metadata, created_at, updated_at, deleted_at";
const char* const kCategoryInsert =
    "INSERT INTO categories ("
    "id, license_id, parent_id, name, image_url, description, is_active, display_order, usage_count, "
    "products_count, printer, metadata, created_at, updated_at, deleted_at) VALUES (?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?)";

Category CategoryFromRow(const db::Row& r, int offset) {
  Category o;
  o.ID = r.Text(offset);
  o.LicenseID = r.Int(offset + 1);
  o.ParentID = r.OptText(offset + 2);
  o.Name = r.Text(offset + 3);
  o.ImageURL = r.OptText(offset + 4);
  o.Description = r.OptText(offset + 5);
  o.IsActive = r.Bool(offset + 6);
  o.DisplayOrder = r.Int(offset + 7);
  o.UsageCount = r.Int(offset + 8);
  o.ProductsCount = r.Int(offset + 9);
  o.Printer = r.OptText(offset + 10);
  o.Metadata = JSONRaw::FromColumn(r, offset + 11);
  o.CreatedAt = r.TimeAt(offset + 12);
  o.UpdatedAt = r.TimeAt(offset + 13);
  o.DeletedAt = r.OptTime(offset + 14);
  return o;
}

db::Params CategoryParams(Category& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID,
      o.LicenseID,
      o.ParentID,
      o.Name,
      o.ImageURL,
      o.Description,
      o.IsActive,
      o.DisplayOrder,
      o.UsageCount,
      o.ProductsCount,
      o.Printer,
      o.Metadata.ColumnValue(),
      o.CreatedAt,
      o.UpdatedAt,
      o.DeletedAt,
  };
}

Json ToJson(const Category& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["licenseId"] = o.LicenseID;
  if (o.ParentID && !o.ParentID->empty()) j["parentId"] = *o.ParentID;
  j["name"] = o.Name;
  if (o.ImageURL && !o.ImageURL->empty()) j["imageUrl"] = *o.ImageURL;
  if (o.Description && !o.Description->empty()) j["description"] = *o.Description;
  j["isActive"] = o.IsActive;
  j["displayOrder"] = o.DisplayOrder;
  j["usageCount"] = o.UsageCount;
  j["productsCount"] = o.ProductsCount;
  if (o.Printer && !o.Printer->empty()) j["printer"] = *o.Printer;
  j["metadata"] = o.Metadata.ToJson();
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  if (o.Parent) j["parent"] = ToJson(*o.Parent);
  if (!o.Categories.empty()) j["categories"] = ToJson(o.Categories);
  if (!o.Products.empty()) j["products"] = ToJson(o.Products);
  return j;
}

void ReadJson(const Json& j, Category& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "parentId", o.ParentID);
  ReadField(j, "name", o.Name);
  ReadField(j, "imageUrl", o.ImageURL);
  ReadField(j, "description", o.Description);
  ReadField(j, "isActive", o.IsActive);
  ReadField(j, "displayOrder", o.DisplayOrder);
  ReadField(j, "usageCount", o.UsageCount);
  ReadField(j, "productsCount", o.ProductsCount);
  ReadField(j, "printer", o.Printer);
  ReadField(j, "metadata", o.Metadata);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
  ReadField(j, "parent", o.Parent);
  ReadField(j, "categories", o.Categories);
  ReadField(j, "products", o.Products);
}

Category CategoryFromJson(const Json& j) {
  Category o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
