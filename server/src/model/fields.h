#pragma once
// Helpers for the record files: reading and writing columns, and the JSON rules that all
// records share. JSON reading: an absent key keeps the field as it is (so fields left out
// keep their defaults); null clears an optional field, a related record or a list and leaves
// a plain field as it is; a value of the wrong kind is an error naming the key.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "db/sqlite.h"
#include "model/types.h"
#include "util/json.h"

namespace pos::model {

// ---- columns -----------------------------------------------------------------

std::optional<bool> OptBool(const db::Row& r, int i);

// NULL for an absent or blank identifier, so that a foreign-key column never holds "".
db::Value NullIfBlank(const std::optional<std::string>& s);

// ---- JSON writing --------------------------------------------------------------

template <class T>
Json OptJson(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

inline Json ToJson(const std::string& s) { return s; }

template <class T>
Json ToJson(const std::vector<T>& v) {
  Json a = Json::array();
  for (const auto& x : v) a.push_back(ToJson(x));
  return a;
}

// ---- JSON reading --------------------------------------------------------------

// A JSON value of the wrong kind; what() names the kind that was expected.
class JsonTypeError : public Error {
 public:
  using Error::Error;
};

// True for an object, false for null; anything else throws JsonTypeError.
bool IsJsonObject(const Json& j);

void ReadJson(const Json& v, std::string& out);
void ReadJson(const Json& v, int64_t& out);
void ReadJson(const Json& v, double& out);
void ReadJson(const Json& v, bool& out);
void ReadJson(const Json& v, Time& out);
void ReadJson(const Json& v, FlexibleInt& out);
void ReadJson(const Json& v, JSONRaw& out);

// The containers nest (an optional list, a list of records), so each is declared before any
// of them is defined.
template <class T>
void ReadJson(const Json& v, std::optional<T>& out);
template <class T>
void ReadJson(const Json& v, std::vector<T>& out);
template <class T>
void ReadJson(const Json& v, std::shared_ptr<T>& out);
template <class T>
void ReadJson(const Json& v, std::map<std::string, T>& out);

template <class T>
void ReadJson(const Json& v, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return;
  }
  T x = out.value_or(T{});
  ReadJson(v, x);
  out = std::move(x);
}

template <class T>
void ReadJson(const Json& v, std::vector<T>& out) {
  out.clear();
  if (v.is_null()) return;
  if (!v.is_array()) throw JsonTypeError("a list");
  for (const auto& e : v) {
    T x{};
    ReadJson(e, x);
    out.push_back(std::move(x));
  }
}

template <class T>
void ReadJson(const Json& v, std::shared_ptr<T>& out) {
  if (v.is_null()) {
    out.reset();
    return;
  }
  auto p = std::make_shared<T>();
  ReadJson(v, *p);
  out = std::move(p);
}

// An object of keys to values; null reads as no entries.
template <class T>
void ReadJson(const Json& v, std::map<std::string, T>& out) {
  out.clear();
  if (v.is_null()) return;
  if (!v.is_object()) throw JsonTypeError("an object");
  for (auto it = v.begin(); it != v.end(); ++it) ReadJson(it.value(), out[it.key()]);
}

template <class T>
void ReadField(const Json& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it == j.end()) return;
  try {
    ReadJson(*it, out);
  } catch (const JsonTypeError& e) {
    throw Error(std::string("invalid value for \"") + key + "\": expected " + e.what());
  }
}

// ---- JSON text columns ----------------------------------------------------------

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

// A nested value stored as its JSON text. An empty list goes in as NULL where the column
// may be NULL, else as "[]".
template <class T>
db::Value JsonTextValue(const T& v, bool nullable) {
  if constexpr (IsVector<T>::value) {
    if (nullable && v.empty()) return db::Value();
  }
  return ToJson(v).dump();
}

// NULL or an empty text reads as the empty value.
template <class T>
void ReadJsonText(const db::Row& r, int i, T& out) {
  out = T{};
  std::string text = r.Text(i);
  if (text.empty()) return;
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) throw Error("invalid JSON text in column " + r.Name(i));
  ReadJson(j, out);
}

}  // namespace pos::model
