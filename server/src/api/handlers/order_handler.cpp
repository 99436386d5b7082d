/*
 * Turns HTTP requests about orders into service calls, and the results or exceptions into JSON
 * replies. Reads build a filter or page query for service_. Writes decode the body into a request
 * struct and, where a staff member is named, resolve the caller through Actor and stamp them in
 * before the fields are copied into the model or service input. OrderDetailedBody, OrderPlainBody
 * and Actor write the error reply themselves, so their callers just return; OrderOwnStaff and
 * OrderListPaging leave the reply to the caller. Between requests the handler holds nothing but
 * its shared service pointers.
 */
#include "api/handlers/order_handler.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <regex>

#include "api/response/envelope.h"
#include "model/fields.h"
#include "model/order.h"
#include "model/order_requests.h"
#include "model/staff.h"
#include "security/token.h"
#include "service/order_pricing.h"
#include "util/log.h"
#include "util/strings.h"

namespace pos::api::handlers {

namespace {

const char* const kNoLicense = "License ID not found in context";
const char* const kNotJson = "the body is not valid JSON";
// The wording gives the size limit as a number while OrderListPaging tests
// repository::kMaxOrderPageSize, so a change to that constant has to be carried over here.
const char* const kBadPaging = "Page must be positive and pageSize must be between 1 and 100";

// The array is taken by reference so that its length N is deduced. The comparison is by content,
// exact and case-sensitive: "Open" does not match "open".
template <size_t N>
bool OrderListOneOf(const std::string& v, const char* const (&set)[N]) {
  return std::any_of(std::begin(set), std::end(set), [&](const char* s) { return v == s; });
}

// Go's strconv.ParseBool.
std::optional<bool> OrderListParseBool(const std::string& s) {
  // Only these twelve spellings count. Anything else, such as "yes" or an empty string, gives
  // nullopt, which ListOrdersPage reads as false instead of answering an error.
  static const char* const yes[] = {"1", "t", "T", "TRUE", "true", "True"};
  static const char* const no[] = {"0", "f", "F", "FALSE", "false", "False"};
  if (OrderListOneOf(s, yes)) return true;
  if (OrderListOneOf(s, no)) return false;
  return std::nullopt;
}

// page (default 1) and pageSize (default given); nullopt when either is not an integer in range.
std::optional<std::pair<int64_t, int64_t>> OrderListPaging(const http::Ctx& c, int64_t defaultSize) {
  std::string pageText = c.Query("page");
  std::string sizeText = c.Query("pageSize");
  // Only an empty parameter takes the default; text that ParseInt64 rejects stays nullopt and
  // fails the check below instead of falling back to page 1.
  auto page = pageText.empty() ? std::optional<int64_t>(1) : ParseInt64(pageText);
  auto size = sizeText.empty() ? std::optional<int64_t>(defaultSize) : ParseInt64(sizeText);
  // The null tests come first because the later terms dereference both values. Page 0 and pageSize
  // 0 are refused, and so is a page above kMaxOrderPage.
  if (!page || !size || *page < 1 || *page > repository::kMaxOrderPage || *size < 1 ||
      *size > repository::kMaxOrderPageSize)
    return std::nullopt;
  return std::make_pair(*page, *size);
}

Json OrdersJson(const std::vector<model::Order>& orders) {
  // Starts as an explicit array so that an empty list is sent as [] and not as null.
  Json a = Json::array();
  for (const auto& o : orders) a.push_back(model::ToJson(o));
  return a;
}

// An open or in-progress order that is already paid is left out here, while the "open" choice of
// combinedOrderFilter keeps it.
repository::OrderFilter ActiveOrdersFilter() {
  repository::OrderFilter f;
  f.Status = {model::kOrderStatusOpen, model::kOrderStatusInProgress};
  f.NotPaymentStatus = model::kOrderPaymentStatusPaid;
  return f;
}

// Selects by payment status alone, so orders later refunded or voided stay in the sales list next
// to the paid ones.
repository::OrderFilter SalesFilter() {
  repository::OrderFilter f;
  f.PaymentStatus = {model::kOrderPaymentStatusPaid, model::kOrderPaymentStatusRefunded,
                     model::kOrderPaymentStatusVoided};
  return f;
}

repository::OrderFilter TypeFilter(const char* type) {
  repository::OrderFilter f;
  f.OrderType = {type};
  return f;
}

}  // namespace

// ---- helpers -----------------------------------------------------------------------------------

std::string AddCalendarDays(const std::string& date, int days) {
  int y = 0, m = 0, d = 0;
  // Fewer than three numbers throws, so text such as "2026-03" stops here and does not reach the
  // calendar arithmetic.
  if (std::sscanf(date.c_str(), "%d-%d-%d", &y, &m, &d) != 3) throw Error("invalid business date " + Quote(date));
  using namespace std::chrono;
  // std::chrono::day here and std::chrono::days below are spelled out because the local variable
  // day and the parameter days hide the names the using directive brings in.
  sys_days day = year_month_day{year{y}, month{static_cast<unsigned>(m)}, std::chrono::day{static_cast<unsigned>(d)}};
  // Going through a plain day count lets the move cross month and year ends: 2026-03-01 moved by
  // -1 gives 2026-02-28, and 2024-03-01 gives 2024-02-29.
  year_month_day moved{day + std::chrono::days{days}};
  char buf[16];
  // The zero padding keeps dates with four-digit years in calendar order when they are compared as
  // text.
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(moved.year()), static_cast<unsigned>(moved.month()),
                static_cast<unsigned>(moved.day()));
  return buf;
}

repository::OrderFilter combinedOrderFilter(const std::string& status, const std::string& type,
                                            const std::string& when, Time now) {
  repository::OrderFilter f;
  // "all" matches no branch and leaves Status untouched. An unknown word would do the same, which
  // is why ListOrdersPage checks the vocabulary first.
  if (status == "open") f.Status = {model::kOrderStatusOpen, model::kOrderStatusInProgress};
  else if (status == "completed") f.Status = {model::kOrderStatusCompleted};
  else if (status == "voided") f.Status = {model::kOrderStatusVoided, model::kOrderStatusCancelled};

  // "online" restricts the channel and leaves OrderType open, so an online delivery order is found
  // under both "delivery" and "online".
  if (type == "dine_in") f.OrderType = {model::kOrderTypeInShop};
  else if (type == "takeaway") f.OrderType = {model::kOrderTypePickup};
  else if (type == "delivery") f.OrderType = {model::kOrderTypeDelivery};
  else if (type == "online") f.Channel = {model::kOrderChannelOnline, model::kOrderChannelThirdParty};

  if (when != "any") {
    const std::string today = LocalDate(now);
    const std::string yesterday = AddCalendarDays(today, -1);
    if (when == "today") {
      f.FromBusinessDate = today;
      f.ToBusinessDate = today;
    } else if (when == "yesterday") {
      f.FromBusinessDate = yesterday;
      f.ToBusinessDate = yesterday;
    } else if (when == "week") {
      // Six days back plus today makes seven dates: with today 2026-03-01 the range runs from
      // 2026-02-23 to 2026-03-01.
      f.FromBusinessDate = AddCalendarDays(today, -6);
      f.ToBusinessDate = today;
    } else if (when == "earlier") {
      // Only the upper bound is set, so this choice takes in yesterday and everything before it,
      // overlapping with "yesterday" and "week".
      f.ToBusinessDate = yesterday;
    }
  }
  return f;
}

std::optional<Time> ParseRFC3339(const std::string& text) {
  // Being static, the pattern is compiled once, on the first call. It checks the shape only: a
  // month of 13 passes here and is left to ParseTime.
  static const std::regex shape(R"(\d{4}-\d{2}-\d{2}[Tt]\d{2}:\d{2}:\d{2}(\.\d{1,9})?([Zz]|[+-]\d{2}:\d{2}))");
  // regex_match has to cover the whole text, so a missing zone or trailing characters give
  // nullopt.
  if (!std::regex_match(text, shape)) return std::nullopt;
  std::string normal = text;
  // The pattern admits no letters but the separator and the zone mark, so nothing else can change:
  // "2026-03-01t10:00:00z" becomes "2026-03-01T10:00:00Z".
  for (char& ch : normal)
    if (ch == 't') ch = 'T';
    else if (ch == 'z') ch = 'Z';
  return ParseTime(normal);
}

// ---- single reads and the quote ---------------------------------------------------------------

void OrderHandler::GetOrder(http::Ctx& c) {
  std::string id = c.Param("id");
  if (id.empty()) return response::Error(c, 400, "Order ID is required");
  try {
    response::JSON(c, 200, model::ToJson(service_->GetByID(id)));
  } catch (const std::exception& e) {
    // The missing order is recognised by the exact exception text, so a new wording in the service
    // would turn this 404 into a 500.
    if (std::string(e.what()) == "record not found") return response::Error(c, 404, "Order not found");
    response::InternalError(c);
  }
}

void OrderHandler::GetMostOrderedItems(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, kNoLicense);
  // A limit that ParseInt64 rejects becomes 10 instead of an error; a number that parses goes to
  // the service as given.
  int64_t limit = ParseInt64(c.Query("limit")).value_or(10);
  try {
    Json items = Json::array();
    for (const auto& m : service_->GetMostOrderedItems(*license, limit)) items.push_back(model::ToJson(m));
    response::JSON(c, 200, items);
  } catch (const std::exception&) {
    response::InternalError(c);
  }
}

void OrderHandler::QuoteOrder(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, kNoLicense);
  model::QuoteOrderRequest req;
  auto body = ParseJson(c.Body());
  // Bad syntax and a body that is not an object share one answer; the decoder's exceptions below
  // get the same text.
  if (!body || !body->is_object()) return response::Error(c, 400, "Invalid request body");
  try {
    model::ReadJson(*body, req);
  } catch (const std::exception&) {
    return response::Error(c, 400, "Invalid request body");
  }
  try {
    response::JSON(c, 200, model::ToJson(service_->QuoteOrder(*license, req)));
  } catch (const std::exception& e) {
    // Every service failure answers 400 with its own text here, whereas the write handlers go
    // through AnswerOrderWriteError and may use the status the exception carries.
    response::Error(c, 400, e.what());
  }
}

// ---- lists -----------------------------------------------------------------------------------------

void OrderHandler::ListFiltered(http::Ctx& c, const repository::OrderFilter& filter) {
  // Backs the five fixed lists below, which differ only in the filter they pass. Those filters
  // carry no license; it is added here as a separate argument.
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, kNoLicense);
  try {
    response::JSON(c, 200, OrdersJson(service_->GetFilteredOrders(*license, filter)));
  } catch (const std::exception&) {
    response::InternalError(c);
  }
}

void OrderHandler::ListOrders(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, kNoLicense);
  repository::OrderFilter filter;
  // The status goes into the filter as sent and stands for one value only; no word is expanded
  // into several statuses as combinedOrderFilter does.
  if (std::string status = c.Query("status"); !status.empty()) filter.Status = {status};
  // A date that does not parse is ignored, as if it were absent.
  filter.StartDate = ParseRFC3339(c.Query("startDate"));
  filter.EndDate = ParseRFC3339(c.Query("endDate"));
  try {
    // With no usable filter left the request goes to GetAll, which is also where a request with
    // nothing but an unreadable startDate ends up.
    if (!filter.Status.empty() || filter.StartDate || filter.EndDate)
      response::JSON(c, 200, OrdersJson(service_->GetFilteredOrders(*license, filter)));
    else
      response::JSON(c, 200, OrdersJson(service_->GetAll(*license)));
  } catch (const std::exception&) {
    response::InternalError(c);
  }
}

void OrderHandler::ListActiveOrders(http::Ctx& c) { ListFiltered(c, ActiveOrdersFilter()); }
void OrderHandler::ListDeliveryOrders(http::Ctx& c) { ListFiltered(c, TypeFilter(model::kOrderTypeDelivery)); }
void OrderHandler::ListTakeawayOrders(http::Ctx& c) { ListFiltered(c, TypeFilter(model::kOrderTypePickup)); }
void OrderHandler::ListTableOrders(http::Ctx& c) { ListFiltered(c, TypeFilter(model::kOrderTypeInShop)); }
void OrderHandler::ListSales(http::Ctx& c) { ListFiltered(c, SalesFilter()); }

void OrderHandler::ListOrdersPage(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, kNoLicense);
  auto paging = OrderListPaging(c, 50);
  if (!paging) return response::Error(c, 400, kBadPaging);

  repository::OrderPageQuery q;
  q.Page = paging->first;
  q.PageSize = paging->second;
  std::string status = c.Query("status"), type = c.Query("type"), when = c.Query("when");
  std::string section = c.Query("section");
  // An absent section reads as "all", so the check below refuses only an explicit narrower section
  // combined with the other filters.
  if (section.empty()) section = "all";

  // One non-empty value of the three is enough to select this mode, and the missing ones take
  // their widest choice: type=delivery alone means status "all" and when "any".
  if (!status.empty() || !type.empty() || !when.empty()) {
    if (section != "all") return response::Error(c, 400, "Use either section or status/type/when filters");
    if (status.empty()) status = "all";
    if (type.empty()) type = "all";
    if (when.empty()) when = "any";
    // Has to come before the filters are built, because combinedOrderFilter treats an unknown word
    // as no restriction and would answer with too many orders.
    if (!OrderListOneOf(status, kOrderStatusFilters) || !OrderListOneOf(type, kOrderTypeFilters) ||
        !OrderListOneOf(when, kOrderTimeFilters))
      return response::Error(c, 400, "Invalid order filter");
    // One moment serves all filters of this request, so the list, the counts and the summary agree
    // on today's date even when midnight passes meanwhile.
    const Time now = Now();
    q.Filter = combinedOrderFilter(status, type, when, now);
    // counts is read in this mode only; with a section it has no effect.
    if (OrderListParseBool(c.Query("counts")).value_or(false)) {
      // Each count replaces one dimension and keeps the other two as chosen. With status=open,
      // type=delivery and when=today, "status.completed" covers today's completed deliveries and
      // "type.takeaway" covers today's open pickups. Four status and five type filters make nine
      // counts.
      for (const char* s : kOrderStatusFilters)
        q.CountFilters[std::string("status.") + s] = combinedOrderFilter(s, type, when, now);
      for (const char* t : kOrderTypeFilters)
        q.CountFilters[std::string("type.") + t] = combinedOrderFilter(status, t, when, now);
      // Ignores the chosen status, type and when, so it covers open and in-progress orders of all
      // types up to yesterday whatever the list shows.
      q.SummaryFilters["earlierOpen"] = combinedOrderFilter("open", "all", "earlier", now);
    }
  } else if (section == "sales") {
    q.Filter = SalesFilter();
  } else if (section == "table") {
    q.Filter = TypeFilter(model::kOrderTypeInShop);
  } else if (section == "active") {
    q.Filter = ActiveOrdersFilter();
  } else if (section == "delivery") {
    q.Filter = TypeFilter(model::kOrderTypeDelivery);
  } else if (section == "takeaway") {
    q.Filter = TypeFilter(model::kOrderTypePickup);
  } else if (section != "all") {
    // "all" matches none of the branches and keeps the default filter, so only an unknown word
    // arrives here.
    return response::Error(c, 400, "Invalid order section");
  }

  try {
    response::JSON(c, 200, repository::ToJson(service_->ListOrdersPage(*license, q)));
  } catch (const std::exception&) {
    response::InternalError(c);
  }
}

void OrderHandler::ListCustomerOrdersPage(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, kNoLicense);
  std::string customerID = c.Param("id");
  if (customerID.empty()) return response::Error(c, 400, "Customer ID is required");
  auto paging = OrderListPaging(c, 10);
  if (!paging) return response::Error(c, 400, kBadPaging);

  repository::CustomerOrderPageQuery q;
  q.Page = paging->first;
  q.PageSize = paging->second;
  if (std::string from = c.Query("from"); !from.empty()) {
    q.From = ParseRFC3339(from);
    // Unlike in ListOrders, a date that was sent but cannot be parsed is refused, so a mistyped
    // bound does not silently widen the history.
    if (!q.From) return response::Error(c, 400, "Invalid from date");
  }
  if (std::string to = c.Query("to"); !to.empty()) {
    q.To = ParseRFC3339(to);
    if (!q.To) return response::Error(c, 400, "Invalid to date");
  }
  // Equal bounds are refused as well as reversed ones. With only one bound given there is nothing
  // to compare.
  if (q.From && q.To && *q.To <= *q.From) return response::Error(c, 400, "To date must be after from date");
  try {
    response::JSON(c, 200, repository::ToJson(service_->ListCustomerOrdersPage(*license, customerID, q)));
  } catch (const std::exception&) {
    response::InternalError(c);
  }
}

// ---- writes ------------------------------------------------------------------------------------

namespace {

const char* const kOrderForbidden = "Forbidden";

// A service refusal: its own status when it carries one (403, 409), else 400 with its text.
void AnswerOrderWriteError(http::Ctx& c, const std::exception& e) {
  // A pointer dynamic_cast gives null on a mismatch instead of throwing, so the cases can be tried
  // in turn. A KindError also sends its code along with the mapped status.
  if (auto* se = dynamic_cast<const StatusError*>(&e)) return response::Error(c, se->status(), se->what());
  if (auto* ke = dynamic_cast<const KindError*>(&e))
    return response::Error(c, response::StatusOfKind(ke->kind()), ke->what(), ke->code());
  response::Error(c, 400, e.what());
}

// The detailed body: any fault answers 400 "Invalid request body: " with the decoder's words.
// logName, when given, also goes to the log with the fault.
template <class T>
bool OrderDetailedBody(http::Ctx& c, T& out, const char* logName) {
  std::string fault;
  // The nlohmann handler has to stand before the one for std::exception, its base class, which
  // would otherwise catch syntax errors first and put the parser's text into the reply.
  try {
    Json j = Json::parse(c.Body());
    if (!j.is_object()) throw Error("expected a JSON object");
    model::ReadJson(j, out);
    return true;
  } catch (const nlohmann::json::exception&) {
    fault = kNotJson;  // the parser's own words name its internals, not the caller's mistake
  } catch (const std::exception& e) {
    fault = e.what();
  }
  if (logName) logx::Printf("%s BodyParser error: %s", logName, fault.c_str());
  response::Error(c, 400, "Invalid request body: " + fault);
  return false;
}

// The plain body: any fault answers 400 "Invalid request body".
template <class T>
bool OrderPlainBody(http::Ctx& c, T& out) {
  auto j = ParseJson(c.Body());
  // Bad syntax, a body that is not an object and a decoder exception all run on to the single
  // answer below; only a complete read returns early.
  if (j && j->is_object()) {
    try {
      model::ReadJson(*j, out);
      return true;
    } catch (const std::exception&) {
    }
  }
  response::Error(c, 400, "Invalid request body");
  return false;
}

// Stamps the caller into a staff field: a blank field becomes the caller, another staff
// member is refused.
bool OrderOwnStaff(std::string& field, const service::ShiftActor& actor) {
  // Trimming makes a value of spaces count as blank. The field is rewritten even when it matched,
  // so " s1 " sent by s1 becomes "s1"; on refusal it stays as it was.
  std::string given = Trim(field);
  if (!given.empty() && given != actor.StaffID) return false;
  field = actor.StaffID;
  return true;
}

bool OrderOwnStaff(std::optional<std::string>& field, const service::ShiftActor& actor) {
  // Works on a copy through the string overload, so an absent value counts as blank and the
  // optional changes only on success.
  std::string value = field.value_or("");
  if (!OrderOwnStaff(value, actor)) return false;
  field = value;
  return true;
}

bool OrderHex(const std::string& s) {
  // isxdigit is undefined for negative arguments, hence the cast. An empty string would pass, so
  // IsUUID fixes the length before it calls this.
  return std::all_of(s.begin(), s.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)) != 0; });
}

}  // namespace

bool IsUUID(const std::string& text) {
  std::string s = text;
  // The prefix of 9 plus 36 makes 45, and two braces plus 36 make 38. An unwrapped value therefore
  // has 36 characters and must be in the dashed form, not the plain one.
  if (s.size() == 45 && IStartsWith(s, "urn:uuid:")) s = s.substr(9);
  else if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
  if (s.size() == 32) return OrderHex(s);
  // The length test comes first so that the index accesses stay inside the string.
  if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return false;
  // Joining the groups drops the four dashes: 8+4+4+4+12 leaves 32 characters to test. Version and
  // variant digits are not examined.
  return OrderHex(s.substr(0, 8) + s.substr(9, 4) + s.substr(14, 4) + s.substr(19, 4) + s.substr(24));
}

std::optional<service::ShiftActor> OrderHandler::Actor(http::Ctx& c) {
  auto staff = c.GetAuthenticatedStaff();
  if (!staff) {
    response::Error(c, 401, "Missing authenticated staff");
    return std::nullopt;
  }
  // AnyShift starts false and only a completed permission check can raise it, so without perms_ or
  // a license the actor goes on without that right.
  service::ShiftActor actor{staff->ID, false};
  auto license = c.GetLicenseID();
  if (perms_ && license) {
    try {
      // A lookup that throws ends the request with 403 instead of going on with AnyShift false.
      actor.AnyShift = perms_->HasPermission(*license, staff->ID, "shifts.close.any");
    } catch (const std::exception& e) {
      response::Error(c, 403, e.what());
      return std::nullopt;
    }
  }
  return actor;
}

void OrderHandler::CreateOrder(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, kNoLicense);
  model::CreateOrderRequest req;
  if (!OrderDetailedBody(c, req, "CreateOrder")) return;
  if (req.DiscountAmount && req.DiscountPercent)
    return response::Error(c, 400, "Choose discountAmount or discountPercent, not both");
  // A non-empty online order ID marks an order taken over from the online channel. The checks
  // below, the delivery fee rule and the creation key all depend on this flag.
  const bool import = !req.OnlineOrderID.empty();
  if (import) {
    if (req.OrderChannel != model::kOrderChannelOnline ||
        (req.OrderType != model::kOrderTypePickup && req.OrderType != model::kOrderTypeDelivery))
      return response::Error(c, 400, "Online order ID requires an online pickup or delivery order");
    if (!IsUUID(req.OnlineOrderID)) return response::Error(c, 400, "Invalid online order ID");
  }
  // Tests presence, not amount: a fee of 0 on a pickup order, or on one without an online order
  // ID, is refused as well.
  if (req.DeliveryFee) {
    const int64_t fee = *req.DeliveryFee;
    if (fee < 0 || fee > service::kMaxDeliveryFee || req.OrderType != model::kOrderTypeDelivery ||
        req.OrderChannel != model::kOrderChannelOnline || !import)
      return response::Error(c, 400, "Delivery fee requires an online delivery order");
  }
  // The quoted customer ID is a temporary that lives until the end of this statement, so its
  // c_str() stays valid during the call.
  logx::Printf("CreateOrder parsed customerId=%s items=%zu payments=%zu bodyBytes=%zu",
               req.CustomerID ? Quote(*req.CustomerID).c_str() : "<nil>", req.Items ? req.Items->size() : size_t{0},
               req.Payments.size(), c.Body().size());

  auto actor = Actor(c);
  if (!actor) return;
  // Has to run before the order and the payments are built, since both take their staff IDs from
  // req and a later stamp would not reach them. One payment naming somebody else refuses the whole
  // order.
  if (!OrderOwnStaff(req.OpenedByUserID, *actor)) return response::Error(c, 403, kOrderForbidden);
  for (auto& p : req.Payments)
    if (!OrderOwnStaff(p.TakenByUserID, *actor)) return response::Error(c, 403, kOrderForbidden);

  model::Order order;
  order.CustomerID = req.CustomerID;
  order.OrderType = req.OrderType;
  order.OrderChannel = req.OrderChannel;
  order.OrderContext = req.OrderContext;
  order.TableID = req.TableID;
  order.OpenedByUserID = req.OpenedByUserID;
  order.ShiftID = req.ShiftID;
  order.OrderNotes = req.OrderNotes;
  order.DeliveryPersonID = req.DeliveryPersonID;
  order.DiscountPercent = req.DiscountPercent;
  order.ExpectedGrandTotal = req.ExpectedGrandTotal;
  order.SkipKOT = req.SkipKOT;
  order.RoundingApplied = req.ApplyRounding;
  order.LicenseID = *license;
  // Amounts that were not sent are skipped, which leaves the model's own defaults in place.
  if (req.DiscountAmount) order.DiscountAmount = *req.DiscountAmount;
  if (req.RoundingAmount) order.RoundingAmount = *req.RoundingAmount;
  if (req.DeliveryFee) order.DeliveryFee = *req.DeliveryFee;
  if (req.GuestCount) order.GuestCount = req.GuestCount->Value;
  if (import) {
    // The key and the hash derive from the online order ID alone, so sending the same order again
    // yields the same pair even if its lines or amounts differ.
    order.SourceBillNumber = req.OnlineOrderID;
    order.CreationDeviceID = "online";
    order.CreationIdempotencyKey = req.OnlineOrderID;
    order.CreationRequestHash = security::Sha256Hex("online-order:" + req.OnlineOrderID);
  }
  std::vector<model::CreateOrderItem> lines = req.Items.value_or(std::vector<model::CreateOrderItem>{});
  for (auto& line : lines) line.ID.clear();  // a new order's lines are always new lines
  order.Items = service::OrderItemsFromRequest(lines);

  std::vector<model::Payment> payments;
  for (const auto& rp : req.Payments) payments.push_back(service::PaymentFromRequest(rp, req.ShiftID));
  try {
    // The order and its payments are moved into one call and must not be used afterwards. The
    // actor pointer refers to a local of this method, so it is valid only until the method
    // returns.
    response::JSON(c, 201, model::ToJson(service_->CreateWithPayments(std::move(order), std::move(payments), &*actor)));
  } catch (const std::exception& e) {
    AnswerOrderWriteError(c, e);
  }
}

void OrderHandler::UpdateOrder(http::Ctx& c) {
  std::string id = c.Param("id");
  if (id.empty()) return response::Error(c, 400, "Order ID is required");
  model::UpdateOrderRequest req;
  // No log name is passed, so a faulty body is answered but not logged.
  if (!OrderDetailedBody(c, req, nullptr)) return;
  auto actor = Actor(c);
  if (!actor) return;
  // Stamps the payments inside req itself, because the service receives the whole request and not
  // a copy of its fields.
  for (auto& p : req.Payments)
    if (!OrderOwnStaff(p.TakenByUserID, *actor)) return response::Error(c, 403, kOrderForbidden);
  try {
    response::JSON(c, 200, model::ToJson(service_->UpdateOrder(id, req, &*actor)));
  } catch (const std::exception& e) {
    AnswerOrderWriteError(c, e);
  }
}

// Shares everything with UpdateOrder, so a change there changes this endpoint too.
void OrderHandler::PatchOrder(http::Ctx& c) { UpdateOrder(c); }

void OrderHandler::UpdateOrderStatus(http::Ctx& c) {
  std::string id = c.Param("id");
  if (id.empty()) return response::Error(c, 400, "Order ID is required");
  model::UpdateOrderStatusRequest req;
  if (!OrderDetailedBody(c, req, "UpdateOrderStatus")) return;
  try {
    // The message below is fixed text and is sent only once the service has returned; an exception
    // skips it.
    service_->UpdateStatus(id, req.Status);
    response::JSON(c, 200, Json{{"message", "Order status updated successfully"}});
  } catch (const std::exception& e) {
    AnswerOrderWriteError(c, e);
  }
}

void OrderHandler::AddOrderItems(http::Ctx& c) {
  std::string id = c.Param("id");
  if (id.empty()) return response::Error(c, 400, "Order ID is required");
  std::vector<model::CreateOrderItem> lines;
  // Empty means the body was read. OrderDetailedBody does not fit here because it demands an
  // object, while this body is an array.
  std::string fault;
  try {
    Json j = Json::parse(c.Body());
    if (!j.is_array()) throw Error("expected a JSON array of items");
    model::ReadJson(j, lines);
  } catch (const nlohmann::json::exception&) {
    fault = kNotJson;
  } catch (const std::exception& e) {
    fault = e.what();
  }
  if (!fault.empty()) {
    logx::Printf("AddOrderItems BodyParser error: %s", fault.c_str());
    return response::Error(c, 400, "Invalid request body: " + fault);
  }
  // IDs sent by the caller are dropped, so an added line cannot pass for an existing one.
  for (auto& line : lines) line.ID.clear();
  try {
    service_->AddItems(id, service::OrderItemsFromRequest(lines));
    response::JSON(c, 200, Json{{"message", "Items added successfully"}});
  } catch (const std::exception& e) {
    AnswerOrderWriteError(c, e);
  }
}

void OrderHandler::AddPayment(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, kNoLicense);
  std::string id = c.Param("id");
  if (id.empty()) return response::Error(c, 400, "Order ID is required");
  model::CreatePaymentRequest req;
  if (!OrderPlainBody(c, req)) return;
  auto actor = Actor(c);
  if (!actor) return;
  // Comes before p is filled, because TakenByUserID is copied out of req below.
  if (!OrderOwnStaff(req.TakenByUserID, *actor)) return response::Error(c, 403, kOrderForbidden);
  model::Payment p;
  p.Amount = req.Amount;
  p.TenderAmount = req.TenderAmount;
  p.PaymentMethod = req.PaymentMethod;
  p.TransactionRef = req.TransactionRef;
  p.TakenByUserID = req.TakenByUserID;
  p.ShiftID = req.ShiftID;
  p.Note = req.Note;
  // An empty key counts as no key and leaves the payment's field at its default.
  if (!req.IdempotencyKey.empty()) p.IdempotencyKey = req.IdempotencyKey;
  try {
    response::JSON(c, 200, model::ToJson(paymentService_->AddPayment(*license, id, std::move(p), &*actor)));
  } catch (const std::exception& e) {
    AnswerOrderWriteError(c, e);
  }
}

void OrderHandler::RefundOrder(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, kNoLicense);
  std::string id = c.Param("id");
  if (id.empty()) return response::Error(c, 400, "Order ID is required");
  model::RefundOrderRequest req;
  if (!OrderPlainBody(c, req)) return;
  auto actor = Actor(c);
  if (!actor) return;
  if (!OrderOwnStaff(req.CreatedByUserID, *actor)) return response::Error(c, 403, kOrderForbidden);
  service::RefundOrderInput in;
  in.Mode = req.Mode;
  in.ShiftID = req.ShiftID;
  in.CreatedByUserID = req.CreatedByUserID;
  in.Reason = req.Reason;
  in.Note = req.Note;
  in.IdempotencyKey = req.IdempotencyKey;
  in.Amount = req.Amount;
  // Only the line ID and the quantity are taken from each item. Mode, amount and items are passed
  // on together without being weighed against each other here.
  for (const auto& l : req.Items) in.Items.push_back({l.OrderItemID, l.Quantity});
  try {
    response::JSON(c, 200, model::ToJson(paymentService_->RefundOrder(*license, id, in, &*actor)));
  } catch (const std::exception& e) {
    AnswerOrderWriteError(c, e);
  }
}

void OrderHandler::VoidOrder(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, kNoLicense);
  std::string id = c.Param("id");
  if (id.empty()) return response::Error(c, 400, "Order ID is required");
  model::VoidOrderRequest req;
  if (!OrderPlainBody(c, req)) return;
  auto actor = Actor(c);
  if (!actor) return;
  if (!OrderOwnStaff(req.VoidedByUserID, *actor)) return response::Error(c, 403, kOrderForbidden);
  service::VoidOrderInput in;
  // Copied after the stamp, so this is the signed-in caller even when the body left it blank.
  in.VoidedByUserID = req.VoidedByUserID;
  // The request may omit the reason but the input holds a plain string, so an absent one becomes
  // empty.
  in.Reason = req.Reason.value_or("");
  in.ShiftID = req.ShiftID;
  in.Note = req.Note;
  in.IdempotencyKey = req.IdempotencyKey;
  try {
    response::JSON(c, 200, model::ToJson(paymentService_->VoidOrder(*license, id, in, &*actor)));
  } catch (const std::exception& e) {
    AnswerOrderWriteError(c, e);
  }
}

void OrderHandler::VoidPayment(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, kNoLicense);
  std::string id = c.Param("id");
  std::string paymentID = c.Param("paymentId");
  // Both path values are checked together, so the message does not tell which of them was missing.
  if (id.empty() || paymentID.empty()) return response::Error(c, 400, "Order ID and payment ID are required");
  model::VoidPaymentRequest req;
  if (!OrderPlainBody(c, req)) return;
  auto actor = Actor(c);
  if (!actor) return;
  if (!OrderOwnStaff(req.VoidedByUserID, *actor)) return response::Error(c, 403, kOrderForbidden);
  service::VoidPaymentInput in;
  in.ShiftID = req.ShiftID;
  in.VoidedByUserID = req.VoidedByUserID;
  in.Reason = req.Reason;
  in.Note = req.Note;
  in.IdempotencyKey = req.IdempotencyKey;
  try {
    response::JSON(c, 200, model::ToJson(paymentService_->VoidPayment(*license, id, paymentID, in, &*actor)));
  } catch (const std::exception& e) {
    AnswerOrderWriteError(c, e);
  }
}

}  // namespace pos::api::handlers
