/*
 * Presents records to views by reading their Qt properties through the meta-object, so this code
 * needs no record type; subclasses supply the rows through recordAt, recordValue and idAt. The
 * paged part holds page, sort and load state. A load runs beginLoad, then finishLoad or failLoad,
 * unless a newer load has superseded it.
 */
#include "ui/record_list_model.h"

namespace rv {

RecordListModelBase::RecordListModelBase(const QMetaObject& record, QObject* parent)
    : QAbstractListModel(parent), record_(record) {}

QHash<int, QByteArray> RecordListModelBase::roleNames() const {
  QHash<int, QByteArray> roles{{kRecordRole, "record"}};
  // A role is kRecordRole + 1 plus the property's absolute index, and data() and changedRoles()
  // rely on the same sum. Starting at propertyOffset() leaves out inherited properties.
  for (int i = record_.propertyOffset(); i < record_.propertyCount(); ++i)
    roles.insert(kRecordRole + 1 + i, record_.property(i).name());
  return roles;
}

QList<int> RecordListModelBase::changedRoles(const void* before, const void* after) const {
  QList<int> roles;
  for (int i = record_.propertyOffset(); i < record_.propertyCount(); ++i) {
    const QMetaProperty property = record_.property(i);
    if (property.readOnGadget(before) != property.readOnGadget(after)) roles.append(kRecordRole + 1 + i);
  }
  if (!roles.isEmpty()) roles.append(kRecordRole);
  return roles;
}

QVariant RecordListModelBase::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  if (role == kRecordRole) return recordValue(index.row());
  const int property = role - kRecordRole - 1;
  // Must come before the range check: Qt::DisplayRole is 0, so its property index is negative and
  // would give an empty value.
  if (role == Qt::DisplayRole) return idAt(index.row());
  if (property < record_.propertyOffset() || property >= record_.propertyCount()) return {};
  return record_.property(property).readOnGadget(recordAt(index.row()));
}

QVariantMap RecordListModelBase::get(int row) const {
  QVariantMap out;
  if (row < 0 || row >= rowCount()) return out;
  for (int i = record_.propertyOffset(); i < record_.propertyCount(); ++i)
    out.insert(QString::fromLatin1(record_.property(i).name()), record_.property(i).readOnGadget(recordAt(row)));
  return out;
}

int RecordListModelBase::indexOfId(const QString& id) const {
  for (int i = 0; i < rowCount(); ++i)
    if (idAt(i) == id) return i;
  return -1;
}

void PagedListModelBase::setPageSize(int size) {
  if (size < 1 || size == pageSize_) return;
  // Loads nothing by itself; the next loadPage sends the new size.
  pageSize_ = size;
  emit pageChanged();
}

int PagedListModelBase::pageCount() const {
  if (pageSize_ <= 0 || total_ <= 0) return 1;
  // Rounds up: 51 records at 25 a page give 75 / 25 = 3 pages, 50 give 74 / 25 = 2.
  return int((total_ + pageSize_ - 1) / pageSize_);
}

void PagedListModelBase::sortBy(const QString& key, bool ascending) {
  if (key == sortKey_ && ascending == sortAscending_) return;
  sortKey_ = key;
  sortAscending_ = ascending;
  emit sortChanged();
  // Comes after the sort fields are stored, because loadPage copies them into its query.
  load(1);
}

void PagedListModelBase::beginLoad() {
  loading_ = true;
  errorText_.clear();
  emit stateChanged();
}

void PagedListModelBase::finishLoad(int page, int pageSize, qint64 total, QVariantMap counts) {
  page_ = page;
  pageSize_ = pageSize;
  total_ = total;
  counts_ = std::move(counts);
  loading_ = false;
  loaded_ = true;
  emit pageChanged();
  emit stateChanged();
}

// Leaves page_, total_ and loaded_ alone, so after a failed move to page 3 from page 2, reload()
// asks for page 2 again.
void PagedListModelBase::failLoad(const QString& message) {
  loading_ = false;
  errorText_ = message.isEmpty() ? QStringLiteral("Unable to load this list. Try again.") : message;
  emit stateChanged();
}

}  // namespace rv
