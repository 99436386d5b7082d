#pragma once
// The one way screens, services and controllers talk to the user outside a
// view: the app-wide notice (a toast of a kind: success, warning, error or
// info; the newest replaces the one on screen, 2200 ms) and an explicit stack
// of dialogs that the root view draws. Neither needs a view context, so code
// without one (services, callbacks) can use them. The view draws the notice
// above every dialog, sidebar and popup (ToastHost.qml).
#include <QAbstractListModel>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QVariant>
#include <QVariantList>

#include "utils/task.h"

namespace rv {

// The open dialogs, bottom to top, as rows: opening one inserts a row and
// closing one removes its row, so the views of the dialogs below (and what
// was typed into them) stay as they are.
class DialogStackModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { DialogIdRole = Qt::UserRole + 1, ComponentRole, PropertiesRole };
  struct Entry {
    int id;
    QString component;
    QVariantMap properties;
    std::optional<Completer<QVariant>> result;
    // Watches on the objects among the properties (see UiService::openDialog).
    QList<QMetaObject::Connection> watches;
    // The member session the dialog was opened in; 0 when none was held.
    quint64 session = 0;
  };
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(entries_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  void append(Entry e);
  std::optional<Entry> take(int id);
  const QList<Entry>& entries() const { return entries_; }
  Entry& last() { return entries_.last(); }

 private:
  QList<Entry> entries_;
};

class UiService : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString toastMessage READ toastMessage NOTIFY toastChanged)
  Q_PROPERTY(NoticeKind toastKind READ toastKind NOTIFY toastChanged)
  Q_PROPERTY(int toastSerial READ toastSerial NOTIFY toastChanged)
  Q_PROPERTY(bool toastVisible READ toastVisible NOTIFY toastChanged)
  Q_PROPERTY(QAbstractListModel* dialogs READ dialogModel CONSTANT)
  Q_PROPERTY(int dialogCount READ dialogCount NOTIFY dialogsChanged)
  Q_PROPERTY(int topDialogId READ topDialogId NOTIFY dialogsChanged)
 public:
  // What a notice tells a person; the view draws each kind's glyph and colour.
  enum class NoticeKind { Success, Warning, Error, Info };
  Q_ENUM(NoticeKind)

  static constexpr int kToastMs = 2200;
  // The program's one belongs to its application services, which hand it on.
  UiService();

  // Shows `message` as a notice of `kind`.
  Q_INVOKABLE void notify(NoticeKind kind, const QString& message);
  // How long a notice stays (kToastMs), the one on screen counted from now. A
  // view test that judges a notice on a loaded machine holds it longer, so the
  // judging does not race its going, and sends it off when done.
  void setToastDuration(int ms);

  // Pushes a dialog (a component name of the app's QML module with its
  // properties) on the stack; returns its id. A dialog lives no longer than the
  // objects it was handed (a page's controller, a picker): when one of them is
  // destroyed (the page that opened it went away) the dialog leaves the stack
  // unanswered, so no view is ever made over an object that is gone.
  Q_INVOKABLE int openDialog(const QString& component, const QVariantMap& properties = {});
  // Pushes a dialog and completes with the value it is closed with (invalid when dismissed).
  Task<QVariant> showDialog(QString component, QVariantMap properties = {});
  // Removes the dialog's row and completes its awaited result. A dialog view
  // calls it once it has closed; code calls `dismissDialog`.
  Q_INVOKABLE void closeDialog(int id, const QVariant& result = QVariant());
  // Closes a dialog from code: a shown dialog closes itself (its close
  // transition runs, then it calls `closeDialog`), one without a view is removed at once.
  Q_INVOKABLE void dismissDialog(int id, const QVariant& result = QVariant());
  Q_INVOKABLE void closeTopDialog(const QVariant& result = QVariant());
  // The member session now held (0: none). Every dialog belongs to the session
  // it was opened in: when that session ends (sign-out, expiry, a session the
  // server no longer knows) or another begins, its dialogs leave the stack
  // unanswered, so nothing one member left open is seen or pressed by the next.
  // Dialogs opened with no session held (the sign-in page's) stay.
  void setSession(quint64 session);
  // A dialog host (the view that draws the stack) comes and goes.
  Q_INVOKABLE void attachHost() { ++hosts_; }
  Q_INVOKABLE void detachHost() { --hosts_; }
  int dialogCount() const { return dialogs_.rowCount(); }
  // The id of the dialog on top of the stack; 0 when none is open.
  int topDialogId() const { return dialogs_.entries().isEmpty() ? 0 : dialogs_.entries().last().id; }
  // The component names of the open dialogs, bottom to top.
  QStringList dialogComponents() const;

  const QString& toastMessage() const { return message_; }
  NoticeKind toastKind() const { return kind_; }
  bool toastIsError() const { return kind_ == NoticeKind::Error; }
  int toastSerial() const { return serial_; }
  bool toastVisible() const { return visible_; }
  QAbstractListModel* dialogModel() { return &dialogs_; }

 signals:
  void toastChanged();
  void dialogsChanged();
  void dialogClosed(int id, const QVariant& result);
  // Asks the shown dialog `id` to close itself with `result`.
  void closeRequested(int id, const QVariant& result);

 private:
  QString message_;
  NoticeKind kind_ = NoticeKind::Info;
  int toastMs_ = kToastMs;
  int serial_ = 0;
  bool visible_ = false;
  // Results of dialogs closed by code, held until their views have closed.
  QHash<int, QVariant> dismissed_;
  QTimer timer_;
  DialogStackModel dialogs_;
  int hosts_ = 0;
  int nextId_ = 1;
  quint64 session_ = 0;
};

using NoticeKind = UiService::NoticeKind;

}  // namespace rv
