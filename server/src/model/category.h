#pragma once
// Product categories.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/schema.h"
#include "model/types.h"
#include "model/product.h"
#include "util/json.h"
#include "util/timeutil.h"

namespace pos::model {

struct Category;

// A product category, optionally below a parent category. Soft-deleted. products_count is
// kept by the product writers and recounted by every migration.
struct Category {
  std::string ID;
  int64_t LicenseID = 0;
  std::optional<std::string> ParentID;
  std::string Name;
  std::optional<std::string> ImageURL;
  std::optional<std::string> Description;
  bool IsActive = true;
  int64_t DisplayOrder = 0;
  int64_t UsageCount = 0;
  int64_t ProductsCount = 0;
  std::optional<std::string> Printer;
  JSONRaw Metadata;
  Time CreatedAt{};
  Time UpdatedAt{};
  std::optional<Time> DeletedAt;

  // Related records, present only when the reading code loaded them.
  std::shared_ptr<model::Category> Parent;
  std::vector<model::Category> Categories;
  std::vector<model::Product> Products;
};

const db::TableDef& CategoryTable();
const Record<Category>& CategoryRecord();  // its fields; everything below derives from them
extern const char* const kCategoryColumns;  // 15 columns, in table order
inline constexpr int kCategoryColumnCount = 15;
extern const char* const kCategoryInsert;
Category CategoryFromRow(const db::Row& r, int offset = 0);
// Values for kCategoryColumns, in order; fills ID when it is empty, CreatedAt and UpdatedAt when they are zero.
db::Params CategoryParams(Category& o, Time now);
Json ToJson(const Category& o);
// The text of ToJson(o).dump(), written without the value in between.
void AppendJson(std::string& out, const Category& o);
void ReadJson(const Json& j, Category& o);
Category CategoryFromJson(const Json& j);

}  // namespace pos::model
