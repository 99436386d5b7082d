/*
 * Tracks the edits of a set of fields and runs their submission. Each field's text and error
 * signals are forwarded as the form's stateChanged, so the properties computed from the fields are
 * read again after an edit. submitTask() clears old errors, validates, sends, and turns a
 * ClientError into the form's error text.
 */
#include "ui/form.h"

#include "utils/errors.h"

namespace rv {

FormField::FormField(QString name, QString initialText, Need need, QObject* parent)
    : QObject(parent), name_(std::move(name)), initial_(initialText), text_(std::move(initialText)), need_(need) {}

void FormField::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  setError({});
  emit textChanged();
}

void FormField::setError(const QString& error) {
  if (error == error_) return;
  error_ = error;
  emit errorChanged();
}

void FormField::markClean() {
  initial_ = text_;
  // The text is the same, but dirty is announced through this signal.
  emit textChanged();
}

void FormField::reset() {
  setError({});
  if (text_ == initial_) return;
  text_ = initial_;
  emit textChanged();
}

FormField* FormController::addField(const QString& name, const QString& initialText, FormField::Need need) {
  auto* f = new FormField(name, initialText, need, this);
  connect(f, &FormField::textChanged, this, &FormController::stateChanged);
  connect(f, &FormField::errorChanged, this, &FormController::stateChanged);
  fields_.append(f);
  return f;
}

FormField* FormController::field(const QString& name) const {
  for (FormField* f : fields_)
    if (f->name() == name) return f;
  return nullptr;
}

bool FormController::dirty() const {
  for (const FormField* f : fields_)
    if (f->dirty()) return true;
  return false;
}

bool FormController::canSubmit() const {
  if (submitting_) return false;
  for (const FormField* f : fields_)
    if (f->required() && f->text().trimmed().isEmpty()) return false;
  return true;
}

void FormController::setFormError(const QString& e) {
  if (e == formError_) return;
  formError_ = e;
  emit stateChanged();
}

Task<bool> FormController::submitTask() {
  if (submitting_) co_return false;
  setFormError({});
  // Must come before validate(), whose new errors would otherwise be wiped.
  for (FormField* f : fields_) f->setError({});
  if (!validate()) co_return false;
  // Set before the first suspension, so a second call made while send() waits returns false at
  // once.
  submitting_ = true;
  emit stateChanged();
  bool ok = false;
  try {
    co_await send();
    ok = true;
  } catch (const ClientError& e) {
    setFormError(e.message());
  } catch (...) {
    // Not a refusal for the person: it reaches the caller, and the form is usable again.
    submitting_ = false;
    emit stateChanged();
    throw;
  }
  submitting_ = false;
  emit stateChanged();
  // Sent after submitting_ is cleared, so a listener may start another submission.
  if (ok) emit submitted();
  co_return ok;
}

}  // namespace rv
