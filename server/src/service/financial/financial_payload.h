#pragma once
// Strict reading of a financial commit's payload into an event's record: one JSON object whose
// members are all known to the record, each of its own JSON type. A payload of null reads as
// an empty record; a missing or null member reads as "", 0, an empty list or no object.
// Integers must be written as integers (1.0 is not an amount).
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "util/errors.h"
#include "util/json.h"

namespace pos::service {

class FinancialPayload {
 public:
  // Parses the payload text; throws Error for malformed JSON or a value that is no object.
  static FinancialPayload Parse(const std::string& text, std::initializer_list<const char*> known);
  // Reads a nested object (a list element, a location) with its own known members.
  FinancialPayload(Json value, std::initializer_list<const char*> known, std::string path);

  std::string Str(const char* name) const;
  int64_t Int(const char* name) const;
  double Real(const char* name) const;
  // Every element of a list of objects, each read with its own known members.
  std::vector<FinancialPayload> List(const char* name, std::initializer_list<const char*> known) const;
  std::optional<FinancialPayload> Object(const char* name, std::initializer_list<const char*> known) const;

 private:
  const Json* Find(const char* name) const;
  [[noreturn]] void WrongType(const char* name, const char* want) const;
  Json j_;
  std::string path_;
};

}  // namespace pos::service
