#pragma once
// The stock adjustment dialog's state: the new count (digits only), the
// reason (none at first, no default) and an optional note. It sends nothing:
// `result()` hands the count, the reason's wire value and the note back to
// the caller, which sends them with its own product update.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace rv {

class StockAdjustController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString productName MEMBER productName_ NOTIFY changed)
  Q_PROPERTY(qint64 currentStock READ currentStock WRITE setCurrentStock NOTIFY changed)
  // Set once by the caller before the first edit: pre-fills the count.
  Q_PROPERTY(QVariant initialCount READ initialCount WRITE setInitialCount NOTIFY changed)
  Q_PROPERTY(QString countText READ countText WRITE setCountText NOTIFY changed)
  Q_PROPERTY(int reasonIndex READ reasonIndex WRITE setReasonIndex NOTIFY changed)
  Q_PROPERTY(QString noteText READ noteText WRITE setNoteText NOTIFY changed)
  Q_PROPERTY(QStringList reasonLabels READ reasonLabels CONSTANT)
  Q_PROPERTY(QString differenceText READ differenceText NOTIFY changed)
  Q_PROPERTY(bool differenceUp READ differenceUp NOTIFY changed)
  Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
  // What the person is told when the count is past what the server takes; "" otherwise.
  Q_PROPERTY(QString limitText READ limitText NOTIFY changed)
 public:
  static constexpr int kNoteMax = 200;
  // The largest count the server takes either side of zero (a sale line's largest quantity).
  static constexpr qint64 kMaxStock = 100000;
  explicit StockAdjustController(QObject* parent = nullptr) : QObject(parent) {}

  qint64 currentStock() const { return current_; }
  void setCurrentStock(qint64 v);
  QVariant initialCount() const { return initial_ ? QVariant(*initial_) : QVariant(); }
  void setInitialCount(const QVariant& v);
  const QString& countText() const { return count_; }
  // Keeps only the digits: a typed count is never negative.
  void setCountText(const QString& t);
  int reasonIndex() const { return reason_; }
  void setReasonIndex(int i);
  const QString& noteText() const { return note_; }
  void setNoteText(const QString& t);
  QStringList reasonLabels() const;
  std::optional<qint64> newStock() const;
  QString differenceText() const;
  bool differenceUp() const;
  bool canSave() const;
  QString limitText() const;
  // {stock, reason, note} when the count differs and a reason is chosen; else invalid.
  Q_INVOKABLE QVariant result() const;

 signals:
  void changed();

 private:
  QString productName_;
  qint64 current_ = 0;
  std::optional<qint64> initial_;
  bool edited_ = false;
  QString count_ = QStringLiteral("0");
  int reason_ = -1;
  QString note_;
};

}  // namespace rv
