#pragma once
// Customers and the append-only ledger of their wallet balances. Every read, update
// and delete is scoped by the account: another account's customer is "record not
// found". The one place a balance changes is adjustBalance, a single conditional
// update that enforces the credit rule and the 64-bit range, followed by the ledger
// entry in the same transaction.
//
// Every change of a customer row stamps updated_at with a strictly increasing time
// (at least 1 ms after the previous one), so change tracking by time never misses an
// edit made within the same millisecond or after the clock went back.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "repository/like_pattern.h"
#include "repository/row_walk.h"
#include "model/customer.h"
#include "util/clock.h"
#include "util/json.h"

namespace pos::repository {

// Paging bounds shared by the customer pages: page 1..1,000,000, pageSize 1..100.
inline constexpr int64_t kMaxCustomerPage = 1000000;
inline constexpr int64_t kMaxCustomerPageSize = 100;
extern const char* const kCustomerPagingError;  // "Page must be positive and pageSize must be between 1 and 100"

struct CustomerPageQuery {
  std::string Search;
  // The start of stored phones the search also finds: the international form of a phone, or
  // the start of one, typed as staff say it ("050" gives "+97150" in the Emirates). Empty for
  // none; the service sets it from Search.
  std::string PhonePrefix;
  std::string CustomerType;
  std::string Balance;  // "outstanding" (owes: below 0), "credit" (holds money: above 0), "clear", else no filter
  int64_t Page = 1;
  int64_t PageSize = 25;
};

struct CustomerPage {
  std::vector<model::Customer> Items;
  int64_t Total = 0;
  int64_t Page = 0;
  int64_t PageSize = 0;
};
Json ToJson(const CustomerPage& p);

struct BalanceEntriesQuery {
  std::string CustomerID;
  std::string Kind;
  int64_t Page = 1;
  int64_t PageSize = 20;
};

struct BalanceEntryRow {
  std::string ID;
  std::string CustomerID;
  std::string CustomerName;
  std::string Phone;
  int64_t Amount = 0;
  std::string Kind;
  int64_t BalanceAfter = 0;
  Time CreatedAt{};
};
Json ToJson(const BalanceEntryRow& r);

struct BalanceEntriesPage {
  std::vector<BalanceEntryRow> Items;
  int64_t Total = 0;
  int64_t Page = 0;
  int64_t PageSize = 0;
};
Json ToJson(const BalanceEntriesPage& p);

struct CustomerBalanceSummary {
  int64_t AddedToday = 0;
  int64_t CollectedToday = 0;
};
Json ToJson(const CustomerBalanceSummary& s);

// The two refusals of a balance change; the customer endpoints recognise them by type.
class InsufficientWalletBalanceError : public Error {
 public:
  InsufficientWalletBalanceError() : Error("insufficient wallet balance; enable Allow Credit Sales to use credit") {}
};
class CustomerBalanceTooLargeError : public Error {
 public:
  CustomerBalanceTooLargeError() : Error("customer balance is too large") {}
};

// Which customers a balance change may reach: only live ones, or deleted ones too (money given
// back on an order that a customer since deleted paid from their wallet).
enum class CustomerRows { kLive, kDeletedToo };

class CustomerRepository {
 public:
  // clock: the writer of record stamps (created and updated times).
  explicit CustomerRepository(std::shared_ptr<db::Database> db, const TimeSource& clock = SystemTime())
      : db_(std::move(db)), clock_(clock) {}

  // Moves the balance by a signed amount and writes the ledger entry; returns the
  // customer after the change.
  model::Customer AdjustBalance(const std::string& id, int64_t licenseID, int64_t amount);
  // Sums of the ledger in [from, to): money added (openings left out) and collected.
  CustomerBalanceSummary BalanceSummary(int64_t licenseID, Time from, Time to);
  void Create(model::Customer& c);
  // Fails at once for a negative opening balance; otherwise stores the customer and,
  // when the balance is not 0, its "opening" ledger entry, in one transaction.
  void CreateWithOpeningBalance(model::Customer& c, int64_t openingBalance);
  // Whether another live customer of the account has this e-mail address in any letter case.
  bool EmailTaken(int64_t licenseID, const std::string& email, const std::string& exceptID);
  // Soft-deletes; the ledger entries stay. A customer whose wallet is not at 0 (who holds
  // money or owes it) is refused with a conflict: their balance would be lost from sight.
  void Delete(const std::string& id, int64_t licenseID);
  std::vector<model::Customer> GetAll(int64_t licenseID);
  // The walk through the account's live customers, newest first (see RowidWalk), and the
  // customers of its next rowids.
  RowidWalk WalkAll(int64_t licenseID);
  std::vector<model::Customer> ByRowids(int64_t licenseID, const std::vector<int64_t>& rowids);
  model::Customer GetByID(const std::string& id, int64_t licenseID);
  BalanceEntriesPage ListBalanceEntries(int64_t licenseID, const BalanceEntriesQuery& q);
  CustomerPage ListPage(int64_t licenseID, const CustomerPageQuery& q);
  // Exact match within the account, the first by id.
  model::Customer SearchByEmail(const std::string& email, int64_t licenseID);
  model::Customer SearchByPhone(const std::string& phone, int64_t licenseID);
  // Writes name, code, address, phone, e-mail, tax number, type and tags of the
  // customer identified by its ID and LicenseID, then reloads it in place.
  void Update(model::Customer& c);

  // The shared body of balance changes; an empty entryID gets a new UUID. rows: whether a
  // deleted customer's wallet may change (a refund or void of an order they paid).
  model::Customer adjustBalance(const std::string& id, int64_t licenseID, int64_t amount, const std::string& entryID,
                                CustomerRows rows = CustomerRows::kLive);

 private:
  std::optional<Time> LiveUpdatedAt(const std::string& id, int64_t licenseID,
                                    CustomerRows rows = CustomerRows::kLive);
  std::shared_ptr<db::Database> db_;
  const TimeSource& clock_;
};

// A balance change made inside the caller's transaction (the order credit ledger uses
// the entry id "order-payment:" + payment id, so one payment books at most one entry).
// Answers the customer's balance after the change.
int64_t AdjustCustomerBalanceForPayment(std::shared_ptr<db::Database> db, const std::string& customerID,
                                        int64_t licenseID, int64_t amount, const std::string& entryID,
                                        CustomerRows rows = CustomerRows::kLive);

// The change time after prev: the later of now (cut to whole milliseconds) and prev + 1 ms.
Time nextCustomerSyncTime(std::optional<Time> prev, Time now);

}  // namespace pos::repository
