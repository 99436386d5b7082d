#pragma once
// The vocabulary of the order lists: the fixed lists (active, sales, by type), the paged
// list's sections and its status / type / when filters with their business-date
// arithmetic, and the paging rules. Handlers pass the request's words; the words that
// are not part of the vocabulary are refused here with the API's texts.
#include <cstdint>
#include <optional>
#include <string>

#include "repository/sales/order_repository.h"
#include "util/timeutil.h"

namespace pos::service {

// The vocabularies of the paged list's filters, in the order their counts follow.
inline constexpr const char* kOrderStatusFilters[] = {"all", "open", "completed", "voided"};
inline constexpr const char* kOrderTypeFilters[] = {"all", "dine_in", "takeaway", "delivery", "online"};
inline constexpr const char* kOrderTimeFilters[] = {"any", "today", "yesterday", "week", "earlier"};

inline constexpr const char* kBadOrderPaging = "Page must be positive and pageSize must be between 1 and 100";

// Open or in-progress orders that are not paid yet.
repository::OrderFilter ActiveOrdersFilter();
// Paid, refunded and voided orders.
repository::OrderFilter SalesFilter();
// Orders of one type.
repository::OrderFilter OrderTypeFilter(const char* type);

// The filter of a (status, type, when) choice at the moment now; the time part works on
// local business dates, both bounds included. The values must belong to the vocabularies.
repository::OrderFilter CombinedOrderFilter(const std::string& status, const std::string& type,
                                            const std::string& when, Time now);

// A YYYY-MM-DD date moved by whole calendar days.
std::string AddCalendarDays(const std::string& date, int days);

// Page (default 1) and page size (default given) from their query texts; 400
// kBadOrderPaging when either is not a whole number in range.
std::pair<int64_t, int64_t> OrderListPaging(const std::string& pageText, const std::string& sizeText,
                                            int64_t defaultSize);

// The paged list's words as the request gives them ("" when absent).
struct OrderListWords {
  std::string status;
  std::string type;
  std::string when;
  std::string section;
  std::string counts;  // a boolean text: "1", "true", ...
};

// The page query for the words at the moment now: a section, or status/type/when filters
// (with the counts per status and per type and the earlier-open summary when counts is
// true). Refuses with 400 "Use either section or status/type/when filters",
// "Invalid order filter" or "Invalid order section".
repository::OrderPageQuery OrderPageQueryOf(const OrderListWords& words, int64_t page, int64_t pageSize, Time now);

// RFC 3339 ("2026-03-01T10:00:00Z", an optional fraction of up to nine digits, "Z" or an
// offset); nullopt for anything else.
std::optional<Time> ParseRFC3339(const std::string& text);

}  // namespace pos::service
