#pragma once
// Caller-ID: the server's feed of calls (changes after a cursor, a baseline,
// older pages) and linking a call's number to a customer. Kitchen: four verbs
// that unwrap the envelope into its data or one exception, list readers, and
// the kitchen print jobs with their status filters.
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

#include "models/customer.h"
#include "posapi/api_reply.h"
#include "posapi/cache_invalidation.h"
#include "utils/task.h"

namespace rv {

struct CallerIdCall {
  qint64 id = 0;
  QDateTime occurredAt;
  std::optional<QDateTime> updatedAt;
  QString adapterId;
  QString phone;
  QString status;  // ringing, answered, missed, ended
  bool answered = false;
  QString matchStatus;  // matched, ambiguous, unknown, unavailable
  QString customerId;
  QString customerName;

  static CallerIdCall fromJson(const QJsonObject& o);  // raises RecordFormatError
  bool hasCustomer() const { return matchStatus == u"matched" && !customerId.isEmpty(); }
  bool wasAnswered() const { return answered || status == u"answered"; }
  QString label() const;
};

struct CallerIdChanges {
  QList<CallerIdCall> calls;
  qint64 cursor = 0;
};

struct CallerIdBaseline {
  qint64 cursor = 0;
  qint64 lastCallId = 0;
};

struct CallerIdAssignment {
  CallerIdCall call;
  POSCustomer customer;
};

class PosCallerId {
 public:
  explicit PosCallerId(ApiTransport& transport, CacheInvalidation* caches = nullptr)
      : transport_(transport), caches_(caches) {}
  // A feed that cannot be read raises RecordFormatError "Unable to load calls.".
  Task<CallerIdChanges> changes(qint64 after);
  Task<CallerIdBaseline> baseline();
  Task<QList<CallerIdCall>> history(std::optional<qint64> before = std::nullopt);
  // Raises PosCallerIdException.
  Task<CallerIdAssignment> assignCustomer(qint64 callId, QString customerId);

 private:
  Task<QJsonObject> feed(QList<QPair<QString, QString>> query);
  ApiTransport& transport_;
  CacheInvalidation* caches_;
};

class KitchenApi {
 public:
  explicit KitchenApi(ApiTransport& transport) : transport_(transport) {}
  Task<QJsonValue> get(QString path);
  Task<QJsonValue> post(QString path, QJsonObject body);
  Task<QJsonValue> put(QString path, QJsonObject body);
  Task<void> del(QString path);
  // The data of a success envelope, else PosKitchenException with the server's
  // message and code (or a fixed sentence when nothing usable came back).
  static QJsonValue data(const Answer& answer);
  static QList<QJsonObject> maps(const QJsonValue& value);
  // "attention" covers unknown and failed jobs; "all" every job; newest first.
  Task<QList<QJsonObject>> jobs(QString statusFilter);

 private:
  ApiTransport& transport_;
};

}  // namespace rv
