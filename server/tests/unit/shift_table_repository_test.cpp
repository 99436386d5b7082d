// The shift, expense and table repositories over a real SQLite file, and the query
// plans of the listing queries.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <limits>
#include <regex>

#include "db/migrate.h"
#include "repository/customers/customer_repository.h"
#include "repository/sales/expense_repository.h"
#include "repository/sales/shift_repository.h"
#include "repository/sales/table_repository.h"
#include "test_server.h"
#include "util/checked.h"

namespace pos::repository {
namespace {

// The account that owns the fixture's rows. Tests use this value plus one as a foreign account
// that must not see them.
constexpr int64_t kFloorAccount = 1001;

// Gives each test a migrated database with two cashiers, and helpers that write through the
// repositories without a service in between, so no service rule fills in or refuses anything.
class FloorRepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("POS_LOCAL_SECRET_KEY", "floor-repository-test", 1);
    db = db::Database::Open((dir.path() / "pos.db").string());
    db::CheckVersionAndMigrate(*db, SystemTime());
    // Two cashiers, so that a test can hold two open shifts or let a second person take a table.
    for (const char* id : {"ann", "bob"})
      db->Exec("INSERT INTO staffs (id, license_id, name, password, role, status) VALUES (?, ?, ?, 'x', 'cashier', "
               "'active')",
               {id, kFloorAccount, std::string("Staff ") + id});
    shifts = std::make_unique<ShiftRepository>(db);
    expenses = std::make_unique<ExpenseRepository>(db);
    tables = std::make_unique<TableRepository>(db);
  }
  void TearDown() override { unsetenv("POS_LOCAL_SECRET_KEY"); }

  // Stores an open shift whose expected cash starts at the opening amount. Create fills in the ID
  // on the object passed to it, which is why the same object is returned.
  model::Shift OpenShift(const std::string& staff, int64_t opening = 0) {
    model::Shift s;
    s.StaffID = staff;
    s.LicenseID = kFloorAccount;
    s.OpenedAt = Now();
    s.OpeningCash = opening;
    s.ExpectedCash = opening;
    s.Status = model::kShiftStatusOpen;
    shifts->Create(s);
    return s;
  }
  // The time can be given because listings are ordered by it; movements written in quick
  // succession could otherwise be hard to tell apart. The default is evaluated anew at each call.
  model::CashMovement Move(const std::string& shiftID, const char* type, int64_t amount, Time at = Now()) {
    model::CashMovement m;
    m.ShiftID = shiftID;
    m.LicenseID = kFloorAccount;
    m.Type = type;
    m.Amount = amount;
    m.CreatedByID = "ann";
    m.CreatedAt = at;
    shifts->AddCashMovement(m);
    return m;
  }
  // Without a section the table stands alone. The returned object carries the stored ID that later
  // calls need.
  model::Table NewTable(const std::string& number, std::optional<std::string> section = {}) {
    model::Table t;
    t.TableNumber = number;
    t.Capacity = 4;
    t.Status = model::kTableStatusAvailable;
    t.SectionID = section;
    tables->CreateTable(kFloorAccount, t);
    return t;
  }

  // Declared first and so destroyed last: the repositories and the database go before the
  // directory that holds the file.
  test::TempDir dir;
  std::shared_ptr<db::Database> db;
  std::unique_ptr<ShiftRepository> shifts;
  std::unique_ptr<ExpenseRepository> expenses;
  std::unique_ptr<TableRepository> tables;
};

TEST_F(FloorRepositoryTest, ActiveShiftAndSumsPerType) {
  auto s = OpenShift("ann", 1000);
  // One open shift per person, not per account: a second cashier may open one beside the first.
  EXPECT_NO_THROW(OpenShift("bob"));
  EXPECT_EQ(shifts->GetActiveShift(kFloorAccount, "ann").ID, s.ID);
  // The ID or staff name alone is not enough; a lookup under another account reports the row as
  // not found.
  EXPECT_THROW(shifts->GetActiveShift(kFloorAccount + 1, "ann"), NotFoundError);
  EXPECT_THROW(shifts->GetByID(kFloorAccount + 1, s.ID), NotFoundError);

  // No movements means a sum of 0, not an error or a missing value.
  EXPECT_EQ(shifts->SumCashMovementsByType(s.ID, model::kCashMovementSale), 0);
  // Spaced a minute apart so that both orders are certain: 250, 100, 40 from the oldest, and 100
  // before 250 when the sales are listed newest first. The sales add up to 350, without the 40
  // taken out.
  Move(s.ID, model::kCashMovementSale, 250, Now() - std::chrono::minutes(2));
  Move(s.ID, model::kCashMovementSale, 100, Now() - std::chrono::minutes(1));
  Move(s.ID, model::kCashMovementCashOut, 40);
  EXPECT_EQ(shifts->SumCashMovementsByType(s.ID, model::kCashMovementSale), 350);
  EXPECT_EQ(shifts->SumCashMovementsByType(s.ID, model::kCashMovementRefund), 0);
  auto loaded = shifts->GetByID(kFloorAccount, s.ID);
  ASSERT_EQ(loaded.CashMovements.size(), 3u);
  EXPECT_EQ(loaded.CashMovements[0].Amount, 250);  // oldest first
  ASSERT_TRUE(loaded.Staff);
  EXPECT_EQ(loaded.Staff->Name, "Staff ann");
  auto list = shifts->ListCashMovements(kFloorAccount, std::string(model::kCashMovementSale), std::nullopt, std::nullopt);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Amount, 100);  // newest first

  // A sum that leaves the 64-bit range (rows stored before amounts were bounded) holds at the
  // limit: never a wrapped figure, and never an error that would stop a sale.
  Move(s.ID, model::kCashMovementSale, std::numeric_limits<int64_t>::max());
  EXPECT_EQ(shifts->SumCashMovementsByType(s.ID, model::kCashMovementSale), std::numeric_limits<int64_t>::max());

  // The running figures never undo a close written in between.
  auto closed = shifts->GetByID(kFloorAccount, s.ID);
  closed.Status = model::kShiftStatusClosed;
  closed.ClosingCash = 5;
  closed.ClosedAt = Now();
  shifts->Update(kFloorAccount, closed);
  // This copy was read before the close and still says the shift is open. UpdateAggregates may
  // write its figures but must leave status and closing cash alone, otherwise a late recomputation
  // would reopen the shift.
  auto stale = loaded;
  stale.TotalSales = 350;
  shifts->UpdateAggregates(kFloorAccount, stale);
  auto after = shifts->GetByID(kFloorAccount, s.ID);
  EXPECT_EQ(after.Status, "closed");
  EXPECT_EQ(after.ClosingCash, 5);
  EXPECT_EQ(after.TotalSales, 350);
  EXPECT_EQ(shifts->GetAll(kFloorAccount, std::string("closed")).size(), 1u);
  // The closed shift of one cashier and the open one of the other; without a status both are
  // returned.
  EXPECT_EQ(shifts->GetAll(kFloorAccount, std::nullopt).size(), 2u);
}

TEST_F(FloorRepositoryTest, ExpensesFilterByDateAndComeNewestFirst) {
  auto day = [](const char* d) { return *ParseTime(d); };
  // "a" and "b" share an expense date and differ only in creation time, which makes the tie-break
  // visible: "b" was created a minute later and must come first.
  struct Row {
    const char* id;
    const char* date;
    int minute;  // created_at offset
  } rows[] = {{"old", "2025-01-01T10:00:00Z", 0}, {"a", "2025-02-01T10:00:00Z", 1}, {"b", "2025-02-01T10:00:00Z", 2},
              {"c", "2025-03-01T10:00:00Z", 3}};
  for (const auto& r : rows) {
    model::Expense e;
    e.ID = r.id;
    e.LicenseID = kFloorAccount;
    e.Category = "Supplies";
    e.Description = r.id;
    e.Amount = 10;
    e.ExpenseDate = day(r.date);
    e.PaidBy = "ann";
    e.CreatedAt = Now() + std::chrono::minutes(r.minute);
    expenses->Create(e);
  }
  ExpenseFilter f;
  // The start is inclusive: "a" and "b" lie exactly on it and are kept, while "old" drops out.
  f.StartDate = day("2025-02-01T10:00:00Z");
  std::vector<std::string> ids;
  for (const auto& e : expenses->GetAll(kFloorAccount, f)) ids.push_back(e.ID);
  EXPECT_EQ(ids, (std::vector<std::string>{"c", "b", "a"}));
  // The end is inclusive too. With both limits on the same instant, the two rows at that instant
  // remain.
  f.EndDate = day("2025-02-01T10:00:00Z");
  EXPECT_EQ(expenses->GetAll(kFloorAccount, f).size(), 2u);
  ExpenseFilter empty;
  // An empty category counts as no filter and must not search for rows with an empty category, so
  // all four rows return.
  empty.Category = "";
  empty.StaffID = "ann";
  EXPECT_EQ(expenses->GetAll(kFloorAccount, empty).size(), 4u);
  auto one = expenses->GetByID(kFloorAccount, "a");
  ASSERT_TRUE(one.PaidByStaff);
  EXPECT_EQ(one.PaidByStaff->Name, "Staff ann");
  EXPECT_FALSE(one.Shift);
  EXPECT_THROW(expenses->GetByID(kFloorAccount + 1, "a"), NotFoundError);
}

TEST_F(FloorRepositoryTest, TableOccupancyKeepsTheFirstOccupant) {
  auto t = NewTable("T1");
  Time noon = *ParseTime("2025-03-14T12:00:00Z");
  tables->OccupyTable(kFloorAccount, t.ID, "order-1", "ann", noon);
  // Another order at an occupied table takes over as the current order, but the time and the
  // person of the first seating stay, so the table still shows how long it has been in use.
  tables->OccupyTable(kFloorAccount, t.ID, "order-2", "bob", noon + std::chrono::minutes(30));
  auto got = tables->GetTableByID(kFloorAccount, t.ID);
  EXPECT_EQ(got.OccupiedAt, noon);
  EXPECT_EQ(got.OccupiedBy, "ann");
  EXPECT_EQ(got.CurrentOrderID, "order-2");
  EXPECT_EQ(got.Status, "occupied");

  tables->RepointCurrentOrder(kFloorAccount, t.ID, "order-1", "order-3");  // not the holder: nothing
  tables->ReleaseTable(kFloorAccount, t.ID, std::string("order-1"));      // not the holder: nothing
  EXPECT_EQ(tables->GetTableByID(kFloorAccount, t.ID).CurrentOrderID, "order-2");
  tables->RepointCurrentOrder(kFloorAccount, t.ID, "order-2", "order-3");
  EXPECT_EQ(tables->GetTableByID(kFloorAccount, t.ID).CurrentOrderID, "order-3");
  // Without an order ID the table is released whoever holds it, and the occupation time is cleared
  // along with the order.
  tables->ReleaseTable(kFloorAccount, t.ID, std::nullopt);
  got = tables->GetTableByID(kFloorAccount, t.ID);
  EXPECT_FALSE(got.CurrentOrderID);
  EXPECT_FALSE(got.OccupiedAt);
  EXPECT_EQ(got.Status, "available");

  // An unknown table and a real table of another account give the same message, so the answer does
  // not reveal that the second one exists.
  for (const auto& [id, account] : {std::pair{std::string("missing"), kFloorAccount}, {t.ID, kFloorAccount + 1}}) {
    try {
      tables->OccupyTable(account, id, "order-9", "ann", noon);
      // Records the failure without leaving the test, so the second case still runs.
      ADD_FAILURE();
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "table not found");
    }
  }
  // A deleted table behaves like a missing one: seating guests there must fail.
  tables->DeleteTable(kFloorAccount, t.ID);
  EXPECT_THROW(tables->OccupyTable(kFloorAccount, t.ID, "order-9", "ann", noon), Error);
}

TEST_F(FloorRepositoryTest, SectionsAndTablesAreSoftDeletedWithLiveRowUniqueness) {
  model::TableSection s;
  s.Name = "Patio";
  s.IsActive = false;
  tables->CreateSection(kFloorAccount, s);
  EXPECT_TRUE(tables->GetSectionByID(kFloorAccount, s.ID).IsActive);  // stored active
  model::TableSection dup;
  dup.Name = "Patio";
  // The name is taken by a live section of this account. The same name under another account, just
  // below, is no conflict.
  EXPECT_THROW(tables->CreateSection(kFloorAccount, dup), KindError);
  model::TableSection other;
  other.Name = "Patio";
  EXPECT_NO_THROW(tables->CreateSection(kFloorAccount + 1, other));

  auto t1 = NewTable("1", s.ID);
  auto t2 = NewTable("2", s.ID);
  // Table numbers are unique in the account, not in a section: this one has no section and still
  // collides with table "1" on the patio.
  EXPECT_THROW(NewTable("1"), KindError);
  s.IsActive = false;
  // Unlike creation, an update does store the inactive flag. The section stays readable and keeps
  // both of its tables.
  tables->UpdateSection(kFloorAccount, s);
  EXPECT_FALSE(tables->GetSectionByID(kFloorAccount, s.ID).IsActive);
  EXPECT_EQ(tables->GetSectionByID(kFloorAccount, s.ID).Tables.size(), 2u);

  t1.IsActive = false;
  // Sets a value first and then goes back to 0, to show that an update writes zeros and does not
  // take them for fields left out.
  t1.X = 12.5;
  tables->UpdateTable(kFloorAccount, t1);
  t1.X = 0;
  tables->UpdateTable(kFloorAccount, t1);
  auto stored = tables->GetTableByID(kFloorAccount, t1.ID);
  EXPECT_EQ(stored.X, 0);
  EXPECT_FALSE(stored.IsActive);

  // Deleting the section only detaches its tables: both remain in the listing, now without a
  // section ID.
  tables->DeleteSection(kFloorAccount, s.ID);
  EXPECT_THROW(tables->GetSectionByID(kFloorAccount, s.ID), NotFoundError);
  auto all = tables->GetTables(kFloorAccount, std::nullopt);
  ASSERT_EQ(all.size(), 2u);
  for (const auto& t : all) EXPECT_FALSE(t.SectionID) << t.TableNumber;
  // Deleting something that does not exist is accepted quietly, so repeating a delete does no
  // harm.
  EXPECT_NO_THROW(tables->DeleteSection(kFloorAccount, "missing"));

  // Names and numbers of deleted rows can be used again.
  model::TableSection again;
  again.Name = "Patio";
  EXPECT_NO_THROW(tables->CreateSection(kFloorAccount, again));
  // Table "1" and the new "2" make two; the deleted "2" must not be counted in the listing.
  tables->DeleteTable(kFloorAccount, t2.ID);
  EXPECT_NO_THROW(NewTable("2"));
  EXPECT_EQ(tables->GetTables(kFloorAccount, std::nullopt).size(), 2u);
}

// ---- query plans ------------------------------------------------------------------

// Collects the SQL (with bound values) that a piece of work runs on the connection.
class PlanStatementLog {
 public:
  // SQLite keeps the pointer to this object and calls back through it. The object must stay in
  // place while tracing is on, and the database has to outlive it. A connection holds one trace
  // callback at a time, so two logs on the same one would displace each other.
  explicit PlanStatementLog(db::Database& d) : db_(d) {
    sqlite3_trace_v2(db_.raw(), SQLITE_TRACE_STMT, &PlanStatementLog::OnStatement, this);
  }
  // Without this, a later statement on the connection would call into a destroyed object.
  ~PlanStatementLog() { Stop(); }
  // An empty mask with no callback turns tracing off. Doing so twice is harmless, which matters
  // because the test stops the log itself and the destructor does it again.
  void Stop() { sqlite3_trace_v2(db_.raw(), 0, nullptr, nullptr); }
  const std::vector<std::string>& statements() const { return sql_; }

 private:
  // Static because SQLite takes a plain C function; the log comes back as the second argument and
  // the prepared statement as the third.
  static int OnStatement(unsigned, void* self, void* stmt, void*) {
    // The expanded text has the bound values written in, so it can be run again without
    // parameters. SQLite allocates it and it must go back through sqlite3_free; null means the
    // text could not be built, and the statement is then skipped.
    char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(stmt));
    if (sql) {
      std::string s(sql);
      // Keeps reads only. The match is exact and at the first character, so a listing query has to
      // begin with SELECT in capitals to be checked.
      if (s.rfind("SELECT", 0) == 0) static_cast<PlanStatementLog*>(self)->sql_.push_back(s);
      sqlite3_free(sql);
    }
    return 0;
  }
  db::Database& db_;
  std::vector<std::string> sql_;
};

TEST_F(FloorRepositoryTest, ListingQueriesSearchAnIndexInsteadOfScanningTheTable) {
  // Some rows, so that the planner sees real tables.
  auto s = OpenShift("ann");
  Move(s.ID, model::kCashMovementCashOut, 10);
  CustomerRepository customers(db);
  model::Customer c;
  c.LicenseID = kFloorAccount;
  c.Name = "Ann";
  customers.Create(c);

  // Starts after the rows are written, so that the log holds only what the listing calls below
  // run.
  PlanStatementLog log(*db);
  shifts->GetAll(kFloorAccount, std::nullopt);
  shifts->GetAll(kFloorAccount, std::string("open"));
  shifts->GetActiveShift(kFloorAccount, "ann");
  shifts->GetCashMovements(s.ID);
  shifts->ListCashMovements(kFloorAccount, std::nullopt, std::nullopt, std::nullopt);
  // Optional filters can change the SQL and with it the plan, so the listings are called both
  // without and with them.
  shifts->ListCashMovements(kFloorAccount, std::string("cash_out"), Now() - std::chrono::hours(1), Now());
  expenses->GetAll(kFloorAccount, {});
  ExpenseFilter f;
  f.StaffID = "ann";
  f.Category = "Supplies";
  f.StartDate = Now() - std::chrono::hours(24);
  expenses->GetAll(kFloorAccount, f);
  customers.GetAll(kFloorAccount);
  CustomerPageQuery q;
  q.Search = "an";
  q.Balance = "credit";
  customers.ListPage(kFloorAccount, q);
  customers.ListBalanceEntries(kFloorAccount, {c.ID, "", 1, 20});
  customers.ListBalanceEntries(kFloorAccount, {});
  // Ends tracing before the loop below sends its own queries over the same connection.
  log.Stop();

  // Twelve calls above, each expected to run at least one SELECT. An empty or short log would
  // otherwise let the loop pass without checking anything.
  ASSERT_GE(log.statements().size(), 12u);
  // Plan steps that begin with SCAN visit every row, even when they walk an index from end to end,
  // and are refused; SEARCH steps pass. The exception is SCAN CONSTANT ROW, which reads no table.
  const std::regex fullScan(R"(^SCAN (?!CONSTANT ROW))");
  for (const auto& sql : log.statements()) {
    std::vector<std::string> plan;
    // The fourth column of EXPLAIN QUERY PLAN holds the readable step. Only the plan is produced;
    // the query itself does not run again.
    db->Query("EXPLAIN QUERY PLAN " + sql, {}, [&](const db::Row& r) { plan.push_back(r.Text(3)); });
    for (const auto& step : plan) EXPECT_FALSE(std::regex_search(step, fullScan)) << step << "\n  in: " << sql;
  }
}

}  // namespace
}  // namespace pos::repository
