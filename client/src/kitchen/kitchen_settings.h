#pragma once
// The kitchen settings page: kitchen printers, the rules that say what prints
// (or shows) where, the recent kitchen tickets, the display stations and the
// paired kitchen screens, and this terminal's kitchen print mode.
//
// The kitchen-ticket configuration is the server's document, read and written
// whole with the revision it was read at: a save made against an older
// revision (another terminal saved meanwhile) is refused by the server and
// shown as such; nothing is overwritten. Records are held as the server sent
// them and sent back with every key they came with. One action runs at a time
// behind `busy`; a press while one runs is dropped.
#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <optional>

#include "configs/print_configs.h"
#include "models/product.h"
#include "services/app_services.h"
#include "utils/task.h"

namespace rv {

// The message shown when a save meets a configuration another terminal changed.
inline constexpr const char* kKitchenConfigStale =
    "The kitchen settings changed on another terminal, reload them and make your change again.";

// Labels shared by the page and the rule editor.
QString kitchenText(const QJsonValue& v);  // texts as they are, numbers as digits
QString kitchenConnectionLabel(const QString& connectionType);  // Network, Bluetooth, System, USB
// "80 mm paper · 2 copies · Network"; empty for a map without `paperWidth`.
QString kitchenDestinationDetails(const QJsonObject& destination);
// "last seen just now", "last seen 5 min ago", "last seen 3 h ago", "last seen 4/3", "not seen yet".
QString kitchenLastSeen(const QJsonValue& lastSeenAt, const QDateTime& now);
// Field checks of the printer form; empty when acceptable.
QString kitchenPrinterNameProblem(const QString& name);
QString kitchenPrinterAddressProblem(const QString& address);
QString kitchenPrinterPortProblem(const QString& port);

class KitchenSettingsController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  Q_PROPERTY(QString section READ section WRITE setSection NOTIFY changed)  // "kot" or "kds"
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(QVariantMap can READ can NOTIFY changed)
  Q_PROPERTY(QVariantList printerCards READ printerCards NOTIFY changed)
  Q_PROPERTY(bool printersDone READ printersDone NOTIFY changed)
  Q_PROPERTY(QVariantList routeRows READ routeRows NOTIFY changed)
  Q_PROPERTY(bool routesDone READ routesDone NOTIFY changed)
  Q_PROPERTY(bool routesAttention READ routesAttention NOTIFY changed)
  Q_PROPERTY(QString defaultDestinationName READ defaultDestinationName NOTIFY changed)
  Q_PROPERTY(QVariantMap banner READ banner NOTIFY changed)
  Q_PROPERTY(QStringList importLines READ importLines NOTIFY changed)
  Q_PROPERTY(bool hasPrinters READ hasPrinters NOTIFY changed)
  Q_PROPERTY(QString jobFilter READ jobFilter NOTIFY changed)
  Q_PROPERTY(QVariantList jobRows READ jobRows NOTIFY changed)
  Q_PROPERTY(QVariantList stationRows READ stationRows NOTIFY changed)
  Q_PROPERTY(QVariantList screenCards READ screenCards NOTIFY changed)
  Q_PROPERTY(bool screensDone READ screensDone NOTIFY changed)
  Q_PROPERTY(bool screensAttention READ screensAttention NOTIFY changed)
  Q_PROPERTY(int printMode READ printMode NOTIFY changed)
  Q_PROPERTY(QStringList printModeLabels READ printModeLabels CONSTANT)
  Q_PROPERTY(QString printModeDescription READ printModeDescription NOTIFY changed)
 public:
  explicit KitchenSettingsController(QObject* parent = nullptr);

  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  QString section() const { return section_; }
  void setSection(const QString& s);
  bool loading() const { return loading_; }
  bool busy() const { return busy_; }
  QString error() const { return error_; }
  QVariantMap can() const;
  bool allowed(const QString& key) const;

  QVariantList printerCards() const;
  bool printersDone() const;
  QVariantList routeRows() const;
  bool routesDone() const;
  bool routesAttention() const;
  QString defaultDestinationName() const;
  QVariantMap banner() const;
  QStringList importLines() const;
  bool hasPrinters() const { return !printers().isEmpty(); }
  QString jobFilter() const { return jobFilter_; }
  QVariantList jobRows() const;
  QVariantList stationRows() const;
  QVariantList screenCards() const;
  bool screensDone() const;
  bool screensAttention() const;
  int printMode() const;
  QStringList printModeLabels() const;
  QString printModeDescription() const;

  // Held state, for tests and the rule editor.
  const QJsonObject& kotConfig() const { return kotConfig_; }
  QList<QJsonObject> printers() const;
  QList<QJsonObject> kotRoutes() const;
  const QList<QJsonObject>& stations() const { return stations_; }
  const QList<QJsonObject>& kdsRoutes() const { return kdsRoutes_; }
  const QList<QJsonObject>& screens() const { return screens_; }
  const QList<QJsonObject>& jobs() const { return jobs_; }
  // Is this kitchen printer bound to a usable local printer here?
  bool paired(const QJsonObject& printer) const;

  Q_INVOKABLE void refresh() { load().detach(); }
  Q_INVOKABLE void setPrintMode(int index);
  Q_INVOKABLE QVariantMap printerFormProblems(const QString& name, const QString& address, const QString& port,
                                              bool network) const;
  // Printers.
  Q_INVOKABLE void addPrinter() { printerTask(std::nullopt).detach(); }
  Q_INVOKABLE void editPrinter(int index);
  Q_INVOKABLE void pairPrinter(int index);
  Q_INVOKABLE void unpairPrinter(int index);
  Q_INVOKABLE void testPrinter(int index);
  Q_INVOKABLE void importLegacy() { importTask().detach(); }
  // Rules of the shown card.
  Q_INVOKABLE void addRoute() { routeTask(std::nullopt).detach(); }
  Q_INVOKABLE void editRoute(int index);
  Q_INVOKABLE void removeRoute(int index);
  Q_INVOKABLE void sendAllToDefault() { sendAllTask().detach(); }
  Q_INVOKABLE void bannerAction();
  // Jobs.
  Q_INVOKABLE void setJobFilter(const QString& filter) { filterTask(filter).detach(); }
  Q_INVOKABLE void retryJob(int index) { recoverTask(index, false).detach(); }
  Q_INVOKABLE void copyJob(int index) { recoverTask(index, true).detach(); }
  Q_INVOKABLE void resolveJob(int index) { resolveTask(index).detach(); }
  // Stations and screens.
  Q_INVOKABLE void addStation() { stationTask(-1).detach(); }
  Q_INVOKABLE void renameStation(int index) { stationTask(index).detach(); }
  Q_INVOKABLE void toggleStation(int index) { toggleStationTask(index).detach(); }
  Q_INVOKABLE void chooseScreenStation(int index, const QString& stationId);
  Q_INVOKABLE void renameScreen(int index) { renameScreenTask(index).detach(); }
  Q_INVOKABLE void unpairScreen(int index) { unpairScreenTask(index).detach(); }
  Q_INVOKABLE void pairDisplay() { pairDisplayTask().detach(); }

  Task<void> load();
  Task<void> printerTask(std::optional<int> index);
  Task<void> pairTask(int index);
  Task<void> testTask(int index);
  Task<void> importTask();
  Task<void> routeTask(std::optional<int> index);
  Task<void> removeRouteTask(int index);
  Task<void> sendAllTask();
  Task<void> filterTask(QString filter);
  Task<void> recoverTask(int index, bool copy);
  Task<void> resolveTask(int index);
  Task<void> stationTask(int index);
  Task<void> toggleStationTask(int index);
  Task<void> updateScreenTask(int index, QJsonObject changes);
  Task<void> renameScreenTask(int index);
  Task<void> unpairScreenTask(int index);
  Task<void> pairDisplayTask();

  // Sends test tickets (a seam for tests: the real one prints).
  using TicketSender = std::function<Task<void>(QByteArray, PrinterDevice, int)>;
  void setTicketSender(TicketSender s) { sender_ = std::move(s); }

 signals:
  void changed();

 private:
  // Busy runner: false (and nothing done) while another action runs.
  bool begin();
  Task<void> finish(Task<void> work);
  Task<void> routeWork(bool kot, std::optional<QJsonObject> rule, QJsonObject body);
  Task<void> printerWork(QJsonObject out, std::optional<QString> localName);
  Task<void> pairWork(QJsonObject printer, QString localName, QString localType);
  Task<void> testWork(QJsonObject printer, TicketSender sender);
  Task<void> importWork();
  Task<void> removeRouteWork(bool kot, QJsonObject rule);
  Task<void> sendAllWork(QJsonObject d);
  Task<void> filterWork(QString filter);
  Task<void> recoverWork(QString jobId, bool copy);
  Task<void> resolveWork(QString jobId);
  Task<void> stationWork(std::optional<QJsonObject> existing, QString name);
  Task<void> toggleStationWork(QJsonObject station);
  Task<void> updateScreenWork(QString id, QJsonObject changes);
  Task<void> unpairScreenWork(QString id);
  Task<void> saveKot(std::optional<QList<QJsonObject>> printers, std::optional<QList<QJsonObject>> routes);
  Task<bool> confirm(QString title, QString message, QString action);
  // Opens the printer picker; the chosen local printer's name, or none.
  Task<std::optional<QString>> pickLocalPrinter();
  Task<void> reloadStations();
  Task<void> reloadKdsRoutes();
  Task<void> reloadScreens();
  QString scopeLabel(const QJsonObject& rule) const;
  std::optional<QJsonObject> defaultDestination() const;
  QList<QPair<QJsonObject, QString>> legacyCategories() const;
  QJsonObject categoryJson(const POSCategory& c) const;

  QPointer<AppServices> services_;
  QString section_ = QStringLiteral("kot");
  bool started_ = false, loading_ = true, busy_ = false;
  QString error_;
  QJsonObject kotConfig_{{"revision", 0}, {"printers", QJsonArray{}}, {"routes", QJsonArray{}}};
  QList<QJsonObject> stations_, kdsRoutes_, screens_, jobs_;
  QString jobFilter_ = QStringLiteral("attention");
  QList<POSCategory> categories_;
  QList<POSProduct> products_;
  quint64 loadGeneration_ = 0;
  TicketSender sender_;
};

}  // namespace rv
