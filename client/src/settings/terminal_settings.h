#pragma once
// The other tabs of the settings page: the receipt preview beside the print
// settings, the terminal's first screen after sign-in, and the state of the
// shop's cloud backup and configuration sync with their two actions.
#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <optional>

#include "services/app_services.h"
#include "services/session_controller.h"

namespace rv {



// The sample receipt drawn on screen for a paper width, headed by the shop's
// own details from the configuration copy. It prints nothing.
class ReceiptPreviewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  Q_PROPERTY(QString paperSize READ paperSize WRITE setPaperSize NOTIFY changed)
  Q_PROPERTY(int sheetWidth READ sheetWidth NOTIFY changed)
  Q_PROPERTY(QString shopName READ shopName NOTIFY changed)
  Q_PROPERTY(QString phone READ phone NOTIFY changed)
  Q_PROPERTY(QString dateLine READ dateLine NOTIFY changed)
  Q_PROPERTY(QString totalLabel READ totalLabel NOTIFY changed)
  Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)
 public:
  explicit ReceiptPreviewModel(QObject* parent = nullptr);
  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  QString paperSize() const { return paper_; }
  void setPaperSize(const QString& p);

  int sheetWidth() const;
  QString shopName() const;
  QString phone() const;
  QString dateLine() const;
  QString totalLabel() const;
  QString accessibleName() const;

  // "RVL-042" for 42; empty for a negative number, a text that is no number, or none.
  static QString terminalId(const std::optional<QString>& licenseId);
  static int sheetWidthFor(const QString& paper);

 signals:
  void changed();

 private:
  void rebuild();
  QPointer<AppServices> services_;
  QString paper_ = QStringLiteral("72mm");
  QDateTime builtAt_;
};

// The "POS Configs" tab: which page opens after sign-in.
class StartScreenSettingsController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  Q_PROPERTY(QString startScreen READ startScreen NOTIFY changed)
 public:
  explicit StartScreenSettingsController(QObject* parent = nullptr);
  AppServices* services() const { return services_; }
  void setServices(AppServices* s) {
    services_ = s;
    emit changed();
  }
  // The stored text as it is (no tile is selected for a text that matches none).
  QString startScreen() const;
  Q_INVOKABLE void choose(const QString& value);

 signals:
  void changed();

 private:
  QPointer<AppServices> services_;
};

// What the backup panel says, from the session controller's backup state.
struct BackupPanelInputs {
  bool enabled = false;
  bool running = false;
  std::optional<QDateTime> lastBackupAt;
  QString error;  // trimmed; empty: none
};
struct BackupPanelText {
  bool needsAttention = false;
  QString headline;
  QString detail;  // empty: no detail line
};
BackupPanelText describeBackupPanel(const BackupPanelInputs& in, const QDateTime& now);

// The "Backup & Sync" tab over the session controller's state.
class BackupSyncController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  Q_PROPERTY(rv::SessionController* session READ session WRITE setSession NOTIFY changed)
  Q_PROPERTY(bool hasSession READ hasSession NOTIFY changed)
  Q_PROPERTY(bool backupOn READ backupOn NOTIFY changed)
  Q_PROPERTY(bool needsAttention READ needsAttention NOTIFY changed)
  Q_PROPERTY(QString headline READ headline NOTIFY changed)
  Q_PROPERTY(QString detail READ detail NOTIFY changed)
  Q_PROPERTY(QString backupButtonLabel READ backupButtonLabel NOTIFY changed)
  Q_PROPERTY(bool canRunBackup READ canRunBackup NOTIFY changed)
  Q_PROPERTY(QString syncLabel READ syncLabel NOTIFY changed)
  Q_PROPERTY(QString syncDate READ syncDate NOTIFY changed)
  Q_PROPERTY(QString syncError READ syncError NOTIFY changed)
  // "synced", "attention" (a sync that failed) or "off" (no cloud account is set
  // up for this till's server: nothing to fix here, and nothing is in step).
  Q_PROPERTY(QString syncState READ syncState NOTIFY changed)
  Q_PROPERTY(bool canRefresh READ canRefresh NOTIFY changed)
 public:
  explicit BackupSyncController(QObject* parent = nullptr);
  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  SessionController* session() const { return session_; }
  void setSession(SessionController* s);

  bool hasSession() const { return session_ != nullptr; }
  bool backupOn() const;
  bool needsAttention() const;
  QString headline() const;
  QString detail() const;
  QString backupButtonLabel() const;
  bool canRunBackup() const;
  QString syncLabel() const;
  QString syncDate() const;
  QString syncError() const;
  QString syncState() const;
  bool canRefresh() const;

  Q_INVOKABLE void backUpNow();
  Q_INVOKABLE void refreshSettings();

  // "Today, 09:15 AM", "Yesterday, 11:30 PM", "3 Mar 2026, 08:05 AM".
  static QString dateLabel(const QDateTime& at, const QDateTime& now);

 signals:
  void changed();

 private:
  void watch();
  QDateTime now() const;
  QString backupError() const;
  BackupPanelText panel() const;
  QPointer<AppServices> services_;
  QPointer<SessionController> session_;
  QList<QMetaObject::Connection> connections_;
};

}  // namespace rv
