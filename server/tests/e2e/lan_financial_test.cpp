// Financial commits of companion devices through real HTTP: a device signed in on the shop's
// network hands over its signed, hash-chained money events; the till accepts each exactly once,
// refuses broken chains, foreign authors and missing rights with the endpoint's codes, and
// shows the device's bills, refunds and drawer cash as its own with the device's figures.
#include <gtest/gtest.h>

#include "financial_fixtures.h"
#include "sales_fixtures.h"
#include "util/strings.h"

namespace pos::test {
namespace {

struct FinancialShop {
  SalesShop s;
  std::string latte, cake, oat, shot;

  // latteExtra: more members of the latte's product body (its stock, for instance).
  explicit FinancialShop(const Json& latteExtra = Json::object()) {
    s.NoTax();
    latte = s.Product("Latte", 1000, latteExtra);
    cake = s.Product("Cake", 700);
    oat = s.Addon(latte, "Oat milk", 200);
    shot = s.Addon(latte, "Extra shot", 300);
  }

  // The standard bill of the fixtures, with this shop's products and add-ons.
  Json ShopBill(const std::string& id, const std::string& staff, const std::string& shift,
                const std::string& device) const {
    Json bill = Bill(id, latte, cake, staff, shift, device);
    bill["items"][0]["addons"][0]["addonId"] = oat;
    bill["items"][0]["addons"][1]["addonId"] = shot;
    return bill;
  }

  std::string DeviceSignIn(const std::string& staffID, const std::string& pin, const std::string& device) const {
    auto r = s.server().PostJ("/v1/auth/login", {{"staffId", staffID},
                                                 {"pin", pin},
                                                 {"clientKind", "companion_lan"},
                                                 {"deviceId", device},
                                                 {"companionLicenseId", 1001}});
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["data"]["accessToken"].get<std::string>();
  }

  Reply Post(const std::string& token, const std::string& body) const {
    httplib::Headers h = Bearer(token);
    h.emplace("Content-Type", "application/json");
    return s.server().Send("POST", "/v1/companion/financial/commits", body, h);
  }
  Reply Post(const std::string& token, const Json& envelope) const { return Post(token, envelope.dump()); }

  // Posts the chain's next envelope, expects it accepted and advances the chain.
  Json Accept(const std::string& token, DeviceChain& chain, const std::string& type, const Json& payload) const {
    Json envelope = chain.Next(type, payload);
    auto r = Post(token, envelope);
    EXPECT_EQ(r.status, 200) << r.body;
    if (r.status == 200) chain.Advance(envelope);
    return r.status == 200 ? r.json()["data"] : Json();
  }
};

std::string FinancialCode(const Reply& r) { return r.json().value("code", ""); }
std::string FinancialMessage(const Reply& r) { return r.json().value("message", ""); }

TEST(LanFinancialCommits, ChainRulesAnswerWithTheirStatusesAndCodes) {
  FinancialShop f;
  const std::string tablet = f.DeviceSignIn("staff-cashier", "3333", "tablet-1");
  DeviceChain chain("tablet-1");

  // The first commit of a device: sequence 1, no previous hash.
  Json first = chain.Next("shift_opened", ShiftOpened("dev-shift-1", "staff-cashier", "tablet-1", 5000));
  auto accepted = f.Post(tablet, first);
  ASSERT_EQ(accepted.status, 200) << accepted.body;
  Json receipt = accepted.json()["data"];
  EXPECT_EQ(receipt["status"], "accepted");
  EXPECT_EQ(receipt["commitId"], first["commitId"]);
  EXPECT_EQ(receipt["payloadHash"], first["payloadHash"]);
  EXPECT_EQ(receipt["originDeviceSequence"], 1);
  chain.Advance(first);

  // A lost answer: the same envelope again gives the same receipt, nothing projected twice.
  auto again = f.Post(tablet, first);
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(again.json()["data"]["status"], "alreadyAccepted");
  EXPECT_EQ(again.json()["data"]["serverSequence"], receipt["serverSequence"]);
  EXPECT_EQ(again.json()["data"]["acceptedAt"], receipt["acceptedAt"]);
  EXPECT_EQ(f.s.Count("SELECT COUNT(*) FROM shifts WHERE id = 'dev-shift-1'"), 1);

  const Json cash = CashAdjusted("mv-1", "dev-shift-1", "staff-cashier", "tablet-1", "cash_in", 500);
  struct Case {
    const char* name;
    Json envelope;
    int status;
    const char* code;
    const char* message;
  };
  const std::string h1 = chain.lastHash;
  Json reusedKey = SignedEnvelope("fresh-commit", first["idempotencyKey"], "cash_adjusted", 2, h1, cash);
  Json changedPayload = SignedEnvelope(first["commitId"], first["idempotencyKey"], "shift_opened", 1, "",
                                       ShiftOpened("dev-shift-1", "staff-cashier", "tablet-1", 9999));
  Json tampered = SignedEnvelope("c-tampered", "k-tampered", "cash_adjusted", 2, h1, cash);
  tampered["payload"]["amount"] = 50000;  // the device signed 500
  const Case cases[] = {
      {"sequence 3 after 1", SignedEnvelope("c-gap", "k-gap", "cash_adjusted", 3, h1, cash), 409,
       "FINANCIAL_COMMIT_CONFLICT", "financial origin sequence gap"},
      {"broken link", SignedEnvelope("c-link", "k-link", "cash_adjusted", 2, std::string(64, 'a'), cash), 409,
       "FINANCIAL_COMMIT_CONFLICT", "financial origin hash chain mismatch"},
      {"idempotency key reused", reusedKey, 409, "FINANCIAL_COMMIT_CONFLICT",
       "financial idempotency key was reused with another commit"},
      {"same commit, other content", changedPayload, 409, "FINANCIAL_COMMIT_CONFLICT",
       "existing financial origin commit conflicts with envelope"},
      {"figures other than signed", tampered, 422, "FINANCIAL_HASH_MISMATCH",
       "financial commit canonical hash does not match its envelope"},
      {"unreadable time", SignedEnvelope("c-time", "k-time", "cash_adjusted", 2, h1, cash, "15/12/2026 10:00"), 422,
       "FINANCIAL_COMMIT_REJECTED", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = f.Post(tablet, c.envelope);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(FinancialCode(r), c.code);
    if (*c.message) EXPECT_EQ(FinancialMessage(r), c.message);
    EXPECT_EQ(r.json()["error"], r.json()["message"]);
    EXPECT_EQ(r.json()["success"], false);
  }
  EXPECT_EQ(FinancialMessage(f.Post(tablet, cases[5].envelope)).rfind("invalid financial occurredAt: ", 0), 0u);
  // None of the refusals left anything behind.
  EXPECT_EQ(f.s.Count("SELECT COUNT(*) FROM cash_movements"), 0);
  EXPECT_EQ(f.s.Count("SELECT COUNT(*) FROM financial_origin_ledgers"), 1);

  // The previous hash in upper case still links; an upper-case payload hash is accepted and
  // answered in lower case.
  Json upper = SignedEnvelope("c-upper", "k-upper", "cash_adjusted", 2, ToUpper(h1), cash);
  upper["payloadHash"] = ToUpper(upper["payloadHash"].get<std::string>());
  auto linked = f.Post(tablet, upper);
  ASSERT_EQ(linked.status, 200) << linked.body;
  EXPECT_EQ(linked.json()["data"]["payloadHash"], ToLower(upper["payloadHash"].get<std::string>()));
  EXPECT_GT(linked.json()["data"]["serverSequence"].get<int64_t>(), receipt["serverSequence"].get<int64_t>());
  EXPECT_EQ(f.s.Count("SELECT COUNT(*) FROM financial_origin_ledgers WHERE commit_id = 'c-upper' AND "
                      "previous_commit_hash = ?",
                      {h1}),
            1);
  EXPECT_EQ(f.s.Movements("dev-shift-1").size(), 1u);

  // Another device starts its own chain at 1, with no previous hash.
  const std::string other = f.DeviceSignIn("staff-cashier", "3333", "tablet-2");
  for (const auto& envelope :
       {SignedEnvelope("t2-a", "t2-a", "cash_adjusted", 2, "", cash), SignedEnvelope("t2-b", "t2-b", "cash_adjusted", 1, h1, cash)}) {
    auto r = f.Post(other, envelope);
    EXPECT_EQ(r.status, 422) << r.body;
    EXPECT_EQ(FinancialCode(r), "FINANCIAL_COMMIT_REJECTED");
    EXPECT_EQ(FinancialMessage(r), "first imported origin sequence is not 1");
  }
}

TEST(LanFinancialCommits, RefusesSessionsBodiesAuthorsAndRightsBeforeTouchingData) {
  FinancialShop f;
  const std::string tablet = f.DeviceSignIn("staff-cashier", "3333", "tablet-1");
  const Json opened = ShiftOpened("dev-shift-1", "staff-cashier", "tablet-1", 0);

  // A till session is no device session.
  auto till = f.Post(f.s.cashier, SignedEnvelope("c1", "k1", "shift_opened", 1, "", opened));
  EXPECT_EQ(till.status, 401);
  EXPECT_EQ(FinancialCode(till), "LAN_DEVICE_SESSION_REQUIRED");
  EXPECT_EQ(FinancialMessage(till), "a device-bound Companion LAN session is required");

  // Bodies that are not exactly the envelope answer 400 in the response envelope.
  Json extra = SignedEnvelope("c1", "k1", "shift_opened", 1, "", opened);
  extra["originDeviceId"] = "tablet-1";
  for (const std::string& body : {extra.dump(), std::string("[1]"), std::string("{\"commitId\":1}"),
                                  SignedEnvelope("c1", "k1", "shift_opened", 1, "", opened).dump() + " {}"}) {
    auto r = f.Post(tablet, body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(ErrorText(r), "Invalid request body");
  }

  Json wrongVersion = SignedEnvelope("c1", "k1", "shift_opened", 1, "", opened);
  wrongVersion["schemaVersion"] = 2;
  Json noDate = SignedEnvelope("c1", "k1", "shift_opened", 1, "", opened);
  noDate.erase("businessDate");
  Json cashAsStaffID = CashAdjusted("mv", "dev-shift-1", "staff-cashier", "tablet-1", "cash_in", 5);
  cashAsStaffID.erase("createdById");
  cashAsStaffID["staffId"] = "staff-cashier";
  struct Case {
    const char* name;
    Json envelope;
    int status;
    const char* code;
  };
  const Case cases[] = {
      {"schema version 2", wrongVersion, 422, "INVALID_FINANCIAL_ENVELOPE"},
      {"no business date", noDate, 422, "INVALID_FINANCIAL_ENVELOPE"},
      {"null payload", SignedEnvelope("c1", "k1", "shift_opened", 1, "", nullptr), 403, "FINANCIAL_STAFF_MISMATCH"},
      {"another cashier's event", SignedEnvelope("c1", "k1", "shift_opened", 1, "", ShiftOpened("s", "staff-owner", "tablet-1", 0)),
       403, "FINANCIAL_STAFF_MISMATCH"},
      {"cash adjustment names its author by createdById", SignedEnvelope("c1", "k1", "cash_adjusted", 1, "", cashAsStaffID),
       403, "FINANCIAL_STAFF_MISMATCH"},
      {"unknown event", SignedEnvelope("c1", "k1", "tip_added", 1, "", Json{{"staffId", "staff-cashier"}}), 422,
       "UNSUPPORTED_FINANCIAL_EVENT"},
      {"cashier may not void", SignedEnvelope("c1", "k1", "bill_voided", 1, "", Json{{"staffId", "staff-cashier"}}), 403,
       "FINANCIAL_PERMISSION_DENIED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = f.Post(tablet, c.envelope);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(FinancialCode(r), c.code);
  }
  EXPECT_EQ(f.s.Count("SELECT COUNT(*) FROM financial_origin_ledgers"), 0);
  EXPECT_EQ(f.s.Count("SELECT COUNT(*) FROM shifts"), 0);
}

TEST(LanFinancialCommits, ClosingAShiftNeedsCloseSelfOrCloseAny) {
  FinancialShop f;
  const std::string tablet = f.DeviceSignIn("staff-cashier", "3333", "tablet-1");
  DeviceChain chain("tablet-1");
  f.Accept(tablet, chain, "shift_opened", ShiftOpened("dev-shift-1", "staff-cashier", "tablet-1", 1000));

  auto deny = [&](const char* selfEffect, const char* anyEffect) {
    auto r = f.s.Put("/v1/permissions/staff/staff-cashier",
                     {{"policies",
                       {{{"permissionKey", "shifts.close.self"}, {"effect", selfEffect}},
                        {{"permissionKey", "shifts.close.any"}, {"effect", anyEffect}}}}});
    ASSERT_EQ(r.status, 200) << r.body;
  };
  const Json close = ShiftClosed("dev-shift-1", "staff-cashier", "tablet-1", 1000, 950);
  deny("deny", "deny");
  auto refused = f.Post(tablet, chain.Next("shift_closed", close));
  EXPECT_EQ(refused.status, 403) << refused.body;
  EXPECT_EQ(FinancialCode(refused), "FINANCIAL_PERMISSION_DENIED");
  EXPECT_EQ(FinancialMessage(refused), "cashier is not allowed to author this financial event");

  deny("deny", "allow");
  Json receipt = f.Accept(tablet, chain, "shift_closed", close);
  EXPECT_EQ(receipt["status"], "accepted");
  Json shift = f.s.ShiftState("dev-shift-1");
  EXPECT_EQ(shift["status"], "closed");
  EXPECT_EQ(shift["closingCash"], 950);
  EXPECT_EQ(shift["difference"], -50);
}

// A manager's tablet works a whole shift on its own; the till shows every figure the device
// signed, once, and a replay of any commit changes nothing.
TEST(LanFinancialCommits, DeviceSalesRefundsAndDrawerCashBecomeTheTillsOwn) {
  FinancialShop f;
  const std::string tablet = f.DeviceSignIn("staff-manager", "2222", "tablet-9");
  DeviceChain chain("tablet-9");
  const std::string shift = "dev-shift-9";
  f.Accept(tablet, chain, "shift_opened", ShiftOpened(shift, "staff-manager", "tablet-9", 10000));
  f.Accept(tablet, chain, "cash_adjusted", CashAdjusted("mv-in", shift, "staff-manager", "tablet-9", "cash_in", 500));

  Json billEnvelope = chain.Next("bill_completed", f.ShopBill("bill-1", "staff-manager", shift, "tablet-9"));
  auto billAnswer = f.Post(tablet, billEnvelope);
  ASSERT_EQ(billAnswer.status, 200) << billAnswer.body;
  chain.Advance(billEnvelope);

  Json order = f.s.Order("bill-1");
  EXPECT_EQ(order["orderChannel"], "companion");
  EXPECT_EQ(order["orderContext"], "counter");
  EXPECT_EQ(order["status"], "completed");
  EXPECT_EQ(order["paymentStatus"], "paid");
  EXPECT_EQ(order["grandTotal"], 3720);
  EXPECT_EQ(order["taxAmount"], 120);
  EXPECT_EQ(order["discountAmount"], 100);
  EXPECT_EQ(order["paidAmount"], 3720);
  EXPECT_EQ(order["changeAmount"], 100);
  EXPECT_EQ(order["taxMethod"], "exclusive");
  EXPECT_EQ(order["tokenNumber"], 1);
  EXPECT_EQ(order["tokenId"], "1001-1");
  ASSERT_EQ(order["items"].size(), 2u);
  EXPECT_EQ(order["items"][0]["addons"].size(), 2u);
  EXPECT_EQ(RowsOfKind(order, "payment").size(), 2u);
  EXPECT_EQ(f.s.Count("SELECT COUNT(*) FROM financial_sale_locations WHERE bill_id = 'bill-1'"), 1);

  // An amount-only cash refund of 300 against the cash payment.
  Json refund = Correction("refund-1", "bill-1", "amount_only", "staff-manager", shift, "tablet-9", 300);
  refund["payments"].push_back(Reversal("refund-1-p", "bill-1-p1", "cash", 300));
  refund["cashMovement"] = {{"movementId", "refund-1-m"}, {"shiftId", shift},        {"type", "refund"},
                            {"amount", 300},              {"referenceId", "refund-1"}, {"createdById", "staff-manager"}};
  f.Accept(tablet, chain, "bill_refunded", refund);
  order = f.s.Order("bill-1");
  EXPECT_EQ(order["refundedAmount"], 300);
  EXPECT_EQ(order["refundStatus"], "partial");
  EXPECT_EQ(order["grandTotal"], 3720);  // the device's figures stay as signed

  // A second bill, paid by card only, voided whole.
  Json cardBill = f.ShopBill("bill-2", "staff-manager", shift, "tablet-9");
  cardBill["payments"] = Json::array({{{"paymentId", "bill-2-p"}, {"method", "card"}, {"status", "completed"},
                                       {"kind", "payment"}, {"amount", 3720}, {"tenderedAmount", 3720},
                                       {"changeAmount", 0}}});
  cardBill.erase("cashMovement");
  f.Accept(tablet, chain, "bill_completed", cardBill);
  Json voidBody = Correction("void-2", "bill-2", "order_void", "staff-manager", shift, "tablet-9", 3720);
  voidBody["subtotalAmount"] = 3700;
  voidBody["taxAmount"] = 120;
  voidBody["discountAmount"] = 100;
  voidBody["payments"].push_back(Reversal("void-2-p", "bill-2-p", "card", 3720));
  f.Accept(tablet, chain, "bill_voided", voidBody);
  Json voided = f.s.Order("bill-2");
  EXPECT_EQ(voided["status"], "voided");
  EXPECT_EQ(voided["paymentStatus"], "refunded");
  EXPECT_EQ(voided["voidReason"], "guest complaint");

  // The drawer: opening 10000, cash in 500, cash sale 2000, cash refund 300.
  using M = std::tuple<std::string, std::string, int64_t>;
  EXPECT_EQ(f.s.Movements(shift), (std::vector<M>{M{"cash_in", "general", 500}, M{"sale", "sale", 2000},
                                                    M{"refund", "refund", 300}}));
  Json shiftState = f.s.ShiftState(shift);
  EXPECT_EQ(shiftState["totalCashIn"], 500 + 2000);  // cash in and cash sales
  EXPECT_EQ(shiftState["expectedCash"], 10000 + 500 + 2000 - 300);

  // Replaying every commit changes nothing.
  const int64_t payments = f.s.Count("SELECT COUNT(*) FROM payments");
  auto replay = f.Post(tablet, billEnvelope);
  ASSERT_EQ(replay.status, 200) << replay.body;
  EXPECT_EQ(replay.json()["data"]["status"], "alreadyAccepted");
  EXPECT_EQ(f.s.Count("SELECT COUNT(*) FROM payments"), payments);
  EXPECT_EQ(f.s.Count("SELECT COUNT(*) FROM orders"), 2);
  EXPECT_EQ(f.s.Movements(shift).size(), 3u);

  f.Accept(tablet, chain, "shift_closed", ShiftClosed(shift, "staff-manager", "tablet-9", 12200, 12200));
  EXPECT_EQ(f.s.ShiftState(shift)["status"], "closed");
  EXPECT_EQ(f.s.Count("SELECT COUNT(*) FROM financial_origin_ledgers WHERE first_accepted_transport = 'lan' AND "
                      "companion_license_id = 1001"),
            7);
}

TEST(LanFinancialCommits, ADeviceSaleBeyondTheStockOnRecordIsKeptWithTheShortfallShown) {
  // One latte on record, negative stock off: the device sold two before the till knew.
  FinancialShop f(Json{{"inventoryMode", "track"}, {"stock", 1}});
  const std::string tablet = f.DeviceSignIn("staff-manager", "2222", "tablet-4");
  DeviceChain chain("tablet-4");
  const std::string shift = "dev-shift-4";
  f.Accept(tablet, chain, "shift_opened", ShiftOpened(shift, "staff-manager", "tablet-4", 0));
  Json receipt = f.Accept(tablet, chain, "bill_completed", f.ShopBill("bill-4", "staff-manager", shift, "tablet-4"));
  EXPECT_EQ(receipt.value("status", ""), "accepted");
  EXPECT_EQ(f.s.Order("bill-4")["grandTotal"], 3720);

  // The shortfall shows where staff look for stock: the size stands at -1, and the sale's
  // movement took it there.
  auto stock = [&] {
    auto product = f.s.Get("/v1/products/" + f.latte);
    EXPECT_EQ(product.status, 200) << product.body;
    return product.json()["data"]["productVariants"][0]["inventory"]["stock"];
  };
  EXPECT_EQ(stock(), -1);
  auto moves = f.s.Get("/v1/products/" + f.latte + "/stock-movements");
  ASSERT_EQ(moves.status, 200) << moves.body;
  ASSERT_FALSE(moves.json()["data"].empty()) << moves.body;
  EXPECT_EQ(moves.json()["data"][0]["quantity"], -2);
  EXPECT_EQ(moves.json()["data"][0]["stockAfter"], -1);

  // The till's own sales still wait for stock: the cashier can change a sale not yet made.
  const std::string tillShift = f.s.Shift(f.s.owner, "staff-owner");
  auto tillSale = f.s.Post("/v1/orders", SalesShop::OrderBody(tillShift, {{f.latte, 1}},
                                                               Json::array({{{"paymentMethod", "cash"}, {"amount", 1000}}})));
  EXPECT_NE(tillSale.status, 201) << tillSale.body;
  EXPECT_EQ(stock(), -1);

  // The device's chain goes on: its next commits are accepted, the void gives the stock back.
  f.Accept(tablet, chain, "cash_adjusted", CashAdjusted("mv-4", shift, "staff-manager", "tablet-4", "cash_in", 500));
  Json voidBody = Correction("void-4", "bill-4", "order_void", "staff-manager", shift, "tablet-4", 3720);
  voidBody["subtotalAmount"] = 3700;
  voidBody["taxAmount"] = 120;
  voidBody["discountAmount"] = 100;
  voidBody["payments"].push_back(Reversal("void-4-p1", "bill-4-p1", "cash", 2000));
  voidBody["payments"].push_back(Reversal("void-4-p2", "bill-4-p2", "card", 1720));
  voidBody["cashMovement"] = {{"movementId", "void-4-m"}, {"shiftId", shift},        {"type", "refund"},
                              {"amount", 2000},           {"referenceId", "void-4"}, {"createdById", "staff-manager"}};
  f.Accept(tablet, chain, "bill_voided", voidBody);
  EXPECT_EQ(f.s.Order("bill-4")["status"], "voided");
  EXPECT_EQ(stock(), 1);
  EXPECT_EQ(chain.sequence, 4);
}

// A device closes only the shifts it opened: the till's drawer is counted on the till. A
// device's shift stands beside the till's shift of the same staff member.
TEST(LanFinancialCommits, ADeviceClosesOnlyTheShiftsItOpenedAndItsShiftsStandBesideTheTills) {
  FinancialShop f;
  const std::string tillShift = f.s.Shift(f.s.cashier, "staff-cashier", 12700);
  const std::string tablet = f.DeviceSignIn("staff-cashier", "3333", "tablet-1");
  DeviceChain chain("tablet-1");

  // Counted 5,000 against the till's expected 12,700, sent as "no difference".
  auto hidden = f.Post(tablet, chain.Next("shift_closed", ShiftClosed(tillShift, "staff-cashier", "tablet-1", 5000, 5000)));
  EXPECT_EQ(hidden.status, 422) << hidden.body;
  EXPECT_EQ(FinancialCode(hidden), "FINANCIAL_COMMIT_REJECTED");
  EXPECT_EQ(FinancialMessage(hidden), "financial shift is not open for the origin device");
  EXPECT_EQ(f.s.ShiftState(tillShift)["status"], "open");

  // The same staff member's device shift opens beside the till's ("0-" sorts before any id the
  // till gives), and the till still finds its own shift and opens no second one.
  const std::string deviceShift = "0-tablet-shift";
  f.Accept(tablet, chain, "shift_opened", ShiftOpened(deviceShift, "staff-cashier", "tablet-1", 1000));
  auto active = f.s.Get("/v1/shifts/active?staffId=staff-cashier", f.s.cashier);
  ASSERT_EQ(active.status, 200) << active.body;
  EXPECT_EQ(active.json()["data"]["id"], tillShift);
  auto second = f.s.Post("/v1/shifts/open", {{"staffId", "staff-cashier"}, {"openingCash", 0}}, f.s.cashier);
  EXPECT_EQ(second.status, 400) << second.body;
  EXPECT_EQ(ErrorText(second), "staff already has an active shift");

  // A staff member whose device shift is open opens a till shift too.
  const std::string managerTablet = f.DeviceSignIn("staff-manager", "2222", "tablet-2");
  DeviceChain managerChain("tablet-2");
  f.Accept(managerTablet, managerChain, "shift_opened", ShiftOpened("0-manager-device", "staff-manager", "tablet-2", 0));
  const std::string managerTill = f.s.Shift(f.s.manager, "staff-manager");
  EXPECT_NE(managerTill, "0-manager-device");

  // Another device may not close this device's shift, even for the same staff member.
  const std::string other = f.DeviceSignIn("staff-cashier", "3333", "tablet-3");
  DeviceChain otherChain("tablet-3");
  auto foreign = f.Post(other, otherChain.Next("shift_closed", ShiftClosed(deviceShift, "staff-cashier", "tablet-3", 1000, 1000)));
  EXPECT_EQ(foreign.status, 422) << foreign.body;
  EXPECT_EQ(FinancialMessage(foreign), "financial shift is not open for the origin device");

  // The device closes its own; the till's shift stays open with its own figures.
  f.Accept(tablet, chain, "shift_closed", ShiftClosed(deviceShift, "staff-cashier", "tablet-1", 1000, 900));
  EXPECT_EQ(f.s.ShiftState(deviceShift)["status"], "closed");
  EXPECT_EQ(f.s.ShiftState(deviceShift)["difference"], -100);
  EXPECT_EQ(f.s.ShiftState(tillShift)["status"], "open");
}

}  // namespace
}  // namespace pos::test
