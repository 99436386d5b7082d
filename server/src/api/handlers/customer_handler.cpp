/*
 * Answers the customer routes: lists and searches, balance figures, creating, editing and
 * deleting, the spreadsheet import and balance adjustments. Each handler takes the license from
 * the request context, checks its input and answers 400 itself, then runs the service call through
 * RunCustomerCall, which answers failures. Results come back through variables the lambda captures
 * by reference, and the handler writes its success answer only when RunCustomerCall returns true.
 */
#include "api/handlers/customer_handler.h"

#include "api/handlers/body.h"
#include "api/handlers/kind_status.h"
#include "api/response/envelope.h"
#include "model/fields.h"
#include "util/log.h"
#include "util/strings.h"

namespace pos::api::handlers {
namespace {

constexpr const char* kCustomerNoLicense = "License ID not found in context";

// Whether a storage failure's own text is shown (writes whose refusals are the
// database's constraint texts) or hidden behind 500.
enum class Failure { kHidden, kShown };

// Runs one service call and answers its failure: not-found is 404 "Customer not found",
// refusals answer with their text, anything else 400 with its text or a logged 500.
template <class F>
bool RunCustomerCall(http::Ctx& c, Failure failure, F&& call) {
  // True means the call finished and nothing has been answered yet; false means the error answer
  // is already written, so the caller must not write another. The specific clauses stand before
  // the general one because the first that matches is taken.
  try {
    call();
    return true;
  } catch (const NotFoundError&) {
    response::Error(c, 404, "Customer not found");
  } catch (const KindError& e) {
    response::Error(c, KindStatus(e.kind()), e.what(), e.code());
  } catch (const repository::InsufficientWalletBalanceError& e) {
    // The two balance errors show their text whatever `failure` says, so a refused adjustment is
    // explained to the client even though its handler asks for hidden failures.
    response::Error(c, 400, e.what());
  } catch (const repository::CustomerBalanceTooLargeError& e) {
    response::Error(c, 400, e.what());
  } catch (const std::exception& e) {
    if (failure == Failure::kShown) {
      response::Error(c, 400, e.what());
    } else {
      // The real error text goes to the log only; the client gets the general 500.
      logx::Printf("customer request %s %s failed: %s", c.Method().c_str(), c.RoutePattern().c_str(), e.what());
      response::InternalError(c);
    }
  }
  return false;
}

// page (default 1) and pageSize (default given) within the shared bounds.
bool ReadPaging(http::Ctx& c, int64_t defaultSize, int64_t& page, int64_t& pageSize) {
  // Only an absent or empty value takes its default. Anything else must be a number in range:
  // "page=abc" and "page=0" are refused and not replaced by 1. The two outputs are written only on
  // success.
  std::string p = c.Query("page"), s = c.Query("pageSize");
  auto pv = p.empty() ? std::optional<int64_t>(1) : ParseInt64(p);
  auto sv = s.empty() ? std::optional<int64_t>(defaultSize) : ParseInt64(s);
  // The tests for a missing number come first, so the comparisons after them always have a value
  // to read.
  if (!pv || !sv || *pv < 1 || *pv > repository::kMaxCustomerPage || *sv < 1 ||
      *sv > repository::kMaxCustomerPageSize) {
    response::Error(c, 400, repository::kCustomerPagingError);
    return false;
  }
  page = *pv;
  pageSize = *sv;
  return true;
}

}  // namespace

void CustomerHandler::ListCustomers(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, kCustomerNoLicense);
  Json list = Json::array();
  // The conversion to JSON runs inside the guarded call too, so a failure there is answered in the
  // same way as one in the service.
  if (RunCustomerCall(c, Failure::kHidden, [&] { list = model::ToJson(customers_->GetAll(*license)); }))
    response::JSON(c, 200, list);
}

void CustomerHandler::ListCustomersPage(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, kCustomerNoLicense);
  repository::CustomerPageQuery q;
  // Without parameters this is page 1 with 25 customers.
  if (!ReadPaging(c, 25, q.Page, q.PageSize)) return;
  q.Search = Trim(c.Query("search"));
  // The length is in bytes after trimming, not in letters: 101 letters of two bytes each make 202
  // and are refused.
  if (q.Search.size() > 200) return response::Error(c, 400, "Search is too long");
  q.CustomerType = c.Query("type");
  // An empty type or balance passes to the query as it is; any other value must match one of the
  // listed words exactly, including case.
  if (!q.CustomerType.empty() && q.CustomerType != "individual" && q.CustomerType != "business")
    return response::Error(c, 400, "Invalid customer type");
  q.Balance = c.Query("balance");
  if (!q.Balance.empty() && q.Balance != "outstanding" && q.Balance != "clear" && q.Balance != "credit")
    return response::Error(c, 400, "Invalid balance filter");
  repository::CustomerPage page;
  if (RunCustomerCall(c, Failure::kHidden, [&] { page = customers_->ListPage(*license, q); }))
    response::JSON(c, 200, repository::ToJson(page));
}

void CustomerHandler::CustomerBalanceSummary(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, kCustomerNoLicense);
  Time from, to;
  std::string fromText = c.Query("from"), toText = c.Query("to");
  // The default day is used only when both ends are absent. With just one given, the other is
  // empty text, fails the checks below and is answered 400.
  if (fromText.empty() && toText.empty()) {
    // The current local day; a day is 23 to 25 hours long, so 26 hours on lands in the next one.
    from = LocalStartOfDay(clock_.Now());
    to = LocalStartOfDay(from + std::chrono::hours(26));
  } else {
    auto f = ParseTime(fromText);
    // A full UTC time such as 2024-05-01T00:00:00Z has exactly 20 characters, so the length test
    // turns away shorter forms, such as a bare date of 10, even where ParseTime would accept them.
    if (!f || fromText.size() < 20) return response::Error(c, 400, "Invalid from time");
    auto t = ParseTime(toText);
    // The end must lie after the start; equal times are refused, so the service gets a range that
    // is not empty or reversed.
    if (!t || toText.size() < 20 || *t <= *f) return response::Error(c, 400, "Invalid to time");
    from = *f;
    to = *t;
  }
  repository::CustomerBalanceSummary s;
  if (RunCustomerCall(c, Failure::kHidden, [&] { s = customers_->BalanceSummary(*license, from, to); }))
    response::JSON(c, 200, repository::ToJson(s));
}

void CustomerHandler::ListBalanceEntries(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, kCustomerNoLicense);
  repository::BalanceEntriesQuery q;
  // The default here is 20 entries a page, against 25 for customers.
  if (!ReadPaging(c, 20, q.Page, q.PageSize)) return;
  q.Kind = c.Query("kind");
  if (!q.Kind.empty() && q.Kind != model::kBalanceEntryOpening && q.Kind != model::kBalanceEntryCredit &&
      q.Kind != model::kBalanceEntryPayment)
    return response::Error(c, 400, "Invalid transaction type");
  // The customer id is optional and is passed on trimmed, without a check of its form.
  q.CustomerID = Trim(c.Query("customerId"));
  repository::BalanceEntriesPage page;
  if (RunCustomerCall(c, Failure::kHidden, [&] { page = customers_->ListBalanceEntries(*license, q); }))
    response::JSON(c, 200, repository::ToJson(page));
}

void CustomerHandler::SearchCustomer(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, kCustomerNoLicense);
  std::string phone = c.Query("phone"), email = c.Query("email");
  if (phone.empty() && email.empty()) return response::Error(c, 400, "Either phone or email is required");
  // Spaces are dropped and a leading "+" is added where there is none: "966 50 123" is looked up
  // as "+96650123". This also restores a "+" that was sent unescaped, since query decoding
  // commonly turns it into a space. Other separators, such as dashes, stay in the number.
  if (!phone.empty()) {
    std::string compact;
    for (char ch : Trim(phone))
      if (ch != ' ') compact += ch;
    if (!compact.empty() && compact[0] != '+') compact.insert(0, "+");
    phone = compact;
  }
  model::Customer found;
  if (!RunCustomerCall(c, Failure::kHidden, [&] {
        // The phone takes precedence: when both are sent, the email is not used.
        found = phone.empty() ? customers_->SearchByEmail(email, *license) : customers_->SearchByPhone(phone, *license);
      }))
    return;
  response::JSON(c, 200, model::ToJson(found));
}

void CustomerHandler::GetCustomer(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, kCustomerNoLicense);
  std::string id = c.Param("id");
  if (id.empty()) return response::Error(c, 400, "Customer ID is required");
  model::Customer found;
  if (RunCustomerCall(c, Failure::kHidden, [&] { found = customers_->GetByID(id, *license); }))
    response::JSON(c, 200, model::ToJson(found));
}

void CustomerHandler::CreateCustomer(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, kCustomerNoLicense);
  auto body = Body::Of(c);
  if (!body) return response::Error(c, 400, "Invalid request body");
  model::Customer cu;
  cu.LicenseID = *license;
  cu.CustomerCode = body->OptStr("customerId");
  cu.Name = body->Str("name");
  cu.Address = body->OptStr("address");
  cu.Phone = body->OptStr("phone");
  cu.Email = body->OptStr("email");
  cu.TaxNumber = body->OptStr("taxNumber");
  // Type and tags replace the model's defaults only when the body has them.
  if (auto type = body->OptStr("customerType")) cu.CustomerType = *type;
  if (auto tags = body->OptStr("tags")) cu.Tags = *tags;
  // One check after the last field covers every field read above, before anything is stored.
  if (!body->ok()) return response::Error(c, 400, "Invalid request body");
  if (RunCustomerCall(c, Failure::kShown, [&] { customers_->Create(cu); })) response::JSON(c, 201, model::ToJson(cu));
}

void CustomerHandler::ImportCustomers(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, kCustomerNoLicense);
  if (!c.raw().has_file("file")) return response::Error(c, 400, "File is required");
  const auto file = c.raw().get_file_value("file");
  std::string ext;
  // The extension runs from the last dot, provided no slash or backslash follows it:
  // "list.may.XLSX" gives ".xlsx", while "shop.csv/list" gives none and is refused.
  if (auto dot = file.filename.find_last_of('.');
      dot != std::string::npos && file.filename.find_first_of("/\\", dot) == std::string::npos)
    ext = ToLower(file.filename.substr(dot));
  if (ext != ".xlsx" && ext != ".csv") return response::Error(c, 400, "Upload an .xlsx or .csv file");
  // Only the size and the extension are logged, not the file's name or its contents.
  logx::Printf("customer import: %zu bytes (%s)", file.content.size(), ext.c_str());
  model::CustomerImportResponse result;
  if (RunCustomerCall(c, Failure::kShown, [&] { result = customers_->ImportCustomers(*license, file.filename, file.content); }))
    response::JSON(c, 200, model::ToJson(result));
}

void CustomerHandler::UpdateCustomer(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, kCustomerNoLicense);
  std::string id = c.Param("id");
  if (id.empty()) return response::Error(c, 400, "Customer ID is required");
  auto body = Body::Of(c);
  if (!body) return response::Error(c, 400, "Invalid request body");
  // All fields are read and checked before the customer is loaded, so a malformed body is answered
  // 400 even when the id is unknown.
  auto code = body->OptStr("customerId");
  auto name = body->OptStr("name");
  auto address = body->OptStr("address");
  auto phone = body->OptStr("phone");
  auto email = body->OptStr("email");
  auto taxNumber = body->OptStr("taxNumber");
  auto type = body->OptStr("customerType");
  auto tags = body->OptStr("tags");
  if (!body->ok()) return response::Error(c, 400, "Invalid request body");

  model::Customer cu;
  try {
    // The stored customer is the base of the merge, which lets a partial body leave the other
    // fields as they were.
    cu = customers_->GetByID(id, *license);
  } catch (const std::exception&) {
    return response::Error(c, 404, "Customer not found");
  }
  // Present fields replace the stored ones; a balance in the body is never read.
  if (name) cu.Name = *name;
  // Absent and empty differ: without "phone" the stored number stays, while {"phone": ""} replaces
  // it with empty text.
  if (code) cu.CustomerCode = *code;
  if (address) cu.Address = *address;
  if (phone) cu.Phone = *phone;
  if (email) cu.Email = *email;
  if (taxNumber) cu.TaxNumber = *taxNumber;
  if (type) cu.CustomerType = *type;
  if (tags) cu.Tags = *tags;
  // The route's id decides which customer is written.
  cu.ID = id;
  if (RunCustomerCall(c, Failure::kShown, [&] { customers_->Update(cu); })) response::JSON(c, 200, model::ToJson(cu));
}

void CustomerHandler::AdjustCustomerBalance(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, kCustomerNoLicense);
  auto body = Body::Of(c);
  if (!body) return response::Error(c, 400, "Invalid request body");
  std::string type = body->Str("type");
  int64_t amount = body->Int("amount");
  if (!body->ok()) return response::Error(c, 400, "Invalid request body");
  // The direction comes from the type alone, so zero and negative amounts are refused. An amount
  // of 500 becomes +500 for a credit and -500 for a payment.
  if (amount <= 0 || (type != "credit" && type != "payment"))
    return response::Error(c, 400, "Enter a positive amount and choose credit or payment");
  // amount > 0, so its negation always exists.
  const int64_t signedAmount = type == "credit" ? amount : -amount;
  model::Customer after;
  // The service gets a signed change and not a new balance; the customer it returns is the one
  // answered.
  if (RunCustomerCall(c, Failure::kHidden, [&] { after = customers_->AdjustBalance(c.Param("id"), *license, signedAmount); }))
    response::JSON(c, 200, model::ToJson(after));
}

void CustomerHandler::DeleteCustomer(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, kCustomerNoLicense);
  std::string id = c.Param("id");
  if (id.empty()) return response::Error(c, 400, "Customer ID is required");
  // A customer that does not exist is answered 404 when the service reports it as not found; the
  // success message is written only after the call has finished.
  if (RunCustomerCall(c, Failure::kHidden, [&] { customers_->Delete(id, *license); }))
    response::JSON(c, 200, Json{{"message", "Customer deleted successfully"}});
}

}  // namespace pos::api::handlers
