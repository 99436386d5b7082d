/*
 * Reads HTTP/1.1 requests from loopback connections and answers them through a handler. Each
 * connection has a byte buffer of its own; once a head and its declared body are in it, the
 * request is recorded, passed to the handler and answered after the reply's delay. Everything runs
 * on Qt signals and timers, so nothing moves unless the test spins an event loop.
 */
#include "fake_http_server.h"

#include <QTcpSocket>
#include <QPointer>
#include <QTimer>

namespace rv::test {

FakeHttpServer::FakeHttpServer(Handler h, QObject* parent) : QObject(parent), handler_(std::move(h)) {
  server_.listen(QHostAddress::LocalHost, 0);
  connect(&server_, &QTcpServer::newConnection, this, &FakeHttpServer::onConnection);
}

int FakeHttpServer::count(const QByteArray& path) const {
  int n = 0;
  for (const auto& r : requests_)
    if (r.path() == path) ++n;
  return n;
}

void FakeHttpServer::onConnection() {
  while (QTcpSocket* s = server_.nextPendingConnection()) {
    auto buffer = std::make_shared<QByteArray>();
    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
      buffer->append(s->readAll());
      for (;;) {
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) return;
        FakeRequest req;
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        req.method = first.value(0);
        req.target = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
          const qsizetype c = lines[i].indexOf(':');
          if (c > 0) req.headers.insert(lines[i].left(c).trimmed().toLower(), lines[i].mid(c + 1).trimmed());
        }
        const int len = req.headers.value("content-length", "0").toInt();
        // The body may still be on its way. Nothing has left the buffer yet, so the next readyRead
        // parses the same head again.
        if (buffer->size() < end + 4 + len) return;
        req.body = buffer->mid(end + 4, len);
        buffer->remove(0, end + 4 + len);
        requests_.append(req);
        const FakeResponse resp = handler_(req);
        QByteArray out = "HTTP/1.1 " + QByteArray::number(resp.status) + " X\r\nContent-Type: " + resp.contentType +
                         "\r\nContent-Length: " + QByteArray::number(resp.body.size()) + "\r\n\r\n" + resp.body;
        // The socket deletes itself on disconnect, perhaps before the delay is over; the guarded
        // pointer is null by then and the answer is dropped.
        QPointer<QTcpSocket> guard(s);
        QTimer::singleShot(resp.delayMs, this, [guard, out] {
          if (guard) guard->write(out);
        });
      }
    });
  }
}

}  // namespace rv::test
