#pragma once
// The category form: adds a category, or renames, re-pictures or deletes one.
// It closes only when the server confirms the save or the delete; a refusal
// (or no answer) keeps the form open with the server's words.
#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <optional>

#include "models/product.h"
#include "services/app_services.h"
#include "utils/task.h"

namespace rv {

class CategoryFormController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the products page")
  Q_PROPERTY(bool editing READ editing CONSTANT)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString submitLabel READ submitLabel CONSTANT)
  Q_PROPERTY(QString name MEMBER name_ NOTIFY changed)
  Q_PROPERTY(QString imageUrl MEMBER imageUrl_ NOTIFY changed)
  Q_PROPERTY(bool uploading MEMBER uploading_ NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString nameError READ nameError NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
 public:
  CategoryFormController(AppServices& services, std::optional<POSCategory> category, QObject* parent = nullptr);

  bool editing() const { return category_.has_value(); }
  QString title() const { return editing() ? QStringLiteral("Edit Category") : QStringLiteral("Add Category"); }
  QString submitLabel() const { return editing() ? QStringLiteral("Save Changes") : QStringLiteral("Add Category"); }
  bool busy() const { return busy_; }
  const QString& nameError() const { return nameError_; }
  const QString& errorText() const { return error_; }
  bool saved() const { return saved_; }
  bool deleted() const { return deleted_; }
  // The category as it would be sent now.
  POSCategory built() const;

  Q_INVOKABLE void submit() { submitTask().detach(); }
  Q_INVOKABLE void remove() { removeTask().detach(); }
  Task<bool> submitTask();
  Task<bool> removeTask();

 signals:
  void changed();
  // The server confirmed: the dialog closes.
  void finished();

 private:
  AppServices& services_;
  std::optional<POSCategory> category_;
  QString name_, imageUrl_;
  bool uploading_ = false;
  bool busy_ = false;
  bool saved_ = false;
  bool deleted_ = false;
  QString nameError_, error_;
};

}  // namespace rv
