/*
 * Stores customers and their wallet balances in SQLite and shapes pages of them as JSON. Reads
 * filter by license and, for customer rows, by deleted_at, so a deleted customer reads as not
 * found; the ledger list and sums still include that customer's entries. Writes that need a new
 * time read the stored updated_at through LiveUpdatedAt and pass it to nextCustomerSyncTime,
 * inside the transaction that makes the change. A wallet starts in CreateWithOpeningBalance and
 * afterwards moves through adjustBalance, and both pair the balance with a ledger entry in one
 * transaction.
 */
#include "repository/customers/customer_repository.h"

#include <limits>

#include "config/store.h"
#include "model/fields.h"
#include "repository/saturating_sum.h"
#include "util/checked.h"
#include "util/strings.h"

namespace pos::repository {

const char* const kCustomerPagingError = "Page must be positive and pageSize must be between 1 and 100";

namespace customer_repository {

// The ends of the balance range, from which adjustBalance works out its guards.
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

// The row offset of a page; the bounds keep it far inside the 64-bit range, and the
// multiplication is checked all the same.
int64_t PageOffset(int64_t page, int64_t pageSize) {
  // Both paged lists call this before their first query, so bad paging fails without touching the
  // database. Page 3 of 25 rows gives offset 50; the largest offset is 100 * 999,999 = 99,999,900.
  if (page < 1 || page > kMaxCustomerPage || pageSize < 1 || pageSize > kMaxCustomerPageSize)
    throw Error(kCustomerPagingError);
  return CheckedMul(pageSize, page - 1);
}

const std::string& Select() {
  // Built once, on the first call. Callers append their own WHERE, and they must include the
  // license and deleted_at conditions themselves.
  static const std::string sql = std::string("SELECT ") + model::kCustomerColumns + " FROM customers";
  return sql;
}

}  // namespace customer_repository

Time nextCustomerSyncTime(std::optional<Time> prev, Time now) {
  using std::chrono::milliseconds;
  Time cut = std::chrono::floor<milliseconds>(now);
  if (!prev) return cut;
  // Cutting prev down and adding 1 ms still lands strictly after prev. With prev at 5.7 ms and now
  // at 5.9 ms, cut is 5 ms and after is 6 ms, so 6 ms is returned. If now were 9.2 ms, the result
  // would be 9 ms.
  Time after = std::chrono::floor<milliseconds>(*prev) + milliseconds(1);
  return after > cut ? after : cut;
}

Json ToJson(const CustomerPage& p) {
  return Json{{"items", model::ToJson(p.Items)}, {"total", p.Total}, {"page", p.Page}, {"pageSize", p.PageSize}};
}

Json ToJson(const BalanceEntryRow& r) {
  return Json{{"id", r.ID},           {"customerId", r.CustomerID}, {"customerName", r.CustomerName},
              {"phone", r.Phone},     {"amount", r.Amount},         {"kind", r.Kind},
              {"balanceAfter", r.BalanceAfter}, {"createdAt", FormatRFC3339(r.CreatedAt)}};
}

Json ToJson(const BalanceEntriesPage& p) {
  // Started as an array so that a page without entries gives an empty list and not null.
  Json items = Json::array();
  for (const auto& r : p.Items) items.push_back(ToJson(r));
  return Json{{"items", items}, {"total", p.Total}, {"page", p.Page}, {"pageSize", p.PageSize}};
}

Json ToJson(const CustomerBalanceSummary& s) {
  return Json{{"addedToday", s.AddedToday}, {"collectedToday", s.CollectedToday}};
}

// ---- reads ---------------------------------------------------------------------

std::vector<model::Customer> CustomerRepository::GetAll(int64_t licenseID) {
  std::vector<model::Customer> out;
  // Customers created at the same instant are ordered by id, which keeps the order the same from
  // one call to the next.
  db_->Query(
      customer_repository::Select() + " WHERE license_id = ? AND deleted_at IS NULL ORDER BY created_at DESC, id DESC",
      {licenseID}, [&](const db::Row& r) { out.push_back(model::CustomerFromRow(r)); });
  return out;
}

RowidWalk CustomerRepository::WalkAll(int64_t licenseID) {
  // Collects rowids only, with the filter and order of GetAll; ByRowids then loads the customers
  // for a batch of them.
  return RowidWalk(*db_,
                   "SELECT rowid FROM customers WHERE license_id = ? AND deleted_at IS NULL "
                   "ORDER BY created_at DESC, id DESC",
                   {licenseID});
}

std::vector<model::Customer> CustomerRepository::ByRowids(int64_t licenseID, const std::vector<int64_t>& rowids) {
  // The unary plus keeps SQLite from using an index on license_id, which leaves the rowid lookup
  // as the way in. rowid is selected last so that the customer columns keep their positions for
  // CustomerFromRow. The live filter is repeated here because a customer may be deleted after the
  // walk took its rowid; such a customer is left out.
  return ReadRowsInOrder<model::Customer>(
      *db_,
      std::string("SELECT ") + model::kCustomerColumns + ", rowid FROM customers WHERE +license_id = ? AND deleted_at IS NULL AND",
      {licenseID}, "rowid", rowids, [](const db::Row& r) { return model::CustomerFromRow(r); });
}

model::Customer CustomerRepository::GetByID(const std::string& id, int64_t licenseID) {
  std::optional<model::Customer> out;
  db_->QueryRow(customer_repository::Select() + " WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
                {id, licenseID}, [&](const db::Row& r) { out = model::CustomerFromRow(r); });
  // A missing id, a deleted customer and another license's customer all end here, so the caller
  // cannot tell them apart.
  if (!out) throw NotFoundError();
  return *out;
}

model::Customer CustomerRepository::SearchByPhone(const std::string& phone, int64_t licenseID) {
  std::optional<model::Customer> out;
  db_->QueryRow(
      customer_repository::Select() + " WHERE phone = ? AND license_id = ? AND deleted_at IS NULL ORDER BY id LIMIT 1",
      {phone, licenseID}, [&](const db::Row& r) { out = model::CustomerFromRow(r); });
  if (!out) throw NotFoundError();
  return *out;
}

model::Customer CustomerRepository::SearchByEmail(const std::string& email, int64_t licenseID) {
  std::optional<model::Customer> out;
  db_->QueryRow(
      customer_repository::Select() + " WHERE email = ? AND license_id = ? AND deleted_at IS NULL ORDER BY id LIMIT 1",
      {email, licenseID}, [&](const db::Row& r) { out = model::CustomerFromRow(r); });
  if (!out) throw NotFoundError();
  return *out;
}

CustomerPage CustomerRepository::ListPage(int64_t licenseID, const CustomerPageQuery& q) {
  const int64_t offset = customer_repository::PageOffset(q.Page, q.PageSize);
  // The condition text and its values grow side by side: each ? added to where needs its value
  // added to params in the same order. The count and the page query share both, so Total counts
  // the same filter that the items come from.
  std::string where = " WHERE license_id = ? AND deleted_at IS NULL";
  db::Params params{licenseID};
  std::string search = Trim(q.Search);
  if (!search.empty()) {
    std::string pattern = LikeContainsPattern(search);
    where +=
        " AND (name LIKE ? ESCAPE '\\' OR customer_code LIKE ? ESCAPE '\\' OR phone LIKE ? ESCAPE '\\' OR "
        "email LIKE ? ESCAPE '\\'";
    // One value for each of the four LIKE conditions above; searching another column needs another
    // round.
    for (int i = 0; i < 4; ++i) params.emplace_back(pattern);
    // Joined with OR inside the parentheses opened above. Outside them it would match phones of
    // other licenses and of deleted customers. A prefix of "+97150" becomes "+97150%", which
    // matches the start of a phone only.
    if (!q.PhonePrefix.empty()) {
      // The prefix's own pattern: a contains pattern without its leading "%".
      where += " OR phone LIKE ? ESCAPE '\\'";
      params.emplace_back(LikeContainsPattern(q.PhonePrefix).substr(1));
    }
    where += ")";
  }
  if (!q.CustomerType.empty()) {
    where += " AND customer_type = ?";
    params.emplace_back(q.CustomerType);
  }
  // "outstanding": the customer owes the shop; "credit": the customer holds money with it.
  if (q.Balance == "outstanding") where += " AND balance < 0";
  else if (q.Balance == "credit") where += " AND balance > 0";
  else if (q.Balance == "clear") where += " AND balance = 0";

  CustomerPage page;
  page.Page = q.Page;
  page.PageSize = q.PageSize;
  page.Total = db_->QueryInt("SELECT COUNT(*) FROM customers" + where, params).value_or(0);
  db::Params pageParams = params;
  // LIMIT and OFFSET close the statement, so their values come after those of the filter.
  pageParams.emplace_back(q.PageSize);
  pageParams.emplace_back(offset);
  db_->Query(customer_repository::Select() + where + " ORDER BY created_at DESC, id DESC LIMIT ? OFFSET ?", pageParams,
             [&](const db::Row& r) { page.Items.push_back(model::CustomerFromRow(r)); });
  return page;
}

BalanceEntriesPage CustomerRepository::ListBalanceEntries(int64_t licenseID, const BalanceEntriesQuery& q) {
  const int64_t offset = customer_repository::PageOffset(q.Page, q.PageSize);
  // The left join keeps entries whose customer row is gone, and those get the replacement name and
  // an empty phone. deleted_at is not tested, so a soft-deleted customer still shows under the
  // stored name. Because both tables have a license_id, the columns need their table names.
  std::string from =
      " FROM balance_entries AS entries LEFT JOIN customers AS customers ON customers.id = entries.customer_id AND "
      "customers.license_id = entries.license_id WHERE entries.license_id = ?";
  db::Params params{licenseID};
  if (!q.CustomerID.empty()) {
    from += " AND entries.customer_id = ?";
    params.emplace_back(q.CustomerID);
  }
  if (!q.Kind.empty()) {
    from += " AND entries.kind = ?";
    params.emplace_back(q.Kind);
  }
  BalanceEntriesPage page;
  page.Page = q.Page;
  page.PageSize = q.PageSize;
  page.Total = db_->QueryInt("SELECT COUNT(*)" + from, params).value_or(0);
  db::Params pageParams = params;
  pageParams.emplace_back(q.PageSize);
  pageParams.emplace_back(offset);
  db_->Query(
      "SELECT entries.id, entries.customer_id, COALESCE(customers.name, 'Deleted customer') AS customer_name, "
      "COALESCE(customers.phone, '') AS phone, entries.amount, entries.kind, entries.balance_after, entries.created_at" +
          from + " ORDER BY entries.created_at DESC, entries.id DESC LIMIT ? OFFSET ?",
      pageParams, [&](const db::Row& r) {
        // Read by position: the order of the select list and these indexes must change together.
        BalanceEntryRow e;
        e.ID = r.Text(0);
        e.CustomerID = r.Text(1);
        e.CustomerName = r.Text(2);
        e.Phone = r.Text(3);
        e.Amount = r.Int(4);
        e.Kind = r.Text(5);
        e.BalanceAfter = r.Int(6);
        e.CreatedAt = r.TimeAt(7);
        page.Items.push_back(std::move(e));
      });
  return page;
}

CustomerBalanceSummary CustomerRepository::BalanceSummary(int64_t licenseID, Time from, Time to) {
  // Entries written before wallet amounts were bounded can add up past int64: the sums then
  // hold at the limit, as every other sum over stored rows does.
  CustomerBalanceSummary out;
  const db::Params params{licenseID, from, to};
  // The sign of an entry decides its side. Entries of +500 credit, +200 opening and -300 payment
  // give AddedToday 500 and CollectedToday 300. SUM over no rows is NULL, which COALESCE turns
  // into 0.
  out.AddedToday = SaturatingSum(*db_,
                                 "SELECT COALESCE(SUM(CASE WHEN amount > 0 AND kind != 'opening' THEN amount ELSE 0 "
                                 "END), 0) FROM balance_entries WHERE license_id = ? AND created_at >= ? AND "
                                 "created_at < ?",
                                 params);
  // Amounts of -2^63 have no positive counterpart: they count as the largest value.
  out.CollectedToday = SaturatingSum(*db_,
                                     "SELECT COALESCE(SUM(CASE WHEN amount < 0 THEN -MAX(amount, -9223372036854775807) "
                                     "ELSE 0 END), 0) FROM balance_entries WHERE license_id = ? AND created_at >= ? "
                                     "AND created_at < ?",
                                     params);
  return out;
}

// ---- writes ----------------------------------------------------------------------

std::optional<Time> CustomerRepository::LiveUpdatedAt(const std::string& id, int64_t licenseID, CustomerRows rows) {
  std::optional<Time> out;
  // Two kinds of nothing are kept apart: a row whose updated_at is NULL returns an empty time,
  // while no row at all throws. Callers rely on the throw as their check that the customer exists.
  bool found = db_->QueryRow(std::string("SELECT updated_at FROM customers WHERE id = ? AND license_id = ?") +
                                 (rows == CustomerRows::kLive ? " AND deleted_at IS NULL" : ""),
                             {id, licenseID}, [&](const db::Row& r) { out = r.OptTime(0); });
  if (!found) throw NotFoundError();
  return out;
}

void CustomerRepository::Create(model::Customer& c) {
  db_->Exec(model::kCustomerInsert, model::CustomerParams(c, clock_.Now()));
}

void CustomerRepository::CreateWithOpeningBalance(model::Customer& c, int64_t openingBalance) {
  if (openingBalance < 0) throw Error("opening balance cannot be negative");
  db_->WithTx([&] {
    // Set before the insert so that the customer row already carries the balance. An opening of
    // 500 stores balance 500 and an entry with amount 500 and balance after 500.
    c.Balance = openingBalance;
    Create(c);
    // Leaves only the lambda: the transaction still completes, with the customer row and no ledger
    // entry.
    if (openingBalance == 0) return;
    // Built after Create, so it takes c.ID as it stands once the customer has been written.
    model::BalanceEntry e;
    e.LicenseID = c.LicenseID;
    e.CustomerID = c.ID;
    e.Amount = openingBalance;
    e.BalanceAfter = openingBalance;
    e.Kind = model::kBalanceEntryOpening;
    db_->Exec(model::kBalanceEntryInsert, model::BalanceEntryParams(e, clock_.Now()));
  });
}

void CustomerRepository::Update(model::Customer& c) {
  db_->WithTx([&] {
    // Read in the same transaction as the update, so no other write can slip a newer updated_at in
    // between.
    Time stamp = nextCustomerSyncTime(LiveUpdatedAt(c.ID, c.LicenseID), clock_.Now());
    // balance is left out on purpose of the columns set: c may hold an old figure, and writing it
    // back would undo wallet changes made since it was loaded.
    int64_t changed = db_->Exec(
        "UPDATE customers SET name = ?, customer_code = ?, address = ?, phone = ?, email = ?, tax_number = ?, "
        "customer_type = ?, tags = ?, updated_at = ? WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
        {c.Name, c.CustomerCode, c.Address, model::NullIfBlank(c.Phone), model::NullIfBlank(c.Email), c.TaxNumber,
         c.CustomerType, c.Tags, stamp, c.ID, c.LicenseID});
    if (changed == 0) throw NotFoundError();
    // Replaces the whole of the caller's object, so fields this update does not write, such as the
    // balance, come back as stored.
    c = GetByID(c.ID, c.LicenseID);
  });
}

bool CustomerRepository::EmailTaken(int64_t licenseID, const std::string& email, const std::string& exceptID) {
  // exceptID lets a customer keep their own address when they are edited. The query selects a
  // constant, since only the existence of a row matters.
  return db_->QueryInt("SELECT 1 FROM customers WHERE license_id = ? AND deleted_at IS NULL AND email IS NOT NULL AND "
                       "lower(email) = lower(?) AND id <> ? LIMIT 1",
                       {licenseID, email, exceptID})
      .has_value();
}

void CustomerRepository::Delete(const std::string& id, int64_t licenseID) {
  db_->WithTx([&] {
    // Read inside the deleting transaction, so the wallet that was checked is the wallet that gets
    // deleted. An empty result means there is no such live customer.
    const auto balance = db_->QueryInt(
        "SELECT balance FROM customers WHERE id = ? AND license_id = ? AND deleted_at IS NULL", {id, licenseID});
    if (!balance) throw NotFoundError();
    if (*balance > 0)
      Refuse(ErrorKind::kConflict, "customer still holds money in their wallet; pay it out before deleting them",
             "CUSTOMER_WALLET_NOT_EMPTY");
    if (*balance < 0)
      Refuse(ErrorKind::kConflict, "customer owes money on their wallet; settle it before deleting them",
             "CUSTOMER_WALLET_NOT_EMPTY");
    Time stamp = nextCustomerSyncTime(LiveUpdatedAt(id, licenseID), clock_.Now());
    int64_t changed = db_->Exec(
        "UPDATE customers SET deleted_at = ? WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
        {stamp, id, licenseID});
    if (changed == 0) throw NotFoundError();
  });
}

model::Customer CustomerRepository::AdjustBalance(const std::string& id, int64_t licenseID, int64_t amount) {
  return adjustBalance(id, licenseID, amount, "");
}

model::Customer CustomerRepository::adjustBalance(const std::string& id, int64_t licenseID, int64_t amount,
                                                  const std::string& entryID, CustomerRows rows) {
  const char* const live = rows == CustomerRows::kLive ? " AND deleted_at IS NULL" : "";
  // The customer as stored, deleted or not when rows allows it.
  const auto load = [&] {
    if (rows == CustomerRows::kLive) return GetByID(id, licenseID);
    std::optional<model::Customer> out;
    db_->QueryRow(customer_repository::Select() + " WHERE id = ? AND license_id = ?", {id, licenseID},
                  [&](const db::Row& r) { out = model::CustomerFromRow(r); });
    if (!out) throw NotFoundError();
    return *out;
  };
  return db_->WithTx([&] {
    bool creditAllowed = true;
    if (amount < 0) {
      // The setting matters only when money is taken out. A missing setting counts as no credit; "
      // TRUE " counts as yes, because blanks and letter case are ignored.
      auto v = config::GetConfigValue(*db_, "allow_credit_sales");
      creditAllowed = v.found && IEquals(Trim(v.value), "true");
    }
    // Throws when the customer does not exist or is out of reach for rows, so a later update that
    // changes nothing can only mean that a guard failed.
    Time stamp = nextCustomerSyncTime(LiveUpdatedAt(id, licenseID, rows), clock_.Now());

    // One conditional update: the guard keeps the result inside the signed 64-bit range
    // and, without credit, at 0 or above. The bounds are computed with checked arithmetic.
    std::string sql =
        std::string("UPDATE customers SET balance = balance + ?, updated_at = ? WHERE id = ? AND license_id = ?") + live;
    db::Params params{amount, stamp, id, licenseID};
    // The guards test the stored balance and not the sum, because SQLite turns an integer addition
    // that overflows into a floating-point value. Adding 500 requires a balance of at most
    // 9223372036854775307. An amount of 0 needs no guard.
    if (amount > 0) {
      sql += " AND balance <= ?";
      params.emplace_back(CheckedSub(customer_repository::kInt64Max, amount));
    } else if (amount < 0) {
      sql += " AND balance >= ?";
      params.emplace_back(CheckedSub(customer_repository::kInt64Min, amount));
      if (!creditAllowed) {
        // The negation of this amount does not fit in 64 bits, and no balance could cover it, so
        // it is refused before CheckedSub is reached.
        if (amount == customer_repository::kInt64Min) throw InsufficientWalletBalanceError();
        sql += " AND balance >= ?";
        // Taking 300 without credit requires a balance of at least 300; with 250 the update
        // matches no row.
        params.emplace_back(CheckedSub(0, amount));
      }
    }
    if (db_->Exec(sql, params) == 0) {
      // Loaded again to tell which guard refused. The negation below cannot overflow, since with
      // credit off the smallest amount was already turned away; testing creditAllowed first keeps
      // it that way.
      model::Customer now = load();
      if (amount < 0 && !creditAllowed && now.Balance < -amount) throw InsufficientWalletBalanceError();
      throw CustomerBalanceTooLargeError();
    }
    // Read back after the update in the same transaction, so BalanceAfter is exactly the balance
    // this change produced.
    model::Customer after = load();
    model::BalanceEntry e;
    e.ID = entryID;
    e.LicenseID = licenseID;
    e.CustomerID = id;
    e.Amount = amount;
    e.Kind = amount < 0 ? model::kBalanceEntryPayment : model::kBalanceEntryCredit;
    e.BalanceAfter = after.Balance;
    // If this insert fails, the exception leaves the transaction and the balance change is undone
    // with it.
    db_->Exec(model::kBalanceEntryInsert, model::BalanceEntryParams(e, clock_.Now()));
    return after;
  });
}

int64_t AdjustCustomerBalanceForPayment(std::shared_ptr<db::Database> db, const std::string& customerID,
                                        int64_t licenseID, int64_t amount, const std::string& entryID,
                                        CustomerRows rows) {
  // The short-lived repository shares the caller's database handle and uses the system clock for
  // its stamps. Refusals from adjustBalance pass through to the caller.
  return CustomerRepository(std::move(db)).adjustBalance(customerID, licenseID, amount, entryID, rows).Balance;
}

}  // namespace pos::repository
