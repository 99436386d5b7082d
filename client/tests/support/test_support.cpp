#include "test_support.h"

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <utility>

#include "db/main_db.h"
#include "ports.h"
#include "services/process_tools.h"

namespace rv::test {

namespace {
int gNextServerPort = 0;
}  // namespace

void tryPortForNextServer(int port) { gNextServerPort = port; }

// The servers' tests and these share one way of picking a port, so that no two
// test programs running at once pick the same one.
int freePort() { return pos::test::FreePort(); }

bool spinUntil(const std::function<bool()>& done, int timeoutMs) {
  // A wait only catches a hang: on a loaded two-core machine under a sanitizer a
  // step that takes milliseconds here can take many seconds, so no limit is
  // shorter than a minute, whatever the caller expects the step to need.
  const qint64 limit = std::max(timeoutMs, kLeastWaitMs);
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > limit) return false;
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
  // The port is found free and released for the server to bind, so another
  // process can take it first. A server that cannot bind it ends at once, and
  // a server of another test that took it is not ours: either way the start is
  // tried again on a fresh port (a test that does not wait cannot tell).
  constexpr int kAttempts = 5;
  for (int attempt = 1;; ++attempt) {
    port_ = std::exchange(gNextServerPort, 0);
    if (!port_) port_ = freePort();
    launch();
    if (!wait || waitHealthy()) return;
    if (proc_.state() != QProcess::NotRunning || attempt == kAttempts)
      throw std::runtime_error("server did not become healthy on port " + std::to_string(port_));
  }
}

void ServerProcess::launch() {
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
  if (!proc_.waitForStarted(60000)) throw std::runtime_error("server did not start");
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
  // One request's bound, kept short on purpose: a wait that polls (health, a restart) asks
  // again instead of hanging on an answer a busy machine holds back, and bounds the whole wait
  // itself. A stopped server refuses at once.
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

bool listensOn(qint64 pid, int port) {
  QList<quint64> inodes;
  for (const char* name : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    QFile f(QString::fromLatin1(name));
    if (f.open(QIODevice::ReadOnly)) inodes += listeningInodes(QString::fromLatin1(f.readAll()), port);
  }
  if (inodes.isEmpty()) return false;
  const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
  for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
    char link[64];
    const ssize_t n = ::readlink(fds.filePath(fd).toLocal8Bit().constData(), link, sizeof link - 1);
    if (n <= 0) continue;
    const QString target = QString::fromLatin1(link, int(n));
    for (quint64 inode : inodes)
      if (target == QStringLiteral("socket:[%1]").arg(inode)) return true;
  }
  return false;
}

bool ServerProcess::waitHealthy(int timeoutMs) {
  // Healthy means this process answers: a server that lost the port to
  // another one ends, while the other one answers on the port.
  bool ours = false;
  spinUntil(
      [this, &ours] {
        if (proc_.state() == QProcess::NotRunning) return true;
        ours = healthAnswers(port_) && listensOn(proc_.processId(), port_);
        return ours;
      },
      timeoutMs);
  return ours && proc_.state() != QProcess::NotRunning;
}

}  // namespace rv::test
