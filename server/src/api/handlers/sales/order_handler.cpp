/*
 * Answers the order requests of the API: single reads, lists, quotes, creation and changes,
 * payments, refunds and voids. A handler reads the path, query and body, refuses what can be
 * judged from the request alone, and leaves the rest to the order or payment service, whose result
 * it answers as JSON. The unpaged lists share one path: a handler fills an OrderListing and
 * AnswerOrders gives its rows batch after batch, carrying the position in the listing. Writes that
 * take staff fields pass them through OwnStaff before the service is called, so nothing is stored
 * when a request names somebody else.
 */
#include "api/handlers/sales/order_handler.h"

#include <algorithm>
#include <cctype>

#include "api/handlers/request.h"
#include "api/handlers/time_field.h"
#include "api/response/envelope.h"
#include "api/response/list_stream.h"
#include "model/fields.h"
#include "model/order.h"
#include "model/order_requests.h"
#include "model/staff.h"
#include "security/token.h"
#include "service/sales/order_pricing.h"
#include "util/log.h"
#include "util/strings.h"
#include "util/timeutil.h"

namespace pos::api::handlers {

namespace order_handler {

// The refusal of every order body that cannot be read.
constexpr const char* kInvalidBody = "Invalid request body";
constexpr const char* kIDRequired = "Order ID is required";
constexpr const char* kForbidden = "Forbidden";

// An order as a list of orders' figures shows it: who opened it, when, its state and its
// totals; nothing of its lines, payments or refunds.
Json OrderSummaryJson(const repository::OrderFigures& o) {
  return Json{{"id", o.ID},
              {"orderNumber", o.OrderNumber},
              {"status", o.Status},
              {"paymentStatus", o.PaymentStatus},
              {"grandTotal", o.GrandTotal},
              {"refundedAmount", o.RefundedAmount},
              {"netTotalAmount", o.NetTotalAmount},
              {"openedByUserId", o.OpenedByUserID},
              {"createdAt", FormatRFC3339(o.CreatedAt)}};
}

// Orders a streamed list reads at a time: a batch of whole orders is some hundreds of
// kilobytes of answer, and each batch holds a read connection only while it is read.
constexpr int64_t kOrderBatch = 200;
// The most orders one page of a list gives (limit).
constexpr int64_t kMaxOrderListLimit = 500;

// Where a list of orders stands between its batches.
struct OrderListing {
  // Held here because the row callback owns only the listing, not the handler that started it.
  std::shared_ptr<service::OrderService> service;
  int64_t license = 0;
  repository::OrderWalkStep step;      // the filter, and where the next batch starts
  std::optional<int64_t> remaining;    // rows still to give when the list has a limit
  // Chooses the read as well as the answer: the figures walk when set, the walk over whole orders
  // when not.
  bool summaries = false;
};

// Answers the orders of the listing, newest first, batch after batch.
void AnswerOrders(http::Ctx& c, std::shared_ptr<OrderListing> listing) {
  // The callback shares ownership of the listing, so the position it saves is still there at its
  // next call. Each call adds one batch and returns whether another may follow.
  response::JSONList(c, [listing](response::ListRows& rows) {
    OrderListing& l = *listing;
    // The limit of one batch is set on a copy; the listing's own step changes only after the
    // batch's rows have been added.
    repository::OrderWalkStep step = l.step;
    // A limit of 450 is read as batches of 200, 200 and 50; without a limit each batch asks for
    // 200.
    step.Limit = l.remaining ? std::min(kOrderBatch, *l.remaining) : kOrderBatch;
    if (step.Limit <= 0) return false;
    repository::OrderWalkCursor last;
    size_t got = 0;
    if (l.summaries) {
      // Besides the rows, the walk reports in last the place from which the next batch goes on.
      const auto figures = l.service->WalkOrderFigures(l.license, step, &last);
      for (const auto& f : figures) rows.Add(OrderSummaryJson(f));
      got = figures.size();
    } else {
      const auto orders = l.service->WalkOrders(l.license, step, &last);
      for (const auto& o : orders) rows.Add(model::ToJson(o));
      got = orders.size();
    }
    // An empty batch ends the list before its cursor is stored, so After never takes a cursor that
    // no row stands behind.
    if (got == 0) return false;
    // The next batch starts behind this one's last order. The offset has to go at the same time:
    // an offset of 30 kept in the step would drop another 30 orders from every batch.
    l.step.After = last;
    l.step.Offset = 0;  // skipped by the first batch
    if (l.remaining) *l.remaining -= static_cast<int64_t>(got);
    // A batch shorter than asked is the last: 137 rows of 200 end the list without another read.
    // When exactly 200 come and no limit is used up, one more call follows, and it ends above if
    // it finds nothing.
    return static_cast<int64_t>(got) == step.Limit && (!l.remaining || *l.remaining > 0);
  });
}

// Checks only that the path gives an ID. Its form and whether such an order exists are not judged
// here. Invalid does not return, so callers can use the result at once.
std::string RequiredID(const http::Ctx& c) {
  std::string id = c.Param("id");
  if (id.empty()) Invalid(kIDRequired);
  return id;
}

// Stamps the caller into a staff field: a blank field becomes the caller, another staff
// member is refused with 403.
void OwnStaff(std::string& field, const service::ShiftActor& actor) {
  // Spaces around the ID do not count. For the caller "u1", both "" and " u1 " become "u1", while
  // "u2" is refused. The field is always rewritten with the caller's own ID, so the service gets
  // it untrimmed by nobody.
  std::string given = Trim(field);
  if (!given.empty() && given != actor.StaffID) Refuse(ErrorKind::kForbidden, kForbidden);
  field = actor.StaffID;
}

// An absent field is treated like a blank one, so after this call the field always holds a value.
void OwnStaff(std::optional<std::string>& field, const service::ShiftActor& actor) {
  std::string value = field.value_or("");
  OwnStaff(value, actor);
  field = value;
}

// True for an empty string as well, so callers settle the length first. The cast is needed because
// isxdigit is undefined for negative char values.
bool Hex(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)) != 0; });
}

}  // namespace order_handler

// Takes four spellings, told apart by length: 36 characters with dashes, 32 digits without, 38
// with braces around the dashed form, and 45 with the urn:uuid: prefix. Letters may be of either
// case. The text is only tested; the caller keeps its own spelling.
bool IsUUID(const std::string& text) {
  std::string s = text;
  // The prefix has 9 characters, and 45 - 9 leaves the 36 of the dashed form, as 38 - 2 does for
  // the braces. Both then go through the dash check below; 32 digits in braces make 34 characters
  // and are refused.
  if (s.size() == 45 && IStartsWith(s, "urn:uuid:")) s = s.substr(9);
  else if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
  if (s.size() == 32) return order_handler::Hex(s);
  // The length is tested first, so the four positions read after it exist.
  if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return false;
  // The groups of 8, 4, 4, 4 and 12 are joined without the dashes at 8, 13, 18 and 23; a dash
  // anywhere else ends up in the joined text and fails the digit test.
  return order_handler::Hex(s.substr(0, 8) + s.substr(9, 4) + s.substr(14, 4) + s.substr(19, 4) + s.substr(24));
}

// ---- single reads and the quote ---------------------------------------------------------------

void OrderHandler::GetOrder(http::Ctx& c) {
  std::string id = order_handler::RequiredID(c);
  response::JSON(c, 200, model::ToJson(NotFoundAs("Order not found", [&] { return service_->GetByID(id); })));
}

void OrderHandler::GetMostOrderedItems(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  // A missing or unreadable limit becomes 10; a number is handed to the service as given.
  int64_t limit = ParseInt64(c.Query("limit")).value_or(10);
  Json items = Json::array();
  for (const auto& m : service_->GetMostOrderedItems(license, limit)) items.push_back(model::ToJson(m));
  response::JSON(c, 200, items);
}

void OrderHandler::QuoteOrder(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  auto req = ReadBody<model::QuoteOrderRequest>(c, order_handler::kInvalidBody);
  response::JSON(c, 200, model::ToJson(service_->QuoteOrder(license, req)));
}

// ---- lists -----------------------------------------------------------------------------------------

void OrderHandler::ListFiltered(http::Ctx& c, const repository::OrderFilter& filter) {
  // The common path of the lists with a fixed filter. No limit is set and summaries stays false,
  // so whole orders are given until the walk runs out.
  auto listing = std::make_shared<order_handler::OrderListing>();
  listing->service = service_;
  listing->license = SignedInAccount(c);
  listing->step.Filter = filter;
  order_handler::AnswerOrders(c, std::move(listing));
}

// Every check of the query comes before AnswerOrders, so a bad parameter is refused before the
// first row is read.
void OrderHandler::ListOrders(http::Ctx& c) {
  auto listing = std::make_shared<order_handler::OrderListing>();
  listing->service = service_;
  listing->license = SignedInAccount(c);
  // A reference into the listing: what is set on it below is already part of the step that
  // AnswerOrders walks.
  repository::OrderFilter& filter = listing->step.Filter;
  if (std::string status = c.Query("status"); !status.empty()) filter.Status = {status};
  // A date that does not parse is ignored, as if it were absent; one naming a day that does
  // not exist is refused.
  filter.StartDate = ReadTimeField(c.Query("startDate"), "startDate", service::ParseRFC3339, nullptr);
  filter.EndDate = ReadTimeField(c.Query("endDate"), "endDate", service::ParseRFC3339, nullptr);
  filter.OpenedBy = c.Query("staffId");
  // summary=true: each order's opener, time, state and totals only, for a list that shows no
  // more (a busy day's whole orders are megabytes the reader throws away).
  listing->summaries = c.Query("summary") == "true";
  // A page of the list: at most limit orders, from the one after `before` (an order of the
  // list's last page), offset of them skipped.
  if (c.HasQuery("limit")) {
    // Only a given limit is checked and stored; without one, remaining stays empty and the list
    // runs to its end.
    auto limit = ParseInt64(c.Query("limit"));
    // Values outside the range are refused, not clamped: 500 passes, 0 and 501 do not.
    if (!limit || *limit < 1 || *limit > order_handler::kMaxOrderListLimit) Invalid("Limit must be between 1 and 500");
    listing->remaining = *limit;
  }
  if (c.HasQuery("offset")) {
    auto offset = ParseInt64(c.Query("offset"));
    // The upper bound is the highest page number times the largest page size.
    if (!offset || *offset < 0 || *offset > repository::kMaxOrderPage * repository::kMaxOrderPageSize)
      Invalid("Offset must be a whole number of 0 or more");
    listing->step.Offset = *offset;
  }
  // The order is looked up within the caller's account. An unknown one must be refused, because an
  // empty After would start the list again from the newest order. Together with an offset, the
  // skipping begins behind this order.
  if (std::string before = c.Query("before"); !before.empty()) {
    listing->step.After = service_->WalkCursorOf(listing->license, before);
    if (!listing->step.After) Invalid("Unknown order in before");
  }
  order_handler::AnswerOrders(c, std::move(listing));
}

void OrderHandler::ListActiveOrders(http::Ctx& c) { ListFiltered(c, service::ActiveOrdersFilter()); }
void OrderHandler::ListDeliveryOrders(http::Ctx& c) {
  ListFiltered(c, service::OrderTypeFilter(model::kOrderTypeDelivery));
}
// What the route calls takeaway is the pickup type in the model, and table orders below are the
// in-shop type.
void OrderHandler::ListTakeawayOrders(http::Ctx& c) { ListFiltered(c, service::OrderTypeFilter(model::kOrderTypePickup)); }
void OrderHandler::ListTableOrders(http::Ctx& c) { ListFiltered(c, service::OrderTypeFilter(model::kOrderTypeInShop)); }
void OrderHandler::ListSales(http::Ctx& c) { ListFiltered(c, service::SalesFilter()); }

void OrderHandler::ListOrdersPage(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  // The raw query texts go to the service's paging rule, with 50 as this list's own page size; a
  // customer's orders use 10.
  auto [page, pageSize] = service::OrderListPaging(c.Query("page"), c.Query("pageSize"), 50);
  service::OrderListWords words{c.Query("status"), c.Query("type"), c.Query("when"), c.Query("section"),
                                c.Query("counts")};
  // The present time is passed in from the handler's clock, so the words of the query are turned
  // into a filter against one single moment.
  auto q = service::OrderPageQueryOf(words, page, pageSize, clock_->Now());
  response::JSON(c, 200, repository::ToJson(service_->ListOrdersPage(license, q)));
}

void OrderHandler::ListCustomerOrdersPage(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  std::string customerID = c.Param("id");
  if (customerID.empty()) Invalid("Customer ID is required");
  auto [page, pageSize] = service::OrderListPaging(c.Query("page"), c.Query("pageSize"), 10);

  repository::CustomerOrderPageQuery q;
  q.Page = page;
  q.PageSize = pageSize;
  // Unlike ListOrders, which passes no message and ignores an unreadable date, this list refuses
  // it with the message given here.
  q.From = ReadTimeField(c.Query("from"), "from", service::ParseRFC3339, "Invalid from date");
  q.To = ReadTimeField(c.Query("to"), "to", service::ParseRFC3339, "Invalid to date");
  // Equal bounds are refused too, as the range must have some length. With only one bound given
  // there is nothing to compare.
  if (q.From && q.To && *q.To <= *q.From) Invalid("To date must be after from date");
  response::JSON(c, 200, repository::ToJson(service_->ListCustomerOrdersPage(license, customerID, q)));
}

// ---- writes ------------------------------------------------------------------------------------

void OrderHandler::CreateOrder(http::Ctx& c) {
  // The order of the work matters: the body is checked, then the staff fields, then the order and
  // its payments are built, and one service call at the end takes both together. A refusal on the
  // way leaves nothing stored.
  const int64_t license = SignedInAccount(c);
  auto req =
      ReadBodyExplained<model::CreateOrderRequest>(c, order_handler::kInvalidBody, BodyShape::kObject, "CreateOrder");
  // Presence counts, not the value: an amount of 0 sent along with a percentage is refused as
  // well.
  if (req.DiscountAmount && req.DiscountPercent) Invalid("Choose discountAmount or discountPercent, not both");
  // An online order ID makes the request an import, which has stricter conditions and its own
  // creation key below.
  const bool import = !req.OnlineOrderID.empty();
  if (import) {
    if (req.OrderChannel != model::kOrderChannelOnline ||
        (req.OrderType != model::kOrderTypePickup && req.OrderType != model::kOrderTypeDelivery))
      Invalid("Online order ID requires an online pickup or delivery order");
    if (!IsUUID(req.OnlineOrderID)) Invalid("Invalid online order ID");
  }
  // A fee that is present must meet every condition, even a fee of 0: it needs an import, the
  // online channel and the delivery type. Both 0 and kMaxDeliveryFee itself are accepted.
  if (req.DeliveryFee) {
    const int64_t fee = *req.DeliveryFee;
    if (fee < 0 || fee > service::kMaxDeliveryFee || req.OrderType != model::kOrderTypeDelivery ||
        req.OrderChannel != model::kOrderChannelOnline || !import)
      Invalid("Delivery fee requires an online delivery order");
  }
  // Ids and sizes only: the body holds customers' details and is never logged.
  logx::Printf("CreateOrder parsed customerId=%s items=%zu payments=%zu bodyBytes=%zu",
               req.CustomerID ? Quote(*req.CustomerID).c_str() : "<nil>", req.Items ? req.Items->size() : size_t{0},
               req.Payments.size(), c.Body().size());

  // Lives until the handler returns; the service call at the end gets its address.
  const service::ShiftActor actor = ShiftActorOf(c, perms_.get());
  order_handler::OwnStaff(req.OpenedByUserID, actor);
  for (auto& p : req.Payments) order_handler::OwnStaff(p.TakenByUserID, actor);

  // The request is copied field by field, so only what is named here reaches the service. The
  // account comes from the sign-in, never from the body.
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
  order.LicenseID = license;
  // These fields are optional in the request; an absent one leaves the value the model starts
  // with.
  if (req.DiscountAmount) order.DiscountAmount = *req.DiscountAmount;
  if (req.RoundingAmount) order.RoundingAmount = *req.RoundingAmount;
  if (req.DeliveryFee) order.DeliveryFee = *req.DeliveryFee;
  if (req.GuestCount) order.GuestCount = req.GuestCount->Value;
  // An import is identified by its online order ID alone. The hash is made from that ID and not
  // from the body, so the same online order sent again with other contents has the same key and
  // hash. An idempotency key in the body is not used here.
  if (import) {
    order.SourceBillNumber = req.OnlineOrderID;
    order.CreationDeviceID = "online";
    order.CreationIdempotencyKey = req.OnlineOrderID;
    order.CreationRequestHash = security::Sha256Hex("online-order:" + req.OnlineOrderID);
  } else if (req.IdempotencyKey && !TrimView(*req.IdempotencyKey).empty()) {
    // The service keys the creation by it and fingerprints the body (an import keys by its
    // online order id instead).
    order.CreationIdempotencyKey = Trim(*req.IdempotencyKey);
  }
  // Absent items become an empty list; whether an order may have no lines is not decided here.
  std::vector<model::CreateOrderItem> lines = req.Items.value_or(std::vector<model::CreateOrderItem>{});
  for (auto& line : lines) line.ID.clear();  // a new order's lines are always new lines
  order.Items = service::OrderItemsFromRequest(lines);

  std::vector<model::Payment> payments;
  // Each payment is converted together with the shift named for the order.
  for (const auto& rp : req.Payments) payments.push_back(service::PaymentFromRequest(rp, req.ShiftID));
  response::JSON(c, 201, model::ToJson(service_->CreateWithPayments(std::move(order), std::move(payments), &actor)));
}

void OrderHandler::UpdateOrder(http::Ctx& c) {
  std::string id = order_handler::RequiredID(c);
  auto req = ReadBodyExplained<model::UpdateOrderRequest>(c, order_handler::kInvalidBody);
  const service::ShiftActor actor = ShiftActorOf(c, perms_.get());
  // The taker of each payment is stamped in the request itself, which then goes to the service
  // whole instead of being copied into an order as in CreateOrder.
  for (auto& p : req.Payments) order_handler::OwnStaff(p.TakenByUserID, actor);
  response::JSON(c, 200, model::ToJson(service_->UpdateOrder(id, req, &actor)));
}

// Both routes have the same body and rules, so a change to UpdateOrder changes this one too.
void OrderHandler::PatchOrder(http::Ctx& c) { UpdateOrder(c); }

void OrderHandler::UpdateOrderStatus(http::Ctx& c) {
  std::string id = order_handler::RequiredID(c);
  auto req = ReadBodyExplained<model::UpdateOrderStatusRequest>(c, order_handler::kInvalidBody, BodyShape::kObject,
                                                                "UpdateOrderStatus");
  service_->UpdateStatus(id, req.Status);
  response::JSON(c, 200, Json{{"message", "Order status updated successfully"}});
}

void OrderHandler::AddOrderItems(http::Ctx& c) {
  std::string id = order_handler::RequiredID(c);
  // The body is a bare array of lines, not an object with an items key.
  auto lines = ReadBodyExplained<std::vector<model::CreateOrderItem>>(c, order_handler::kInvalidBody, BodyShape::kArray,
                                                                      "AddOrderItems");
  // IDs sent with the lines are dropped as in CreateOrder: this request adds lines and must not
  // point at existing ones.
  for (auto& line : lines) line.ID.clear();
  service_->AddItems(id, service::OrderItemsFromRequest(lines));
  response::JSON(c, 200, Json{{"message", "Items added successfully"}});
}

void OrderHandler::AddPayment(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  std::string id = order_handler::RequiredID(c);
  auto req = ReadBody<model::CreatePaymentRequest>(c, order_handler::kInvalidBody);
  const service::ShiftActor actor = ShiftActorOf(c, perms_.get());
  order_handler::OwnStaff(req.TakenByUserID, actor);
  model::Payment p;
  p.Amount = req.Amount;
  p.TenderAmount = req.TenderAmount;
  p.PaymentMethod = req.PaymentMethod;
  p.TransactionRef = req.TransactionRef;
  p.TakenByUserID = req.TakenByUserID;
  p.ShiftID = req.ShiftID;
  p.Note = req.Note;
  // An empty key counts as none given, and the payment's own field is left untouched.
  if (!req.IdempotencyKey.empty()) p.IdempotencyKey = req.IdempotencyKey;
  // Payments, refunds and voids go through the payment service, not the order service. The payment
  // is moved and must not be used afterwards.
  response::JSON(c, 200, model::ToJson(paymentService_->AddPayment(license, id, std::move(p), &actor)));
}

void OrderHandler::RefundOrder(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  std::string id = order_handler::RequiredID(c);
  auto req = ReadBody<model::RefundOrderRequest>(c, order_handler::kInvalidBody);
  const service::ShiftActor actor = ShiftActorOf(c, perms_.get());
  order_handler::OwnStaff(req.CreatedByUserID, actor);
  service::RefundOrderInput in;
  in.Mode = req.Mode;
  in.ShiftID = req.ShiftID;
  in.CreatedByUserID = req.CreatedByUserID;
  in.Reason = req.Reason;
  in.Note = req.Note;
  in.IdempotencyKey = req.IdempotencyKey;
  in.Amount = req.Amount;
  // Of each line only the item and its quantity are taken over; a line carries no amount of its
  // own into the refund.
  for (const auto& l : req.Items) in.Items.push_back({l.OrderItemID, l.Quantity});
  response::JSON(c, 200, model::ToJson(paymentService_->RefundOrder(license, id, in, &actor)));
}

// GET /orders/:id/refunds/preview?mode=item_return&items=<order item id>:<quantity>,...
// or ?mode=amount_only&amount=<minor units>: the refund that request would record, and the
// payments it would go back to; without a mode, the refundable balance alone. Reads only.
void OrderHandler::PreviewRefund(http::Ctx& c) {
  service::RefundOrderInput in;
  in.Mode = c.Query("mode");
  // A missing amount leaves the input's initial value, while one that is given but cannot be read
  // is refused.
  if (c.HasQuery("amount")) {
    const auto amount = ParseInt64(c.Query("amount"));
    if (!amount) Invalid("amount must be a whole number of minor units");
    in.Amount = *amount;
  }
  const std::string items = c.Query("items");
  // For "a1:2,b7:1" the entries are the characters from 0 to 4 and from 5 to 9; start then becomes
  // 10 and the loop ends. An empty text gives no lines, and one comma at the very end is accepted.
  // An empty entry between two commas has no colon and is refused.
  for (size_t start = 0; start < items.size();) {
    size_t end = items.find(',', start);
    if (end == std::string::npos) end = items.size();
    // Only a view into items, which stays unchanged during the loop; the ID is copied into a
    // string of its own when the line is stored.
    const std::string_view entry(items.data() + start, end - start);
    // The last colon divides the entry, so an ID may itself contain colons.
    const size_t colon = entry.rfind(':');
    // The missing colon must be tested first: npos + 1 wraps to 0, and an entry of just "7" would
    // be read as the quantity 7.
    const auto quantity = colon == std::string_view::npos ? std::nullopt : ParseInt64(entry.substr(colon + 1));
    // A colon in the first place means that the ID is empty.
    if (colon == 0 || !quantity) Invalid("items must be order item id:quantity pairs, separated by commas");
    in.Items.push_back({std::string(entry.substr(0, colon)), *quantity});
    start = end + 1;
  }
  AnswerPreview(c, in);
}

// POST /orders/:id/refunds/preview with the refund's own body: a request line holds some
// two hundred order item ids, a refund takes as many lines as its body holds. Its mode, amount
// and items are read; who, why and the key are not needed for a preview. Reads only.
void OrderHandler::PreviewRefundBody(http::Ctx& c) {
  auto req = ReadBody<model::RefundOrderRequest>(c, order_handler::kInvalidBody);
  service::RefundOrderInput in;
  in.Mode = req.Mode;
  in.Amount = req.Amount;
  for (const auto& l : req.Items) in.Items.push_back({l.OrderItemID, l.Quantity});
  AnswerPreview(c, in);
}

// The common end of both previews. It reads the account and order ID itself, so the callers differ
// only in where the refund's input comes from. No staff member is involved, since nothing is
// recorded.
void OrderHandler::AnswerPreview(http::Ctx& c, const service::RefundOrderInput& in) {
  const int64_t license = SignedInAccount(c);
  std::string id = order_handler::RequiredID(c);
  const service::RefundPreview p = paymentService_->PreviewRefund(license, id, in);
  Json lines = Json::array();
  // A refund line may have no order item; it is answered with an empty ID so that the key is
  // always there.
  for (const auto& l : p.Refund.Lines)
    lines.push_back(Json{{"orderItemId", l.OrderItemID.value_or("")},
                         {"quantity", l.Quantity},
                         {"subtotalAmount", l.SubtotalAmount},
                         {"taxAmount", l.TaxAmount},
                         {"discountAmount", l.DiscountAmount},
                         {"totalAmount", l.TotalAmount}});
  Json allocations = Json::array();
  // The amount is the share of the refund that goes back to this payment, not what the payment was
  // made for.
  for (const auto& a : p.Allocations)
    allocations.push_back(
        Json{{"paymentId", a.original.ID}, {"paymentMethod", a.original.PaymentMethod}, {"amount", a.amount}});
  // The mode and totals are those of the refund the service worked out, not an echo of the
  // request.
  response::JSON(c, 200,
                 Json{{"refundableAmount", p.Refundable},
                      {"mode", p.Refund.Mode},
                      {"subtotalAmount", p.Refund.SubtotalAmount},
                      {"taxAmount", p.Refund.TaxAmount},
                      {"discountAmount", p.Refund.DiscountAmount},
                      {"totalAmount", p.Refund.TotalAmount},
                      {"lines", lines},
                      {"allocations", allocations}});
}

void OrderHandler::VoidOrder(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  std::string id = order_handler::RequiredID(c);
  auto req = ReadBody<model::VoidOrderRequest>(c, order_handler::kInvalidBody);
  const service::ShiftActor actor = ShiftActorOf(c, perms_.get());
  order_handler::OwnStaff(req.VoidedByUserID, actor);
  service::VoidOrderInput in;
  in.VoidedByUserID = req.VoidedByUserID;
  // The reason is optional in this body but not in the service's input, so an absent one is passed
  // on as an empty text.
  in.Reason = req.Reason.value_or("");
  in.ShiftID = req.ShiftID;
  in.Note = req.Note;
  in.IdempotencyKey = req.IdempotencyKey;
  response::JSON(c, 200, model::ToJson(paymentService_->VoidOrder(license, id, in, &actor)));
}

void OrderHandler::VoidPayment(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  std::string id = c.Param("id");
  std::string paymentID = c.Param("paymentId");
  // One message covers both IDs, which is why RequiredID is not used here.
  if (id.empty() || paymentID.empty()) Invalid("Order ID and payment ID are required");
  auto req = ReadBody<model::VoidPaymentRequest>(c, order_handler::kInvalidBody);
  const service::ShiftActor actor = ShiftActorOf(c, perms_.get());
  order_handler::OwnStaff(req.VoidedByUserID, actor);
  service::VoidPaymentInput in;
  in.ShiftID = req.ShiftID;
  in.VoidedByUserID = req.VoidedByUserID;
  in.Reason = req.Reason;
  in.Note = req.Note;
  in.IdempotencyKey = req.IdempotencyKey;
  // The service gets the order's ID along with the payment's, as the route names both.
  response::JSON(c, 200, model::ToJson(paymentService_->VoidPayment(license, id, paymentID, in, &actor)));
}

}  // namespace pos::api::handlers
