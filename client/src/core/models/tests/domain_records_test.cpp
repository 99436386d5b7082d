// Customer, shift, catalogue, dining, purchasing, expense and report records:
// their readers' key orders, kinds and defaults, and their writers.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "db/main_db.h"
#include "models/customer.h"
#include "models/dining.h"
#include "models/expense.h"
#include "models/product.h"
#include "models/purchasing.h"
#include "models/reports.h"
#include "models/shift.h"
#include <QtConcurrent/QtConcurrentRun>

#include "posapi/pos_catalogue.h"
#include "services/auth_repository.h"
#include "services/server_connection.h"
#include "test_support.h"

using namespace rv;

namespace {
// The reader uses EXPECT because ASSERT needs a function that returns nothing. Malformed text
// therefore marks the test as failed but still returns an empty object, and the caller's later
// checks then run against defaults. Text that holds a JSON list parses without an error and also
// comes back as an empty object.
QJsonObject recordJson(const char* text) {
  QJsonParseError e{};
  const auto doc = QJsonDocument::fromJson(QByteArray(text), &e);
  EXPECT_EQ(e.error, QJsonParseError::NoError) << text;
  return doc.object();
}
}  // namespace

TEST(CustomerRecord, ReadingAndRoundTrip) {
  // The short keys "name" and "address" fill fullName and billingAddress here. The unreadable
  // updatedAt is there to show that a bad date is read as absent and does not stop the record from
  // loading.
  const auto c = POSCustomer::fromJson(recordJson(R"({"id": "c1", "name": "Ann", "address": "1 Road", "balance": -250,
      "customerType": "Business", "status": "blacklisted", "createdAt": "2025-03-01T10:00:00Z", "updatedAt": "nope"})"));
  EXPECT_EQ(c.fullName, "Ann");
  EXPECT_EQ(c.billingAddress, "1 Road");
  EXPECT_EQ(c.creditBalance, -250);
  EXPECT_EQ(c.customerType, CustomerType::individual);  // names match exactly
  EXPECT_EQ(c.status, CustomerStatus::blacklisted);
  // This has to be an ASSERT, since the next line dereferences the optional.
  ASSERT_TRUE(c.createdAt);
  EXPECT_EQ(c.createdAt->toUTC(), QDateTime(QDate(2025, 3, 1), QTime(10, 0), Qt::UTC));
  EXPECT_FALSE(c.updatedAt);
  // The choice between the two name keys depends on presence, not content: an empty fullName still
  // wins over "Bo".
  EXPECT_EQ(POSCustomer::fromJson(recordJson(R"({"fullName": "", "name": "Bo"})")).fullName, "");
  // Money sent as text is refused here, while the unknown customer type and the bad date above are
  // tolerated.
  EXPECT_THROW(POSCustomer::fromJson(recordJson(R"({"balance": "12"})")), RecordFormatError);
  // The comparison is between two written forms, not with the input. "Business" has already become
  // individual and the bad date is gone, so what is checked is that a second pass changes nothing
  // more.
  EXPECT_EQ(POSCustomer::fromJson(c.toJson()).toJson(), c.toJson());
  EXPECT_EQ(POSCustomer().licenseId, std::nullopt);  // no configuration open
}

// A balance below zero is money the customer owes. "outstanding" keeps -1 but drops 0 and 5,
// "credit" keeps 5 and drops -5, and "clear" keeps exactly 0. An unknown filter name such as
// "other" hides nobody, and neither does having no filter.
TEST(CustomerRecord, BalanceFiltersAgreeWithTheServer) {
  struct Case {
    const char* filter;
    qint64 balance;
    bool kept;
  };
  const Case cases[] = {{"outstanding", -1, true}, {"outstanding", 0, false}, {"outstanding", 5, false},
                        {"credit", 5, true},       {"credit", -5, false},     {"clear", 0, true},
                        {"clear", 1, false},       {"other", -9, true}};
  for (const auto& c : cases)
    EXPECT_EQ(customerMatchesBalanceFilter(c.balance, QString::fromLatin1(c.filter)), c.kept) << c.filter << c.balance;
  EXPECT_TRUE(customerMatchesBalanceFilter(-9, std::nullopt));
}

TEST(ShiftRecord, DerivedFigures) {
  // Both totals are sent as 0 although movements are listed, so the figures checked below can come
  // only from adding up the movements.
  const auto open = ShiftModel::fromMap(recordJson(R"({"shiftId": "s1", "status": "OPEN", "openingCash": 10000,
      "totalCashIn": 0, "totalCashOut": 0, "staff": {"id": "u1", "name": ""}, "cashMovements": [
        {"type": "cash_in", "amount": 2000}, {"type": "sale", "amount": "5000"}, {"type": "cash_out", "amount": 1500},
        {"type": "CASH_OUT", "amount": 1, "purpose": "withdrawal"}]})"));
  EXPECT_EQ(open.id, "s1");
  EXPECT_EQ(open.staffId, "u1");
  // An empty staff name is read as no name at all, not as an empty string.
  EXPECT_EQ(open.staffName, std::nullopt);
  EXPECT_EQ(open.status, ShiftStatus::open);
  // Movement types match in lower case only. "CASH_OUT" is not recognised and falls back to
  // cashIn, and the purpose "withdrawal" falls back to general in the same way.
  EXPECT_EQ(open.cashMovements[3].type, CashMovementType::cashIn);
  EXPECT_EQ(open.cashMovements[3].purpose, CashMovementPurpose::general);
  // The sum is 2000 + 5000 + 1 = 7001: the sale counts as cash in, its amount is accepted as text,
  // and the 1 comes from the unrecognised "CASH_OUT" line. Only the 1500 is left for cash out.
  EXPECT_EQ(open.totalCashIn, 7001);
  EXPECT_EQ(open.totalCashOut, 1500);
  // The expected cash is the server's: omitted (because it is 0), it is 0.
  EXPECT_EQ(open.expectedCash, 0);
  EXPECT_EQ(open.difference, 0);
  EXPECT_EQ(open.displayCashOut(), 1500);

  // Here no movements are sent, so the figures the server gives are kept. The status has a leading
  // space: upper case "OPEN" was accepted above, but the text is not trimmed, and a status that
  // does not match reads as closed.
  const auto closed = ShiftModel::fromMap(recordJson(R"({"status": " open", "expectedCash": 9000, "closingCash": 9500,
      "difference": 500, "totalCashOut": 77})"));
  EXPECT_EQ(closed.status, ShiftStatus::closed);
  EXPECT_EQ(closed.expectedCash, 9000);
  EXPECT_EQ(closed.difference, 500);
  EXPECT_EQ(closed.displayCashOut(), 77);
  // An expected cash of 0 is not replaced by the opening cash of 50.
  EXPECT_EQ(ShiftModel::fromMap(recordJson(R"({"expectedCash": 0, "openingCash": 50})")).expectedCash, 0);
  // Unreadable text in a shift's money field gives 0, where a customer's balance would throw.
  EXPECT_EQ(ShiftModel::fromMap(recordJson(R"({"openingCash": "12a"})")).openingCash, 0);
  // Writing and reading back must keep the four movements as well as the server's expected cash,
  // because the totals are worked out from those movements.
  const auto again = ShiftModel::fromMap(open.toMap());
  EXPECT_EQ(again.expectedCash, open.expectedCash);
  EXPECT_EQ(again.cashMovements.size(), 4);
}

TEST(CatalogueRecords, ProductVariantsAndMetadata) {
  // Each row pairs a product's JSON with its own checks, since the rows look at different members.
  struct Case {
    const char* json;
    std::function<void(const POSProduct&)> check;
  };
  // The later rows cover metadata, which may arrive as an object or as JSON text. A blank barcode
  // in it gives way to the size's "9", while "123" wins over that "9". Text holding a list, "[1]",
  // leaves the metadata empty. A blank imageUrl gives way to the metadata's image_url, which is
  // trimmed to "x.png".
  const Case cases[] = {
      {R"({"name": "A"})",
       [](const POSProduct& p) {
         // With neither a price nor sizes no size is made up, so there is no default one and the
         // written price is null.
         EXPECT_TRUE(p.productVariants.isEmpty());
         EXPECT_FALSE(p.defaultVariant());
         EXPECT_TRUE(p.toJson().value("price").isNull());
       }},
      {R"({"price": "1250"})", [](const POSProduct& p) { EXPECT_EQ(p.productVariants.first().sellingPrice, 1250); }},
      {R"({"price": "abc"})", [](const POSProduct& p) { EXPECT_EQ(p.productVariants.first().sellingPrice, 0); }},
      {R"({"price": null, "selling_price": 900})",
       [](const POSProduct& p) {
         // A null price counts as not sent, so selling_price is used. Either key makes a single
         // size named "Default" that holds the price.
         EXPECT_EQ(p.productVariants.first().name, "Default");
         EXPECT_EQ(p.productVariants.first().sellingPrice, 900);
       }},
      {R"({"productVariants": [{"name": "S", "barcode": 77, "inventory": {"stock": 7}}, {"name": "M"}]})",
       [](const POSProduct& p) {
         // No size is marked as default, so the first one stands in. Its numeric barcode 77 is
         // read as text, and its stock comes from the nested inventory object.
         EXPECT_EQ(p.defaultVariant()->name, "S");
         EXPECT_EQ(p.resolvedBarcode(), "77");
         EXPECT_EQ(p.resolvedStockQuantity(), 7);
         EXPECT_EQ(p.metadata.value("minStockAlert"), 0);
         EXPECT_TRUE(p.toJson().value("price").isNull());  // no size marked default
       }},
      {R"({"metadata": "{\"barcode\": \"  \"}", "productVariants": [{"name": "S", "barcode": "9", "isDefault": true}]})",
       [](const POSProduct& p) { EXPECT_EQ(p.resolvedBarcode(), "9"); }},
      {R"({"metadata": {"barcode": "123"}, "productVariants": [{"name": "S", "barcode": "9", "isDefault": true}]})",
       [](const POSProduct& p) { EXPECT_EQ(p.resolvedBarcode(), "123"); }},
      {R"({"metadata": "[1]"})", [](const POSProduct& p) { EXPECT_TRUE(p.metadata.isEmpty()); }},
      {R"({"imageUrl": "  ", "metadata": {"image_url": " x.png "}})",
       [](const POSProduct& p) { EXPECT_EQ(p.resolvedImageUrl(), "x.png"); }},
  };
  for (const auto& c : cases) {
    // The trace adds the row's JSON to a failure, which would otherwise name only a line inside
    // one of the lambdas.
    SCOPED_TRACE(c.json);
    c.check(POSProduct::fromJson(recordJson(c.json)));
  }
  // These kinds are strict. Note the difference in prices: a product's own "price" may be text,
  // and "abc" gives 0, but a sellingPrice inside a size must be a number.
  for (const char* bad : {R"({"name": 5})", R"({"usageCount": "3"})", R"({"isActive": "true"})",
                          R"({"productVariants": [{"sellingPrice": "10"}]})", R"({"productVariants": [1]})"})
    EXPECT_THROW(POSProduct::fromJson(recordJson(bad)), RecordFormatError) << bad;
}

TEST(CatalogueRecords, LowStock) {
  struct Case {
    const char* mode;
    int threshold, stock;
    bool low;
  };
  // Stock is low at or below the threshold: 2 against 2 is low, 3 against 2 is not. A threshold of
  // 0 turns the alert off, so even a stock of 0 is not low. "ignore" turns it off whatever the
  // figures, and "inherit" follows them here as "track" does.
  const Case cases[] = {{"track", 2, 2, true},
                        {"track", 2, 3, false},
                        {"track", 0, 0, false},
                        {"ignore", 2, 1, false},
                        {"inherit", 2, 1, true}};
  for (const auto& c : cases) {
    POSProduct p;
    p.inventoryMode = c.mode;
    p.metadata = {{"stock", c.stock}, {"minStockAlert", c.threshold}};
    EXPECT_EQ(p.isLowStock(), c.low) << c.mode << c.threshold << c.stock;
  }
  POSProduct p;
  // Stock held as text must be a whole number: "5.5" resolves to 0, not to 5 or 6.
  p.metadata = {{"stock", "5.5"}};
  EXPECT_EQ(p.resolvedStockQuantity(), 0);
}

TEST(CatalogueRecords, CategoriesTaxesMovements) {
  // Where both spellings are sent, the one with underscores wins: is_active false beats isActive
  // true. A null display_order does not count, so displayOrder supplies the 3. The list given as
  // metadata and the bad date are dropped without an error.
  const auto c = POSCategory::fromJson(recordJson(R"({"name": "Hot", "is_active": false, "isActive": true,
      "display_order": null, "displayOrder": 3, "metadata": [1], "deleted_at": "nope"})"));
  EXPECT_FALSE(c.isActive);
  EXPECT_EQ(c.displayOrder, 3);
  EXPECT_TRUE(c.metadata.isEmpty());
  EXPECT_TRUE(c.toJson().value("deletedAt").isNull());
  EXPECT_FALSE(c.toJson().contains("clearPrinter"));
  // A category read without an active flag is inactive, while one built in code starts active on
  // the next line. A partial JSON object is therefore not the same as a default record.
  EXPECT_FALSE(POSCategory::fromJson(recordJson(R"({"name": "x"})")).isActive);
  EXPECT_TRUE(POSCategory().isActive);
  // The name is required and must be text; an absent name and a numeric one both throw.
  EXPECT_THROW(POSCategory::fromJson(recordJson(R"({})")), RecordFormatError);
  EXPECT_THROW(POSCategory::fromJson(recordJson(R"({"name": 1})")), RecordFormatError);

  // The rate may be numeric text, and unreadable text gives 0, but a flag sent as text still
  // throws.
  EXPECT_EQ(Tax::fromJson(recordJson(R"({"rate": "7.5"})")).rate, 7.5);
  EXPECT_EQ(Tax::fromJson(recordJson(R"({"rate": "abc"})")).rate, 0);
  EXPECT_THROW(Tax::fromJson(recordJson(R"({"isActive": "true"})")), RecordFormatError);
  // The 7 is not an object and is skipped, while line "c" stays even though its tax is unusable,
  // which leaves three lines. A sort order may be whole-number text, "2", but 2.5 falls back to 0.
  const auto g = TaxGroup::fromJson(recordJson(R"({"isActive": false, "taxes": [
      {"taxId": "a", "sortOrder": "2", "tax": {"id": "a", "rate": 5}},
      {"taxId": "b", "sortOrder": 2.5, "tax": {"id": "b", "rate": 10, "is_active": false}},
      {"taxId": "c", "tax": "x"}, 7]})"));
  EXPECT_EQ(g.taxes.size(), 3);
  EXPECT_EQ(g.taxes[0].sortOrder, 2);
  EXPECT_EQ(g.taxes[1].sortOrder, 0);
  // Only tax "a" counts: "b" is inactive and "c" has no readable tax, so the total is 5, not 15.
  // The group's own inactive flag does not bring the total to 0.
  EXPECT_EQ(g.totalRate(), 5.0);
  EXPECT_TRUE(TaxGroup::fromJson(recordJson(R"({"taxes": "[]"})")).taxes.isEmpty());

  struct Movement {
    const char* json;
    const char* label;
  };
  // A known reason names the movement before its type does, but it must match exactly, so
  // "Damaged" falls back to "Adjustment". A "product-create:" reference turns an adjustment into
  // "Opening stock" and leaves a sale as it is.
  const Movement movements[] = {
      {R"({"type": "ADJUSTMENT", "reason": "damaged"})", "Damaged"},
      {R"({"type": "ADJUSTMENT", "reason": "Damaged"})", "Adjustment"},
      {R"({"type": "PURCHASE", "reason": "received"})", "Received"},
      {R"({"type": "ADJUSTMENT", "reference": "product-create:p1"})", "Opening stock"},
      {R"({"type": "SALE", "reference": "product-create:p1"})", "Sale"},
      {R"({"type": "TRANSFER_OUT"})", "Transfer out"},
  };
  for (const auto& m : movements) EXPECT_EQ(StockMovement::fromJson(recordJson(m.json)).label(), m.label) << m.json;
  const auto m =
      StockMovement::fromJson(recordJson(R"({"quantity": "-3", "stockAfter": 2.0, "createdAt": "abc", "note": "  "})"));
  EXPECT_EQ(m.quantity, -3);
  EXPECT_EQ(m.stockAfter, 2);
  // createdAt is not optional, so an unreadable date becomes the epoch.
  EXPECT_EQ(m.createdAt.toMSecsSinceEpoch(), 0);
  EXPECT_EQ(m.note, std::nullopt);
}

TEST(DiningRecords, SectionsTablesAndOrders) {
  // A fractional order is cut, not rounded: 2.9 gives 2. A null isActive reads as true, the
  // opposite of a category without the flag.
  const auto s = Section::fromMap(recordJson(R"({"displayOrder": 2.9, "isActive": null})"));
  EXPECT_EQ(s.color, "#FFFFFF");
  EXPECT_EQ(s.displayOrder, 2);
  EXPECT_TRUE(s.isActive);
  EXPECT_EQ(RestaurantTable::fromMap(recordJson(R"({"posX": 10})")).posX, 10);
  // A null x does not hide posX, just as with the category's display order.
  EXPECT_EQ(RestaurantTable::fromMap(recordJson(R"({"x": null, "posX": 5})")).posX, 5);
  EXPECT_EQ(RestaurantTable::fromMap(recordJson(R"({"activeOrderId": "o1"})")).currentOrderId, "o1");
  // An unknown status and a capitalised one both fall back to available. The JSON is joined in a
  // temporary byte array, which lives until the whole expression ends, so the pointer handed to
  // recordJson stays valid during the call.
  for (const char* status : {"closed", "Occupied"})
    EXPECT_EQ(RestaurantTable::fromMap(recordJson((QByteArray(R"({"status": ")") + status + "\"}").constData())).status,
              TableStatus::available);
  EXPECT_FALSE(RestaurantTable::fromMap(recordJson(R"({"shape": "rectangle"})")).isRound());
  EXPECT_EQ(RestaurantTable::fromMap(recordJson(R"({})")).shape, "rect");
  EXPECT_THROW(RestaurantTable::fromMap(recordJson(R"({"capacity": "4"})")), RecordFormatError);
  RestaurantTable t;
  // Without a name of its own, a table is written with its trimmed number as the name, while
  // tableNumber keeps its spaces. A name set to empty counts as set and is not replaced.
  t.tableNumber = " 7 ";
  EXPECT_EQ(t.toMap().value("name"), "7");
  EXPECT_EQ(t.toMap().value("tableNumber"), " 7 ");
  t.name = "";
  EXPECT_EQ(t.toMap().value("name"), "");
  TableOrder o;
  // The number shown is the token if it is above zero, then the trimmed bill number, then "Draft".
  // A token of 0 counts as none, and so does a blank bill number.
  o.tokenNumber = 12;
  EXPECT_EQ(o.displayNumber(), "12");
  o.tokenNumber = 0;
  o.billNo = " B-9 ";
  EXPECT_EQ(o.displayNumber(), "B-9");
  o.billNo = "  ";
  EXPECT_EQ(o.displayNumber(), "Draft");
}

TEST(PurchasingRecords, LineAndPurchaseTaxes) {
  struct Line {
    qint64 unitPrice;
    double quantity, rate;
    qint64 subtotal, tax, total;
  };
  // Each amount is rounded to a whole number, halves away from zero: 333 x 0.5 = 166.5 gives 167,
  // and -333 gives -167. In the first row the tax is 5% of 375 = 18.75, so 19, and the total is
  // 375 + 19 = 394. In the third, 1005 x 0.1 = 100.5 gives 101.
  const Line lines[] = {{250, 1.5, 5, 375, 19, 394},
                        {333, 0.5, 0, 167, 0, 167},
                        {1005, 0.1, 10, 101, 10, 111},
                        {-333, 0.5, 0, -167, 0, -167}};
  for (const auto& l : lines) {
    const auto item = PurchaseItem::create("p", "P", l.unitPrice, l.quantity, l.rate);
    EXPECT_EQ(item.subtotal(), l.subtotal) << l.unitPrice;
    EXPECT_EQ(item.taxAmount, l.tax) << l.unitPrice;
    EXPECT_EQ(item.total, l.total) << l.unitPrice;
  }
  auto a = PurchaseItem::create("a", "A", 250, 1.5, 5);  // tax 19
  auto b = PurchaseItem::create("b", "B", 100, 1, 5);    // tax 5
  auto p = Purchase::create({a, b}, "", "PO-1", "v", "V");
  EXPECT_EQ(p.taxAmount, 24);
  EXPECT_EQ(p.totalAmount, p.subtotal + 24);
  EXPECT_EQ(p.status, PurchaseStatus::pending);
  // The tax on the whole purchase is added to the line taxes: 10% of 1000 is 100, plus 19 + 5,
  // gives 124.
  EXPECT_EQ(purchaseTaxAmount({a, b}, 1000, 10), 124);
  const auto read = Purchase::fromMap(p.toMap());
  EXPECT_EQ(read.toMap(), p.toMap());
  EXPECT_TRUE(p.toMap().value("receivedAt").isNull());
  // The written map is altered to show what the reader forgives: a capitalised status becomes
  // pending, 99.5 rounds to 100, and missing items give an empty list.
  auto map = p.toMap();
  map["status"] = "Received";
  map["subtotal"] = 99.5;
  map.remove("items");
  const auto odd = Purchase::fromMap(map);
  EXPECT_EQ(odd.status, PurchaseStatus::pending);
  EXPECT_EQ(odd.subtotal, 100);
  EXPECT_TRUE(odd.items.isEmpty());
  // Within an item the quantity must be a number, so one bad line makes the whole purchase fail to
  // read.
  map["items"] = QJsonArray{QJsonObject{{"productId", "p"}, {"productName", "P"}, {"quantity", "2"}}};
  EXPECT_THROW(Purchase::fromMap(map), RecordFormatError);
  // A vendor with neither phone nor email throws. With a phone given and the email null, as below,
  // it loads with an empty email.
  EXPECT_THROW(Vendor::fromMap(recordJson(R"({"id": "v", "name": "V", "createdAt": "2025-01-01T00:00:00"})")),
               RecordFormatError);
  EXPECT_EQ(
      Vendor::fromMap(
          recordJson(R"({"id": "v", "name": "V", "phone": "1", "email": null, "createdAt": "2025-01-01T00:00:00"})"))
          .email,
      "");
}

TEST(ExpenseRecords, ReadingAndLabels) {
  // The date alone is enough for an expense; the rest take these defaults.
  const auto e = ExpenseModel::fromMap(recordJson(R"({"expenseDate": "2025-03-01T10:00:00Z"})"));
  EXPECT_EQ(e.entryType, "expense");
  EXPECT_EQ(e.paymentSource, "cash");
  EXPECT_EQ(e.paymentStatus, "paid");
  EXPECT_EQ(e.amount, 0);
  // A fraction is cut here, so 1250.9 gives 1250, whereas a purchase's subtotal is rounded.
  EXPECT_EQ(ExpenseModel::fromMap(recordJson(R"({"expenseDate": "2025-03-01", "amount": 1250.9})")).amount, 1250);
  EXPECT_THROW(ExpenseModel::fromMap(recordJson(R"({})")), RecordFormatError);
  // An unreadable paidAt throws, unlike a customer's updatedAt, which is dropped.
  EXPECT_THROW(ExpenseModel::fromMap(recordJson(R"({"expenseDate": "2025-03-01", "paidAt": "x"})")), RecordFormatError);
  EXPECT_THROW(ExpenseModel::fromMap(recordJson(R"({"expenseDate": "2025-03-01", "amount": "5"})")), RecordFormatError);
  // The report is more forgiving than a single expense: the 5 is skipped, a summary of the wrong
  // kind gives zero totals, and the shift's bad openedAt is left empty.
  const auto r =
      ExpenseReport::fromMap(recordJson(R"({"items": [{"expenseDate": "2025-03-01", "shift": {"openedAt": "x"}}, 5],
      "summary": []})"));
  EXPECT_EQ(r.items.size(), 1);
  EXPECT_FALSE(r.items[0].shift->openedAt);
  EXPECT_EQ(r.summary.totalAmount, 0);
  // Labels ignore case and outer spaces, and a hyphen counts as a space. "inventory" has a label
  // of its own, and an empty category stays empty.
  for (const auto& [key, label] :
       std::initializer_list<std::pair<const char*, const char*>>{{" Inventory ", "Raw Materials"},
                                                                  {"salary", "Salary"},
                                                                  {"office-supplies", "Office Supplies"},
                                                                  {"OFFICE SUPPLIES", "Office Supplies"},
                                                                  {"", ""}})
    EXPECT_EQ(expenseCategoryLabel(key), label) << key;
}

// The size a product is made with is stored as "Default" and shown as "Regular" wherever a
// size is named: the editor, product details, the product report and the stock report.
TEST(CatalogueRecords, TheDefaultSizeIsShownByOneName) {
  const struct {
    const char* stored;
    const char* shown;
  } cases[] = {{"Default", "Regular"}, {"default", "Regular"}, {" DEFAULT ", "Regular"},
               {"Large", "Large"},     {"Regular", "Regular"}, {"Defaulted", "Defaulted"}, {"", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(shownSizeName(c.stored), QString(c.shown)) << c.stored;
    // The name "Regular" is shown as "Regular" too but is not the stored default, so it has to be
    // left out of the expected result. "Defaulted" shows that the whole name must match, not just
    // its start.
    EXPECT_EQ(isDefaultSizeName(c.stored), QString(c.shown) == "Regular" && QString(c.stored) != "Regular") << c.stored;
  }
  const auto stock = StockReport::fromMap(recordJson(
      R"({"items": [{"name": "Latte", "variantName": "Default"}, {"name": "Latte", "variantName": "Large"}]})"));
  EXPECT_EQ(stock.items[0].displayName(), QStringLiteral("Latte \u00B7 Regular"));
  EXPECT_EQ(stock.items[1].displayName(), QStringLiteral("Latte \u00B7 Large"));
  // What the server and the stored sizes hold stays "Default".
  EXPECT_EQ(stock.items[0].variantName, "Default");
}

TEST(ReportRecords, KindsRoundingAndDefaults) {
  // Money is cut here: 1234.9 gives 1234. A null cost stays absent, so it can be told from a cost
  // of 0. The 5 is skipped, and the size without a name becomes "Default".
  const auto stats = ProductStatsReport::fromMap(recordJson(R"({"totals": {"netSales": 1234.9, "costOfGoods": null},
      "variants": [5, {"unitsSold": 2}]})"));
  EXPECT_EQ(stats.totals.netSales, 1234);
  EXPECT_FALSE(stats.totals.costOfGoods);
  EXPECT_EQ(stats.variants.size(), 1);
  EXPECT_EQ(stats.variants[0].variantName, "Default");
  EXPECT_EQ(stats.totals.profitLabel(), "Gross profit");
  // Bad entries inside the list are skipped, but a list of the wrong kind throws.
  EXPECT_THROW(ProductStatsReport::fromMap(recordJson(R"({"variants": {}})")), RecordFormatError);

  // The dashboard rounds halves away from zero, 1234.5 to 1235 and -1234.5 to -1235, where the
  // product report above cuts the fraction.
  const auto dash =
      SalesDashboard::fromMap(recordJson(R"({"current": {"netSales": 1234.5}, "previous": {"netSales": -1234.5},
      "series": [{"netSales": 1}]})"));
  EXPECT_EQ(dash.current.netSales, 1235);
  EXPECT_EQ(dash.previous.netSales, -1235);
  // A point in the series without a start time gets the epoch.
  EXPECT_EQ(dash.series[0].start.toMSecsSinceEpoch(), 0);
  EXPECT_THROW(SalesDashboard::fromMap(recordJson(R"({"current": []})")), RecordFormatError);

  const auto stock =
      StockReport::fromMap(recordJson(R"({"items": [{"name": "Latte", "variantName": "Large", "daysLeft": null,
      "lastPurchasedAt": "2025-03-01T10:00:00Z"}, {"name": "Tea", "lastPurchasedAt": "x"}]})"));
  EXPECT_EQ(stock.items[0].status, "ok");
  EXPECT_FALSE(stock.items[0].daysLeft);
  EXPECT_EQ(stock.items[0].displayName(), QStringLiteral("Latte \u00B7 Large"));
  // Without a size name the product's name stands alone, with no separator.
  EXPECT_EQ(stock.items[1].displayName(), "Tea");
  EXPECT_EQ(stock.items[0].lastPurchasedAt->toUTC().time(), QTime(10, 0));
  EXPECT_FALSE(stock.items[1].lastPurchasedAt);
  EXPECT_THROW(StockReport::fromMap(recordJson(R"({"coverDays": "7"})")), RecordFormatError);
}

TEST(ConfiguredAccount, RecordsTakeTheConfiguredLicense) {
  test::TempAppData app;
  EXPECT_EQ(POSProduct().licenseId, std::nullopt);
  DB::configs().put("license_id", "1001");
  // The licence is stored as text and read as the number 1001 when the record is built without
  // one. A licence in the JSON itself, as on the next line, wins over the configured one.
  EXPECT_EQ(POSProduct::fromJson({}).licenseId, 1001);
  EXPECT_EQ(POSCustomer::fromJson(recordJson(R"({"licenseId": 7})")).licenseId, 7);
}

TEST(Permissions, ProductsAndTables) {
  test::TempAppData app;
  ServerConnection connection;
  AuthRepository& auth = connection.auth;
  // The checks are given the signed-in staff member, as a screen gives them its services' one.
  const auto staff = [&] { return auth.currentStaff(); };
  EXPECT_TRUE(ProductPermissions::canDeleteProduct(staff()) && canManageTables(staff()));  // nobody signed in
  // Every call stores a whole new session, so the permissions of one step do not carry over to the
  // next. Both expiry times lie in the future.
  auto signInWith = [&](QList<UserPermission> permissions) {
    AuthSession s;
    s.accessToken = "a";
    s.refreshToken = "r";
    s.accessExpiry = QDateTime::currentDateTime().addSecs(900);
    s.refreshExpiry = QDateTime::currentDateTime().addDays(1);
    s.staff.id = "s1";
    s.staff.permissions = std::move(permissions);
    auth.persistSession(s);
  };
  auto perm = [](const char* key, const char* effect) {
    UserPermission p;
    p.permissionKey = key;
    p.effect = effect;
    return p;
  };
  // An allow stands even with a deny on the same key beside it.
  signInWith({perm("products.create", "allow"), perm("products.create", "deny")});
  EXPECT_TRUE(ProductPermissions::canCreateProduct(staff()));
  EXPECT_FALSE(ProductPermissions::canUpdateProduct(staff()));  // no update key: denied
  EXPECT_TRUE(ProductPermissions::canUpdateVariant(staff()));   // no key: allowed
  signInWith({perm("products.delete", "deny")});
  EXPECT_FALSE(ProductPermissions::canDeleteProduct(staff()));
  // A "catalog.*" grant covers the product actions although their own keys start with "products.".
  signInWith({perm("catalog.*", "allow")});
  EXPECT_TRUE(ProductPermissions::canUpdateProduct(staff()) && ProductPermissions::canDeleteProduct(staff()) &&
              ProductPermissions::canImportProducts(staff()));
  // The order does not save the deny: an allow through the wildcard outweighs an exact deny listed
  // before it.
  signInWith({perm("tables.manage", "deny"), perm("tables.*", "allow")});
  EXPECT_TRUE(canManageTables(staff()));
  signInWith({perm("tables.manage", "deny")});
  EXPECT_FALSE(canManageTables(staff()));
  // Keys are matched with their case, so "Tables.manage" does not deny anything. What is left says
  // nothing about tables, and managing them is then allowed.
  signInWith({perm("Tables.manage", "deny"), perm("orders.read", "deny")});
  EXPECT_TRUE(canManageTables(staff()));
  auth.clearSession();
  // The top-level message is preferred to the error text. On the next lines a message nested in
  // error is used, with the number 42 turned into text, and the fallback "f" appears when there is
  // no response.
  EXPECT_EQ(ProductPermissions::extractErrorMessage(QJsonValue(recordJson(R"({"error": "oops", "message": "hello"})")), "f"),
            "hello");
  EXPECT_EQ(ProductPermissions::extractErrorMessage(QJsonValue(recordJson(R"({"error": {"message": 42}})")), "f"), "42");
  EXPECT_EQ(ProductPermissions::extractErrorMessage(std::nullopt, "f"), "f");
  // Only a real boolean counts as success; the text "true" does not.
  EXPECT_FALSE(ProductPermissions::isSuccessResponse(QJsonValue(recordJson(R"({"success": "true"})"))));
}

TEST(ConfiguredAccount, RecordsBuiltOnAWorkerNeverReadTheBoxes) {
  test::TempAppData app;
  DB::configs().put("license_id", "1001");
  // The body names no licence and the configuration holds 1001, so finding 77 on both the product
  // and its size proves that the argument was used.
  const QString body = QStringLiteral(R"({"success": true, "data": [{"name": "Tea", "productVariants": [{"name": "S"}]}]})");
  // The body is captured by value for the worker thread, and result() waits for it to finish.
  const auto onWorker = QtConcurrent::run([body] { return parseProductListBody(body, 77); }).result();
  ASSERT_EQ(onWorker.size(), 1);
  EXPECT_EQ(onWorker[0].licenseId, 77);
  EXPECT_EQ(onWorker[0].productVariants[0].licenseId, 77);
  // Without an account given, the worker refuses rather than read the box (the
  // client then parses again on the UI thread).
  EXPECT_ANY_THROW(QtConcurrent::run([body] { return parseProductListBody(body, std::nullopt); }).result());
}
