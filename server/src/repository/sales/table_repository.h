#pragma once
// The floor plan: sections and tables of one account, soft-deleted (reads and updates
// see live rows only), and the occupancy updates the order code makes inside its
// transaction. Calls join the calling thread's open transaction.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "model/table.h"
#include "util/clock.h"

namespace pos::repository {

class TableRepository {
 public:
  // clock: the writer of record stamps (created and updated times).
  explicit TableRepository(std::shared_ptr<db::Database> db, const TimeSource& clock = SystemTime())
      : db_(std::move(db)), clock_(clock) {}

  // New sections and tables are always stored active; an empty shape is stored as "rectangle".
  void CreateSection(int64_t licenseID, model::TableSection& s);
  void CreateTable(int64_t licenseID, model::Table& t);
  // Detaches the section's live tables and soft-deletes it, in one transaction. A missing
  // section is no error.
  void DeleteSection(int64_t licenseID, const std::string& id);
  // Soft-deletes, occupied or not. No live table of that id throws NotFoundError.
  void DeleteTable(int64_t licenseID, const std::string& id);
  model::TableSection GetSectionByID(int64_t licenseID, const std::string& id);  // with its live tables
  std::vector<model::TableSection> GetSections(int64_t licenseID);                // by display order, with tables
  model::Table GetTableByID(int64_t licenseID, const std::string& id);
  std::vector<model::Table> GetTables(int64_t licenseID, const std::optional<std::string>& sectionID);

  // Ties the table to an order; the first occupant and time are kept. Throws "table not
  // found" for a missing or deleted table.
  void OccupyTable(int64_t licenseID, const std::string& tableID, const std::string& orderID,
                   const std::string& staffID, Time at);
  // Frees the table; with an expected order only while that order still holds it.
  void ReleaseTable(int64_t licenseID, const std::string& tableID, const std::optional<std::string>& expectedOrderID);
  // Moves the table to a new order only while the old one still holds it.
  void RepointCurrentOrder(int64_t licenseID, const std::string& tableID, const std::string& oldOrderID,
                           const std::string& newOrderID);

  // Write every editable field, false, zero and empty values included.
  void UpdateSection(int64_t licenseID, model::TableSection& s);
  void UpdateTable(int64_t licenseID, model::Table& t);  // occupancy columns are left alone
  void UpdateTableStatus(int64_t licenseID, const std::string& tableID, const std::string& status);

 private:
  std::vector<model::Table> ListTables(const std::string& where, const db::Params& params);
  void LoadTables(int64_t licenseID, model::TableSection& s);
  std::shared_ptr<db::Database> db_;
  const TimeSource& clock_;
};

}  // namespace pos::repository
