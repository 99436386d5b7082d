#pragma once
// The terminal's printer settings in the main box: paper width, the default
// receipt printer, the two checkout switches, and the saved printers keyed by
// name, turned into the descriptor the printing services connect with.
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace rv {

enum class PrinterConnection { usb, ble, network };

struct PrinterDevice {
  QString address;
  QString name;
  PrinterConnection connection = PrinterConnection::usb;
  // A network printer's own port when its settings carry one (9100 otherwise).
  std::optional<int> port;
  bool isConnected = false;
  std::optional<QString> vendorId;
  std::optional<QString> productId;
};

// Whether a typed network printer address carries a port ("10.0.0.5:9101",
// "[fe80::1]:9101"). A bare IPv6 address holds colons but no port. The
// printer forms refuse such an address: the port would be sent along as part
// of the host name.
bool networkAddressHasPort(const QString& address);

class PrintDB {
 public:
  static QString getPaperSize();  // "72mm" by default
  static void savePaperSize(const QString& size);
  static std::optional<QVariant> getDefaultPrinter();
  static void saveDefaultPrinter(const QString& name, const QString& connectionType, const QString& address,
                                 const std::optional<QString>& productId, const std::optional<QString>& vendorId);
  static bool getOpenDrawerAfterPrint();
  static void saveOpenDrawerAfterPrint(bool on);
  static bool getPrintReceiptOnCheckout();  // true by default; only the boolean true counts
  static void savePrintReceiptOnCheckout(bool on);
};

class PrintConfigs {
 public:
  static QList<QVariantMap> printerList();
  static void setPrinterList(const QList<QVariantMap>& list);
  static std::optional<QVariantMap> getPrinterDetails(const QString& name);
  static std::optional<PrinterDevice> getPrinterDeviceByName(const QString& name);
  static std::optional<PrinterDevice> printerDeviceFromMap(const std::optional<QVariantMap>& map);
  static PrinterConnection connectionTypeFromString(const QString& text);
  static void saveDiscoveredPrinter(const QString& address, const QString& connectionType, const QString& name,
                                    const std::optional<QString>& productId, const std::optional<QString>& vendorId);
  struct PrinterFields {
    QString address;
    QString connectionType;
    std::optional<QString> deviceId, ipAddress, macAddress;
    QString name;
    std::optional<QString> productId, vendorId;
  };
  static void addNewPrinter(const PrinterFields& f);
  static void updatePrinter(const PrinterFields& f);
  static void removePrinter(const QString& name);
  static QString defaultPrinter();  // the default printer's name, or empty
  static void clearDefaultPrinter();

  // The saved printers that print kitchen tickets on this terminal: kitchen printer id ->
  // saved printer name, kept per cloud account and device ("<license id>:<device id>",
  // `kitchenScope`). The receipt printer picker leaves them out.
  static QString kitchenScope();
  static QString kitchenBindingsKey();
  static QVariantMap kitchenBindings();
};

}  // namespace rv
