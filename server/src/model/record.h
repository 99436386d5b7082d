#pragma once
// A record's fields, declared once. Everything that used to be written out by hand per table
// (the table's columns with their types and rules, select list, insert and update text, row
// reader, statement parameters, JSON writer and reader) is derived from one ordered list:
//
//   const Record<Category>& CategoryRecord() {
//     static const Record<Category> r("categories", {
//         Col<&Category::ID>("id", "id", kNewID).Type("text").Pk(),
//         Col<&Category::ParentID>("parent_id", "parentId", kOmitEmpty).Type("text"),
//         ...
//         JsonKey<&Category::Parent>("parent", kOmitNull),
//     });
//     return r;
//   }
//
// and the table declaration adds only what belongs to the table as a whole:
//
//   static const db::TableDef t = CategoryRecord().Declare()
//       .ForeignKey("fk_categories_categories", {"parent_id"}, "categories")
//       .IndexOn(...);
//
// The list's order is both the table's column order and the JSON key order. A field may be
// a column only (no key), a JSON key only (related records, values worked out elsewhere), or
// both. Flags say how a field departs from the plain rules below; a value that no flag
// describes (a derived amount, a nested list written with extra context) is written by a
// hand-written function named with WrittenBy in the record's file.
//
// Plain rules, by member type:
//   column:  text, integer, real, bool and time members as their SQLite values, optionals as
//            NULL when empty; JSONRaw and FlexibleInt through their own column forms.
//   JSON:    written always (an empty optional as null, a time as RFC 3339); read with the
//            shared rules of fields.h (absent keeps, null clears optionals, a wrong kind names
//            the key).
#include <concepts>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "db/schema.h"
#include "db/sqlite.h"
#include "model/fields.h"
#include "model/types.h"
#include "util/ids.h"
#include "util/json.h"
#include "util/timeutil.h"

namespace pos::model {

enum FieldFlag : unsigned {
  kOmitNull = 1u << 0,    // JSON: left out when absent (nullopt, no related record)
  kOmitEmpty = 1u << 1,   // JSON: left out when absent or empty ("", 0, false, an empty list)
  kSecret = 1u << 2,      // JSON: never written nor read (hashes, tokens)
  kReadOnly = 1u << 3,    // JSON: written, never read
  kWriteOnly = 1u << 4,   // JSON: read, never written
  kNewID = 1u << 5,       // column: an empty text identifier gets a new UUID on insert
  kStamp = 1u << 6,       // column: a zero time gets the current time on insert
  kBlankAsNull = 1u << 7, // column: an absent or blank identifier is stored as NULL
  kZeroAsNull = 1u << 8,  // column: 0 is stored as NULL (and NULL reads as 0)
  kEmptyAsNull = 1u << 9  // column: an empty list (stored as JSON text) is stored as NULL
};

// ---- type codecs -------------------------------------------------------------------

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsTextMap : std::false_type {};
template <class T>
struct IsTextMap<std::map<std::string, T>> : std::true_type {};

// The JSON form of one member value.
template <class T>
Json JsonOf(const T& v) {
  if constexpr (std::is_same_v<T, Time>) {
    return FormatRFC3339(v);
  } else if constexpr (std::is_same_v<T, JSONRaw>) {
    return v.ToJson();
  } else if constexpr (std::is_same_v<T, FlexibleInt>) {
    return v.Value;
  } else if constexpr (IsOptional<T>::value || IsSharedPtr<T>::value) {
    return v ? JsonOf(*v) : Json(nullptr);
  } else if constexpr (IsVector<T>::value) {
    Json a = Json::array();
    for (const auto& x : v) a.push_back(JsonOf(x));
    return a;
  } else if constexpr (IsTextMap<T>::value) {
    Json o = Json::object();
    for (const auto& [k, x] : v) o[k] = JsonOf(x);
    return o;
  } else if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
    return v;
  } else {
    return ToJson(v);  // a record of its own
  }
}

// The JSON text of one member value, exactly as JsonOf(v).dump() of the server's answers
// writes it, without building the value first: for answers written as they are read.
// A record of its own is written by its AppendJson when it has one, else through its ToJson.
template <class T>
void AppendJsonOf(std::string& out, const T& v) {
  if constexpr (std::is_same_v<T, Time>) {
    out += '"';
    out += FormatRFC3339(v);
    out += '"';
  } else if constexpr (std::is_same_v<T, std::string>) {
    AppendJsonString(out, v);
  } else if constexpr (std::is_same_v<T, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_integral_v<T>) {
    out += std::to_string(v);
  } else if constexpr (std::is_same_v<T, FlexibleInt>) {
    AppendJsonOf(out, v.Value);
  } else if constexpr (IsOptional<T>::value || IsSharedPtr<T>::value) {
    if (v) AppendJsonOf(out, *v);
    else out += "null";
  } else if constexpr (IsVector<T>::value) {
    out += '[';
    bool first = true;
    for (const auto& x : v) {
      if (!first) out += ',';
      first = false;
      AppendJsonOf(out, x);
    }
    out += ']';
  } else if constexpr (requires { AppendJson(out, v); }) {
    AppendJson(out, v);
  } else {
    // Reals, raw JSON, maps and records without a text writer: through the value.
    out += JsonOf(v).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

// Absent: an empty optional or pointer.
template <class T>
bool IsAbsent(const T& v) {
  if constexpr (IsOptional<T>::value || IsSharedPtr<T>::value) {
    return !v;
  } else {
    return false;
  }
}

// Absent, or the empty value of its kind.
template <class T>
bool IsEmptyValue(const T& v) {
  if constexpr (IsOptional<T>::value || IsSharedPtr<T>::value) {
    return !v || IsEmptyValue(*v);
  } else if constexpr (std::is_same_v<T, FlexibleInt>) {
    return v.Value == 0;
  } else if constexpr (std::is_same_v<T, Time>) {
    return v == Time{};
  } else if constexpr (std::is_arithmetic_v<T>) {
    return v == T{};
  } else if constexpr (requires { v.empty(); }) {
    return v.empty();
  } else {
    return false;
  }
}

// Text, numbers, bools, times, their optionals, JSONRaw and FlexibleInt have a column form
// of their own; any other value (a list, a nested record) is stored as its JSON text.
template <class T>
constexpr bool kNativeColumn = std::is_same_v<T, std::string> || std::is_arithmetic_v<T> || std::is_same_v<T, Time> ||
                               std::is_same_v<T, JSONRaw> || std::is_same_v<T, FlexibleInt>;
template <class T>
constexpr bool kNativeColumn<std::optional<T>> = kNativeColumn<T>;

template <class T>
db::Value ColumnOf(const T& v, unsigned flags) {
  if constexpr (!kNativeColumn<T>) {
    return JsonTextValue(v, (flags & kEmptyAsNull) != 0);
  } else if constexpr (std::is_same_v<T, JSONRaw>) {
    return v.ColumnValue();
  } else if constexpr (std::is_same_v<T, FlexibleInt>) {
    return v.Value;
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    return (flags & kBlankAsNull) ? NullIfBlank(v) : db::Value(v);
  } else if constexpr (std::is_arithmetic_v<T>) {
    return ((flags & kZeroAsNull) && v == T{}) ? db::Value() : db::Value(v);
  } else {
    return db::Value(v);
  }
}

template <class T>
void ReadColumn(const db::Row& r, int i, T& out) {
  if constexpr (!kNativeColumn<T>) {
    ReadJsonText(r, i, out);
  } else if constexpr (std::is_same_v<T, std::string>) {
    out = r.Text(i);
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    out = r.OptText(i);
  } else if constexpr (std::is_same_v<T, bool>) {
    out = r.Bool(i);
  } else if constexpr (std::is_same_v<T, std::optional<bool>>) {
    out = OptBool(r, i);
  } else if constexpr (std::is_integral_v<T>) {
    out = static_cast<T>(r.Int(i));
  } else if constexpr (std::is_same_v<T, std::optional<int64_t>>) {
    out = r.OptInt(i);
  } else if constexpr (std::is_floating_point_v<T>) {
    out = r.Real(i);
  } else if constexpr (std::is_same_v<T, std::optional<double>>) {
    out = r.OptReal(i);
  } else if constexpr (std::is_same_v<T, Time>) {
    out = r.TimeAt(i);
  } else if constexpr (std::is_same_v<T, std::optional<Time>>) {
    out = r.OptTime(i);
  } else if constexpr (std::is_same_v<T, JSONRaw>) {
    out = JSONRaw::FromColumn(r, i);
  } else {
    static_assert(std::is_same_v<T, FlexibleInt>);
    out = FlexibleInt::FromColumn(r, i);
  }
}

// ---- fields ---------------------------------------------------------------------------

// One field of record R. Plain data with function pointers, so a field list is a table that
// can be read top to bottom.
template <class R>
struct Field {
  const char* column = nullptr;  // nullptr: not stored
  const char* key = nullptr;     // nullptr: not in JSON
  unsigned flags = 0;
  db::Value (*toColumn)(const R&, unsigned) = nullptr;
  void (*fromColumn)(const db::Row&, int, R&) = nullptr;
  void (*fill)(R&, Time now, unsigned) = nullptr;
  void (*writeJson)(Json&, const char*, const R&, unsigned) = nullptr;
  // The same as text: appends ',' (unless first) and "key":value, or nothing when left out.
  void (*appendJson)(std::string&, const char*, const R&, unsigned, bool& first) = nullptr;
  void (*readJson)(const Json&, const char*, R&) = nullptr;
  void (*custom)(Json&, const char*, const R&) = nullptr;  // a hand-written JSON writer
  // For the record test: compares the member of two records, and sets it to a distinctive
  // value of its kind (n tells fields apart); nullptr where the kind has neither.
  bool (*equal)(const R&, const R&) = nullptr;
  void (*sample)(R&, int n) = nullptr;
  // The column's declaration in its table: its SQL type and the rules of db::Table that
  // follow the column (Pk, NotNull, Default, Check, Index, References, ...).
  std::string sqlType;
  std::vector<std::function<void(db::Table&)>> columnRules;

  // The column's SQL type (text, integer, real, numeric, datetime, blob).
  Field Type(const char* type) const {
    Field f = *this;
    f.sqlType = type;
    return f;
  }
  Field Pk() const {
    return Rule([](db::Table& t) { t.Pk(); });
  }
  Field AutoIncrement() const {
    return Rule([](db::Table& t) { t.AutoIncrement(); });
  }
  Field NotNull() const {
    return Rule([](db::Table& t) { t.NotNull(); });
  }
  Field Default(std::string sqlLiteral) const {
    return Rule([v = std::move(sqlLiteral)](db::Table& t) { t.Default(v); });
  }
  Field Check(std::string expr) const {
    return Rule([e = std::move(expr)](db::Table& t) { t.Check(e); });
  }
  Field Check(std::string name, std::string expr) const {
    return Rule([n = std::move(name), e = std::move(expr)](db::Table& t) { t.Check(n, e); });
  }
  Field Index() const {
    return Rule([](db::Table& t) { t.Index(); });
  }
  Field UniqueIndex() const {
    return Rule([](db::Table& t) { t.UniqueIndex(); });
  }
  Field References(std::string relation, std::string refTable) const {
    return Rule([r = std::move(relation), t2 = std::move(refTable)](db::Table& t) { t.References(r, t2); });
  }

  // The same field, written to JSON by hand: write puts the value into j under key (or
  // leaves it out). For values worked out from other fields; reading stays as it was.
  Field WrittenBy(void (*write)(Json& j, const char* key, const R& o)) const {
    Field f = *this;
    f.writeJson = nullptr;
    f.appendJson = nullptr;
    f.custom = write;
    return f;
  }

  // The same field, read from JSON by hand: read looks at key in j (which may be absent).
  Field ReadBy(void (*read)(const Json& j, const char* key, R& o)) const {
    Field f = *this;
    f.readJson = read;
    return f;
  }

 private:
  Field Rule(std::function<void(db::Table&)> rule) const {
    Field f = *this;
    f.columnRules.push_back(std::move(rule));
    return f;
  }
};

// Whether two values can be compared (a list of records cannot; related records are
// compared through their own fields).
template <class T>
constexpr bool kComparable = std::equality_comparable<T> && !IsSharedPtr<T>::value;
template <class T>
constexpr bool kComparable<std::vector<T>> = kComparable<T>;
template <class T>
constexpr bool kComparable<std::optional<T>> = kComparable<T>;

template <class M>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
  using Record = R;
  using Type = T;
};

template <auto M>
using RecordOf = typename MemberOf<decltype(M)>::Record;
template <auto M>
using TypeOf = typename MemberOf<decltype(M)>::Type;

template <auto M>
void WriteMemberJson(Json& j, const char* key, const RecordOf<M>& o, unsigned flags) {
  const auto& v = o.*M;
  if ((flags & kOmitNull) && IsAbsent(v)) return;
  if ((flags & kOmitEmpty) && IsEmptyValue(v)) return;
  j[key] = JsonOf(v);
}

template <auto M>
void AppendMemberJson(std::string& out, const char* key, const RecordOf<M>& o, unsigned flags, bool& first) {
  const auto& v = o.*M;
  if ((flags & kOmitNull) && IsAbsent(v)) return;
  if ((flags & kOmitEmpty) && IsEmptyValue(v)) return;
  if (!first) out += ',';
  first = false;
  AppendJsonString(out, key);
  out += ':';
  AppendJsonOf(out, v);
}

template <class T>
void SampleValue(T& v, int n) {
  if constexpr (IsOptional<T>::value) {
    typename T::value_type x{};
    SampleValue(x, n);
    v = std::move(x);
  } else if constexpr (std::is_same_v<T, std::string>) {
    v = "v" + std::to_string(n);
  } else if constexpr (std::is_same_v<T, bool>) {
    v = !v;
  } else if constexpr (std::is_arithmetic_v<T>) {
    v = static_cast<T>(1000 + n) + static_cast<T>(std::is_floating_point_v<T> ? 0.5 : 0);
  } else if constexpr (std::is_same_v<T, Time>) {
    v = Time{} + std::chrono::seconds(1767225600 + n);
  } else if constexpr (std::is_same_v<T, JSONRaw>) {
    v = JSONRaw("{\"n\":" + std::to_string(n) + "}");
  } else if constexpr (std::is_same_v<T, FlexibleInt>) {
    v = 1000 + n;
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    v = {"v" + std::to_string(n), "w"};
  }
}

template <auto M>
void FillMember(RecordOf<M>& o, Time now, unsigned flags) {
  auto& v = o.*M;
  if constexpr (std::is_same_v<TypeOf<M>, std::string>) {
    if ((flags & kNewID) && v.empty()) v = NewUUID();
  } else if constexpr (std::is_same_v<TypeOf<M>, Time>) {
    if ((flags & kStamp) && v == Time{}) v = now;
  }
}

// R is the record the field belongs to: the member's own class, or a record that extends it
// (a request body that adds keys to another's).
template <auto M, bool kStored, class R>
Field<R> MakeField(const char* column, const char* key, unsigned flags) {
  static_assert(std::is_base_of_v<RecordOf<M>, R>, "the member must belong to the record");
  Field<R> f;
  f.column = column;
  f.key = key;
  f.flags = flags;
  if constexpr (kStored) {
    f.toColumn = [](const R& o, unsigned fl) { return ColumnOf(o.*M, fl); };
    f.fromColumn = [](const db::Row& r, int i, R& o) { ReadColumn(r, i, o.*M); };
    if (flags & (kNewID | kStamp)) f.fill = [](R& o, Time now, unsigned fl) { FillMember<M>(o, now, fl); };
  }
  if (key && !(flags & (kSecret | kWriteOnly))) {
    f.writeJson = [](Json& j, const char* k, const R& o, unsigned fl) { WriteMemberJson<M>(j, k, o, fl); };
    f.appendJson = [](std::string& out, const char* k, const R& o, unsigned fl, bool& first) {
      AppendMemberJson<M>(out, k, o, fl, first);
    };
  }
  if (key && !(flags & (kSecret | kReadOnly))) f.readJson = [](const Json& j, const char* k, R& o) { ReadField(j, k, o.*M); };
  if constexpr (kComparable<TypeOf<M>>) f.equal = [](const R& a, const R& b) { return a.*M == b.*M; };
  if constexpr (kNativeColumn<TypeOf<M>> || std::is_same_v<TypeOf<M>, std::vector<std::string>>)
    f.sample = [](R& o, int n) { SampleValue(o.*M, n); };
  return f;
}

// A member stored in column `column` and sent as JSON key `key` (nullptr: not in JSON).
template <auto M, class R = RecordOf<M>>
Field<R> Col(const char* column, const char* key, unsigned flags = 0) {
  return MakeField<M, true, R>(column, key, flags);
}

// A member that exists only in JSON: related records, or values the record carries but no
// column of its table.
template <auto M, class R = RecordOf<M>>
Field<R> JsonKey(const char* key, unsigned flags = 0) {
  return MakeField<M, false, R>(nullptr, key, flags);
}

// ---- the record -----------------------------------------------------------------------

template <class R>
class Record {
 public:
  // table: the table the record is stored in, nullptr for a record that is only JSON.
  Record(const char* table, std::initializer_list<Field<R>> fields)
      : Record(table, std::vector<Field<R>>(fields)) {}
  // From a list put together in code (a record that extends another's fields).
  Record(const char* table, std::vector<Field<R>> fields) : table_(table ? table : ""), fields_(std::move(fields)) {
    std::string marks;
    for (const auto& f : fields_) {
      if (!f.column) continue;
      columnFields_.push_back(&f - fields_.data());
      if (!columns_.empty()) {
        columns_ += ", ";
        marks += ", ";
      }
      columns_ += f.column;
      marks += "?";
    }
    insert_ = "INSERT INTO " + table_ + " (" + columns_ + ") VALUES (" + marks + ")";
  }

  const std::string& Table() const { return table_; }

  // The table's declaration with every column in field order, each with its type and rules;
  // the caller adds the table's own foreign keys and indexes. A column without a type is a
  // mistake in the field list and throws.
  db::Table Declare() const {
    db::Table t(table_);
    for (size_t at : columnFields_) {
      const auto& f = fields_[at];
      if (f.sqlType.empty()) throw Error("column " + table_ + "." + f.column + " has no declared type");
      t.Col(f.column, f.sqlType);
      for (const auto& rule : f.columnRules) rule(t);
    }
    return t;
  }
  const std::vector<Field<R>>& Fields() const { return fields_; }
  // The select list: every column, in table order ("id, license_id, ...").
  const std::string& Columns() const { return columns_; }
  int ColumnCount() const { return static_cast<int>(columnFields_.size()); }
  // "INSERT INTO <table> (<Columns()>) VALUES (?, ...)", for Params().
  const std::string& Insert() const { return insert_; }

  // "UPDATE <table> SET <every column but the first> = ? WHERE <first column> = ?", for
  // UpdateParams().
  std::string Update() const {
    std::string sql = "UPDATE " + table_ + " SET ";
    for (size_t i = 1; i < columnFields_.size(); ++i) {
      if (i > 1) sql += ", ";
      sql += std::string(fields_[columnFields_[i]].column) + " = ?";
    }
    return sql + " WHERE " + fields_[columnFields_[0]].column + " = ?";
  }

  // Reads the Columns() values starting at column `offset`; a row too short for them throws.
  R FromRow(const db::Row& r, int offset = 0) const {
    if (r.Count() < offset + ColumnCount())
      throw Error("a " + table_ + " row needs " + std::to_string(ColumnCount()) + " columns from " +
                  std::to_string(offset));
    R o;
    int i = offset;
    for (size_t at : columnFields_) {
      const auto& f = fields_[at];
      f.fromColumn(r, i++, o);
    }
    return o;
  }

  // Reads the columns by their names, wherever the query put them.
  R FromRowByName(const db::Row& r) const {
    R o;
    for (size_t at : columnFields_) {
      const auto& f = fields_[at];
      f.fromColumn(r, r.Col(f.column), o);
    }
    return o;
  }

  // The values for Columns(), in order; fills an empty new-ID field with a UUID and zero
  // stamped times with `now`, on o itself.
  db::Params Params(R& o, Time now) const {
    db::Params p;
    p.reserve(columnFields_.size());
    for (size_t at : columnFields_) {
      const auto& f = fields_[at];
      if (f.fill) f.fill(o, now, f.flags);
      p.push_back(f.toColumn(o, f.flags));
    }
    return p;
  }

  // The values for Update(): every column but the first, then the first.
  db::Params UpdateParams(const R& o) const {
    db::Params p;
    p.reserve(columnFields_.size());
    for (size_t i = 1; i < columnFields_.size(); ++i) {
      const auto& f = fields_[columnFields_[i]];
      p.push_back(f.toColumn(o, f.flags));
    }
    const auto& first = fields_[columnFields_[0]];
    p.push_back(first.toColumn(o, first.flags));
    return p;
  }

  Json ToJson(const R& o) const {
    Json j = Json::object();
    for (const auto& f : fields_) {
      if (f.writeJson) f.writeJson(j, f.key, o, f.flags);
      else if (f.custom) f.custom(j, f.key, o);
    }
    return j;
  }

  // The text of ToJson(o).dump() of the server's answers, written field by field without the
  // value in between (a list of thousands of records answered as it is read).
  void AppendJson(std::string& out, const R& o) const {
    out += '{';
    bool first = true;
    for (const auto& f : fields_) {
      if (f.appendJson) {
        f.appendJson(out, f.key, o, f.flags, first);
      } else if (f.custom) {
        Json j = Json::object();
        f.custom(j, f.key, o);
        for (const auto& [key, value] : j.items()) {
          if (!first) out += ',';
          first = false;
          AppendJsonString(out, key);
          out += ':';
          out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
        }
      }
    }
    out += '}';
  }

  // Absent keys keep the record's values; anything but an object or null is an error.
  void ReadJson(const Json& j, R& o) const {
    if (!IsJsonObject(j)) return;
    for (const auto& f : fields_) {
      if (f.readJson) f.readJson(j, f.key, o);
    }
  }

  // Whether every field with a column or a JSON key holds the same value in a and b.
  bool Equal(const R& a, const R& b) const {
    for (const auto& f : fields_) {
      if (f.equal && !f.equal(a, b)) return false;
    }
    return true;
  }

 private:
  std::string table_;
  std::vector<Field<R>> fields_;
  std::vector<size_t> columnFields_;
  std::string columns_;
  std::string insert_;
};

}  // namespace pos::model
