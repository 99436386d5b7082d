/*
 * Maps taxes, tax groups and the links between them to database rows and JSON. A Record per type
 * holds the field list, from which the table definition, SQL texts, decoding, bound values and
 * JSON are all derived. Taxes and groups belong to a branch, while membership is kept as separate
 * link rows, so one tax can be in several groups. Link rows refer to the other two tables, so a
 * tax and its group are stored before the link.
 */
#include "model/tax.h"

#include "model/fields.h"
#include "model/record.h"
#include "util/ids.h"

namespace pos::model {

// The name is unique within a branch, and the index has no deleted_at condition. A soft-deleted
// tax therefore keeps its name taken: to use that name again in the same branch, the old row has
// to be restored or renamed.
const db::TableDef& TaxTable() {
  static const db::TableDef t = TaxRecord()
                                    .Declare()
                                    .IndexOn("idx_taxes_branch_id", {"branch_id"})
                                    .IndexOn("idx_tax_branch_name", {"branch_id", "name"}, true)
                                    .IndexOn("idx_taxes_is_active", {"is_active"})
                                    .IndexOn("idx_taxes_deleted_at", {"deleted_at"});
  return t;
}

// Rate is NOT NULL and has no column default, so an insert written by hand must supply it, whereas
// is_active may be left out and becomes true. DeletedAt has no JSON name and stays internal to the
// database side.
const Record<Tax>& TaxRecord() {
  static const Record<Tax> r("taxes", {
                                          Col<&Tax::ID>("id", "id", kNewID).Type("text").Pk(),
                                          Col<&Tax::BranchID>("branch_id", "branchId").Type("text").NotNull(),
                                          Col<&Tax::Name>("name", "name").Type("text").NotNull(),
                                          Col<&Tax::Rate>("rate", "rate").Type("real").NotNull(),
                                          Col<&Tax::IsActive>("is_active", "isActive").Type("numeric").Default("true"),
                                          Col<&Tax::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
                                          Col<&Tax::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
                                          Col<&Tax::DeletedAt>("deleted_at", nullptr).Type("datetime"),
                                      });
  return r;
}

const char* const kTaxColumns = TaxRecord().Columns().c_str();
const char* const kTaxInsert = TaxRecord().Insert().c_str();
Tax TaxFromRow(const db::Row& r, int offset) { return TaxRecord().FromRow(r, offset); }
// Writes a generated ID back into o, which makes it available for the link rows that need it as
// tax_id.
db::Params TaxParams(Tax& o, Time now) { return TaxRecord().Params(o, now); }
Json ToJson(const Tax& o) { return TaxRecord().ToJson(o); }
void ReadJson(const Json& j, Tax& o) { TaxRecord().ReadJson(j, o); }
Tax TaxFromJson(const Json& j) {
  Tax o;
  ReadJson(j, o);
  return o;
}

// Group names are unique per branch on the same terms as tax names, soft-deleted rows included.
// The two indexes are separate, so a group and a tax may share a name.
const db::TableDef& TaxGroupTable() {
  static const db::TableDef t = TaxGroupRecord()
                                    .Declare()
                                    .IndexOn("idx_tax_groups_branch_id", {"branch_id"})
                                    .IndexOn("idx_tax_group_branch_name", {"branch_id", "name"}, true)
                                    .IndexOn("idx_tax_groups_is_active", {"is_active"})
                                    .IndexOn("idx_tax_groups_deleted_at", {"deleted_at"});
  return t;
}

// Taxes is a JsonKey without a column, so inserting a group does not store its members; these go
// into tax_group_taxes row by row.
const Record<TaxGroup>& TaxGroupRecord() {
  static const Record<TaxGroup> r("tax_groups",
                                  {
                                      Col<&TaxGroup::ID>("id", "id", kNewID).Type("text").Pk(),
                                      Col<&TaxGroup::BranchID>("branch_id", "branchId").Type("text").NotNull(),
                                      Col<&TaxGroup::Name>("name", "name").Type("text").NotNull(),
                                      Col<&TaxGroup::IsActive>("is_active", "isActive").Type("numeric").Default("true"),
                                      Col<&TaxGroup::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
                                      Col<&TaxGroup::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
                                      Col<&TaxGroup::DeletedAt>("deleted_at", nullptr).Type("datetime"),
                                      JsonKey<&TaxGroup::Taxes>("taxes", kOmitEmpty),
                                  });
  return r;
}

const char* const kTaxGroupColumns = TaxGroupRecord().Columns().c_str();
const char* const kTaxGroupInsert = TaxGroupRecord().Insert().c_str();
// Reads the group's own columns only; Taxes has to be loaded through the link table and attached
// afterwards.
TaxGroup TaxGroupFromRow(const db::Row& r, int offset) { return TaxGroupRecord().FromRow(r, offset); }
db::Params TaxGroupParams(TaxGroup& o, Time now) { return TaxGroupRecord().Params(o, now); }
Json ToJson(const TaxGroup& o) { return TaxGroupRecord().ToJson(o); }
void ReadJson(const Json& j, TaxGroup& o) { TaxGroupRecord().ReadJson(j, o); }
TaxGroup TaxGroupFromJson(const Json& j) {
  TaxGroup o;
  ReadJson(j, o);
  return o;
}

// Both foreign keys need their target row to exist. Soft-deleting a tax or a group keeps that row,
// so its links stay in place and readers have to check deleted_at themselves.
const db::TableDef& TaxGroupTaxTable() {
  static const db::TableDef t = TaxGroupTaxRecord()
                                    .Declare()
                                    .ForeignKey("fk_tax_group_taxes_tax", {"tax_id"}, "taxes")
                                    .ForeignKey("fk_tax_groups_taxes", {"tax_group_id"}, "tax_groups");
  return t;
}

// The group and tax ids together form the primary key, so a tax appears at most once in a group.
// With t1 at sort order 0 and t2 at 1 in group g1, adding t1 again at 2 is rejected, because
// SortOrder is not part of the key; moving t1 means updating its row. SortOrder is not unique
// either, so two taxes may share a position.
const Record<TaxGroupTax>& TaxGroupTaxRecord() {
  static const Record<TaxGroupTax> r(
      "tax_group_taxes",
      {
          Col<&TaxGroupTax::TaxGroupID>("tax_group_id", "taxGroupId").Type("text").Pk(),
          Col<&TaxGroupTax::TaxID>("tax_id", "taxId").Type("text").Pk(),
          Col<&TaxGroupTax::SortOrder>("sort_order", "sortOrder").Type("integer").NotNull().Default("0"),
          JsonKey<&TaxGroupTax::Tax>("tax", kOmitNull),
      });
  return r;
}

const char* const kTaxGroupTaxColumns = TaxGroupTaxRecord().Columns().c_str();
const char* const kTaxGroupTaxInsert = TaxGroupTaxRecord().Insert().c_str();
TaxGroupTax TaxGroupTaxFromRow(const db::Row& r, int offset) { return TaxGroupTaxRecord().FromRow(r, offset); }
// Has no generated ID and no stamps, so both ids must be set beforehand.
db::Params TaxGroupTaxParams(TaxGroupTax& o, Time now) { return TaxGroupTaxRecord().Params(o, now); }
Json ToJson(const TaxGroupTax& o) { return TaxGroupTaxRecord().ToJson(o); }
void ReadJson(const Json& j, TaxGroupTax& o) { TaxGroupTaxRecord().ReadJson(j, o); }
TaxGroupTax TaxGroupTaxFromJson(const Json& j) {
  TaxGroupTax o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
