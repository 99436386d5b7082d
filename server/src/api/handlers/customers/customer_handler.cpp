/*
 * Handles the customer routes by bounding the request's values, calling the customer service with
 * the session's account and writing the result as JSON. Lists, lookups and the delete run under
 * HideRefusals, directly or through ReadCustomer; create, import, update and balance adjustment do
 * not, so a refusal by the service can reach the client there. An update loads the stored
 * customer, lays the given fields over it and writes it back. The handler keeps nothing between
 * requests but the service and the clock, and the clock is a reference that must outlive it.
 */
#include "api/handlers/customers/customer_handler.h"

#include "api/handlers/request.h"
#include "api/handlers/time_field.h"
#include "api/response/envelope.h"
#include "api/response/list_stream.h"
#include "model/fields.h"
#include "service/limits.h"
#include "util/log.h"
#include "util/strings.h"

namespace pos::api::handlers {
namespace customer_handler {

constexpr const char* kNotFound = "Customer not found";
constexpr const char* kBadBody = "Invalid request body";

// page (default 1) and pageSize (default given) within the shared bounds.
void ReadPaging(const http::Ctx& c, int64_t defaultSize, int64_t& page, int64_t& pageSize) {
  // An empty parameter takes its default, while a present one must parse and lie in range, so
  // page=0 is refused rather than raised to 1. The outputs are written only when both values have
  // passed.
  std::string p = c.Query("page"), s = c.Query("pageSize");
  auto pv = p.empty() ? std::optional<int64_t>(1) : ParseInt64(p);
  auto sv = s.empty() ? std::optional<int64_t>(defaultSize) : ParseInt64(s);
  if (!pv || !sv || *pv < 1 || *pv > repository::kMaxCustomerPage || *sv < 1 || *sv > repository::kMaxCustomerPageSize)
    Invalid(repository::kCustomerPagingError);
  page = *pv;
  pageSize = *sv;
}

// A read whose missing customer is 404 and whose other failures are a plain 500.
template <class Read>
auto ReadCustomer(Read&& read) -> decltype(read()) {
  // NotFoundAs is the inner wrapper, so it sees the service's failure before HideRefusals does.
  return HideRefusals([&] { return NotFoundAs(kNotFound, std::forward<Read>(read)); });
}

// RFC 3339: a date, "T", a time and a zone.
std::optional<Time> ParseRangeTime(const std::string& s) {
  // Twenty characters is the shortest form, ending in Z, and the length test keeps both index
  // reads below in bounds. A blank in place of the T is refused.
  if (s.size() < 20 || (s[10] != 'T' && s[10] != 't')) return std::nullopt;
  const char last = s.back();
  if (last != 'Z' && last != 'z' && s[s.size() - 6] != '+' && s[s.size() - 6] != '-') return std::nullopt;
  return ParseTime(s);
}

// Customers a streamed list reads at a time.
constexpr size_t kCustomerBatch = 500;

}  // namespace customer_handler

void CustomerHandler::ListCustomers(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  // StartWalk runs before JSONList is called, so its failure is dealt with before a row is
  // produced. The walk sits behind a shared pointer because every round of the callback moves the
  // same walk on.
  auto walk = std::make_shared<repository::RowidWalk>(HideRefusals([&] { return customers_->StartWalk(license); }));
  // The closure holds its own shares of the service and the walk, so it depends on neither this
  // handler nor this stack frame. It returns true while there is more to read: 1,200 customers
  // would go out as 500, 500 and 200.
  response::JSONList(c, [customers = customers_, license, walk](response::ListRows& rows) {
    for (const auto& customer : customers->NextInWalk(license, *walk, customer_handler::kCustomerBatch))
      rows.Add(model::ToJson(customer));
    return !walk->Done();
  });
}

void CustomerHandler::ListCustomersPage(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  repository::CustomerPageQuery q;
  customer_handler::ReadPaging(c, 25, q.Page, q.PageSize);
  q.Search = Trim(c.Query("search"));
  // size() counts bytes, so a search in a script with multi-byte letters reaches the limit before
  // 200 letters.
  if (q.Search.size() > 200) Invalid("Search is too long");
  // A NUL byte would end the search pattern where SQL reads it, and so match every customer.
  service::CheckPlainText("search", q.Search);
  q.CustomerType = c.Query("type");
  // Empty skips the check and is passed on as it is. Another word is refused here, so a mistyped
  // filter shows up as an error and not as an odd result; balance below works the same way.
  if (!q.CustomerType.empty() && q.CustomerType != "individual" && q.CustomerType != "business")
    Invalid("Invalid customer type");
  q.Balance = c.Query("balance");
  if (!q.Balance.empty() && q.Balance != "outstanding" && q.Balance != "clear" && q.Balance != "credit")
    Invalid("Invalid balance filter");
  response::JSON(c, 200, repository::ToJson(HideRefusals([&] { return customers_->ListPage(license, q); })));
}

void CustomerHandler::CustomerBalanceSummary(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  Time from, to;
  const std::string fromText = c.Query("from"), toText = c.Query("to");
  // Today is used only when both ends are missing. With just one given, the other goes through
  // ReadTimeField as empty text and must still yield a time, so a single end is not completed from
  // today.
  if (fromText.empty() && toText.empty()) {
    // The current local day; a day is 23 to 25 hours long, so 26 hours on lands in the next one.
    from = LocalStartOfDay(clock_.Now());
    // From the start of a 25-hour day, adding 24 hours would give 23:00 on the same day, and
    // LocalStartOfDay would return the start again, leaving an empty range.
    to = LocalStartOfDay(from + std::chrono::hours(26));
  } else {
    auto f = ReadTimeField(fromText, "from", customer_handler::ParseRangeTime, "Invalid from time");
    if (!f) Invalid("Invalid from time");
    auto t = ReadTimeField(toText, "to", customer_handler::ParseRangeTime, "Invalid to time");
    // The end must lie strictly after the start, since equal times would make an empty range.
    if (!t || *t <= *f) Invalid("Invalid to time");
    from = *f;
    to = *t;
  }
  response::JSON(c, 200,
                 repository::ToJson(HideRefusals([&] { return customers_->BalanceSummary(license, from, to); })));
}

void CustomerHandler::ListBalanceEntries(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  repository::BalanceEntriesQuery q;
  customer_handler::ReadPaging(c, 20, q.Page, q.PageSize);
  q.Kind = c.Query("kind");
  // Kinds are compared with the model's constants, so a new ledger kind has to be added here
  // before it can be asked for.
  if (!q.Kind.empty() && q.Kind != model::kBalanceEntryOpening && q.Kind != model::kBalanceEntryCredit &&
      q.Kind != model::kBalanceEntryPayment)
    Invalid("Invalid transaction type");
  q.CustomerID = Trim(c.Query("customerId"));
  response::JSON(c, 200, repository::ToJson(HideRefusals([&] { return customers_->ListBalanceEntries(license, q); })));
}

void CustomerHandler::SearchCustomer(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  std::string phone = c.Query("phone");
  const std::string email = c.Query("email");
  if (phone.empty() && email.empty()) Invalid("Either phone or email is required");
  // The service reads the phone in every form a phone is stored in.
  phone = Trim(phone);
  // The phone wins when both are given; the email is used only if the phone is empty after
  // trimming.
  response::JSON(c, 200, model::ToJson(customer_handler::ReadCustomer([&] {
                   return phone.empty() ? customers_->SearchByEmail(email, license)
                                        : customers_->SearchByPhone(phone, license);
                 })));
}

void CustomerHandler::GetCustomer(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  const std::string id = c.Param("id");
  if (id.empty()) Invalid("Customer ID is required");
  response::JSON(c, 200,
                 model::ToJson(customer_handler::ReadCustomer([&] { return customers_->GetByID(id, license); })));
}

void CustomerHandler::CreateCustomer(http::Ctx& c) {
  model::Customer cu;
  cu.LicenseID = SignedInAccount(c);
  Body body = Body::Read(c, customer_handler::kBadBody);
  // The body's customerId is stored as the customer's code. It is not the ID in the path by which
  // the other routes find a customer.
  cu.CustomerCode = body.OptStr("customerId");
  cu.Name = body.Str("name");
  cu.Address = body.OptStr("address");
  cu.Phone = body.OptStr("phone");
  cu.Email = body.OptStr("email");
  cu.TaxNumber = body.OptStr("taxNumber");
  // Type and tags are assigned only when given, so the model's defaults stand otherwise.
  if (auto type = body.OptStr("customerType")) cu.CustomerType = *type;
  if (auto tags = body.OptStr("tags")) cu.Tags = *tags;
  body.Check();
  customers_->Create(cu);
  response::JSON(c, 201, model::ToJson(cu));
}

void CustomerHandler::ImportCustomers(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  if (!c.raw().has_file("file")) Invalid("File is required");
  const auto file = c.raw().get_file_value("file");
  std::string ext;
  // Takes the extension from the last dot, unless a slash follows it. "list.v2.XLSX" gives .xlsx,
  // while "dir.csv/list" gives nothing and is refused.
  if (auto dot = file.filename.find_last_of('.');
      dot != std::string::npos && file.filename.find_first_of("/\\", dot) == std::string::npos)
    ext = ToLower(file.filename.substr(dot));
  if (ext != ".xlsx" && ext != ".csv") Invalid("Upload an .xlsx or .csv file");
  // Logs the size and the checked extension but not the uploaded file name. At this point ext can
  // only be .xlsx or .csv.
  logx::Printf("customer import: %zu bytes (%s)", file.content.size(), ext.c_str());
  response::JSON(c, 200, model::ToJson(customers_->ImportCustomers(license, file.filename, file.content)));
}

void CustomerHandler::UpdateCustomer(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  const std::string id = c.Param("id");
  if (id.empty()) Invalid("Customer ID is required");
  Body body = Body::Read(c, customer_handler::kBadBody);
  auto code = body.OptStr("customerId");
  auto name = body.OptStr("name");
  auto address = body.OptStr("address");
  auto phone = body.OptStr("phone");
  auto email = body.OptStr("email");
  auto taxNumber = body.OptStr("taxNumber");
  auto type = body.OptStr("customerType");
  auto tags = body.OptStr("tags");
  // The body is checked before the customer is loaded, so a bad field is refused without a read or
  // a write.
  body.Check();

  // The loaded customer supplies the fields that the body leaves out, so Update is given a
  // complete record.
  model::Customer cu =
      RefusalsAs(ErrorKind::kNotFound, customer_handler::kNotFound, [&] { return customers_->GetByID(id, license); });
  // Present fields replace the stored ones; a balance in the body is never read.
  if (name) cu.Name = *name;
  if (code) cu.CustomerCode = *code;
  if (address) cu.Address = *address;
  if (phone) cu.Phone = *phone;
  if (email) cu.Email = *email;
  if (taxNumber) cu.TaxNumber = *taxNumber;
  if (type) cu.CustomerType = *type;
  if (tags) cu.Tags = *tags;
  NotFoundAs(customer_handler::kNotFound, [&] { customers_->Update(cu); });
  response::JSON(c, 200, model::ToJson(cu));
}

void CustomerHandler::AdjustCustomerBalance(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  Body body = Body::Read(c, customer_handler::kBadBody);
  const std::string type = body.Str("type");
  const int64_t amount = body.Int("amount");
  body.Check();
  // The type alone decides the sign: credit with 500 gives 500, and payment with 500 gives -500. A
  // negative amount is refused because it would turn one into the other.
  if (amount <= 0 || (type != "credit" && type != "payment"))
    Invalid("Enter a positive amount and choose credit or payment");
  // amount > 0, so its negation always exists.
  const int64_t signedAmount = type == "credit" ? amount : -amount;
  // The two balance refusals answer 400 with their text; not-found is 404.
  model::Customer after = NotFoundAs(customer_handler::kNotFound,
                                     [&] { return customers_->AdjustBalance(c.Param("id"), license, signedAmount); });
  response::JSON(c, 200, model::ToJson(after));
}

void CustomerHandler::DeleteCustomer(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  const std::string id = c.Param("id");
  if (id.empty()) Invalid("Customer ID is required");
  customer_handler::ReadCustomer([&] {
    customers_->Delete(id, license);
    // A placeholder result for the wrapper; nothing reads it.
    return 0;
  });
  response::JSON(c, 200, Json{{"message", "Customer deleted successfully"}});
}

}  // namespace pos::api::handlers
