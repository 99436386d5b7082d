/*
 * Keeps stock purchases and their lines in two tables, purchases and purchase_items, tied by
 * purchase_id. Writes run in a transaction, so a purchase and its lines change together. Reads
 * fetch the purchase rows first, and LoadItems then fills in the lines for the whole list. A long
 * list can be read in steps: WalkAll gives the rowids, and ByRowids turns a batch of them into
 * purchases.
 */
#include "repository/catalog/purchase_repository.h"

#include <unordered_map>

#include "db/statements.h"
#include "repository/relation_loading.h"

namespace pos::repository {

void PurchaseRepository::InsertItems(model::Purchase& p) {
  // Unset Items inserts nothing, so an Update from such a purchase leaves it without lines, the
  // old ones being removed by then.
  if (!p.Items) return;
  for (auto& item : *p.Items) {
    item.PurchaseID = p.ID;
    db_->Exec(model::kPurchaseItemInsert, model::PurchaseItemParams(item, clock_.Now()));
  }
}

void PurchaseRepository::Create(model::Purchase& p) {
  db_->WithTx([&] {
    db_->Exec(model::kPurchaseInsert, model::PurchaseParams(p, clock_.Now()));
    InsertItems(p);
  });
}

void PurchaseRepository::LoadItems(std::vector<model::Purchase>& list) {
  if (list.empty()) return;
  std::unordered_map<std::string, size_t> index;
  std::vector<std::string> ids;
  for (size_t i = 0; i < list.size(); ++i) {
    // A purchase without lines gets an empty list here, not an unset one.
    list[i].Items.emplace();
    index.emplace(list[i].ID, i);
    ids.push_back(list[i].ID);
  }
  // Runs one query per chunk of ids instead of one per purchase. A purchase's id falls in a single
  // chunk, so ORDER BY rowid holds for all its lines, and index finds the purchase each line
  // belongs to.
  ForEachChunk(ids, [&](const std::string& in, const db::Params& chunk) {
    db_->Query(std::string("SELECT ") + model::kPurchaseItemColumns + " FROM purchase_items WHERE purchase_id IN (" +
                   in + ") ORDER BY rowid",
               chunk, [&](const db::Row& r) {
                 model::PurchaseItem item = model::PurchaseItemFromRow(r);
                 if (auto it = index.find(item.PurchaseID); it != index.end())
                   list[it->second].Items->push_back(std::move(item));
               });
  });
}

std::vector<model::Purchase> PurchaseRepository::GetAll(int64_t licenseID) {
  static const std::string sql = std::string("SELECT ") + model::kPurchaseColumns +
                                 " FROM purchases WHERE license_id = ? AND deleted_at IS NULL "
                                 "ORDER BY created_at DESC, rowid DESC";
  std::vector<model::Purchase> out;
  db_->Query(sql, {licenseID}, [&](const db::Row& r) { out.push_back(model::PurchaseFromRow(r)); });
  LoadItems(out);
  return out;
}

RowidWalk PurchaseRepository::WalkAll(int64_t licenseID) {
  return RowidWalk(*db_,
                   "SELECT rowid FROM purchases WHERE license_id = ? AND deleted_at IS NULL "
                   "ORDER BY created_at DESC, rowid DESC",
                   {licenseID});
}

std::vector<model::Purchase> PurchaseRepository::ByRowids(int64_t licenseID, const std::vector<int64_t>& rowids) {
  // The unary plus keeps SQLite from using an index on license_id, leaving the rowid condition to
  // drive the lookup. The text ends in AND because ReadRowsInOrder adds that condition, and rowid
  // comes last so the purchase's columns keep their positions.
  static const std::string select = std::string("SELECT ") + model::kPurchaseColumns +
                                    ", rowid FROM purchases WHERE +license_id = ? AND deleted_at IS NULL AND";
  auto out = ReadRowsInOrder<model::Purchase>(*db_, select, {licenseID}, "rowid", rowids,
                                              [](const db::Row& r) { return model::PurchaseFromRow(r); });
  LoadItems(out);
  return out;
}

model::Purchase PurchaseRepository::GetByID(int64_t licenseID, const std::string& id) {
  static const std::string sql = std::string("SELECT ") + model::kPurchaseColumns +
                                 " FROM purchases WHERE id = ? AND license_id = ? AND deleted_at IS NULL";
  std::vector<model::Purchase> one;
  db_->QueryRow(sql, {id, licenseID}, [&](const db::Row& r) { one.push_back(model::PurchaseFromRow(r)); });
  if (one.empty()) throw NotFoundError();
  LoadItems(one);
  return std::move(one.front());
}

void PurchaseRepository::Update(int64_t licenseID, model::Purchase& p) {
  static const std::string update =
      db::UpdateByKeySql("purchases", model::kPurchaseColumns, "license_id = ? AND deleted_at IS NULL");
  db_->WithTx([&] {
    // Checks the account before the line delete, which goes by purchase id alone, and takes the
    // stored creation time into p so that writing every column keeps it.
    if (!db_->QueryRow("SELECT created_at FROM purchases WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
                       {p.ID, licenseID}, [&](const db::Row& r) { p.CreatedAt = r.TimeAt(0); }))
      throw NotFoundError();
    db_->Exec("DELETE FROM purchase_items WHERE purchase_id = ?", {p.ID});
    p.UpdatedAt = clock_.Now();
    // KeyLast moves the id behind the other values to match the WHERE clause; the account follows
    // for the added condition.
    db::Params params = db::KeyLast(model::PurchaseParams(p, clock_.Now()));
    params.push_back(licenseID);
    db_->Exec(update, params);
    InsertItems(p);
  });
}

void PurchaseRepository::Delete(int64_t licenseID, const std::string& id) {
  db_->WithTx([&] {
    // This delete does not look at the account; when the update below matches no live purchase,
    // the throw rolls it back.
    db_->Exec("DELETE FROM purchase_items WHERE purchase_id = ?", {id});
    if (db_->Exec("UPDATE purchases SET deleted_at = ? WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
                  {clock_.Now(), id, licenseID}) == 0)
      throw NotFoundError();
  });
}

}  // namespace pos::repository
