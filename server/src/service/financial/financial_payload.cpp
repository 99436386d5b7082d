/*
 * Refuses a payload that carries a name its record does not know, so that no sender's member is
 * silently dropped. Parse makes the outermost record; List and Object make nested ones through the
 * same constructor, which checks names at every level as it is built. The getters look a member up
 * with Find and report a wrong type with the record's path, such as payload.lines[2].
 */
#include "service/financial/financial_payload.h"

#include <cstdint>
#include <limits>

namespace pos::service {

FinancialPayload FinancialPayload::Parse(const std::string& text, std::initializer_list<const char*> known) {
  Json j;
  try {
    j = Json::parse(text);
  } catch (const std::exception& e) {
    Fail(std::string("decode financial payload: ") + e.what());
  }
  if (j.is_null()) j = Json::object();
  return FinancialPayload(std::move(j), known, "payload");
}

FinancialPayload::FinancialPayload(Json value, std::initializer_list<const char*> known, std::string path)
    : j_(std::move(value)), path_(std::move(path)) {
  if (!j_.is_object()) Fail("decode financial payload: " + path_ + " must be a JSON object");
  // Only names are checked here. A value's type is looked at when a getter asks for it.
  for (auto it = j_.begin(); it != j_.end(); ++it) {
    bool ok = false;
    for (const char* k : known) ok = ok || it.key() == k;
    if (!ok) Fail("decode financial payload: unknown member \"" + it.key() + "\" in " + path_);
  }
}

// The pointer leads into j_ and is valid only while this record lives.
const Json* FinancialPayload::Find(const char* name) const {
  auto it = j_.find(name);
  if (it == j_.end() || it->is_null()) return nullptr;
  return &*it;
}

void FinancialPayload::WrongType(const char* name, const char* want) const {
  Fail("decode financial payload: member \"" + std::string(name) + "\" of " + path_ + " must be " + want);
}

std::string FinancialPayload::Str(const char* name) const {
  const Json* v = Find(name);
  if (!v) return "";
  if (!v->is_string()) WrongType(name, "a string");
  return v->get<std::string>();
}

int64_t FinancialPayload::Int(const char* name) const {
  const Json* v = Find(name);
  if (!v) return 0;
  // The JSON parser stores 5 as unsigned and -5 as signed, and counts both as integers, hence two
  // branches. 9223372036854775808, one above the int64_t maximum, is refused instead of wrapping
  // to a negative amount.
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<int64_t>();
  if (v->is_number_unsigned() && v->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return static_cast<int64_t>(v->get<uint64_t>());
  WrongType(name, "a 64-bit integer");
}

double FinancialPayload::Real(const char* name) const {
  const Json* v = Find(name);
  if (!v) return 0;
  if (!v->is_number()) WrongType(name, "a number");
  return v->get<double>();
}

std::vector<FinancialPayload> FinancialPayload::List(const char* name, std::initializer_list<const char*> known) const {
  std::vector<FinancialPayload> out;
  const Json* v = Find(name);
  if (!v) return out;
  if (!v->is_array()) WrongType(name, "a list");
  for (size_t i = 0; i < v->size(); ++i)
    out.emplace_back((*v)[i], known, path_ + "." + name + "[" + std::to_string(i) + "]");
  return out;
}

std::optional<FinancialPayload> FinancialPayload::Object(const char* name,
                                                         std::initializer_list<const char*> known) const {
  const Json* v = Find(name);
  if (!v) return std::nullopt;
  if (!v->is_object()) WrongType(name, "an object");
  return FinancialPayload(*v, known, path_ + "." + name);
}

}  // namespace pos::service
