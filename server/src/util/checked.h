#pragma once
// Checked 64-bit integer arithmetic for money and quantities: an overflow is an
// error, never a wrapped value.
#include <cstdint>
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

}  // namespace pos
