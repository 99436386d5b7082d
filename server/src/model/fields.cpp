/*
 * Implements the non-template column helpers and the JSON readers for plain values. The scalar
 * readers return early on null, which keeps the field's current value, and throw JsonTypeError on
 * a wrong kind before touching the output.
 */
#include "model/fields.h"

#include "util/strings.h"

namespace pos::model {

std::optional<bool> OptBool(const db::Row& r, int i) {
  if (r.IsNull(i)) return std::nullopt;
  return r.Bool(i);
}

// Trimming serves only the blank test; " a " is returned with its spaces.
db::Value NullIfBlank(const std::optional<std::string>& s) {
  if (!s || Trim(*s).empty()) return db::Value();
  return *s;
}

// Turns "id, name" with alias "e" into "e.id, e.name". It splits at every comma, so an expression
// such as COALESCE(a, b) cannot be passed.
std::string QualifiedColumns(std::string_view columns, std::string_view alias) {
  std::string out;
  for (const auto& part : Split(columns, ',')) {
    if (!out.empty()) out += ", ";
    out += std::string(alias) + "." + Trim(part);
  }
  return out;
}

bool IsJsonObject(const Json& j) {
  if (j.is_null()) return false;
  if (!j.is_object()) throw JsonTypeError("an object");
  return true;
}

void ReadJson(const Json& v, std::string& out) {
  if (v.is_null()) return;
  if (!v.is_string()) throw JsonTypeError("a string");
  out = v.get<std::string>();
}

void ReadJson(const Json& v, int64_t& out) {
  if (v.is_null()) return;
  // A value like 9223372036854775808 counts as an integer but would wrap to a negative int64_t,
  // hence the unsigned range check.
  if (!v.is_number_integer() || (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)))
    throw JsonTypeError("an integer");
  out = v.get<int64_t>();
}

void ReadJson(const Json& v, double& out) {
  if (v.is_null()) return;
  if (!v.is_number()) throw JsonTypeError("a number");
  out = v.get<double>();
}

void ReadJson(const Json& v, bool& out) {
  if (v.is_null()) return;
  if (!v.is_boolean()) throw JsonTypeError("true or false");
  out = v.get<bool>();
}

void ReadJson(const Json& v, Time& out) {
  if (v.is_null()) return;
  if (!v.is_string()) throw JsonTypeError("a time");
  // The cloud account writes a time never set as the zero time; it stays unset here.
  if (IsZeroTimeText(v.get<std::string>())) {
    out = Time{};
    return;
  }
  auto t = ParseTime(v.get<std::string>());
  if (!t) throw JsonTypeError("an RFC 3339 time");
  out = *t;
}

void ReadJson(const Json& v, FlexibleInt& out) { out.FromJson(v); }

void ReadJson(const Json& v, JSONRaw& out) { out = JSONRaw::FromJson(v); }

}  // namespace pos::model
