// Customers over HTTP against the demo shop (account 1001, region AE): the wallet rules
// and their ledger, edits that cannot touch a balance, pages, filters and phone search
// scoped to the account, and the .xlsx and .csv import with its per-row refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "sales_fixtures.h"
#include "xlsx_fixture.h"

namespace pos::test {
namespace {

class CustomerTest : public ::testing::Test {
 protected:
  SalesShop s;

  Json Create(const Json& body) {
    auto r = s.Post("/v1/customers", body);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["data"];
  }
  Reply Adjust(const std::string& id, const std::string& type, int64_t amount) {
    return s.Post("/v1/customers/" + id + "/balance", {{"type", type}, {"amount", amount}});
  }
  Json Ledger(const std::string& query) {
    auto r = s.Get("/v1/customers/balance-entries" + query);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["data"];
  }
  Reply Upload(const std::string& fileName, const std::string& bytes) {
    const std::string boundary = "----customerboundary";
    std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName +
                       "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--" + boundary + "--\r\n";
    auto h = Bearer(s.owner);
    h.emplace("Content-Type", "multipart/form-data; boundary=" + boundary);
    return s.shop->Post("/v1/customers/import", body, h);
  }
  // A customer of another account, written straight into the shop's database.
  void ForeignCustomer(const std::string& id, const std::string& name, const std::string& phone, int64_t balance) {
    s.db->Exec(
        "INSERT INTO customers (id, license_id, name, phone, balance, created_at, updated_at) VALUES (?, 2002, ?, ?, "
        "?, "
        "'2026-01-01 00:00:00', '2026-01-01 00:00:00')",
        {id, name, phone, balance});
  }
};

// Each step runs on the same customer in order; a refused step leaves balance and ledger as they were.
TEST_F(CustomerTest, WalletRulesAsATable) {
  std::string id = Create({{"name", "Wallet"}})["id"];
  struct Step {
    const char* credit;  // allow_credit_sales, nullptr: not set
    const char* type;
    int64_t amount;
    int status;
    const char* error;
    int64_t balance;  // after the step
  };
  const int64_t kMax = std::numeric_limits<int64_t>::max();
  const int64_t kMaxAmount = 10'000'000'000'000;
  const char* kBound = "amount must be between -10000000000000 and 10000000000000";
  const Step steps[] = {
      {nullptr, "credit", 500, 200, "", 500},
      {nullptr, "payment", 500, 200, "", 0},
      {nullptr, "payment", 1, 400, "insufficient wallet balance; enable Allow Credit Sales to use credit", 0},
      {"false", "payment", 1, 400, "insufficient wallet balance; enable Allow Credit Sales to use credit", 0},
      {" TRUE ", "payment", 1, 200, "", -1},
      {"true", "payment", 10000, 200, "", -10001},
      {"false", "credit", 10001, 200, "", 0},
      {nullptr, "payment", 0, 400, "Enter a positive amount and choose credit or payment", 0},
      {nullptr, "credit", -5, 400, "Enter a positive amount and choose credit or payment", 0},
      {nullptr, "debit", 5, 400, "Enter a positive amount and choose credit or payment", 0},
      // Wallet amounts take the bound of every other amount.
      {nullptr, "credit", kMax, 400, kBound, 0},
      {nullptr, "credit", kMaxAmount + 1, 400, kBound, 0},
      {nullptr, "credit", kMaxAmount, 200, "", kMaxAmount},
      {nullptr, "payment", kMaxAmount + 1, 400, kBound, kMaxAmount},
      {nullptr, "payment", kMaxAmount, 200, "", 0},
  };
  int entries = 0;
  for (const auto& st : steps) {
    SCOPED_TRACE(std::string(st.type) + " " + std::to_string(st.amount) +
                 " credit=" + (st.credit ? st.credit : "unset"));
    if (st.credit) s.Config("allow_credit_sales", st.credit);
    else s.db->Exec("DELETE FROM configs WHERE key = 'allow_credit_sales'");
    auto r = Adjust(id, st.type, st.amount);
    EXPECT_EQ(r.status, st.status) << r.body;
    EXPECT_EQ(ErrorText(r), st.error);
    auto now = s.Get("/v1/customers/" + id).json()["data"];
    EXPECT_EQ(now["balance"].get<int64_t>(), st.balance);
    if (st.status == 200) {
      ++entries;
      EXPECT_EQ(r.json()["data"]["balance"].get<int64_t>(), st.balance);
      auto newest = Ledger("?customerId=" + id)["items"][0];
      EXPECT_EQ(newest["kind"], std::string(st.type));
      EXPECT_EQ(newest["amount"].get<int64_t>(), std::string(st.type) == "credit" ? st.amount : -st.amount);
      EXPECT_EQ(newest["balanceAfter"].get<int64_t>(), st.balance);
    }
    EXPECT_EQ(Ledger("?customerId=" + id)["total"], entries);
  }
  // A balance stored before the bound, next to the 64-bit limit, still refuses to pass it.
  s.db->Exec("UPDATE customers SET balance = ? WHERE id = ?", {kMax - 5, id});
  EXPECT_EQ(ErrorText(Adjust(id, "credit", 10)), "customer balance is too large");
  EXPECT_EQ(Adjust("no-such-customer", "credit", 5).status, 404);
  EXPECT_EQ(ErrorText(Adjust("no-such-customer", "credit", 5)), "Customer not found");
  EXPECT_EQ(ErrorText(s.Post("/v1/customers/" + id + "/balance", {{"type", "credit"}, {"amount", "5"}})),
            "Invalid request body");
}

TEST_F(CustomerTest, EditsNeverWriteTheBalanceAndNormaliseFields) {
  auto c = Create({{"name", "Noor"}, {"phone", " 050 123 4567 "}, {"email", "  "}, {"customerId", " C-1 "}});
  EXPECT_EQ(c["phone"], "+971501234567");  // E.164 for the shop's region
  EXPECT_FALSE(c.contains("email"));
  EXPECT_EQ(c["customerId"], "C-1");
  EXPECT_EQ(c["balance"], 0);
  std::string id = c["id"];
  // A balance sent with a create or an edit is not stored; only tags change here.
  auto withBalance = Create({{"name", "Rich"}, {"balance", 100000}});
  EXPECT_EQ(withBalance["balance"], 0);
  ASSERT_EQ(Adjust(id, "credit", 700).status, 200);
  auto edited = s.Put("/v1/customers/" + id, {{"tags", "vip"}, {"balance", 999999}});
  ASSERT_EQ(edited.status, 200) << edited.body;
  EXPECT_EQ(edited.json()["data"]["balance"], 700);
  EXPECT_EQ(edited.json()["data"]["tags"], "vip");
  EXPECT_EQ(edited.json()["data"]["name"], "Noor");
  EXPECT_EQ(edited.json()["data"]["phone"], "+971501234567");
  EXPECT_EQ(Ledger("?customerId=" + id)["total"], 1);

  // Refusals of create and edit, with their texts.
  EXPECT_EQ(ErrorText(s.Post("/v1/customers", {{"name", ""}})), "customer name is required");
  auto dup = s.Post("/v1/customers", {{"name", "Twin"}, {"phone", "+971 50 123 4567"}});
  EXPECT_EQ(dup.status, 400);
  EXPECT_EQ(ErrorText(dup), "phone number is already used by another customer");
  EXPECT_EQ(dup.json()["error"]["code"], "phone_taken");
  Create({{"name", "Mail"}, {"email", "noor@example.com"}});
  EXPECT_EQ(ErrorText(s.Put("/v1/customers/" + id, {{"email", "noor@example.com"}})),
            "email is already used by another customer");
  // One mailbox whatever the letter case.
  EXPECT_EQ(ErrorText(s.Put("/v1/customers/" + id, {{"email", "Noor@Example.COM"}})),
            "email is already used by another customer");
  auto upper = s.Post("/v1/customers", {{"name", "Mail 2"}, {"email", "NOOR@example.com"}});
  EXPECT_EQ(upper.status, 400) << upper.body;
  EXPECT_EQ(ErrorText(upper), "email is already used by another customer");
  EXPECT_EQ(upper.json()["error"]["code"], "email_taken");
  EXPECT_EQ(ErrorText(s.Put("/v1/customers/" + id, {{"name", ""}})), "customer name is required");
  EXPECT_EQ(s.Put("/v1/customers/nope", {{"name", "X"}}).status, 404);
  EXPECT_EQ(ErrorText(s.Put("/v1/customers/" + id, {{"name", 5}})), "Invalid request body");
  // Two customers without a phone are fine; a blank phone is stored as none.
  Create({{"name", "No phone 1"}, {"phone", "  "}});
  Create({{"name", "No phone 2"}});

  // A customer who holds money is not deleted until it is paid out; deleting keeps the
  // ledger, which still names the customer.
  auto holds = s.shop->DeleteJ("/v1/customers/" + id, s.owner);
  EXPECT_EQ(holds.status, 409) << holds.body;
  EXPECT_EQ(ErrorText(holds), "customer still holds money in their wallet; pay it out before deleting them");
  ASSERT_EQ(Adjust(id, "payment", 700).status, 200);
  auto del = s.shop->DeleteJ("/v1/customers/" + id, s.owner);
  ASSERT_EQ(del.status, 200);
  EXPECT_EQ(del.json()["data"]["message"], "Customer deleted successfully");
  EXPECT_EQ(s.shop->DeleteJ("/v1/customers/" + id, s.owner).status, 404);
  EXPECT_EQ(s.Get("/v1/customers/" + id).status, 404);
  EXPECT_EQ(Ledger("?customerId=" + id)["items"][0]["customerName"], "Noor");
}

TEST_F(CustomerTest, PagesFiltersAndSearchStayInTheAccount) {
  for (int i = 0; i < 27; ++i) Create({{"name", "Guest " + std::to_string(i)}});
  std::string owes = Create({{"name", "Owes"}, {"phone", "0502223333"}, {"customerType", "business"}})["id"];
  std::string holds = Create({{"name", "Holds"}, {"email", "holds@example.com"}})["id"];
  s.Config("allow_credit_sales", "true");
  ASSERT_EQ(Adjust(owes, "payment", 300).status, 200);
  ASSERT_EQ(Adjust(holds, "credit", 200).status, 200);
  ForeignCustomer("foreign-1", "Guest foreign", "+971502223333", 5000);

  auto page = s.Get("/v1/customers/page").json()["data"];
  EXPECT_EQ(page["total"], 29);
  EXPECT_EQ(page["items"].size(), 25u);
  EXPECT_EQ(page["page"], 1);
  EXPECT_EQ(page["items"][0]["name"], "Holds");  // newest first
  auto second = s.Get("/v1/customers/page?page=2&pageSize=25").json()["data"];
  EXPECT_EQ(second["items"].size(), 4u);
  EXPECT_EQ(s.Get("/v1/customers").json()["data"].size(), 29u);

  struct Case {
    std::string query;
    int status;
    std::string error;
    int64_t total;
  };
  const Case cases[] = {
      {"balance=outstanding", 200, "", 1},  // owes the shop: below zero
      {"balance=credit", 200, "", 1},       // holds money: above zero
      {"balance=clear", 200, "", 27},
      {"search=guest", 200, "", 27},  // the other account's guest is not listed
      {"search=%20%20Owes%20", 200, "", 1},
      {"type=business", 200, "", 1},
      {"type=vip", 400, "Invalid customer type", 0},
      {"balance=debt", 400, "Invalid balance filter", 0},
      {"page=0", 400, "Page must be positive and pageSize must be between 1 and 100", 0},
      {"pageSize=101", 400, "Page must be positive and pageSize must be between 1 and 100", 0},
      {"page=x", 400, "Page must be positive and pageSize must be between 1 and 100", 0},
      {"search=" + std::string(201, 'a'), 400, "Search is too long", 0},
      {"search=%20" + std::string(200, 'a') + "%20", 200, "", 0},
  };
  for (const auto& c : cases) {
    auto r = s.Get("/v1/customers/page?" + c.query);
    EXPECT_EQ(r.status, c.status) << c.query << " " << r.body;
    EXPECT_EQ(ErrorText(r), c.error) << c.query;
    if (c.status == 200) {
      EXPECT_EQ(r.json()["data"]["total"], c.total) << c.query;
    }
  }
  auto outstanding = s.Get("/v1/customers/page?balance=outstanding").json()["data"]["items"];
  EXPECT_EQ(outstanding[0]["name"], "Owes");

  // Phone search: an international number typed without its "+" finds the E.164 form stored.
  auto found = s.Get("/v1/customers/search?phone=971%2050%20222%203333");
  ASSERT_EQ(found.status, 200) << found.body;
  EXPECT_EQ(found.json()["data"]["id"], owes);
  EXPECT_EQ(s.Get("/v1/customers/search?email=holds@example.com").json()["data"]["id"], holds);
  EXPECT_EQ(ErrorText(s.Get("/v1/customers/search")), "Either phone or email is required");
  EXPECT_EQ(s.Get("/v1/customers/search?phone=%2B971509999999").status, 404);
  // Another account's customer is found by no route, and its ledger is not listed.
  EXPECT_EQ(s.Get("/v1/customers/foreign-1").status, 404);
  EXPECT_EQ(Adjust("foreign-1", "credit", 5).status, 404);
  EXPECT_EQ(s.shop->DeleteJ("/v1/customers/foreign-1", s.owner).status, 404);
  EXPECT_EQ(s.Put("/v1/customers/foreign-1", {{"name", "Mine"}}).status, 404);
  s.db->Exec(
      "INSERT INTO balance_entries (id, license_id, customer_id, amount, kind, balance_after, created_at) VALUES "
      "('foreign-entry', 2002, 'foreign-1', 5000, 'credit', 5000, '2026-01-01 00:00:00')");
  EXPECT_EQ(Ledger("")["total"], 2);

  // Ledger filters and the summary of a range.
  EXPECT_EQ(Ledger("?kind=payment")["items"][0]["customerId"], owes);
  EXPECT_EQ(ErrorText(s.Get("/v1/customers/balance-entries?kind=refund")), "Invalid transaction type");
  auto today = s.Get("/v1/customers/credit-summary").json()["data"];
  EXPECT_EQ(today, (Json{{"addedToday", 200}, {"collectedToday", 300}}));
  EXPECT_EQ(ErrorText(s.Get("/v1/customers/credit-summary?from=2026-01-01T00:00:00Z")), "Invalid to time");
  EXPECT_EQ(ErrorText(s.Get("/v1/customers/credit-summary?from=yesterday&to=2026-01-01T00:00:00Z")),
            "Invalid from time");
  auto past = s.Get("/v1/customers/credit-summary?from=2020-01-01T00:00:00Z&to=2020-01-02T00:00:00Z");
  EXPECT_EQ(past.json()["data"], (Json{{"addedToday", 0}, {"collectedToday", 0}}));
}

// A phone typed as staff say it finds the customer whose phone is stored in international form:
// the whole national number with or without blanks, its start from the trunk "0" on, the
// international form with blanks or "00", and digits anywhere in it as before. The search is
// read with the branch's region (AE), so a start in another form finds nothing more.
TEST_F(CustomerTest, PhonesTypedAsStaffSayThemFindTheCustomer) {
  const std::string mona = Create({{"name", "Mona"}, {"phone", "0500001031"}})["id"];
  const std::string sara = Create({{"name", "Sara"}, {"phone", "055 123 4567"}})["id"];
  Create({{"name", "Omar"}, {"phone", "+97142223333"}});  // a landline of Dubai (04)
  ForeignCustomer("foreign-2", "Foreign", "+971500001031", 0);
  ASSERT_EQ(s.Get("/v1/customers/" + mona).json()["data"]["phone"], "+971500001031");
  const struct {
    const char* typed;
    std::vector<std::string> found;
  } cases[] = {
      {"050", {mona}},
      {"0500001031", {mona}},
      {"050 000 1031", {mona}},
      {"05", {sara, mona}},
      {"055 123 4567", {sara}},
      {"0551234567", {sara}},
      {"+971 55 123", {sara}},
      {"0097150", {mona}},
      {"500001031", {mona}},
      {"+971500001031", {mona}},
      {"1234567", {sara}},
      {"056", {}},
      {"Mona", {mona}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    auto r = s.Get("/v1/customers/page?search=" + httplib::detail::encode_query_param(c.typed));
    ASSERT_EQ(r.status, 200) << r.body;
    const Json items = r.json()["data"]["items"];
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item["id"]);
    EXPECT_EQ(ids, c.found) << r.body;
  }
}

// A phone is stored only when it is a phone number: 7 to 15 digits with an optional leading "+"
// and the usual separators, in international form when it is valid for the shop's region (AE).
// Anything else is refused on create, on edit and in an import, with the code the client knows
// it by, and what was stored stays. An
// edit that leaves a phone stored before this rule alone is not refused for it.
TEST_F(CustomerTest, OnlyAPhoneNumberIsStoredAsAPhone) {
  const char* kRefused = "phone must be a phone number of 7 to 15 digits";
  const struct {
    std::string typed;
    const char* stored;  // nullptr: refused
  } cases[] = {
      {"+", nullptr},
      {"0", nullptr},
      {"%", nullptr},
      {"050 123 4567x", nullptr},
      {std::string(40, '5'), nullptr},
      {"123456", nullptr},            // six digits
      {"1234567890123456", nullptr},  // sixteen
      {"+971+501234567", nullptr},
      {"050 123 4567", "+971501234567"},
      {"00971 50 123 4568", "+971501234568"},
      {"+44 20 7946 0958", "+442079460958"},
      {"(050) 123-4569", "+971501234569"},
      {"1234567", "1234567"},  // not a number of the region: kept as typed
      {"123 456 789 012 345", "123 456 789 012 345"},
  };
  const std::string edited = Create({{"name", "Edited"}, {"phone", "0509990000"}})["id"];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    auto made = s.Post("/v1/customers", {{"name", "Phone " + c.typed}, {"phone", c.typed}});
    auto edit = s.Put("/v1/customers/" + edited, {{"phone", c.typed}});
    if (c.stored) {
      ASSERT_EQ(made.status, 201) << made.body;
      EXPECT_EQ(made.json()["data"]["phone"], c.stored);
      EXPECT_EQ(edit.status, 400) << edit.body;  // the new customer has it now
      ASSERT_EQ(s.shop->DeleteJ("/v1/customers/" + made.json()["data"]["id"].get<std::string>(), s.owner).status, 200);
      ASSERT_EQ(s.Put("/v1/customers/" + edited, {{"phone", c.typed}}).json()["data"]["phone"], c.stored);
    } else {
      EXPECT_EQ(made.status, 400) << made.body;
      EXPECT_EQ(ErrorText(made), kRefused);
      EXPECT_EQ(made.json()["error"]["code"], "phone_invalid");
      EXPECT_EQ(edit.status, 400) << edit.body;
      EXPECT_EQ(ErrorText(edit), kRefused);
      EXPECT_EQ(edit.json()["error"]["code"], "phone_invalid");
      auto upload = Upload("one.csv", "Name,Phone\nImported,\"" + c.typed + "\"\n");
      ASSERT_EQ(upload.status, 200) << upload.body;
      EXPECT_EQ(upload.json()["data"]["errors"],
                Json::array({{{"row", 2}, {"message", kRefused}, {"code", "phone_invalid"}}}));
    }
  }
  EXPECT_EQ(s.Get("/v1/customers/page?search=Phone").json()["data"]["total"], 0);
  EXPECT_EQ(s.Get("/v1/customers/page?search=Imported").json()["data"]["total"], 0);

  // A phone stored before the rule stays through an edit of something else.
  s.db->Exec("UPDATE customers SET phone = '+' WHERE id = ?", {edited});
  auto renamed = s.Put("/v1/customers/" + edited, {{"name", "Renamed"}});
  ASSERT_EQ(renamed.status, 200) << renamed.body;
  EXPECT_EQ(renamed.json()["data"]["phone"], "+");
}

// The search for one customer by phone reads what is typed by the rule the page search reads
// it with: every way staff type a number finds the customer both ways, in this account only.
TEST_F(CustomerTest, TheExactAndThePageSearchFindTheSameCustomer) {
  const std::string noor = Create({{"name", "Noor"}, {"phone", "050 123 4567"}})["id"];
  const std::string other = Create({{"name", "Other"}, {"phone", "+44 20 7946 0958"}})["id"];
  ForeignCustomer("foreign-3", "Foreign", "+971501234568", 0);
  const struct {
    const char* typed;
    std::string found;  // "" for none
  } cases[] = {
      {"0501234567", noor},        {"050 123 4567", noor},     {"+971501234567", noor}, {"+971 50 123 4567", noor},
      {"00971501234567", noor},    {"971 50 123 4567", noor},  {"+442079460958", other}, {"0044 20 7946 0958", other},
      {"0501234568", ""},          {"+971509999999", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string typed = httplib::detail::encode_query_param(c.typed);
    auto exact = s.Get("/v1/customers/search?phone=" + typed);
    auto page = s.Get("/v1/customers/page?search=" + typed);
    ASSERT_EQ(page.status, 200) << page.body;
    const Json items = page.json()["data"]["items"];
    if (c.found.empty()) {
      EXPECT_EQ(exact.status, 404) << exact.body;
      EXPECT_EQ(ErrorText(exact), "Customer not found");
      EXPECT_TRUE(items.empty()) << page.body;
    } else {
      ASSERT_EQ(exact.status, 200) << exact.body;
      EXPECT_EQ(exact.json()["data"]["id"], c.found);
      ASSERT_EQ(items.size(), 1u) << page.body;
      EXPECT_EQ(items[0]["id"], c.found);
    }
  }
  // A search for a NUL byte is not a search for everything.
  auto nul = s.Get("/v1/customers/page?search=%00");
  EXPECT_EQ(nul.status, 400) << nul.body;
  EXPECT_EQ(ErrorText(nul), "search must be text without NUL bytes or invalid characters");
}

TEST_F(CustomerTest, ImportOfAWorkbookWithGoodAndBadRows) {
  s.Config("allow_credit_sales", "false");
  Create({{"name", "Existing"}, {"phone", "+971501112222"}});
  const XlsxSheet sheet = {
      {},  // a blank first row: the header is the first row that is not blank
      {"Customer ID (optional)", "Full Name", "Customer Name", "Phone Number", "E-mail Address", "Type",
       "Opening Balance", "Nom"},
      {"C-1", "Aisha", "Ignored", "050 333 4444", "aisha@example.com", "Company", "1,234.56", "x"},
      {"", "Bilal", "", "", "", "", "", ""},
      {},
      {"", "", "Only the second name", "", "", "", "", ""},
      {"", "Gold", "", "", "", "Gold", "", ""},
      {"", "Dup", "", "0501112222", "", "", "", ""},
      {"", "Neg", "", "", "", "", "-500", ""},
      {"", "Cur", "", "", "", "", "5 AED", ""},
      {"", "Comma", "", "", "", "", "12,34", ""},
      {"", "Fine", "", "", "", "", "1234.565", ""},
      {"", "Zero", "", "", "", "", "0.00", ""},
      {"", "Numeric", "", "", "", "", "=250.5", ""},
  };
  TempDir dir;
  auto r = Upload("customers.XLSX", WriteXlsx(dir.path(), {{"Empty", {}}, {"Customers", sheet}}));
  ASSERT_EQ(r.status, 200) << r.body;
  auto result = r.json()["data"];
  EXPECT_EQ(result["success"], 4) << result.dump();
  EXPECT_EQ(result["failed"], 7);
  const Json wantErrors = Json::array({
      {{"row", 6}, {"message", "customer name is required"}},
      {{"row", 7}, {"message", "customer type must be Individual or Business"}},
      {{"row", 8}, {"message", "phone number is already used by another customer"}, {"code", "phone_taken"}},
      {{"row", 9}, {"message", "opening balance cannot be negative"}},
      {{"row", 10},
       {"message", "opening balance must be a plain amount such as 1250.50, without currency or sign"}},
      {{"row", 11},
       {"message", "opening balance must be a plain amount such as 1250.50, without currency or sign"}},
      {{"row", 12}, {"message", "opening balance has more decimals than the currency allows"}},
  });
  EXPECT_EQ(result["errors"], wantErrors);

  auto aisha = s.Get("/v1/customers/search?phone=%2B971503334444");
  ASSERT_EQ(aisha.status, 200) << aisha.body;
  auto a = aisha.json()["data"];
  EXPECT_EQ(a["name"], "Aisha");
  EXPECT_EQ(a["customerId"], "C-1");
  EXPECT_EQ(a["customerType"], "business");
  EXPECT_EQ(a["balance"], 123456);
  auto opening = Ledger("?kind=opening")["items"];
  ASSERT_EQ(opening.size(), 2u);  // Aisha and Numeric; Zero writes none
  for (const auto& e : opening) EXPECT_EQ(e["amount"], e["balanceAfter"]);
  EXPECT_EQ(Ledger("?customerId=" + a["id"].get<std::string>())["items"][0]["amount"], 123456);
  // Opening balances are not money added today.
  EXPECT_EQ(s.Get("/v1/customers/credit-summary").json()["data"]["addedToday"], 0);
  auto page = s.Get("/v1/customers/page?search=Numeric").json()["data"]["items"];
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0]["balance"], 25050);
  EXPECT_EQ(page[0]["customerType"], "individual");
}

TEST_F(CustomerTest, ImportOfACsvFileAndWholeFileRefusals) {
  // Quoted commas, doubled quotes and a line break inside quotes are data; CRLF line ends.
  const std::string csv =
      "\xEF\xBB\xBFName,Phone,Address,Opening Balance,Email\r\n"
      "\"Khan, Sara\",0504445555,\"Villa 3,\r\nJumeirah\",\"1,000\",sara@example.com\r\n"
      "\r\n"
      "\"Said \"\"Sam\"\"\",,,10.5\r\n"
      "Bad,,,10.555\n"
      ",0500000000\n"
      "Twin,,,,sara@example.com\n"
      // One mailbox in other letters; names that are not text.
      "Upper,,,,SARA@Example.COM\n" +
      std::string("Nul") + '\0' + "Byte\n" + "Bad\xFFText\n";
  auto r = Upload("list.csv", csv);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["data"],
            (Json{{"success", 2},
                  {"failed", 6},
                  {"errors",
                   Json::array({{{"row", 4},
                                 {"message", "opening balance has more decimals than the currency allows"}},
                                {{"row", 5}, {"message", "customer name is required"}},
                                {{"row", 6}, {"message", "email is already used by another customer"}, {"code", "email_taken"}},
                                {{"row", 7}, {"message", "email is already used by another customer"}, {"code", "email_taken"}},
                                {{"row", 8}, {"message", "name must be text without NUL bytes or invalid characters"}},
                                {{"row", 9}, {"message", "name must be text without NUL bytes or invalid characters"}}})}}));
  auto sara = s.Get("/v1/customers/search?email=sara@example.com").json()["data"];
  EXPECT_EQ(sara["name"], "Khan, Sara");
  EXPECT_EQ(sara["address"], "Villa 3,\nJumeirah");
  EXPECT_EQ(sara["phone"], "+971504445555");
  EXPECT_EQ(sara["balance"], 100000);
  auto sam = s.Get("/v1/customers/page?search=Sam").json()["data"]["items"];
  ASSERT_EQ(sam.size(), 1u);
  EXPECT_EQ(sam[0]["name"], "Said \"Sam\"");
  EXPECT_EQ(sam[0]["balance"], 1050);

  struct Case {
    std::string name;
    std::string content;
    std::string error;
  };
  const Case cases[] = {
      {"list.xls", "Name\nA\n", "Upload an .xlsx or .csv file"},
      {"list.csv", "Name\n", "file is empty or has no customer rows"},
      {"list.csv", "Phone\n0501234567\n", "required Name column is missing"},
      {"list.csv", "Name\n  \n,\n", "file has no customer rows"},
      {"list.csv", "Name\n\"open\n", "invalid CSV file: record on line 2: extraneous or missing \" in quoted-field"},
      {"list.csv", "Name\nab\"c\n", "invalid CSV file: record on line 2: bare \" in non-quoted-field"},
      {"list.csv", "Name\n" + std::string(70000, 'a') + "\n", "invalid CSV file: record on line 2: record is too long"},
      {"list.xlsx", "not a zip", ""},
  };
  for (const auto& c : cases) {
    auto bad = Upload(c.name, c.content);
    EXPECT_EQ(bad.status, 400) << c.name << " " << bad.body;
    if (c.error.empty()) {
      EXPECT_EQ(ErrorText(bad).rfind("invalid Excel file: ", 0), 0u) << bad.body;
    } else {
      EXPECT_EQ(ErrorText(bad), c.error);
    }
  }
  // The row bound: more than 20,000 data rows are refused before anything is stored.
  std::string big = "Name\n";
  for (int i = 0; i <= 20000; ++i) big += "P" + std::to_string(i) + "\n";
  auto tooMany = Upload("big.csv", big);
  EXPECT_EQ(tooMany.status, 400);
  EXPECT_EQ(ErrorText(tooMany), "file has more than 20000 customer rows");
  EXPECT_EQ(s.Get("/v1/customers").json()["data"].size(), 2u);
  // A workbook carrying a DOCTYPE is refused whole.
  auto doctype = Upload("x.xlsx", MakeXlsxFromXml({{"S", "<!DOCTYPE x [<!ENTITY a \"b\">]><worksheet/>"}}));
  EXPECT_EQ(doctype.status, 400) << doctype.body;
  EXPECT_EQ(s.Get("/v1/customers").json()["data"].size(), 2u);
}

TEST_F(CustomerTest, ACustomerWhoOwesIsNotDeletedAndSummariesHoldAtTheLimit) {
  s.Config("allow_credit_sales", "true");
  std::string id = Create({{"name", "Owes"}})["id"];
  ASSERT_EQ(Adjust(id, "payment", 250).status, 200);
  auto owes = s.shop->DeleteJ("/v1/customers/" + id, s.owner);
  EXPECT_EQ(owes.status, 409) << owes.body;
  EXPECT_EQ(ErrorText(owes), "customer owes money on their wallet; settle it before deleting them");
  EXPECT_EQ(s.Get("/v1/customers/" + id).status, 200);
  ASSERT_EQ(Adjust(id, "credit", 250).status, 200);
  EXPECT_EQ(s.shop->DeleteJ("/v1/customers/" + id, s.owner).status, 200);

  // Ledger rows written before wallet amounts were bounded add up past 64 bits: the summary
  // holds at the limit instead of failing.
  const int64_t kMax = std::numeric_limits<int64_t>::max();
  s.db->Exec(
      "INSERT INTO balance_entries (id, license_id, customer_id, amount, kind, balance_after, created_at) VALUES "
      "('big-1', 1001, ?, ?, 'credit', 0, '2020-01-01 10:00:00'), ('big-2', 1001, ?, ?, 'credit', 0, "
      "'2020-01-01 11:00:00'), ('big-3', 1001, ?, ?, 'payment', 0, '2020-01-01 12:00:00'), "
      "('big-4', 1001, ?, ?, 'payment', 0, '2020-01-01 13:00:00')",
      {id, kMax, id, kMax, id, -kMax, id, std::numeric_limits<int64_t>::min()});
  auto summary = s.Get("/v1/customers/credit-summary?from=2020-01-01T00:00:00Z&to=2020-01-02T00:00:00Z");
  ASSERT_EQ(summary.status, 200) << summary.body;
  EXPECT_EQ(summary.json()["data"], (Json{{"addedToday", kMax}, {"collectedToday", kMax}}));
}

// The whole list is read a batch at a time and sent as it is read once it is long: still one
// envelope with every live customer of the account once, newest first (equal times by id).
TEST_F(CustomerTest, TheWholeListOfALongCustomerBookComesInOrderAsItIsRead) {
  std::vector<std::pair<std::string, std::string>> made;  // (created_at, id)
  s.db->WithTx([&] {
    for (int i = 0; i < 3600; ++i) {
      char id[16], at[32];
      std::snprintf(id, sizeof id, "c-%04d", (i * 7919) % 3600);  // ids not in time order
      std::snprintf(at, sizeof at, "2026-01-01 10:%02d:00", i / 50);  // fifty at each minute
      s.db->Exec("INSERT INTO customers (id, license_id, name, phone, balance, created_at, updated_at) VALUES "
                 "(?, 1001, ?, ?, 0, ?, ?)",
                 {id, std::string("Guest ") + id, "+97150" + std::to_string(1000000 + i), at, at});
      made.emplace_back(at, id);
    }
  });
  s.db->Exec("UPDATE customers SET deleted_at = '2026-02-01 00:00:00' WHERE id = 'c-0007'");
  ForeignCustomer("c-foreign", "Elsewhere", "+971501234567", 0);
  std::sort(made.rbegin(), made.rend());
  std::vector<std::string> want;
  for (const auto& m : made)
    if (m.second != "c-0007") want.push_back(m.second);

  auto r = s.Get("/v1/customers");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Transfer-Encoding"), "chunked");
  const Json answer = r.json();
  std::vector<std::string> got;
  for (const auto& c : answer["data"]) got.push_back(c["id"]);
  EXPECT_EQ(got, want);
}

TEST_F(CustomerTest, StaticPathsAreNotTakenForAnIdAndKeysAreChecked) {
  EXPECT_EQ(s.Get("/v1/customers/page").status, 200);
  EXPECT_EQ(s.Get("/v1/customers/credit-summary").status, 200);
  EXPECT_EQ(s.Get("/v1/customers/balance-entries").status, 200);
  EXPECT_EQ(ErrorText(s.Get("/v1/customers/search")), "Either phone or email is required");
  // The cashier's role may write customers; without a session nothing is answered.
  EXPECT_EQ(s.Post("/v1/customers", {{"name", "By cashier"}}, s.cashier).status, 201);
  EXPECT_EQ(s.shop->GetJ("/v1/customers", "").status, 401);
}

}  // namespace
}  // namespace pos::test
