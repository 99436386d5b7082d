// One end-to-end start: the client program, headless, extracts and starts the
// server it carries, which imports the demo shop on this first start; a staff
// member signs in with a PIN and out again, and the client stops its server on
// close. And the window's place on a large screen, the first time and after a
// person has sized it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "test_support.h"

using namespace rv::test;

namespace {

class ClientProgram {
 public:
  // `platform`: the offscreen platform, with the screens of a configuration file when one is named.
  ClientProgram(const QString& appData, int port, const QString& platform = QStringLiteral("offscreen")) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", platform);
    env.insert("RAVELTO_APPDATA_DIR", appData);
    env.insert("RAVELTO_SERVER_PORT", QString::number(port));
    env.insert("RAVELTO_HELPER_PORT", "0");
    env.insert("RAVELTO_DEMO_SHOP", "1");
    proc.setProcessEnvironment(env);
    proc.setProcessChannelMode(QProcess::SeparateChannels);
    QObject::connect(&proc, &QProcess::readyReadStandardOutput, [this] { out += proc.readAllStandardOutput(); });
    QObject::connect(&proc, &QProcess::readyReadStandardError, [this] { err += proc.readAllStandardError(); });
    proc.start(QStringLiteral(RAVELTO_CLIENT_BIN), {"--automation"});
  }
  ~ClientProgram() {
    if (proc.state() != QProcess::NotRunning) {
      proc.kill();
      proc.waitForFinished(3000);
    }
  }
  void send(const QByteArray& line) { proc.write(line + "\n"); }
  bool waitFor(const QByteArray& text, int ms) { return spinUntil([&] { return out.contains(text); }, ms); }
  QProcess proc;
  QByteArray out, err;
};

}  // namespace

TEST(ClientStart, ExtractsStartsImportsTheDemoShopSignsInAndStopsItsServer) {
  QTemporaryDir appData;
  const int port = freePort();
  ClientProgram client(appData.path(), port);
  ASSERT_TRUE(client.proc.waitForStarted());

  ASSERT_TRUE(spinUntil([&] { return healthAnswers(port); }, 60000)) << client.err.constData();
  EXPECT_TRUE(QFileInfo(QDir(appData.path()).filePath("ravelto-pos-server")).isExecutable());
  EXPECT_TRUE(QFileInfo(QDir(appData.path()).filePath("ravelto-pos-setup")).isExecutable());
  QFile marker(QDir(appData.path()).filePath("ravelto-pos-server.version"));
  ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
  EXPECT_TRUE(marker.readAll().startsWith("pos-"));
  EXPECT_TRUE(QDir(appData.path()).exists("data"));
  EXPECT_TRUE(QDir(appData.path()).exists("boxes"));

  client.send("wait-sign-in");
  ASSERT_TRUE(client.waitFor("automation: sign-in 3", 60000)) << client.out.constData() << client.err.constData();
  client.send("sign-in staff-owner 1111");
  client.send("wait-main");
  ASSERT_TRUE(client.waitFor("automation: main Olivia Owner", 60000)) << client.out.constData() << client.err.constData();
  client.out.clear();
  client.send("sign-out");
  client.send("wait-sign-in");
  EXPECT_TRUE(client.waitFor("automation: sign-in 3", 60000)) << client.out.constData() << client.err.constData();

  client.send("quit");
  ASSERT_TRUE(spinUntil([&] { return client.proc.state() == QProcess::NotRunning; }, 60000));
  EXPECT_EQ(client.proc.exitCode(), 0) << client.err.constData();
  EXPECT_FALSE(healthAnswers(port));  // the client stopped the server it started
  EXPECT_TRUE(client.err.contains("Shutting down POS server"));
}

// A client that is killed takes its server with it; the next client in the same
// folder starts its own server, adopts nothing left over, and stops it on close.
TEST(ClientStart, AKilledClientLeavesNoServerBehind) {
  QTemporaryDir appData;
  const int port = freePort();
  {
    ClientProgram client(appData.path(), port);
    ASSERT_TRUE(client.proc.waitForStarted());
    ASSERT_TRUE(spinUntil([&] { return healthAnswers(port); }, 60000)) << client.err.constData();
    client.proc.kill();  // SIGKILL: no close handler runs
    ASSERT_TRUE(client.proc.waitForFinished(60000));
    EXPECT_TRUE(spinUntil([&] { return !healthAnswers(port); }, 15000)) << "the server outlived its client";
  }
  ClientProgram next(appData.path(), port);
  ASSERT_TRUE(next.proc.waitForStarted());
  ASSERT_TRUE(spinUntil([&] { return healthAnswers(port); }, 60000)) << next.err.constData();
  next.send("quit");
  ASSERT_TRUE(spinUntil([&] { return next.proc.state() == QProcess::NotRunning; }, 60000));
  EXPECT_FALSE(healthAnswers(port));
}

namespace client_start {

// An offscreen platform whose one screen is `width` x `height`, written into `folder`.
QString screenOf(const QString& folder, int width, int height) {
  const QString file = QDir(folder).filePath(QStringLiteral("screen-%1x%2.json").arg(width).arg(height));
  QFile f(file);
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(QStringLiteral(R"({"screens": [{"name": "Screen", "x": 0, "y": 0, "width": %1, "height": %2,
                                       "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
              .arg(width)
              .arg(height)
              .toUtf8());
  return QStringLiteral("offscreen:configfile=") + file;
}

// The window's place as the program reports it.
QByteArray placeOf(ClientProgram& client) {
  client.out.clear();
  client.send("window");
  if (!client.waitFor("automation: window ", 60000)) return "no answer: " + client.err;
  const qsizetype at = client.out.indexOf("automation: window ");
  return client.out.mid(at + 19, client.out.indexOf('\n', at) - at - 19);
}

}  // namespace client_start

// On a 1920x1080 screen the window opens maximised, not at 1280x800 in a
// corner; on a 1366x768 one it takes the screen's height. Once a person has
// sized it, it opens at that size, not maximised, the next time.
TEST(ClientStart, TheWindowOpensMaximisedOnALargeScreenAndThenAsAPersonLeftIt) {
  QTemporaryDir appData, screens;
  const int port = freePort();
  const QString large = client_start::screenOf(screens.path(), 1920, 1080);
  {
    ClientProgram client(appData.path(), port, large);
    ASSERT_TRUE(client.proc.waitForStarted());
    EXPECT_TRUE(client_start::placeOf(client).endsWith(" maximized")) << client.out.constData();
    client.send("resize 1400 900");
    ASSERT_TRUE(client.waitFor("automation: resized 1400x900", 60000)) << client.out.constData();
    client.send("quit");
    ASSERT_TRUE(spinUntil([&] { return client.proc.state() == QProcess::NotRunning; }, 60000));
  }
  {
    ClientProgram client(appData.path(), port, large);
    ASSERT_TRUE(client.proc.waitForStarted());
    EXPECT_EQ(client_start::placeOf(client), "1400x900 windowed") << client.err.constData();
    client.send("quit");
    ASSERT_TRUE(spinUntil([&] { return client.proc.state() == QProcess::NotRunning; }, 60000));
  }
  QTemporaryDir smallData;
  ClientProgram client(smallData.path(), port, client_start::screenOf(screens.path(), 1366, 768));
  ASSERT_TRUE(client.proc.waitForStarted());
  EXPECT_EQ(client_start::placeOf(client), "1280x768 windowed") << client.err.constData();
  client.send("quit");
  ASSERT_TRUE(spinUntil([&] { return client.proc.state() == QProcess::NotRunning; }, 60000));
}
