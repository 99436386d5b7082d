#pragma once
// What the update banner and the updates settings tab show of the desktop
// update service: whether a verified installer waits, its version, the
// running check, and the two actions (check now, install). The service does
// the work; these only read it and call it.
//
// The banner of the main window watches the app-wide service (the one the
// program put among the application services); the settings tab hands in the
// same one. "Later" hides the strip for that installer file only, for as long
// as the banner lives.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include "services/app_services.h"
#include "services/desktop_update_service.h"
#include "utils/task.h"

namespace rv {

class DesktopUpdateBannerController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  // None: the app-wide instance.
  Q_PROPERTY(rv::DesktopUpdateService* service READ service WRITE setService NOTIFY changed)
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  Q_PROPERTY(QString message READ message NOTIFY changed)
  Q_PROPERTY(bool opening READ opening NOTIFY changed)
 public:
  explicit DesktopUpdateBannerController(QObject* parent = nullptr) : QObject(parent) {}

  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  DesktopUpdateService* service() const;
  void setService(DesktopUpdateService* s);

  bool shown() const;
  // "A new version (v1.4.0) of Ravelto is ready to install."
  QString message() const;
  bool opening() const;

  Q_INVOKABLE void later();
  Q_INVOKABLE void install() { installTask().detach(); }
  // Confirms, then opens the installer; on failure emits `failed` with the sentence.
  Task<void> installTask();

 signals:
  void changed();
  // The window's message bar shows it until it is closed.
  void failed(const QString& message);

 private:
  void watch();
  QPointer<AppServices> services_;
  QPointer<DesktopUpdateService> given_;
  QPointer<DesktopUpdateService> watched_;
  QString dismissedFile_;
  bool running_ = false;
};

// The updates tab of the settings: the installed version, the check's state and "Check now".
class DesktopUpdateSettingsController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  Q_PROPERTY(rv::DesktopUpdateService* service READ service NOTIFY changed)
  Q_PROPERTY(QString versionTitle READ versionTitle NOTIFY changed)
  Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
  Q_PROPERTY(bool statusIsError READ statusIsError NOTIFY changed)
  Q_PROPERTY(bool checking READ checking NOTIFY changed)
  Q_PROPERTY(bool canCheck READ canCheck NOTIFY changed)
  Q_PROPERTY(bool ready READ ready NOTIFY changed)
 public:
  explicit DesktopUpdateSettingsController(QObject* parent = nullptr) : QObject(parent) {}
  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  DesktopUpdateService* service() const { return watched_; }

  QString versionTitle() const;
  QString statusLine() const;
  bool statusIsError() const;
  bool checking() const { return watched_ && watched_->checking(); }
  bool canCheck() const { return watched_ && !watched_->checking() && !watched_->opening(); }
  bool ready() const { return watched_ && watched_->ready(); }

  Q_INVOKABLE void checkNow();
  // " · checked today 09:15 AM", " · checked 12 Mar 2026 04:30 PM", or empty.
  static QString checkedLabel(const std::optional<QDateTime>& at, const QDateTime& now);

 signals:
  void changed();

 private:
  QPointer<AppServices> services_;
  QPointer<DesktopUpdateService> watched_;
};

}  // namespace rv
