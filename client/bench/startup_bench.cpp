// Time from starting the client program (headless) to the sign-in page shown
// with its staff list loaded (server start included), and the client's
// resident memory once idle. Also the time at which the start-up work itself
// was done (server healthy, configuration and staff loaded): the page cannot
// show before the splash's minimum time has passed. Each run starts twice in a fresh app-data folder:
// the first start extracts the server and imports the demo shop, the second
// finds both in place. Prints one line per start; not a test.
//
//   bench_client_startup [runs]     (default 3)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#include "ports.h"

namespace {

bool waitFor(QProcess& p, QByteArray& out, const QByteArray& text, int ms) {
  QElapsedTimer t;
  t.start();
  while (!out.contains(text) && t.elapsed() < ms && p.state() != QProcess::NotRunning) {
    p.waitForReadyRead(50);
    out += p.readAllStandardOutput();
  }
  return out.contains(text);
}

void startOnce(const QString& appData, int run, const char* which) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("RAVELTO_APPDATA_DIR", appData);
  env.insert("RAVELTO_SERVER_PORT", QString::number(pos::test::FreePort()));
  env.insert("RAVELTO_HELPER_PORT", "0");
  env.insert("RAVELTO_DEMO_SHOP", "1");
  p.setProcessEnvironment(env);
  p.setStandardErrorFile(QProcess::nullDevice());
  QElapsedTimer t;
  t.start();
  p.start(QStringLiteral(RAVELTO_CLIENT_BIN), {"--automation"});
  p.waitForStarted();
  p.write("wait-ready\n");
  QByteArray out;
  const bool ready = waitFor(p, out, "automation: ready", 30000);
  const qint64 readyMs = t.elapsed();
  p.write("wait-sign-in\n");
  const bool shown = waitFor(p, out, "automation: sign-in", 30000);
  const qint64 ms = t.elapsed();
  // Idle for a while, then read the resident memory.
  QElapsedTimer idle;
  idle.start();
  while (idle.elapsed() < 3000) p.waitForReadyRead(100);
  p.write("rss\n");
  waitFor(p, out, "automation: rss", 5000);
  const qsizetype at = out.indexOf("automation: rss ");
  const QByteArray rss = at >= 0 ? out.mid(at + 16).split('\n').first() : QByteArray("?");
  std::printf("run %d, %s start: work done %safter %lld ms; sign-in page with staff %s after %lld ms; "
              "idle resident memory %s kB\n",
              run, which, ready ? "" : "NOT ", static_cast<long long>(readyMs), shown ? "shown" : "NOT shown",
              static_cast<long long>(ms), rss.constData());
  std::fflush(stdout);
  p.write("quit\n");
  if (!p.waitForFinished(15000)) p.kill();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
  for (int i = 0; i < runs; ++i) {
    QTemporaryDir dir;
    startOnce(dir.path(), i + 1, "first");
    startOnce(dir.path(), i + 1, "later");
  }
  return 0;
}
