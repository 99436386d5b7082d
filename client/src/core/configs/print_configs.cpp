/*
 * Stores the terminal's printer settings in the main box and turns saved entries into connection
 * descriptors. Printers live in one list of maps, and the printer's name is the key that ties the
 * list, the default printer and the descriptor together. Changes read the whole list, alter it and
 * write it back. A discovered printer goes through saveDiscoveredPrinter to be added or updated;
 * printing goes the other way, from a name or map through printerDeviceFromMap, which fills gaps
 * from the saved entry of that name.
 */
#include "configs/print_configs.h"

#include <QDateTime>

#include <algorithm>

#include "db/box_store.h"
#include "db/main_db.h"
#include "utils/errors.h"

namespace rv {

namespace {

const QString kPaper = QStringLiteral("paperSize");
const QString kDefault = QStringLiteral("defaultPrinter");
const QString kList = QStringLiteral("printerList");
const QString kDrawer = QStringLiteral("openDrawerAfterPrint");
const QString kReceipt = QStringLiteral("printReceiptOnCheckout");

std::optional<QString> trimmedOrNone(const std::optional<QString>& s) {
  if (!s) return std::nullopt;
  return s->trimmed();
}

QString textOf(const QVariantMap& m, const QString& key) { return m.contains(key) ? boxText(m.value(key)) : QString(); }

}  // namespace

QString PrintDB::getPaperSize() { return boxText(DB::main().get(kPaper, QStringLiteral("72mm"))); }
void PrintDB::savePaperSize(const QString& size) { DB::main().put(kPaper, size); }

std::optional<QVariant> PrintDB::getDefaultPrinter() {
  const auto v = DB::main().read(kDefault);
  // A key stored with an invalid value counts as no default, the same as a missing key.
  if (!v || !v->isValid()) return std::nullopt;
  return v;
}

void PrintDB::saveDefaultPrinter(const QString& name, const QString& connectionType, const QString& address,
                                 const std::optional<QString>& productId, const std::optional<QString>& vendorId) {
  QVariantMap m{{QStringLiteral("name"), name},
                {QStringLiteral("connectionType"), connectionType},
                {QStringLiteral("address"), address}};
  // Ids that are not known are left out rather than stored empty, because printerDeviceFromMap
  // takes a missing key, but not an empty one, from the saved printer.
  if (vendorId) m.insert(QStringLiteral("vendorId"), *vendorId);
  if (productId) m.insert(QStringLiteral("productId"), *productId);
  DB::main().put(kDefault, m);
}

bool PrintDB::getOpenDrawerAfterPrint() {
  const QVariant v = DB::main().get(kDrawer, false);
  // An unset value reads as off, while a value of another type raises an error instead of being
  // converted to a flag.
  if (v.isValid() && v.typeId() != QMetaType::Bool)
    throw GeneralError(QStringLiteral("openDrawerAfterPrint is not a flag"));
  return v.toBool();
}
void PrintDB::saveOpenDrawerAfterPrint(bool on) { DB::main().put(kDrawer, on); }

bool PrintDB::getPrintReceiptOnCheckout() {
  const QVariant v = DB::main().get(kReceipt, true);
  // Unlike the drawer flag, a stored value of the wrong type raises nothing here and reads as off,
  // although a missing key reads as on.
  return v.typeId() == QMetaType::Bool && v.toBool();
}
void PrintDB::savePrintReceiptOnCheckout(bool on) { DB::main().put(kReceipt, on); }

QList<QVariantMap> PrintConfigs::printerList() {
  const QVariant v = DB::main().get(kList, QVariantList());
  QList<QVariantMap> out;
  if (!v.isValid() || v.isNull()) return out;
  // This error reaches everything that reads the list, including printerDeviceFromMap and the add,
  // update and remove methods. Single entries that are not maps are merely skipped, and are lost
  // at the next write of the list.
  if (v.typeId() != QMetaType::QVariantList) throw GeneralError(QStringLiteral("printerList is not a list"));
  for (const QVariant& e : v.toList())
    if (e.typeId() == QMetaType::QVariantMap) out.append(e.toMap());
  return out;
}

void PrintConfigs::setPrinterList(const QList<QVariantMap>& list) {
  QVariantList out;
  for (const auto& m : list) out.append(m);
  DB::main().put(kList, out);
}

// Names are compared exactly, case and spaces included, and the first match wins.
std::optional<QVariantMap> PrintConfigs::getPrinterDetails(const QString& name) {
  for (const auto& m : printerList())
    if (m.contains(QStringLiteral("name")) && boxText(m.value(QStringLiteral("name"))) == name) return m;
  return std::nullopt;
}

std::optional<PrinterDevice> PrintConfigs::getPrinterDeviceByName(const QString& name) {
  const auto entry = getPrinterDetails(name);
  if (!entry) return std::nullopt;
  const QVariant enabled = entry->value(QStringLiteral("isEnabled"));
  // Only a stored boolean false disables a printer; an entry without the flag, or with a value of
  // another type, counts as enabled.
  if (enabled.typeId() == QMetaType::Bool && !enabled.toBool()) return std::nullopt;
  return printerDeviceFromMap(entry);
}

bool networkAddressHasPort(const QString& address) {
  const QString text = address.trimmed();
  if (text.startsWith(u'[')) return text.contains(QLatin1String("]:"));
  return text.count(u':') == 1;
}

std::optional<PrinterDevice> PrintConfigs::printerDeviceFromMap(const std::optional<QVariantMap>& map) {
  if (!map) return std::nullopt;
  PrinterDevice d;
  d.name = textOf(*map, QStringLiteral("name")).trimmed();
  std::optional<QString> address;
  // The first of these that is not blank wins, so a general address beats the ones kept for a
  // single connection type; ipAddress is tried only when all three are blank.
  for (const char* key : {"address", "deviceId", "macAddress"}) {
    const QString t = textOf(*map, QLatin1String(key)).trimmed();
    if (!t.isEmpty()) {
      address = t;
      break;
    }
  }
  if (!address && map->contains(QStringLiteral("ipAddress")))
    address = textOf(*map, QStringLiteral("ipAddress")).trimmed();
  if (d.name.isEmpty() || !address || address->isEmpty()) return std::nullopt;
  d.address = *address;
  d.connection = connectionTypeFromString(map->contains(QStringLiteral("connectionType"))
                                              ? textOf(*map, QStringLiteral("connectionType"))
                                              : QStringLiteral("usb"));
  // The map may be a short one, such as the default printer's, which has no port; the saved entry
  // of the same name supplies what it lacks.
  const auto saved = getPrinterDetails(d.name);
  // A network printer keeps the port it was set up with; only a valid TCP port counts.
  const QVariant port = map->contains(QStringLiteral("port")) ? map->value(QStringLiteral("port"))
                        : saved && saved->contains(QStringLiteral("port")) ? saved->value(QStringLiteral("port"))
                                                                             : QVariant();
  bool portOk = false;
  const int portNumber = boxText(port).trimmed().toInt(&portOk);
  // Port text such as "abc", "0" or "70000" leaves the port unset instead of failing the whole
  // descriptor.
  if (port.isValid() && portOk && portNumber >= 1 && portNumber <= 65535) d.port = portNumber;
  // A network printer saved before the forms refused a port may hold one in its address
  // ("10.0.0.5:9101"): it prints to that host on that port, as it was set up. A port that
  // is not one stays in the address, and the print refuses it by name.
  if (d.connection == PrinterConnection::network && networkAddressHasPort(d.address)) {
    // The last colon separates the port, since an IPv6 host holds colons itself. "[fe80::1]:9101"
    // splits into "[fe80::1]" and "9101", and the host then loses its brackets to become
    // "fe80::1".
    const qsizetype colon = d.address.lastIndexOf(u':');
    QString host = d.address.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
    bool typedOk = false;
    const QString typed = d.address.mid(colon + 1);
    const int typedPort = typed.toInt(&typedOk);
    // Checked besides toInt so that text with a sign or a space is not taken for a port.
    const bool digits = !typed.isEmpty() && std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isDigit(); });
    if (digits && typedOk && typedPort >= 1 && typedPort <= 65535 && !host.isEmpty()) {
      // Both fields change together, and the port from the address replaces one taken from the
      // port field above.
      d.address = host;
      d.port = typedPort;
    }
  }
  for (const auto& [key, field] :
       {std::pair{QStringLiteral("vendorId"), &d.vendorId}, std::pair{QStringLiteral("productId"), &d.productId}}) {
    // A key present in the map wins even when its text is empty; the saved entry is consulted only
    // when the key is absent.
    if (map->contains(key)) *field = textOf(*map, key);
    else if (saved && saved->contains(key)) *field = textOf(*saved, key);
  }
  return d;
}

// Case and surrounding spaces are ignored, and any unknown or empty text means USB.
PrinterConnection PrintConfigs::connectionTypeFromString(const QString& text) {
  const QString t = text.trimmed().toLower();
  if (t == u"ble" || t == u"bluetooth") return PrinterConnection::ble;
  if (t == u"network" || t == u"wifi") return PrinterConnection::network;
  return PrinterConnection::usb;
}

void PrintConfigs::saveDiscoveredPrinter(const QString& address, const QString& connectionType, const QString& name,
                                         const std::optional<QString>& productId,
                                         const std::optional<QString>& vendorId) {
  const QString n = name.trimmed(), a = address.trimmed(), type = connectionType.trimmed().toLower();
  // A discovery lacking a name, address or type is dropped silently, as the entry could be neither
  // found again nor connected to.
  if (n.isEmpty() || a.isEmpty() || type.isEmpty()) return;
  const auto saved = getPrinterDetails(n);
  auto pick = [&](const char* matchingType, const char* key) -> std::optional<QString> {
    if (type == QLatin1String(matchingType)) return a;
    if (!saved) return std::nullopt;
    if (!saved->contains(QLatin1String(key))) return std::nullopt;
    return textOf(*saved, QLatin1String(key));
  };
  PrinterFields f{
      a,         type,    pick("usb", "deviceId"), pick("network", "ipAddress"), pick("ble", "macAddress"), n,
      productId, vendorId};
  if (!saved) addNewPrinter(f);
  else updatePrinter(f);
}

void PrintConfigs::addNewPrinter(const PrinterFields& f) {
  if (f.name.trimmed().isEmpty() || f.connectionType.trimmed().isEmpty()) return;
  QList<QVariantMap> list = printerList();
  // Names must stay unique, as lookups go by name; an existing entry is left untouched rather than
  // overwritten.
  for (const auto& m : list)
    if (textOf(m, QStringLiteral("name")) == f.name.trimmed()) return;
  QVariantMap entry{{QStringLiteral("name"), f.name.trimmed()},
                    {QStringLiteral("connectionType"), f.connectionType.toLower()},
                    {QStringLiteral("address"), f.address.trimmed()},
                    {QStringLiteral("ipAddress"), trimmedOrNone(f.ipAddress).value_or(QString())},
                    {QStringLiteral("macAddress"), trimmedOrNone(f.macAddress).value_or(QString())},
                    {QStringLiteral("deviceId"), trimmedOrNone(f.deviceId).value_or(QString())},
                    {QStringLiteral("isEnabled"), true},
                    {QStringLiteral("addedDate"), QDateTime::currentMSecsSinceEpoch()}};
  if (f.vendorId) entry.insert(QStringLiteral("vendorId"), f.vendorId->trimmed());
  if (f.productId) entry.insert(QStringLiteral("productId"), f.productId->trimmed());
  list.append(entry);
  setPrinterList(list);
}

// Changes the first entry whose name equals the given one exactly. With no match nothing is
// written, so this never adds a printer.
void PrintConfigs::updatePrinter(const PrinterFields& f) {
  QList<QVariantMap> list = printerList();
  for (auto& m : list) {
    if (textOf(m, QStringLiteral("name")) != f.name) continue;
    m.insert(QStringLiteral("connectionType"), f.connectionType.toLower());
    m.insert(QStringLiteral("address"), f.address.trimmed());
    // A field without a value keeps what is stored, while an empty text overwrites it.
    for (const auto& [key, value] :
         {std::pair{QStringLiteral("ipAddress"), f.ipAddress}, std::pair{QStringLiteral("macAddress"), f.macAddress},
          std::pair{QStringLiteral("deviceId"), f.deviceId}, std::pair{QStringLiteral("vendorId"), f.vendorId},
          std::pair{QStringLiteral("productId"), f.productId}})
      if (value) m.insert(key, value->trimmed());
    // Updating also turns a disabled printer back on, so discovering it again through
    // saveDiscoveredPrinter enables it.
    m.insert(QStringLiteral("isEnabled"), true);
    m.insert(QStringLiteral("lastModified"), QDateTime::currentMSecsSinceEpoch());
    setPrinterList(list);
    return;
  }
}

void PrintConfigs::removePrinter(const QString& name) {
  QList<QVariantMap> kept;
  for (const auto& m : printerList())
    if (textOf(m, QStringLiteral("name")) != name) kept.append(m);
  setPrinterList(kept);
  // Clears the default as well, so that it does not go on naming a printer that is no longer in
  // the list.
  if (defaultPrinter() == name) clearDefaultPrinter();
}

QString PrintConfigs::defaultPrinter() {
  const auto v = PrintDB::getDefaultPrinter();
  if (!v) return {};
  // The default may be stored as a map, as saveDefaultPrinter writes it, or as a plain value that
  // is itself the name.
  if (v->typeId() == QMetaType::QVariantMap) return textOf(v->toMap(), QStringLiteral("name"));
  return boxText(*v);
}

void PrintConfigs::clearDefaultPrinter() { DB::main().remove(kDefault); }

QString PrintConfigs::kitchenScope() {
  auto part = [](const QString& key, const QString& none) {
    const auto v = MainDB::configText(key);
    // Missing, blank and the literal text "null" all count as unset. With neither id set the scope
    // is "unactivated:local".
    return !v || v->trimmed().isEmpty() || *v == u"null" ? none : v->trimmed();
  };
  return part(QStringLiteral("license_id"), QStringLiteral("unactivated")) + u':' +
         part(QStringLiteral("license_device_id"), QStringLiteral("local"));
}

QString PrintConfigs::kitchenBindingsKey() { return QStringLiteral("kotPrinterBindings:") + kitchenScope(); }

QVariantMap PrintConfigs::kitchenBindings() {
  const QVariant v = DB::main().get(kitchenBindingsKey());
  // The key changes with the account and device, so bindings made under another scope are not seen
  // here; a missing or wrongly typed value gives no bindings.
  return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

}  // namespace rv
