/*
 * Maps categories, which form a tree through a parent id, to database rows and JSON.
 * CategoryRecord holds the single list of fields, from which the column text, insert statement,
 * parameters, row reading and JSON derive, and CategoryTable adds the foreign key and indexes to
 * its declaration. Parent, child categories and products are JSON keys without columns, so reading
 * a row does not fill them.
 */
#include "model/category.h"

#include "model/fields.h"
#include "model/record.h"
#include "util/ids.h"

namespace pos::model {

// The foreign key points back at the same table, so a parent has to exist there. The unique index
// lets a name occur once under a given parent within a license; deleted_at is not part of it, so a
// row marked as deleted still occupies its name.
const db::TableDef& CategoryTable() {
  static const db::TableDef t = CategoryRecord()
                                    .Declare()
                                    .ForeignKey("fk_categories_categories", {"parent_id"}, "categories")
                                    .IndexOn("idx_license_parent", {"license_id", "parent_id"})
                                    .IndexOn("idx_unique_category", {"license_id", "parent_id", "name"}, true)
                                    .IndexOn("idx_categories_is_active", {"is_active"})
                                    .IndexOn("idx_categories_deleted_at", {"deleted_at"});
  return t;
}

// Columns are written and read by position, so the order here must match what callers select. The
// check on usage_count makes the database refuse a decrement below zero. deleted_at has no JSON
// name and stays internal.
const Record<Category>& CategoryRecord() {
  static const Record<Category> r(
      "categories", {
                        Col<&Category::ID>("id", "id", kNewID).Type("text").Pk(),
                        Col<&Category::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
                        Col<&Category::ParentID>("parent_id", "parentId", kOmitEmpty).Type("text"),
                        Col<&Category::Name>("name", "name").Type("text").NotNull(),
                        Col<&Category::ImageURL>("image_url", "imageUrl", kOmitEmpty).Type("text"),
                        Col<&Category::Description>("description", "description", kOmitEmpty).Type("text"),
                        Col<&Category::IsActive>("is_active", "isActive").Type("numeric").Default("true"),
                        Col<&Category::DisplayOrder>("display_order", "displayOrder").Type("integer").Default("0"),
                        Col<&Category::UsageCount>("usage_count", "usageCount")
                            .Type("integer")
                            .Default("0")
                            .Check("usage_count >= 0"),
                        Col<&Category::ProductsCount>("products_count", "productsCount").Type("integer").Default("0"),
                        Col<&Category::Printer>("printer", "printer", kOmitEmpty).Type("text"),
                        Col<&Category::Metadata>("metadata", "metadata").Type("text").Default("'{}'"),
                        Col<&Category::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
                        Col<&Category::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
                        Col<&Category::DeletedAt>("deleted_at", nullptr).Type("datetime"),
                        JsonKey<&Category::Parent>("parent", kOmitNull),
                        JsonKey<&Category::Categories>("categories", kOmitEmpty),
                        JsonKey<&Category::Products>("products", kOmitEmpty),
                    });
  return r;
}

// Calling the function here builds the record on first use, even during static initialization.
const char* const kCategoryColumns = CategoryRecord().Columns().c_str();
const char* const kCategoryInsert = CategoryRecord().Insert().c_str();
Category CategoryFromRow(const db::Row& r, int offset) { return CategoryRecord().FromRow(r, offset); }
db::Params CategoryParams(Category& o, Time now) { return CategoryRecord().Params(o, now); }
Json ToJson(const Category& o) { return CategoryRecord().ToJson(o); }
// Appends to the caller's string without clearing it, so several categories can be written into
// one buffer. It uses the same field list as ToJson.
void AppendJson(std::string& out, const Category& o) { CategoryRecord().AppendJson(out, o); }
void ReadJson(const Json& j, Category& o) { CategoryRecord().ReadJson(j, o); }
Category CategoryFromJson(const Json& j) {
  Category o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
