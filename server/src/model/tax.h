#pragma once
// Taxes and tax groups, keyed by the branch.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/schema.h"
#include "model/types.h"
#include "util/json.h"
#include "util/timeutil.h"

namespace pos::model {

struct Tax;

// A tax rate in percent, keyed by the branch instead of the account. Soft-deleted.
struct Tax {
  std::string ID;
  std::string BranchID;
  std::string Name;
  double Rate = 0;
  bool IsActive = true;
  Time CreatedAt{};
  Time UpdatedAt{};
  std::optional<Time> DeletedAt;
};

const db::TableDef& TaxTable();
const Record<Tax>& TaxRecord();  // its fields; everything below derives from them
extern const char* const kTaxColumns;  // 8 columns, in table order
inline constexpr int kTaxColumnCount = 8;
extern const char* const kTaxInsert;
Tax TaxFromRow(const db::Row& r, int offset = 0);
// Values for kTaxColumns, in order; fills ID when it is empty, CreatedAt and UpdatedAt when they are zero.
db::Params TaxParams(Tax& o, Time now);
Json ToJson(const Tax& o);
void ReadJson(const Json& j, Tax& o);
Tax TaxFromJson(const Json& j);

// Membership of a tax in a tax group; the key is the pair (group, tax).
struct TaxGroupTax {
  std::string TaxGroupID;
  std::string TaxID;
  int64_t SortOrder = 0;

  // Related records, present only when the reading code loaded them.
  std::shared_ptr<model::Tax> Tax;
};

const db::TableDef& TaxGroupTaxTable();
const Record<TaxGroupTax>& TaxGroupTaxRecord();  // its fields; everything below derives from them
extern const char* const kTaxGroupTaxColumns;  // 3 columns, in table order
inline constexpr int kTaxGroupTaxColumnCount = 3;
extern const char* const kTaxGroupTaxInsert;
TaxGroupTax TaxGroupTaxFromRow(const db::Row& r, int offset = 0);
// Values for kTaxGroupTaxColumns, in order.
db::Params TaxGroupTaxParams(TaxGroupTax& o, Time now);
Json ToJson(const TaxGroupTax& o);
void ReadJson(const Json& j, TaxGroupTax& o);
TaxGroupTax TaxGroupTaxFromJson(const Json& j);

// A named set of taxes applied together, keyed by the branch. Soft-deleted.
struct TaxGroup {
  std::string ID;
  std::string BranchID;
  std::string Name;
  bool IsActive = true;
  Time CreatedAt{};
  Time UpdatedAt{};
  std::optional<Time> DeletedAt;

  // Its links to taxes, in sort order, present only when the reading code loaded them.
  std::vector<TaxGroupTax> Taxes;
};

const db::TableDef& TaxGroupTable();
const Record<TaxGroup>& TaxGroupRecord();  // its fields; everything below derives from them
extern const char* const kTaxGroupColumns;  // 7 columns, in table order
inline constexpr int kTaxGroupColumnCount = 7;
extern const char* const kTaxGroupInsert;
TaxGroup TaxGroupFromRow(const db::Row& r, int offset = 0);
// Values for kTaxGroupColumns, in order; fills ID when it is empty, CreatedAt and UpdatedAt when they are zero.
db::Params TaxGroupParams(TaxGroup& o, Time now);
Json ToJson(const TaxGroup& o);
void ReadJson(const Json& j, TaxGroup& o);
TaxGroup TaxGroupFromJson(const Json& j);

}  // namespace pos::model
