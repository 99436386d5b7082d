#pragma once
// Named key-value boxes kept in one SQLite file (through QtSql).
//
// Each box holds text keys with values that are null, booleans, integers,
// reals, texts, or lists and maps of these (stored as CBOR, so an integer
// stays an integer). A read tells an absent key from a stored null. Writes are
// visible to reads at once and are committed before the call returns. Every
// change emits `changed(key)` so that views can watch chosen keys.
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace rv {

class BoxStore;

class Box : public QObject {
  Q_OBJECT
 public:
  const QString& name() const { return name_; }

  // none when the key is absent; a stored null reads as an invalid QVariant.
  std::optional<QVariant> read(const QString& key) const;
  // The stored value, or `defaultValue` only when the key is absent.
  Q_INVOKABLE QVariant get(const QString& key, const QVariant& defaultValue = QVariant()) const;
  Q_INVOKABLE bool has(const QString& key) const { return values_.contains(key); }
  QStringList keys() const { return values_.keys(); }

  Q_INVOKABLE void put(const QString& key, const QVariant& value);
  void putAll(const QVariantMap& entries);
  Q_INVOKABLE void remove(const QString& key);

 signals:
  void changed(const QString& key);

 private:
  friend class BoxStore;
  Box(BoxStore* store, QString name);
  BoxStore* store_;
  QString name_;
  QHash<QString, QVariant> values_;
};

class BoxStore : public QObject {
  Q_OBJECT
 public:
  // Opens (creating when needed) the store file in `folder`; throws on failure.
  explicit BoxStore(const QString& folder, QObject* parent = nullptr);
  ~BoxStore() override;

  // Opens a box by name and keeps it open; the same object on every call.
  Box& open(const QString& name);
  const QString& filePath() const { return path_; }

 private:
  friend class Box;
  void write(const QString& box, const QList<QPair<QString, std::optional<QVariant>>>& changes);
  QString connection_;
  QString path_;
  QHash<QString, Box*> boxes_;
};

// The text form of a stored value: texts as they are, "true"/"false",
// numbers in decimal, "null" for a stored null.
QString boxText(const QVariant& v);

}  // namespace rv
