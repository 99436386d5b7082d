#pragma once
// The road from the client's logic to the local server, as an interface.
//
// Controllers, services and API clients hold a `Transport&` (from the
// application services), never the concrete HTTP transport, so their tests
// run against a scripted fake without a server. The contract is the one the
// HTTP transport (`PosServerService`) keeps:
//  - paths are relative to http://127.0.0.1:<port>/v1 and already encoded
//    (build them with `apiPath` and `withQuery`);
//  - an HTTP error status never raises: the decoded answer (normally the
//    envelope {success, data, error}) comes back and the caller reads it;
//  - when no answer arrived (refused, time-out) the result is none, or
//    `TransportError` is raised when the caller sets `rethrowOnError`.
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

#include "utils/task.h"

namespace rv {

using Answer = std::optional<QJsonValue>;

// A request that did not complete: refused connection, time-out, bad address.
class TransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RequestOptions {
  bool requiresAuth = true;
  bool rethrowOnError = false;
  int timeoutMs = 20000;
  // Error statuses that are expected (a 404 for "none yet") and not reported.
  QSet<int> silentStatusCodes;
};

// Percent-encodes each segment and joins them with "/": apiPath({"staff", id}).
QString apiPath(std::initializer_list<QString> segments);
// Appends a query whose names and values are percent-encoded.
QString withQuery(const QString& path, const QList<QPair<QString, QString>>& query);

class Transport {
 public:
  virtual ~Transport() = default;

  virtual Task<Answer> get(QString path, RequestOptions o = {}) = 0;
  virtual Task<Answer> post(QString path, QJsonValue body, RequestOptions o = {}) = 0;
  virtual Task<Answer> put(QString path, QJsonObject body, RequestOptions o = {}) = 0;
  virtual Task<Answer> patch(QString path, QJsonObject body, RequestOptions o = {}) = 0;
  virtual Task<Answer> del(QString path, RequestOptions o = {}) = 0;
  // The body text of a 2xx answer, or none.
  virtual Task<std::optional<QString>> getBody(QString path) = 0;
  // Uploads one file as the multipart field "file".
  virtual Task<Answer> multipartPost(QString path, QString filePath,
                                     std::function<void(qint64, qint64)> onSendProgress = {}) = 0;
  static constexpr int kHealthProbeMs = 5000;
  // True only for 200 with success true and data.status "ok" (no token); false
  // when no such answer came within `timeoutMs`.
  virtual Task<bool> checkHealth(int timeoutMs = kHealthProbeMs) = 0;
};

}  // namespace rv
