/*
 * Drives the kitchen settings page, which has a ticket printing section ("kot") and a screen
 * section ("kds"). load() fetches the data of the current section, and the row, card and banner
 * methods derive what the view shows from that held data on each read. Actions follow one path: a
 * ...Task method checks the input and asks the user, begin() takes the busy flag, and finish()
 * awaits a ...Work method and turns its failure into error_. Printers and ticket rules form one
 * document that saveKot() writes whole with its revision, while stations, screens and station
 * rules are changed one at a time and then fetched again. Which local printer stands behind a
 * kitchen printer is stored on this terminal.
 */
#include "kitchen/kitchen_settings.h"

#include <QTimer>

#include "configs/print_configs.h"
#include "db/box_store.h"
#include "db/main_db.h"
#include "kitchen/kitchen_dialogs.h"
#include "kitchen/kot_print_worker.h"
#include "posapi/api_reply.h"
#include "posapi/pos_kitchen_callerid.h"
#include "services/billing_stores.h"
#include "services/ui_service.h"
#include "settings/print_settings.h"
#include "utils/ulid.h"

namespace rv {

// Reads an id, name or number as text whatever its JSON type, so that 80 and "80" compare equal.
// Null, missing values, arrays and objects give empty text, which callers treat as "not set".
QString kitchenText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  // Fifteen significant digits print whole numbers without a decimal part: 80.0 becomes "80". From
  // 1e15 upwards the result switches to exponent form.
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return {};
}

namespace {

constexpr const char* kKitchenOperatorReason = "Operator confirmed after checking the kitchen";
// Time limit for a test ticket. The error text in testWork() names the same limit in seconds, so
// both have to change together.
constexpr int kKitchenTestLimitMs = 45000;

QList<QJsonObject> kitchenMaps(const QJsonValue& v) { return KitchenApi::maps(v); }

// An API path of encoded segments (ids may hold any character).
QString kitchenPath(const QString& a, const QString& b, const QString& c, const QString& d = {}) {
  // An empty last part is dropped instead of producing an empty path segment, so kds, routes, 7
  // gives a path of three segments.
  return d.isEmpty() ? apiPath({a, b, c}) : apiPath({a, b, c, d});
}

QJsonArray kitchenArray(const QList<QJsonObject>& list) {
  QJsonArray a;
  for (const auto& o : list) a.append(o);
  return a;
}

// Builds the maps handed to the view. Keys must be Latin-1 text, and a key given twice keeps its
// last value.
QVariantMap kitchenRow(std::initializer_list<std::pair<const char*, QVariant>> entries) {
  QVariantMap m;
  for (const auto& [k, v] : entries) m.insert(QString::fromLatin1(k), v);
  return m;
}

// Ids in order, first occurrence kept, the empty text dropped.
QStringList kitchenCategorySet(const QJsonObject& rule) {
  // Takes the single categoryId first and then the list: categoryId "c1" with categoryIds ["c2",
  // "c1"] gives c1, c2. The rule editor reads its categories in the same way, so the list and the
  // form agree.
  QStringList out;
  auto add = [&](const QJsonValue& v) {
    const QString id = kitchenText(v);
    if (!id.isEmpty() && !out.contains(id)) out.append(id);
  };
  if (rule.contains(QStringLiteral("categoryId"))) add(rule.value(QStringLiteral("categoryId")));
  for (const auto& v : rule.value(QStringLiteral("categoryIds")).toArray()) add(v);
  return out;
}

// Accepts a number or a number typed as text: 2 and " 2 " both give 2. A fraction such as 2.5, a
// null, a boolean or other text gives the fallback.
int kitchenWhole(const QJsonValue& v, int fallback) {
  if (v.isDouble()) return v.toInt(fallback);
  bool ok = false;
  const int n = v.toString().trimmed().toInt(&ok);
  return ok ? n : fallback;
}

// A kind without a label here is shown as the server sent it, so a new one stays visible instead
// of turning into a plain "Ticket".
QString kitchenKindLabel(const QJsonValue& kind) {
  if (!kind.isString()) return QStringLiteral("Ticket");
  const QString k = kind.toString();
  if (k == QStringLiteral("new")) return QStringLiteral("New ticket");
  if (k == QStringLiteral("change")) return QStringLiteral("Change");
  if (k == QStringLiteral("cancel")) return QStringLiteral("Cancellation");
  if (k == QStringLiteral("reprint")) return QStringLiteral("Copy");
  return k;
}

// Returns the badge text and its colour tone as a pair. An unknown status is shown raw and muted,
// and a value that is no text gives an empty badge.
QPair<QString, QString> kitchenStatusBadge(const QJsonValue& status) {
  if (!status.isString()) return {QString(), QStringLiteral("muted")};
  const QString s = status.toString();
  if (s == QStringLiteral("printed")) return {QStringLiteral("Printed"), QStringLiteral("success")};
  if (s == QStringLiteral("unknown")) return {QStringLiteral("Uncertain"), QStringLiteral("warning")};
  if (s == QStringLiteral("failed")) return {QStringLiteral("Failed"), QStringLiteral("warning")};
  if (s == QStringLiteral("pending")) return {QStringLiteral("Waiting"), QStringLiteral("muted")};
  if (s == QStringLiteral("leased")) return {QStringLiteral("Sending"), QStringLiteral("muted")};
  if (s == QStringLiteral("cancelled")) return {QStringLiteral("Cancelled"), QStringLiteral("muted")};
  return {s, QStringLiteral("muted")};
}

// Indexed by the print mode number, so the order must match both printModeLabels() and the values
// of KotPrintMode.
const char* kKotModeDescriptions[] = {
    "Orders never send a kitchen ticket.",
    "A ticket prints when an order is saved.",
    "A ticket prints from the checkout screen. Plain saves keep items unsent.",
    "A ticket prints on save and from the checkout screen.",
};

}  // namespace

// The type is normalised by kotConnectionType() first; whatever is not network, bluetooth or
// system after that is shown as USB.
QString kitchenConnectionLabel(const QString& connectionType) {
  const QString t = kotConnectionType(connectionType);
  if (t == QStringLiteral("network")) return QStringLiteral("Network");
  if (t == QStringLiteral("bluetooth")) return QStringLiteral("Bluetooth");
  if (t == QStringLiteral("system")) return QStringLiteral("System");
  return QStringLiteral("USB");
}

// Detail line of a destination in the rule editor. Paper width 80, copies "2" and type network
// give "80 mm paper · 2 copies · Network". A record without a paper width gets no line at all, and
// missing or unreadable copies count as 1.
QString kitchenDestinationDetails(const QJsonObject& d) {
  if (!d.contains(QStringLiteral("paperWidth"))) return {};
  const int copies = d.contains(QStringLiteral("copies")) ? kitchenWhole(d.value(QStringLiteral("copies")), 1) : 1;
  return kitchenText(d.value(QStringLiteral("paperWidth"))) + QStringLiteral(" mm paper \u00B7 ") + QString::number(copies) +
         (copies == 1 ? QStringLiteral(" copy") : QStringLiteral(" copies")) + QStringLiteral(" \u00B7 ") +
         kitchenConnectionLabel(d.value(QStringLiteral("connectionType")).toString());
}

// The current time is passed in, so one value can serve all cards of a list. Text that is no ISO
// date, or a value that is no text, reads as "not seen yet".
QString kitchenLastSeen(const QJsonValue& lastSeenAt, const QDateTime& now) {
  const QDateTime seen = QDateTime::fromString(lastSeenAt.toString(), Qt::ISODateWithMs);
  if (!lastSeenAt.isString() || !seen.isValid()) return QStringLiteral("not seen yet");
  // Whole minutes, rounded towards zero: 59 seconds gives 0 and "just now", 90 minutes gives 1
  // hour. A time ahead of the local clock gives zero or less and also reads as "just now".
  const qint64 minutes = seen.toUTC().secsTo(now.toUTC()) / 60;
  if (minutes < 1) return QStringLiteral("last seen just now");
  if (minutes < 60) return QStringLiteral("last seen %1 min ago").arg(minutes);
  const qint64 hours = minutes / 60;
  if (hours < 24) return QStringLiteral("last seen %1 h ago").arg(hours);
  // From 24 hours on the day and month are shown, as in "5/3" for 5 March. The date is taken in
  // local time because it is meant for the reader, while the difference above is taken in UTC.
  const QDate local = seen.toLocalTime().date();
  return QStringLiteral("last seen %1/%2").arg(local.day()).arg(local.month());
}

// Like the two checks after it, returns the error text to show under the field, or empty text when
// the field is fine.
QString kitchenPrinterNameProblem(const QString& name) {
  return name.trimmed().isEmpty() ? QStringLiteral("Enter a printer name") : QString();
}

QString kitchenPrinterAddressProblem(const QString& address) {
  const QString a = address.trimmed();
  if (a.isEmpty() || a.contains(u'/') || a.contains(u' ')) return QStringLiteral("Enter the printer IP address or hostname");
  // The port has its own field; typed into the address it would become part of the host name.
  if (networkAddressHasPort(a)) return QStringLiteral("Enter the port in the Port field");
  return {};
}

// Unreadable text and numbers outside 1 to 65535 get the same hint, since the hint already states
// the range.
QString kitchenPrinterPortProblem(const QString& port) {
  bool ok = false;
  const int p = port.trimmed().toInt(&ok);
  return ok && p >= 1 && p <= 65535 ? QString() : QStringLiteral("1 to 65535");
}

// ---- page ----

KitchenSettingsController::KitchenSettingsController(QObject* parent) : QObject(parent) {
  // The way a test ticket is sent is held as a function and handed to testWork(), so it can be
  // exchanged without touching the printing steps.
  sender_ = [](QByteArray bytes, PrinterDevice device, int port) { return sendKotTicket(bytes, device, port); };
  // The connection is made only if the database is already open at this point; one opened later is
  // not watched by this object.
  if (DB::isOpen())
    connect(&DB::main(), &Box::changed, this, [this](const QString& key) {
      // Pairings, the local printers they point at, and the print mode redraw the card.
      if (key == KotLocalPrinters::bindingsKey() || key == QStringLiteral("printerList") || key == QStringLiteral("kotPrintMode")) emit changed();
    });
}

// The first services object triggers the first load, and started_ makes sure this happens once.
// Replacing the services later only redraws the page and fetches nothing.
void KitchenSettingsController::setServices(AppServices* s) {
  if (services_ == s) return;
  services_ = s;
  emit changed();
  if (services_ && !started_) {
    started_ = true;
    load().detach();
  }
}

// Any value other than "kds" selects "kot". Before the services are set only the section is
// stored, and the first load then uses it; afterwards each real change loads again, because load()
// fetches just the current section.
void KitchenSettingsController::setSection(const QString& s) {
  const QString v = s == QStringLiteral("kds") ? QStringLiteral("kds") : QStringLiteral("kot");
  if (v == section_) return;
  section_ = v;
  emit changed();
  if (started_) load().detach();
}

// Without services or a signed-in staff member nothing is allowed. load() uses the same answer to
// decide which requests to send at all.
bool KitchenSettingsController::allowed(const QString& key) const {
  if (!services_) return false;
  const auto staff = services_->currentStaff();
  return staff && staff->hasPermission(key);
}

// All permissions in one map, so the view can bind to names such as kotManage instead of passing
// permission keys.
QVariantMap KitchenSettingsController::can() const {
  return kitchenRow({{"kotRead", allowed("kot.read")},
              {"kotManage", allowed("kot.manage")},
              {"kotPrint", allowed("kot.print")},
              {"kdsRead", allowed("kds.read")},
              {"kdsManage", allowed("kds.manage")}});
}

// Printers and ticket rules are cut out of the held document on each call. Changing the returned
// list has no effect until saveKot() sends it and stores the reply.
QList<QJsonObject> KitchenSettingsController::printers() const { return kitchenMaps(kotConfig_.value(QStringLiteral("printers"))); }
QList<QJsonObject> KitchenSettingsController::kotRoutes() const { return kitchenMaps(kotConfig_.value(QStringLiteral("routes"))); }

// Fetches the data for the current section and replaces the held data in one step. Parts that were
// not requested, because of the section or a missing permission, keep their earlier content.
Task<void> KitchenSettingsController::load() {
  if (!services_) co_return;
  // Each load takes a new number, and only the load that still holds the latest one may store its
  // result. If the user switches section during load 1, load 2 starts, and load 1 later sees 1
  // against 2 and leaves.
  const quint64 generation = ++loadGeneration_;
  loading_ = true;
  error_.clear();
  emit changed();
  const bool kot = section_ == QStringLiteral("kot") && allowed(QStringLiteral("kot.read"));
  const bool kds = section_ == QStringLiteral("kds") && allowed(QStringLiteral("kds.read"));
  const bool screens = kds && allowed(QStringLiteral("kds.manage"));
  KitchenApi api(services_->transport());
  AppCacheService& cache = services_->api<BillingStores>().cache();
  // All at once; nothing is kept unless every one succeeded.
  Task<QList<POSCategory>> categories = cache.getCategories();
  Task<QList<POSProduct>> products = cache.getProducts();
  // Left empty when the section or the permissions do not call for the request. The same emptiness
  // is tested when awaiting and when storing, which keeps the three places in step.
  std::optional<Task<QJsonValue>> config, stations, routes, devices;
  std::optional<Task<QList<QJsonObject>>> jobs;
  if (kot) {
    config = api.get(QStringLiteral("kot/config"));
    jobs = api.jobs(jobFilter_);
  }
  if (kds) {
    stations = api.get(QStringLiteral("kds/stations"));
    routes = api.get(QStringLiteral("kds/routes"));
  }
  if (screens) devices = api.get(QStringLiteral("kds/devices"));
  std::optional<QString> failure;
  // Keeps the first failure in the order of the awaits below and ignores later ones. A ClientError
  // brings its own message for the user; any other exception gets the general text.
  auto note = [&failure](const std::exception& e) {
    if (failure) return;
    const auto* c = dynamic_cast<const ClientError*>(&e);
    failure = c ? c->message() : QStringLiteral("Unable to update kitchen settings");
  };
  QList<POSCategory> gotCategories;
  QList<POSProduct> gotProducts;
  QJsonValue gotConfig, gotStations, gotRoutes, gotDevices;
  QList<QJsonObject> gotJobs;
  // Each request is awaited in its own try, so one failure does not skip the rest and all of them
  // have finished before anything is stored. TaskAbandoned is passed on because it is not a
  // failure to show.
  try { gotCategories = co_await categories; } catch (const TaskAbandoned&) { throw; } catch (const std::exception& e) { note(e); }
  try { gotProducts = co_await products; } catch (const TaskAbandoned&) { throw; } catch (const std::exception& e) { note(e); }
  try { if (config) gotConfig = co_await *config; } catch (const TaskAbandoned&) { throw; } catch (const std::exception& e) { note(e); }
  try { if (jobs) gotJobs = co_await *jobs; } catch (const TaskAbandoned&) { throw; } catch (const std::exception& e) { note(e); }
  try { if (stations) gotStations = co_await *stations; } catch (const TaskAbandoned&) { throw; } catch (const std::exception& e) { note(e); }
  try { if (routes) gotRoutes = co_await *routes; } catch (const TaskAbandoned&) { throw; } catch (const std::exception& e) { note(e); }
  try { if (devices) gotDevices = co_await *devices; } catch (const TaskAbandoned&) { throw; } catch (const std::exception& e) { note(e); }
  // Leaves loading_ set on purpose: it now belongs to the newer load, which clears it when it
  // ends.
  if (generation != loadGeneration_) co_return;  // a newer load replaced this one
  if (failure) {
    // A failure stores none of the results, so the page keeps showing the data of the last good
    // load along with the error.
    error_ = *failure;
  } else {
    categories_ = gotCategories;
    products_ = gotProducts;
    if (config) kotConfig_ = gotConfig.toObject();
    if (jobs) jobs_ = gotJobs;
    if (stations) stations_ = kitchenMaps(gotStations);
    if (routes) kdsRoutes_ = kitchenMaps(gotRoutes);
    if (devices) screens_ = kitchenMaps(gotDevices);
  }
  loading_ = false;
  emit changed();
}

// Takes the busy flag, so one action runs at a time. After it returns true the caller must go on
// to finish(), which clears the flag; returning in between would block all later actions.
bool KitchenSettingsController::begin() {
  if (busy_ || !services_) return false;
  busy_ = true;
  error_.clear();
  emit changed();
  return true;
}

// Runs the work of an action and turns its exceptions into error_, so the work methods can simply
// throw. The flag is cleared after success and after failure alike, followed by one redraw.
Task<void> KitchenSettingsController::finish(Task<void> work) {
  try {
    co_await work;
  } catch (const TaskAbandoned&) {
    // Passed on before the flag or the view is touched, since the two lines at the end belong to
    // work that ran to its end.
    throw;
  } catch (const ClientError& e) {
    error_ = e.message();
  } catch (const std::exception&) {
    error_ = QStringLiteral("Unable to update kitchen settings");
  }
  busy_ = false;
  emit changed();
}

// Writes the whole ticket document. An absent list means "keep the one held", so changing a rule
// sends the printers along unchanged and the reverse.
Task<void> KitchenSettingsController::saveKot(std::optional<QList<QJsonObject>> printerList,
                                              std::optional<QList<QJsonObject>> routeList) {
  KitchenApi api(services_->transport());
  // The revision is the one this page last read. It goes back with the document so that the server
  // can refuse a save based on outdated content.
  const QJsonObject body{{"revision", kotConfig_.value(QStringLiteral("revision")).toInteger()},
                         {"printers", kitchenArray(printerList ? *printerList : printers())},
                         {"routes", kitchenArray(routeList ? *routeList : kotRoutes())}};
  QJsonValue saved;
  try {
    saved = co_await api.put(QStringLiteral("kot/config"), body);
  } catch (const PosKitchenException& e) {
    // Another terminal saved since this page read the document: nothing was
    // written; the held document stays as read until the user reloads.
    if (e.code() == QStringLiteral("KOT_CONFIG_STALE")) throw PosKitchenException(QString::fromLatin1(kKitchenConfigStale));
    throw;
  }
  // The reply replaces the held document and brings the new revision with it. Without this the
  // next save from this page would carry the old number.
  kotConfig_ = saved.toObject();
  emit changed();
}

// Shows a yes or no question. A dialog that ends without an answer yields an invalid value, which
// converts to false and so counts as no.
Task<bool> KitchenSettingsController::confirm(QString title, QString message, QString action) {
  const QVariantMap props{{QStringLiteral("title"), title},
                          {QStringLiteral("text"), message},
                          {QStringLiteral("yesLabel"), action}};
  const QVariant answer = co_await services_->ui().showDialog(QStringLiteral("ConfirmDialog"), props);
  co_return answer.toBool();
}

// Lets the user choose one of this terminal's printers and returns its name, or nothing when the
// dialog was dismissed. The picker is a child of this controller, so the guard covers the case
// that it was already destroyed when the dialog returns.
Task<std::optional<QString>> KitchenSettingsController::pickLocalPrinter() {
  auto* picker = new PrinterPickerController(false, this);
  QPointer<PrinterPickerController> guard(picker);
  const QVariantMap props{{QStringLiteral("controller"), QVariant::fromValue<QObject*>(picker)}};
  const QVariant chosen = co_await services_->ui().showDialog(QStringLiteral("PrinterPickerDialog"), props);
  if (guard) guard->deleteLater();
  if (!chosen.isValid() || chosen.toString().isEmpty()) co_return std::nullopt;
  co_return chosen.toString();
}

// ---- printers ----

bool KitchenSettingsController::paired(const QJsonObject& printer) const {
  // Two things must hold: the kitchen printer is bound to a local name, and that name still
  // resolves to a device. A binding whose local printer has since been removed therefore counts as
  // not paired.
  const QString local = KotLocalPrinters::bindings().value(printer.value(QStringLiteral("id")).toString()).toString();
  if (local.isEmpty()) return false;
  return PrintConfigs::getPrinterDeviceByName(local).has_value();
}

// One paired printer is enough for this setup step. routesAttention() builds on it to point the
// user at the rules next.
bool KitchenSettingsController::printersDone() const {
  for (const auto& p : printers())
    if (paired(p)) return true;
  return false;
}

// Builds the printer cards from the shared document and this terminal's bindings. paired and
// hasBinding are both passed on because they can differ: a binding to a printer that no longer
// exists gives hasBinding true and paired false.
QVariantList KitchenSettingsController::printerCards() const {
  QVariantList out;
  const QVariantMap bindings = KotLocalPrinters::bindings();
  for (const auto& p : printers()) {
    const QString id = p.value(QStringLiteral("id")).toString();
    const bool isPaired = paired(p);
    QString status = QStringLiteral("Not paired"), tone = QStringLiteral("warning");
    // Tested before the pairing, so a disabled printer reads "Disabled" even when it is paired.
    // Only an exact false disables it; a missing value counts as enabled.
    if (p.value(QStringLiteral("isActive")) == QJsonValue(false)) {
      status = QStringLiteral("Disabled");
      tone = QStringLiteral("neutral");
    } else if (isPaired) {
      status = QStringLiteral("Connected");
      tone = QStringLiteral("good");
    }
    const int copies = kitchenWhole(p.value(QStringLiteral("copies")), 1);
    QStringList parts{kitchenText(p.value(QStringLiteral("paperWidth"))) + QStringLiteral(" mm paper"),
                      QString::number(copies) + (copies == 1 ? QStringLiteral(" copy") : QStringLiteral(" copies")),
                      kitchenConnectionLabel(p.value(QStringLiteral("connectionType")).toString())};
    const QString local = bindings.value(id).toString();
    // The local name is added only when it differs from the kitchen name. "Grill" bound to
    // "Epson-2" shows "on Epson-2", while "Grill" bound to "Grill" shows nothing extra.
    if (isPaired && local != p.value(QStringLiteral("name")).toString()) parts.append(QStringLiteral("on ") + local);
    out.append(kitchenRow({{"id", id},
                    {"name", kitchenText(p.value(QStringLiteral("name")))},
                    {"status", status},
                    {"tone", tone},
                    {"detail", parts.join(QStringLiteral(" \u00B7 "))},
                    {"paired", isPaired},
                    {"hasBinding", bindings.contains(id)}}));
  }
  return out;
}

// Called with the form's current texts and returns one message per field, empty where the field is
// fine. Address and port are checked only for a network printer, as the others are not reached
// through them.
QVariantMap KitchenSettingsController::printerFormProblems(const QString& name, const QString& address,
                                                           const QString& port, bool network) const {
  QVariantMap m;
  m.insert(QStringLiteral("name"), kitchenPrinterNameProblem(name));
  m.insert(QStringLiteral("address"), network ? kitchenPrinterAddressProblem(address) : QString());
  m.insert(QStringLiteral("port"), network ? kitchenPrinterPortProblem(port) : QString());
  return m;
}

// The index comes from the view and may be older than the list, so it is tested against the
// current size before the task starts.
void KitchenSettingsController::editPrinter(int index) {
  if (index >= 0 && index < printers().size()) printerTask(index).detach();
}

// Adds a printer when no index is given and edits one otherwise. Adding starts with the choice of
// a local printer, whose details fill the form and which printerWork() binds after the save.
Task<void> KitchenSettingsController::printerTask(std::optional<int> index) {
  if (!services_ || busy_) co_return;
  std::optional<QJsonObject> existing;
  if (index) existing = printers().value(*index);
  std::optional<QString> localName;
  QVariantMap local;
  if (!existing) {
    localName = co_await pickLocalPrinter();
    if (!localName) co_return;
    local = PrintConfigs::getPrinterDetails(*localName).value_or(QVariantMap{});
  }
  const QJsonObject record = existing.value_or(QJsonObject{});
  // An existing record decides its own connection type; the local printer's type is used only when
  // the record has none, which is the normal case for a new printer.
  const QString type = kotConnectionType(record.contains(QStringLiteral("connectionType")) ? record.value(QStringLiteral("connectionType")).toString()
                                                                            : local.value("connectionType").toString());
  const QString name = record.contains(QStringLiteral("name")) ? kitchenText(record.value(QStringLiteral("name"))) : localName.value_or(QString());
  // A stored address that is blank counts as missing here, so the form offers the address of the
  // local printer instead.
  const QString address = record.contains(QStringLiteral("address")) && !kitchenText(record.value(QStringLiteral("address"))).isEmpty()
                              ? kitchenText(record.value(QStringLiteral("address")))
                              : local.value("address").toString();
  const QString port = record.contains(QStringLiteral("port")) ? kitchenText(record.value(QStringLiteral("port"))) : QStringLiteral("9100");
  const QVariantMap props{
      {QStringLiteral("controller"), QVariant::fromValue<QObject*>(this)},
      {QStringLiteral("title"), existing ? QStringLiteral("Edit kitchen printer") : QStringLiteral("Add kitchen printer")},
      {QStringLiteral("name"), name},
      {QStringLiteral("address"), address},
      {QStringLiteral("port"), port},
      {QStringLiteral("network"), type == QStringLiteral("network")},
      {QStringLiteral("paperWidth"), record.value(QStringLiteral("paperWidth")).toInt() == 58 ? 58 : 80},
      {QStringLiteral("copies"), std::clamp(kitchenWhole(record.value(QStringLiteral("copies")), 1), 1, 10)},
      {QStringLiteral("printerEnabled"), record.value(QStringLiteral("isActive")) != QJsonValue(false)}};
  const QVariant answer = co_await services_->ui().showDialog(QStringLiteral("KitchenPrinterDialog"), props);
  if (answer.typeId() != QMetaType::QVariantMap) co_return;
  const QVariantMap form = answer.toMap();
  // Starts from the stored record and overwrites only the fields of the form, so fields this page
  // does not know survive the save.
  QJsonObject out = record;
  // The old id is kept for an edit so that printerWork() replaces the entry instead of adding a
  // second one.
  out.insert("id", existing ? record.value(QStringLiteral("id")) : QJsonValue(uuid()));
  out.insert("name", form.value("name").toString().trimmed());
  // Only two widths are stored: 58 stays 58 and any other value becomes 80. Copies are forced into
  // 1 to 10 on the next line, so 0 becomes 1 and 25 becomes 10.
  out.insert("paperWidth", form.value("paperWidth").toInt() == 58 ? 58 : 80);
  out.insert("copies", std::clamp(form.value("copies").toInt(), 1, 10));
  out.insert("isActive", form.value("enabled").toBool());
  if (!existing) out.insert("connectionType", type);
  QString outAddress = record.contains(QStringLiteral("address")) ? kitchenText(record.value(QStringLiteral("address"))) : local.value("address").toString();
  // The form's address counts only for a network printer. For other types the stored or local
  // address is carried over, whatever the form returned.
  if (type == QStringLiteral("network")) outAddress = form.value("address").toString().trimmed();
  out.insert("address", outAddress);
  // An unreadable, zero or negative port falls back to 9100, the same value the form shows for a
  // new printer.
  out.insert("port", form.value("port").toString().trimmed().toInt() > 0 ? form.value("port").toString().trimmed().toInt()
                                                                         : 9100);
  // The busy test at the top is not enough, because another action may have started while the
  // dialogs were open. The flag is taken only now, so an open dialog does not hold up other
  // actions.
  if (!begin()) co_return;
  co_await finish(printerWork(out, localName));
}

void KitchenSettingsController::pairPrinter(int index) {
  if (index >= 0 && index < printers().size()) pairTask(index).detach();
}

// Binds an existing kitchen printer to a printer of this terminal. The record is copied before the
// dialog opens, so a reload in the meantime cannot move the index to a different printer.
Task<void> KitchenSettingsController::pairTask(int index) {
  if (!services_ || busy_) co_return;
  const QJsonObject printer = printers().value(index);
  const std::optional<QString> localName = co_await pickLocalPrinter();
  // The order of the two tests matters: on a dismissed dialog begin() is not reached, so the busy
  // flag is not left set.
  if (!localName || !begin()) co_return;
  const QVariantMap local = PrintConfigs::getPrinterDetails(*localName).value_or(QVariantMap{});
  co_await finish(pairWork(printer, *localName, local.value("connectionType").toString()));
}

// Changes only this terminal's own bindings. No request is sent, so it needs neither begin() nor a
// task, and the kitchen document stays as it is.
void KitchenSettingsController::unpairPrinter(int index) {
  if (busy_ || index < 0 || index >= printers().size()) return;
  KotLocalPrinters::bind(printers().value(index).value(QStringLiteral("id")).toString(), std::nullopt);
  emit changed();
}

void KitchenSettingsController::testPrinter(int index) {
  if (index >= 0 && index < printers().size()) testTask(index).detach();
}

// Takes the busy flag first, since no question is asked beforehand. The copied record and the send
// function are passed to testWork(), which reports problems by throwing.
Task<void> KitchenSettingsController::testTask(int index) {
  if (!begin()) co_return;
  const QJsonObject printer = printers().value(index);
  co_await finish(testWork(printer, sender_));
}

// Categories that still carry a printer name of their own. Those without an id or with a blank
// name are left out; the name is returned untrimmed and importWork() trims it.
QList<QPair<QJsonObject, QString>> KitchenSettingsController::legacyCategories() const {
  QList<QPair<QJsonObject, QString>> out;
  for (const auto& c : categories_) {
    if (!c.id || !c.printer || c.printer->trimmed().isEmpty()) continue;
    out.append({QJsonObject{{"id", *c.id}, {"name", c.name}}, *c.printer});
  }
  return out;
}

// Lines for the import question, such as "Drinks → Bar". Once one ticket rule exists the list is
// empty, which also makes importTask() stop, so the import is offered only for an empty rule list.
QStringList KitchenSettingsController::importLines() const {
  QStringList lines;
  if (!kotRoutes().isEmpty()) return lines;
  for (const auto& [category, printer] : legacyCategories())
    lines.append(category.value(QStringLiteral("name")).toString() + QStringLiteral(" \u2192 ") + printer);
  return lines;
}

// Shows the user the exact lines first. importWork() then reads the categories afresh instead of
// parsing these lines.
Task<void> KitchenSettingsController::importTask() {
  if (!services_ || busy_) co_return;
  const QStringList lines = importLines();
  if (lines.isEmpty()) co_return;
  const bool yes = co_await confirm(QStringLiteral("Import existing category printers?"), lines.join(u'\n'),
                                    QStringLiteral("Import as rules"));
  if (!yes || !begin()) co_return;
  co_await finish(importWork());
}

// ---- rules ----

QString KitchenSettingsController::scopeLabel(const QJsonObject& rule) const {
  // Describes what a rule covers, the product first and then the categories, the same order in
  // which the editor derives a missing scope. Ids that match no loaded product or category are
  // shown as they are.
  const QString productId = kitchenText(rule.value(QStringLiteral("productId")));
  if (!productId.isEmpty()) {
    for (const auto& p : products_)
      if (p.id == productId) return QStringLiteral("Product: ") + p.name;
    return QStringLiteral("Product: ") + productId;
  }
  const QStringList ids = kitchenCategorySet(rule);
  if (ids.isEmpty()) return QStringLiteral("All products");
  QStringList names;
  for (const auto& id : ids) {
    QString name = id;
    for (const auto& c : categories_)
      if (c.id == id) name = c.name;
    names.append(name);
  }
  return QStringLiteral("Categories: ") + names.join(QStringLiteral(", "));
}

// One row per rule of the current section. The rows keep the order of the held list, because
// editRoute() and removeRoute() use the row's position as the index into it.
QVariantList KitchenSettingsController::routeRows() const {
  QVariantList out;
  const bool kot = section_ == QStringLiteral("kot");
  const QList<QJsonObject> rules = kot ? kotRoutes() : kdsRoutes_;
  const QList<QJsonObject> destinations = kot ? printers() : stations_;
  // A rule may still point to a printer or station that has been removed. It is labelled "Missing
  // destination" so that the user notices it, instead of an empty space.
  auto nameOf = [&](const QString& id) {
    for (const auto& d : destinations)
      if (kitchenText(d.value(QStringLiteral("id"))) == id) return kitchenText(d.value(QStringLiteral("name")));
    return QStringLiteral("Missing destination");
  };
  for (const auto& r : rules) {
    const QString scope = scopeLabel(r);
    QString title = scope;
    if (kot && !kitchenText(r.value(QStringLiteral("name"))).isEmpty()) title = kitchenText(r.value(QStringLiteral("name")));
    QString where;
    if (r.value(QStringLiteral("excluded")).toBool()) {
      where = QStringLiteral("No tickets");
    } else if (kot) {
      QStringList names;
      for (const auto& id : r.value(QStringLiteral("printerIds")).toArray()) names.append(nameOf(kitchenText(id)));
      where = names.join(QStringLiteral(", "));
    } else {
      where = nameOf(kitchenText(r.value(QStringLiteral("stationId"))));
    }
    const int priority = r.contains(QStringLiteral("priority")) ? kitchenWhole(r.value(QStringLiteral("priority")), 100) : 100;
    // Ticket rules have a name as title, so the scope moves into the subtitle: "Categories: Drinks
    // · Bar · Priority 100". Station rules already show the scope as title and get "Bar · Priority
    // 100".
    const QString subtitle =
        (kot ? scope + QStringLiteral(" \u00B7 ") : QString()) + where + QStringLiteral(" \u00B7 Priority ") +
        QString::number(priority);
    QString badge, tone;
    // Disabled is tested first, so a rule that is both disabled and excluded shows "Disabled".
    if (r.value(QStringLiteral("isActive")) == QJsonValue(false)) {
      badge = QStringLiteral("Disabled");
      tone = QStringLiteral("muted");
    } else if (r.value(QStringLiteral("excluded")).toBool()) {
      badge = QStringLiteral("Excluded");
      tone = QStringLiteral("warning");
    }
    out.append(kitchenRow({{"id", kitchenText(r.value(QStringLiteral("id")))}, {"title", title}, {"subtitle", subtitle}, {"badge", badge}, {"tone", tone}}));
  }
  return out;
}

bool KitchenSettingsController::routesDone() const {
  return section_ == QStringLiteral("kot") ? !kotRoutes().isEmpty() : !kdsRoutes_.isEmpty();
}

// The rules step asks for attention only when it is the next one to do: no rule exists yet, but
// there is a paired printer, or for screens at least one station.
bool KitchenSettingsController::routesAttention() const {
  if (routesDone()) return false;
  return section_ == QStringLiteral("kot") ? printersDone() : !stations_.isEmpty();
}

// The target for a rule that sends everything. For tickets this is the first printer paired with
// this terminal, else the first one; for screens the first active station, else the first. Empty
// lists give no destination.
std::optional<QJsonObject> KitchenSettingsController::defaultDestination() const {
  if (section_ == QStringLiteral("kot")) {
    for (const auto& p : printers())
      if (paired(p)) return p;
    if (!printers().isEmpty()) return printers().first();
    return std::nullopt;
  }
  for (const auto& s : stations_)
    if (s.value(QStringLiteral("isActive")) != QJsonValue(false)) return s;
  if (!stations_.isEmpty()) return stations_.first();
  return std::nullopt;
}

QString KitchenSettingsController::defaultDestinationName() const {
  const auto d = defaultDestination();
  return d ? kitchenText(d->value(QStringLiteral("name"))) : QString();
}

// Names the next step in setting up ticket printing, in the order add a printer, pair it, add a
// rule. When a printer is paired and a rule exists the map is empty and there is nothing to show.
QVariantMap KitchenSettingsController::banner() const {
  const QList<QJsonObject> list = printers();
  // Each banner asks for what the person reading it can do; one who may not
  // (a cashier) is told who can, not given a task with no button for it.
  if (list.isEmpty()) {
    const bool manage = allowed("kot.manage");
    return kitchenRow({{"text", manage ? QStringLiteral(" Add a kitchen printer to start printing tickets.")
                                       : QStringLiteral(" No kitchen printer is set up. Ask a manager to add one.")},
                       {"button", manage ? QStringLiteral("Add printer") : QString()},
                       {"action", QStringLiteral("add")}});
  }
  // One paired printer is enough to pass this step, whatever the state of the others.
  std::optional<QJsonObject> firstPaired;
  for (const auto& p : list)
    if (paired(p)) {
      firstPaired = p;
      break;
    }
  if (firstPaired) {
    if (!kotRoutes().isEmpty()) return {};
    return kitchenRow({{"text", allowed("kot.manage")
                                    ? QStringLiteral(" Your printer is connected, but no rule tells it what to print.")
                                    : QStringLiteral(" Your printer is connected, but no rule tells it what to print. "
                                                     "Ask a manager to add one.")},
                {"button", allowed("kot.manage") ? QStringLiteral("Send all items to ") + kitchenText(firstPaired->value(QStringLiteral("name")))
                                                 : QString()},
                {"action", QStringLiteral("sendAll")}});
  }
  // The button names the first printer of the list, and bannerAction() pairs index 0, so text and
  // effect must keep meaning the same entry.
  return kitchenRow({{"text", allowed("kot.print")
                                  ? QStringLiteral(" Pair a kitchen printer with this POS so it can print.")
                                  : QStringLiteral(" The kitchen printer is not paired with this POS. Ask a manager to "
                                                   "pair it.")},
              {"button", allowed("kot.print") ? QStringLiteral("Pair ") + kitchenText(list.first().value(QStringLiteral("name"))) : QString()},
              {"action", QStringLiteral("pair")}});
}

// Works out the banner again at the moment of the click, so the action fits the current state. An
// empty banner has no action and nothing happens.
void KitchenSettingsController::bannerAction() {
  const QString action = banner().value("action").toString();
  if (action == QStringLiteral("add")) addPrinter();
  else if (action == QStringLiteral("sendAll")) sendAllToDefault();
  else if (action == QStringLiteral("pair")) pairPrinter(0);
}

// Checks the index against the list of the current section, since the two sections keep their
// rules in separate lists.
void KitchenSettingsController::editRoute(int index) {
  const int size = section_ == QStringLiteral("kot") ? kotRoutes().size() : kdsRoutes_.size();
  if (index >= 0 && index < size) routeTask(index).detach();
}

void KitchenSettingsController::removeRoute(int index) {
  const int size = section_ == QStringLiteral("kot") ? kotRoutes().size() : kdsRoutes_.size();
  if (index >= 0 && index < size) removeRouteTask(index).detach();
}

// Fetches the list again after a change, so the page shows what the server stored. Exceptions pass
// through to finish().
Task<void> KitchenSettingsController::reloadKdsRoutes() {
  KitchenApi api(services_->transport());
  kdsRoutes_ = kitchenMaps(co_await api.get(QStringLiteral("kds/routes")));
  emit changed();
}

// Section and rule are copied before the question is shown. Switching the section or reloading
// while the dialog is open therefore does not change which rule is removed.
Task<void> KitchenSettingsController::removeRouteTask(int index) {
  if (!services_ || busy_) co_return;
  const bool kot = section_ == QStringLiteral("kot");
  const QJsonObject rule = kot ? kotRoutes().value(index) : kdsRoutes_.value(index);
  const bool yes = co_await confirm(QStringLiteral("Remove kitchen rule?"),
                                    QStringLiteral("These items will follow the next matching rule."),
                                    QStringLiteral("Remove rule"));
  if (!yes || !begin()) co_return;
  co_await finish(removeRouteWork(kot, rule));
}

// Asks no question, because it only adds a rule and the button already names the destination.
// Without a destination it ends before the busy flag is taken.
Task<void> KitchenSettingsController::sendAllTask() {
  if (!services_ || busy_) co_return;
  const auto destination = defaultDestination();
  if (!destination || !begin()) co_return;
  co_await finish(sendAllWork(*destination));
}

// Opens the rule editor for a new rule or for the one at the index. The editor works on its own
// copies and returns a finished body, so nothing here changes before the save.
Task<void> KitchenSettingsController::routeTask(std::optional<int> index) {
  if (!services_ || busy_) co_return;
  const bool kot = section_ == QStringLiteral("kot");
  std::optional<QJsonObject> rule;
  if (index) rule = kot ? kotRoutes().value(*index) : kdsRoutes_.value(*index);
  const QList<QJsonObject> destinations = kot ? printers() : stations_;
  auto* editor = new KitchenRouteEditor(services_->ui(), kot, destinations, categories_, products_, rule, this);
  QPointer<KitchenRouteEditor> guard(editor);
  const QVariantMap props{{QStringLiteral("controller"), QVariant::fromValue<QObject*>(editor)}};
  const QVariant answer = co_await services_->ui().showDialog(QStringLiteral("KitchenRouteDialog"), props);
  if (guard) guard->deleteLater();
  // A dismissed dialog does not answer with a map, so it ends here without taking the busy flag.
  if (answer.typeId() != QMetaType::QVariantMap || !begin()) co_return;
  co_await finish(routeWork(kot, rule, QJsonObject::fromVariantMap(answer.toMap())));
}

// ---- jobs ----

QVariantList KitchenSettingsController::jobRows() const {
  // One row per print job, in the order of jobs_, which recoverTask() and resolveTask() index
  // into.
  QVariantList out;
  const bool canPrint = allowed("kot.print");
  for (const auto& j : jobs_) {
    QString number = kitchenText(j.value(QStringLiteral("ticket")).toObject().value(QStringLiteral("orderNumber")));
    // A job whose ticket has no order number is shown by its own id, so the title is never just
    // "Order".
    if (number.isEmpty()) number = kitchenText(j.value(QStringLiteral("id")));
    QStringList lines;
    const QString printer = kitchenText(j.value(QStringLiteral("printer")).toObject().value(QStringLiteral("name")));
    if (!printer.isEmpty()) lines.append(printer);
    const QString err = kitchenText(j.value(QStringLiteral("error")));
    if (!err.isEmpty()) lines.append(err);
    const auto [badge, tone] = kitchenStatusBadge(j.value(QStringLiteral("status")));
    const QString status = j.value(QStringLiteral("status")).toString();
    QString action;
    // The action follows the status: failed can be retried, unknown must be settled by a person,
    // and printed can be copied. Other statuses offer nothing, and neither does any job for staff
    // without the print permission.
    if (canPrint) {
      if (status == QStringLiteral("failed")) action = QStringLiteral("retry");
      else if (status == QStringLiteral("unknown")) action = QStringLiteral("resolve");
      else if (status == QStringLiteral("printed")) action = QStringLiteral("copy");
    }
    out.append(kitchenRow({{"id", kitchenText(j.value(QStringLiteral("id")))},
                    {"title", QStringLiteral("Order ") + number + QStringLiteral(" \u00B7 ") + kitchenKindLabel(j.value(QStringLiteral("kind")))},
                    {"subtitle", lines.join(u'\n')},
                    {"badge", badge},
                    {"tone", tone},
                    {"action", action}}));
  }
  return out;
}

// Ignored while a load is running, because load() also writes jobs_, using the filter it started
// with, and could replace the newly filtered list with the old one.
Task<void> KitchenSettingsController::filterTask(QString filter) {
  if (filter == jobFilter_ || loading_ || !begin()) co_return;
  co_await finish(filterWork(filter));
}

// Handles both a retry and a marked copy, which ask the same question because either can put a
// second ticket in the kitchen. The copy flag selects the label here and the request in
// recoverWork().
Task<void> KitchenSettingsController::recoverTask(int index, bool copy) {
  if (!services_ || busy_ || index < 0 || index >= jobs_.size()) co_return;
  // The id is read before the question, since jobs_ may have been replaced by the time the user
  // answers.
  const QString jobId = kitchenText(jobs_[index].value(QStringLiteral("id")));
  const QString label = copy ? QStringLiteral("Print marked copy") : QStringLiteral("Retry printing");
  const bool yes = co_await confirm(
      label + u'?',
      QStringLiteral("Check the kitchen first. A previous attempt may already have printed. This action can produce "
                     "another ticket."),
      label);
  if (!yes || !begin()) co_return;
  co_await finish(recoverWork(jobId, copy));
}

// Settles a job whose outcome is unknown without printing again. As with a retry, the id is kept
// from before the dialog.
Task<void> KitchenSettingsController::resolveTask(int index) {
  if (!services_ || busy_ || index < 0 || index >= jobs_.size()) co_return;
  const QString jobId = kitchenText(jobs_[index].value(QStringLiteral("id")));
  const bool yes = co_await confirm(
      QStringLiteral("Mark this ticket already printed?"),
      QStringLiteral("Confirm that this ticket is physically present in the kitchen. No new copy will be printed."),
      QStringLiteral("Mark already printed"));
  if (!yes || !begin()) co_return;
  co_await finish(resolveWork(jobId));
}

// ---- stations and screens ----

QVariantList KitchenSettingsController::stationRows() const {
  // A station without an isActive value counts as active; only an exact false turns it off.
  // toggleStationWork() follows the same reading.
  QVariantList out;
  for (const auto& s : stations_)
    out.append(kitchenRow({{"id", kitchenText(s.value(QStringLiteral("id")))},
                    {"name", kitchenText(s.value(QStringLiteral("name")))},
                    {"active", s.value(QStringLiteral("isActive")) != QJsonValue(false)}}));
  return out;
}

// Fetches the stations alone. The screen cards draw their choices from stations_, so the signal
// refreshes them as well.
Task<void> KitchenSettingsController::reloadStations() {
  stations_ = kitchenMaps(co_await KitchenApi(services_->transport()).get(QStringLiteral("kds/stations")));
  emit changed();
}

Task<void> KitchenSettingsController::reloadScreens() {
  screens_ = kitchenMaps(co_await KitchenApi(services_->transport()).get(QStringLiteral("kds/devices")));
  emit changed();
}

// A negative index adds a station and any other renames one. An index past the end, after the list
// has become shorter, ends here.
Task<void> KitchenSettingsController::stationTask(int index) {
  if (!services_ || busy_) co_return;
  std::optional<QJsonObject> existing;
  if (index >= 0) {
    if (index >= stations_.size()) co_return;
    existing = stations_[index];
  }
  const QVariantMap props{
      {QStringLiteral("owner"), QVariant::fromValue<QObject*>(this)},
      {QStringLiteral("title"), existing ? QStringLiteral("Rename kitchen station") : QStringLiteral("Add kitchen station")},
      {QStringLiteral("label"), QStringLiteral("Station name")},
      {QStringLiteral("value"), existing ? kitchenText(existing->value(QStringLiteral("name"))) : QString()},
      {QStringLiteral("saveLabel"), QStringLiteral("Save station")},
      {QStringLiteral("emptyError"), QStringLiteral("Enter a station name")}};
  const QVariant answer = co_await services_->ui().showDialog(QStringLiteral("KitchenNameDialog"), props);
  const QString name = answer.toString().trimmed();
  // Blank input and a dismissed dialog both arrive as empty text, and both leave the station
  // unchanged.
  if (name.isEmpty() || !begin()) co_return;
  co_await finish(stationWork(existing, name));
}

// The index is tested before begin(), so a bad one does not leave the busy flag set. No services
// test is needed here because begin() includes it.
Task<void> KitchenSettingsController::toggleStationTask(int index) {
  if (index < 0 || index >= stations_.size() || !begin()) co_return;
  const QJsonObject station = stations_[index];
  co_await finish(toggleStationWork(station));
}

// Builds the cards for screens that are still paired, each with the stations it can be given. The
// time is read once, so all cards measure "last seen" from the same moment.
QVariantList KitchenSettingsController::screenCards() const {
  QVariantList out;
  const QDateTime now = services_ ? services_->clock().now() : QDateTime::currentDateTime();
  // Counts skipped screens too, so each card carries its true position in screens_. With the first
  // of two screens revoked, the single card has index 1, which is what the rename, station and
  // unpair actions expect.
  int index = -1;
  for (const auto& d : screens_) {
    ++index;
    const QJsonValue revoked = d.value(QStringLiteral("revokedAt"));
    if (!revoked.isUndefined() && !revoked.isNull()) continue;
    const QString own = kitchenText(d.value(QStringLiteral("stationId")));
    QVariantList options;
    int current = -1;
    for (const auto& s : stations_) {
      const QString id = kitchenText(s.value(QStringLiteral("id")));
      // Inactive stations are not offered, except the one the screen already uses; without that
      // exception its current choice would vanish from the list.
      if (s.value(QStringLiteral("isActive")) == QJsonValue(false) && id != own) continue;
      // Position within the offered options and not within stations_, because inactive ones may
      // have been skipped. It stays -1 when the screen has no station or its station is gone.
      if (id == own && !own.isEmpty()) current = options.size();
      options.append(kitchenRow({{"id", id}, {"name", kitchenText(s.value(QStringLiteral("name")))}}));
    }
    out.append(kitchenRow({{"index", index},
                    {"id", kitchenText(d.value(QStringLiteral("id")))},
                    {"name", kitchenText(d.value(QStringLiteral("name")))},
                    {"online", d.value(QStringLiteral("online")).toBool()},
                    {"seen", QStringLiteral("Paired \u00B7 ") + kitchenLastSeen(d.value(QStringLiteral("lastSeenAt")), now)},
                    {"options", options},
                    {"current", current}}));
  }
  return out;
}

// The step is done once a screen that is not revoked has a station. A revoked date that is missing
// or null means the screen is still paired.
bool KitchenSettingsController::screensDone() const {
  for (const auto& d : screens_) {
    const QJsonValue revoked = d.value(QStringLiteral("revokedAt"));
    if ((revoked.isUndefined() || revoked.isNull()) && !kitchenText(d.value(QStringLiteral("stationId"))).isEmpty()) return true;
  }
  return false;
}

// Last step of the screen setup: it asks for attention only after there are both stations and
// rules, so the user is led through the steps in order.
bool KitchenSettingsController::screensAttention() const {
  return !screensDone() && !stations_.isEmpty() && !kdsRoutes_.isEmpty();
}

// Choosing the station the screen already has sends nothing, so a view that reports its initial
// value causes no request.
void KitchenSettingsController::chooseScreenStation(int index, const QString& stationId) {
  if (index < 0 || index >= screens_.size()) return;
  if (kitchenText(screens_[index].value(QStringLiteral("stationId"))) == stationId) return;
  updateScreenTask(index, QJsonObject{{"stationId", stationId}}).detach();
}

// Takes a set of changed fields, so the station choice and the renaming share one path. Only these
// fields are sent.
Task<void> KitchenSettingsController::updateScreenTask(int index, QJsonObject changes) {
  if (index < 0 || index >= screens_.size() || !begin()) co_return;
  const QString id = kitchenText(screens_[index].value(QStringLiteral("id")));
  co_await finish(updateScreenWork(id, changes));
}

// Blank text ends the task without a change. The busy flag is not taken here: updateScreenTask()
// calls begin() itself, and a second begin() would return false and drop the rename.
Task<void> KitchenSettingsController::renameScreenTask(int index) {
  if (!services_ || busy_ || index < 0 || index >= screens_.size()) co_return;
  const QVariantMap props{{QStringLiteral("owner"), QVariant::fromValue<QObject*>(this)},
                          {QStringLiteral("title"), QStringLiteral("Rename Screen")},
                          {QStringLiteral("label"), QStringLiteral("Screen name")},
                          {QStringLiteral("value"), kitchenText(screens_[index].value(QStringLiteral("name")))},
                          {QStringLiteral("saveLabel"), QStringLiteral("Save")},
                          {QStringLiteral("maxLength"), 120}};
  const QVariant answer = co_await services_->ui().showDialog(QStringLiteral("KitchenNameDialog"), props);
  const QString name = answer.toString().trimmed();
  if (name.isEmpty()) co_return;
  const QJsonObject changes{{"name", name}};
  co_await updateScreenTask(index, changes);
}

// The screen's id is copied before the question, so the answer applies to the screen the user saw
// even if the list changes meanwhile.
Task<void> KitchenSettingsController::unpairScreenTask(int index) {
  if (!services_ || busy_ || index < 0 || index >= screens_.size()) co_return;
  const QString id = kitchenText(screens_[index].value(QStringLiteral("id")));
  const bool yes = co_await confirm(QStringLiteral("Unpair kitchen screen?"),
                                    QStringLiteral("This screen stops showing tickets until you pair it again."),
                                    QStringLiteral("Unpair"));
  if (!yes || !begin()) co_return;
  co_await finish(unpairScreenWork(id));
}

// Needs at least one station, since a paired screen without any could not be given tickets to
// show. The pairing object runs the whole exchange, and this task only shows it and cleans up.
Task<void> KitchenSettingsController::pairDisplayTask() {
  if (!services_ || busy_ || stations_.isEmpty()) co_return;
  auto* pairing = new KdsPairController(*services_, this);
  QPointer<KdsPairController> guard(pairing);
  const QVariantMap props{{QStringLiteral("controller"), QVariant::fromValue<QObject*>(pairing)}};
  (void)co_await services_->ui().showDialog(QStringLiteral("KdsPairDialog"), props);
  // closed() comes first because deleteLater() takes effect only when control returns to the event
  // loop. Until then the timer would go on polling.
  if (guard) {
    guard->closed();
    guard->deleteLater();
  }
  // Whatever the dialog answered, the list shows the server's screens.
  if (!begin()) co_return;
  co_await finish(reloadScreens());
}

// ---- print mode ----

int KitchenSettingsController::printMode() const { return DB::isOpen() ? int(MainDB::kotPrintMode()) : 3; }

// The position in this list is the mode number passed to setPrintMode(), so entries may not be
// reordered on their own.
QStringList KitchenSettingsController::printModeLabels() const {
  return {QStringLiteral("None"), QStringLiteral("Save only"), QStringLiteral("Checkout only"),
          QStringLiteral("Save or checkout")};
}

// The bounds test protects the array access in case the stored mode lies outside 0 to 3; the
// description is then empty.
QString KitchenSettingsController::printModeDescription() const {
  const int m = printMode();
  return m >= 0 && m < 4 ? QString::fromLatin1(kKotModeDescriptions[m]) : QString();
}

// Stored on this terminal without a request. No signal is emitted here, as the page redraws
// through the constructor's listener on the kotPrintMode key.
void KitchenSettingsController::setPrintMode(int index) {
  if (index < 0 || index > 3 || !DB::isOpen()) return;
  MainDB::setKotPrintMode(KotPrintMode(index));
}

// ---- the work of the actions, inside the busy runner ----

Task<void> KitchenSettingsController::routeWork(bool kot, std::optional<QJsonObject> rule, QJsonObject body) {
  // The edited rule is removed by id and appended, so it ends up last in the list. The id of a new
  // rule matches none, and the same lines simply add it.
  if (kot) {
    QList<QJsonObject> rules;
    for (const auto& r : kotRoutes())
      if (r.value(QStringLiteral("id")) != body.value(QStringLiteral("id"))) rules.append(r);
    rules.append(body);
    co_await saveKot(std::nullopt, rules);
    co_return;
  }
  KitchenApi api(services_->transport());
  // A station rule's body holds no id, so the id of the original rule goes into the path. Without
  // an original rule it is created by a post.
  if (rule) {
    const QString path = kitchenPath(QStringLiteral("kds"), QStringLiteral("routes"), kitchenText(rule->value(QStringLiteral("id"))));
    co_await api.put(path, body);
  } else {
    co_await api.post(QStringLiteral("kds/routes"), body);
  }
  co_await reloadKdsRoutes();
}

// Replaces the printer with the same id or adds a new one, then saves the document with the rules
// unchanged.
Task<void> KitchenSettingsController::printerWork(QJsonObject out, std::optional<QString> localName) {
    QList<QJsonObject> list;
    for (const auto& p : this->printers())
      if (p.value(QStringLiteral("id")) != out.value(QStringLiteral("id"))) list.append(p);
    list.append(out);
    co_await this->saveKot(list, std::nullopt);
    // The binding is made only after the save succeeded, since saveKot() throws otherwise. A
    // refused save thus leaves no binding for a printer the server does not have. For an edit no
    // name is given and the binding stays.
    if (localName) KotLocalPrinters::bind(out.value(QStringLiteral("id")).toString(), *localName);
  }

// A network kitchen printer may be paired only with a local network printer. The reverse is
// allowed: a USB record can be bound to a network printer.
Task<void> KitchenSettingsController::pairWork(QJsonObject printer, QString localName, QString localType) {
    if (printer.value(QStringLiteral("connectionType")).toString() == QStringLiteral("network") && kotConnectionType(localType) != QStringLiteral("network"))
      throw ClientError(QStringLiteral("Pair a network printer for this kitchen destination."));
    KotLocalPrinters::bind(printer.value(QStringLiteral("id")).toString(), localName);
    // There is nothing to await, but this makes the method a coroutine, so the exception above is
    // delivered through the task that finish() awaits.
    co_return;
  }

// Sends a small ticket through the same building and sending steps as a real job, but with a time
// limit. Nothing is stored on the server.
Task<void> KitchenSettingsController::testWork(QJsonObject printer, TicketSender sender) {
    const QString local = KotLocalPrinters::bindings().value(printer.value(QStringLiteral("id")).toString()).toString();
    // The local name is optional here. kotPrinterDevice() decides whether the record and the
    // binding together lead to a device, and none means the user has to pair one.
    const auto device = kotPrinterDevice(printer, local.isEmpty() ? std::nullopt : std::optional<QString>(local));
    if (!device) throw ClientError(QStringLiteral("Pair a local printer before sending a test ticket."));
    const QJsonObject job{{"id", "TEST"},
                          {"kind", "new"},
                          {"printer", printer},
                          {"ticket", QJsonObject{{"orderNumber", "TEST"},
                                                 {"items", QJsonArray{QJsonObject{{"productName", "Kitchen printer test"},
                                                                                  {"quantity", 1}}}}}}};
    const QByteArray bytes = buildKotTicket(job);
    const int port = printer.contains(QStringLiteral("port")) ? kitchenWhole(printer.value(QStringLiteral("port")), 9100) : 9100;
    Task<void> send = sender(bytes, *device, port);
    Completer<int> settled;
    // Races the sending against the timer: 0 means the sending ended, whether well or badly, and
    // -1 means the limit came first. Only copies are captured, so the callback does not depend on
    // this controller.
    send.onDone([send, settled]() mutable {
      send.state()->observed = true;
      settled.complete(0);
    });
    // The timer is not stopped when the ticket is sent earlier. It still fires after 45 seconds,
    // which is why it holds its own copy of the completer.
    QTimer::singleShot(kKitchenTestLimitMs, [settled]() mutable { settled.complete(-1); });
    const int settledWith = co_await settled.task();
    if (settledWith == -1) throw ClientError(QStringLiteral("The printer did not answer within 45 s."));
    // The sending has ended by now. Awaiting it brings out its exception, if any, so finish()
    // shows the printer's own error and not just silence.
    co_await send;
  }

// Turns each old category printer into a rule, creating kitchen printers where needed, and saves
// everything in one request. Drinks with "Bar" and Wine with "Bar " give one printer and two
// rules.
Task<void> KitchenSettingsController::importWork() {
    QList<QJsonObject> list = this->printers();
    QList<QJsonObject> rules = this->kotRoutes();
    for (const auto& [category, legacy] : this->legacyCategories()) {
      const QString name = legacy.trimmed();
      QString printerId;
      // Searches the growing list, so a printer added for an earlier category is found again for
      // the next one. Names must match exactly, including case.
      for (const auto& p : list)
        if (p.value(QStringLiteral("name")).toString() == name) {
          printerId = p.value(QStringLiteral("id")).toString();
          break;
        }
      // Connection type and address come from the local printer of that name when this terminal
      // has one; the rest are plain defaults. The id is made here because the rule below needs it
      // before the save.
      if (printerId.isEmpty()) {
        const QVariantMap local = PrintConfigs::getPrinterDetails(name).value_or(QVariantMap{});
        printerId = uuid();
        list.append(QJsonObject{{"id", printerId},
                                {"name", name},
                                {"connectionType", kotConnectionType(local.value("connectionType").toString())},
                                {"address", local.value("address").toString()},
                                {"port", 9100},
                                {"paperWidth", 80},
                                {"copies", 1},
                                {"isActive", true}});
      }
      rules.append(QJsonObject{{"id", uuid()},
                               {"name", category.value(QStringLiteral("name"))},
                               {"scope", "category"},
                               {"categoryIds", QJsonArray{category.value(QStringLiteral("id"))}},
                               {"printerIds", QJsonArray{printerId}},
                               {"excluded", false},
                               {"priority", 100},
                               {"isActive", true}});
    }
    co_await this->saveKot(list, rules);
    // Runs on the printers as the server returned them, after the save. Each one whose name also
    // exists as a local printer is bound to it; the others stay for the user to pair.
    for (const auto& p : this->printers())
      if (PrintConfigs::getPrinterDetails(p.value(QStringLiteral("name")).toString()))
        KotLocalPrinters::bind(p.value(QStringLiteral("id")).toString(), p.value(QStringLiteral("name")).toString());
  }

Task<void> KitchenSettingsController::removeRouteWork(bool kot, QJsonObject rule) {
  // Ticket rules are removed by saving the document without them, station rules by a delete
  // request of their own.
  if (kot) {
    QList<QJsonObject> rules;
    for (const auto& r : kotRoutes())
      if (r.value(QStringLiteral("id")) != rule.value(QStringLiteral("id"))) rules.append(r);
    co_await saveKot(std::nullopt, rules);
    co_return;
  }
  // Bodies and paths are built before each await (see the compiler rule in utils/task.h).
  const QString path = kitchenPath(QStringLiteral("kds"), QStringLiteral("routes"), kitchenText(rule.value(QStringLiteral("id"))));
  KitchenApi api(services_->transport());
  co_await api.del(path);
  co_await reloadKdsRoutes();
}

// Adds a rule that covers all items, with no product and no categories, at the default priority
// 100. The ticket form goes into the shared document and so needs its own id and name.
Task<void> KitchenSettingsController::sendAllWork(QJsonObject d) {
  if (section_ == QStringLiteral("kot")) {
    QList<QJsonObject> rules = kotRoutes();
    rules.append(QJsonObject{{"id", uuid()},
                             {"name", "All items"},
                             {"scope", "global"},
                             {"productId", QJsonValue::Null},
                             {"categoryId", ""},
                             {"categoryIds", QJsonArray{}},
                             {"printerIds", QJsonArray{d.value(QStringLiteral("id"))}},
                             {"excluded", false},
                             {"priority", 100},
                             {"isActive", true}});
    co_await saveKot(std::nullopt, rules);
    co_return;
  }
  // The station form marks "no product" with empty text where the ticket form above uses null, the
  // same difference that the rule editor's body() makes.
  const QJsonObject body{{"productId", ""},         {"categoryId", ""}, {"categoryIds", QJsonArray{}},
                         {"stationId", d.value(QStringLiteral("id"))}, {"excluded", false}, {"priority", 100},
                         {"isActive", true}};
  KitchenApi api(services_->transport());
  co_await api.post(QStringLiteral("kds/routes"), body);
  co_await reloadKdsRoutes();
}

// Filter and list change together and only after the request succeeded. A failure leaves the old
// filter with the list that belongs to it.
Task<void> KitchenSettingsController::filterWork(QString filter) {
  KitchenApi api(services_->transport());
  QList<QJsonObject> list = co_await api.jobs(filter);
  jobFilter_ = filter;
  jobs_ = list;
}

// Sends a reprint or a retry for one job and then fetches the list again. Both give the fixed
// reason, since the user has just confirmed having checked the kitchen.
Task<void> KitchenSettingsController::recoverWork(QString jobId, bool copy) {
  KitchenApi api(services_->transport());
  if (copy) {
    // Stored before the request and forgotten only after a success: a copy
    // whose answer was lost is asked for again with the same key.
    const QString key = KotReprintIntents::begin(jobId);
    const QString path = kitchenPath(QStringLiteral("kot"), QStringLiteral("jobs"), jobId, QStringLiteral("reprint"));
    const QJsonObject body{{"reason", kKitchenOperatorReason}, {"idempotencyKey", key}};
    co_await api.post(path, body);
    KotReprintIntents::complete(jobId);
  } else {
    const QString path = kitchenPath(QStringLiteral("kot"), QStringLiteral("jobs"), jobId, QStringLiteral("retry"));
    const QJsonObject body{{"reason", kKitchenOperatorReason}};
    co_await api.post(path, body);
  }
  // Uses the filter in force, so a job whose status has changed may drop out of the visible list.
  jobs_ = co_await api.jobs(jobFilter_);
}

// Tells the server that the ticket was found in the kitchen, then fetches the jobs again so the
// new status shows. The reason differs from that of a retry because here the ticket itself was
// seen.
Task<void> KitchenSettingsController::resolveWork(QString jobId) {
  KitchenApi api(services_->transport());
  const QString path = kitchenPath(QStringLiteral("kot"), QStringLiteral("jobs"), jobId, QStringLiteral("resolve"));
  const QJsonObject body{{"reason", "Operator verified the physical kitchen ticket"}};
  co_await api.post(path, body);
  jobs_ = co_await api.jobs(jobFilter_);
}

// A rename sends the name alone, without the active state. A new station is created as active.
Task<void> KitchenSettingsController::stationWork(std::optional<QJsonObject> existing, QString name) {
  KitchenApi api(services_->transport());
  if (existing) {
    const QString path = kitchenPath(QStringLiteral("kds"), QStringLiteral("stations"), kitchenText(existing->value(QStringLiteral("id"))));
    const QJsonObject body{{"name", name}};
    co_await api.put(path, body);
  } else {
    const QJsonObject body{{"name", name}, {"isActive", true}};
    co_await api.post(QStringLiteral("kds/stations"), body);
  }
  co_await reloadStations();
}

Task<void> KitchenSettingsController::toggleStationWork(QJsonObject station) {
  const QString path = kitchenPath(QStringLiteral("kds"), QStringLiteral("stations"), kitchenText(station.value(QStringLiteral("id"))));
  // Sends the opposite of the current state: true if the station is exactly false now, otherwise
  // false. A station without the value counts as active and is therefore switched off.
  const QJsonObject body{{"isActive", station.value(QStringLiteral("isActive")) == QJsonValue(false)}};
  KitchenApi api(services_->transport());
  co_await api.put(path, body);
  co_await reloadStations();
}

// Takes the id and not the index, as the list may change while the request runs. The path is built
// before the await, as in removeRouteWork().
Task<void> KitchenSettingsController::updateScreenWork(QString id, QJsonObject changes) {
  const QString path = kitchenPath(QStringLiteral("kds"), QStringLiteral("devices"), id);
  KitchenApi api(services_->transport());
  co_await api.put(path, changes);
  co_await reloadScreens();
}

// Removes the pairing on the server and fetches the screens again; a screen that comes back with a
// revoked date is then skipped by screenCards().
Task<void> KitchenSettingsController::unpairScreenWork(QString id) {
  const QString path = kitchenPath(QStringLiteral("kds"), QStringLiteral("devices"), id);
  KitchenApi api(services_->transport());
  co_await api.del(path);
  co_await reloadScreens();
}

}  // namespace rv
