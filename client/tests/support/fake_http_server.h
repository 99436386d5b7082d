#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for transport and token mechanics:
// each request goes to a handler that picks the answer; every request is recorded.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>

namespace rv::test {

struct FakeRequest {
  QByteArray method;
  QByteArray target;  // path with query
  QMap<QByteArray, QByteArray> headers;  // lower-case names
  QByteArray body;
  QByteArray path() const { return target.split('?').first(); }
};

struct FakeResponse {
  int status = 200;
  QByteArray body;
  QByteArray contentType = "application/json";
  int delayMs = 0;  // answer after this long (time-out tests)
  static FakeResponse json(int status, const QByteArray& body) { return {status, body, "application/json", 0}; }
};

class FakeHttpServer : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<FakeResponse(const FakeRequest&)>;
  explicit FakeHttpServer(Handler h, QObject* parent = nullptr);
  int port() const { return int(server_.serverPort()); }
  QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
  const QList<FakeRequest>& requests() const { return requests_; }
  int count(const QByteArray& path) const;
  void setHandler(Handler h) { handler_ = std::move(h); }

 private:
  void onConnection();
  QTcpServer server_;
  Handler handler_;
  QList<FakeRequest> requests_;
};

}  // namespace rv::test
