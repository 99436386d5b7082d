/*
 * Validates floor-plan requests and hands them to the table repository under the account the
 * configuration names. A create builds a new record from the request; an update loads the stored
 * one, lays the set fields over that copy and writes it back. Texts, numbers, positions and the
 * section link are checked before the write of a create or update, so a refused request changes
 * nothing. Reads, deletes and the status change go straight to the repository.
 */
#include "service/sales/restaurant_service.h"

#include <cmath>

#include "config/store.h"
#include "db/sqlite.h"
#include "service/limits.h"
#include "util/errors.h"
#include "util/strings.h"

namespace pos::service {

// The extern declaration in the header gives this constant external linkage; without it a const at
// namespace scope would be private to this source and the other users would not link.
const char* const kSystemNotActivated = "system is not activated";

namespace restaurant_service {

// Asked anew by each operation instead of being kept in the service. Without a configured account
// it throws, so no repository call runs without an account id.
int64_t License() {
  auto license = config::GetLicenseID();
  if (!license) throw Error(kSystemNotActivated);
  return *license;
}

// A blank section id means "no section"; stored as NULL so its foreign key holds.
std::optional<std::string> SectionRef(const std::optional<std::string>& id) {
  // Only a zero-length id counts as no section; an id of spaces is kept and then has to pass
  // checkSection.
  if (!id || id->empty()) return std::nullopt;
  return id;
}

// A floor-plan position: a finite number within the canvas bounds.
void CheckCoordinate(const char* field, double v) {
  // The finite test catches NaN, which compares false with both bounds and would otherwise pass.
  // The bounds themselves are accepted.
  if (!std::isfinite(v) || v > static_cast<double>(kMaxCoordinate) || v < -static_cast<double>(kMaxCoordinate))
    Invalid(std::string(field) + " must be between " + std::to_string(-kMaxCoordinate) + " and " +
            std::to_string(kMaxCoordinate));
}

// The lower bound has its own wording: 0 and -3 are refused as not greater than zero, while 1 is
// the smallest capacity accepted.
void CheckCapacity(int64_t capacity) {
  if (capacity < 1) Invalid("capacity must be greater than zero");
  CheckAtMost("capacity", capacity, kMaxCapacity);
}

void CheckDisplayOrder(int64_t order) { CheckWithin("displayOrder", order, kMaxDisplayOrder); }

// A section is found on the floor plan by its name: a blank one would show as nothing.
constexpr const char* kSectionNameRequired = "section name is required";

// Checks lengths only. Blank names are left to the callers, because a create must have a name
// while an update may leave it out.
void CheckSectionTexts(const std::string& name, const std::optional<std::string>& description,
                       const std::optional<std::string>& color) {
  CheckTextLength("name", name, kMaxNameLength);
  CheckTextLength("description", description, kMaxNoteLength);
  CheckTextLength("color", color, kMaxCodeLength);
}

// The floor plan's rules are checked before writing (capacity, section, lengths, positions)
// and the repository refuses a duplicate number or name as a conflict; anything else the
// database refuses goes to the one error mapping, which answers it in plain words.
template <class Write>
void FloorWrite(Write&& write) {
  write();
}

}  // namespace restaurant_service

// A table's section must be a live section of the same account.
void RestaurantService::checkSection(int64_t license, const std::optional<std::string>& sectionID) {
  // Both callers pass the id through SectionRef first, so an empty id arrives here as no section
  // and skips the lookup.
  if (!sectionID) return;
  CheckTextLength("sectionId", *sectionID, kMaxCodeLength);
  try {
    // The loaded section is dropped; the call is made for its not-found error, which becomes a
    // refusal of the input. Other errors pass through unchanged.
    tables_->GetSectionByID(license, *sectionID);
  } catch (const NotFoundError&) {
    Invalid("sectionId does not name a section");
  }
}

model::TableSection RestaurantService::CreateSection(const CreateTableSectionRequest& req) {
  const int64_t license = restaurant_service::License();
  model::TableSection s;
  // Trimming serves the blank test only: a name of three spaces is refused, but " Patio " is
  // stored with its spaces.
  if (TrimView(req.Name).empty()) Invalid(restaurant_service::kSectionNameRequired);
  s.Name = req.Name;
  s.Description = req.Description;
  restaurant_service::CheckDisplayOrder(req.DisplayOrder);
  restaurant_service::CheckSectionTexts(req.Name, req.Description, req.Color);
  s.DisplayOrder = req.DisplayOrder;
  s.IsActive = req.IsActive;
  s.Color = req.Color;
  restaurant_service::FloorWrite([&] { tables_->CreateSection(license, s); });
  return s;
}

std::vector<model::TableSection> RestaurantService::GetSections() {
  return tables_->GetSections(restaurant_service::License());
}

model::TableSection RestaurantService::GetSectionByID(const std::string& id) {
  return tables_->GetSectionByID(restaurant_service::License(), id);
}

model::TableSection RestaurantService::UpdateSection(const std::string& id, const UpdateTableSectionRequest& req) {
  const int64_t license = restaurant_service::License();
  // The load comes before the checks, so an unknown id is refused before the request's values are
  // looked at.
  model::TableSection s = NotFoundAs("record not found", [&] { return tables_->GetSectionByID(license, id); });
  // An absent name is measured as an empty text and passes. The blank test below looks at the
  // optional itself, so it refuses a name that was sent blank but not one left out.
  restaurant_service::CheckSectionTexts(req.Name.value_or(""), req.Description, req.Color);
  if (req.Name && TrimView(*req.Name).empty()) Invalid(restaurant_service::kSectionNameRequired);
  if (req.Name) s.Name = *req.Name;
  // Unset keeps the stored text, while an empty text that is set replaces it; the same holds for
  // the color.
  if (req.Description) s.Description = req.Description;
  if (req.DisplayOrder) {
    restaurant_service::CheckDisplayOrder(*req.DisplayOrder);
    s.DisplayOrder = *req.DisplayOrder;
  }
  if (req.IsActive) s.IsActive = *req.IsActive;
  if (req.Color) s.Color = req.Color;
  restaurant_service::FloorWrite([&] { tables_->UpdateSection(license, s); });
  return s;
}

// Nothing is checked here about tables that still refer to the section; that is left to the
// repository and the database.
void RestaurantService::DeleteSection(const std::string& id) {
  tables_->DeleteSection(restaurant_service::License(), id);
}

model::Table RestaurantService::CreateTable(const CreateTableRequest& req) {
  const int64_t license = restaurant_service::License();
  model::Table t;
  t.TableNumber = req.TableNumber;
  t.Name = req.Name;
  // The conversion must come before checkSection, which would otherwise look up an empty id and
  // refuse it.
  t.SectionID = restaurant_service::SectionRef(req.SectionID);
  checkSection(license, t.SectionID);
  restaurant_service::CheckCapacity(req.Capacity);
  CheckTextLength("tableNumber", req.TableNumber, kMaxCodeLength);
  CheckTextLength("name", req.Name, kMaxNameLength);
  CheckTextLength("status", req.Status, kMaxCodeLength);
  CheckTextLength("shape", req.Shape, kMaxCodeLength);
  restaurant_service::CheckCoordinate("x", req.X);
  restaurant_service::CheckCoordinate("y", req.Y);
  t.Capacity = req.Capacity;
  t.Status = req.Status.empty() ? model::kTableStatusAvailable : req.Status;
  t.IsActive = req.IsActive;
  t.X = req.X;
  t.Y = req.Y;
  t.Shape = req.Shape.empty() ? "rectangle" : req.Shape;
  restaurant_service::FloorWrite([&] { tables_->CreateTable(license, t); });
  return t;
}

std::vector<model::Table> RestaurantService::GetTables(const std::optional<std::string>& sectionID) {
  return tables_->GetTables(restaurant_service::License(), sectionID);
}

model::Table RestaurantService::GetTableByID(const std::string& id) {
  return tables_->GetTableByID(restaurant_service::License(), id);
}

model::Table RestaurantService::UpdateTable(const std::string& id, const UpdateTableRequest& req) {
  const int64_t license = restaurant_service::License();
  model::Table t = NotFoundAs("record not found", [&] { return tables_->GetTableByID(license, id); });
  CheckTextLength("tableNumber", req.TableNumber, kMaxCodeLength);
  CheckTextLength("name", req.Name, kMaxNameLength);
  CheckTextLength("status", req.Status, kMaxCodeLength);
  CheckTextLength("shape", req.Shape, kMaxCodeLength);
  // Three cases: an absent section id leaves the link alone, an empty one takes the table out of
  // its section, and another value must name a section of this account.
  if (req.SectionID) checkSection(license, restaurant_service::SectionRef(req.SectionID));
  if (req.TableNumber) t.TableNumber = *req.TableNumber;
  if (req.Name) t.Name = *req.Name;
  if (req.SectionID) t.SectionID = restaurant_service::SectionRef(req.SectionID);
  // The checks from here on alternate with assignments, but these change only the local copy, so a
  // refusal halfway leaves the stored table as it was.
  if (req.Capacity) {
    restaurant_service::CheckCapacity(*req.Capacity);
    t.Capacity = *req.Capacity;
  }
  if (req.Status) t.Status = *req.Status;
  if (req.IsActive) t.IsActive = *req.IsActive;
  // Each axis stands alone: a request with only x = 40 moves the table sideways and keeps its
  // stored y.
  if (req.X) {
    restaurant_service::CheckCoordinate("x", *req.X);
    t.X = *req.X;
  }
  if (req.Y) {
    restaurant_service::CheckCoordinate("y", *req.Y);
    t.Y = *req.Y;
  }
  if (req.Shape) t.Shape = *req.Shape;
  restaurant_service::FloorWrite([&] { tables_->UpdateTable(license, t); });
  return t;
}

void RestaurantService::DeleteTable(const std::string& id) { tables_->DeleteTable(restaurant_service::License(), id); }

void RestaurantService::UpdateTableStatus(const std::string& id, const std::string& status) {
  tables_->UpdateTableStatus(restaurant_service::License(), id, status);
}

}  // namespace pos::service
