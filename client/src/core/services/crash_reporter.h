#pragma once
// Sends failure reports to an error-tracking address, when one is set. Every
// text is scrubbed first: query strings are cut from addresses, bearer
// tokens and members named like tokens, PINs, passwords or secrets are
// replaced, so a report never carries query values, request bodies, PINs or
// tokens. Without an address nothing leaves the machine. The program's one
// reporter belongs to its application services; the transport is handed it.
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>

class QNetworkAccessManager;

namespace rv {

struct CrashEvent {
  QString message;
  QMap<QString, QString> tags;
  QString contextName;
  QJsonObject context;
};

class CrashReporter : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // The address events go to; empty turns sending off (the default).
  void setAddress(const QString& url) { address_ = url; }
  const QString& address() const { return address_; }

  void captureException(const QString& errorText, const QMap<QString, QString>& tags);
  void captureMessage(const QString& message, const QMap<QString, QString>& tags, const QString& contextName = {},
                      const QJsonObject& context = {});

  // The last events as they were (or would have been) sent, newest last.
  const QList<CrashEvent>& recentEvents() const { return recent_; }
  void clearRecent() { recent_.clear(); }

  // Scrubbing rules, shared with the transport's logging.
  static QString scrub(const QString& text);
  static QString withoutQuery(const QString& pathOrUrl);

 private:
  void send(CrashEvent e);
  QString address_;
  QList<CrashEvent> recent_;
  QNetworkAccessManager* network_ = nullptr;
};

}  // namespace rv
