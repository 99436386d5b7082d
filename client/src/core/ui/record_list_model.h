#pragma once
// Lists of value records for the views, as list models.
//
// `RecordListModel<T>` shows a list of records (Q_GADGET structs with an `id`
// member); each Q_PROPERTY of the record is a role of the same name, plus
// `record` for the whole value. Changes move single rows: `upsert` updates a
// row in place or appends one, `removeById` removes one, and `setRecords`
// turns the old list into the new one by updates, moves, inserts and removes,
// so delegates, selection and scroll position survive a reload.
//
// `PagedListModel<T>` is one page of a server list (`page`, `pageSize`,
// `total`, optional `counts`) with the load state a table shows: `loading`,
// `errorText` (the load failed: not the same as "no data"), `isEmpty` (loaded,
// nothing there). Pages come from a loader coroutine; an answer for a page
// that was superseded meanwhile is dropped.
#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaProperty>
#include <QSet>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "utils/errors.h"
#include "utils/task.h"

namespace rv {

class RecordListModelBase : public QAbstractListModel {
  Q_OBJECT
  QML_NAMED_ELEMENT(RecordListModel)
  QML_UNCREATABLE("made by controllers")
  Q_PROPERTY(int count READ count NOTIFY countChanged)
 public:
  static constexpr int kRecordRole = Qt::UserRole + 1;
  explicit RecordListModelBase(const QMetaObject& record, QObject* parent = nullptr);

  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return rowCount(); }
  // The row's properties by name; empty for a row that does not exist.
  Q_INVOKABLE QVariantMap get(int row) const;
  Q_INVOKABLE int indexOfId(const QString& id) const;
  // The role number of a property name; -1 when the record has none.
  int roleOf(const QByteArray& name) const { return roleNames().key(name, -1); }
  // The roles of the properties that differ between two records of this model's kind (and the
  // whole record's role when any does); empty when they are equal.
  QList<int> changedRoles(const void* before, const void* after) const;

 signals:
  void countChanged();

 protected:
  virtual const void* recordAt(int row) const = 0;
  virtual QVariant recordValue(int row) const = 0;
  virtual QString idAt(int row) const = 0;

 private:
  const QMetaObject& record_;
};

template <class T, class Base = RecordListModelBase>
class RecordRows : public Base {
 public:
  template <class... Args>
  explicit RecordRows(Args&&... args) : Base(T::staticMetaObject, std::forward<Args>(args)...) {}

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
  const QList<T>& records() const { return rows_; }
  const T* findById(const QString& id) const {
    const int row = this->indexOfId(id);
    return row < 0 ? nullptr : &rows_[row];
  }

  // Updates the row with the record's id, or appends the record.
  void upsert(const T& record) {
    const int row = this->indexOfId(record.id);
    if (row >= 0) {
      rows_[row] = record;
      emit this->dataChanged(this->index(row), this->index(row));
      return;
    }
    insertAt(int(rows_.size()), record);
    emit this->countChanged();
  }

  // Updates the row at `row` (in range) and tells the views of the changed properties only: a
  // delegate redoes only the bindings that read them, so a property read anew as a whole (a
  // list a repeater shows, say) keeps its items when it did not change. Nothing is told when
  // nothing changed.
  void updateAt(int row, const T& record) {
    const QList<int> roles = this->changedRoles(&rows_[row], &record);
    if (roles.isEmpty()) return;
    rows_[row] = record;
    emit this->dataChanged(this->index(row), this->index(row), roles);
  }

  bool removeById(const QString& id) {
    const int row = this->indexOfId(id);
    if (row < 0) return false;
    this->beginRemoveRows({}, row, row);
    rows_.removeAt(row);
    this->endRemoveRows();
    emit this->countChanged();
    return true;
  }

  // Makes the rows equal to `records` (ids unique) with the fewest row signals that keep delegates.
  void setRecords(const QList<T>& records) {
    const int before = int(rows_.size());
    if (before == 0) {
      // A first fill is one insertion: row by row, a view would lay itself out again for every row.
      if (records.isEmpty()) return;
      this->beginInsertRows({}, 0, int(records.size()) - 1);
      rows_ = records;
      this->endInsertRows();
      emit this->countChanged();
      return;
    }
    QSet<QString> wanted;
    for (const T& r : records) wanted.insert(r.id);
    for (int i = int(rows_.size()) - 1; i >= 0; --i) {
      if (wanted.contains(rows_[i].id)) continue;
      this->beginRemoveRows({}, i, i);
      rows_.removeAt(i);
      this->endRemoveRows();
    }
    for (int i = 0; i < records.size(); ++i) {
      const T& r = records[i];
      if (i < rows_.size() && rows_[i].id == r.id) {
        rows_[i] = r;
        emit this->dataChanged(this->index(i), this->index(i));
        continue;
      }
      int from = -1;
      for (int j = i + 1; j < rows_.size(); ++j)
        if (rows_[j].id == r.id) from = j;
      if (from >= 0) {
        this->beginMoveRows({}, from, from, {}, i);
        rows_.move(from, i);
        this->endMoveRows();
        rows_[i] = r;
        emit this->dataChanged(this->index(i), this->index(i));
      } else {
        insertAt(i, r);
      }
    }
    if (int(rows_.size()) != before) emit this->countChanged();
  }

  void clear() { setRecords({}); }

 protected:
  const void* recordAt(int row) const override { return &rows_[row]; }
  QVariant recordValue(int row) const override { return QVariant::fromValue(rows_[row]); }
  QString idAt(int row) const override { return rows_[row].id; }

 private:
  void insertAt(int row, const T& r) {
    this->beginInsertRows({}, row, row);
    rows_.insert(row, r);
    this->endInsertRows();
  }
  QList<T> rows_;
};

template <class T>
using RecordListModel = RecordRows<T, RecordListModelBase>;

// One page of a server list.
template <class T>
struct PageResult {
  QList<T> items;
  qint64 total = 0;
  int page = 1;
  int pageSize = 0;
  QVariantMap counts;

  // Reads the server's page {items, total, page, pageSize[, counts]}; nullopt when it is not one.
  static std::optional<PageResult> fromPayload(const QJsonValue& payload, const std::function<T(const QJsonObject&)>& read) {
    if (!payload.isObject()) return std::nullopt;
    const QJsonObject o = payload.toObject();
    if (!o.value(u"items").isArray() || !o.value(u"total").isDouble() || !o.value(u"page").isDouble() ||
        !o.value(u"pageSize").isDouble())
      return std::nullopt;
    PageResult r;
    for (const QJsonValue& v : o.value(u"items").toArray())
      if (v.isObject()) r.items.append(read(v.toObject()));
    r.total = o.value(u"total").toInteger();
    r.page = int(o.value(u"page").toInteger());
    r.pageSize = int(o.value(u"pageSize").toInteger());
    r.counts = o.value(u"counts").toObject().toVariantMap();
    return r;
  }
};

class PagedListModelBase : public RecordListModelBase {
  Q_OBJECT
  QML_NAMED_ELEMENT(PagedListModel)
  QML_UNCREATABLE("made by controllers")
  Q_PROPERTY(int page READ page NOTIFY pageChanged)
  Q_PROPERTY(int pageSize READ pageSize WRITE setPageSize NOTIFY pageChanged)
  Q_PROPERTY(qint64 total READ total NOTIFY pageChanged)
  Q_PROPERTY(int pageCount READ pageCount NOTIFY pageChanged)
  Q_PROPERTY(bool hasPrevious READ hasPrevious NOTIFY pageChanged)
  Q_PROPERTY(bool hasNext READ hasNext NOTIFY pageChanged)
  Q_PROPERTY(QVariantMap counts READ counts NOTIFY pageChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
  Q_PROPERTY(bool loaded READ loaded NOTIFY stateChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
  Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY stateChanged)
  Q_PROPERTY(QString sortKey READ sortKey NOTIFY sortChanged)
  Q_PROPERTY(bool sortAscending READ sortAscending NOTIFY sortChanged)
 public:
  PagedListModelBase(const QMetaObject& record, QObject* parent = nullptr) : RecordListModelBase(record, parent) {}

  int page() const { return page_; }
  int pageSize() const { return pageSize_; }
  void setPageSize(int size);
  qint64 total() const { return total_; }
  int pageCount() const;
  bool hasPrevious() const { return page_ > 1; }
  bool hasNext() const { return page_ < pageCount(); }
  const QVariantMap& counts() const { return counts_; }
  bool loading() const { return loading_; }
  bool loaded() const { return loaded_; }
  const QString& errorText() const { return errorText_; }
  bool isEmpty() const { return loaded_ && errorText_.isEmpty() && rowCount() == 0; }
  const QString& sortKey() const { return sortKey_; }
  bool sortAscending() const { return sortAscending_; }

  Q_INVOKABLE void load(int page) { loadPage(page).detach(); }
  Q_INVOKABLE void reload() { load(page_); }
  Q_INVOKABLE void next() { if (hasNext()) load(page_ + 1); }
  Q_INVOKABLE void previous() { if (hasPrevious()) load(page_ - 1); }
  // Sorting is the server's: a new key (or direction) reloads from the first page.
  Q_INVOKABLE void sortBy(const QString& key, bool ascending);

  // Ends when the page is shown or its failure is; never raises for a failed load.
  virtual Task<void> loadPage(int page) = 0;

 signals:
  void pageChanged();
  void stateChanged();
  void sortChanged();

 protected:
  void beginLoad();
  void finishLoad(int page, int pageSize, qint64 total, QVariantMap counts);
  void failLoad(const QString& message);
  quint64 generation_ = 0;

 private:
  int page_ = 1;
  int pageSize_ = 25;
  qint64 total_ = 0;
  QVariantMap counts_;
  bool loading_ = false;
  bool loaded_ = false;
  QString errorText_;
  QString sortKey_;
  bool sortAscending_ = true;
};

template <class T>
class PagedListModel : public RecordRows<T, PagedListModelBase> {
 public:
  struct Query {
    int page;
    int pageSize;
    QString sortKey;
    bool ascending;
  };
  // Raises ClientError with a sentence for the person when the page cannot be had.
  using Loader = std::function<Task<PageResult<T>>(Query)>;

  explicit PagedListModel(Loader loader, QObject* parent = nullptr)
      : RecordRows<T, PagedListModelBase>(parent), loader_(std::move(loader)) {}

  Task<void> loadPage(int page) override {
    const quint64 run = ++this->generation_;
    this->beginLoad();
    std::optional<PageResult<T>> result;
    QString failure;
    // Built before the await: GCC 12 mishandles temporaries inside a co_await expression.
    const Query query{std::max(1, page), this->pageSize(), this->sortKey(), this->sortAscending()};
    try {
      Task<PageResult<T>> pending = loader_(query);
      result = co_await pending;
    } catch (const ClientError& e) {
      failure = e.message();
    } catch (const TaskAbandoned&) {
      throw;
    } catch (const std::exception&) {
      failure = QStringLiteral("Unable to load this list. Try again.");
    }
    if (run != this->generation_) co_return;  // a newer load owns the list
    if (!result) {
      // The rows stay as they were: a failed load is not an empty list.
      this->failLoad(failure);
      co_return;
    }
    this->setRecords(result->items);
    this->finishLoad(result->page, result->pageSize > 0 ? result->pageSize : this->pageSize(), result->total,
                     result->counts);
  }

 private:
  Loader loader_;
};

}  // namespace rv
