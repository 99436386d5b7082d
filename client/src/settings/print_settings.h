#pragma once
// The settings page's frame and its "Printer & Drawer" tab.
//
// The tab marks say at a glance whether a receipt printer is chosen, whether
// the shop's cloud backup is in step and whether an update waits. The print
// tab edits the terminal's own printer settings in the main box (the default
// receipt printer that receipts, report slips and the drawer pulse use, the
// paper width, the drawer switch) and sends a test receipt or a drawer pulse
// to the chosen printer. A box that refuses a write keeps the old value on
// screen and says so; nothing is reported as saved that was not stored.
#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

#include "configs/print_configs.h"
#include "printing/printer_service.h"
#include "services/app_services.h"
#include "services/session_controller.h"
#include "utils/task.h"

namespace rv {

class DesktopUpdateService;


// A tab's status mark: an icon in a round badge, its message as tooltip.
struct TabStatus {
  QString icon;  // "check", "sync", "warning", "cloudOff", "downloading", "downloadDone"
  QString message;
  bool warning = false;
  bool muted = false;
  QVariantMap toMap() const;
};

// True when `lastBackup` lies 24 hours or more before `now`.
bool isBackupOverdue(const std::optional<QDateTime>& lastBackup, const QDateTime& now);

struct BackupMarkInputs {
  bool running = false;
  bool enabled = false;
  std::optional<QDateTime> lastBackupAt;
  QString lastError;
};
std::optional<TabStatus> printerTabStatus(const std::optional<QVariant>& defaultPrinter);
std::optional<TabStatus> backupTabStatus(const BackupMarkInputs& in, const QDateTime& now);
std::optional<TabStatus> updatesTabStatus(const DesktopUpdateService* service);

class SettingsPageController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  // The app's session controller; none in scenes that have none (the backup tab then asks to sign in).
  Q_PROPERTY(rv::SessionController* session READ session WRITE setSession NOTIFY changed)
  // One map per tab, in order: title, icon, status (a TabStatus map, or empty).
  Q_PROPERTY(QVariantList tabs READ tabs NOTIFY changed)
 public:
  explicit SettingsPageController(QObject* parent = nullptr);
  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  SessionController* session() const { return session_; }
  void setSession(SessionController* s);
  QVariantList tabs() const;

 signals:
  void changed();

 private:
  void watch();
  QPointer<AppServices> services_;
  QPointer<SessionController> session_;
  QList<QMetaObject::Connection> connections_;
};

class PrintSettingsController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  Q_PROPERTY(QString printerTitle READ printerTitle NOTIFY changed)
  Q_PROPERTY(bool printerChosen READ printerChosen NOTIFY changed)
  Q_PROPERTY(QString badgeText READ badgeText NOTIFY changed)
  Q_PROPERTY(QString address READ address NOTIFY changed)
  Q_PROPERTY(QString paperSize READ paperSize NOTIFY changed)
  Q_PROPERTY(bool openDrawerAfterPrint READ openDrawerAfterPrint NOTIFY changed)
  Q_PROPERTY(bool printing READ printing NOTIFY changed)
  Q_PROPERTY(bool pulsing READ pulsing NOTIFY changed)
 public:
  static constexpr const char* kNoPrinter = "No printer selected";
  explicit PrintSettingsController(QObject* parent = nullptr);
  AppServices* services() const { return services_; }
  void setServices(AppServices* s);

  QString printerTitle() const;
  bool printerChosen() const;
  QString badgeText() const;
  QString address() const;
  QString paperSize() const;  // one of the three, "72mm" for anything else
  bool openDrawerAfterPrint() const;
  bool printing() const { return printing_; }
  bool pulsing() const { return pulsing_; }

  Q_INVOKABLE void choosePrinter() { choosePrinterTask().detach(); }
  Q_INVOKABLE void setPaperSize(const QString& size);
  Q_INVOKABLE void setOpenDrawerAfterPrint(bool on);
  Q_INVOKABLE void copyAddress();
  Q_INVOKABLE void testPrint() { test(false).detach(); }
  Q_INVOKABLE void testDrawer() { test(true).detach(); }
  Task<void> choosePrinterTask();
  Task<void> test(bool drawer);

  // The bytes of the test receipt for the stored paper width.
  static QByteArray testReceiptBytes();

 signals:
  void changed();

 private:
  std::optional<QVariantMap> record() const;
  bool store(const std::function<void()>& write);
  QPointer<AppServices> services_;
  QMetaObject::Connection boxConnection_;
  bool printing_ = false, pulsing_ = false;
};

// The printer picker: saved printers, a scan for installed or Bluetooth LE
// printers, or a network printer by name and address. Closes with the chosen
// printer's name; in make-default mode the choice also becomes the default
// receipt printer, and the saved printers that print kitchen tickets are not
// offered (one of them taken by mistake would print the receipts in the
// kitchen), unless one is the receipt printer already.
class PrinterPickerController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings")
  Q_PROPERTY(QVariantList saved READ saved NOTIFY changed)
  Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY changed)  // "usb", "ble", "network"
  Q_PROPERTY(QVariantList found READ found NOTIFY changed)
  Q_PROPERTY(bool scanning READ scanning NOTIFY changed)
  Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
  Q_PROPERTY(QString nameError READ nameError NOTIFY changed)
  Q_PROPERTY(QString addressError READ addressError NOTIFY changed)
 public:
  static constexpr const char* kScanFailed = "Unable to find printers. Check the connection and try again.";
  // Scanning is given to the picker so tests can stand in for the system's discovery.
  using ScanStart = std::function<void(std::function<void(QString)>, std::function<void(QList<PrinterDevice>)>,
                                       QList<PrinterConnection>)>;

  PrinterPickerController(bool makeDefault, QObject* parent = nullptr);
  ~PrinterPickerController() override;

  QVariantList saved() const;
  QString kind() const { return kind_; }
  void setKind(const QString& k);
  QVariantList found() const;
  bool scanning() const { return scanning_; }
  QString errorMessage() const { return error_; }
  QString nameError() const { return nameError_; }
  QString addressError() const { return addressError_; }

  Q_INVOKABLE void scan();
  Q_INVOKABLE void selectSaved(int index);
  Q_INVOKABLE void selectFound(int index);
  Q_INVOKABLE void saveNetwork(const QString& name, const QString& address);
  Q_INVOKABLE void removeSaved(int index);

  // Field checks of the network form; empty when the text is acceptable.
  static QString nameProblem(const QString& name);
  static QString addressProblem(const QString& address);
  static QString bluetoothMessage(const std::optional<BluetoothIssueType>& issue);

  // Test seams.
  void setScanner(ScanStart start, std::function<void()> stop) {
    startScan_ = std::move(start);
    stopScan_ = std::move(stop);
  }
  void setBluetoothCheck(std::function<BluetoothCheckResult()> check) { bluetoothCheck_ = std::move(check); }

 signals:
  void changed();
  // The dialog closes with this printer name.
  void chosen(const QString& name);
  // A write to the box failed: the dialog stays open with this sentence.
  void failed(const QString& message);

 private:
  void select(const QVariantMap& record);
  void stop();
  // The saved printers the dialog lists, in stored order; rows are indexes into this.
  QList<QVariantMap> offered() const;
  bool makeDefault_;
  QString kind_ = QStringLiteral("usb");
  QList<PrinterDevice> found_;
  bool scanning_ = false, scanStarted_ = false;
  QString error_, nameError_, addressError_;
  std::unique_ptr<PrinterService> transport_;
  ScanStart startScan_;
  std::function<void()> stopScan_;
  std::function<BluetoothCheckResult()> bluetoothCheck_;
  QMetaObject::Connection boxConnection_;
  int generation_ = 0;
};

}  // namespace rv
