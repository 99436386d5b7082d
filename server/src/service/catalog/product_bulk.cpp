// Operations of the product service over many products at once, and the stock
// history of one product.
#include <unordered_set>

#include "repository/relation_loading.h"
#include "service/catalog/product_service.h"
#include "util/strings.h"

namespace pos::service {

namespace product_bulk {

constexpr size_t kMaxProducts = 10000;

// The slice's values after the statement's leading ones.
db::Params SliceParams(db::Params leading, const db::Params& slice) {
  leading.insert(leading.end(), slice.begin(), slice.end());
  return leading;
}

}  // namespace product_bulk

void validateBulkProductIDs(const std::vector<std::string>& ids) {
  if (ids.empty() || ids.size() > product_bulk::kMaxProducts) Fail("select between 1 and 10000 products");
  std::unordered_set<std::string> seen;
  for (const auto& id : ids)
    if (TrimView(id).empty() || !seen.insert(id).second) Fail("product IDs must be nonempty and unique");
}

int64_t ProductService::DeleteMany(int64_t licenseID, const std::vector<std::string>& ids) {
  RequireActivatedShop();
  validateBulkProductIDs(ids);
  return db_->WithTx([&] {
    int64_t deleted = 0;
    const Time now = clock_.Now();
    repository::ForEachChunk(ids, [&](const std::string& in, const db::Params& slice) {
      deleted += db_->Exec(
          "UPDATE products SET deleted_at = ? WHERE license_id = ? AND deleted_at IS NULL AND id IN (" + in + ")",
          product_bulk::SliceParams({now, licenseID}, slice));
    });
    repository::DeleteSizesOfDeletedProducts(*db_, licenseID, now);
    return deleted;
  });
}

int64_t ProductService::SetInventoryMode(int64_t licenseID, const std::vector<std::string>& ids,
                                         const std::string& mode) {
  RequireActivatedShop();
  if (mode != model::kInventoryModeTrack && mode != model::kInventoryModeInherit && mode != model::kInventoryModeIgnore)
    Fail("invalid inventory mode");
  validateBulkProductIDs(ids);
  return db_->WithTx([&] {
    int64_t changed = 0;
    const Time now = clock_.Now();
    repository::ForEachChunk(ids, [&](const std::string& in, const db::Params& slice) {
      changed += db_->Exec(
          "UPDATE products SET inventory_mode = ?, track_inventory = ?, updated_at = ? "
          "WHERE license_id = ? AND deleted_at IS NULL AND id IN (" +
              in + ")",
          product_bulk::SliceParams({mode, mode == model::kInventoryModeTrack, now, licenseID}, slice));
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
  RequireActivatedShop();
  if (TrimView(productID).empty()) Fail("product ID is required");
  if (limit < 1 || limit > 500) limit = 100;
  if (offset < 0) offset = 0;
  std::vector<StockMovementView> out;
  // On a read-only connection: the history is sorted on every page, and a sale must never
  // wait behind that.
  std::optional<db::ReadConnections::Lease> lease;
  if (reads_) lease.emplace(reads_->Take());
  db::Database& db = lease ? **lease : *db_;
  // From the product's sizes (deleted ones too) to their stock records and on to the
  // movements, each step through its index; a size's records and movements carry
  // the size's account. The unary + keeps the planner off the account-only index of
  // the movements: in a shop's database nearly every movement is of the one account,
  // and starting there would read them all.
  db.Query(
      "SELECT m.id, m.type, m.quantity, m.stock_after, m.reason, m.note, m.reference, m.created_by, s.name, v.name, "
      "m.created_at FROM product_variants v "
      "JOIN inventories i ON i.license_id = v.license_id AND i.variant_id = v.id "
      "JOIN inventory_movements m ON m.inventory_id = i.id AND +m.license_id = i.license_id "
      "LEFT JOIN staffs s ON s.id = m.created_by "
      "WHERE v.license_id = ? AND v.product_id = ? "
      "ORDER BY m.created_at DESC, m.id DESC LIMIT ? OFFSET ?",
      {licenseID, productID, limit, offset}, [&](const db::Row& r) {
        StockMovementView m;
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
