/*
 * Keeps key-value boxes in memory and mirrors them to one SQLite table. BoxStore::open loads a
 * box's rows into its hash once, and reads are then answered from that hash alone. A change
 * updates the hash first, goes through BoxStore::write to the table, and is signalled last. Values
 * pass through encode on the way to the table and through decode on the way back.
 */
#include "db/box_store.h"

#include <QCborMap>
#include <QCborValue>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <stdexcept>

namespace rv {
namespace {

// Invalid and nullptr variants both become the invalid one, so a stored null has a single form in
// memory. A null QString counts as valid here and stays an empty text.
QVariant normalize(const QVariant& v) {
  if (!v.isValid() || v.metaType().id() == QMetaType::Nullptr) return QVariant();
  return v;
}

QByteArray encode(const QVariant& v) {
  const QVariant n = normalize(v);
  // The value column is NOT NULL, so a null has to be stored as CBOR bytes and not as SQL NULL.
  if (!n.isValid()) return QCborValue(QCborValue::Null).toCbor();
  return QCborValue::fromVariant(n).toCbor();
}

QVariant decode(const QByteArray& bytes) {
  const QCborValue c = QCborValue::fromCbor(bytes);
  // toVariant would turn CBOR null into a valid variant holding nullptr, which a caller testing
  // isValid() would take for a value.
  if (c.isNull() || c.isUndefined() || c.isInvalid()) return QVariant();
  return c.toVariant();
}

void exec(QSqlDatabase& db, const QString& sql) {
  QSqlQuery q(db);
  if (!q.exec(sql)) throw std::runtime_error(("box store: " + sql + ": " + q.lastError().text()).toStdString());
}

}  // namespace

QString boxText(const QVariant& v) {
  if (!v.isValid()) return QStringLiteral("null");
  if (v.metaType().id() == QMetaType::Bool) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return v.toString();
}

Box::Box(BoxStore* store, QString name) : QObject(store), store_(store), name_(std::move(name)) {}

std::optional<QVariant> Box::read(const QString& key) const {
  auto it = values_.constFind(key);
  if (it == values_.constEnd()) return std::nullopt;
  return *it;
}

QVariant Box::get(const QString& key, const QVariant& defaultValue) const {
  auto it = values_.constFind(key);
  return it == values_.constEnd() ? defaultValue : *it;
}

void Box::put(const QString& key, const QVariant& value) {
  const QVariant n = normalize(value);
  // The hash and the table are updated before the signal, so a slot that reads the key gets the
  // new value. An equal value is still written and signalled.
  values_.insert(key, n);
  store_->write(name_, {{key, n}});
  emit changed(key);
}

void Box::putAll(const QVariantMap& entries) {
  if (entries.isEmpty()) return;
  QList<QPair<QString, std::optional<QVariant>>> changes;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    const QVariant n = normalize(it.value());
    values_.insert(it.key(), n);
    changes.append({it.key(), n});
  }
  store_->write(name_, changes);
  // Signals wait until the whole batch is in the hash, so a slot handling the first key already
  // reads the new values of the others.
  for (auto it = entries.begin(); it != entries.end(); ++it) emit changed(it.key());
}

void Box::remove(const QString& key) {
  // The hash mirrors the box's rows, so a key missing here needs no delete and causes no signal.
  if (!values_.remove(key)) return;
  store_->write(name_, {{key, std::nullopt}});
  emit changed(key);
}

BoxStore::BoxStore(const QString& folder, QObject* parent)
    : QObject(parent), connection_(QStringLiteral("boxes-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
  if (!QDir().mkpath(folder)) throw std::runtime_error(("cannot create box folder " + folder).toStdString());
  path_ = QDir(folder).filePath(QStringLiteral("boxes.sqlite"));
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
  db.setDatabaseName(path_);
  if (!db.open()) throw std::runtime_error(("cannot open box store: " + db.lastError().text()).toStdString());
  exec(db, QStringLiteral("PRAGMA journal_mode=WAL"));
  exec(db, QStringLiteral("PRAGMA synchronous=FULL"));
  exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS entries (box TEXT NOT NULL, key TEXT NOT NULL, "
                          "value BLOB NOT NULL, PRIMARY KEY (box, key)) WITHOUT ROWID"));
}

BoxStore::~BoxStore() {
  // This drops pointers only. The boxes are QObject children of the store and are deleted by the
  // base destructor, after this body.
  boxes_.clear();
  {
    // The handle must go out of scope before removeDatabase, which expects no QSqlDatabase copy of
    // the connection to be left.
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (db.isOpen()) db.close();
  }
  QSqlDatabase::removeDatabase(connection_);
}

Box& BoxStore::open(const QString& name) {
  if (auto it = boxes_.constFind(name); it != boxes_.constEnd()) return **it;
  auto* box = new Box(this, name);
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT key, value FROM entries WHERE box = ?"));
  q.addBindValue(name);
  if (!q.exec()) {
    delete box;
    throw std::runtime_error(("cannot read box " + name + ": " + q.lastError().text()).toStdString());
  }
  while (q.next()) box->values_.insert(q.value(0).toString(), decode(q.value(1).toByteArray()));
  // The box is registered only after its rows were read, so a failed open leaves no half-filled
  // box and a later call tries again.
  boxes_.insert(name, box);
  return *box;
}

void BoxStore::write(const QString& box, const QList<QPair<QString, std::optional<QVariant>>>& changes) {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  // SQLite commits a single statement by itself; several changes share one transaction.
  const bool batch = changes.size() > 1;
  if (batch) db.transaction();
  QSqlQuery up(db), del(db);
  up.prepare(QStringLiteral("INSERT INTO entries (box, key, value) VALUES (?, ?, ?) "
                            "ON CONFLICT (box, key) DO UPDATE SET value = excluded.value"));
  del.prepare(QStringLiteral("DELETE FROM entries WHERE box = ? AND key = ?"));
  bool ok = true;
  for (const auto& [key, value] : changes) {
    QSqlQuery& q = value ? up : del;
    q.addBindValue(box);
    q.addBindValue(key);
    if (value) q.addBindValue(encode(*value));
    // exec() stands first so that an earlier failure does not skip the remaining changes.
    ok = q.exec() && ok;
  }
  if (batch) ok = db.commit() && ok;
  if (!ok) qWarning("box store: a write to %s failed: %s", qPrintable(box), qPrintable(db.lastError().text()));
}

}  // namespace rv
