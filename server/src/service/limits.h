#pragma once
// The largest values the server accepts for counted and priced input. Each is far above any
// real shop's figure and far enough below int64 that sums over a whole account's history stay
// exact: ten thousand lines of the largest quantity at the largest price still add up to less
// than 2^63. Money is in minor units.
//
// A value above its maximum is refused before anything is written, with the field's name and
// its maximum ("quantity must be at most 100000").
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "util/errors.h"

namespace pos::service {

inline constexpr int64_t kMaxQuantity = 100'000;                 // an order line, an add-on or a stock count
inline constexpr int64_t kMaxUnitPrice = 100'000'000;            // a line's or a product's price
inline constexpr int64_t kMaxAmount = 10'000'000'000'000;        // discounts, cash, payments, expenses
inline constexpr int64_t kMaxGuestCount = 1'000;
inline constexpr int64_t kMaxCapacity = 1'000;
inline constexpr int64_t kMaxDisplayOrder = 1'000'000;
inline constexpr int64_t kMaxCoordinate = 1'000'000;             // floor-plan positions and sizes, either sign
// The lines of one order: far more than a till's screen or a kitchen ticket holds, and small
// enough that writing, paying, voiding or returning the largest order holds the other tills
// back for about a second, not minutes.
inline constexpr size_t kMaxOrderLines = 1'000;

// Text lengths, in characters (UTF-8 code points).
inline constexpr size_t kMaxNameLength = 200;    // names of products, categories, tables, people
inline constexpr size_t kMaxCodeLength = 128;    // ids, barcodes, references, keys, numbers
inline constexpr size_t kMaxNoteLength = 2'000;  // notes, descriptions, reasons
inline constexpr size_t kMaxURLLength = 2'048;
inline constexpr size_t kMaxEmailLength = 254;  // the longest address mail can carry

inline size_t TextLength(const std::string& text) {
  size_t n = 0;
  for (unsigned char ch : text) n += (ch & 0xC0) != 0x80;
  return n;
}

// Refuses text longer than maximum characters, naming the field.
inline void CheckTextLength(const char* field, const std::string& text, size_t maximum) {
  if (text.size() > maximum && TextLength(text) > maximum)
    Invalid(std::string(field) + " must be at most " + std::to_string(maximum) + " characters");
}
inline void CheckTextLength(const char* field, const std::optional<std::string>& text, size_t maximum) {
  if (text) CheckTextLength(field, *text, maximum);
}

// Whether text is UTF-8 without NUL bytes: what a name read from a file must be before it is
// stored (JSON bodies cannot carry anything else, files can).
inline bool PlainText(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0) return false;
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > text.size()) return false;
    uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n; ++k) {
      const unsigned char cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n;
  }
  return true;
}
// Refuses text that is not UTF-8 or holds NUL bytes, naming the field.
inline void CheckPlainText(const char* field, const std::string& text) {
  if (!PlainText(text)) Invalid(std::string(field) + " must be text without NUL bytes or invalid characters");
}
inline void CheckPlainText(const char* field, const std::optional<std::string>& text) {
  if (text) CheckPlainText(field, *text);
}

// Refuses value above maximum, naming the field as the request calls it.
inline void CheckAtMost(const char* field, int64_t value, int64_t maximum) {
  if (value > maximum) Invalid(std::string(field) + " must be at most " + std::to_string(maximum));
}

// The error code of that refusal: a till says it in its own words, and offers no retry of
// what can only be refused again.
inline constexpr char kTooManyOrderLinesCode[] = "too_many_order_lines";

// Refuses an order that would have more than kMaxOrderLines lines.
inline void CheckOrderLines(size_t lines) {
  if (lines > kMaxOrderLines)
    Refuse(ErrorKind::kInvalidInput, "an order can have at most " + std::to_string(kMaxOrderLines) + " lines",
           kTooManyOrderLinesCode);
}

// Refuses value outside [-maximum, maximum].
inline void CheckWithin(const char* field, int64_t value, int64_t maximum) {
  if (value > maximum || value < -maximum)
    Invalid(std::string(field) + " must be between " + std::to_string(-maximum) + " and " + std::to_string(maximum));
}

}  // namespace pos::service
