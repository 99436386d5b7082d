/*
 * Sends raw print bytes over TCP, to a CUPS queue or over Bluetooth LE, searches for printers and
 * tells whether Bluetooth is usable. A print call builds a key for its printer and passes through
 * serialize, which holds it back until the previous write with that key has ended, then runs the
 * transport for the connection kind. The transports are coroutines that wait on Qt signals through
 * firstOf; the blocking CUPS print calls go to a worker thread instead. A PrinterWriteException
 * also tells whether part of the ticket may already have reached the printer. Discovery is
 * separate: one Scan object at a time lives in the service and reports through callbacks.
 */
#include "printing/printer_service.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QFutureWatcher>
#include <QHash>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cups/cups.h>

#include "utils/debug_log.h"

namespace rv {

namespace printer_transport {

// ---- waiting for the first of several signals ----

class Race : public QObject {
 public:
  // A negative timeout starts no timer, so the wait then ends only with a signal or with the
  // sender's destruction.
  explicit Race(int timeoutMs) {
    if (timeoutMs >= 0) QTimer::singleShot(timeoutMs, this, [this] { finish(-1); });
  }
  Completer<int> done;
  void finish(int which) {
    // Several signals and the timer may all fire before the object is gone; only the first one
    // counts, the rest stop here.
    if (done.isCompleted()) return;
    done.complete(which);
    // Deferred, because finish runs inside one of this object's own connections. It also drops the
    // connections that did not win.
    deleteLater();
  }
};

// The index of the signal that came first, or -1 when the time ran out.
template <class Obj, class... Signals>
Task<int> firstOf(Obj* sender, int timeoutMs, Signals... which) {
  // The race is owned by nobody and deletes itself after the first result. A signal emitted before
  // this call is missed, so where the event may already have happened the callers look at the
  // state first.
  auto* race = new Race(timeoutMs);
  Task<int> result = race->done.task();
  // Numbers the signals in argument order: with connected and errorOccurred passed, 0 means
  // connected and 1 an error.
  int index = 0;
  (QObject::connect(sender, which, race, [race, i = index++] { race->finish(i); }), ...);
  // Ends the wait when the sender dies first; without it the awaiting coroutine might never
  // resume.
  QObject::connect(sender, &QObject::destroyed, race, [race] { race->finish(-1); });
  return result;
}

// ---- one write at a time per printer key ----

QHash<QString, Task<void>>& pendingWrites() {
  // Static, so all PrinterService objects share one queue per printer. There is no lock: prints
  // have to start and resume on the same thread.
  static QHash<QString, Task<void>> writes;
  return writes;
}

// Key and write are taken by value because the coroutine outlives the call; references could
// dangle after the first wait.
Task<void> serialize(QString key, std::function<Task<void>()> write) {
  // An absent key gives an invalid task, which means that nobody is ahead.
  Task<void> previous = pendingWrites().value(key);
  Completer<void> mine;
  // Stored before waiting, so a third print queues behind this one.
  pendingWrites().insert(key, mine.task());
  if (previous.valid()) co_await previous;  // completes normally, whatever the write did
  std::exception_ptr failure;
  try {
    co_await write();
  } catch (...) {
    // Held back until the queue has moved on; thrown at once it would skip complete, and the next
    // print for this printer would wait forever.
    failure = std::current_exception();
  }
  mine.complete();
  // Removed only while the entry is still this write's own. If A finishes while B is queued, the
  // entry is B's, and removing it would let C start beside B.
  if (pendingWrites().value(key).state() == mine.task().state()) pendingWrites().remove(key);
  if (failure) std::rethrow_exception(failure);
}

// ---- raw TCP ----

Task<void> tcpPrint(QByteArray data, QString host, int port) {
  std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
  socket->connectToHost(host, quint16(port));
  const int connected = co_await firstOf(socket.get(), PrinterService::kNetworkTimeoutMs, &QTcpSocket::connected,
                                         &QAbstractSocket::errorOccurred);
  // A busy event loop can hand the time-out over before the connection that
  // completed meanwhile: look at the socket itself before calling it failed.
  if (connected != 0 && socket->state() == QAbstractSocket::ConnectingState) (void)socket->waitForConnected(1);
  if (connected != 0 || socket->state() != QAbstractSocket::ConnectedState) {
    socket->abort();
    // The false says that no ticket byte was sent: the write comes only after this point.
    throw PrinterWriteException(QStringLiteral("Unable to connect to network printer %1:%2").arg(host).arg(port),
                                false);
  }
  bool sent = socket->write(data) == data.size();
  // The time-out counts from the last progress: a slow printer that keeps
  // taking bytes is not cut off, one that stops is.
  while (sent && socket->bytesToWrite() > 0) {
    const int step = co_await firstOf(socket.get(), PrinterService::kNetworkTimeoutMs, &QTcpSocket::bytesWritten,
                                      &QAbstractSocket::errorOccurred, &QAbstractSocket::disconnected);
    // Here 0 is progress; an error, a disconnect or a full time-out without progress ends the loop
    // as a failure.
    if (step != 0) sent = false;
  }
  if (sent) {
    socket->disconnectFromHost();
    // The disconnect may finish inside the call above, and then no further signal would come to
    // wait for.
    if (socket->state() != QAbstractSocket::UnconnectedState) {
      const int closed = co_await firstOf(socket.get(), PrinterService::kNetworkTimeoutMs,
                                          &QAbstractSocket::disconnected, &QAbstractSocket::errorOccurred);
      // An error that still leaves the socket unconnected counts as sent, since the loop above has
      // already drained all bytes.
      if (closed != 0 && socket->state() != QAbstractSocket::UnconnectedState) sent = false;
    }
  }
  // Runs on success and failure alike, so a half-closed or stuck connection is dropped before the
  // socket is destroyed.
  socket->abort();
  // The true warns that the printer may hold part of the ticket, so printing it again could repeat
  // lines.
  if (!sent)
    throw PrinterWriteException(QStringLiteral("Network printer connection failed while sending the ticket"), true);
}

// ---- CUPS raw queue (the installed printers) ----

struct QueueOutcome {
  QString message;  // empty: printed
  bool bytesMayHaveBeenWritten = false;
};

// Runs on a worker thread; shares nothing but its arguments.
QueueOutcome cupsRawPrint(const QByteArray& data, const QString& queue, const QString& title) {
  const QByteArray name = queue.toUtf8();
  const QByteArray docTitle = title.toUtf8();
  // Looked up only to tell a missing queue apart from a refused job; the later calls use the name,
  // so the entry is freed at once.
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
  if (!dest) return {QStringLiteral("Unable to open the Windows printer queue"), false};
  cupsFreeDests(1, dest);

  const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), docTitle.constData(), 0, nullptr);
  if (job <= 0) return {QStringLiteral("Unable to start the Windows print job"), false};
  // The raw format makes CUPS pass the printer commands through unconverted, and the final 1 marks
  // this as the job's only document. HTTP_STATUS_CONTINUE means that the server is ready for the
  // bytes.
  if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, docTitle.constData(), CUPS_FORMAT_RAW, 1) !=
      HTTP_STATUS_CONTINUE) {
    // The job already exists by now; without the cancel it would stay in the queue with no
    // document.
    cupsCancelJob(name.constData(), job);
    return {QStringLiteral("Unable to start the Windows print page"), false};
  }
  const bool written =
      cupsWriteRequestData(CUPS_HTTP_DEFAULT, data.constData(), size_t(data.size())) == HTTP_STATUS_CONTINUE;
  // The document is always finished, so the queue is left clean.
  const ipp_status_t finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
  if (!written) {
    cupsCancelJob(name.constData(), job);
    return {QStringLiteral("Windows printer did not accept the complete ticket"), true};
  }
  // The successful IPP statuses, those with a remark included, are numbered up to this one;
  // anything above it is a failure.
  if (finished > IPP_STATUS_OK_EVENTS_COMPLETE)
    return {QStringLiteral("Windows printer could not finish the ticket"), true};
  return {};
}

// Keeps the CUPS calls off the calling thread, which may be blocked by them for as long as the
// server takes. The lambda copies its arguments, so the worker depends on nothing in this
// coroutine.
Task<void> queuePrint(QByteArray data, QString queue, QString title) {
  auto* watcher = new QFutureWatcher<QueueOutcome>();
  watcher->setFuture(QtConcurrent::run([data, queue, title] { return cupsRawPrint(data, queue, title); }));
  // A very short job may be finished already, and then there is no signal left to wait for.
  if (!watcher->isFinished()) co_await untilSignal(watcher, &QFutureWatcherBase::finished);
  const QueueOutcome outcome = watcher->result();
  watcher->deleteLater();
  if (!outcome.message.isEmpty()) throw PrinterWriteException(outcome.message, outcome.bytesMayHaveBeenWritten);
}

// ---- Bluetooth LE ----

struct BleTarget {
  std::unique_ptr<QLowEnergyController> controller;
  std::unique_ptr<QLowEnergyService> service;
  QLowEnergyCharacteristic characteristic;
  bool withResponse = true;
};

QString quoted(const QString& name) { return u'"' + name + u'"'; }

// Connects, discovers the services and picks the characteristic to write to:
// one that confirms writes first (a failure is seen), else one that does not.
// Failures carry the client's own description; nothing has been written yet.
struct BleConnectFailure {
  // Only refused fills detail, with the controller's error text. The kinds let the two Bluetooth
  // print functions word the same failure differently.
  enum Kind { refused, timedOut, noCharacteristic } kind;
  QString detail;
};

// The time-out applies to each wait separately: connecting, finding services and reading each
// service's details. The whole call can therefore take several times as long.
Task<std::shared_ptr<BleTarget>> bleConnect(QString address, QString name) {
  auto target = std::make_shared<BleTarget>();
  const QBluetoothDeviceInfo info(QBluetoothAddress(address), name, 0);
  target->controller.reset(QLowEnergyController::createCentral(info));
  QLowEnergyController* c = target->controller.get();
  c->connectToDevice();
  const int connected = co_await firstOf(c, PrinterService::kBluetoothTimeoutMs, &QLowEnergyController::connected,
                                         &QLowEnergyController::errorOccurred);
  if (connected == -1) throw BleConnectFailure{BleConnectFailure::timedOut, {}};
  if (connected != 0) throw BleConnectFailure{BleConnectFailure::refused, c->errorString()};
  c->discoverServices();
  const int discovered =
      co_await firstOf(c, PrinterService::kBluetoothTimeoutMs, &QLowEnergyController::discoveryFinished,
                       &QLowEnergyController::errorOccurred);
  if (discovered == -1) throw BleConnectFailure{BleConnectFailure::timedOut, {}};
  if (discovered != 0) throw BleConnectFailure{BleConnectFailure::refused, c->errorString()};

  std::optional<QLowEnergyCharacteristic> fallback;
  std::unique_ptr<QLowEnergyService> fallbackService;
  for (const QBluetoothUuid& uuid : c->services()) {
    std::unique_ptr<QLowEnergyService> service(c->createServiceObject(uuid));
    // A service that cannot be opened, or whose details do not arrive, is passed over, so one bad
    // service does not fail the connection.
    if (!service) continue;
    service->discoverDetails();
    if (service->state() != QLowEnergyService::RemoteServiceDiscovered) {
      const int details = co_await firstOf(service.get(), PrinterService::kBluetoothTimeoutMs,
                                           &QLowEnergyService::stateChanged, &QLowEnergyService::errorOccurred);
      // stateChanged also reports steps before the details are complete, so one signal proves
      // nothing; waiting goes on until the wanted state, an error or a time-out.
      while (details == 0 && service->state() != QLowEnergyService::RemoteServiceDiscovered &&
             service->error() == QLowEnergyService::NoError) {
        const int next = co_await firstOf(service.get(), PrinterService::kBluetoothTimeoutMs,
                                          &QLowEnergyService::stateChanged, &QLowEnergyService::errorOccurred);
        if (next != 0) break;
      }
    }
    if (service->state() != QLowEnergyService::RemoteServiceDiscovered) continue;
    for (const auto& ch : service->characteristics()) {
      if (ch.properties() & QLowEnergyCharacteristic::Write) {
        target->characteristic = ch;
        target->withResponse = true;
        // The service moves into the target along with its characteristic, since the write needs
        // both and the local pointer ends here.
        target->service = std::move(service);
        co_return target;
      }
      if (!fallback && (ch.properties() & QLowEnergyCharacteristic::WriteNoResponse)) {
        // Kept in reserve while the remaining services are searched; a characteristic with
        // confirmed writes found in one of them is returned at once and this one is dropped.
        fallback = ch;
        fallbackService = std::move(service);
        break;
      }
    }
  }
  if (!fallback) throw BleConnectFailure{BleConnectFailure::noCharacteristic, {}};
  target->characteristic = *fallback;
  target->withResponse = false;
  target->service = std::move(fallbackService);
  co_return target;
}

// Writes in pieces that fit the link; true when every piece was accepted.
Task<bool> bleWrite(std::shared_ptr<BleTarget> target, QByteArray data) {
  // Three bytes of each packet are the write header, and 20 is what the smallest MTU of 23 leaves.
  // At an MTU of 185 a piece is 182 bytes, so 400 bytes go out as 182, 182 and 36. An unknown MTU
  // is reported as -1 and gives 20.
  const int piece = std::max(20, target->controller->mtu() - 3);
  for (int at = 0; at < data.size(); at += piece) {
    const QByteArray chunk = data.mid(at, piece);
    if (target->withResponse) {
      target->service->writeCharacteristic(target->characteristic, chunk, QLowEnergyService::WriteWithResponse);
      // The next piece waits for this confirmation, which keeps the pieces in order and stops at
      // the first one refused.
      const int r = co_await firstOf(target->service.get(), PrinterService::kBluetoothTimeoutMs,
                                     &QLowEnergyService::characteristicWritten, &QLowEnergyService::errorOccurred);
      if (r != 0) co_return false;
    } else {
      target->service->writeCharacteristic(target->characteristic, chunk, QLowEnergyService::WriteWithoutResponse);
      // No confirmation exists for this kind of write, so only an error known right after the call
      // can be seen.
      if (target->service->error() != QLowEnergyService::NoError) co_return false;
    }
  }
  co_return true;
}

// Reports each failure it detects as a PrinterWriteException, so the caller can always tell
// whether bytes may have gone out. blePrintOrdinary shares the connection and write steps but
// gives messages for the person at the screen.
Task<void> blePrintChecked(QByteArray data, PrinterDevice device) {
  if (device.address.trimmed().isEmpty())
    throw PrinterWriteException(QStringLiteral("Pair the Bluetooth printer before printing"), false);
  std::shared_ptr<BleTarget> target;
  try {
    target = co_await bleConnect(device.address, device.name);
  } catch (const BleConnectFailure& f) {
    if (f.kind == BleConnectFailure::noCharacteristic)
      throw PrinterWriteException(QStringLiteral("Bluetooth printer has no writable characteristic"), false);
    throw PrinterWriteException(
        QStringLiteral("Unable to connect to Bluetooth printer: %1")
            .arg(f.kind == BleConnectFailure::timedOut ? QStringLiteral("connection timed out") : f.detail),
        false);
  }
  const bool ok = co_await bleWrite(target, data);
  // Disconnects before the result is judged, so a failed write also releases the printer.
  target->controller->disconnectFromDevice();
  if (!ok)
    throw PrinterWriteException(QStringLiteral("Bluetooth printer stopped accepting the ticket while printing"), true);
}

// Most failures before the write are plain PrinterError with advice that names the printer; a
// missing characteristic and a broken write keep the PrinterWriteException form.
Task<void> blePrintOrdinary(QByteArray data, PrinterDevice device) {
  if (device.address.trimmed().isEmpty())
    throw PrinterError(QStringLiteral("Bluetooth printer ") + quoted(device.name) +
                       QStringLiteral(" has no address. Re-scan and re-select it in Settings."));
  std::shared_ptr<BleTarget> target;
  try {
    target = co_await bleConnect(device.address, device.name);
  } catch (const BleConnectFailure& f) {
    if (f.kind == BleConnectFailure::timedOut)
      throw PrinterError(QStringLiteral("Connection to ") + quoted(device.name) +
                         QStringLiteral(" timed out. Make sure the printer is on and in range."));
    if (f.kind == BleConnectFailure::noCharacteristic)
      throw PrinterWriteException(QStringLiteral("Bluetooth printer has no writable characteristic"), false);
    throw PrinterError(QStringLiteral("Failed to connect to ") + quoted(device.name) + QStringLiteral(": ") + f.detail);
  }
  const bool ok = co_await bleWrite(target, data);
  target->controller->disconnectFromDevice();
  if (!ok)
    throw PrinterWriteException(QStringLiteral("Bluetooth printer stopped accepting the ticket while printing"), true);
}

const QString kNoQueueName = QStringLiteral("The receipt printer has no installed Windows printer chosen.");

// A network device without a port gets the default one. A usb device is reached through its CUPS
// queue, whose name is the device's name, so a blank name is refused before any job is created.
Task<void> ordinaryWrite(QByteArray data, PrinterDevice device) {
  switch (device.connection) {
    case PrinterConnection::network:
      co_await tcpPrint(data, device.address, device.port.value_or(PrinterService::kDefaultNetworkPort));
      co_return;
    case PrinterConnection::ble: co_await blePrintOrdinary(data, device); co_return;
    case PrinterConnection::usb:
      if (device.name.trimmed().isEmpty()) throw PrinterError(kNoQueueName);
      co_await queuePrint(data, device.name, QStringLiteral("ESC/POS Print Job"));
      co_return;
  }
}

// Differs from ordinaryWrite in the Bluetooth function it uses and in the job title given to the
// queue; the network path is the same.
Task<void> checkedWrite(QByteArray data, PrinterDevice device) {
  switch (device.connection) {
    case PrinterConnection::network:
      co_await tcpPrint(data, device.address, device.port.value_or(PrinterService::kDefaultNetworkPort));
      co_return;
    case PrinterConnection::ble: co_await blePrintChecked(data, device); co_return;
    case PrinterConnection::usb:
      if (device.name.trimmed().isEmpty()) throw PrinterError(kNoQueueName);
      co_await queuePrint(data, device.name, QStringLiteral("Ravelto kitchen ticket"));
      co_return;
  }
}

}  // namespace printer_transport


// These words become part of printerKey, and printNetwork spells out "NETWORK:" itself, so the two
// must stay equal or prints to one host would no longer wait for each other.
QString printerConnectionName(PrinterConnection c) {
  switch (c) {
    case PrinterConnection::usb: return QStringLiteral("USB");
    case PrinterConnection::ble: return QStringLiteral("BLE");
    case PrinterConnection::network: return QStringLiteral("NETWORK");
  }
  return QStringLiteral("USB");
}

// The port is not part of the key: two ports on a host named kitchen share "NETWORK:kitchen" and
// print one after the other.
QString printerKey(const PrinterDevice& device) {
  return printerConnectionName(device.connection) + u':' + device.address;
}

// ---- discovery ----

class PrinterService::Scan : public QObject {
 public:
  std::function<void(QString)> onError;
  std::function<void(QList<PrinterDevice>)> onDevices;
  QList<PrinterDevice> installed;
  QList<PrinterDevice> bluetooth;
  std::unique_ptr<QBluetoothDeviceDiscoveryAgent> agent;

  void publish() {
    // Sends the full list every time, installed printers first, so the receiver replaces its list
    // and does not append.
    if (onDevices) onDevices(installed + bluetooth);
  }
  void fail(const QString& error) {
    DebugLog::write(QStringLiteral("Printer scan error: ") + error);
    if (onError) onError(error);
  }
};

PrinterService::PrinterService() = default;
PrinterService::~PrinterService() = default;

Task<void> PrinterService::printUSB(QByteArray bytes, PrinterDevice device) {
  // The lambda holds copies of the bytes and the device, because the write may start long after
  // this call while earlier prints finish.
  return printer_transport::serialize(printerKey(device), [bytes, device] { return printer_transport::ordinaryWrite(bytes, device); });
}

Task<void> PrinterService::printChecked(QByteArray bytes, PrinterDevice device) {
  return printer_transport::serialize(printerKey(device), [bytes, device] { return printer_transport::checkedWrite(bytes, device); });
}

Task<void> PrinterService::printNetwork(QByteArray bytes, QString host, int port) {
  // Builds the key printerKey would give a network device with this address, so it queues with
  // printUSB and printChecked for the same host.
  return printer_transport::serialize(QStringLiteral("NETWORK:") + host, [bytes, host, port] { return printer_transport::tcpPrint(bytes, host, port); });
}

// Gives the device back unchanged; its name is already the queue the usb path opens.
Task<PrinterDevice> PrinterService::resolveUsbPrinter(PrinterDevice device) { co_return device; }

// Counts printers with unfinished writes, not writes: three prints queued for one printer count as
// 1.
int PrinterService::pendingWriteCount() { return int(printer_transport::pendingWrites().size()); }

void PrinterService::startScan(std::function<void(QString)> onError,
                               std::function<void(QList<PrinterDevice>)> onDevices, QList<PrinterConnection> kinds) {
  // Ends an earlier scan first, so its callbacks cannot mix with those of the new one.
  stopScan();
  scan_ = std::make_unique<Scan>();
  scan_->onError = std::move(onError);
  scan_->onDevices = std::move(onDevices);
  try {
    if (kinds.contains(PrinterConnection::usb)) {
      cups_dest_t* dests = nullptr;
      const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
      for (int i = 0; i < count; ++i) {
        PrinterDevice d;
        d.name = QString::fromUtf8(dests[i].name);
        // The queue name serves as address too: the write opens the queue by name, while
        // printerKey tells printers apart by address.
        d.address = d.name;
        d.connection = PrinterConnection::usb;
        scan_->installed.append(d);
      }
      cupsFreeDests(count, dests);
      // Called before startScan returns, and also with no printers found, so the receiver gets an
      // empty list rather than silence.
      scan_->publish();
    }
    if (kinds.contains(PrinterConnection::ble)) {
      scan_->agent = std::make_unique<QBluetoothDeviceDiscoveryAgent>();
      Scan* scan = scan_.get();
      QObject::connect(scan->agent.get(), &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, scan,
                       [scan](const QBluetoothDeviceInfo& info) {
                         // Classic-only devices are dropped, as bleConnect can talk to Bluetooth
                         // LE alone.
                         if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration)) return;
                         PrinterDevice d;
                         // A device that sends no name is listed under its address, so it can
                         // still be picked.
                         d.name = info.name().trimmed().isEmpty() ? info.address().toString() : info.name();
                         d.address = info.address().toString();
                         d.connection = PrinterConnection::ble;
                         // The agent may report a device more than once; a known address is
                         // neither added nor published again, and the first name stays.
                         for (const auto& known : scan->bluetooth)
                           if (known.address == d.address) return;
                         scan->bluetooth.append(d);
                         scan->publish();
                       });
      QObject::connect(scan->agent.get(), &QBluetoothDeviceDiscoveryAgent::errorOccurred, scan,
                       [scan] { scan->fail(scan->agent->errorString()); });
      scan->agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    }
  } catch (const std::exception& e) {
    DebugLog::write(QStringLiteral("Error starting scan: ") + QString::fromUtf8(e.what()));
    if (scan_->onError) scan_->onError(QString::fromUtf8(e.what()));
  }
}

void PrinterService::stopScan() {
  if (!scan_) return;
  // The agent is stopped while the scan still exists, since the reset destroys both.
  if (scan_->agent && scan_->agent->isActive()) scan_->agent->stop();
  scan_.reset();
}

// Tells an adapter that is switched off, reported as disabled, from a missing one or a failed
// check, both reported as unknown. Only the first can be put right by turning Bluetooth on.
BluetoothCheckResult BluetoothService::checkBluetoothAvailability() {
  try {
    QBluetoothLocalDevice local;
    // Checked before the host mode, which means nothing without an adapter.
    if (!local.isValid()) {
      DebugLog::write(QStringLiteral("Error checking permissions: no Bluetooth adapter on this machine"));
      return {false, BluetoothIssueType::unknown};
    }
    if (local.hostMode() == QBluetoothLocalDevice::HostPoweredOff) return {false, BluetoothIssueType::disabled};
    return {true, std::nullopt};
  } catch (const std::exception& e) {
    DebugLog::write(QStringLiteral("Error checking Bluetooth availability: ") + QString::fromUtf8(e.what()));
    return {false, BluetoothIssueType::unknown};
  }
}

}  // namespace rv
