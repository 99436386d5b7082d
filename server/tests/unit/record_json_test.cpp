// Records as JSON (key order, omitted and unsent keys, derived amounts, tolerant
// reading), the two shared column types, and the caller-ID phone rules.
#include <gtest/gtest.h>

#include <climits>

#include "db/migrate.h"
#include "model/callerid.h"
#include "model/cloud.h"
#include "model/customer.h"
#include "model/kitchen.h"
#include "model/kitchen_requests.h"
#include "model/mobile_helper.h"
#include "model/order.h"
#include "model/staff.h"
#include "model/types.h"
#include "test_server.h"
#include "util/checked.h"

namespace pos::model {
namespace {

// Names come back in the object's own iteration order, so comparing the result with a literal list
// checks sequence as well as presence. The lists expected below are not alphabetical, so a Json
// type that sorted its keys would fail them.
std::vector<std::string> Keys(const Json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

// Sets just the fields an open, unpaid counter order needs. Tax method, amounts, customer, items
// and payments stay at their defaults, and the key test relies on that to see how relations that
// are not loaded are written.
Order SampleOrder() {
  Order o;
  o.ID = "o1";
  o.OrderNumber = 12;
  o.OrderType = "pickup";
  o.OrderChannel = "pos";
  o.OrderContext = "counter";
  o.Status = "open";
  o.PaymentStatus = "unpaid";
  o.LicenseID = 9;
  o.ShiftID = "sh";
  o.OpenedByUserID = "s1";
  o.StartTime = o.CreatedAt = o.UpdatedAt = Now();
  return o;
}

TEST(OrderJson, KeysInOrderWithEmptyValuesLeftOutAndInternalsNotSent) {
  Order o = SampleOrder();
  // These three hold a value, but an empty one: "", 0 and false. None of their keys is in the
  // expected list, so setting a field is not enough to have it sent.
  o.TableID = "";
  o.GuestCount = 0;
  o.RoundingApplied = false;
  // From here the values are not empty, so their absence from the output shows that the keys
  // themselves are held back, whatever they contain.
  o.CreationDeviceID = "dev";
  o.CreationIdempotencyKey = "key";
  o.DeletedAt = Now();
  o.ExpectedGrandTotal = 10;
  o.SkipKOT = true;
  Json j = ToJson(o);
  const std::vector<std::string> want = {
      "id", "orderNumber", "tokenNumber", "tokenId", "businessDate", "customerId", "orderType", "orderChannel",
      "orderContext", "status", "paymentStatus", "taxMethod", "roundingUnit", "taxAmount", "discountAmount",
      "roundingAmount", "deliveryFee", "subtotalAmount", "grandTotal", "refundStatus", "refundedAmount",
      "netTotalAmount", "paidAmount", "balanceAmount", "changeAmount", "startTime", "endTime", "licenseId",
      "shiftId", "revision", "openedByUserId", "closedByUserId", "createdAt", "updatedAt", "items", "payments",
      "subtotalExTaxAmount"};
  EXPECT_EQ(Keys(j), want);
  // A null customer or end time keeps its key, unlike the table and guest count above, so a reader
  // can count on finding these keys.
  EXPECT_TRUE(j["customerId"].is_null());
  EXPECT_TRUE(j["endTime"].is_null());
  EXPECT_TRUE(j["items"].is_null()) << "not loaded";
  EXPECT_TRUE(j["payments"].is_null());
  EXPECT_EQ(j["refundStatus"], "none");
  EXPECT_EQ(j["revision"], 1);
  EXPECT_EQ(j["licenseId"], 9);

  // Loaded relations appear where the record places them; empty lists stay out.
  o.Customer = std::make_shared<Customer>();
  o.Customer->Name = "Ann";
  // A loaded but empty list is written as [] where the unset one above gave null. That difference
  // is how a client tells "no items" from "items not loaded".
  o.Items = std::vector<OrderItem>{};
  o.Payments = std::vector<Payment>{};
  j = ToJson(o);
  EXPECT_EQ(j["customer"]["name"], "Ann");
  EXPECT_EQ(j["items"], Json::array());
  // Refunds and table were not set on this order. Unlike items and payments, they then have no key
  // at all instead of a null.
  EXPECT_FALSE(j.contains("refunds"));
  EXPECT_FALSE(j.contains("table"));
}

// With no usable stored method, the amounts decide. If subtotal - discounts + rounding + fee
// equals the grand total, the tax is already inside: 1050 - 0 + 0 + 0 = 1050 gives "inclusive" and
// 1050 - 50 = 1000 before tax. An untaxed order also balances this way but is reported as
// "exclusive".
TEST(OrderJson, TaxMethodAndDerivedAmounts) {
  struct Case {
    const char* what;
    // Only the exact lower-case spelling counts as stored; "Inclusive" is treated like an empty
    // value, and its two rows end with different methods because their amounts differ.
    std::string stored;
    // Inputs in minor detail: discount belongs to the order and itemDiscount to its one item. Both
    // reduce the total, as in 1100 - 20 - 80 = 1000. In the last row, 1000 - 5 + 100 = 1095
    // matches the grand total, so the tax is inside and 1000 - 40 = 960 is left.
    int64_t subtotal, tax, discount, itemDiscount, rounding, fee, grand, itemTotal, itemTax;
    const char* method;
    // The item follows the order's method. Inclusive, a stored 1050 is shown as 1050 with a
    // subtotal of 1050 - 50 = 1000; exclusive, a stored 1000 is the subtotal and the total shown
    // is 1000 + 50 = 1050.
    int64_t subtotalExTax, itemSubtotal, itemTotalShown;
  } cases[] = {
      {"tax inside the total", "", 1050, 50, 0, 0, 0, 0, 1050, 1050, 50, "inclusive", 1000, 1000, 1050},
      {"stored exclusive", "exclusive", 1000, 50, 0, 0, 0, 0, 1050, 1000, 50, "exclusive", 1000, 1000, 1050},
      {"capitalised is not a stored method", "Inclusive", 1000, 50, 0, 0, 0, 0, 1050, 1000, 50, "exclusive", 1000,
       1000, 1050},
      {"capitalised, amounts decide", "Inclusive", 1050, 50, 0, 0, 0, 0, 1050, 1050, 50, "inclusive", 1000, 1000,
       1050},
      {"untaxed", "", 1000, 0, 0, 0, 0, 0, 1000, 1000, 0, "exclusive", 1000, 1000, 1000},
      {"loaded item discounts count", "", 1100, 50, 20, 80, 0, 0, 1000, 1100, 50, "inclusive", 1050, 1050, 1100},
      {"rounding and fee count", "", 1000, 40, 0, 0, -5, 100, 1095, 1000, 40, "inclusive", 960, 960, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Order o = SampleOrder();
    o.TaxMethod = c.stored;
    o.SubtotalAmount = c.subtotal;
    o.TaxAmount = c.tax;
    o.DiscountAmount = c.discount;
    o.RoundingAmount = c.rounding;
    o.DeliveryFee = c.fee;
    o.GrandTotal = c.grand;
    OrderItem it;
    it.Total = c.itemTotal;
    it.TaxAmount = c.itemTax;
    it.DiscountAmount = c.itemDiscount;
    // The list must be loaded for the item's discount to be seen. Without it, the 1100 row would
    // compare 1100 - 20 = 1080 with a grand total of 1000 and no longer balance.
    o.Items = std::vector<OrderItem>{it};
    Json j = ToJson(o);
    EXPECT_EQ(j["taxMethod"], c.method);
    EXPECT_EQ(j["subtotalExTaxAmount"], c.subtotalExTax);
    EXPECT_EQ(j["items"][0]["subtotalAmount"], c.itemSubtotal);
    EXPECT_EQ(j["items"][0]["totalAmount"], c.itemTotalShown);
    EXPECT_EQ(o.TaxMethod, c.stored) << "the order itself is not changed";
    // The total sent for an item is worked out while writing. The stored field keeps its 0, so
    // code that reads the record directly must not expect the derived figure there.
    EXPECT_EQ(o.Items->front().TotalAmount, 0);
  }
}

TEST(OrderJson, DerivedAmountsThatOverflowAreErrors) {
  Order o = SampleOrder();
  o.TaxMethod = "exclusive";
  OrderItem it;
  // Under the exclusive method the item's shown total is Total + TaxAmount, here INT64_MAX + 1. It
  // has to throw, since a wrapped sum would go out as a large negative price.
  it.Total = INT64_MAX;
  it.TaxAmount = 1;
  o.Items = std::vector<OrderItem>{it};
  EXPECT_THROW(ToJson(o), OverflowError);
  // Dropping the items leaves the order's own figure as the one that can fail: the inclusive
  // subtotal before tax is INT64_MIN - 1, which overflows at the other end of the range.
  o.Items.reset();
  o.TaxMethod = "inclusive";
  o.SubtotalAmount = INT64_MIN;
  o.TaxAmount = 1;
  EXPECT_THROW(ToJson(o), OverflowError);
}

TEST(RecordJson, SecretsAndAccountKeysAreNotSent) {
  Staff s;
  s.Name = "Ann";
  s.Password = "secret";
  s.Pin = "1234";
  // Permissions is left out because it is empty, while the password and PIN above are left out
  // although they hold values. The two checks cover different rules.
  s.Permissions = "";
  Json js = ToJson(s);
  EXPECT_FALSE(js.contains("password"));
  EXPECT_FALSE(js.contains("pin"));
  EXPECT_FALSE(js.contains("permissions")) << "omitted when empty";
  EXPECT_FALSE(js.contains("deletedAt"));

  KitchenDisplayDevice d;
  d.TokenHash = "h";
  d.LicenseID = 3;
  d.Online = true;
  // Comparing the whole key list, not just looking for tokenHash and licenseId, means that a field
  // newly added to the output fails here until someone decides it may be sent.
  EXPECT_EQ(Keys(ToJson(d)),
            (std::vector<std::string>{"id", "stationId", "name", "createdAt", "online"}));

  mobilehelper::Message m;
  m.LicenseID = 3;
  m.ContentHash = "h";
  EXPECT_EQ(Keys(ToJson(m)), (std::vector<std::string>{"id", "adapterId", "messageId", "packageName", "conversation",
                                                         "sender", "text", "isGroup", "occurredAt", "receivedAt"}));
}

TEST(RecordJson, KeysThatDifferFromTheFieldNames) {
  Customer c;
  c.CustomerCode = "C-7";
  // A negative balance has to pass through with its sign; it is neither clamped to zero nor left
  // out.
  c.Balance = -250;
  Json jc = ToJson(c);
  EXPECT_EQ(jc["customerId"], "C-7") << "the shop's own customer code";
  EXPECT_EQ(jc["balance"], -250);
  EXPECT_EQ(jc["customerType"], "regular");

  // This record and the mutation below use capitalised keys such as "OrderID", unlike the
  // camelCase of the other records. Bringing them into line would break whoever reads the present
  // names.
  KOTOrderState st;
  EXPECT_EQ(Keys(ToJson(st)), (std::vector<std::string>{"ID", "LicenseID", "OrderID", "Revision", "Destinations",
                                                         "UnroutedKeys", "CreatedAt", "UpdatedAt"}));
  EXPECT_EQ(Keys(ToJson(CompanionOrderMutation{})).back(), "CreatedAt");

  callerid::Call call;
  call.Phone = "";
  Json jcall = ToJson(call);
  EXPECT_FALSE(jcall.contains("licenseId"));
  EXPECT_FALSE(jcall.contains("phone")) << "left out when empty";
  EXPECT_FALSE(jcall.contains("customerId")) << "left out when null";
  // For this optional field, null drops the key but "" is written. That is the opposite of the
  // order's table, whose empty string is left out, so the rule belongs to each field and not to
  // the type.
  call.CustomerID = "";
  EXPECT_EQ(ToJson(call)["customerId"], "") << "an empty identifier is not null";
}

TEST(RecordJson, ReadingKeepsDefaultsClearsOnNullAndNamesBadKeys) {
  // The body mixes the accepted forms: the license number as a string at the top and as a number
  // inside the item, an explicit null, and a time with an offset.
  Order o = OrderFromJson(Json::parse(R"({
    "licenseId": "42", "orderNumber": 5, "customerId": null, "tableId": "t1", "guestCount": 0,
    "items": [{"productId": "p", "quantity": 2, "licenseId": 42, "addons": [{"addonId": "a"}]}],
    "customer": {"name": "Ann"}, "startTime": "2026-03-01T10:00:00+04:00"})"));
  EXPECT_EQ(o.LicenseID, 42);
  EXPECT_EQ(o.OrderNumber, 5);
  EXPECT_FALSE(o.CustomerID.has_value());
  EXPECT_EQ(o.TableID, "t1");
  EXPECT_EQ(o.GuestCount, std::optional<int64_t>(0)) << "a given 0 is kept";
  EXPECT_EQ(o.Revision, 1) << "left out: the default";
  EXPECT_EQ(o.RefundStatus, "none");
  ASSERT_TRUE(o.Items.has_value());
  ASSERT_EQ(o.Items->size(), 1u);
  EXPECT_EQ((*o.Items)[0].Quantity, 2);
  // The addon gave no quantity and gets 1, so defaults are applied at each level of nesting, not
  // only on the order.
  EXPECT_EQ((*o.Items)[0].Addons.at(0).Quantity, 1) << "default of a nested record";
  ASSERT_TRUE(o.Customer);
  EXPECT_EQ(o.Customer->Name, "Ann");
  // The offset is taken into account when reading: 10:00 at +04:00 is 06:00 UTC.
  EXPECT_EQ(FormatRFC3339UTCSeconds(o.StartTime), "2026-03-01T06:00:00Z");
  EXPECT_FALSE(o.Payments.has_value());

  struct Bad {
    const char* body;
    // The message names the innermost key alone: a bad price inside the items list is reported as
    // "price", with no path or index.
    const char* message;
  } bad[] = {
      {R"({"orderNumber": "5"})", "invalid value for \"orderNumber\": expected an integer"},
      {R"({"orderNumber": 1.5})", "invalid value for \"orderNumber\": expected an integer"},
      {R"({"items": {}})", "invalid value for \"items\": expected a list"},
      {R"({"items": [{"price": true}]})", "invalid value for \"price\": expected an integer"},
      {R"({"startTime": "yesterday"})", "invalid value for \"startTime\": expected an RFC 3339 time"},
      {R"({"licenseId": "4x"})", "flexibleInt: cannot convert string \"4x\" to int: parsing \"4x\": invalid syntax"},
  };
  for (const auto& b : bad) {
    try {
      OrderFromJson(Json::parse(b.body));
      // Reached only when reading did not throw. Without this line, a body that was wrongly
      // accepted would let its case pass unnoticed.
      ADD_FAILURE() << b.body;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), b.message);
    }
  }
}

TEST(RecordJson, KitchenRequestsTellAbsentKeysFromEmptyValues) {
  UpdateKitchenRoutingRuleRequest upd;
  // An update must be able to set something to empty, so "", [] and false arrive as present
  // values. Only a missing key or a null leaves the optional unset.
  ReadJson(Json::parse(R"({"productId": "", "categoryIds": [], "excluded": false, "priority": null})"), upd);
  EXPECT_EQ(upd.ProductID, std::optional<std::string>(""));
  EXPECT_EQ(upd.CategoryIDs, std::optional<std::vector<std::string>>(std::vector<std::string>{}));
  EXPECT_EQ(upd.Excluded, std::optional<bool>(false));
  EXPECT_FALSE(upd.Priority.has_value()) << "null counts as absent";
  EXPECT_FALSE(upd.StationID.has_value());
  EXPECT_FALSE(upd.IsActive.has_value());

  // These fields are plain, not optional, so a missing limit reads as 0 and cannot be told from a
  // limit given as 0. Code that uses the request has to give 0 its meaning.
  ClaimKOTJobsRequest claim;
  ReadJson(Json::parse(R"({"workerId": "w"})"), claim);
  EXPECT_EQ(claim.WorkerID, "w");
  EXPECT_TRUE(claim.PrinterIDs.empty());
  EXPECT_EQ(claim.Limit, 0);

  CreateKitchenStationRequest create;
  ReadJson(Json::parse(R"({"description": "hot line"})"), create);
  // Reading does not insist on a name. A missing one arrives as "", so a required name has to be
  // checked after this step.
  EXPECT_EQ(create.Name, "");
  EXPECT_EQ(create.Description, std::optional<std::string>("hot line"));
  EXPECT_FALSE(create.DisplayOrder.has_value());
}

// A string written as text as it is read gives the bytes the JSON library writes for it: the
// short escapes, \u00XX for other control characters, DEL and UTF-8 as they are, and the
// replacement character for every kind of byte sequence that is not UTF-8.
TEST(RecordJson, StringTextIsTheLibrarysText) {
  // The row with control characters passes its length, 7, because it starts with a NUL byte; built
  // from the bare literal, the string would end there and test nothing.
  const std::string cases[] = {
      "",
      "plain text",
      "quote \" backslash \\ slash /",
      "\b\f\n\r\t",
      std::string("\x00\x01\x1f end", 7),
      "\x7f del",
      "Café ☕ «Spécial» — حلويات 日本語 🍮",
      "\xff",              // never a UTF-8 byte
      "a\x80z",            // a continuation byte alone
      "\xc3",              // cut short at the end
      "\xc3(",             // cut short by an ASCII byte
      "\xc0\xaf",          // overlong "/"
      "\xe0\x80\xaf",      // overlong, three bytes
      "\xed\xa0\x80",      // a surrogate
      "\xf4\x90\x80\x80",  // past U+10FFFF
      "\xf0\x9f\x8d",      // a four-byte sequence cut short
      "ok \xf0\x9f\x8d\xae then \x01 and \xfe",
  };
  for (const auto& s : cases) {
    std::string text;
    AppendJsonString(text, s);
    // The arguments ask for no indentation, UTF-8 left unescaped, and bad bytes replaced. With the
    // library's default handler, dump would throw on the invalid rows instead of giving a text to
    // compare with.
    EXPECT_EQ(text, Json(s).dump(-1, ' ', false, Json::error_handler_t::replace)) << testing::PrintToString(s);
  }
}

TEST(FlexibleIntTest, FromJson) {
  struct Case {
    const char* raw;
    int64_t want;
    // Null means that the input must be accepted; otherwise this is the full message expected, and
    // the row's want is not looked at.
    const char* error;
  } cases[] = {
      {"7", 7, nullptr},
      {R"("7")", 7, nullptr},
      {R"("-3")", -3, nullptr},
      {R"("")", 0, nullptr},
      {"null", 0, nullptr},
      {"", 5, nullptr},  // empty input leaves the value
      {"-9223372036854775808", INT64_MIN, nullptr},
      {R"("7a")", 0, "flexibleInt: cannot convert string \"7a\" to int: parsing \"7a\": invalid syntax"},
      {R"("99999999999999999999")", 0,
       "flexibleInt: cannot convert string \"99999999999999999999\" to int: parsing \"99999999999999999999\": value "
       "out of range"},
      {"7.5", 0, "flexibleInt: cannot unmarshal 7.5 into int or string"},
      {"true", 0, "flexibleInt: cannot unmarshal true into int or string"},
      {"[1]", 0, "flexibleInt: cannot unmarshal [1] into int or string"},
  };
  for (const auto& c : cases) {
    // Starting from 5 and not 0 separates the two outcomes: null and the string "" set the value
    // to 0, while empty input leaves the 5 in place.
    FlexibleInt v(5);
    if (c.error) {
      try {
        v.UnmarshalJSON(c.raw);
        ADD_FAILURE() << c.raw;
      } catch (const Error& e) {
        EXPECT_STREQ(e.what(), c.error);
      }
    } else {
      v.UnmarshalJSON(c.raw);
      EXPECT_EQ(v.Value, c.want) << c.raw;
    }
  }
  EXPECT_EQ(FlexibleInt(7).ToJson().dump(), "7") << "written as a plain number";
}

// Gives each test a new database file in its own temporary directory, so a table created by one
// test is not seen by another.
class ColumnTypesTest : public ::testing::Test {
 protected:
  void SetUp() override { db = db::Database::Open((dir.path() / "pos.db").string()); }
  // Reads one value of the given SQL literal through fn.
  template <class F>
  void Read(const std::string& literal, F fn) {
    // The literal is pasted into the statement as SQL, so the caller chooses the column's storage
    // type: '12' gives text, X'7B7D' a blob, 3 an integer. A SELECT without FROM gives exactly one
    // row, so the checks inside fn do run.
    db->QueryRow("SELECT " + literal, {}, [&](const db::Row& r) { fn(r); });
  }
  // Declared before db on purpose or not, the order matters: members are destroyed in reverse, so
  // the database handle is released while the directory object still exists.
  test::TempDir dir;
  std::shared_ptr<db::Database> db;
};

// Text and blob columns are parsed as numbers and NULL becomes 0, but a real such as 1.5 is
// refused, not truncated. The parse error here lacks the "flexibleInt:" prefix that the JSON path
// adds.
TEST_F(ColumnTypesTest, FlexibleIntFromColumns) {
  struct Case {
    const char* literal;
    int64_t want;
    const char* error;
  } cases[] = {
      {"NULL", 0, nullptr},
      {"9", 9, nullptr},
      {"'12'", 12, nullptr},
      {"CAST('-4' AS BLOB)", -4, nullptr},
      {"'x'", 0, "parsing \"x\": invalid syntax"},
      {"1.5", 0, "failed to scan FlexibleInt: 1.5"},
  };
  for (const auto& c : cases)
    Read(c.literal, [&](const db::Row& r) {
      if (c.error) {
        try {
          FlexibleInt::FromColumn(r, 0);
          ADD_FAILURE() << c.literal;
        } catch (const Error& e) {
          EXPECT_STREQ(e.what(), c.error);
        }
      } else {
        EXPECT_EQ(FlexibleInt::FromColumn(r, 0).Value, c.want) << c.literal;
      }
    });
}

TEST_F(ColumnTypesTest, JSONRawColumnsAndJson) {
  Read("NULL", [](const db::Row& r) { EXPECT_EQ(JSONRaw::FromColumn(r, 0).Bytes, "{}"); });
  Read("'[1, 2]'", [](const db::Row& r) { EXPECT_EQ(JSONRaw::FromColumn(r, 0).Bytes, "[1, 2]"); });
  // The hex literal is the two bytes { and }, which shows that blobs are read byte for byte, as
  // text is.
  Read("X'7B7D'", [](const db::Row& r) { EXPECT_EQ(JSONRaw::FromColumn(r, 0).Bytes, "{}"); });
  Read("3", [](const db::Row& r) {
    // The inner catch checks the message and rethrows, so that the outer macro can check the type.
    // Without the rethrow, EXPECT_THROW would see no exception and fail.
    EXPECT_THROW(
        {
          try {
            JSONRaw::FromColumn(r, 0);
          } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "JSONRaw: unsupported Scan type int64");
            throw;
          }
        },
        Error);
  });

  db->Exec("CREATE TABLE t (v json)");
  db->Exec("INSERT INTO t VALUES (?)", {JSONRaw().ColumnValue()});
  // Checks the stored type as well as the content: the default value is bound as a blob, and the
  // column's declared type "json" does not make SQLite convert it.
  EXPECT_EQ(db->QueryText("SELECT typeof(v) || ':' || CAST(v AS TEXT) FROM t"), "blob:{}");

  // A received object is written back with the same content, white space removed.
  JSONRaw received = JSONRaw::FromRawJson(R"({ "b" : [1, 2.5, "x"], "a" : {} })");
  // "b" still comes before "a", so the sender's key order survives the round trip.
  EXPECT_EQ(received.ToJson().dump(), R"({"b":[1,2.5,"x"],"a":{}})");
  EXPECT_EQ(JSONRaw::FromRawJson("").Bytes, "{}");
  // A JSON null is kept as the text "null", whereas empty input and a NULL column become "{}".
  // Readers of these bytes cannot assume an object.
  EXPECT_EQ(JSONRaw::FromJson(Json(nullptr)).Bytes, "null");
  EXPECT_EQ(JSONRaw().ToJson(), Json::object());
  EXPECT_THROW(JSONRaw("{oops").ToJson(), Error);

  AuditLog log;
  log.Metadata = JSONRaw(R"({"query": {"page": "2"}})");
  // Metadata is written as a nested object. If it went out as a quoted string, looking up "query"
  // inside it would fail.
  EXPECT_EQ(ToJson(log)["metadata"]["query"]["page"], "2");
}

// Separators and spaces are dropped and other digit forms become ASCII. A plus is accepted only in
// front, and any letter empties the whole result, so "050 12a" gives "" and not "05012".
TEST(CallerIDPhone, CompactPhone) {
  struct Case {
    // Some literals are split in two because a hex escape takes in all the hex digits after it:
    // written together, \xA0 followed by 50 would be read as one oversized escape.
    const char* dialled;
    const char* want;
  } cases[] = {
      {"(050) 123-45.67/8", "05012345678"},
      {"\xD9\xA0\xD9\xA5\xD9\xA0 \xD9\xA1\xD9\xA2\xD9\xA3", "050123"},  // Arabic-Indic digits
      {"\xDB\xB0\xDB\xB5", "05"},                                      // extended Arabic-Indic
      {"\xEF\xBC\x90\xEF\xBC\x99", "09"},                              // fullwidth
      {"+971\xC2\xA0" "50\xE2\x80\xAF" "1234567", "+971501234567"},     // no-break spaces
      {"\t+971\r\n", "+971"},
      {"++971", ""},
      {"050+123", ""},
      {"050 12a", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(callerid::CompactPhone(c.dialled), c.want) << c.dialled;
}

TEST(CallerIDPhone, PhoneKeysAndRegions) {
  // The canonical form needs a number that is valid for its region, or one with a full country
  // code; otherwise it is empty. The key is more lenient and falls back to the compact form if its
  // digit count is acceptable: 7 digits pass, 6 and 16 do not.
  struct Case {
    const char* dialled;
    const char* region;
    const char* canonical;
    const char* key;
  } cases[] = {
      {"050 123 4567", "AE", "+971501234567", "+971501234567"},
      {"00971 50 123 4567", "AE", "+971501234567", "+971501234567"},
      {"+971501234567", "", "+971501234567", "+971501234567"},
      {"\xD9\xA0\xD9\xA5\xD9\xA0\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4\xD9\xA5\xD9\xA6\xD9\xA7", "AE",
       "+971501234567", "+971501234567"},
      {"1234567", "AE", "", "1234567"},              // not valid for the region: the compact form
      {"00123456789", "AE", "", "+123456789"},       // leading 00 read as +
      {"123456", "AE", "", ""},                      // 6 digits
      {"1234567890123456", "AE", "", ""},            // 16 digits
      {"050 123 4567", "", "", "0501234567"},        // no region: only the compact form
      {"call me", "AE", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(callerid::CanonicalPhone(c.dialled, c.region), c.canonical) << c.dialled;
    // For "050 123 4567" the region decides the key: "+971501234567" with AE but "0501234567" with
    // none. Keys made with different region settings therefore do not match each other.
    EXPECT_EQ(callerid::RecognizedPhoneKey(c.dialled, c.region), c.key) << c.dialled;
  }
  struct Region {
    const char* country;
    const char* want;
  } regions[] = {{"uae", "AE"}, {" KSA ", "SA"}, {"Saudi Arabia", "SA"}, {"oman", "OM"}, {"EG", "EG"},
                 {" eg ", "EG"}, {"", ""}, {"Bahrain", "BH"}};
  // Surrounding spaces and letter case are ignored, names and common short forms map to a
  // two-letter code, and an empty country stays empty.
  for (const auto& r : regions) EXPECT_EQ(callerid::callerIDRegion(r.country), r.want) << r.country;
}

// Adds nothing to the fixture; it reuses the database set-up while the phone tests report under a
// name of their own.
class CallerIDPhoneKeyTest : public ColumnTypesTest {};

TEST_F(CallerIDPhoneKeyTest, SqlKeyIsTheLastSevenCompactCharacters) {
  // The SQL fragment refers to a column called phone, so the subquery supplies one from the bound
  // value and no customers table is needed.
  const std::string sql = "SELECT " + callerid::CustomerPhoneKeySQL() + " FROM (SELECT ? AS phone)";
  const char* phones[] = {
      "050 123 4567",
      "\xD9\xA0\xD9\xA5\xD9\xA0-\xD9\xA1\xD9\xA2\xD9\xA3 \xD9\xA4\xD9\xA5\xD9\xA6\xD9\xA7",
      "(04) 555.12/34",
      "\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93\xEF\xBC\x94\xEF\xBC\x95\xEF\xBC\x96\xEF\xBC\x97\xEF\xBC\x98",
      "12 34",
      "+971\xC2\xA0" "50 765 4321",
  };
  for (const char* p : phones) {
    std::string compact = callerid::CompactPhone(p);
    // The SQL must agree with CompactPhone, or lookups would miss customers: "+971 50 765 4321"
    // compacts to "+971507654321" and keeps "7654321", while "12 34" is shorter than seven and
    // stays "1234". Cutting by bytes works because the compact form is ASCII.
    std::string want = compact.size() > 7 ? compact.substr(compact.size() - 7) : compact;
    EXPECT_EQ(db->QueryText(sql, {p}), want) << p;
  }
  // A fixed answer guards against the loop above passing because both sides went wrong in the same
  // way.
  EXPECT_EQ(db->QueryText(sql, {"\xD9\xA0\xD9\xA5\xD9\xA0-\xD9\xA1\xD9\xA2\xD9\xA3 \xD9\xA4\xD9\xA5\xD9\xA6\xD9\xA7"}),
            "1234567");
  // A customer without a phone gets a NULL key, which no equality test in SQL matches, so such
  // customers are not found by phone.
  EXPECT_EQ(db->QueryText(sql, {nullptr}), std::nullopt);
}

TEST_F(CallerIDPhoneKeyTest, MatchingByPhoneKeyUsesTheIndex) {
  // Creates the customers table and its indexes, so it has to run before the insert.
  db::CheckVersionAndMigrate(*db, SystemTime());
  db->Exec("INSERT INTO customers (id, license_id, name, phone) VALUES ('c', 1, 'Ann', '050-123 4567')");
  // SQLite uses an index on an expression only when the query contains that same expression.
  // Taking it from CustomerPhoneKeySQL, and not retyping it, keeps the two alike; an edit to one
  // alone would still find rows but scan for them.
  const std::string where = " FROM customers WHERE license_id = ? AND " + callerid::CustomerPhoneKeySQL() +
                            " = ? AND deleted_at IS NULL";
  EXPECT_EQ(db->QueryText("SELECT id" + where, {1, "1234567"}), "c");
  std::string plan;
  // Column 3 of the plan is its readable detail, where SQLite names the index it uses. The rows
  // are joined because a plan can have several steps.
  db->Query("EXPLAIN QUERY PLAN SELECT id" + where, {1, "1234567"},
            [&](const db::Row& r) { plan += r.Text(3) + "\n"; });
  EXPECT_NE(plan.find("idx_caller_id_customer_phone"), std::string::npos) << plan;
}

// Whole numbers past int64 from the cloud are refused, never wrapped into negatives.
TEST(CloudRecordTest, IntegersPastInt64AreRefused) {
  EXPECT_THROW(FlexibleIntFromJson(Json::parse("9223372036854775808"), "license.id"), std::exception);
  // This is 2^64 - 1, which a plain cast to int64 would turn into -1. The value above is INT64_MAX
  // + 1, the first one out of range, and the one below is the last that fits.
  EXPECT_THROW(FlexibleIntFromJson(Json::parse("18446744073709551615"), "license.id"), std::exception);
  EXPECT_EQ(FlexibleIntFromJson(Json::parse("9223372036854775807"), "license.id"), INT64_MAX);
  // The same limit has to hold for a setting nested inside the license, which is read through a
  // different entry point.
  EXPECT_THROW(CloudAccountFromJson(Json::parse(
                   R"({"license":{"id":1,"licenseConfigs":{"currencyMultiplier":18446744073709551615}}})")),
               std::exception);
  EXPECT_EQ(CloudAccountFromJson(Json::parse(R"({"license":{"id":1,"licenseConfigs":{"currencyMultiplier":100}}})"))
                .License.Configs.CurrencyMultiplier,
            100);
}

// A cloud account answer reads into its nested records: the license with its branch and
// settings, the lists, the role defaults; a value of the wrong kind refuses the whole answer
// and names the key.
TEST(CloudRecordTest, AccountAnswerReadsIntoItsNestedRecords) {
  // The sample gives ids as strings where numbers are wanted, a null tax group, a null role policy
  // and a key the reader does not know; none of these may cause a refusal.
  CloudAccount a = CloudAccountFromJson(Json::parse(R"({
    "license": {"id": "1001", "name": "Demo", "branch": {"id": "b1", "taxRate": 5, "defaultTaxGroupId": null,
                "tenant": {"id": "t1", "name": "Owner Co"}},
                "licenseConfigs": {"currencyMultiplier": 100, "footerText": "Thanks", "licenseId": "1001",
                                   "allowCreditSales": true}},
    "staffs": [{"id": "s1", "username": "ann", "pin": "1234", "pinConfigured": true, "role": "cashier"}],
    "permissionCatalog": [{"permissionKey": "orders.void", "module": "orders", "label": "Void"}],
    "defaultRolePolicies": {"cashier": {"orders.void": "deny"}, "owner": null},
    "taxGroups": [{"id": "g1", "taxes": [{"taxId": "vat", "sortOrder": 2}]}],
    "deviceToken": "tok-secret", "backupAccess": {"enabled": true, "deviceSecret": "shh"},
    "unknownKey": {"ignored": true}
  })"));
  EXPECT_EQ(a.License.ID, 1001);
  EXPECT_EQ(a.License.Branch.Tenant.Name, "Owner Co");
  EXPECT_EQ(a.License.Branch.TaxRate, 5);
  EXPECT_FALSE(a.License.Branch.DefaultTaxGroupID.has_value());
  EXPECT_EQ(a.License.Configs.LicenseID, 1001);
  EXPECT_EQ(a.License.Configs.FooterText, "Thanks");
  EXPECT_TRUE(a.License.Configs.AllowCreditSales);
  ASSERT_EQ(a.Staffs.size(), 1u);
  EXPECT_EQ(a.Staffs[0].Pin, "1234");
  EXPECT_TRUE(a.Staffs[0].PinConfigured);
  ASSERT_EQ(a.PermissionCatalog.size(), 1u);
  EXPECT_EQ(a.PermissionCatalog[0].Label, "Void");
  EXPECT_EQ(a.DefaultRolePolicies["cashier"]["orders.void"], "deny");
  // A role given as null is kept with an empty policy, not dropped. count must come first, since
  // operator[] would insert a missing role and make the check pass by itself.
  EXPECT_TRUE(a.DefaultRolePolicies.count("owner") && a.DefaultRolePolicies["owner"].empty());
  ASSERT_EQ(a.TaxGroups.size(), 1u);
  ASSERT_EQ(a.TaxGroups[0].Taxes.size(), 1u);
  EXPECT_EQ(a.TaxGroups[0].Taxes[0].SortOrder, 2);
  ASSERT_TRUE(a.BackupAccess.has_value());
  EXPECT_EQ(a.BackupAccess->DeviceSecret, "shh");

  // Credentials are read, never written back out.
  std::string written = ToJson(a).dump();
  // The search covers the whole output, so these three values must not occur elsewhere in the
  // sample: an id containing 1234 would fail here with no credential written.
  for (const char* secret : {"tok-secret", "shh", "1234"}) EXPECT_EQ(written.find(secret), std::string::npos) << secret;
  EXPECT_NE(written.find("\"orders.void\":\"deny\""), std::string::npos) << written;

  struct Case {
    const char* json;
    const char* message;  // part of the refusal
  } refusals[] = {
      {R"({"license": {"branch": {"taxRate": "5"}}})", "\"taxRate\": expected a number"},
      {R"({"license": {"branch": {"tenant": "t1"}}})", "\"tenant\": expected an object"},
      {R"({"staffs": {}})", "\"staffs\": expected a list"},
      {R"({"staffs": [{"pinConfigured": "yes"}]})", "\"pinConfigured\": expected true or false"},
      {R"({"license": {"id": "10x"}})", "cannot convert string \"10x\""},
      {R"({"permissionCatalog": [null]})", "permission catalog entry must be an object"},
      {R"({"defaultRolePolicies": {"cashier": {"orders.void": 1}}})", "expected a string"},
      {R"({"taxGroups": [{"taxes": [{"sortOrder": 1.5}]}]})", "\"sortOrder\": expected an integer"},
      {R"([])", "account must be an object"},
  };
  for (const auto& tc : refusals) {
    SCOPED_TRACE(tc.json);
    // A bad value deep in the answer throws out of the whole read, so the caller gets no partly
    // filled account. Only a part of the message is compared, leaving the surrounding wording free
    // to change.
    try {
      CloudAccountFromJson(Json::parse(tc.json));
      ADD_FAILURE() << "read without a refusal";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(tc.message), std::string::npos) << e.what();
    }
  }
}

// The device-session answer keeps its token, expiry and backup access under "data".
TEST(CloudRecordTest, DeviceSessionAnswerReadsItsData) {
  auto r = CloudDeviceTokenResponseFromJson(Json::parse(
      R"({"success": true, "data": {"deviceToken": "t2", "deviceTokenExpiresAt": "2027-01-01T00:00:00Z",
          "backupAccess": {"authMode": "device", "baseUrl": "https://sync.example"}}})"));
  EXPECT_TRUE(r.Success);
  EXPECT_EQ(r.Data.DeviceToken, "t2");
  EXPECT_EQ(r.Data.DeviceTokenExpiresAt, "2027-01-01T00:00:00Z");
  ASSERT_TRUE(r.Data.BackupAccess.has_value());
  EXPECT_EQ(r.Data.BackupAccess->BaseURL, "https://sync.example");
  // A refused session with null data still reads, leaving the nested record at its defaults, so
  // callers need to look at Success before using the token. A null in place of the whole answer is
  // an error, as the next check shows.
  EXPECT_FALSE(CloudDeviceTokenResponseFromJson(Json::parse(R"({"success": false, "data": null})")).Data.BackupAccess);
  EXPECT_THROW(CloudDeviceTokenResponseFromJson(Json::parse("null")), Error);
}

}  // namespace
}  // namespace pos::model
