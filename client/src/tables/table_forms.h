#pragma once
// The two forms of the tables page: a section's name (add, rename, delete)
// and a table's name, seats and shape (add, change, delete). A form only
// checks its input; saving is the page's callback, and the form stays busy
// until it has finished: success closes the form (`finished`), a failure is
// shown inside it with the input kept. A failed delete keeps its confirmation.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

#include "models/dining.h"
#include "utils/task.h"

namespace rv {

class TableFormBase : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool editing READ editing CONSTANT)
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY stateChanged)
  Q_PROPERTY(QString nameError READ nameError NOTIFY stateChanged)
  Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
  Q_PROPERTY(bool confirmingDelete READ confirmingDelete NOTIFY stateChanged)
  Q_PROPERTY(bool canDelete READ canDelete CONSTANT)
  Q_PROPERTY(int maxLength READ maxLength CONSTANT)
 public:
  using Action = std::function<Task<void>()>;
  TableFormBase(bool editing, QString name, Action onDelete, QObject* parent);

  bool editing() const { return editing_; }
  const QString& name() const { return name_; }
  // Typing: longer input is refused, and the name's error goes.
  void setName(const QString& name);
  const QString& nameError() const { return nameError_; }
  const QString& errorMessage() const { return errorMessage_; }
  bool busy() const { return busy_; }
  bool confirmingDelete() const { return confirmingDelete_; }
  bool canDelete() const { return editing_ && bool(onDelete_); }
  virtual int maxLength() const = 0;

  Q_INVOKABLE virtual void save() = 0;
  Q_INVOKABLE void askDelete();
  Q_INVOKABLE void keep();
  Q_INVOKABLE void confirmDelete() { run(onDelete_).detach(); }

 signals:
  void stateChanged();
  // The work is done: the view closes the form.
  void finished();

 protected:
  // Runs the callback: busy meanwhile; closes on success, shows the failure otherwise.
  Task<void> run(Action action);
  void setNameError(const QString& e);

 private:
  bool editing_;
  QString name_;
  QString nameError_;
  QString errorMessage_;
  bool busy_ = false;
  bool confirmingDelete_ = false;
  Action onDelete_;
};

class SectionFormController : public TableFormBase {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the tables page")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
  Q_PROPERTY(QString primaryLabel READ primaryLabel CONSTANT)
  Q_PROPERTY(QStringList suggestions READ suggestions CONSTANT)
  Q_PROPERTY(QString deleteWarning READ deleteWarning CONSTANT)
 public:
  static constexpr int kMaxName = 30;
  using Save = std::function<Task<void>(QString name)>;
  // No current name: a section to add (no delete offered).
  SectionFormController(Save onSave, std::optional<QString> currentName, int tableCount, Action onDelete,
                        QObject* parent = nullptr);
  QString title() const;
  QString subtitle() const;
  QString primaryLabel() const;
  QStringList suggestions() const;
  QString deleteWarning() const;
  int maxLength() const override { return kMaxName; }

  Q_INVOKABLE void pickSuggestion(const QString& text) { setName(text); }
  void save() override;

 private:
  Save onSave_;
  std::optional<QString> currentName_;
  int tableCount_;
};

class TableFormController : public TableFormBase {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the tables page")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
  Q_PROPERTY(QString primaryLabel READ primaryLabel CONSTANT)
  Q_PROPERTY(int seats READ seats NOTIFY stateChanged)
  Q_PROPERTY(QString seatsText READ seatsText NOTIFY stateChanged)
  Q_PROPERTY(bool canFewer READ canFewer NOTIFY stateChanged)
  Q_PROPERTY(bool canMore READ canMore NOTIFY stateChanged)
  Q_PROPERTY(bool round READ round WRITE setRound NOTIFY stateChanged)
  Q_PROPERTY(QString deleteText READ deleteText CONSTANT)
 public:
  static constexpr int kMaxName = 10;
  static constexpr int kMinSeats = 1;
  static constexpr int kMaxSeats = 30;
  using Save = std::function<Task<void>(QString name, int seats, QString shape)>;
  // No table: a table to add to `sectionName` (no delete offered).
  TableFormController(Save onSave, std::optional<RestaurantTable> table, std::optional<QString> sectionName,
                      Action onDelete, QObject* parent = nullptr);
  QString title() const;
  QString subtitle() const;
  QString primaryLabel() const;
  int seats() const { return seats_; }
  QString seatsText() const;
  bool canFewer() const { return !busy() && seats_ > kMinSeats; }
  bool canMore() const { return !busy() && seats_ < kMaxSeats; }
  bool round() const { return round_; }
  void setRound(bool round);
  QString deleteText() const;
  int maxLength() const override { return kMaxName; }

  Q_INVOKABLE void fewer();
  Q_INVOKABLE void more();
  void save() override;

 private:
  Save onSave_;
  std::optional<RestaurantTable> table_;
  std::optional<QString> sectionName_;
  int seats_;
  bool round_;
};

}  // namespace rv
