#pragma once
// The customer resource: lists, pages and searches, one customer's create, edit and
// delete, wallet adjustments, the wallet summary and ledger pages, and the spreadsheet
// import. Every route works in the signed-in session's account.
#include <memory>

#include "api/http/router.h"
#include "service/customers/customer_service.h"
#include "util/clock.h"

namespace pos::api::handlers {

class CustomerHandler {
 public:
  CustomerHandler(std::shared_ptr<service::CustomerService> customers, const TimeSource& clock)
      : customers_(std::move(customers)), clock_(clock) {}

  void ListCustomers(http::Ctx& c);
  void ListCustomersPage(http::Ctx& c);
  void CustomerBalanceSummary(http::Ctx& c);
  void ListBalanceEntries(http::Ctx& c);
  void SearchCustomer(http::Ctx& c);
  void GetCustomer(http::Ctx& c);
  void CreateCustomer(http::Ctx& c);
  void ImportCustomers(http::Ctx& c);
  void UpdateCustomer(http::Ctx& c);
  void AdjustCustomerBalance(http::Ctx& c);
  void DeleteCustomer(http::Ctx& c);

 private:
  std::shared_ptr<service::CustomerService> customers_;
  const TimeSource& clock_;
};

}  // namespace pos::api::handlers
