// Operations of the product service over many products at once, and the stock
// history of one product.
#include <algorithm>

#include "config/store.h"
#include "model/fields.h"
#include "service/product_service.h"
#include "util/strings.h"

namespace pos::service {

namespace {

// The refusal text in validateBulkProductIDs spells this number out, so the two have to change
// together.
constexpr size_t kBulkMaxProducts = 10000;
constexpr size_t kBulkSlice = 500;  // identifiers per statement

// Runs fn once per slice of ids with "?, ?, ..." for the slice and its values.
template <class F>
void ForEachIDSlice(const std::vector<std::string>& ids, F&& fn) {
  // For 1200 identifiers fn runs three times, with 500, 500 and 200 of them; an empty list never
  // calls it. Text and values start afresh for each slice and grow together, so the number of
  // question marks matches the values.
  for (size_t start = 0; start < ids.size(); start += kBulkSlice) {
    std::string placeholders;
    db::Params params;
    for (size_t i = start; i < std::min(ids.size(), start + kBulkSlice); ++i) {
      placeholders += placeholders.empty() ? "?" : ", ?";
      params.push_back(ids[i]);
    }
    fn(placeholders, std::move(params));
  }
}

}  // namespace

void validateBulkProductIDs(const std::vector<std::string>& ids) {
  if (ids.empty() || ids.size() > kBulkMaxProducts) Fail("select between 1 and 10000 products");
  std::unordered_map<std::string, bool> seen;
  for (const auto& id : ids) {
    // Trimming serves only the blank test; identifiers are compared as sent. Uniqueness matters to
    // the counts: one identifier repeated in two slices would be updated, and counted, twice by
    // SetInventoryMode.
    if (TrimView(id).empty() || !seen.emplace(id, true).second) Fail("product IDs must be nonempty and unique");
  }
}

// Marks the products as deleted and leaves their rows in place. Products of another account or
// already deleted are passed over without an error, so the returned count can be lower than the
// number of identifiers.
int64_t ProductService::DeleteMany(int64_t licenseID, const std::vector<std::string>& ids) {
  validateBulkProductIDs(ids);
  return db_->WithTx([&] {
    int64_t deleted = 0;
    const Time now = Now();
    ForEachIDSlice(ids, [&](const std::string& ph, db::Params slice) {
      // The values follow the question marks of the statement: time, account, then the slice.
      db::Params params{now, licenseID};
      params.insert(params.end(), slice.begin(), slice.end());
      deleted += db_->Exec(
          "UPDATE products SET deleted_at = ? WHERE license_id = ? AND deleted_at IS NULL AND id IN (" + ph + ")",
          params);
    });
    return deleted;
  });
}

int64_t ProductService::SetInventoryMode(int64_t licenseID, const std::vector<std::string>& ids,
                                         const std::string& mode) {
  if (mode != model::kInventoryModeTrack && mode != model::kInventoryModeInherit && mode != model::kInventoryModeIgnore)
    Fail("invalid inventory mode");
  validateBulkProductIDs(ids);
  return db_->WithTx([&] {
    int64_t changed = 0;
    const Time now = Now();
    ForEachIDSlice(ids, [&](const std::string& ph, db::Params slice) {
      // The mode is stored twice, as text and as a flag that is true only for the track mode;
      // inherit and ignore both store false. Writing the two in one statement keeps them in step.
      db::Params params{mode, mode == model::kInventoryModeTrack, now, licenseID};
      params.insert(params.end(), slice.begin(), slice.end());
      changed += db_->Exec(
          "UPDATE products SET inventory_mode = ?, track_inventory = ?, updated_at = ? "
          "WHERE license_id = ? AND deleted_at IS NULL AND id IN (" + ph + ")",
          params);
    });
    return changed;
  });
}

Json ToJson(const StockMovementView& m) {
  Json j = Json::object();
  j["id"] = m.ID;
  j["type"] = m.Type;
  j["quantity"] = m.Quantity;
  j["stockAfter"] = m.StockAfter;
  // A missing or empty text leaves its key out of the object instead of writing null or an empty
  // string.
  auto opt = [&](const char* key, const std::optional<std::string>& v) {
    if (v && !v->empty()) j[key] = *v;
  };
  opt("reason", m.Reason);
  opt("note", m.Note);
  opt("reference", m.Reference);
  opt("createdBy", m.CreatedBy);
  opt("staffName", m.StaffName);
  opt("variantName", m.VariantName);
  j["createdAt"] = FormatRFC3339(m.CreatedAt);
  return j;
}

std::vector<StockMovementView> ProductService::GetStockMovements(int64_t licenseID, const std::string& productID,
                                                                 int64_t limit, int64_t offset) {
  if (TrimView(productID).empty()) Fail("product ID is required");
  // A limit out of range falls back to 100 and is not cut to the nearest bound: 501 gives 100, not
  // 500.
  if (limit < 1 || limit > 500) limit = 100;
  if (offset < 0) offset = 0;
  std::vector<StockMovementView> out;
  // Movements of all sizes of the product come in one list, newest first. A movement needs its
  // inventory and size rows to appear, while one without a staff record is kept with no staff
  // name. The id breaks ties in time, so that pages cut by LIMIT and OFFSET have a fixed order.
  db_->Query(
      "SELECT m.id, m.type, m.quantity, m.stock_after, m.reason, m.note, m.reference, m.created_by, s.name, v.name, "
      "m.created_at FROM inventory_movements m "
      "JOIN inventories i ON i.id = m.inventory_id "
      "JOIN product_variants v ON v.id = i.variant_id "
      "LEFT JOIN staffs s ON s.id = m.created_by "
      "WHERE m.license_id = ? AND v.product_id = ? "
      "ORDER BY m.created_at DESC, m.id DESC LIMIT ? OFFSET ?",
      {licenseID, productID, limit, offset}, [&](const db::Row& r) {
        StockMovementView m;
        // Columns are read by position in the SELECT list, so one added in the middle shifts every
        // index after it.
        m.ID = r.Text(0);
        m.Type = r.Text(1);
        m.Quantity = r.Int(2);
        m.StockAfter = r.Int(3);
        m.Reason = r.OptText(4);
        m.Note = r.OptText(5);
        m.Reference = r.OptText(6);
        m.CreatedBy = r.OptText(7);
        m.StaffName = r.OptText(8);
        m.VariantName = r.OptText(9);
        m.CreatedAt = r.TimeAt(10);
        out.push_back(std::move(m));
      });
  return out;
}

}  // namespace pos::service
