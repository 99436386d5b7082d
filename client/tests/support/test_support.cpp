#include "test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpServer>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "db/main_db.h"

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
}

TempAppData::~TempAppData() {
  DB::close();
  qunsetenv("RAVELTO_APPDATA_DIR");
}

void useServerPort(int port) { qputenv("RAVELTO_SERVER_PORT", QByteArray::number(port)); }

QJsonObject demoAccount() {
  QFile f(QStringLiteral(RAVELTO_DEMO_ACCOUNT));
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("demo account record missing");
  return QJsonDocument::fromJson(f.readAll()).object();
}

int runSetup(const QString& dir, const QStringList& args, QByteArray* out) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral(RAVELTO_SETUP_BIN), QStringList{QStringLiteral("--dir"), dir} + args);
  if (!p.waitForFinished(120000)) throw std::runtime_error("the setup tool did not finish");
  if (out) *out = p.readAll();
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

ServerProcess::ServerProcess(bool wait) { start(wait); }

ServerProcess::ServerProcess(const QJsonObject& account, bool wait) { importAndStart(account, {}, wait); }

ServerProcess::ServerProcess(const QJsonObject& account, const QStringList& setupArgs,
                             const QMap<QString, QString>& environment)
    : environment_(environment) {
  importAndStart(account, setupArgs, true);
}

void ServerProcess::importAndStart(const QJsonObject& account, const QStringList& setupArgs, bool wait) {
  const QString file = dir_.filePath(QStringLiteral("account.json"));
  QFile f(file);
  if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(account).toJson()) < 0)
    throw std::runtime_error("cannot write the account record");
  f.close();
  QByteArray out;
  if (runSetup(dir_.path(), QStringList{QStringLiteral("--import"), file} + setupArgs, &out) != 0)
    throw std::runtime_error("the setup tool failed: " + out.toStdString());
  start(wait);
}

void ServerProcess::start(bool wait) {
  port_ = freePort();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("PORT"), QString::number(port_));
  env.insert(QStringLiteral("RAVELTO_HELPER_PORT"), QStringLiteral("0"));
  env.remove(QStringLiteral("CLOUD_API_URL"));
  for (auto it = environment_.begin(); it != environment_.end(); ++it) env.insert(it.key(), it.value());
  proc_.setProcessEnvironment(env);
  proc_.setWorkingDirectory(dir_.path());
  proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  proc_.setStandardOutputFile(QProcess::nullDevice());
  // The server ends with the test process, also when that crashes: left running,
  // it would keep its folder and the test's output pipe open (and the test run waiting).
  const pid_t parent = ::getpid();
  proc_.setChildProcessModifier([parent] {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::raise(SIGTERM);
  });
  proc_.start(QStringLiteral(RAVELTO_SERVER_BIN), {});
  if (!proc_.waitForStarted(5000)) throw std::runtime_error("server did not start");
  if (wait && !waitHealthy()) throw std::runtime_error("server did not become healthy");
}

ServerProcess::~ServerProcess() { stop(); }

void ServerProcess::restart() {
  stop();
  start(true);
}

void ServerProcess::stop() {
  if (proc_.state() == QProcess::NotRunning) return;
  proc_.terminate();
  if (!proc_.waitForFinished(5000)) {
    proc_.kill();
    proc_.waitForFinished(3000);
  }
}

HttpAnswer httpGet(int port, const QString& path, const QString& bearer) {
  QNetworkAccessManager nam;
  nam.setProxy(QNetworkProxy::NoProxy);
  QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
  if (!bearer.isEmpty()) req.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
  req.setTransferTimeout(5000);
  QNetworkReply* r = nam.get(req);
  spinUntil([r] { return r->isFinished(); }, 6000);
  HttpAnswer a;
  a.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (r->isFinished()) a.body = QJsonDocument::fromJson(r->readAll()).object();
  r->abort();
  delete r;
  return a;
}

bool healthAnswers(int port) { return httpGet(port, QStringLiteral("/health")).status == 200; }

bool ServerProcess::waitHealthy(int timeoutMs) {
  return spinUntil([this] { return healthAnswers(port_); }, timeoutMs);
}

}  // namespace rv::test
