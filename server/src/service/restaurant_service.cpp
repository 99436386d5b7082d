/*
 * Manages a restaurant's floor plan, its sections and tables, for the configured account. Each
 * operation obtains the account id first and passes it to the store behind tables_, so without an
 * account it throws before the store is touched. Creation builds a record from the request; an
 * update loads the stored record, overlays the fields the request carries and writes the record
 * back. Both save through FloorWrite, which turns constraint refusals into errors for the API,
 * while reads, deletions and status changes call the store directly.
 */
#include "service/restaurant_service.h"

#include "config/store.h"
#include "db/sqlite.h"
#include "util/errors.h"

namespace pos::service {

const char* const kSystemNotActivated = "system is not activated";

namespace {

int64_t RestaurantLicense() {
  auto license = config::GetLicenseID();
  if (!license) throw Error(kSystemNotActivated);
  return *license;
}

// A blank section id means "no section"; stored as NULL so its foreign key holds.
std::optional<std::string> RestaurantSectionRef(const std::optional<std::string>& id) {
  if (!id || id->empty()) return std::nullopt;
  return id;
}

// The floor plan's rules live in the database: a section name and a table number unique
// among the account's live rows, a capacity above 0, a section that exists. The API
// shows such a refusal as the database words it, with status 500; any other database
// failure stays a fault.
template <class Write>
void FloorWrite(Write&& write) {
  try {
    write();
  } catch (const db::SqliteError& e) {
    // The bare throw passes other failures on with their original type, so callers can still tell
    // a fault from a broken rule.
    if (!e.IsConstraint()) throw;
    throw KindError(ErrorKind::kFailed, e.what());
  }
}

}  // namespace

model::TableSection RestaurantService::CreateSection(const CreateTableSectionRequest& req) {
  const int64_t license = RestaurantLicense();
  model::TableSection s;
  s.Name = req.Name;
  s.Description = req.Description;
  s.DisplayOrder = req.DisplayOrder;
  s.IsActive = req.IsActive;
  s.Color = req.Color;
  FloorWrite([&] { tables_->CreateSection(license, s); });
  return s;
}

std::vector<model::TableSection> RestaurantService::GetSections() { return tables_->GetSections(RestaurantLicense()); }

model::TableSection RestaurantService::GetSectionByID(const std::string& id) {
  return tables_->GetSectionByID(RestaurantLicense(), id);
}

// An absent field keeps its stored value. The lookup runs outside FloorWrite, so its errors reach
// the caller unchanged.
model::TableSection RestaurantService::UpdateSection(const std::string& id, const UpdateTableSectionRequest& req) {
  const int64_t license = RestaurantLicense();
  model::TableSection s = tables_->GetSectionByID(license, id);
  if (req.Name) s.Name = *req.Name;
  if (req.Description) s.Description = req.Description;
  if (req.DisplayOrder) s.DisplayOrder = *req.DisplayOrder;
  if (req.IsActive) s.IsActive = *req.IsActive;
  if (req.Color) s.Color = req.Color;
  FloorWrite([&] { tables_->UpdateSection(license, s); });
  return s;
}

void RestaurantService::DeleteSection(const std::string& id) { tables_->DeleteSection(RestaurantLicense(), id); }

model::Table RestaurantService::CreateTable(const CreateTableRequest& req) {
  const int64_t license = RestaurantLicense();
  model::Table t;
  t.TableNumber = req.TableNumber;
  t.Name = req.Name;
  t.SectionID = RestaurantSectionRef(req.SectionID);
  t.Capacity = req.Capacity;
  // A blank status or shape gets its default at creation only; UpdateTable passes on whatever text
  // it is given.
  t.Status = req.Status.empty() ? model::kTableStatusAvailable : req.Status;
  t.IsActive = req.IsActive;
  t.X = req.X;
  t.Y = req.Y;
  t.Shape = req.Shape.empty() ? "rectangle" : req.Shape;
  FloorWrite([&] { tables_->CreateTable(license, t); });
  return t;
}

std::vector<model::Table> RestaurantService::GetTables(const std::optional<std::string>& sectionID) {
  return tables_->GetTables(RestaurantLicense(), sectionID);
}

model::Table RestaurantService::GetTableByID(const std::string& id) {
  return tables_->GetTableByID(RestaurantLicense(), id);
}

model::Table RestaurantService::UpdateTable(const std::string& id, const UpdateTableRequest& req) {
  const int64_t license = RestaurantLicense();
  model::Table t = tables_->GetTableByID(license, id);
  if (req.TableNumber) t.TableNumber = *req.TableNumber;
  if (req.Name) t.Name = *req.Name;
  // Three cases: an absent section id leaves the table where it is, a blank one takes it out of
  // its section, and any other moves it there, with the database refusing a section that does not
  // exist.
  if (req.SectionID) t.SectionID = RestaurantSectionRef(req.SectionID);
  if (req.Capacity) t.Capacity = *req.Capacity;
  if (req.Status) t.Status = *req.Status;
  if (req.IsActive) t.IsActive = *req.IsActive;
  if (req.X) t.X = *req.X;
  if (req.Y) t.Y = *req.Y;
  if (req.Shape) t.Shape = *req.Shape;
  FloorWrite([&] { tables_->UpdateTable(license, t); });
  return t;
}

void RestaurantService::DeleteTable(const std::string& id) { tables_->DeleteTable(RestaurantLicense(), id); }

// Sends only the status, without loading the table or rewriting its other fields. It does not pass
// through FloorWrite, so a constraint error would keep its database type.
void RestaurantService::UpdateTableStatus(const std::string& id, const std::string& status) {
  tables_->UpdateTableStatus(RestaurantLicense(), id, status);
}

}  // namespace pos::service
