#pragma once
// Delivers finished ESC/POS byte streams to a printer: an installed printer
// through its CUPS raw queue, a network printer over raw TCP, or a Bluetooth
// LE printer. It builds no bytes and chooses no printer.
//
// One write at a time per printer key (connection name, ":" and address; a
// network printer's key ignores its port), in the order the prints were
// asked for, whatever became of the write before. Different printers print
// side by side.
//
// Every failure is reported. The checked print (kitchen tickets) raises
// `PrinterWriteException`, which says whether bytes may already have reached
// the printer; the ordinary print raises the same failures, so a cashier
// hears of a queue that refused a receipt.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "configs/print_configs.h"
#include "utils/errors.h"
#include "utils/task.h"

namespace rv {

class PrinterWriteException : public ClientError {
 public:
  PrinterWriteException(QString message, bool bytesMayHaveBeenWritten)
      : ClientError(std::move(message)), bytesMayHaveBeenWritten_(bytesMayHaveBeenWritten) {}
  bool bytesMayHaveBeenWritten() const { return bytesMayHaveBeenWritten_; }

 private:
  bool bytesMayHaveBeenWritten_;
};

// A failure of the ordinary print that is not a write failure (no queue name, no
// Bluetooth address, a Bluetooth connection that failed).
class PrinterError : public ClientError {
 public:
  using ClientError::ClientError;
};

QString printerConnectionName(PrinterConnection c);  // "USB", "BLE", "NETWORK"
QString printerKey(const PrinterDevice& device);

class PrinterService {
 public:
  static constexpr int kDefaultNetworkPort = 9100;
  static constexpr int kNetworkTimeoutMs = 5000;
  static constexpr int kBluetoothTimeoutMs = 15000;

  PrinterService();
  ~PrinterService();

  // Ordinary print: receipts, slips, the drawer pulse, test prints.
  Task<void> printUSB(QByteArray bytes, PrinterDevice device);
  // Checked print: every write failure is a PrinterWriteException.
  Task<void> printChecked(QByteArray bytes, PrinterDevice device);
  // Checked raw TCP print, queued under "NETWORK:" and the host.
  Task<void> printNetwork(QByteArray bytes, QString host, int port);
  Task<PrinterDevice> resolveUsbPrinter(PrinterDevice device);

  // Discovery for the printer picker: installed queues (USB) and Bluetooth LE
  // devices; each update of the list arrives through `onDevices`.
  void startScan(std::function<void(QString)> onError, std::function<void(QList<PrinterDevice>)> onDevices,
                 QList<PrinterConnection> kinds);
  void stopScan();

  // Writes still queued or running per printer key (tests and diagnostics).
  static int pendingWriteCount();

 private:
  class Scan;
  std::unique_ptr<Scan> scan_;
};

enum class BluetoothIssueType { disabled, unknown };

struct BluetoothCheckResult {
  bool available = false;
  std::optional<BluetoothIssueType> issue;
};

class BluetoothService {
 public:
  // Whether a Bluetooth LE scan may start; never fails.
  static BluetoothCheckResult checkBluetoothAvailability();
};

}  // namespace rv
