// The list models the screens show records through, checked with Qt's model
// tester: single-row changes, reloads that keep rows, and the paged model's
// load states (loading, failed, empty) against a scripted loader.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "ui/record_list_model.h"
#include "models/shift.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace {

ShiftModel row(const QString& id, qint64 cash = 0) {
  ShiftModel s;
  s.id = id;
  s.openingCash = cash;
  return s;
}

QStringList ids(const RecordListModelBase& m) {
  QStringList out;
  for (int i = 0; i < m.rowCount(); ++i) out << m.get(i)["id"].toString();
  return out;
}

TEST(RecordListModelTest, RolesComeFromTheRecordsProperties) {
  RecordListModel<ShiftModel> m;
  QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
  m.upsert(row("a", 1250));
  const int cashRole = m.roleOf("openingCash");
  ASSERT_GT(cashRole, 0);
  EXPECT_EQ(m.index(0).data(cashRole).toLongLong(), 1250);
  EXPECT_EQ(m.index(0).data(m.roleOf("id")).toString(), "a");
  EXPECT_EQ(m.index(0).data(RecordListModelBase::kRecordRole).value<ShiftModel>().id, "a");
  EXPECT_EQ(m.get(0)["openingCash"].toLongLong(), 1250);
  EXPECT_TRUE(m.get(5).isEmpty());
}

// A list's first fill is one insertion: row by row, a view over thousands of rows
// would lay itself out again for every one of them.
TEST(RecordListModelTest, AFirstFillIsOneInsertion) {
  RecordListModel<ShiftModel> m;
  QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
  QSignalSpy counted(&m, &RecordListModelBase::countChanged);
  QList<ShiftModel> rows;
  for (int i = 0; i < 500; ++i) rows << row(QString::number(i));
  m.setRecords(rows);
  EXPECT_EQ(inserted.size(), 1);
  EXPECT_EQ(counted.size(), 1);
  ASSERT_EQ(m.rowCount(), 500);
  EXPECT_EQ(m.records().last().id, "499");
  m.setRecords({});
  m.setRecords({});  // empty to empty: nothing to tell
  EXPECT_EQ(inserted.size(), 1);
}

// An update in place tells the views of the properties that changed (and of the whole
// record), so a delegate redoes only the bindings that read them; an equal record tells nothing.
TEST(RecordListModelTest, AnUpdateInPlaceTellsOnlyTheChangedProperties) {
  RecordListModel<ShiftModel> m;
  QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
  m.setRecords({row("a", 100), row("b", 200)});
  QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);

  ShiftModel b = row("b", 250);
  m.updateAt(1, b);
  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
  EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
  QList<int> roles = changed[0][2].value<QList<int>>();
  std::sort(roles.begin(), roles.end());
  QList<int> expected{RecordListModelBase::kRecordRole, m.roleOf("openingCash")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(roles, expected);
  EXPECT_EQ(m.records()[1].openingCash, 250);
  EXPECT_EQ(m.index(1).data(m.roleOf("openingCash")).toLongLong(), 250);

  m.updateAt(1, b);  // the same record again: nothing to tell
  EXPECT_EQ(changed.size(), 1);

  b.staffId = "s1";
  b.expectedCash = 900;
  m.updateAt(1, b);
  ASSERT_EQ(changed.size(), 2);
  roles = changed[1][2].value<QList<int>>();
  std::sort(roles.begin(), roles.end());
  expected = {RecordListModelBase::kRecordRole, m.roleOf("staffId"), m.roleOf("expectedCash")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(roles, expected);
  EXPECT_EQ(m.records()[0].openingCash, 100);  // the other row stays
}

TEST(RecordListModelTest, UpsertRemoveAndReloadMoveSingleRowsNeverReset) {
  RecordListModel<ShiftModel> m;
  QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
  QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
  QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);

  m.upsert(row("a"));
  m.upsert(row("b"));
  m.upsert(row("a", 500));  // same id: updated in place
  EXPECT_EQ(ids(m), (QStringList{"a", "b"}));
  EXPECT_EQ(inserted.size(), 2);
  EXPECT_EQ(changed.size(), 1);
  EXPECT_EQ(m.findById("a")->openingCash, 500);
  EXPECT_TRUE(m.removeById("a"));
  EXPECT_FALSE(m.removeById("a"));

  struct Case {
    const char* name;
    QStringList from, to;
  };
  const QList<Case> cases = {
      {"same", {"a", "b", "c"}, {"a", "b", "c"}},
      {"append and drop", {"a", "b", "c"}, {"b", "c", "d"}},
      {"reverse", {"a", "b", "c", "d"}, {"d", "c", "b", "a"}},
      {"interleave", {"a", "c"}, {"a", "b", "c", "e"}},
      {"to empty", {"a", "b"}, {}},
      {"from empty", {}, {"x", "y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QList<ShiftModel> from, to;
    for (const auto& id : c.from) from << row(id);
    for (const auto& id : c.to) to << row(id, 7);
    m.setRecords(from);
    m.setRecords(to);
    EXPECT_EQ(ids(m), c.to);
    for (int i = 0; i < m.rowCount(); ++i) EXPECT_EQ(m.records()[i].openingCash, 7);
  }
  EXPECT_EQ(reset.size(), 0);
}

// A loader whose answers the test hands out one by one.
struct ScriptedPages {
  QList<PagedListModel<ShiftModel>::Query> queries;
  QList<Completer<PageResult<ShiftModel>>> pending;
  PagedListModel<ShiftModel>::Loader loader() {
    return [this](PagedListModel<ShiftModel>::Query q) -> Task<PageResult<ShiftModel>> {
      queries << q;
      pending << Completer<PageResult<ShiftModel>>();
      return pending.last().task();
    };
  }
  void answer(int i, QStringList idList, qint64 total, int page) {
    PageResult<ShiftModel> r;
    for (const auto& id : idList) r.items << row(id);
    r.total = total;
    r.page = page;
    r.pageSize = 2;
    pending[i].complete(r);
  }
  void fail(int i, const QString& message) { pending[i].fail(std::make_exception_ptr(GeneralError(message))); }
};

TEST(PagedListModelTest, LoadStatesPagingAndSorting) {
  ScriptedPages pages;
  PagedListModel<ShiftModel> m(pages.loader());
  QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
  m.setPageSize(2);
  EXPECT_FALSE(m.loaded());

  Task<void> first = m.loadPage(1);
  EXPECT_TRUE(m.loading());
  pages.answer(0, {"a", "b"}, 5, 1);
  await(first);
  EXPECT_FALSE(m.loading());
  EXPECT_EQ(ids(m), (QStringList{"a", "b"}));
  EXPECT_EQ(m.pageCount(), 3);
  EXPECT_TRUE(m.hasNext());
  EXPECT_FALSE(m.hasPrevious());

  // A failed load keeps the rows and says so; it is not an empty list.
  Task<void> second = m.loadPage(2);
  pages.fail(1, "No connection to the POS server.");
  await(second);
  EXPECT_EQ(m.errorText(), "No connection to the POS server.");
  EXPECT_FALSE(m.isEmpty());
  EXPECT_EQ(ids(m), (QStringList{"a", "b"}));
  EXPECT_EQ(m.page(), 1);

  // Of two overlapping loads only the newer one shows.
  Task<void> stale = m.loadPage(2);
  Task<void> fresh = m.loadPage(3);
  pages.answer(3, {"e"}, 5, 3);
  await(fresh);
  pages.answer(2, {"c", "d"}, 5, 2);
  await(stale);
  EXPECT_EQ(ids(m), QStringList{"e"});
  EXPECT_EQ(m.page(), 3);
  EXPECT_TRUE(m.errorText().isEmpty());

  // Sorting is asked of the server, from the first page.
  m.sortBy("openingCash", false);
  ASSERT_EQ(pages.queries.size(), 5);
  EXPECT_EQ(pages.queries[4].page, 1);
  EXPECT_EQ(pages.queries[4].sortKey, "openingCash");
  EXPECT_FALSE(pages.queries[4].ascending);
  pages.answer(4, {}, 0, 1);
  ASSERT_TRUE(spinUntil([&] { return !m.loading(); }, 5000));
  EXPECT_TRUE(m.isEmpty());
  EXPECT_EQ(m.pageCount(), 1);
}

TEST(PagedListModelTest, ReadsTheServersPage) {
  auto read = [](const QJsonObject& o) { return ShiftModel::fromMap(o); };
  const auto page = PageResult<ShiftModel>::fromPayload(
      QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "a"}}}}, {"total", 41}, {"page", 3}, {"pageSize", 20},
                  {"counts", QJsonObject{{"status.open", 2}}}},
      read);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->items.size(), 1);
  EXPECT_EQ(page->total, 41);
  EXPECT_EQ(page->page, 3);
  EXPECT_EQ(page->counts["status.open"].toInt(), 2);
  EXPECT_FALSE(PageResult<ShiftModel>::fromPayload(QJsonObject{{"items", QJsonArray{}}}, read));
  EXPECT_FALSE(PageResult<ShiftModel>::fromPayload(QJsonArray{}, read));
}

}  // namespace
