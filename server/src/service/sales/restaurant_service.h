#pragma once
// The floor plan of the configured account: sections and the tables in them. A thin
// layer over the table repository; the database enforces live-row unique section
// names and table numbers and a capacity above 0, and those refusals pass through.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "model/table.h"
#include "repository/sales/table_repository.h"

namespace pos::service {

struct CreateTableSectionRequest {
  std::string Name;
  std::optional<std::string> Description;
  int64_t DisplayOrder = 0;
  bool IsActive = false;  // not honoured: a new section is stored active
  std::optional<std::string> Color;
};

// Each field that is set replaces the stored one.
struct UpdateTableSectionRequest {
  std::optional<std::string> Name;
  std::optional<std::string> Description;
  std::optional<int64_t> DisplayOrder;
  std::optional<bool> IsActive;
  std::optional<std::string> Color;
};

struct CreateTableRequest {
  std::string TableNumber;
  std::string Name;
  std::optional<std::string> SectionID;
  int64_t Capacity = 0;
  std::string Status;  // empty: "available"
  bool IsActive = false;  // not honoured: a new table is stored active
  double X = 0;
  double Y = 0;
  std::string Shape;  // empty: "rectangle"
};

struct UpdateTableRequest {
  std::optional<std::string> TableNumber;
  std::optional<std::string> Name;
  std::optional<std::string> SectionID;
  std::optional<int64_t> Capacity;
  std::optional<std::string> Status;
  std::optional<bool> IsActive;
  std::optional<double> X;
  std::optional<double> Y;
  std::optional<std::string> Shape;
};

class RestaurantService {
 public:
  RestaurantService(std::shared_ptr<repository::TableRepository> tables, std::shared_ptr<db::Database> db)
      : tables_(std::move(tables)), db_(std::move(db)) {}

  model::TableSection CreateSection(const CreateTableSectionRequest& req);
  model::Table CreateTable(const CreateTableRequest& req);
  void DeleteSection(const std::string& id);
  void DeleteTable(const std::string& id);
  model::TableSection GetSectionByID(const std::string& id);
  std::vector<model::TableSection> GetSections();
  model::Table GetTableByID(const std::string& id);
  std::vector<model::Table> GetTables(const std::optional<std::string>& sectionID);
  model::TableSection UpdateSection(const std::string& id, const UpdateTableSectionRequest& req);
  model::Table UpdateTable(const std::string& id, const UpdateTableRequest& req);
  void UpdateTableStatus(const std::string& id, const std::string& status);

 private:
  void checkSection(int64_t license, const std::optional<std::string>& sectionID);
  std::shared_ptr<repository::TableRepository> tables_;
  std::shared_ptr<db::Database> db_;
};

// The refusal of the floor-plan services while no account is configured.
extern const char* const kSystemNotActivated;  // "system is not activated"

}  // namespace pos::service
