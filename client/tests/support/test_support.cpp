#include "test_support.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpServer>

#include "db/main_db.h"
#include "services/auth_repository.h"

namespace rv::test {

int freePort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return int(s.serverPort());
}

bool spinUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents();
  }
  return true;
}

void spinFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TempAppData::TempAppData(bool openBoxes) {
  qputenv("RAVELTO_APPDATA_DIR", dir_.path().toUtf8());
  if (openBoxes) DB::open(dir_.filePath(QStringLiteral("boxes")));
  AuthRepository::instance().clearSession();
}

TempAppData::~TempAppData() {
  AuthRepository::instance().clearSession();
  DB::close();
  qunsetenv("RAVELTO_APPDATA_DIR");
}

void useServerPort(int port) { qputenv("RAVELTO_SERVER_PORT", QByteArray::number(port)); }

ServerProcess::ServerProcess(bool wait) {
  port_ = freePort();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("PORT"), QString::number(port_));
  env.insert(QStringLiteral("RAVELTO_HELPER_PORT"), QStringLiteral("0"));
  env.remove(QStringLiteral("CLOUD_API_URL"));
  proc_.setProcessEnvironment(env);
  proc_.setWorkingDirectory(dir_.path());
  proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  proc_.setStandardOutputFile(QProcess::nullDevice());
  proc_.start(QStringLiteral(RAVELTO_SERVER_BIN), {});
  if (!proc_.waitForStarted(5000)) throw std::runtime_error("server did not start");
  if (wait && !waitHealthy()) throw std::runtime_error("server did not become healthy");
}

ServerProcess::~ServerProcess() { stop(); }

void ServerProcess::stop() {
  if (proc_.state() == QProcess::NotRunning) return;
  proc_.terminate();
  if (!proc_.waitForFinished(5000)) {
    proc_.kill();
    proc_.waitForFinished(3000);
  }
}

bool healthAnswers(int port) {
  QNetworkAccessManager nam;
  nam.setProxy(QNetworkProxy::NoProxy);
  QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(port)));
  req.setTransferTimeout(2000);
  QNetworkReply* r = nam.get(req);
  spinUntil([r] { return r->isFinished(); }, 3000);
  const bool ok = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
  r->deleteLater();
  return ok;
}

bool ServerProcess::waitHealthy(int timeoutMs) {
  return spinUntil([this] { return healthAnswers(port_); }, timeoutMs);
}

}  // namespace rv::test
