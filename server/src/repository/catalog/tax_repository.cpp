/*
 * Stores taxes and tax groups per branch, joined by the link table tax_group_taxes, and reads them
 * back. GetTaxGroupWithTaxes and ListTaxGroups read the group rows first and let LoadLinks attach
 * the links with their taxes. SyncFromCloud makes the stored branch match the given lists: it
 * upserts taxes, groups and links in that order, then deletes the links, groups and taxes the
 * lists no longer hold. Reads skip soft-deleted taxes and groups, while the sync removes rows
 * outright.
 */
#include "repository/catalog/tax_repository.h"

#include <set>

#include "model/fields.h"

namespace pos::repository {

model::Tax TaxRepository::GetTax(const std::string& id) {
  model::Tax t;
  if (!db_->QueryRow(std::string("SELECT ") + model::kTaxColumns + " FROM taxes WHERE id = ? AND deleted_at IS NULL",
                     {id}, [&](const db::Row& r) { t = model::TaxFromRow(r); }))
    throw NotFoundError();
  return t;
}

model::TaxGroup TaxRepository::GetTaxGroup(const std::string& id) {
  model::TaxGroup g;
  if (!db_->QueryRow(std::string("SELECT ") + model::kTaxGroupColumns +
                         " FROM tax_groups WHERE id = ? AND deleted_at IS NULL",
                     {id}, [&](const db::Row& r) { g = model::TaxGroupFromRow(r); }))
    throw NotFoundError();
  return g;
}

// The live check on the tax sits in the join, not in WHERE, so a link whose tax is deleted still
// comes back, without a tax attached. Links with equal sort_order fall back to tax_id, which keeps
// their order stable.
void TaxRepository::LoadLinks(model::TaxGroup& g) {
  static const std::string sql = "SELECT " + model::QualifiedColumns(model::kTaxGroupTaxColumns, "l") + ", " +
                                 model::QualifiedColumns(model::kTaxColumns, "t") +
                                 " FROM tax_group_taxes l LEFT JOIN taxes t ON t.id = l.tax_id AND t.deleted_at IS NULL"
                                 " WHERE l.tax_group_id = ? ORDER BY l.sort_order, l.tax_id";
  g.Taxes.clear();
  db_->Query(sql, {g.ID}, [&](const db::Row& r) {
    model::TaxGroupTax link = model::TaxGroupTaxFromRow(r);
    // The tax's columns start right after the link's, so a null in the first of them means the
    // join found no live tax.
    if (!r.IsNull(model::kTaxGroupTaxColumnCount))
      link.Tax = std::make_shared<model::Tax>(model::TaxFromRow(r, model::kTaxGroupTaxColumnCount));
    g.Taxes.push_back(std::move(link));
  });
}

model::TaxGroup TaxRepository::GetTaxGroupWithTaxes(const std::string& id) {
  model::TaxGroup g = GetTaxGroup(id);
  LoadLinks(g);
  return g;
}

std::vector<model::TaxGroup> TaxRepository::ListTaxGroups(const std::string& branchID) {
  std::vector<model::TaxGroup> out;
  db_->Query(std::string("SELECT ") + model::kTaxGroupColumns +
                 " FROM tax_groups WHERE branch_id = ? AND deleted_at IS NULL ORDER BY name",
             {branchID}, [&](const db::Row& r) { out.push_back(model::TaxGroupFromRow(r)); });
  // Runs after the group query has finished, with one further query per group.
  for (auto& g : out) LoadLinks(g);
  return out;
}

std::vector<model::Tax> TaxRepository::ListTaxes(const std::string& branchID) {
  std::vector<model::Tax> out;
  db_->Query(std::string("SELECT ") + model::kTaxColumns +
                 " FROM taxes WHERE branch_id = ? AND deleted_at IS NULL ORDER BY name",
             {branchID}, [&](const db::Row& r) { out.push_back(model::TaxFromRow(r)); });
  return out;
}

// Takes both lists by value because it writes the branch, the stamp and possibly new ids into
// them. Each stage rethrows its failure under the stage's name, and the exception leaving WithTx
// undoes the earlier stages too.
void TaxRepository::SyncFromCloud(const std::string& branchID, std::vector<model::Tax> taxes,
                                  std::vector<model::TaxGroup> groups) {
  // On a conflict only the listed columns change; the rest of a stored row stays as it was.
  static const std::string upsertTax = std::string(model::kTaxInsert) +
                                       " ON CONFLICT(id) DO UPDATE SET branch_id = excluded.branch_id, name = "
                                       "excluded.name, rate = excluded.rate, is_active = excluded.is_active, "
                                       "updated_at = excluded.updated_at";
  static const std::string upsertGroup = std::string(model::kTaxGroupInsert) +
                                         " ON CONFLICT(id) DO UPDATE SET branch_id = excluded.branch_id, name = "
                                         "excluded.name, is_active = excluded.is_active, updated_at = "
                                         "excluded.updated_at";
  static const std::string upsertLink = std::string(model::kTaxGroupTaxInsert) +
                                        " ON CONFLICT(tax_group_id, tax_id) DO UPDATE SET sort_order = "
                                        "excluded.sort_order";
  db_->WithTx([&] {
    Time now = clock_.Now();
    std::vector<model::TaxGroupTax> links;
    try {
      for (auto& t : taxes) {
        t.BranchID = branchID;
        t.UpdatedAt = now;
        db_->Exec(upsertTax, model::TaxParams(t, clock_.Now()));
      }
    } catch (const std::exception& e) {
      throw Error(Wrap("upsert taxes", e));
    }
    try {
      for (auto& g : groups) {
        g.BranchID = branchID;
        g.UpdatedAt = now;
        db_->Exec(upsertGroup, model::TaxGroupParams(g, clock_.Now()));  // assigns an id when the group has none
        // Each link is copied, so the group's own Taxes stay intact, and is held back until all
        // groups are stored.
        for (auto l : g.Taxes) {
          l.TaxGroupID = g.ID;
          links.push_back(std::move(l));
        }
      }
    } catch (const std::exception& e) {
      throw Error(Wrap("upsert tax groups", e));
    }
    try {
      for (auto& l : links) db_->Exec(upsertLink, model::TaxGroupTaxParams(l, clock_.Now()));
    } catch (const std::exception& e) {
      throw Error(Wrap("upsert tax group links", e));
    }
    // A key joins the two ids: group g1 with taxes t1 and t2 keeps "g1|t1" and "g1|t2", so a
    // stored link from g1 to t3 is deleted below.
    std::set<std::string> keep;
    for (const auto& l : links) keep.insert(l.TaxGroupID + "|" + l.TaxID);
    std::vector<std::pair<std::string, std::string>> existing;
    try {
      // Includes the links of groups about to be dropped, so these go before their group does. The
      // rows are collected first so that no delete runs while this query is being read.
      db_->Query("SELECT l.tax_group_id, l.tax_id FROM tax_group_taxes l JOIN tax_groups g ON g.id = l.tax_group_id "
                 "WHERE g.branch_id = ?",
                 {branchID}, [&](const db::Row& r) { existing.emplace_back(r.Text(0), r.Text(1)); });
    } catch (const std::exception& e) {
      throw Error(Wrap("list existing links", e));
    }
    try {
      for (const auto& [g, t] : existing)
        if (!keep.count(g + "|" + t))
          db_->Exec("DELETE FROM tax_group_taxes WHERE tax_group_id = ? AND tax_id = ?", {g, t});
    } catch (const std::exception& e) {
      throw Error(Wrap("delete orphan link", e));
    }
    // Gives placeholders and ids in matching order: three rows give "?, ?, ?" and three values.
    auto keepIds = [](const auto& list) {
      std::string placeholders;
      db::Params ids;
      for (const auto& x : list) {
        placeholders += placeholders.empty() ? "?" : ", ?";
        ids.push_back(x.ID);
      }
      return std::make_pair(placeholders, ids);
    };
    try {
      auto [ph, ids] = keepIds(groups);
      db::Params p;
      p.reserve(ids.size() + 1);
      // The branch fills the first placeholder, so it goes ahead of the kept ids.
      p.emplace_back(branchID);
      for (auto& v : ids) p.push_back(std::move(v));
      // An empty list drops the NOT IN part, and every group of the branch is deleted.
      db_->Exec("DELETE FROM tax_groups WHERE branch_id = ?" + (ph.empty() ? std::string() : " AND id NOT IN (" + ph + ")"), p);
    } catch (const std::exception& e) {
      throw Error(Wrap("delete orphan tax groups", e));
    }
    try {
      auto [ph, ids] = keepIds(taxes);
      db::Params p;
      p.reserve(ids.size() + 1);
      p.emplace_back(branchID);
      for (auto& v : ids) p.push_back(std::move(v));
      // Taxes go last, after the link clean-up; an empty list clears all the branch's taxes in the
      // same way.
      db_->Exec("DELETE FROM taxes WHERE branch_id = ?" + (ph.empty() ? std::string() : " AND id NOT IN (" + ph + ")"), p);
    } catch (const std::exception& e) {
      throw Error(Wrap("delete orphan taxes", e));
    }
  });
}

}  // namespace pos::repository
