#pragma once
// The kitchen print worker of this terminal: it claims the server's kitchen
// print jobs for the kitchen printers bound to local printers here, prints
// each and reports the outcome.
//
// A ticket is never lost and never printed twice without a person deciding
// it: the worker stores the report it is about to make ("unknown") before it
// prints, reports "unknown" whenever bytes may have reached the printer
// without a confirmed success, and hands a job back ("released") when the
// signed-in staff member changes or printing stops before anything was sent.
// A report the server did not take is sent again, unchanged, before the next
// claim.
//
// Per-terminal state lives in the main box under keys that end with the
// terminal scope (account, ":", device), so two accounts or devices on one
// machine never share bindings, reprint keys or a pending report.
#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "configs/print_configs.h"
#include "services/session_controller.h"
#include "models/app_user.h"
#include "posapi/transport.h"
#include "utils/task.h"

namespace rv {

class AppServices;

class KotLocalPrinters {
 public:
  static QString scope();
  static QString bindingsKey();
  // Kitchen printer id -> local printer name.
  static QVariantMap bindings();
  // Binds, or with none removes the binding; the whole map is written back.
  static void bind(const QString& kitchenPrinterId, const std::optional<QString>& localPrinterName);
};

class KotReprintIntents {
 public:
  // The stored idempotency key for the job's reprint, or a new one stored now.
  static QString begin(const QString& jobId);
  static void complete(const QString& jobId);
};

// "network"/"wifi" -> "network", "ble"/"bluetooth" -> "bluetooth", "system"; anything else "usb".
QString kotConnectionType(const std::optional<QString>& text);
// The local printer to print the job's ticket on, or none.
std::optional<PrinterDevice> kotPrinterDevice(const QJsonObject& jobPrinter,
                                              const std::optional<QString>& localPrinterName);
Task<void> sendKotTicket(QByteArray bytes, PrinterDevice device, int port);
// The ticket of one claimed job: its title by kind, the header lines (the
// order type in the receipt's printed word), the items, in `copies` copies.
QByteArray buildKotTicket(const QJsonObject& job);

class KotPrintWorker : public QObject, public SessionParticipant {
  Q_OBJECT
 public:
  static constexpr int kTickMs = 4000;
  static constexpr int kSendLimitMs = 45000;
  using Sender = std::function<Task<void>(QByteArray, PrinterDevice, int)>;
  using StaffSource = std::function<std::optional<AppUser>()>;

  // `staff` gives the signed-in staff member.
  KotPrintWorker(Transport& transport, StaffSource staff, QObject* parent = nullptr);
  // The services' transport and signed-in staff member.
  explicit KotPrintWorker(AppServices& services, QObject* parent = nullptr);

  void start();
  void stop();
  bool isRunning() const { return running_; }
  // One pass: resend a pending report, or claim and print one job per printer.
  Task<void> tick();

  // Tests: another transport to the printer, a shorter send limit, no timer.
  void setSender(Sender sender) { sender_ = std::move(sender); }
  void setSendLimitMs(int ms) { sendLimitMs_ = ms; }
  void setTimerEnabled(bool on) { timerEnabled_ = on; }
  bool tickInProgress() const { return ticking_; }

  void onSessionChanged(const std::optional<AppUser>& staff) override;

  static QString pendingKey();

 private:
  Task<void> runTick();
  Task<bool> acknowledge(QVariantMap report);
  bool stillServing(quint64 generation, const QString& staffId) const;

  Transport& transport_;
  StaffSource staff_;
  Sender sender_;
  int sendLimitMs_ = kSendLimitMs;
  bool timerEnabled_ = true;
  QTimer timer_;
  bool ticking_ = false;
  bool running_ = false;
  quint64 generation_ = 0;
  QSet<QString> inFlightPrinters_;
  QSet<QString> inFlightDevices_;
};

}  // namespace rv
