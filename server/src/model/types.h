#pragma once
// What every record file of model/ offers, for a record X stored in a table:
//   XTable()            the table declaration the migration applies: XRecord()'s columns
//                       (Record::Declare) with the table's foreign keys and indexes
//   XRecord()           the record's fields, declared once (model/record.h); everything
//                       below is derived from it
//   kXColumns           the select list, every column in table order ("id, license_id, ...")
//   kXColumnCount       its length, the offset of a second record read from the same row
//                       (the record test holds it to XRecord())
//   kXInsert            "INSERT INTO <table> (<kXColumns>) VALUES (?, ...)"
//   XFromRow(r, off)    reads the kXColumns values starting at column off
//   XParams(x, now)     the values for kXColumns, in order; fills an empty text ID with a
//                       new UUID and zero CreatedAt/UpdatedAt with now (the writer's clock),
//                       on x itself (repositories set UpdatedAt themselves on updates)
//   ToJson(x)           the JSON form: keys in record order, empty values left out where the
//                       record says so, unsent columns never written, related records only
//                       when loaded (a null pointer, an empty list or nullopt means not loaded)
//   XFromJson(j)        reads the JSON form; absent keys keep the defaults, null clears
//                       optional fields; ReadJson(j, x) does the same onto an existing record
// Values are stored as given: a false or 0 that the caller set is written as such, and a
// column default shows only as the record's default member value.
//
// This file: the two column types that records share, FlexibleInt (an integer that
// tolerates text in JSON) and JSONRaw (a column that holds one JSON value as bytes).
#include <cstdint>
#include <string>
#include <string_view>

#include "db/sqlite.h"
#include "util/json.h"

namespace pos::model {

// A record's declared fields (model/record.h); each record file offers <X>Record().
template <class R>
class Record;

// A 64-bit integer that JSON may carry as a number or as a numeric string.
struct FlexibleInt {
  int64_t Value = 0;

  FlexibleInt() = default;
  FlexibleInt(int64_t v) : Value(v) {}  // NOLINT: used like the integer it holds
  operator int64_t() const { return Value; }

  // Reads the raw JSON text of one value. Empty input leaves the value unchanged; null
  // gives 0; an integer number gives its value; a string must be empty (0) or a decimal
  // integer with an optional sign. Anything else throws with the texts callers show.
  void UnmarshalJSON(std::string_view raw);
  // The same rules for a value that is already parsed.
  void FromJson(const Json& v);
  Json ToJson() const { return Value; }

  // NULL gives 0, an integer its value, text or bytes their decimal value; other kinds throw.
  static FlexibleInt FromColumn(const db::Row& r, int i);
  db::Value ColumnValue() const { return Value; }
};

// One JSON value kept as its bytes. Empty bytes stand for the empty object.
struct JSONRaw {
  std::string Bytes;

  JSONRaw() = default;
  explicit JSONRaw(std::string bytes) : Bytes(std::move(bytes)) {}
  bool empty() const { return Bytes.empty(); }

  // NULL reads as "{}"; text and bytes as they are; numbers throw
  // "JSONRaw: unsupported Scan type <kind>".
  static JSONRaw FromColumn(const db::Row& r, int i);
  // Written as bytes (BLOB); the empty value as "{}".
  db::Value ColumnValue() const;

  // The JSON value it holds ({} when empty), white space removed; throws when the
  // stored bytes are not valid JSON.
  Json ToJson() const;
  // Keeps the text of a received value unchanged (so null becomes "null"); empty input
  // gives "{}".
  static JSONRaw FromRawJson(std::string_view raw);
  static JSONRaw FromJson(const Json& v) { return JSONRaw(v.dump()); }

  bool operator==(const JSONRaw&) const = default;
};

// "a.x, a.y" from "x, y": a record's select list (k<Record>Columns) for a join under a
// table alias; read the second record of a row with <Record>FromRow(r, k<First>ColumnCount).
std::string QualifiedColumns(std::string_view columns, std::string_view alias);

}  // namespace pos::model
