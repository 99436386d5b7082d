#pragma once
// One reading of the server's answers for every API client.
//
// The transport hands back the decoded body (normally the envelope
// {success, data, error{message, code, details}}), its failure map for a body
// that is not JSON ({success:false, error:{message, statusCode}}), or none
// when no answer came. `ApiReply` tells these apart, so that "no answer" and
// "an empty list" never look alike, and gives the data, the message, the
// status when the answer carries one, and the server's error code.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

#include "posapi/transport.h"
#include "utils/errors.h"

namespace rv {

// The road to the server the API clients are given (the application's HTTP
// transport, or a scripted fake in tests).
using ApiTransport = Transport;

struct ApiReply {
  bool answered = false;  // an answer arrived (whatever its status)
  bool success = false;   // an object whose `success` is the JSON value true
  bool failed = false;    // an object whose `success` is the JSON value false
  bool hasDataKey = false;
  QJsonValue data;                       // `data`; Undefined when the key is absent
  QJsonValue raw;                        // the whole decoded answer
  std::optional<QString> serverMessage;  // error.message, else the answer's own message
  QString code;                          // error.code, when the server gave one
  int status = 0;                        // error.statusCode, when the answer carries it

  static ApiReply from(const Answer& answer);
  // `data` when the key exists, else the whole answer.
  QJsonValue payload() const { return hasDataKey ? data : raw; }
  QString messageOr(const QString& fallback) const { return serverMessage.value_or(fallback); }
  bool isObject() const { return raw.isObject(); }
  QJsonObject object() const { return raw.toObject(); }
};

// A failed call of an API client: a message fit for a notice, and what is
// known of the cause. `answered` false means no answer came at all (server
// down, time-out), which screens show differently from a refusal.
class ApiException : public ClientError {
 public:
  ApiException(QString message, const ApiReply& reply)
      : ClientError(std::move(message)), answered_(reply.answered), status_(reply.status), code_(reply.code) {}
  explicit ApiException(QString message) : ClientError(std::move(message)) {}
  bool answered() const { return answered_; }
  int status() const { return status_; }
  const QString& code() const { return code_; }

 private:
  bool answered_ = true;
  int status_ = 0;
  QString code_;
};

// Orders and online orders.
class PosApiException : public ApiException {
 public:
  using ApiException::ApiException;
};
class CustomerApiException : public ApiException {
 public:
  using ApiException::ApiException;
};
class CatalogueApiException : public ApiException {
 public:
  using ApiException::ApiException;
};
class PosExpensesException : public ApiException {
 public:
  using ApiException::ApiException;
};
class PosReportsException : public ApiException {
 public:
  using ApiException::ApiException;
};
class PosKitchenException : public ApiException {
 public:
  using ApiException::ApiException;
};
class PosCallerIdException : public ApiException {
 public:
  using ApiException::ApiException;
};

// The idempotency key of one intent (a payment, a refund, a void): made when
// the dialog opens and reused for every retry of the same input, so a retried
// request after a lost answer cannot take the money twice. A changed input is
// a new intent and gets a new key.
class IdempotencyKey {
 public:
  IdempotencyKey();
  // The key for this input: the held one while the input is unchanged.
  QString forInput(const QJsonObject& input);
  const QString& current() const { return key_; }

 private:
  QString key_;
  std::optional<QJsonObject> input_;
};

}  // namespace rv
