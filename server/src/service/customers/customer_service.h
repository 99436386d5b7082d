#pragma once
// Customers and their wallet. A balance is signed minor units: positive is money the
// customer holds with the shop, negative is money owed from credit sales (allowed only
// while the setting allow_credit_sales is on). A balance changes only through the
// repository's ledger step, each change in one transaction with its ledger entry;
// creating or editing a customer never writes a balance it was sent.
//
// Every operation is scoped by the account it is given: another account's customer is
// "record not found". Phone numbers are stored in E.164 form when they are valid for
// the shop's region (configuration branch_country), else as typed, trimmed, when they are
// phone numbers at all (7 to 15 digits); any other phone is refused.
//
// Refusals are KindErrors (invalid input); storage errors, not-found and the two
// balance refusals of the repository pass through unchanged.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/read_connections.h"
#include "db/sqlite.h"
#include "model/customer.h"
#include "model/customer_requests.h"
#include "repository/customers/customer_repository.h"

namespace pos::service {

// Import bounds, the same as the product import's: the workbook reader's 50 MiB and
// 20,000 data rows, and for CSV the same rows, 50 MiB and one record of at most 64 KiB.
inline constexpr size_t kMaxCustomerImportBytes = 50u << 20;
inline constexpr size_t kMaxCustomerImportRows = 20000;
inline constexpr size_t kMaxCustomerCsvRecordBytes = 64u << 10;
inline constexpr size_t kMaxCustomerImportErrors = 50;

class CustomerService {
 public:
  CustomerService(std::shared_ptr<db::Database> db, std::shared_ptr<repository::CustomerRepository> customers)
      : db_(std::move(db)), customers_(std::move(customers)) {}

  model::Customer AdjustBalance(const std::string& id, int64_t licenseID, int64_t amount);
  repository::CustomerBalanceSummary BalanceSummary(int64_t licenseID, Time from, Time to);
  // Stores the customer with a zero balance (opening balances come only from the import).
  void Create(model::Customer& c);
  void Delete(const std::string& id, int64_t licenseID);
  // The account's customers newest first, a batch at a time: the walk is started once and each
  // batch is read on a read-only connection (when the service has them) in a read
  // transaction of its own.
  repository::RowidWalk StartWalk(int64_t licenseID);
  std::vector<model::Customer> NextInWalk(int64_t licenseID, repository::RowidWalk& walk, size_t count);
  model::Customer GetByID(const std::string& id, int64_t licenseID);
  model::CustomerImportResponse ImportCustomers(int64_t licenseID, const std::string& fileName,
                                                const std::string& content);
  repository::BalanceEntriesPage ListBalanceEntries(int64_t licenseID, const repository::BalanceEntriesQuery& q);
  repository::CustomerPage ListPage(int64_t licenseID, const repository::CustomerPageQuery& q);
  model::Customer SearchByEmail(const std::string& email, int64_t licenseID);
  // The customer whose stored phone is the typed one, read by the rule the page search reads a
  // phone with (so "050 123 4567" finds "+971501234567"), or as typed.
  model::Customer SearchByPhone(const std::string& phone, int64_t licenseID);
  // Writes name, code, address, phone, e-mail, tax number, type and tags; never the balance.
  void Update(model::Customer& c);
  // Read-only connections for the lists (the ledger, pages and the whole list).
  void SetReadConnections(std::shared_ptr<db::ReadConnections> reads) { reads_ = std::move(reads); }

  // The region code of the shop (from branch_country), "" when none is configured.
  std::string Region();
  // The stored form of a typed phone: E.164 when valid for the region, else trimmed when it is
  // a phone number of 7 to 15 digits; nullopt when nothing is left. Any other text is refused.
  std::optional<std::string> NormalizePhone(const std::optional<std::string>& phone);

 private:
  // storedPhone: the phone the customer has now, kept as it is when sent again unchanged.
  void Normalize(model::Customer& c, const std::optional<std::string>& storedPhone = std::nullopt);
  // Refuses an e-mail address another live customer of the account has in any letter case.
  void requireFreeEmail(const model::Customer& c);
  std::shared_ptr<db::Database> db_;
  std::shared_ptr<repository::CustomerRepository> customers_;
  std::shared_ptr<db::ReadConnections> reads_;
};

// ---- import steps (exposed for tests) ----

// The file's rows as cell texts; refuses other extensions, unreadable files and files
// past the bounds above.
std::vector<std::vector<std::string>> readCustomerImportRows(const std::string& fileName, const std::string& content);
// RFC 4180 records: comma-separated, double quotes around fields that hold commas,
// quotes ("" inside) or line breaks; CRLF or LF line ends; blank lines give no record.
// More than maxRecords records are refused as input (the first record is the header).
std::vector<std::vector<std::string>> ReadCsvRecords(const std::string& content, size_t maxRecordBytes,
                                                     size_t maxRecords);
std::string normalizeCustomerImportHeader(std::string_view header);
// An opening balance cell in minor units: "" gives 0; anything but plain digits (with
// optional thousands groups) and at most as many decimals as the multiplier holds is
// refused with a message naming the field (the import's error carries the row apart).
int64_t parsePositiveCustomerOpeningBalance(std::string_view text, int64_t multiplier);
std::string customerImportErrorMessage(const std::exception& e);
// The code of a refusal for the client to know it by (customer_refusals.h): a refusal's
// own code, or the taken phone's or e-mail's for a repeated value the storage refused;
// empty when it has none.
std::string customerRefusalCode(const std::exception& e);

}  // namespace pos::service
