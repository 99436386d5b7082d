/*
 * Checks and submits the two forms of the tables page, one for a section and one for a table. Both
 * `save` methods trim the name, stop on a bad one with an error under the field, and hand the
 * page's callback to `run`, which a confirmed delete uses too. `run` alone turns `busy_` on, and
 * while it is on the setters and steps below ignore input, so what is shown stays what was sent.
 * It ends either with `finished` or with a message in the form.
 */
#include "tables/table_forms.h"

#include "utils/errors.h"

namespace rv {

TableFormBase::TableFormBase(bool editing, QString name, Action onDelete, QObject* parent)
    : QObject(parent), editing_(editing), name_(std::move(name)), onDelete_(std::move(onDelete)) {}

void TableFormBase::setName(const QString& name) {
  // Length is compared with the present name as well as the limit. With a limit of 10 and a stored
  // name of 14 characters, a change to 13 is taken, but another text of 14 is refused.
  if (busy_ || name == name_) return;
  // Longer input is refused; a stored name that is already too long may still be shortened.
  if (name.size() > maxLength() && name.size() >= name_.size()) {
    emit stateChanged();  // the view puts its text back
    return;
  }
  name_ = name;
  nameError_.clear();
  emit stateChanged();
}

void TableFormBase::setNameError(const QString& e) {
  nameError_ = e;
  emit stateChanged();
}

void TableFormBase::askDelete() {
  // A form for a new record, or one given no delete callback, never gets as far as the question.
  if (busy_ || !canDelete()) return;
  confirmingDelete_ = true;
  errorMessage_.clear();
  emit stateChanged();
}

void TableFormBase::keep() {
  if (busy_) return;
  confirmingDelete_ = false;
  emit stateChanged();
}

// The action is taken by value so that it lives in the coroutine's frame. The callers pass
// temporaries, and what the callback captured must last until its task has ended.
Task<void> TableFormBase::run(Action action) {
  // `confirmDelete` has no check of its own and relies on this one: a second press, or an empty
  // callback, ends here without a signal.
  if (busy_ || !action) co_return;
  busy_ = true;
  errorMessage_.clear();
  emit stateChanged();
  QString failure;
  try {
    co_await action();
  } catch (const TaskAbandoned&) {
    // An abandoned task leaves at once, with no member touched and no signal sent, so it is not
    // shown as a failure.
    throw;
  } catch (...) {
    failure = failureText(std::current_exception());
    // An empty text means success below, so an exception without words needs some, or the form
    // would close as if saved.
    if (failure.isEmpty()) failure = QStringLiteral("Something went wrong. Try again.");
  }
  if (failure.isEmpty()) {
    // `busy_` stays on after success, so nothing more can be started while the view closes the
    // form. No member is used after this signal.
    emit finished();
    co_return;
  }
  busy_ = false;
  errorMessage_ = failure;
  emit stateChanged();
}

// ---- section ----

SectionFormController::SectionFormController(Save onSave, std::optional<QString> currentName, int tableCount,
                                             Action onDelete, QObject* parent)
    : TableFormBase(currentName.has_value(), currentName.value_or(QString()), std::move(onDelete), parent),
      onSave_(std::move(onSave)),
      currentName_(std::move(currentName)),
      tableCount_(tableCount) {}

QString SectionFormController::title() const {
  return editing() ? QStringLiteral("Edit floor / section") : QStringLiteral("New floor / section");
}

QString SectionFormController::subtitle() const {
  return editing() ? QStringLiteral("Rename it, or delete it if it's no longer used.")
                   : QStringLiteral("Group tables by floor or area, like Terrace.");
}

QString SectionFormController::primaryLabel() const {
  return editing() ? QStringLiteral("Save changes") : QStringLiteral("Add section");
}

QStringList SectionFormController::suggestions() const {
  if (editing()) return {};
  return {QStringLiteral("Main Floor"), QStringLiteral("First Floor"), QStringLiteral("Terrace"),
          QStringLiteral("Outdoor"), QStringLiteral("Family")};
}

QString SectionFormController::deleteWarning() const {
  // With one table the text reads "Its 1 table stays", with three "Its 3 tables stay".
  QString text = QStringLiteral("Delete ") + currentName_.value_or(QString()) + QStringLiteral("? ");
  if (tableCount_ == 0) return text + QStringLiteral("It has no tables.");
  return text + QStringLiteral("Its ") + QString::number(tableCount_) + u' ' +
         (tableCount_ == 1 ? QStringLiteral("table stays") : QStringLiteral("tables stay")) +
         QStringLiteral(" in the system but won't belong to any section.");
}

void SectionFormController::save() {
  if (busy()) return;
  const QString trimmed = name().trimmed();
  if (trimmed.isEmpty()) {
    setNameError(QStringLiteral("Enter a name"));
    return;
  }
  // The trimmed text is compared, so "Terrace" with a space typed after it also counts as
  // unchanged and closes without a call.
  if (currentName_ && trimmed == *currentName_) {
    emit finished();  // nothing changed: nothing to send
    return;
  }
  // The callback and the name are copied into the lambda, which therefore does not depend on this
  // form's members.
  Save save = onSave_;
  run([save, trimmed]() { return save(trimmed); }).detach();
}

// ---- table ----

TableFormController::TableFormController(Save onSave, std::optional<RestaurantTable> table,
                                         std::optional<QString> sectionName, Action onDelete, QObject* parent)
    : TableFormBase(table.has_value(), table ? table->tableNumber : QString(), std::move(onDelete), parent),
      onSave_(std::move(onSave)),
      table_(std::move(table)),
      sectionName_(std::move(sectionName)),
      seats_(table_ ? int(table_->capacity) : 4),
      round_(table_ && table_->isRound()) {}

QString TableFormController::title() const {
  return editing() ? QStringLiteral("Edit table") : QStringLiteral("New table");
}

QString TableFormController::subtitle() const {
  if (editing()) return QStringLiteral("Update the name, seats and shape.");
  if (sectionName_) return QStringLiteral("Adds a table to ") + *sectionName_ + u'.';
  return QStringLiteral("Add a table to this section.");
}

QString TableFormController::primaryLabel() const {
  return editing() ? QStringLiteral("Save changes") : QStringLiteral("Add table");
}

QString TableFormController::seatsText() const {
  return QString::number(seats_) + (seats_ == 1 ? QStringLiteral(" seat") : QStringLiteral(" seats"));
}

void TableFormController::setRound(bool round) {
  if (busy() || round == round_) return;
  round_ = round;
  emit stateChanged();
}

QString TableFormController::deleteText() const {
  const QString number = table_ ? table_->tableNumber : QString();
  return QStringLiteral("Delete ") + (number.isEmpty() ? QStringLiteral("this table") : number) +
         QStringLiteral("? This can't be undone.");
}

void TableFormController::fewer() {
  // The limits bound the steps, not the starting value: a stored table of 40 seats opens with 40
  // and can only go down.
  if (!canFewer()) return;
  --seats_;
  emit stateChanged();
}

void TableFormController::more() {
  if (!canMore()) return;
  ++seats_;
  emit stateChanged();
}

void TableFormController::save() {
  if (busy()) return;
  const QString trimmed = name().trimmed();
  if (trimmed.isEmpty()) {
    setNameError(QStringLiteral("Enter a table name"));
    return;
  }
  // `setName` lets an overlong stored name shrink one character at a time, so it may still be too
  // long here: 13 cut to 11 is accepted there and stopped at this point.
  if (trimmed.size() > kMaxName) {
    setNameError(QStringLiteral("Use 10 characters or fewer"));
    return;
  }
  Save save = onSave_;
  // Seats and shape are read now and travel by value with the name.
  const int seats = seats_;
  const QString shape = round_ ? QStringLiteral("round") : QStringLiteral("rectangle");
  run([save, trimmed, seats, shape]() { return save(trimmed, seats, shape); }).detach();
}

}  // namespace rv
