#pragma once
// The state and actions of the staff sign-in page. The page creates one
// controller and drops it when it goes away; loads and sign-ins that are
// still waiting then end without touching anything, and of overlapping staff
// loads only the newest changes the page (a generation counter).
#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>

#include <optional>

#include "services/session_controller.h"
#include "models/app_user.h"
#include "services/app_services.h"
#include "utils/task.h"

namespace rv {

class LoginPageController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::SessionController* session READ session WRITE setSession NOTIFY sessionChanged)
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY servicesChanged)
  Q_PROPERTY(QVariantList staff READ staffVariant NOTIFY staffChanged)
  Q_PROPERTY(int staffCount READ staffCount NOTIFY staffChanged)
  Q_PROPERTY(QVariant selected READ selectedVariant NOTIFY selectionChanged)
  Q_PROPERTY(QString selectedId READ selectedId NOTIFY selectionChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY loadStateChanged)
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY loadStateChanged)
  Q_PROPERTY(QString pin READ pin WRITE setPin NOTIFY pinChanged)
  Q_PROPERTY(QString pinMessage READ pinMessage NOTIFY pinMessageChanged)
  Q_PROPERTY(QString staffMessage READ staffMessage NOTIFY staffMessageChanged)
  Q_PROPERTY(QString clockText READ clockText NOTIFY clockChanged)
  Q_PROPERTY(QString shopLine READ shopLine NOTIFY staffChanged)
  Q_PROPERTY(bool active READ active NOTIFY activeChanged)
 public:
  static constexpr int kMaxPinLength = 6;

  explicit LoginPageController(QObject* parent = nullptr);

  SessionController* session() const { return session_; }
  void setSession(SessionController* s);
  AppServices* services() const { return services_; }
  void setServices(AppServices* s);

  // The first load runs when the session and the services are set (the page is shown).
  Q_INVOKABLE void loadUsers(bool forceRefresh = false) { loadUsersTask(forceRefresh).detach(); }
  Q_INVOKABLE void selectUser(const QString& id);
  Q_INVOKABLE void submit() { submitTask().detach(); }
  // The on-screen PIN keypad: "0".."9", "clear", "backspace".
  Q_INVOKABLE void keypadPress(const QString& key);

  Task<void> loadUsersTask(bool forceRefresh);
  Task<void> submitTask();

  const QList<AppUser>& staff() const { return staff_; }
  QVariantList staffVariant() const;
  int staffCount() const { return int(staff_.size()); }
  const std::optional<AppUser>& selected() const { return selected_; }
  QVariant selectedVariant() const { return selected_ ? QVariant::fromValue(*selected_) : QVariant(); }
  QString selectedId() const { return selected_ ? selected_->id : QString(); }
  bool loading() const { return loading_; }
  bool refreshing() const { return refreshing_; }
  const QString& pin() const { return pin_; }
  void setPin(const QString& pin);
  const QString& pinMessage() const { return pinMessage_; }
  const QString& staffMessage() const { return staffMessage_; }
  QString clockText() const;
  QString shopLine() const;
  // The store's name ("Your store" when empty), then the shop account's name unless it already shows.
  static QString shopLineOf(const QString& storeName, const QString& accountName);
  // A member is selected and no sign-in is running.
  bool active() const;

 signals:
  void sessionChanged();
  void servicesChanged();
  void staffChanged();
  void selectionChanged();
  void loadStateChanged();
  void pinChanged();
  void pinMessageChanged();
  void staffMessageChanged();
  void clockChanged();
  void activeChanged();
  // The view gives the PIN field the keyboard focus / takes it away.
  void focusPinRequested();
  void releaseFocusRequested();
  // Staff were loaded and shown (start-up timing, tests).
  void staffLoaded();

 private:
  bool signingIn() const { return session_ && session_->loginInProgress(); }
  void setPinMessage(const QString& m);
  void setLoadFlags(bool loading, bool refreshing);

  QPointer<SessionController> session_;
  QPointer<AppServices> services_;
  QList<AppUser> staff_;
  std::optional<AppUser> selected_;
  bool loading_ = true;
  bool refreshing_ = false;
  QString pin_;
  QString pinMessage_;
  QString staffMessage_;
  quint64 generation_ = 0;
  QDateTime clock_ = QDateTime::currentDateTime();
  QTimer clockTimer_;
  bool firstLoadReported_ = false;
  // A load asked for while a sign-in was still finishing (a sign-out during its
  // post-sign-in loading brings the page back then), or before the services
  // were set; it runs once the sign-in ends and the services are there.
  std::optional<bool> deferredLoad_;  // its forceRefresh
};

}  // namespace rv
