/*
 * Turns JSON values and SQLite columns into FlexibleInt and JSONRaw, throwing an Error for a kind
 * or text they do not accept. Raw JSON is parsed and then handed to FromJson, so both entry points
 * share one set of rules. JSONRaw stores its bytes unchecked and finds invalid JSON only in
 * ToJson.
 */
#include "model/types.h"

#include "util/strings.h"

namespace pos::model {
namespace types_detail {

// The reason a decimal text is not an int64, in the wording of the callers' messages.
std::string FlexibleIntParseCause(std::string_view s) {
  std::string_view digits = s;
  // One sign is skipped, so "-" leaves no digits and gives "invalid syntax", as "12a" does;
  // "9223372036854775808" is all digits and gives "value out of range".
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  bool allDigits = !digits.empty();
  for (char c : digits) allDigits = allDigits && c >= '0' && c <= '9';
  return "parsing " + Quote(s) + (allDigits ? ": value out of range" : ": invalid syntax");
}

int64_t FlexibleIntFromString(const std::string& s) {
  if (s.empty()) return 0;
  if (auto v = ParseInt64(s)) return *v;
  throw Error("flexibleInt: cannot convert string " + Quote(s) + " to int: " + FlexibleIntParseCause(s));
}

}  // namespace types_detail

void FlexibleInt::UnmarshalJSON(std::string_view raw) {
  if (raw.empty()) return;
  Json v = Json::parse(raw, nullptr, false);
  if (v.is_discarded()) throw Error("flexibleInt: cannot unmarshal " + std::string(raw) + " into int or string");
  // Other kinds are refused here rather than in FromJson so that the message quotes the received
  // text.
  if (v.is_number_integer() || v.is_null() || v.is_string()) {
    FromJson(v);
    return;
  }
  throw Error("flexibleInt: cannot unmarshal " + std::string(raw) + " into int or string");
}

void FlexibleInt::FromJson(const Json& v) {
  if (v.is_null()) {
    Value = 0;
  } else if (v.is_number_integer()) {
    // The parser holds non-negative integers as unsigned, and get<int64_t>() would wrap one above
    // INT64_MAX to a negative number.
    if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
      throw Error("flexibleInt: cannot unmarshal " + v.dump() + " into int or string");
    Value = v.get<int64_t>();
  } else if (v.is_string()) {
    Value = types_detail::FlexibleIntFromString(v.get<std::string>());
  } else {
    throw Error("flexibleInt: cannot unmarshal " + v.dump() + " into int or string");
  }
}

FlexibleInt FlexibleInt::FromColumn(const db::Row& r, int i) {
  switch (r.Type(i)) {
    case SQLITE_NULL:
      return 0;
    case SQLITE_INTEGER:
      return r.Int(i);
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      std::string s = r.Bytes(i);
      // Empty text has no shortcut to 0 here, unlike in FlexibleIntFromString.
      if (auto v = ParseInt64(s)) return *v;
      throw Error(types_detail::FlexibleIntParseCause(s));
    }
    default:
      throw Error("failed to scan FlexibleInt: " + r.Text(i));
  }
}

JSONRaw JSONRaw::FromColumn(const db::Row& r, int i) {
  switch (r.Type(i)) {
    case SQLITE_NULL:
      return JSONRaw("{}");
    case SQLITE_TEXT:
    case SQLITE_BLOB:
      return JSONRaw(r.Bytes(i));
    case SQLITE_INTEGER:
      throw Error("JSONRaw: unsupported Scan type int64");
    default:
      throw Error("JSONRaw: unsupported Scan type float64");
  }
}

db::Value JSONRaw::ColumnValue() const { return db::Blob{Bytes.empty() ? std::string("{}") : Bytes}; }

Json JSONRaw::ToJson() const {
  if (Bytes.empty()) return Json::object();
  // With exceptions off, a parse failure comes back as a discarded value.
  Json v = Json::parse(Bytes, nullptr, false);
  if (v.is_discarded()) throw Error("JSONRaw: stored value is not valid JSON");
  return v;
}

JSONRaw JSONRaw::FromRawJson(std::string_view raw) {
  if (raw.empty()) return JSONRaw("{}");
  return JSONRaw(std::string(raw));
}

}  // namespace pos::model
