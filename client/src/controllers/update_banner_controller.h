#pragma once
// The strip under the header that offers a downloaded, verified desktop
// installer. It shows only while the update service holds both a release and
// its downloaded file, and not for an installer the cashier put off with
// "Later" (until the banner is built anew).
#include <QObject>
#include <QPointer>

#include <optional>

#include "services/app_services.h"
#include "services/pending_services.h"
#include "utils/task.h"

namespace rv {

class UpdateBannerController : public QObject {
  Q_OBJECT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  Q_PROPERTY(bool visible READ visible NOTIFY changed)
  Q_PROPERTY(QString message READ message NOTIFY changed)
  Q_PROPERTY(bool opening READ opening NOTIFY changed)
 public:
  explicit UpdateBannerController(QObject* parent = nullptr) : QObject(parent) {}
  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  // The service to watch instead of the app-wide one (the settings page's own).
  void setService(DesktopUpdateService* s);

  bool visible() const;
  QString message() const;
  bool opening() const { return service_ && service_->opening(); }

  Q_INVOKABLE void later();
  Q_INVOKABLE void install() { installTask().detach(); }
  Task<void> installTask();

 signals:
  void changed();
  // The installer could not be opened: the window's message bar shows this text.
  void openFailed(const QString& message);

 private:
  QPointer<AppServices> services_;
  QPointer<DesktopUpdateService> service_;
  std::optional<QString> dismissedFile_;
};

}  // namespace rv
