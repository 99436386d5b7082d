/*
 * Prints the server's kitchen-ticket jobs on this terminal's printers and reports how each one
 * ended. A timer drives tick(), which lets one runTick() run at a time: it claims a job for the
 * printers bound here, builds the ESC/POS bytes, sends them and posts the outcome. The report is
 * stored in the local database before printing, updated after it and removed once the server has
 * settled it, so that order must hold. A report left over from an earlier tick goes out before
 * another job is claimed. The per-terminal printer bindings and reprint ids live in the same
 * database under keys that carry a scope.
 */
#include "kitchen/kot_print_worker.h"

#include <QDateTime>
#include <QJsonArray>

#include <cmath>

#include "db/main_db.h"
#include "models/product.h"
#include "posapi/api_reply.h"
#include "posapi/pos_kitchen_callerid.h"
#include "printing/escpos.h"
#include "printing/printer_service.h"
#include "printing/receipt_controller.h"
#include "services/app_services.h"
#include "utils/debug_log.h"
#include "utils/money.h"
#include "utils/ulid.h"

namespace rv {

namespace kot_worker {

const QString kWorkerIdKey = QStringLiteral("kotWorkerId");
const QString kInterrupted = QStringLiteral("Printing was interrupted. Check the kitchen before retrying.");
const QString kNotPaired = QStringLiteral("Pair this kitchen printer in Settings");
const QString kChanged = QStringLiteral("Kitchen printing paused before sending the ticket");

// The job was handed back unprinted.
class KotPaused : public ClientError {
 public:
  // runTick() turns this into a "released" outcome, with this text as the report's error.
  KotPaused() : ClientError(QStringLiteral("Printing paused after sign out")) {}
};

// A failure before the ticket counted as sent.
class KotNotSent : public ClientError {
 public:
  using ClientError::ClientError;
};

// The text of a JSON scalar as a ticket prints it: whole numbers without decimals.
std::optional<QString> scalarText(const QJsonValue& v) {
  // Null, arrays, objects and missing values give no text. The 9.0e15 bound keeps the cast to
  // qint64 in range and within the whole numbers a double holds exactly: 2.0 prints as "2", while
  // 2.5 goes to realText().
  if (v.isString()) return v.toString();
  if (v.isDouble()) {
    const double d = v.toDouble();
    if (d == std::nearbyint(d) && std::abs(d) < 9.0e15) return QString::number(qint64(d));
    return realText(d);
  }
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return std::nullopt;
}

// Blank text counts as absent, so a field holding just spaces prints no line. Text that passes is
// returned untrimmed.
std::optional<QString> presentText(const QJsonValue& v) {
  const auto t = scalarText(v);
  if (!t || t->trimmed().isEmpty()) return std::nullopt;
  return t;
}

// The server settled the job with somebody else, or it is gone: not this worker's to report.
bool settledElsewhere(const ApiException& e) {
  return e.code() == QLatin1String("KOT_STALE_LEASE") || e.code() == QLatin1String("KOT_NOT_FOUND");
}

QString completePath(const QString& jobId) {
  return apiPath({QStringLiteral("kot"), QStringLiteral("jobs"), jobId, QStringLiteral("complete")});
}

// Built outside the coroutines: GCC 12 cannot keep braced lists of literals in a coroutine frame.
QVariantMap interruptedReport(const QJsonObject& job, const QString& workerId) {
  // The report starts as "unknown" with the interrupted message, because this is what gets posted
  // if the program dies before a real outcome replaces it. The jobId entry is for building the
  // path; acknowledge() takes it out of the body.
  return QVariantMap{{QStringLiteral("jobId"), job.value(QStringLiteral("id")).toString()},
                     {QStringLiteral("workerId"), workerId},
                     {QStringLiteral("leaseToken"), job.value(QStringLiteral("leaseToken")).toString()},
                     {QStringLiteral("status"), QStringLiteral("unknown")},
                     {QStringLiteral("error"), kInterrupted}};
}

// The limit of 1 matches the single pending slot: there is room to store one unacknowledged report
// per scope.
QJsonObject claimBody(const QString& workerId, const QJsonArray& printerIds) {
  return QJsonObject{
      {QStringLiteral("workerId"), workerId}, {QStringLiteral("printerIds"), printerIds}, {QStringLiteral("limit"), 1}};
}

// Without an error the old one must be removed, since the report begins with the interrupted text
// and a "printed" outcome would otherwise still carry it.
void setOutcome(QVariantMap& report, const QString& status, const std::optional<QString>& error) {
  report.insert(QStringLiteral("status"), status);
  if (error) report.insert(QStringLiteral("error"), *error);
  else report.remove(QStringLiteral("error"));
}

// A port that is missing, not a number or outside 1 to 65535 falls back to the default network
// port; 9101 is kept, 0 and 70000 are not.
int jobPort(const QJsonObject& printer) {
  const QJsonValue v = printer.value(QStringLiteral("port"));
  return v.isDouble() && v.toDouble() >= 1 && v.toDouble() <= 65535 ? int(v.toDouble())
                                                                    : PrinterService::kDefaultNetworkPort;
}

// An absent key or a value of another type reads as an empty map, so callers can insert or look up
// without a check.
QVariantMap mapAt(const QString& key) {
  const QVariant v = DB::main().get(key);
  return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

}  // namespace kot_worker


// ---- per-terminal settings ----

QString KotLocalPrinters::scope() { return PrintConfigs::kitchenScope(); }

QString KotLocalPrinters::bindingsKey() { return PrintConfigs::kitchenBindingsKey(); }

QVariantMap KotLocalPrinters::bindings() { return PrintConfigs::kitchenBindings(); }

// Passing no local name removes the binding. The whole map is read, changed and written back under
// the current scope.
void KotLocalPrinters::bind(const QString& kitchenPrinterId, const std::optional<QString>& localPrinterName) {
  QVariantMap map = bindings();
  if (localPrinterName) map.insert(kitchenPrinterId, *localPrinterName);
  else map.remove(kitchenPrinterId);
  DB::main().put(bindingsKey(), map);
}

// Returns the same id for a job until complete() forgets it, so a reprint that is tried again
// after a failure carries the id of the first attempt. The id is stored before it is returned.
QString KotReprintIntents::begin(const QString& jobId) {
  const QString key = QStringLiteral("kotReprintIntents:") + KotLocalPrinters::scope();
  QVariantMap map = kot_worker::mapAt(key);
  const QString stored = map.value(jobId).toString();
  if (!stored.isEmpty()) return stored;
  const QString fresh = uuid();
  map.insert(jobId, fresh);
  DB::main().put(key, map);
  return fresh;
}

// Call this once the reprint has gone through; the next begin() for the job then makes a fresh id.
// A job without an entry is harmless here.
void KotReprintIntents::complete(const QString& jobId) {
  const QString key = QStringLiteral("kotReprintIntents:") + KotLocalPrinters::scope();
  QVariantMap map = kot_worker::mapAt(key);
  map.remove(jobId);
  DB::main().put(key, map);
}

// ---- transport and ticket ----

QString kotConnectionType(const std::optional<QString>& text) {
  // Case and surrounding spaces are ignored, so " WiFi " gives "network". Missing or unrecognised
  // text counts as "usb".
  const QString t = text.value_or(QString()).trimmed().toLower();
  if (t == u"network" || t == u"wifi") return QStringLiteral("network");
  if (t == u"ble" || t == u"bluetooth") return QStringLiteral("bluetooth");
  if (t == u"system") return QStringLiteral("system");
  return QStringLiteral("usb");
}

std::optional<PrinterDevice> kotPrinterDevice(const QJsonObject& jobPrinter,
                                              const std::optional<QString>& localPrinterName) {
  // A kitchen printer needs a local printer that still exists under the bound name; otherwise
  // there is no device and runTick() reports the job as not paired.
  if (!localPrinterName || localPrinterName->isEmpty()) return std::nullopt;
  const auto local = PrintConfigs::getPrinterDeviceByName(*localPrinterName);
  if (!local) return std::nullopt;
  const QString address = jobPrinter.value(u"address").isString() ? jobPrinter.value(u"address").toString() : QString();
  // The local device is used as it stands unless the job names a network printer with an address.
  if (jobPrinter.value(u"connectionType").toString() != u"network" || address.isEmpty()) return local;
  // A network kitchen printer prints at the kitchen configuration's address.
  if (local->connection != PrinterConnection::network) return std::nullopt;
  return PrintConfigs::printerDeviceFromMap(jobPrinter.toVariantMap());
}

Task<void> sendKotTicket(QByteArray bytes, PrinterDevice device, int port) {
  // The service is a local of the coroutine, so it lives until the awaited print ends. The port
  // matters for network devices alone.
  PrinterService service;
  if (device.connection == PrinterConnection::network) co_await service.printNetwork(bytes, device.address, port);
  else co_await service.printChecked(bytes, device);
}

// Builds the bytes of one complete copy, cut included, and repeats them for the number of copies.
// Missing fields drop their line rather than fail the ticket.
QByteArray buildKotTicket(const QJsonObject& job) {
  const QJsonObject printer = job.value(u"printer").toObject();
  const QJsonObject ticket = job.value(u"ticket").toObject();
  // Paper is 80 mm unless the width is exactly 58, which also covers a missing width.
  EscPosBuilder b(printer.value(u"paperWidth").toDouble() == 58 ? PaperSize::mm58 : PaperSize::mm80);

  const QString kind = job.value(u"kind").isString() ? job.value(u"kind").toString() : QStringLiteral("new");
  const QString title = kind == u"cancel"    ? QStringLiteral("KITCHEN CANCELLATION")
                        : kind == u"change"  ? QStringLiteral("KITCHEN CHANGE")
                        : kind == u"reprint" ? QStringLiteral("KITCHEN REPRINT - COPY")
                                             : QStringLiteral("KITCHEN TICKET");
  QByteArray copy = b.text(title, TextStyle{.bold = true, .align = TextAlign::center});
  auto header = [&](const char* key, const std::optional<QString>& value) {
    if (value) copy += b.text(QString::fromLatin1(key) + QStringLiteral(": ") + *value);
  };
  header("Printer", kot_worker::presentText(printer.value(u"name")));
  const auto orderNumber = kot_worker::presentText(ticket.value(u"orderNumber"));
  // The order id stands in when there is no order number; the table line falls back to its id in
  // the same way.
  header("Order", orderNumber ? orderNumber : kot_worker::presentText(ticket.value(u"orderId")));
  header("Token", kot_worker::presentText(ticket.value(u"tokenNumber")));
  // The cook reads the order type as the receipt prints it, never the server's word for it.
  const auto orderType = kot_worker::presentText(ticket.value(u"orderType"));
  header("Type", orderType ? std::optional<QString>(printedOrderType(*orderType)) : std::nullopt);
  const auto table = kot_worker::presentText(ticket.value(u"tableNumber"));
  header("Table", table ? table : kot_worker::presentText(ticket.value(u"tableId")));
  header("Notes", kot_worker::presentText(ticket.value(u"orderNotes")));
  header("Change", kot_worker::presentText(ticket.value(u"instruction")));
  // An unreadable or missing creation time leaves the line out. A valid one is shown in this
  // terminal's local time.
  const QDateTime created = QDateTime::fromString(job.value(u"createdAt").toString(), Qt::ISODateWithMs);
  if (created.isValid())
    copy += b.text(QStringLiteral("Time: ") + created.toLocalTime().toString(QStringLiteral("dd-MM-yyyy HH:mm")));
  copy += b.rule();
  for (const QJsonValue& entry : ticket.value(u"items").toArray()) {
    const QJsonObject item = entry.toObject();
    // A missing quantity prints as 0 for an item but as 1 for an addon.
    const QString quantity = kot_worker::scalarText(item.value(u"quantity")).value_or(QStringLiteral("0"));
    // A removed item with quantity 2 reads "REMOVE 2 x" and then its name.
    const QString prefix = item.value(u"change").toString() == u"remove" ? QStringLiteral("REMOVE ") : QString();
    copy +=
        b.text(prefix + quantity + QStringLiteral(" x ") + kot_worker::scalarText(item.value(u"productName")).value_or(QString()),
               TextStyle{.bold = true});
    // The default size is the product itself: the cook reads no size for it.
    const auto size = kot_worker::presentText(item.value(u"variantName"));
    if (size && !isDefaultSizeName(*size)) copy += b.text(QStringLiteral("  ") + *size);
    if (const auto notes = kot_worker::presentText(item.value(u"itemNotes"))) copy += b.text(QStringLiteral("  ") + *notes);
    for (const QJsonValue& addonEntry : item.value(u"addons").toArray()) {
      if (!addonEntry.isObject()) continue;
      const QJsonObject addon = addonEntry.toObject();
      const QString addonQuantity = kot_worker::scalarText(addon.value(u"quantity")).value_or(QStringLiteral("1"));
      copy += b.text(QStringLiteral("  + ") + addonQuantity + QStringLiteral(" x ") +
                     kot_worker::scalarText(addon.value(u"name")).value_or(QString()));
    }
    copy += b.emptyLines(1);
  }
  // The job's id is the queue's own key: the kitchen finds a ticket by its order and token.
  copy += b.feed(3);
  copy += b.cut();

  // Copies are held between 1 and 10: a value of 0 gives 1, 25 gives 10, and a missing or
  // non-numeric one gives 1.
  const QJsonValue copiesValue = printer.value(u"copies");
  const int copies = copiesValue.isDouble() ? std::clamp(int(copiesValue.toDouble()), 1, 10) : 1;
  // The cut is already in the bytes, so each copy comes out as its own slip.
  return copy.repeated(copies);
}

// ---- the worker ----

KotPrintWorker::KotPrintWorker(Transport& transport, StaffSource staff, QObject* parent)
    : QObject(parent), transport_(transport), staff_(std::move(staff)), sender_(sendKotTicket) {
  // The interval is set here but the timer starts in start(), so a worker that has just been built
  // does nothing.
  timer_.setInterval(kTickMs);
  connect(&timer_, &QTimer::timeout, this, [this] { tick().detach(); });
}

KotPrintWorker::KotPrintWorker(AppServices& services, QObject* parent)
    : KotPrintWorker(services.transport(), [&services] { return services.currentStaff(); }, parent) {}

// The scope is part of the key, so a report is found again under the scope it was stored for.
QString KotPrintWorker::pendingKey() {
  return QStringLiteral("kotPendingAcknowledgement:") + KotLocalPrinters::scope();
}

// A second call while running changes nothing. The new generation number sets this run apart from
// a tick still suspended from an earlier one, and the first tick does not wait for the timer.
void KotPrintWorker::start() {
  if (running_) return;
  running_ = true;
  ++generation_;
  if (timerEnabled_) timer_.start();
  tick().detach();
}

// A send already under way is not cancelled. Raising the generation makes a suspended tick fail
// its next stillServing() check, even if start() has run again by then.
void KotPrintWorker::stop() {
  running_ = false;
  ++generation_;
  timer_.stop();
}

// A direct change from one staff member to another leaves the worker running with the same
// generation; stillServing() notices it by the staff id.
void KotPrintWorker::onSessionChanged(const std::optional<AppUser>& staff) {
  if (staff) start();
  else stop();
}

// True while the worker runs in the same generation and for the same staff member as when the tick
// began.
bool KotPrintWorker::stillServing(quint64 generation, const QString& staffId) const {
  const auto staff = staff_();
  return running_ && generation == generation_ && staff && staff->id == staffId;
}

Task<void> KotPrintWorker::tick() {
  // runTick() suspends on the network and the printer, so the timer can fire again meanwhile;
  // ticking_ drops those calls.
  if (!running_ || ticking_) co_return;
  const auto staff = staff_();
  if (!staff || !staff->hasPermission(QStringLiteral("kot.print"))) co_return;
  ticking_ = true;
  try {
    co_await runTick();
  } catch (const std::exception& e) {
    // Failures end here in the log, so ticking_ is cleared and the next timer tick tries again.
    DebugLog::write(QStringLiteral("Kitchen print worker: ") + failureText(std::current_exception()));
  }
  ticking_ = false;
}

// Posts one report to its job's complete path. Errors other than a stale lease or a missing job
// are rethrown, which leaves the stored report in place for a later tick.
Task<bool> KotPrintWorker::acknowledge(QVariantMap report) {
  const QString jobId = report.take(QStringLiteral("jobId")).toString();
  const QString path = kot_worker::completePath(jobId);
  const QJsonObject body = QJsonObject::fromVariantMap(report);
  try {
    co_await KitchenApi(transport_).post(path, body);
  } catch (const ApiException& e) {
    if (!kot_worker::settledElsewhere(e)) throw;
  }
  DB::main().remove(pendingKey());
  co_return true;
}

Task<void> KotPrintWorker::runTick() {
  const quint64 generation = generation_;
  // tick() has already checked that a staff member is signed in, which this dereference relies on.
  const QString staffId = staff_()->id;
  const QString scope = KotLocalPrinters::scope();
  // The worker id is made once and then reused, so a report posted later names the same worker
  // that claimed the job.
  QString workerId = DB::main().get(kot_worker::kWorkerIdKey).toString();
  if (workerId.isEmpty()) {
    workerId = uuid();
    DB::main().put(kot_worker::kWorkerIdKey, workerId);
  }
  const QString pending = pendingKey();
  const QVariant outstanding = DB::main().get(pending);
  if (outstanding.typeId() == QMetaType::QVariantMap) {
    // A report the server has not taken goes first; nothing is claimed meanwhile.
    co_await acknowledge(outstanding.toMap());
    co_return;
  }

  // This copy of the bindings decides what is claimed; it is compared with the live bindings just
  // before sending.
  const QVariantMap bindings = KotLocalPrinters::bindings();
  QJsonArray printerIds;
  for (auto it = bindings.cbegin(); it != bindings.cend(); ++it) {
    // Printers whose local device is gone or still busy with an earlier send are left out of the
    // claim, so their jobs are not taken by this tick.
    const auto local = PrintConfigs::getPrinterDeviceByName(it.value().toString());
    if (!local) continue;
    if (inFlightPrinters_.contains(scope + QLatin1Char(':') + it.key()) ||
        inFlightDevices_.contains(printerKey(*local)))
      continue;
    printerIds.append(it.key());
  }
  if (printerIds.isEmpty()) co_return;

  const QJsonValue claimed =
      co_await KitchenApi(transport_).post(QStringLiteral("kot/jobs/claim"), kot_worker::claimBody(workerId, printerIds));
  for (const QJsonObject& job : KitchenApi::maps(claimed)) {
    const QJsonObject printer = job.value(QStringLiteral("printer")).toObject();
    const QString printerId = kot_worker::scalarText(printer.value(QStringLiteral("id"))).value_or(QString());
    QVariantMap report = kot_worker::interruptedReport(job, workerId);
    // Stored before printing: a crash from here on still ends in an "unknown" report.
    DB::main().put(pending, report);

    bool counted = false;
    try {
      // The claim was awaited, so the session may have ended meanwhile; the job is then handed
      // back instead of printed.
      if (!stillServing(generation, staffId)) throw kot_worker::KotPaused();
      const std::optional<QString> localName =
          bindings.contains(printerId) ? std::optional<QString>(bindings.value(printerId).toString()) : std::nullopt;
      const auto device = kotPrinterDevice(printer, localName);
      if (!device) throw kot_worker::KotNotSent(kot_worker::kNotPaired);
      const QByteArray ticket = buildKotTicket(job);
      if (!stillServing(generation, staffId)) throw kot_worker::KotPaused();
      // The scope or the binding may also have changed during the claim. The ticket is then
      // reported as failed, because it could come out on the wrong printer.
      if (KotLocalPrinters::scope() != scope ||
          KotLocalPrinters::bindings().value(printerId).toString() != localName.value_or(QString()))
        throw kot_worker::KotNotSent(kot_worker::kChanged);

      // From here a general failure is reported as "unknown" instead of "failed".
      counted = true;
      const QString printerSlot = scope + QLatin1Char(':') + printerId;
      const QString deviceKey = printerKey(*device);
      // Both marks are set before the sender is called, so their removal comes after them even
      // when the send ends at once.
      inFlightPrinters_.insert(printerSlot);
      inFlightDevices_.insert(deviceKey);
      Task<void> send;
      try {
        // A kitchen printer saved with its port in its address prints on that port.
        send = sender_(ticket, *device, device->port.value_or(kot_worker::jobPort(printer)));
      } catch (...) {
        // A sender that fails before it starts leaves nothing in flight.
        inFlightPrinters_.remove(printerSlot);
        inFlightDevices_.remove(deviceKey);
        throw;
      }
      // Settled with 0 when the send ends or with -1 when the time limit passes, whichever comes
      // first.
      Completer<int> settled;
      // The send can outlive the worker, so the callback must check that it still exists before
      // touching its sets.
      QPointer<KotPrintWorker> self(this);
      // The printer and device stay busy until the send really ends, even past the limit.
      send.onDone([self, send, settled, printerSlot, deviceKey]() mutable {
        if (self) {
          self->inFlightPrinters_.remove(printerSlot);
          self->inFlightDevices_.remove(deviceKey);
        }
        send.state()->observed = true;
        settled.complete(0);
      });
      QTimer::singleShot(sendLimitMs_, [settled]() mutable { settled.complete(-1); });
      const int settledWith = co_await settled.task();
      // counted is already set, so this ends up as "unknown": the printer may still finish the
      // ticket after the limit.
      if (settledWith == -1)
        throw kot_worker::KotNotSent(QStringLiteral("The printer did not finish within %1 s").arg(sendLimitMs_ / 1000));
      co_await send;  // rethrows its failure
      kot_worker::setOutcome(report, QStringLiteral("printed"), std::nullopt);
    } catch (const kot_worker::KotPaused& e) {
      kot_worker::setOutcome(report, QStringLiteral("released"), e.message());
    } catch (const PrinterWriteException& e) {
      // The printer error itself tells whether bytes may have gone out. If not, the job is
      // "failed"; otherwise the kitchen may hold a ticket and the outcome stays "unknown".
      kot_worker::setOutcome(report, e.bytesMayHaveBeenWritten() ? QStringLiteral("unknown") : QStringLiteral("failed"),
                 e.message());
    } catch (const std::exception&) {
      // Before the ticket counted as sent nothing reached a printer; after, anything may have.
      kot_worker::setOutcome(report, counted ? QStringLiteral("unknown") : QStringLiteral("failed"),
                 failureText(std::current_exception()));
    }
    // The real outcome replaces the stored "unknown" before it is posted, so if the post fails,
    // the next tick still reports what happened.
    DB::main().put(pending, report);
    // An exception here leaves the loop, which keeps a following job from overwriting the unsent
    // report.
    co_await acknowledge(report);
  }
}

}  // namespace rv
