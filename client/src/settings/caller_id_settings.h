#pragma once
// Caller-ID sources: the page that lists the shop's phones and adapters, the
// three-step wizard that creates one and pairs it (a QR code or a typed code
// for a phone, connection details for an adapter), and the test call that
// waits for a real call from one source.
//
// A source's token is shown once, in the wizard, right after the server made
// it (creation or replacement); it is never logged and never stored on this
// terminal. Every step that waits is a member coroutine, so an answer that
// arrives after its page or dialog went away is dropped.
#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>

#include <optional>

#include "posapi/pos_kitchen_callerid.h"
#include "services/app_services.h"
#include "utils/task.h"

namespace rv {

// A refusal or an unreachable server, with the sentence to show.
class CallerIdFailure : public std::runtime_error {
 public:
  explicit CallerIdFailure(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

// The `data` of an answer whose `success` is true; otherwise raises
// CallerIdFailure with the server's `error.message`, or "Could not reach the POS.".
QJsonValue callerIdData(const Answer& answer);

// Derived facts of a source object.
bool callerIdSourceIsPhone(const QJsonObject& source);
bool callerIdSourceOnline(const QJsonObject& source, const QDateTime& now);
bool callerIdSourceActive(const QJsonObject& source);

// The adapter's connection details: endpoint, adapterId and token, in that order.
QString adapterConnectionText(const QJsonObject& credential, bool compact);
// Where adapters post their call events: this server's own API address.
QString callerIdEventsEndpoint();

class CallerIdSourcesController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  // False while the page sits on a hidden tab: no periodic load then.
  Q_PROPERTY(bool pageVisible READ pageVisible WRITE setPageVisible NOTIFY changed)
  Q_PROPERTY(QVariantList sources READ sources NOTIFY changed)
  Q_PROPERTY(bool hasActive READ hasActive NOTIFY changed)
  Q_PROPERTY(QString summary READ summary NOTIFY changed)
  Q_PROPERTY(bool showAlerts READ showAlerts NOTIFY changed)
  Q_PROPERTY(QVariantList messages READ messages NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(bool autoStartOnAnswer READ autoStartOnAnswer NOTIFY changed)
  Q_PROPERTY(bool ringSound READ ringSound NOTIFY changed)
 public:
  static constexpr int kRefreshMs = 10000;
  explicit CallerIdSourcesController(QObject* parent = nullptr);

  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  bool pageVisible() const { return pageVisible_; }
  void setPageVisible(bool v);

  QVariantList sources() const;
  bool hasActive() const;
  QString summary() const;
  bool showAlerts() const;
  QVariantList messages() const;
  bool loading() const { return loading_; }
  QString error() const { return error_; }
  bool autoStartOnAnswer() const;
  bool ringSound() const;
  bool dialogOpen() const { return dialogOpen_; }

  Q_INVOKABLE void reload() { load(false).detach(); }
  // `type`: "android", "adapter", or empty for the wizard's first step.
  Q_INVOKABLE void setup(const QString& type) { setupTask(type).detach(); }
  Q_INVOKABLE void testCall(int index) { testCallTask(index).detach(); }
  // `action`: "delete" or "replace".
  Q_INVOKABLE void manage(int index, const QString& action) { manageTask(index, action).detach(); }
  Q_INVOKABLE void setPreference(const QString& key, bool value);

  Task<void> load(bool silent);
  Task<void> setupTask(QString type);
  Task<void> testCallTask(int index);
  Task<void> manageTask(int index, QString action);
  // A periodic tick (the timer's; tests call it).
  void tick();

 signals:
  void changed();

 private:
  QList<QJsonObject> active() const;
  QPointer<AppServices> services_;
  QList<QJsonObject> sources_;
  QList<QJsonObject> messages_;
  bool loading_ = true, inFlight_ = false, dialogOpen_ = false, pageVisible_ = true, started_ = false;
  QString error_;
  QTimer timer_;
  QMetaObject::Connection prefsConnection_;
};

// The set-up wizard's state and steps.
class CallerIdConnectionController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the sources page")
  Q_PROPERTY(int step READ step NOTIFY changed)
  Q_PROPERTY(QString selectedType READ selectedType NOTIFY changed)
  Q_PROPERTY(bool phone READ phone NOTIFY changed)
  Q_PROPERTY(bool offersBack READ offersBack NOTIFY changed)
  Q_PROPERTY(bool backEnabled READ backEnabled NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
  Q_PROPERTY(bool whatsapp READ whatsapp WRITE setWhatsapp NOTIFY changed)
  Q_PROPERTY(QString stepError READ stepError NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY changed)
  Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY changed)
  Q_PROPERTY(bool hasPairing READ hasPairing NOTIFY changed)
  Q_PROPERTY(bool paired READ paired NOTIFY changed)
  Q_PROPERTY(bool expired READ expired NOTIFY changed)
  Q_PROPERTY(QString expiryText READ expiryText NOTIFY changed)
  Q_PROPERTY(QString code READ code NOTIFY changed)
  Q_PROPERTY(QStringList codeGroups READ codeGroups NOTIFY changed)
  Q_PROPERTY(QString pairingLink READ pairingLink NOTIFY changed)
  Q_PROPERTY(bool qrMode READ qrMode WRITE setQrMode NOTIFY changed)
  Q_PROPERTY(QString origin READ origin NOTIFY changed)
  Q_PROPERTY(QVariantList addresses READ addresses NOTIFY changed)
  Q_PROPERTY(QString adapterText READ adapterText NOTIFY changed)
  Q_PROPERTY(bool copied READ copied NOTIFY changed)
  Q_PROPERTY(bool renewing READ renewing NOTIFY changed)
  Q_PROPERTY(QString pairingError READ pairingError NOTIFY changed)
  Q_PROPERTY(bool closable READ closable NOTIFY changed)
 public:
  struct Inputs {
    QString adapterText;
    std::optional<QJsonObject> mobileConnection;
    std::optional<QJsonObject> mobilePairing;
    std::optional<QString> setupType;  // none only after a token replacement
    std::optional<bool> phone;
    bool chooseType = false;
  };
  CallerIdConnectionController(AppServices& services, Inputs inputs, QObject* parent = nullptr);
  ~CallerIdConnectionController() override;

  int step() const { return step_; }
  QString selectedType() const { return selectedType_; }
  bool phone() const { return phone_; }
  bool offersBack() const { return setupType_.has_value() && step_ > 1; }
  bool backEnabled() const { return offersBack() && !busy_ && !paired(); }
  bool busy() const { return busy_; }
  QString name() const { return name_; }
  void setName(const QString& n);
  bool whatsapp() const { return whatsapp_; }
  void setWhatsapp(bool on);
  QString stepError() const { return stepError_; }
  QString title() const;
  bool primaryEnabled() const;
  QString primaryLabel() const { return step_ == 3 ? QStringLiteral("Done") : QStringLiteral("Continue"); }
  bool hasPairing() const { return pairing_.has_value(); }
  bool paired() const { return status_ == u"paired"; }
  bool expired() const;
  QString expiryText() const;
  int remainingSeconds() const;
  QString code() const;
  QStringList codeGroups() const;
  QString pairingLink() const;
  bool qrMode() const { return qrMode_; }
  void setQrMode(bool on);
  QString origin() const { return origin_; }
  QVariantList addresses() const;
  QString adapterText() const { return adapter_; }
  bool copied() const { return copied_; }
  bool renewing() const { return renewing_; }
  QString pairingError() const { return pairingError_; }
  bool closable() const { return !busy_; }
  QString sourceId() const;
  QString createdSourceId() const { return createdId_; }
  int tickCount() const { return ticks_; }

  Q_INVOKABLE void chooseType(const QString& type);
  // The footer's primary button: on to step 2, Create, or Done (emits `finished`).
  Q_INVOKABLE void primary();
  Q_INVOKABLE void create() { createTask().detach(); }
  Q_INVOKABLE void back() { backTask().detach(); }
  Q_INVOKABLE void newCode() { newCodeTask().detach(); }
  Q_INVOKABLE void copyCode();
  Q_INVOKABLE void copyDetails();
  Q_INVOKABLE void chooseAddress(int index);
  // The dialog went away: stops the ticker and cancels an unpaired pairing.
  Q_INVOKABLE void closed();

  Task<void> createTask();
  Task<void> backTask();
  Task<void> newCodeTask();
  Task<void> poll();
  void tick();

 signals:
  void changed();
  void finished();

 private:
  void grant(const QJsonObject& credential);
  void startTicker();
  QString pairingPath() const;
  AppServices& services_;
  std::optional<QString> setupType_;
  int step_ = 2;
  QString selectedType_;
  bool phone_ = false;
  std::optional<QJsonObject> pairing_;
  std::optional<QJsonObject> mobile_;
  QString adapter_;
  QString origin_;
  QString name_;
  bool whatsapp_ = false, busy_ = false, copied_ = false, qrMode_ = true, pollInFlight_ = false, renewing_ = false,
       closed_ = false;
  QString stepError_, pairingError_, createdId_;
  QString status_ = QStringLiteral("pending");
  QTimer ticker_;
  int ticks_ = 0;
};

// The test call: polls the newest calls every second until one from this
// source, made after the dialog opened, arrives.
class CallerIdTestCallController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the sources page")
  Q_PROPERTY(QString sourceName READ sourceName CONSTANT)
  Q_PROPERTY(bool phone READ phone CONSTANT)
  Q_PROPERTY(QString state READ state NOTIFY changed)  // "waiting", "error", "done"
  Q_PROPERTY(QString mainLine READ mainLine NOTIFY changed)
  Q_PROPERTY(QString numberLine READ numberLine NOTIFY changed)
  Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
 public:
  static constexpr int kPollGapMs = 1000;
  CallerIdTestCallController(AppServices& services, QString sourceId, QString sourceName, bool phone,
                             QObject* parent = nullptr);
  QString sourceName() const { return sourceName_; }
  bool phone() const { return phone_; }
  QString state() const;
  QString mainLine() const;
  QString numberLine() const;
  QString statusLine() const;
  std::optional<CallerIdCall> received() const { return received_; }
  // The view closed: no further poll.
  Q_INVOKABLE void closed();
  Task<void> poll();

 signals:
  void changed();

 private:
  AppServices& services_;
  QString sourceId_, sourceName_;
  bool phone_;
  QDateTime startedAt_;
  std::optional<CallerIdCall> received_;
  QString error_;
  QTimer next_;
  bool closed_ = false;
};

}  // namespace rv
