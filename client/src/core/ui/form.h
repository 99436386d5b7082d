#pragma once
// The form pattern: a form controller owns its fields, each with its text, its
// starting text and its error; the form knows whether anything changed
// (`dirty`), whether it may be sent (`canSubmit`) and runs one submission at
// a time as a coroutine.
//
// A form subclass adds its fields as CONSTANT properties and overrides
// `validate` (set field errors; return false to stop) and `send` (the work;
// raise ClientError with a sentence for the person, which becomes
// `formError`). The view binds each input to `field.text`, shows
// `field.error` under it and calls `submit()`; the form stays open with its
// errors when a submission is refused.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "utils/task.h"

namespace rv {

class FormField : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("owned by a form")
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)
  Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
  Q_PROPERTY(bool dirty READ dirty NOTIFY textChanged)
  Q_PROPERTY(bool required READ required CONSTANT)
 public:
  enum class Need { optional, required };
  FormField(QString name, QString initialText, Need need, QObject* parent);

  const QString& name() const { return name_; }
  const QString& text() const { return text_; }
  // Editing clears the field's error: it spoke of the old text.
  void setText(const QString& text);
  const QString& error() const { return error_; }
  bool hasError() const { return !error_.isEmpty(); }
  void setError(const QString& error);
  bool dirty() const { return text_ != initial_; }
  bool required() const { return need_ == Need::required; }
  // The current text becomes the starting text (after a save).
  void markClean();
  // Back to the starting text, without an error.
  void reset();

 signals:
  void textChanged();
  void errorChanged();

 private:
  QString name_;
  QString initial_;
  QString text_;
  QString error_;
  Need need_;
};

class FormController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool dirty READ dirty NOTIFY stateChanged)
  Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY stateChanged)
  Q_PROPERTY(bool submitting READ submitting NOTIFY stateChanged)
  Q_PROPERTY(QString formError READ formError NOTIFY stateChanged)
 public:
  explicit FormController(QObject* parent = nullptr) : QObject(parent) {}

  bool dirty() const;
  // Not submitting and every required field has text.
  bool canSubmit() const;
  bool submitting() const { return submitting_; }
  const QString& formError() const { return formError_; }
  const QList<FormField*>& fields() const { return fields_; }
  FormField* field(const QString& name) const;

  Q_INVOKABLE void submit() { submitTask().detach(); }
  // True when the form was valid and `send` ended without failure. A second
  // call while one runs does nothing and gives false.
  Task<bool> submitTask();

 signals:
  void stateChanged();
  // The submission went through.
  void submitted();

 protected:
  FormField* addField(const QString& name, const QString& initialText = {},
                      FormField::Need need = FormField::Need::optional);
  // Sets errors on fields; false stops the submission (nothing is sent).
  virtual bool validate() { return true; }
  virtual Task<void> send() = 0;
  void setFormError(const QString& e);

 private:
  QList<FormField*> fields_;
  bool submitting_ = false;
  QString formError_;
};

}  // namespace rv
