// The acceptance step of financial commits and its projections, in-process over a migrated
// database: each projection's arithmetic checks as case tables (one member of a valid payload
// changed per case), and the rows a commit writes, with the device's figures, exactly once.
// Every refused commit must leave nothing behind.
#include <gtest/gtest.h>

#include <functional>

#include "config/store.h"
#include "db/migrate.h"
#include "financial_fixtures.h"
#include "repository/financial/financial_repository.h"
#include "service/financial/financial_bill_projection.h"
#include "service/financial/financial_ledger.h"
#include "test_server.h"

namespace pos::service {
namespace {

using test::Json;

// Each test starts from a new database with three staff members, two stocked products, and shift-1
// open for ann on device dev with 10000 in the drawer. Apply delivers one signed commit and turns
// a refusal into text; Refusals builds on Apply and Rows to check the message and the row count
// together. SetUp already uses the first commit of dev, so the first bill a test gets accepted on
// it is commit dev-c2.
class FinancialLedgerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variable belongs to the whole process, so TearDown removes it again and later tests do
    // not inherit it.
    setenv("POS_LOCAL_SECRET_KEY", "financial-ledger-test", 1);
    db = db::Database::Open((dir.path() / "pos.db").string());
    db::CheckVersionAndMigrate(*db, SystemTime());
    config::Init(*db, SystemTime());
    // 1001 is the account of the rows inserted below and of the calls in Apply. Payloads that
    // carry another licenseId are refused as a wrong identity.
    config::UpdateConfig(*db, "license_id", "1001");
    // The tests need more than one person: bob and cy open shifts on a second device, and bob also
    // stands in where a payload names someone other than the shift's holder.
    for (const char* staff : {"ann", "bob", "cy"})
      db->Exec("INSERT INTO staffs (id, license_id, name, password, role, status) VALUES (?, 1001, ?, 'x', "
               "'manager', 'active')",
               {staff, staff});
    // Tracked products with stock let the tests follow inventory: a valid bill takes 3 units out,
    // an item return brings its units back, and a void brings back all 3.
    db->Exec("INSERT INTO products (id, license_id, name, base_price, inventory_mode) VALUES ('latte', 1001, "
             "'Latte', 1000, 'track'), ('cake', 1001, 'Cake', 700, 'track')");
    db->Exec("INSERT INTO product_variants (id, license_id, product_id, name, is_default) VALUES ('latte-v', 1001, "
             "'latte', 'Regular', 1), ('cake-v', 1001, 'cake', 'Slice', 1)");
    db->Exec("INSERT INTO inventories (id, license_id, variant_id, stock) VALUES ('inv-l', 1001, 'latte-v', 100), "
             "('inv-c', 1001, 'cake-v', 100)");
    db->Exec("INSERT INTO product_addons (id, license_id, product_id, name) VALUES ('a-oat', 1001, 'latte', 'Oat "
             "milk'), ('a-shot', 1001, 'latte', 'Extra shot')");
    ledger = std::make_unique<FinancialLedger>(SalesDeps::Over(db), std::make_shared<repository::FinancialRepository>(db),
                                               std::make_shared<repository::StaffRepository>(db), clock);
    // The opening goes through the ledger and not through SQL, so the chain of dev and the stored
    // ledger agree from the first commit on. The bills and cash movements in the tests refer to
    // this open shift.
    EXPECT_EQ(Apply("shift_opened", test::ShiftOpened("shift-1", "ann", "dev", 10000)), "");
  }
  void TearDown() override { unsetenv("POS_LOCAL_SECRET_KEY"); }

  // Signs the device's next commit and runs the acceptance step in one transaction, as both
  // ways of delivery do. Returns the refusal's text, or "" when accepted.
  std::string Apply(const std::string& type, const Json& payload, const std::string& device = "dev") {
    // The chain is made on the first use of a device and found again afterwards, so each device
    // keeps its own sequence and previous hash. A second device can therefore deliver commits
    // without disturbing the first.
    auto& chain = chains.try_emplace(device, device).first->second;
    Json envelope = chain.Next(type, payload);
    FinancialFeedCommit c;
    c.SchemaVersion = 1;
    c.CommitID = envelope["commitId"];
    c.IdempotencyKey = envelope["idempotencyKey"];
    c.PayloadHash = envelope["payloadHash"];
    c.EventType = type;
    c.OriginDeviceSequence = envelope["originDeviceSequence"];
    c.PreviousCommitHash = envelope["previousCommitHash"];
    c.BusinessDate = envelope["businessDate"];
    c.OccurredAt = envelope["occurredAt"];
    // The payload travels as text. Its spacing and member order need not match what the chain
    // signed, because the hash is taken over the canonical form.
    c.Payload = payload.dump();
    c.OriginDeviceID = device;
    try {
      // The exception has to leave WithTx before it is caught. Caught inside the lambda, a refusal
      // would look like a normal return to WithTx, and rows written before the failing check could
      // stay. By the time the caller counts rows, the transaction has ended.
      db->WithTx([&] { ledger->applyOriginCommitTx(1001, kFinancialTransportLAN, 1001, c); });
    } catch (const std::exception& e) {
      return e.what();
    }
    // Reached only after acceptance. A refused commit leaves the chain where it was, so the next
    // commit is built from the same position and a case table can run many refusals in a row.
    chain.Advance(envelope);
    return "";
  }

  // Every row a commit can write, counted, so that a refused one is seen to leave nothing.
  int64_t Rows() {
    // A projection that starts to write to another table needs that table in this list, or rows
    // left there by a refused commit would go unseen.
    int64_t n = 0;
    for (const char* t : {"orders", "order_items", "order_item_addons", "order_item_taxes", "payments",
                          "order_refunds", "order_refund_lines", "cash_movements", "shifts", "order_counters",
                          "financial_origin_ledgers", "financial_sale_locations", "financial_correction_locations",
                          "inventory_movements"})
      n += db->QueryInt(std::string("SELECT COUNT(*) FROM ") + t).value_or(0);
    return n;
  }
  // The fallback is a figure that no test expects, so a query without a value fails even where the
  // expected amount is 0.
  int64_t Int(const std::string& sql, const db::Params& p = {}) { return db->QueryInt(sql, p).value_or(-999999); }
  std::string Text(const std::string& sql, const db::Params& p = {}) { return db->QueryText(sql, p).value_or(""); }

  // Runs each case on a fresh copy of a valid payload; the refused ones must leave no row.
  void Refusals(const std::string& type, const Json& valid,
                const std::vector<std::tuple<const char*, std::function<void(Json&)>, std::string>>& cases) {
    for (const auto& [name, change, expected] : cases) {
      SCOPED_TRACE(name);
      Json payload = valid;
      change(payload);
      const int64_t before = Rows();
      const std::string error = Apply(type, payload);
      // Only the start of the message is compared, which leaves room for detail after it, such as
      // the reason a time or a rate could not be parsed. An empty expectation matches any text, so
      // the next check is the one that proves the case was refused at all.
      EXPECT_EQ(error.substr(0, expected.size()), expected) << error;
      EXPECT_FALSE(error.empty());
      EXPECT_EQ(Rows(), before);
    }
  }

  Json ValidBill(const std::string& id) { return test::Bill(id, "latte", "cake", "ann", "shift-1", "dev"); }

  // Members are destroyed in reverse order: the ledger goes before the clock and the database it
  // was built with, and the directory that holds the database file goes last. Keep this order when
  // adding members.
  test::TempDir dir;
  std::shared_ptr<db::Database> db;
  ManualTimeSource clock{Now()};
  std::unique_ptr<FinancialLedger> ledger;
  std::map<std::string, test::DeviceChain> chains;
};

TEST_F(FinancialLedgerTest, BillChecksRefuseFiguresThatDoNotAddUp) {
  // The valid bill adds up as 3700 - 100 + 120 = 3720, paid with 2000 in cash and 1720 by card.
  // Each case upsets one relation and names the check that must catch it. " Inclusive " is a legal
  // method, but it makes the expected total 3600, so the unchanged 3720 fails. Tax rates are
  // grouped by their text, so "5.0" on the bill does not match the items' rate even though the
  // number is equal.
  Refusals("bill_completed", ValidBill("bill-x"),
           {
               {"another account", [](Json& b) { b["licenseId"] = 1002; }, "bill identity or dependencies are invalid"},
               {"another device", [](Json& b) { b["originDeviceId"] = "other"; }, "bill identity or dependencies are invalid"},
               {"no payments", [](Json& b) { b["payments"] = Json::array(); }, "bill identity or dependencies are invalid"},
               {"quantity 0", [](Json& b) { b["items"][1]["quantity"] = 0; }, "bill item total mismatch"},
               {"line subtotal", [](Json& b) { b["items"][0]["lineSubtotal"] = 2999; }, "bill item total mismatch"},
               {"line total", [](Json& b) { b["items"][1]["lineTotal"] = 700; }, "bill item total mismatch"},
               {"add-on total", [](Json& b) { b["items"][0]["addons"][1]["price"] = 301; }, "bill item addon total mismatch"},
               {"item tax lines", [](Json& b) { b["items"][0]["taxLines"][0]["amount"] = 119; }, "bill item tax total mismatch"},
               {"tax method", [](Json& b) { b["taxMethod"] = "gross"; }, "bill tax method is invalid"},
               {"marked inclusive", [](Json& b) { b["taxMethod"] = " Inclusive "; }, "bill aggregate total mismatch"},
               {"subtotal", [](Json& b) { b["subtotalAmount"] = 3701; }, "bill aggregate total mismatch"},
               {"grand total", [](Json& b) { b["grandTotalAmount"] = 3721; }, "bill aggregate total mismatch"},
               {"bill tax rate text", [](Json& b) { b["taxLines"][0]["rate"] = "5.0"; }, "bill aggregate total mismatch"},
               {"bill tax line missing", [](Json& b) { b["taxLines"] = Json::array(); }, "bill aggregate total mismatch"},
               {"extra bill tax group",
                [](Json& b) { b["taxLines"].push_back({{"taxId", "x"}, {"name", "X"}, {"rate", "1"}, {"amount", 0}}); },
                "bill aggregate total mismatch"},
               {"pending payment", [](Json& b) { b["payments"][1]["status"] = "pending"; }, "bill payment is invalid"},
               {"refund as payment", [](Json& b) { b["payments"][1]["kind"] = "refund"; }, "bill payment is invalid"},
               {"paid amount", [](Json& b) { b["paidAmount"] = 3719; }, "bill payment totals do not reconcile"},
               {"balance left",
                [](Json& b) {
                  // These figures agree with each other: 2000 + 1620 = 3620, and 3720 - 3620 = 100
                  // is stated as the balance. The bill is still refused, because an imported bill
                  // must be paid in full.
                  b["payments"][1]["amount"] = 1620;
                  b["paidAmount"] = 3620;
                  b["balanceAmount"] = 100;
                },
                "bill payment totals do not reconcile"},
               {"card-only with drawer cash",
                [](Json& b) { b["payments"][0]["method"] = "wallet"; }, "non-cash bill has a cash movement"},
               {"cash without movement", [](Json& b) { b.erase("cashMovement"); }, "bill cash movement mismatch"},
               {"movement amount", [](Json& b) { b["cashMovement"]["amount"] = 2100; }, "bill cash movement mismatch"},
               {"movement reference", [](Json& b) { b["cashMovement"]["referenceId"] = "x"; }, "bill cash movement mismatch"},
               {"unknown member", [](Json& b) { b["tip"] = 5; }, "decode financial payload: unknown member \"tip\""},
               {"amount as decimal", [](Json& b) { b["paidAmount"] = 3720.0; }, "decode financial payload"},
               {"unknown staff", [](Json& b) { b["staffId"] = "zed"; }, "staff zed is missing locally"},
               {"shift of no one", [](Json& b) { b["shiftId"] = "nope"; b["cashMovement"]["shiftId"] = "nope"; },
                "record not found"},
               {"customer name without id", [](Json& b) { b["customerName"] = "Sara"; }, "customer name requires customer id"},
               {"bad tax rate",
                [](Json& b) {
                  // The rate changes on the item and on the bill alike. Changed in one place only,
                  // the two tax groups would differ and the aggregate check would answer before
                  // the rate is parsed.
                  b["items"][0]["taxLines"][0]["rate"] = "five";
                  b["taxLines"][0]["rate"] = "five";
                },
                "invalid tax rate \"five\": "},
               {"capture time", [](Json& b) { b["location"]["capturedAt"] = "noon"; }, "parsing time \"noon\""},
               {"unknown product", [](Json& b) { b["items"][1]["productId"] = "ghost"; }, ""},
           });
  // A tax line under another tax of the same rate is another group.
  Json sameRateOtherTax = ValidBill("bill-y");
  sameRateOtherTax["taxLines"][0]["taxId"] = "vat2";
  EXPECT_EQ(Apply("bill_completed", sameRateOtherTax), "bill aggregate total mismatch");
}

TEST_F(FinancialLedgerTest, BillBecomesACompletedPaidOrderWithTheDevicesFigures) {
  // Inclusive: the grand total leaves the items' tax out.
  Json bill = ValidBill("bill-1");
  bill["taxMethod"] = " Inclusive ";
  // 3700 - 100 = 3600; the tax of 120 is still recorded but not added. The second payment drops
  // from 1720 to 1600, so that 2000 + 1600 settles the bill.
  bill["grandTotalAmount"] = 3600;
  bill["paidAmount"] = 3600;
  bill["payments"][1]["amount"] = 1600;
  bill["payments"][1]["method"] = "wallet";
  bill["roundingAmount"] = 0;
  bill["customerId"] = "cust-1";
  // Blanks around either name are ignored: "Sara " on the bill agrees with " Sara" in the customer
  // row, while "Sarah" is refused further down.
  bill["customerName"] = "Sara ";
  db->Exec("INSERT INTO customers (id, license_id, name, phone, created_at, updated_at) VALUES ('cust-1', 1001, "
           "' Sara', '+971500000001', datetime('now'), datetime('now'))");
  ASSERT_EQ(Apply("bill_completed", bill), "");

  EXPECT_EQ(Text("SELECT order_channel || '/' || order_context || '/' || status || '/' || payment_status || '/' || "
                 "tax_method || '/' || order_type FROM orders WHERE id = 'bill-1'"),
            "companion/counter/completed/paid/inclusive/in_shop");
  // The change of 100 is stored beside the other figures and does not alter them: the paid amount
  // stays 3600 and the drawer movement checked below is 2000. The token starts at 1 and its id is
  // the account followed by the number.
  EXPECT_EQ(Text("SELECT subtotal_amount || ' ' || discount_amount || ' ' || tax_amount || ' ' || grand_total || ' ' || "
                 "net_total_amount || ' ' || paid_amount || ' ' || balance_amount || ' ' || change_amount || ' ' || "
                 "token_number || ' ' || token_id || ' ' || order_number FROM orders"),
            "3700 100 120 3600 3600 3600 0 100 1 1001-1 1");
  EXPECT_EQ(Text("SELECT device_id || ' ' || source_bill_number || ' ' || financial_commit_id || ' ' || customer_id "
                 "FROM orders"),
            "dev T1-0001 dev-c2 cust-1");
  EXPECT_EQ(Text("SELECT group_concat(total, ',') FROM (SELECT total FROM order_item_addons ORDER BY total)"), "400,600");
  EXPECT_EQ(Text("SELECT rate || ' ' || amount || ' ' || sort_order FROM order_item_taxes"), "5.0 120 0");
  // A payment's key joins the commit id and the payment id, so two payments of one bill get
  // different keys. Sorting by amount puts the wallet payment of 1600 first, stored as
  // third_party.
  EXPECT_EQ(Text("SELECT group_concat(payment_method || ':' || amount || ':' || idempotency_key, ',') FROM (SELECT * "
                 "FROM payments ORDER BY amount)"),
            "third_party:1600:financial:dev-c2:bill-1-p2,cash:2000:financial:dev-c2:bill-1-p1");
  EXPECT_EQ(Text("SELECT type || ' ' || purpose || ' ' || amount || ' ' || reference_id FROM cash_movements"),
            "sale sale 2000 bill-1");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM financial_sale_locations WHERE financial_commit_id = 'dev-c2'"), 1);
  // Sales are stored as negative quantities, hence the minus sign: 3 units left the stock.
  EXPECT_EQ(Int("SELECT -SUM(quantity) FROM inventory_movements WHERE reference LIKE 'order-item:bill-1:%'"), 3);
  EXPECT_EQ(Int("SELECT total_sales FROM shifts WHERE id = 'shift-1'"), 3600);
  // The drawer expects 10000 from the opening plus 2000 in cash. The 1600 paid by wallet counts in
  // total_sales but not here.
  EXPECT_EQ(Int("SELECT expected_cash FROM shifts WHERE id = 'shift-1'"), 12000);

  // The same bill id again, under a new commit: refused, nothing written (counters included).
  const int64_t before = Rows();
  // Apply signs this under a new commit id, so it is not taken as a replay of the first bill; the
  // bill id alone makes it a duplicate.
  EXPECT_EQ(Apply("bill_completed", ValidBill("bill-1")), "bill id already exists without an import ledger");
  EXPECT_EQ(Rows(), before);
  Json mismatch = ValidBill("bill-2");
  mismatch["customerId"] = "cust-1";
  mismatch["customerName"] = "Sarah";
  EXPECT_EQ(Apply("bill_completed", mismatch), "imported customer snapshot mismatch");
  // Payment methods as the till names them; the next token of the day.
  Json bank = ValidBill("bill-3");
  bank["payments"][1]["method"] = "bank_transfer";
  ASSERT_EQ(Apply("bill_completed", bank), "");
  EXPECT_EQ(Text("SELECT payment_method FROM payments WHERE id = 'bill-3-p2'"), "bank");
  // bill-1 took token 1, and the two refused bills in between used up none, so this bill gets 2.
  EXPECT_EQ(Int("SELECT token_number FROM orders WHERE id = 'bill-3'"), 2);
}

TEST_F(FinancialLedgerTest, ShiftAndCashProjections) {
  // The shift opened in SetUp, with its note kept as written.
  EXPECT_EQ(Text("SELECT device_id || '|' || staff_id || '|' || opening_cash || '|' || status || '|' || opening_notes "
                 "FROM shifts WHERE id = 'shift-1'"),
            "dev|ann|10000|open|  float counted  ");
  // The same opening again is accepted without change; other figures conflict.
  EXPECT_EQ(Apply("shift_opened", test::ShiftOpened("shift-1", "ann", "dev", 10000)), "");
  Refusals("shift_opened", test::ShiftOpened("shift-2", "bob", "dev", 500),
           {
               {"other opening cash",
                [](Json& p) {
                  // With its id and holder set to those of shift-1, the payload differs from the
                  // stored shift in its opening cash, 500 against 10000, so the conflict check is
                  // the one that answers.
                  p["shiftId"] = "shift-1";
                  p["staffId"] = "ann";
                },
                "existing imported shift conflicts with financial event"},
               {"another device", [](Json& p) { p["originDeviceId"] = "x"; }, "shift_opened identity mismatch"},
               {"no staff", [](Json& p) { p["staffId"] = ""; }, "shift_opened identity mismatch"},
               {"unknown staff", [](Json& p) { p["staffId"] = "zed"; }, "staff zed is missing locally"},
               {"opening time", [](Json& p) { p["openedAt"] = "2026-12-15"; }, "parsing time"},
               {"negative cash", [](Json& p) { p["openingCash"] = -1; }, ""},
           });
  // A soft-deleted staff member counts as missing. This comes after the table because its cases
  // need bob as a valid holder to reach the checks they name.
  db->Exec("UPDATE staffs SET deleted_at = datetime('now') WHERE id = 'bob'");
  EXPECT_EQ(Apply("shift_opened", test::ShiftOpened("shift-2", "bob", "dev", 500)), "staff bob is missing locally");
  // This shift belongs to dev-b and serves as the foreign shift in the cash and closing tables
  // below, so it has to be open before they run.
  EXPECT_EQ(Apply("shift_opened", test::ShiftOpened("shift-3", "cy", "dev-b", 0, 1001), "dev-b"), "");

  Refusals("cash_adjusted", test::CashAdjusted("mv-1", "shift-1", "ann", "dev", "cash_out", 300),
           {
               {"expense type", [](Json& p) { p["type"] = "expense"; }, "cash_adjusted payload is invalid"},
               {"amount 0", [](Json& p) { p["amount"] = 0; }, "cash_adjusted payload is invalid"},
               {"no movement id", [](Json& p) { p["movementId"] = ""; }, "cash_adjusted payload is invalid"},
               {"staffId is no member", [](Json& p) { p["staffId"] = "ann"; }, "decode financial payload"},
               {"shift of another device", [](Json& p) { p["shiftId"] = "shift-3"; },
                "financial shift is not open for the origin device"},
           });
  // The unchanged payload passes, which shows that the refusals above came from the changes and
  // not from the payload they started from.
  ASSERT_EQ(Apply("cash_adjusted", test::CashAdjusted("mv-1", "shift-1", "ann", "dev", "cash_out", 300)), "");
  EXPECT_EQ(Text("SELECT type || ' ' || purpose || ' ' || amount || ' ' || note || ' ' || created_by_id FROM "
                 "cash_movements"),
            "cash_out general 300 float top-up ann");

  // The device expected 10000 - 300 = 9700 and counted 9650, so the variance is counted minus
  // expected, -50. The first case gives the same distance with the wrong sign and must fail.
  Refusals("shift_closed", test::ShiftClosed("shift-1", "ann", "dev", 9700, 9650),
           {
               {"variance", [](Json& p) { p["varianceAmount"] = 50; }, "shift_closed identity or variance mismatch"},
               {"another account", [](Json& p) { p["licenseId"] = 7; }, "shift_closed identity or variance mismatch"},
               {"not the holder", [](Json& p) { p["staffId"] = "bob"; }, "shift is not open for the financial close event"},
               {"no such shift", [](Json& p) { p["shiftId"] = "nope"; }, "record not found"},
               {"another device's shift",
                [](Json& p) {
                  // The holder is switched along with the shift. With ann left in place the
                  // payload would also name the wrong holder, and the case would no longer single
                  // out the device.
                  p["shiftId"] = "shift-3";
                  p["staffId"] = "cy";
                },
                "financial shift is not open for the origin device"},
           });
  ASSERT_EQ(Apply("shift_closed", test::ShiftClosed("shift-1", "ann", "dev", 9700, 9650)), "");
  EXPECT_EQ(Text("SELECT status || ' ' || closing_cash || ' ' || expected_cash || ' ' || difference || ' ' || "
                 "ifnull(closing_notes, '-') FROM shifts WHERE id = 'shift-1'"),
            "closed 9650 9700 -50 -");
  // Unlike a repeated opening, a repeated closing is refused even with equal figures, because the
  // shift is no longer open. The same holds for a cash movement that arrives after the closing.
  EXPECT_EQ(Apply("shift_closed", test::ShiftClosed("shift-1", "ann", "dev", 9700, 9650)),
            "shift is not open for the financial close event");
  EXPECT_EQ(Apply("cash_adjusted", test::CashAdjusted("mv-2", "shift-1", "ann", "dev", "cash_in", 1)),
            "financial shift is not open for the origin device");
}

// An order item of 3 units with a tax of 50 returned one unit at a time gives back 16, 17 and 17.
TEST_F(FinancialLedgerTest, ItemReturnsSpreadTheRemainderOverTheUnitsReturned) {
  Json bill = ValidBill("b");
  // The figures are chosen so that the tax does not divide evenly: 3 * 333 = 999 and 50 / 3 leaves
  // a remainder. With a rounding of 1 the bill comes to 999 + 50 + 1 = 1050.
  bill["items"] = Json::array({{{"itemId", "b-i1"}, {"productId", "latte"}, {"productName", "Latte"}, {"quantity", 3},
                                {"unitPrice", 333}, {"addonTotal", 0}, {"lineSubtotal", 999}, {"discountAmount", 0},
                                {"taxAmount", 50}, {"lineTotal", 999}, {"addons", Json::array()},
                                {"taxLines", {{{"taxId", "vat"}, {"name", "VAT"}, {"rate", "5"}, {"amount", 50}}}}}});
  bill["taxLines"] = Json::array({{{"taxId", "vat"}, {"name", "VAT"}, {"rate", "5"}, {"amount", 50}}});
  bill["subtotalAmount"] = 999;
  bill["discountAmount"] = 0;
  bill["taxAmount"] = 50;
  bill["roundingAmount"] = 1;
  bill["grandTotalAmount"] = 1050;
  bill["paidAmount"] = 1050;
  bill["payments"] = Json::array({{{"paymentId", "b-p"}, {"method", "card"}, {"status", "completed"},
                                   {"kind", "payment"}, {"amount", 1050}, {"tenderedAmount", 1050}, {"changeAmount", 0}}});
  // The bill is now paid by card alone, and a bill without cash may not carry a drawer movement.
  bill.erase("cashMovement");
  ASSERT_EQ(Apply("bill_completed", bill), "");

  int n = 0;
  // Delivers one return and compares the answer. Rounding belongs to the correction as a whole, so
  // it is part of the refund and of the reversal but not of the line total. Accepted calls reduce
  // what is left of the bill, so the order of the calls below matters.
  auto give = [&](int64_t qty, int64_t sub, int64_t tax, int64_t rounding, const std::string& expected) {
    // The counter moves on for refused calls too, so each attempt has its own correction id. The
    // reversal further down reads the same number without raising it.
    Json c = test::Correction("r" + std::to_string(++n), "b", "item_return", "ann", "shift-1", "dev", sub + tax + rounding);
    c["items"] = Json::array({{{"originalItemId", "b-i1"}, {"productName", "Latte"}, {"quantity", qty},
                               {"subtotalAmount", sub}, {"taxAmount", tax}, {"discountAmount", 0},
                               {"totalAmount", sub + tax}}});
    c["subtotalAmount"] = sub;
    c["taxAmount"] = tax;
    c["roundingAmount"] = rounding;
    c["payments"].push_back(test::Reversal("r" + std::to_string(n) + "-p", "b-p", "card", sub + tax + rounding));
    const int64_t before = Rows();
    EXPECT_EQ(Apply("bill_refunded", c), expected) << "return of " << qty;
    if (!expected.empty()) EXPECT_EQ(Rows(), before);
  };
  // One unit of three is worth 999 / 3 = 333 and 50 / 3 = 16 in tax, rounded down, so neither 334
  // nor 17 fits. The next call gives the right pair.
  give(1, 334, 17, 0, "returned item amounts do not match the imported bill");
  give(1, 333, 16, 0, "");
  give(3, 666, 34, 1, "returned item identity or quantity is invalid");  // only 2 left
  give(1, 333, 17, 1, "item-return totals do not reconcile");             // units left: no rounding yet
  // The second unit takes 17, which brings the tax returned to 16 + 17 = 33. That is 50 * 2 / 3
  // rounded down, the same sum that two units returned together take at the end of this test.
  give(1, 333, 17, 0, "");
  give(1, 333, 16, 1, "returned item amounts do not match the imported bill");  // the last unit takes the remainder
  // The last unit takes what remains, 50 - 33 = 17, and with it the rounding of 1. The three
  // refunds are 349 + 350 + 351 = 1050, so the bill is given back exactly.
  give(1, 333, 17, 1, "");
  EXPECT_EQ(Int("SELECT SUM(subtotal_amount) FROM order_refund_lines"), 999);
  EXPECT_EQ(Int("SELECT SUM(tax_amount) FROM order_refund_lines"), 50);
  EXPECT_EQ(Int("SELECT refunded_amount FROM orders WHERE id = 'b'"), 1050);
  EXPECT_EQ(Text("SELECT refund_status FROM orders WHERE id = 'b'"), "full");
  // A full refund leaves the grand total as sold; what was given back is kept in refunded_amount.
  EXPECT_EQ(Int("SELECT grand_total FROM orders WHERE id = 'b'"), 1050);
  // Two units at once from a fresh bill expect 666.
  Json again = bill;
  // New bill, item and payment ids make this a separate sale with no returns against it.
  again["billId"] = "b2";
  again["items"][0]["itemId"] = "b2-i1";
  again["payments"][0]["paymentId"] = "b2-p";
  ASSERT_EQ(Apply("bill_completed", again), "");
  Json two = test::Correction("two", "b2", "item_return", "ann", "shift-1", "dev", 666 + 33);
  two["items"] = Json::array({{{"originalItemId", "b2-i1"}, {"productName", "Latte"}, {"quantity", 2},
                               {"subtotalAmount", 666}, {"taxAmount", 33}, {"discountAmount", 0}, {"totalAmount", 699}}});
  two["subtotalAmount"] = 666;
  two["taxAmount"] = 33;
  two["payments"].push_back(test::Reversal("two-p", "b2-p", "card", 699));
  EXPECT_EQ(Apply("bill_refunded", two), "");
}

TEST_F(FinancialLedgerTest, CorrectionChecksFollowTheBillAndItsEarlierCorrections) {
  ASSERT_EQ(Apply("bill_completed", ValidBill("bill-1")), "");
  // A valid amount-only refund of 300 cash.
  Json cash = test::Correction("c", "bill-1", "amount_only", "ann", "shift-1", "dev", 300);
  // The reversal points at the bill's cash payment, so the drawer has to record the same 300,
  // under the correction's id and by the staff member who made the correction.
  cash["payments"].push_back(test::Reversal("c-p", "bill-1-p1", "cash", 300));
  cash["cashMovement"] = {{"movementId", "c-m"}, {"shiftId", "shift-1"}, {"type", "refund"},
                          {"amount", 300},       {"referenceId", "c"},     {"createdById", "ann"}};
  // Several cases share a message because one check covers several members. Where a case changes
  // an amount, the figures tied to it are changed too if they would otherwise trip a different
  // check.
  Refusals("bill_refunded", cash,
           {
               {"void mode on a refund", [](Json& c) { c["mode"] = "order_void"; },
                "bill correction identity, mode, reason or amount is invalid"},
               {"blank reason", [](Json& c) { c["reason"] = "  "; }, "bill correction identity, mode, reason or amount is invalid"},
               {"refund 0", [](Json& c) { c["refundAmount"] = 0; }, "bill correction identity, mode, reason or amount is invalid"},
               {"correction time", [](Json& c) { c["correctedAt"] = "now"; }, "invalid correction timestamp: parsing time"},
               {"permission not granted", [](Json& c) { c["location"]["permissionState"] = "denied"; },
                "bill correction location is invalid"},
               {"negative accuracy", [](Json& c) { c["location"]["accuracyMeters"] = -1; }, "bill correction location is invalid"},
               {"latitude", [](Json& c) { c["location"]["latitude"] = 91; }, "bill correction location is invalid"},
               {"no location", [](Json& c) { c.erase("location"); }, "bill correction location is invalid"},
               {"unknown bill", [](Json& c) { c["originalBillId"] = "nope"; }, "record not found"},
               {"over the grand total",
                [](Json& c) {
                  // The bill's grand total is 3720, so this is one unit too many. Refund and
                  // subtotal rise together to keep the amount-only totals in agreement.
                  c["refundAmount"] = 3721;
                  c["subtotalAmount"] = 3721;
                },
                "bill correction exceeds remaining refundable balance"},
               {"amount-only with tax", [](Json& c) { c["taxAmount"] = 1; }, "amount-only refund totals do not reconcile"},
               {"card money back in cash", [](Json& c) { c["payments"][0]["originalPaymentId"] = "bill-1-p2"; },
                "refund payment identity, link, method or amount is invalid"},
               {"more than the payment",
                [](Json& c) {
                  // 2001 is within the bill's 3720 but above the 2000 paid in cash. All four
                  // figures move together, so the limit of the single payment is what refuses it.
                  c["payments"][0]["amount"] = 2001;
                  c["refundAmount"] = 2001;
                  c["subtotalAmount"] = 2001;
                  c["cashMovement"]["amount"] = 2001;
                },
                "refund payment identity, link, method or amount is invalid"},
               {"same payment id twice",
                [](Json& c) {
                  // 150 + 150 still makes 300, so the sums are right and the repeated reversal id
                  // is the fault.
                  c["payments"][0]["amount"] = 150;
                  c["payments"].push_back(test::Reversal("c-p", "bill-1-p1", "cash", 150));
                },
                "refund payment identity, link, method or amount is invalid"},
               {"reversal sum", [](Json& c) { c["payments"][0]["amount"] = 299; }, "refund payment total does not match correction"},
               {"no drawer cash", [](Json& c) { c.erase("cashMovement"); }, "refund cash movement does not match cash reversals"},
               {"drawer cash by another", [](Json& c) { c["cashMovement"]["createdById"] = "bob"; },
                "refund cash movement does not match cash reversals"},
               {"items on an amount-only refund",
                [](Json& c) { c["items"] = Json::array({{{"originalItemId", "bill-1-i2"}, {"quantity", 1}}}); },
                "amount-only refund totals do not reconcile"},
           });
  ASSERT_EQ(Apply("bill_refunded", cash), "");
  EXPECT_EQ(Text("SELECT mode || '|' || reason || '|' || total_amount || '|' || note FROM order_refunds"),
            "amount_only|guest complaint|300|Imported immutable Companion correction");
  // The refund row carries the key of the commit that caused it, so the two can be matched.
  EXPECT_EQ(Text("SELECT idempotency_key FROM order_refunds"),
            Text("SELECT idempotency_key FROM financial_origin_ledgers WHERE event_type = 'bill_refunded'"));
  EXPECT_EQ(Int("SELECT refunded_amount FROM orders WHERE id = 'bill-1'"), 300);
  // Still 3, as after the sale: an amount-only refund returns money and no goods.
  EXPECT_EQ(Int("SELECT -SUM(quantity) FROM inventory_movements WHERE reference LIKE 'order-item:bill-1:%'"), 3);

  // After an amount-only refund: no item return, no void; and never above what is left.
  Json items = test::Correction("r2", "bill-1", "item_return", "ann", "shift-1", "dev", 600);
  // The cake line is sound in itself, 700 - 100 = 600, and lies below the 3420 still refundable.
  // Only the earlier amount-only refund stands in its way.
  items["items"] = Json::array({{{"originalItemId", "bill-1-i2"}, {"productName", "Cake"}, {"quantity", 1},
                                 {"subtotalAmount", 700}, {"taxAmount", 0}, {"discountAmount", 100}, {"totalAmount", 600}}});
  items["subtotalAmount"] = 700;
  items["discountAmount"] = 100;
  items["payments"].push_back(test::Reversal("r2-p", "bill-1-p2", "card", 600));
  EXPECT_EQ(Apply("bill_refunded", items), "item-return and amount-only refunds cannot be mixed");
  // The amount exceeds the 3420 left and the single reversal of 1720 does not cover it, yet the
  // expected answer is the one about the partial refund. That check therefore has to come before
  // the balance and the payment sums.
  Json whole = test::Correction("v", "bill-1", "order_void", "ann", "shift-1", "dev", 3720);
  whole["payments"].push_back(test::Reversal("v-p", "bill-1-p2", "card", 1720));
  EXPECT_EQ(Apply("bill_voided", whole), "partially refunded bill cannot be voided");

  // On another bill: an item return, then an amount-only refund is refused.
  ASSERT_EQ(Apply("bill_completed", ValidBill("bill-2")), "");
  // The same cake return is pointed at bill-2. The correction, item and payment ids all have to
  // change, because each of them still refers to the first bill or the refused attempt.
  Json r = items;
  r["correctionId"] = "r3";
  r["originalBillId"] = "bill-2";
  r["items"][0]["originalItemId"] = "bill-2-i2";
  r["payments"][0] = test::Reversal("r3-p", "bill-2-p2", "card", 600);
  ASSERT_EQ(Apply("bill_refunded", r), "");
  // 3 units went out with the sale and 1 cake came back, which leaves 2.
  EXPECT_EQ(Int("SELECT -SUM(quantity) FROM inventory_movements WHERE reference LIKE 'order-item:bill-2:%'"), 2);
  Json amount = test::Correction("a3", "bill-2", "amount_only", "ann", "shift-1", "dev", 100);
  amount["payments"].push_back(test::Reversal("a3-p", "bill-2-p2", "card", 100));
  EXPECT_EQ(Apply("bill_refunded", amount), "amount-only and item-return refunds cannot be mixed");
  // Another device may not correct this device's bill.
  ASSERT_EQ(Apply("shift_opened", test::ShiftOpened("shift-b", "bob", "dev-b", 0), "dev-b"), "");
  // bob corrects from a shift that is open on dev-b, so staff, shift and device agree with each
  // other. The bill's own origin is what refuses the correction.
  Json foreign = test::Correction("f", "bill-2", "amount_only", "bob", "shift-b", "dev-b", 100);
  foreign["payments"].push_back(test::Reversal("f-p", "bill-2-p2", "card", 100));
  EXPECT_EQ(Apply("bill_refunded", foreign, "dev-b"), "bill correction origin does not match original bill");
  // A till order that the device opened as a waiter carries its device, yet is no bill it sold.
  db->Exec("INSERT INTO orders (id, order_number, order_type, order_channel, order_context, status, payment_status, "
           "subtotal_amount, grand_total, start_time, license_id, shift_id, opened_by_user_id, device_id) VALUES "
           "('waiter-1', 99, 'in_shop', 'waiter', 'table', 'completed', 'paid', 500, 500, datetime('now'), 1001, "
           "'shift-1', 'ann', 'dev')");
  db->Exec("INSERT INTO payments (id, order_id, amount, payment_method, status, kind, paid_at, license_id, shift_id) "
           "VALUES ('waiter-1-p', 'waiter-1', 500, 'card', 'completed', 'payment', datetime('now'), 1001, 'shift-1')");
  // The order is paid, belongs to shift-1 and names dev as its device, so comparing the device
  // alone would let this refund through.
  Json waiter = test::Correction("w", "waiter-1", "amount_only", "ann", "shift-1", "dev", 100);
  waiter["payments"].push_back(test::Reversal("w-p", "waiter-1-p", "card", 100));
  EXPECT_EQ(Apply("bill_refunded", waiter), "bill correction origin does not match original bill");
}

TEST_F(FinancialLedgerTest, VoidGivesEverythingBackOnce) {
  ASSERT_EQ(Apply("bill_completed", ValidBill("bill-1")), "");
  Json v = test::Correction("v", "bill-1", "order_void", "ann", "shift-1", "dev", 3720);
  // The void must repeat the bill's own totals, 3700 + 120 - 100 = 3720. The reversals split as
  // the payments did, 2000 in cash and 1720 by card, and only the cash part appears in the drawer
  // movement.
  v["subtotalAmount"] = 3700;
  v["taxAmount"] = 120;
  v["discountAmount"] = 100;
  v["payments"].push_back(test::Reversal("v-p1", "bill-1-p1", "cash", 2000));
  v["payments"].push_back(test::Reversal("v-p2", "bill-1-p2", "card", 1720));
  v["cashMovement"] = {{"movementId", "v-m"}, {"shiftId", "shift-1"}, {"type", "refund"},
                       {"amount", 2000},      {"referenceId", "v"},     {"createdById", "ann"}};
  Refusals("bill_voided", v,
           {
               {"totals", [](Json& c) { c["discountAmount"] = 0; }, "void totals do not match original bill"},
               {"lines on a void",
                [](Json& c) { c["items"] = Json::array({{{"originalItemId", "bill-1-i2"}, {"quantity", 1}}}); },
                "void correction cannot include item lines"},
               {"refund mode", [](Json& c) { c["mode"] = "amount_only"; }, "bill correction identity, mode, reason or amount is invalid"},
           });
  ASSERT_EQ(Apply("bill_voided", v), "");
  EXPECT_EQ(Text("SELECT status || ' ' || payment_status || ' ' || refund_status || ' ' || void_reason || ' ' || "
                 "voided_by_user_id FROM orders WHERE id = 'bill-1'"),
            "voided refunded full guest complaint ann");
  // The order keeps its total after the void; the statuses above are what mark it as cancelled.
  EXPECT_EQ(Int("SELECT grand_total FROM orders WHERE id = 'bill-1'"), 3720);
  // The 3 units sold and the 3 units returned by the void cancel out.
  EXPECT_EQ(Int("SELECT COALESCE(SUM(quantity), 0) FROM inventory_movements WHERE reference LIKE 'order-item:bill-1:%'"), 0);
  // The 2000 from the sale went back out, so the drawer is expected to hold the opening 10000
  // again.
  EXPECT_EQ(Int("SELECT expected_cash FROM shifts WHERE id = 'shift-1'"), 10000);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM financial_correction_locations WHERE event_type = 'bill_voided'"), 1);
  // The new correction id makes this a second void and not a repeat of the first. It is refused
  // for the state of the bill, although the reversals still carry their old ids.
  v["correctionId"] = "v2";
  EXPECT_EQ(Apply("bill_voided", v), "voided bill cannot be corrected again");
}

TEST_F(FinancialLedgerTest, ReplaysAreComparedAndNeverProjectedAgain) {
  Json bill = ValidBill("bill-1");
  ASSERT_EQ(Apply("bill_completed", bill), "");
  const int64_t rows = Rows();
  // The feed delivers the commit accepted over the network: the row comes back, not created.
  auto& chain = chains.at("dev");
  // Rebuilt by hand and not through Apply, which would sign a new commit. The ids and the sequence
  // are those of the second commit of dev, the bill; the first one opened the shift.
  FinancialFeedCommit c;
  c.SchemaVersion = 1;
  c.CommitID = "dev-c2";
  c.IdempotencyKey = "dev-k2";
  c.EventType = "bill_completed";
  c.OriginDeviceSequence = 2;
  c.PreviousCommitHash = "";
  c.BusinessDate = "2026-12-15";
  c.OccurredAt = "2026-12-15T09:30:00Z";
  c.Payload = bill.dump();
  c.OriginDeviceID = "dev";
  // After the bill was accepted, the chain holds that commit's hash, which is what the replay has
  // to present.
  c.PayloadHash = chain.lastHash;
  // This delivery names the cloud transport and companion account 0. The row keeps what the first
  // delivery wrote, "lan" and 1001, as the checks below show.
  auto row = db->WithTx([&] { return ledger->applyOriginCommitTx(1001, kFinancialTransportCloud, 0, c); });
  EXPECT_FALSE(row.created);
  EXPECT_EQ(row.row.FirstAcceptedTransport, "lan");
  EXPECT_EQ(row.row.CompanionLicenseID, 1001);
  EXPECT_EQ(Rows(), rows);
  // Another companion account for the same commit conflicts.
  EXPECT_THROW(db->WithTx([&] { ledger->applyOriginCommitTx(1001, kFinancialTransportLAN, 2002, c); }), Error);
  // An event type the till does not know leaves nothing.
  const int64_t before = Rows();
  // Refused inside the transaction like any other bad commit. The counted tables include
  // financial_origin_ledgers, so no ledger entry may remain for the unknown type either.
  EXPECT_EQ(Apply("tip_added", Json{{"staffId", "ann"}}), "unsupported financial event \"tip_added\"");
  EXPECT_EQ(Rows(), before);
}

TEST(FinancialTaxMethods, ReadAnyCaseWithBlanksAndDefaultToExclusive) {
  EXPECT_EQ(ImportedTaxMethod(""), "exclusive");
  EXPECT_EQ(ImportedTaxMethod(" Inclusive "), "inclusive");
  EXPECT_EQ(ImportedTaxMethod("EXCLUSIVE"), "exclusive");
  // An unknown method yields no value instead of the default, which lets the bill check refuse it.
  // Only an empty text falls back to exclusive.
  EXPECT_FALSE(ImportedTaxMethod("gross"));
  EXPECT_EQ(ImportedPaymentMethod("wallet"), "third_party");
  EXPECT_EQ(ImportedPaymentMethod("bank_transfer"), "bank");
  // Payment methods, unlike tax methods, are matched with their letter case: "Cash" is not taken
  // as cash and falls to third_party.
  EXPECT_EQ(ImportedPaymentMethod("Cash"), "third_party");
}

}  // namespace
}  // namespace pos::service
