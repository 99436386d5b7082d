#pragma once
// Checked 64-bit integer arithmetic for money and quantities: an overflow is an
// error, never a wrapped value.
#include <cstdint>
#include <climits>
#include <string>

#include "util/errors.h"

namespace pos {

class OverflowError : public Error {
 public:
  explicit OverflowError(const std::string& what = "amount is too large") : Error(what) {}
};

inline int64_t CheckedAdd(int64_t a, int64_t b, const char* what = "amount is too large") {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) throw OverflowError(what);
  return r;
}
inline int64_t CheckedSub(int64_t a, int64_t b, const char* what = "amount is too large") {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) throw OverflowError(what);
  return r;
}
inline int64_t CheckedMul(int64_t a, int64_t b, const char* what = "amount is too large") {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) throw OverflowError(what);
  return r;
}

// Saturating forms, for figures that are shown rather than booked (a shift's running totals
// over rows already stored): a value past int64 is held at the limit instead of failing the
// sale that asked for the figures.
inline int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
  return r;
}
inline int64_t SaturatingSub(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? INT64_MAX : INT64_MIN;
  return r;
}
inline int64_t Saturate(__int128 v) {
  if (v > INT64_MAX) return INT64_MAX;
  if (v < INT64_MIN) return INT64_MIN;
  return static_cast<int64_t>(v);
}

}  // namespace pos
