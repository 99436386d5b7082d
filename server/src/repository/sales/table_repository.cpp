/*
 * Keeps the floor plan's rows in SQLite, each statement bound to one account. Table reads go
 * through ListTables, which adds the live-row condition, while the updates repeat that condition
 * themselves, so a soft-deleted row is neither returned nor changed. Sections get their tables
 * from a second query. OccupyTable ties a table to an order, RepointCurrentOrder hands it to
 * another and ReleaseTable frees it; comparing current_order_id lets a late call for an earlier
 * order pass without effect.
 */
#include "repository/sales/table_repository.h"

#include "repository/constraints.h"

namespace pos::repository {

namespace table_repository {
// Create and update pass the same text, so a clash reads alike whichever way it arises.
constexpr const char* kDuplicateTable = "a table with this number already exists";
constexpr const char* kDuplicateSection = "a section with this name already exists";
}  // namespace table_repository

void TableRepository::CreateSection(int64_t licenseID, model::TableSection& s) {
  // Account, active flag and deletion mark are overwritten in the caller's object, so whatever it
  // held before cannot reach the insert.
  s.LicenseID = licenseID;
  s.IsActive = true;
  s.DeletedAt.reset();
  RefusingDuplicates([&] { db_->Exec(model::kTableSectionInsert, model::TableSectionParams(s, clock_.Now())); },
                     table_repository::kDuplicateSection);
}

void TableRepository::CreateTable(int64_t licenseID, model::Table& t) {
  t.LicenseID = licenseID;
  t.IsActive = true;
  // Set before the parameters are built, so the row and the caller's object both carry the
  // default.
  if (t.Shape.empty()) t.Shape = "rectangle";
  t.DeletedAt.reset();
  RefusingDuplicates([&] { db_->Exec(model::kTableInsert, model::TableParams(t, clock_.Now())); },
                     table_repository::kDuplicateTable);
}

void TableRepository::DeleteSection(int64_t licenseID, const std::string& id) {
  // One transaction, so that no committed state has live tables pointing at a deleted section.
  db_->WithTx([&] {
    Time now = clock_.Now();
    // The tables outlive their section: with a null section_id they match no section filter, but
    // GetTables without a section still lists them.
    db_->Exec(
        "UPDATE tables SET section_id = NULL, updated_at = ? WHERE license_id = ? AND section_id = ? AND "
        "deleted_at IS NULL",
        {now, licenseID, id});
    // The deleted_at condition keeps the first deletion time when the call is repeated.
    db_->Exec(
        "UPDATE table_sections SET deleted_at = ?, updated_at = ? WHERE id = ? AND license_id = ? AND "
        "deleted_at IS NULL",
        {now, now, id, licenseID});
  });
}

void TableRepository::DeleteTable(int64_t licenseID, const std::string& id) {
  Time now = clock_.Now();
  // Zero changed rows covers an unknown id, another account's table and one already deleted, so a
  // second delete throws instead of moving the deletion time.
  if (db_->Exec("UPDATE tables SET deleted_at = ?, updated_at = ? WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
                {now, now, id, licenseID}) == 0)
    throw NotFoundError();
}

// The condition is spliced into the SQL text, so it must be fixed text with its values in params,
// in placeholder order. A condition with a top-level OR would need its own parentheses, or it
// would escape the deleted_at test.
std::vector<model::Table> TableRepository::ListTables(const std::string& where, const db::Params& params) {
  std::vector<model::Table> out;
  db_->Query(std::string("SELECT ") + model::kTableColumns + " FROM tables WHERE deleted_at IS NULL AND " + where +
                 " ORDER BY rowid",
             params, [&](const db::Row& r) { out.push_back(model::TableFromRow(r)); });
  return out;
}

void TableRepository::LoadTables(int64_t licenseID, model::TableSection& s) {
  s.Tables = ListTables("license_id = ? AND section_id = ?", {licenseID, s.ID});
}

model::TableSection TableRepository::GetSectionByID(int64_t licenseID, const std::string& id) {
  std::optional<model::TableSection> out;
  db_->QueryRow(std::string("SELECT ") + model::kTableSectionColumns +
                    " FROM table_sections WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
                {id, licenseID}, [&](const db::Row& r) { out = model::TableSectionFromRow(r); });
  if (!out) throw NotFoundError();
  LoadTables(licenseID, *out);
  return *out;
}

std::vector<model::TableSection> TableRepository::GetSections(int64_t licenseID) {
  std::vector<model::TableSection> out;
  // The rowid settles ties: two sections with display_order 1 keep the same order from call to
  // call.
  db_->Query(std::string("SELECT ") + model::kTableSectionColumns +
                 " FROM table_sections WHERE license_id = ? AND deleted_at IS NULL ORDER BY display_order ASC, rowid",
             {licenseID}, [&](const db::Row& r) { out.push_back(model::TableSectionFromRow(r)); });
  // Runs after the section query has finished, one query per section: 8 sections take 9 queries.
  for (auto& s : out) LoadTables(licenseID, s);
  return out;
}

model::Table TableRepository::GetTableByID(int64_t licenseID, const std::string& id) {
  auto list = ListTables("id = ? AND license_id = ?", {id, licenseID});
  if (list.empty()) throw NotFoundError();
  return list.front();
}

std::vector<model::Table> TableRepository::GetTables(int64_t licenseID, const std::optional<std::string>& sectionID) {
  // Tables without a section appear only when no section is asked for.
  if (sectionID) return ListTables("license_id = ? AND section_id = ?", {licenseID, *sectionID});
  return ListTables("license_id = ?", {licenseID});
}

void TableRepository::OccupyTable(int64_t licenseID, const std::string& tableID, const std::string& orderID,
                                  const std::string& staffID, Time at) {
  // Matches only while occupied_at is null. If staff A seats the table at 18:00 and staff B calls
  // at 18:30 with another order, this changes nothing and 18:00 and A stay, while the next update
  // still stores the new order.
  db_->Exec(
      "UPDATE tables SET occupied_at = ?, occupied_by = ? WHERE id = ? AND license_id = ? AND deleted_at IS NULL "
      "AND occupied_at IS NULL",
      {at, staffID, tableID, licenseID});
  // This count decides whether the table exists, since the first update rightly changes no row on
  // an occupied table.
  int64_t n = db_->Exec(
      "UPDATE tables SET status = ?, current_order_id = ?, updated_at = ? WHERE id = ? AND license_id = ? AND "
      "deleted_at IS NULL",
      {model::kTableStatusOccupied, orderID, clock_.Now(), tableID, licenseID});
  if (n == 0) throw Error("table not found");
}

void TableRepository::ReleaseTable(int64_t licenseID, const std::string& tableID,
                                   const std::optional<std::string>& expectedOrderID) {
  std::string sql =
      "UPDATE tables SET current_order_id = NULL, occupied_at = NULL, occupied_by = NULL, status = ?, updated_at = ? "
      "WHERE id = ? AND license_id = ? AND deleted_at IS NULL";
  db::Params params{model::kTableStatusAvailable, clock_.Now(), tableID, licenseID};
  // An empty expected order counts as none given, and the table is then freed whichever order
  // holds it.
  if (expectedOrderID && !expectedOrderID->empty()) {
    // Appended last in both text and parameters, because placeholders are bound by position. No
    // match is no error: a release for order A leaves a table now held by order B.
    sql += " AND current_order_id = ?";
    params.emplace_back(*expectedOrderID);
  }
  db_->Exec(sql, params);
}

// Compares and sets in one statement, so no other write can come between the check and the change.
// Occupant and start time stay, as the guests are the same sitting.
void TableRepository::RepointCurrentOrder(int64_t licenseID, const std::string& tableID, const std::string& oldOrderID,
                                          const std::string& newOrderID) {
  db_->Exec(
      "UPDATE tables SET current_order_id = ?, updated_at = ? WHERE id = ? AND license_id = ? AND deleted_at IS NULL "
      "AND current_order_id = ?",
      {newOrderID, clock_.Now(), tableID, licenseID, oldOrderID});
}

void TableRepository::UpdateSection(int64_t licenseID, model::TableSection& s) {
  // Stamped on the object first, so the caller holds the same time as the row.
  s.UpdatedAt = clock_.Now();
  RefusingDuplicates(
      [&] {
        db_->Exec(
            "UPDATE table_sections SET name = ?, description = ?, is_active = ?, display_order = ?, color = ?, "
            "updated_at = ? WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
            {s.Name, s.Description, s.IsActive, s.DisplayOrder, s.Color, s.UpdatedAt, s.ID, licenseID});
      },
      table_repository::kDuplicateSection);
}

void TableRepository::UpdateTable(int64_t licenseID, model::Table& t) {
  t.UpdatedAt = clock_.Now();
  RefusingDuplicates(
      [&] {
        // Status is written with the layout, so t must carry the table's current one.
        db_->Exec(
            "UPDATE tables SET table_number = ?, name = ?, section_id = ?, capacity = ?, status = ?, is_active = ?, "
            "x = ?, y = ?, shape = ?, updated_at = ? WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
            {t.TableNumber, t.Name, t.SectionID, t.Capacity, t.Status, t.IsActive, t.X, t.Y, t.Shape, t.UpdatedAt,
             t.ID, licenseID});
      },
      table_repository::kDuplicateTable);
}

// Changes the status alone; setting a table available this way leaves its order and occupant,
// which ReleaseTable clears.
void TableRepository::UpdateTableStatus(int64_t licenseID, const std::string& tableID, const std::string& status) {
  db_->Exec("UPDATE tables SET status = ?, updated_at = ? WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
            {status, clock_.Now(), tableID, licenseID});
}

}  // namespace pos::repository
