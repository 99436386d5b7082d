#include "model/category.h"

#include "model/fields.h"
#include "model/record.h"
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

const Record<Category>& CategoryRecord() {
  static const Record<Category> r("categories", {
      Col<&Category::ID>("id", "id", kNewID),
      Col<&Category::LicenseID>("license_id", "licenseId"),
      Col<&Category::ParentID>("parent_id", "parentId", kOmitEmpty),
      Col<&Category::Name>("name", "name"),
      Col<&Category::ImageURL>("image_url", "imageUrl", kOmitEmpty),
      Col<&Category::Description>("description", "description", kOmitEmpty),
      Col<&Category::IsActive>("is_active", "isActive"),
      Col<&Category::DisplayOrder>("display_order", "displayOrder"),
      Col<&Category::UsageCount>("usage_count", "usageCount"),
      Col<&Category::ProductsCount>("products_count", "productsCount"),
      Col<&Category::Printer>("printer", "printer", kOmitEmpty),
      Col<&Category::Metadata>("metadata", "metadata"),
      Col<&Category::CreatedAt>("created_at", "createdAt", kStamp),
      Col<&Category::UpdatedAt>("updated_at", "updatedAt", kStamp),
      Col<&Category::DeletedAt>("deleted_at", nullptr),
      JsonKey<&Category::Parent>("parent", kOmitNull),
      JsonKey<&Category::Categories>("categories", kOmitEmpty),
      JsonKey<&Category::Products>("products", kOmitEmpty),
  });
  return r;
}

const char* const kCategoryColumns = CategoryRecord().Columns().c_str();
const char* const kCategoryInsert = CategoryRecord().Insert().c_str();
Category CategoryFromRow(const db::Row& r, int offset) { return CategoryRecord().FromRow(r, offset); }
db::Params CategoryParams(Category& o, Time now) { return CategoryRecord().Params(o, now); }
Json ToJson(const Category& o) { return CategoryRecord().ToJson(o); }
void ReadJson(const Json& j, Category& o) { CategoryRecord().ReadJson(j, o); }
Category CategoryFromJson(const Json& j) {
  Category o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
