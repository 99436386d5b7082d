#pragma once
// The one way screens, services and controllers talk to the user outside a
// view: the app-wide toast (newest replaces the one on screen, 2200 ms) and an
// explicit stack of dialogs that the root view draws. Neither needs a view
// context, so code without one (services, callbacks) can use them.
#include <QColor>
#include <QObject>
#include <QTimer>
#include <QVariant>
#include <QVariantList>

#include "utils/task.h"

namespace rv {

class UiService : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString toastMessage READ toastMessage NOTIFY toastChanged)
  Q_PROPERTY(bool toastIsError READ toastIsError NOTIFY toastChanged)
  Q_PROPERTY(QString toastIcon READ toastIcon NOTIFY toastChanged)
  Q_PROPERTY(int toastSerial READ toastSerial NOTIFY toastChanged)
  Q_PROPERTY(bool toastVisible READ toastVisible NOTIFY toastChanged)
  Q_PROPERTY(QVariantList dialogs READ dialogs NOTIFY dialogsChanged)
 public:
  static constexpr int kToastMs = 2200;
  static constexpr const char* kErrorRed = "#D32F2F";
  static UiService& instance();

  // Shows `message`; a strongly saturated red `color` selects the error look.
  Q_INVOKABLE void snack(const QString& message, const QColor& color = QColor(), const QString& icon = QString());
  void snackError(const QString& message) { snack(message, QColor(kErrorRed)); }

  // Pushes a dialog (a component name of the app's QML module with its
  // properties) on the stack; returns its id.
  Q_INVOKABLE int openDialog(const QString& component, const QVariantMap& properties = {});
  // Pushes a dialog and completes with the value it is closed with (invalid when dismissed).
  Task<QVariant> showDialog(QString component, QVariantMap properties = {});
  Q_INVOKABLE void closeDialog(int id, const QVariant& result = QVariant());
  Q_INVOKABLE void closeTopDialog(const QVariant& result = QVariant());
  int dialogCount() const { return int(stack_.size()); }

  const QString& toastMessage() const { return message_; }
  bool toastIsError() const { return isError_; }
  const QString& toastIcon() const { return icon_; }
  int toastSerial() const { return serial_; }
  bool toastVisible() const { return visible_; }
  QVariantList dialogs() const;

 signals:
  void toastChanged();
  void dialogsChanged();
  void dialogClosed(int id, const QVariant& result);

 private:
  UiService();
  struct Entry {
    int id;
    QString component;
    QVariantMap properties;
    std::optional<Completer<QVariant>> result;
  };
  QString message_;
  bool isError_ = false;
  QString icon_;
  int serial_ = 0;
  bool visible_ = false;
  QTimer timer_;
  QList<Entry> stack_;
  int nextId_ = 1;
};

}  // namespace rv
