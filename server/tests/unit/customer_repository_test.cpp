// The customer repository over a real SQLite file: account scoping, soft deletes,
// paging bounds, LIKE search with escaping, and the guarded balance change.
#include <gtest/gtest.h>

#include <limits>

#include "db/migrate.h"
#include "repository/customers/customer_repository.h"
#include "test_server.h"
#include "util/checked.h"

namespace pos::repository {
namespace {

// Tests act as the first account; the second owns the rows that must stay out of its reach.
constexpr int64_t kCustAccount = 1001;
constexpr int64_t kCustOtherAccount = 2002;

// Gives each test its own migrated database file and a repository over it, with helpers that seed
// customers and read the ledger directly.
class CustomerRepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("POS_LOCAL_SECRET_KEY", "customer-repository-test", 1);
    db = db::Database::Open((dir.path() / "pos.db").string());
    db::CheckVersionAndMigrate(*db, SystemTime());
    repo = std::make_unique<CustomerRepository>(db);
  }
  void TearDown() override { unsetenv("POS_LOCAL_SECRET_KEY"); }

  // The starting balance goes onto the customer row without a ledger entry, so tests that count
  // entries begin at zero even for a customer holding money. Create fills in the id, which callers
  // take from the returned copy.
  model::Customer Add(const std::string& name, int64_t account = kCustAccount, std::optional<std::string> phone = {},
                      std::optional<std::string> email = {}, int64_t balance = 0) {
    model::Customer c;
    c.LicenseID = account;
    c.Name = name;
    c.Phone = phone;
    c.Email = email;
    c.Balance = balance;
    repo->Create(c);
    return c;
  }
  // Writes the row directly, so the credit rule has to read the table. The padded, upper-case "
  // TRUE " checks that the setting is trimmed and compared without regard to case.
  void SetCredit(bool allowed) {
    db->Exec("INSERT INTO configs (key, value) VALUES ('allow_credit_sales', ?) "
             "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
             {allowed ? " TRUE " : "false"});
  }
  int64_t EntryCount(const std::string& customerID) {
    // A query without a result gives -1, which cannot pass for an empty ledger.
    return db->QueryInt("SELECT COUNT(*) FROM balance_entries WHERE customer_id = ?", {customerID}).value_or(-1);
  }
  std::vector<std::string> Names(const CustomerPage& p) {
    std::vector<std::string> out;
    for (const auto& c : p.Items) out.push_back(c.Name);
    return out;
  }

  test::TempDir dir;
  std::shared_ptr<db::Database> db;
  std::unique_ptr<CustomerRepository> repo;
};

TEST_F(CustomerRepositoryTest, AnotherAccountsCustomerIsNotFoundForEveryByIdOperation) {
  auto theirs = Add("Theirs", kCustOtherAccount, "+100", "t@example.com", 500);
  EXPECT_THROW(repo->GetByID(theirs.ID, kCustAccount), NotFoundError);
  // The edit carries the caller's own account with the other account's customer id, so an update
  // matching on id alone would overwrite the row.
  model::Customer edit = theirs;
  edit.LicenseID = kCustAccount;
  edit.Name = "Hijacked";
  EXPECT_THROW(repo->Update(edit), NotFoundError);
  EXPECT_THROW(repo->Delete(theirs.ID, kCustAccount), NotFoundError);
  EXPECT_THROW(repo->AdjustBalance(theirs.ID, kCustAccount, 100), NotFoundError);
  EXPECT_THROW(repo->SearchByPhone("+100", kCustAccount), NotFoundError);
  EXPECT_THROW(repo->SearchByEmail("t@example.com", kCustAccount), NotFoundError);

  // Read back as the owner, to show that the refused calls changed neither the row nor the ledger.
  auto stored = repo->GetByID(theirs.ID, kCustOtherAccount);
  EXPECT_EQ(stored.Name, "Theirs");
  EXPECT_EQ(stored.Balance, 500);
  EXPECT_FALSE(stored.DeletedAt);
  EXPECT_EQ(EntryCount(theirs.ID), 0);
  // The same phone is found under its own account, so the refusal above came from the account and
  // not from the number.
  EXPECT_EQ(repo->SearchByPhone("+100", kCustOtherAccount).ID, theirs.ID);
}

TEST_F(CustomerRepositoryTest, SoftDeleteHidesTheCustomerButKeepsItsLedger) {
  auto c = Add("Dana");
  repo->AdjustBalance(c.ID, kCustAccount, 700);
  // Money in the wallet is paid out before the customer goes.
  EXPECT_THROW(repo->Delete(c.ID, kCustAccount), KindError);
  // Brings the wallet back to zero, which lets the deletion through and leaves two ledger entries
  // behind.
  repo->AdjustBalance(c.ID, kCustAccount, -700);
  repo->Delete(c.ID, kCustAccount);
  EXPECT_THROW(repo->GetByID(c.ID, kCustAccount), NotFoundError);
  EXPECT_THROW(repo->Delete(c.ID, kCustAccount), NotFoundError);
  EXPECT_THROW(repo->AdjustBalance(c.ID, kCustAccount, 1), NotFoundError);
  EXPECT_TRUE(repo->GetAll(kCustAccount).empty());
  EXPECT_EQ(repo->ListPage(kCustAccount, {}).Total, 0);
  // The row itself remains, marked with a deletion time, which is what the ledger needs to go on
  // showing the name.
  EXPECT_TRUE(db->QueryText("SELECT deleted_at FROM customers WHERE id = ?", {c.ID}).has_value());

  // The ledger still names the deleted customer; an entry whose customer row is gone
  // entirely shows "Deleted customer".
  db->Exec("INSERT INTO balance_entries (id, license_id, customer_id, amount, kind, balance_after, created_at) "
           "VALUES ('orphan', ?, 'gone', 5, 'credit', 5, '2020-01-01 00:00:00.000000000+00:00')",
           {kCustAccount});
  auto page = repo->ListBalanceEntries(kCustAccount, {});
  // Dana's two entries plus the orphan, which sorts last because it is dated 2020 and the list
  // runs newest first.
  ASSERT_EQ(page.Total, 3);
  EXPECT_EQ(page.Items[0].CustomerName, "Dana");
  EXPECT_EQ(page.Items[1].CustomerName, "Dana");
  // Compared as a sum because the two entries were written moments apart and the test does not
  // depend on their order.
  EXPECT_EQ(page.Items[0].Amount + page.Items[1].Amount, 0);  // 700 in, 700 out
  EXPECT_EQ(page.Items[2].CustomerName, "Deleted customer");
  EXPECT_EQ(page.Items[2].Phone, "");
  EXPECT_EQ(repo->ListBalanceEntries(kCustOtherAccount, {}).Total, 0);

  // A phone freed by a deletion can be used again.
  auto a = Add("A", kCustAccount, "+555");
  repo->Delete(a.ID, kCustAccount);
  EXPECT_NO_THROW(Add("B", kCustAccount, "+555"));
  // B is live and holds the number, so the unique index refuses C; the deleted A no longer counted
  // against B.
  EXPECT_THROW(Add("C", kCustAccount, "+555"), db::SqliteError);
}

TEST_F(CustomerRepositoryTest, PagingBoundsAndOrder) {
  struct Bad {
    // Just outside the limits on both sides: pages start at 1 and 1000001 is too high, while sizes
    // run from 1 to 100.
    int64_t page, size;
  } bad[] = {{0, 10}, {-1, 10}, {1000001, 10}, {1, 0}, {1, 101}, {1, -5}};
  for (const auto& b : bad) {
    CustomerPageQuery q;
    q.Page = b.page;
    q.PageSize = b.size;
    try {
      repo->ListPage(kCustAccount, q);
      ADD_FAILURE() << b.page << "/" << b.size << " accepted";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "Page must be positive and pageSize must be between 1 and 100");
    }
    // The ledger list keeps the same bounds as the customer list.
    BalanceEntriesQuery bq;
    bq.Page = b.page;
    bq.PageSize = b.size;
    EXPECT_THROW(repo->ListBalanceEntries(kCustAccount, bq), Error);
  }

  for (int i = 1; i <= 5; ++i) {
    model::Customer c;
    c.LicenseID = kCustAccount;
    c.Name = "C" + std::to_string(i);
    // Explicit times one hour apart make the order certain; rows created in a quick loop could
    // otherwise be too close to tell apart.
    c.CreatedAt = Time{} + std::chrono::hours(24 * 365 * 50 + i);  // C5 newest
    repo->Create(c);
  }
  CustomerPageQuery q;
  q.PageSize = 2;
  EXPECT_EQ(Names(repo->ListPage(kCustAccount, q)), (std::vector<std::string>{"C5", "C4"}));
  // With five customers and two to a page, page 2 would hold C3 and C2, leaving C1 alone here.
  // Total still counts all five and not the page's rows.
  q.Page = 3;
  auto last = repo->ListPage(kCustAccount, q);
  EXPECT_EQ(Names(last), (std::vector<std::string>{"C1"}));
  EXPECT_EQ(last.Total, 5);
  // The highest page and size are accepted together; a page beyond the data is empty and not an
  // error.
  q.Page = kMaxCustomerPage;
  q.PageSize = kMaxCustomerPageSize;
  EXPECT_TRUE(repo->ListPage(kCustAccount, q).Items.empty());
  auto json = ToJson(repo->ListPage(kCustAccount, q));
  // An empty page must serialise as an empty array, not as null.
  EXPECT_EQ(json["items"], Json::array());
  EXPECT_EQ(json["pageSize"], 100);
}

TEST_F(CustomerRepositoryTest, SearchMatchesLiterallyAndIgnoresAsciiCase) {
  Add("Ann");
  Add("JOANNE");
  Add("Bob 50%");
  Add("Bob 500");
  Add("a_b");
  Add("axb");
  Add("back\\slash");
  Add("Phone owner", kCustAccount, "+971-50-1234");
  Add("Ann elsewhere", kCustOtherAccount);
  // The seeded names come in pairs that a raw LIKE would confuse: an unescaped "50%" would also
  // find "Bob 500", "a_b" would find "axb", and "%" alone would find everyone. Searches are
  // trimmed, look in phone numbers too, and stay within the account, so "Ann elsewhere" is absent.
  struct Case {
    const char* search;
    std::vector<std::string> want;  // sorted
  } cases[] = {
      {"ann", {"Ann", "JOANNE"}},
      {"50%", {"Bob 50%"}},
      {"  50%  ", {"Bob 50%"}},
      {"a_b", {"a_b"}},
      {"k\\s", {"back\\slash"}},
      {"50-12", {"Phone owner"}},
      {"%", {"Bob 50%"}},
      {"zzz", {}},
  };
  for (const auto& c : cases) {
    CustomerPageQuery q;
    q.Search = c.search;
    q.PageSize = 100;
    auto got = Names(repo->ListPage(kCustAccount, q));
    // Sorted because this test is about which customers match, not their order.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.want) << c.search;
  }
  // Each of the three special characters gains a backslash, then the whole is wrapped in percent
  // signs to match anywhere in the text.
  EXPECT_EQ(LikeContainsPattern("5_%\\"), "%5\\_\\%\\\\%");
}

TEST_F(CustomerRepositoryTest, BalanceFilterAndType) {
  Add("Owes", kCustAccount, {}, {}, -300);
  Add("Holds", kCustAccount, {}, {}, 200);
  Add("Clear");
  // The sign decides the group: below zero the customer owes money, above zero the shop holds it,
  // and zero is clear.
  for (auto [filter, want] : {std::pair{"outstanding", "Owes"}, {"credit", "Holds"}, {"clear", "Clear"}}) {
    CustomerPageQuery q;
    q.Balance = filter;
    EXPECT_EQ(Names(repo->ListPage(kCustAccount, q)), std::vector<std::string>{want}) << filter;
  }
  CustomerPageQuery any;
  // An unknown filter value is ignored, so all three customers come back.
  any.Balance = "something";
  EXPECT_EQ(repo->ListPage(kCustAccount, any).Total, 3);
}

TEST_F(CustomerRepositoryTest, BalanceChangesFollowTheCreditRuleAndStayInRange) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  const std::string insufficient = "insufficient wallet balance; enable Allow Credit Sales to use credit";
  // The large cases sit at the edge of int64. 9223372036854775000 leaves room for 807 more, so
  // adding 1000 is refused. The largest balance plus the smallest amount is -1, which is in range
  // but needs credit, whereas -1 plus the smallest amount falls one below the range. The smallest
  // amount has no positive counterpart, so a check that negates it would overflow.
  struct Case {
    const char* name;
    int64_t start;
    bool credit;
    int64_t amount;
    std::string error;  // empty: succeeds
    // For a refused change this equals the start, since nothing may move.
    int64_t after;
  } cases[] = {
      {"top-up", 100, false, 50, "", 150},
      {"spend within balance", 100, false, -100, "", 0},
      {"spend below zero without credit", 100, false, -101, insufficient, 100},
      {"spend below zero with credit", 100, true, -300, "", -200},
      {"top-up past the maximum", 9223372036854775000, false, 1000, "customer balance is too large",
       9223372036854775000},
      {"top-up to the maximum", kMax - 10, false, 10, "", kMax},
      {"credit past the minimum", kMin + 5, true, -6, "customer balance is too large", kMin + 5},
      {"smallest amount without credit", kMax, false, kMin, insufficient, kMax},
      {"smallest amount with credit", -1, true, kMin, "customer balance is too large", -1},
      {"zero", 7, false, 0, "", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetCredit(c.credit);
    // A new customer per case keeps its ledger separate from the earlier ones.
    auto cust = Add(c.name, kCustAccount, {}, {}, c.start);
    if (c.error.empty()) {
      auto after = repo->AdjustBalance(cust.ID, kCustAccount, c.amount);
      EXPECT_EQ(after.Balance, c.after);
      auto page = repo->ListBalanceEntries(kCustAccount, {cust.ID, "", 1, 20});
      ASSERT_EQ(page.Items.size(), 1u);
      EXPECT_EQ(page.Items[0].Amount, c.amount);
      EXPECT_EQ(page.Items[0].BalanceAfter, c.after);
      // The kind follows the sign, and a change of zero is still booked, as a credit.
      EXPECT_EQ(page.Items[0].Kind, c.amount < 0 ? "payment" : "credit");
    } else {
      try {
        repo->AdjustBalance(cust.ID, kCustAccount, c.amount);
        ADD_FAILURE() << "accepted";
      } catch (const Error& e) {
        EXPECT_EQ(e.what(), c.error);
      }
      // A refusal must leave no ledger entry, just as the check below requires the old balance.
      EXPECT_EQ(EntryCount(cust.ID), 0);
    }
    EXPECT_EQ(repo->GetByID(cust.ID, kCustAccount).Balance, c.after);
  }
}

TEST_F(CustomerRepositoryTest, RefusalsHaveTheirOwnTypesAndAPaymentBooksOnce) {
  SetCredit(false);
  auto c = Add("Eve", kCustAccount, {}, {}, 10);
  // 10 - 11 is -1, and credit is switched off.
  EXPECT_THROW(repo->AdjustBalance(c.ID, kCustAccount, -11), InsufficientWalletBalanceError);
  auto big = Add("Big", kCustAccount, {}, {}, std::numeric_limits<int64_t>::max());
  EXPECT_THROW(repo->AdjustBalance(big.ID, kCustAccount, 1), CustomerBalanceTooLargeError);

  // Inside the caller's transaction, under a fixed entry id: a second booking of the
  // same payment fails and leaves the balance as the first one left it.
  db->WithTx([&] { AdjustCustomerBalanceForPayment(db, c.ID, kCustAccount, -4, "order-payment:p1"); });
  EXPECT_THROW(db->WithTx([&] { AdjustCustomerBalanceForPayment(db, c.ID, kCustAccount, -4, "order-payment:p1"); }),
               db::SqliteError);
  // 10 - 4 is 6; had the second booking kept its balance change before failing on the entry id,
  // this would be 2.
  EXPECT_EQ(repo->GetByID(c.ID, kCustAccount).Balance, 6);
  EXPECT_EQ(EntryCount(c.ID), 1);
  // A rolled-back outer transaction takes the balance change with it.
  EXPECT_THROW(db->WithTx([&] {
    AdjustCustomerBalanceForPayment(db, c.ID, kCustAccount, 3, "order-payment:p2");
    throw Error("order failed");
  }),
               Error);
  // The balance would be 9 had the change outlived the rollback.
  EXPECT_EQ(repo->GetByID(c.ID, kCustAccount).Balance, 6);
  EXPECT_EQ(EntryCount(c.ID), 1);
}

TEST_F(CustomerRepositoryTest, OpeningBalanceAndSummary) {
  model::Customer neg;
  neg.LicenseID = kCustAccount;
  neg.Name = "Neg";
  try {
    repo->CreateWithOpeningBalance(neg, -1);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "opening balance cannot be negative");
  }
  // The refusal comes without leaving a customer behind.
  EXPECT_EQ(repo->GetAll(kCustAccount).size(), 0u);

  model::Customer zero;
  zero.LicenseID = kCustAccount;
  zero.Name = "Zero";
  repo->CreateWithOpeningBalance(zero, 0);
  // An opening balance of zero writes no ledger entry, unlike a later adjustment of zero.
  EXPECT_EQ(EntryCount(zero.ID), 0);

  model::Customer opened;
  opened.LicenseID = kCustAccount;
  opened.Name = "Opened";
  repo->CreateWithOpeningBalance(opened, 900);
  EXPECT_EQ(repo->GetByID(opened.ID, kCustAccount).Balance, 900);
  auto entries = repo->ListBalanceEntries(kCustAccount, {opened.ID, "opening", 1, 20});
  ASSERT_EQ(entries.Total, 1);
  EXPECT_EQ(entries.Items[0].BalanceAfter, 900);

  // Credit is needed for the last step: 900 + 250 - 1200 ends at -50.
  SetCredit(true);
  repo->AdjustBalance(opened.ID, kCustAccount, 250);
  repo->AdjustBalance(opened.ID, kCustAccount, -1200);
  // An hour on either side takes in all the entries made here, so the opening balance is left out
  // of the sum by its kind and not by its time.
  auto from = Now() - std::chrono::hours(1), to = Now() + std::chrono::hours(1);
  auto sum = repo->BalanceSummary(kCustAccount, from, to);
  EXPECT_EQ(sum.AddedToday, 250);  // the opening balance is not money added today
  // Payments are stored as negative amounts but reported as a positive total.
  EXPECT_EQ(sum.CollectedToday, 1200);
  EXPECT_EQ(repo->BalanceSummary(kCustOtherAccount, from, to).AddedToday, 0);
}

TEST_F(CustomerRepositoryTest, EveryChangeMovesUpdatedAtForwardByAtLeastOneMillisecond) {
  using std::chrono::milliseconds;
  // The new time is the later of the clock cut to milliseconds and the previous time cut to
  // milliseconds plus one. With both at .123456 that is .124; a clock 50 ms ahead gives .173, and
  // a previous time an hour ahead wins over the clock.
  Time t0 = *ParseTime("2025-03-14T09:05:00.123456Z");
  EXPECT_EQ(nextCustomerSyncTime(std::nullopt, t0), *ParseTime("2025-03-14T09:05:00.123Z"));
  EXPECT_EQ(nextCustomerSyncTime(t0, t0), *ParseTime("2025-03-14T09:05:00.124Z"));
  EXPECT_EQ(nextCustomerSyncTime(t0 + std::chrono::hours(1), t0), *ParseTime("2025-03-14T10:05:00.124Z"));
  EXPECT_EQ(nextCustomerSyncTime(t0, t0 + milliseconds(50)), *ParseTime("2025-03-14T09:05:00.173Z"));

  // A stored time in the future (the clock went back): successive edits still advance.
  auto c = Add("Fay");
  Time future = Now() + std::chrono::hours(2);
  // Set behind the object's back: c does not know the future time, so Update has to take the
  // previous time from the row.
  db->Exec("UPDATE customers SET updated_at = ? WHERE id = ?", {future, c.ID});
  c.Name = "Fay 2";
  repo->Update(c);
  // Update writes the stored time back into c, which makes the comparison below possible.
  Time first = c.UpdatedAt;
  c.Name = "Fay 3";
  c.Phone = "";  // blank is stored as NULL under the unique index
  repo->Update(c);
  EXPECT_EQ(c.UpdatedAt - first, milliseconds(1));
  EXPECT_EQ(first - std::chrono::floor<milliseconds>(future), milliseconds(1));
  EXPECT_EQ(c.Name, "Fay 3");
  // Update also hands back the phone as stored, so the blank has become an absent value.
  EXPECT_FALSE(c.Phone);
  repo->AdjustBalance(c.ID, kCustAccount, 1);
  // A balance change counts as an edit too: it is the third step, two milliseconds after the
  // first.
  EXPECT_EQ(repo->GetByID(c.ID, kCustAccount).UpdatedAt - first, milliseconds(2));
}

}  // namespace
}  // namespace pos::repository
