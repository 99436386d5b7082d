/*
 * Turns the words of an order list request into the filters and page numbers for the order
 * repository. OrderPageQueryOf takes either a section, answered by one of the fixed filters, or
 * status, type and when words, answered by CombinedOrderFilter. Time words become business dates
 * through LocalDate and AddCalendarDays, all from the one moment the caller passes in. The
 * functions keep no state of their own between calls. Page and size go into the query as given;
 * their range is the concern of OrderListPaging.
 */
#include "service/sales/order_list.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>

#include "model/order.h"
#include "util/errors.h"
#include "util/strings.h"

namespace pos::service {

namespace order_list {

// Compares text, not pointers, and minds the case: "Open" does not match "open".
template <size_t N>
bool OneOf(const std::string& v, const char* const (&set)[N]) {
  return std::any_of(std::begin(set), std::end(set), [&](const char* s) { return v == s; });
}

// The boolean words a query flag accepts: 1, t, true and 0, f, false in their usual cases.
std::optional<bool> ParseBool(const std::string& s) {
  static const char* const yes[] = {"1", "t", "T", "TRUE", "true", "True"};
  static const char* const no[] = {"0", "f", "F", "FALSE", "false", "False"};
  if (OneOf(s, yes)) return true;
  if (OneOf(s, no)) return false;
  return std::nullopt;
}

}  // namespace order_list

repository::OrderFilter ActiveOrdersFilter() {
  repository::OrderFilter f;
  f.Status = {model::kOrderStatusOpen, model::kOrderStatusInProgress};
  f.NotPaymentStatus = model::kOrderPaymentStatusPaid;
  return f;
}

repository::OrderFilter SalesFilter() {
  repository::OrderFilter f;
  f.PaymentStatus = {model::kOrderPaymentStatusPaid, model::kOrderPaymentStatusRefunded,
                     model::kOrderPaymentStatusVoided};
  return f;
}

repository::OrderFilter OrderTypeFilter(const char* type) {
  repository::OrderFilter f;
  f.OrderType = {type};
  return f;
}

std::string AddCalendarDays(const std::string& date, int days) {
  int y = 0, m = 0, d = 0;
  if (std::sscanf(date.c_str(), "%d-%d-%d", &y, &m, &d) != 3) throw Error("invalid business date " + Quote(date));
  using namespace std::chrono;
  // Going through a count of days leaves month lengths and leap years to the calendar: 2026-03-01
  // moved by -1 becomes 2026-02-28.
  sys_days day = year_month_day{year{y}, month{static_cast<unsigned>(m)}, std::chrono::day{static_cast<unsigned>(d)}};
  year_month_day moved{day + std::chrono::days{days}};
  char buf[16];
  // The zero padding keeps the YYYY-MM-DD form, in which text order is also date order.
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(moved.year()), static_cast<unsigned>(moved.month()),
                static_cast<unsigned>(moved.day()));
  return buf;
}

// The words "all" and "any" match no branch and leave their fields unset. An unknown status or
// type would do the same without an error, so the words must be checked before the call.
repository::OrderFilter CombinedOrderFilter(const std::string& status, const std::string& type,
                                            const std::string& when, Time now) {
  repository::OrderFilter f;
  if (status == "open") f.Status = {model::kOrderStatusOpen, model::kOrderStatusInProgress};
  else if (status == "completed") f.Status = {model::kOrderStatusCompleted};
  else if (status == "voided") f.Status = {model::kOrderStatusVoided, model::kOrderStatusCancelled};

  // Three of the words choose an order type; "online" chooses by channel instead and leaves the
  // type open.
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
      // Today and the six days before it: on 2026-03-10 the range starts at 2026-03-04.
      f.FromBusinessDate = AddCalendarDays(today, -6);
      f.ToBusinessDate = today;
    } else if (when == "earlier") {
      // Only the upper bound is set, so this reaches back without limit from yesterday.
      f.ToBusinessDate = yesterday;
    }
  }
  return f;
}

std::pair<int64_t, int64_t> OrderListPaging(const std::string& pageText, const std::string& sizeText,
                                            int64_t defaultSize) {
  auto page = pageText.empty() ? std::optional<int64_t>(1) : ParseInt64(pageText);
  auto size = sizeText.empty() ? std::optional<int64_t>(defaultSize) : ParseInt64(sizeText);
  // The two emptiness tests come first because an empty optional must not be dereferenced. The
  // default size has to pass the same range check as a requested one.
  if (!page || !size || *page < 1 || *page > repository::kMaxOrderPage || *size < 1 ||
      *size > repository::kMaxOrderPageSize)
    Invalid(kBadOrderPaging);
  return {*page, *size};
}

repository::OrderPageQuery OrderPageQueryOf(const OrderListWords& words, int64_t page, int64_t pageSize, Time now) {
  repository::OrderPageQuery q;
  q.Page = page;
  q.PageSize = pageSize;
  std::string status = words.status, type = words.type, when = words.when;
  const std::string section = words.section.empty() ? "all" : words.section;

  // A single one of the three words is enough to choose filter mode; the others are then filled
  // with their neutral word.
  if (!status.empty() || !type.empty() || !when.empty()) {
    if (section != "all") Invalid("Use either section or status/type/when filters");
    if (status.empty()) status = "all";
    if (type.empty()) type = "all";
    if (when.empty()) when = "any";
    if (!order_list::OneOf(status, kOrderStatusFilters) || !order_list::OneOf(type, kOrderTypeFilters) ||
        !order_list::OneOf(when, kOrderTimeFilters))
      Invalid("Invalid order filter");
    q.Filter = CombinedOrderFilter(status, type, when, now);
    // An absent or unreadable counts text means no counts.
    if (order_list::ParseBool(words.counts).value_or(false)) {
      // Each count varies one word and keeps the other two. For open deliveries,
      // "status.completed" covers completed deliveries and "type.online" covers open online
      // orders.
      for (const char* s : kOrderStatusFilters)
        q.CountFilters[std::string("status.") + s] = CombinedOrderFilter(s, type, when, now);
      for (const char* t : kOrderTypeFilters)
        q.CountFilters[std::string("type.") + t] = CombinedOrderFilter(status, t, when, now);
      // This summary ignores the chosen words: it covers open orders of yesterday or before,
      // whatever the list shows.
      q.SummaryFilters["earlierOpen"] = CombinedOrderFilter("open", "all", "earlier", now);
    }
  } else if (section == "sales") {
    q.Filter = SalesFilter();
  } else if (section == "table") {
    q.Filter = OrderTypeFilter(model::kOrderTypeInShop);
  } else if (section == "active") {
    q.Filter = ActiveOrdersFilter();
  } else if (section == "delivery") {
    q.Filter = OrderTypeFilter(model::kOrderTypeDelivery);
  } else if (section == "takeaway") {
    q.Filter = OrderTypeFilter(model::kOrderTypePickup);
  } else if (section != "all") {
    Invalid("Invalid order section");
  }
  return q;
}

std::optional<Time> ParseRFC3339(const std::string& text) {
  // The pattern checks the layout, not the ranges: a month of 13 passes here and goes on to
  // ParseTime.
  static const std::regex shape(R"(\d{4}-\d{2}-\d{2}[Tt]\d{2}:\d{2}:\d{2}(\.\d{1,9})?([Zz]|[+-]\d{2}:\d{2}))");
  if (!std::regex_match(text, shape)) return std::nullopt;
  std::string normal = text;
  for (char& ch : normal)
    if (ch == 't') ch = 'T';
    else if (ch == 'z') ch = 'Z';
  return ParseTime(normal);
}

}  // namespace pos::service
