#include "model/tax.h"

#include "model/fields.h"
#include "util/ids.h"

namespace pos::model {

const db::TableDef& TaxTable() {
  static const db::TableDef t = db::Table("taxes")
      .Col("id", "text").Pk()
      .Col("branch_id", "text").NotNull()
      .Col("name", "text").NotNull()
      .Col("rate", "real").NotNull()
      .Col("is_active", "numeric").Default("true")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime")
      .Col("deleted_at", "datetime")
      .IndexOn("idx_taxes_branch_id", {"branch_id"})
      .IndexOn("idx_tax_branch_name", {"branch_id", "name"}, true)
      .IndexOn("idx_taxes_is_active", {"is_active"})
      .IndexOn("idx_taxes_deleted_at", {"deleted_at"});
  return t;
}

const char* const kTaxColumns =
    "id, branch_id, name, rate, is_active, created_at, updated_at, deleted_at";
const char* const kTaxInsert =
    "INSERT INTO taxes ("
    "id, branch_id, name, rate, is_active, created_at, updated_at, deleted_at) VALUES (?, ?, ?, ?, ?, "
    "?, ?, ?)";

Tax TaxFromRow(const db::Row& r, int offset) {
  Tax o;
  o.ID = r.Text(offset);
  o.BranchID = r.Text(offset + 1);
  o.Name = r.Text(offset + 2);
  o.Rate = r.Real(offset + 3);
  o.IsActive = r.Bool(offset + 4);
  o.CreatedAt = r.TimeAt(offset + 5);
  o.UpdatedAt = r.TimeAt(offset + 6);
  o.DeletedAt = r.OptTime(offset + 7);
  return o;
}

db::Params TaxParams(Tax& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID,
      o.BranchID,
      o.Name,
      o.Rate,
      o.IsActive,
      o.CreatedAt,
      o.UpdatedAt,
      o.DeletedAt,
  };
}

Json ToJson(const Tax& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["branchId"] = o.BranchID;
  j["name"] = o.Name;
  j["rate"] = o.Rate;
  j["isActive"] = o.IsActive;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  return j;
}

void ReadJson(const Json& j, Tax& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "branchId", o.BranchID);
  ReadField(j, "name", o.Name);
  ReadField(j, "rate", o.Rate);
  ReadField(j, "isActive", o.IsActive);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
}

Tax TaxFromJson(const Json& j) {
  Tax o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& TaxGroupTable() {
  static const db::TableDef t = db::Table("tax_groups")
      .Col("id", "text").Pk()
      .Col("branch_id", "text").NotNull()
      .Col("name", "text").NotNull()
      .Col("is_active", "numeric").Default("true")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime")
      .Col("deleted_at", "datetime")
      .IndexOn("idx_tax_groups_branch_id", {"branch_id"})
      .IndexOn("idx_tax_group_branch_name", {"branch_id", "name"}, true)
      .IndexOn("idx_tax_groups_is_active", {"is_active"})
      .IndexOn("idx_tax_groups_deleted_at", {"deleted_at"});
  return t;
}

const char* const kTaxGroupColumns =
    "id, branch_id, name, is_active, created_at, updated_at, deleted_at";
const char* const kTaxGroupInsert =
    "INSERT INTO tax_groups ("
    "id, branch_id, name, is_active, created_at, updated_at, deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?)";

TaxGroup TaxGroupFromRow(const db::Row& r, int offset) {
  TaxGroup o;
  o.ID = r.Text(offset);
  o.BranchID = r.Text(offset + 1);
  o.Name = r.Text(offset + 2);
  o.IsActive = r.Bool(offset + 3);
  o.CreatedAt = r.TimeAt(offset + 4);
  o.UpdatedAt = r.TimeAt(offset + 5);
  o.DeletedAt = r.OptTime(offset + 6);
  return o;
}

db::Params TaxGroupParams(TaxGroup& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID,
      o.BranchID,
      o.Name,
      o.IsActive,
      o.CreatedAt,
      o.UpdatedAt,
      o.DeletedAt,
  };
}

Json ToJson(const TaxGroup& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["branchId"] = o.BranchID;
  j["name"] = o.Name;
  j["isActive"] = o.IsActive;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  if (!o.Taxes.empty()) j["taxes"] = ToJson(o.Taxes);
  return j;
}

void ReadJson(const Json& j, TaxGroup& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "branchId", o.BranchID);
  ReadField(j, "name", o.Name);
  ReadField(j, "isActive", o.IsActive);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
  ReadField(j, "taxes", o.Taxes);
}

TaxGroup TaxGroupFromJson(const Json& j) {
  TaxGroup o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& TaxGroupTaxTable() {
  static const db::TableDef t = db::Table("tax_group_taxes")
      .Col("tax_group_id", "text").Pk()
      .Col("tax_id", "text").Pk()
      .Col("sort_order", "integer").NotNull().Default("0")
      .ForeignKey("fk_tax_group_taxes_tax", {"tax_id"}, "taxes")
      .ForeignKey("fk_tax_groups_taxes", {"tax_group_id"}, "tax_groups");
  return t;
}

const char* const kTaxGroupTaxColumns =
    "tax_group_id, tax_id, sort_order";
const char* const kTaxGroupTaxInsert =
    "INSERT INTO tax_group_taxes ("
    "tax_group_id, tax_id, sort_order) VALUES (?, ?, ?)";

TaxGroupTax TaxGroupTaxFromRow(const db::Row& r, int offset) {
  TaxGroupTax o;
  o.TaxGroupID = r.Text(offset);
  o.TaxID = r.Text(offset + 1);
  o.SortOrder = r.Int(offset + 2);
  return o;
}

db::Params TaxGroupTaxParams(TaxGroupTax& o) {
  return {
      o.TaxGroupID,
      o.TaxID,
      o.SortOrder,
  };
}

Json ToJson(const TaxGroupTax& o) {
  Json j = Json::object();
  j["taxGroupId"] = o.TaxGroupID;
  j["taxId"] = o.TaxID;
  j["sortOrder"] = o.SortOrder;
  if (o.Tax) j["tax"] = ToJson(*o.Tax);
  return j;
}

void ReadJson(const Json& j, TaxGroupTax& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "taxGroupId", o.TaxGroupID);
  ReadField(j, "taxId", o.TaxID);
  ReadField(j, "sortOrder", o.SortOrder);
  ReadField(j, "tax", o.Tax);
}

TaxGroupTax TaxGroupTaxFromJson(const Json& j) {
  TaxGroupTax o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
