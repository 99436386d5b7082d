// The server supervisor against the real server binary.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTcpServer>

#include <signal.h>

#include "fake_http_server.h"
#include "services/pos_server_manager.h"
#include "test_support.h"
#include "utils/debug_log.h"
#include "utils/errors.h"

using namespace rv;
using namespace rv::test;

namespace {

// The state letter of a process as the kernel shows it ('T' once stopped), 0 when it cannot be read.
char processState(pid_t pid) {
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray stat = f.readAll();
  const qsizetype end = stat.lastIndexOf(')');  // the name, in brackets, may hold spaces
  return end >= 0 && end + 2 < stat.size() ? stat.at(end + 2) : 0;
}

class Supervisor : public ::testing::Test {
 protected:
  QTemporaryDir appData;
  int port = freePort();
  SupervisorConfig config(const QString& assets = QStringLiteral(RAVELTO_CLIENT_ASSETS)) {
    SupervisorConfig c;
    c.port = port;
    c.appSupportDir = appData.path();
    c.assetsDir = assets;
    // A loaded machine answers late, not never: probes and the first health
    // wait get more time than the product's, the behaviour checked stays the same.
    c.probeTimeoutMs = 2500;
    c.healthWaitMs = 30000;
    c.monitorFirstMs = 60000;  // the monitor stays out of the way unless a test wants it
    c.terminateGraceMs = 1500;
    c.killWaitMs = 2000;
    c.restartPauseMs = 200;
    c.staleCheckMs = 100;
    return c;
  }
  void SetUp() override { DebugLog::clear(); }
  QString marker() const {
    QFile f(appData.filePath("ravelto-pos-server.version"));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
  }
};

bool ready(PosServerManager& m, int ms = 60000) { return spinUntil([&] { return m.serverReady().isDone(); }, ms); }

qsizetype logCount(const QString& fragment) {
  const QStringList lines = DebugLog::recent();
  return std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(fragment); });
}

// Assets whose server is a script that never answers and ignores SIGTERM, and
// whose setup tool (when given) is another script.
QString scriptAssets(const QTemporaryDir& dir, const QByteArray& setupScript = {}) {
  QDir().mkpath(dir.filePath("bin"));
  auto write = [&](const QString& name, const QByteArray& text) {
    QFile f(dir.filePath("bin/" + name));
    f.open(QIODevice::WriteOnly);
    f.write(text);
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  };
  write("ravelto-pos-server", "#!/bin/sh\ntrap '' TERM\nexec sleep 60\n");
  if (!setupScript.isEmpty()) {
    write("ravelto-pos-setup", setupScript);
    write("demo-account.json", "{}");
  }
  return dir.path();
}

QStringList staffIds(int port) {
  QStringList ids;
  for (const QJsonValue& v : httpGet(port, "/v1/staff").body.value("data").toObject().value("staff").toArray())
    ids << v.toObject().value("id").toString();
  return ids;
}

}  // namespace

TEST_F(Supervisor, ExtractsWhenTheMarkerDiffersStartsAndStops) {
  PosServerManager m(config());
  await(m.initializeAndStart("v1"));
  ASSERT_TRUE(ready(m)) << DebugLog::recent().join('\n').toStdString();
  EXPECT_TRUE(DebugLog::contains("Extracting POS server executable to"));
  EXPECT_TRUE(QFileInfo(m.executablePath()).isExecutable());
  // The setup tool and the demo record come with it.
  EXPECT_TRUE(QFileInfo(appData.filePath("ravelto-pos-setup")).isExecutable());
  EXPECT_TRUE(QFileInfo(appData.filePath("demo-account.json")).isFile());
  EXPECT_EQ(marker(), "v1");
  EXPECT_TRUE(QDir(appData.filePath("data")).exists());  // the server works in the app-data folder
  EXPECT_TRUE(m.isRunning());
  await(m.shutdown());
  EXPECT_FALSE(m.isRunning());
  EXPECT_FALSE(healthAnswers(port));

  // Same version with a line end: no second extraction.
  QFile f(appData.filePath("ravelto-pos-server.version"));
  f.open(QIODevice::WriteOnly);
  f.write("v1\n");
  f.close();
  DebugLog::clear();
  PosServerManager again(config());
  await(again.initializeAndStart("v1"));
  EXPECT_TRUE(DebugLog::contains("POS server executable is up to date"));
  EXPECT_FALSE(DebugLog::contains("Extracting"));
  ASSERT_TRUE(ready(again));
  await(again.shutdown());

  // A companion gone missing while the marker matches: extracted again.
  QFile::remove(appData.filePath("ravelto-pos-setup"));
  DebugLog::clear();
  PosServerManager fourth(config());
  await(fourth.initializeAndStart("v1"));
  EXPECT_TRUE(DebugLog::contains("Extracting"));
  EXPECT_TRUE(QFileInfo(appData.filePath("ravelto-pos-setup")).isExecutable());
  ASSERT_TRUE(ready(fourth));
  await(fourth.shutdown());

  // Missing marker: extracted again; a start without a version leaves "dev".
  QFile::remove(appData.filePath("ravelto-pos-server.version"));
  DebugLog::clear();
  PosServerManager third(config());
  await(third.initializeAndStart());
  EXPECT_TRUE(DebugLog::contains("Extracting"));
  EXPECT_EQ(marker(), "dev");
  ASSERT_TRUE(ready(third));
  await(third.shutdown());
}

// Starts this folder's own copy of the server by hand on the port, as a client
// that was killed without a parent-death signal would have left it.
std::unique_ptr<QProcess> startOwnCopy(const QString& dir, int port) {
  auto p = std::make_unique<QProcess>();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("PORT", QString::number(port));
  p->setProcessEnvironment(env);
  p->setWorkingDirectory(dir);
  p->setStandardOutputFile(QProcess::nullDevice());
  p->setStandardErrorFile(QProcess::nullDevice());
  p->start(QDir(dir).filePath("ravelto-pos-server"), {});
  return p;
}

TEST_F(Supervisor, AdoptsOnlyItsOwnFoldersServerAndStopsItOnClose) {
  // A server of ours serving another folder (another shop's data) is a foreign port owner.
  {
    ServerProcess otherFolder;
    port = otherFolder.port();
    PosServerManager m(config());
    await(m.initializeAndStart("v1"));
    EXPECT_FALSE(m.serverReady().isDone());
    EXPECT_FALSE(m.usingExternalServer());
    EXPECT_FALSE(m.isRunning());
    EXPECT_TRUE(m.startupError().contains(QStringLiteral("PID %1").arg(otherFolder.pid()))) << m.startupError().toStdString();
    await(m.shutdown());
    EXPECT_TRUE(healthAnswers(port));  // never ended
  }

  // This folder's own server, left running: adopted, and stopped on close.
  port = freePort();
  {
    PosServerManager prep(config());  // puts the executable in place
    await(prep.initializeAndStart("v1"));
    ASSERT_TRUE(ready(prep));
    await(prep.shutdown());
  }
  auto leftOver = startOwnCopy(appData.path(), port);
  ASSERT_TRUE(leftOver->waitForStarted());
  ASSERT_TRUE(spinUntil([&] { return healthAnswers(port); }));
  PosServerManager m(config());
  await(m.initializeAndStart("v1"));
  EXPECT_TRUE(m.serverReady().isDone());
  EXPECT_TRUE(m.usingExternalServer());
  EXPECT_TRUE(DebugLog::contains("Existing POS server is already healthy. Reusing it."));
  await(m.shutdown());
  EXPECT_TRUE(spinUntil([&] { return leftOver->state() == QProcess::NotRunning; }, 10000));
  EXPECT_FALSE(healthAnswers(port));
}

TEST_F(Supervisor, APortHeldByAnotherProgramIsWaitedForNotRespawnedInto) {
  QTcpServer foreign;  // this test process holds the port, answering nothing
  ASSERT_TRUE(foreign.listen(QHostAddress::LocalHost, quint16(port)));
  SupervisorConfig c = config();
  c.probeTimeoutMs = 500;
  c.portWatchMs = 200;
  PosServerManager m(c);
  await(m.initializeAndStart("v1"));
  EXPECT_FALSE(m.isRunning());
  EXPECT_TRUE(m.watchingPort());
  const QString holder = QStringLiteral("PID %1").arg(QCoreApplication::applicationPid());
  EXPECT_TRUE(m.startupError().contains(holder)) << m.startupError().toStdString();
  spinFor(1500);
  EXPECT_FALSE(DebugLog::contains("Starting POS server..."));  // nothing spawned behind the error

  // The port comes free: the server starts by itself.
  foreign.close();
  EXPECT_TRUE(ready(m));
  EXPECT_TRUE(m.isRunning());
  EXPECT_TRUE(DebugLog::contains(QStringLiteral("Port %1 is free again.").arg(port)));
  await(m.shutdown());
}

TEST_F(Supervisor, AServerThatKeepsFailingIsRestartedWithGrowingPauses) {
  QTemporaryDir assets;
  scriptAssets(assets);
  QFile script(assets.filePath("bin/ravelto-pos-server"));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
  script.write("#!/bin/sh\nexit 3\n");
  script.close();
  SupervisorConfig c = config(assets.path());
  c.crashRestartMs = 1000;
  c.maxRestartPauseMs = 2000;
  PosServerManager m(c);
  await(m.initializeAndStart("v1"));
  // Each failed start waits twice as long as the one before, up to the longest pause: 1, 2, 2 s
  // (a fixed pause would log 1, 1, 1). The log names each pause, however slow the machine is.
  const QString restart = QStringLiteral("Attempting to restart in ");
  ASSERT_TRUE(spinUntil([&] { return logCount(restart) >= 3; }, 30000)) << DebugLog::recent().join('\n').toStdString();
  QStringList pauses;
  for (const QString& line : DebugLog::recent())
    if (const qsizetype at = line.indexOf(restart); at >= 0) pauses << line.mid(at + restart.size()).section(' ', 0, 0);
  EXPECT_EQ(pauses.mid(0, 3), QStringList({"1", "2", "2"})) << pauses.join(',').toStdString();
  EXPECT_GE(m.failedStarts(), 3);
  await(m.shutdown());
}

TEST_F(Supervisor, RefusesAForeignServiceOnThePort) {
  FakeHttpServer foreign([](const FakeRequest&) {
    return FakeResponse::json(200, R"({"success":true,"data":{"status":"ok","service":"something-else"}})");
  });
  port = foreign.port();
  PosServerManager m(config());
  await(m.initializeAndStart("v1"));
  EXPECT_FALSE(m.serverReady().isDone());
  EXPECT_FALSE(m.usingExternalServer());
  EXPECT_TRUE(m.startupError().contains("in use by another program")) << m.startupError().toStdString();
  EXPECT_THROW(await(m.waitUntilReady(30000), 2000), ServerStartException);
}

TEST_F(Supervisor, ReportsAServerThatCannotBeInstalled) {
  QTemporaryDir emptyAssets;
  PosServerManager m(config(emptyAssets.path()));
  await(m.initializeAndStart("v1"));
  EXPECT_TRUE(m.startupError().startsWith("Unable to install the POS server")) << m.startupError().toStdString();
  try {
    await(m.waitUntilReady(30000), 2000);
    ADD_FAILURE();
  } catch (const ServerStartException& e) {
    EXPECT_EQ(e.message(), m.startupError());
  }
}

TEST_F(Supervisor, BoundedWaitForAServerThatNeverAnswers) {
  QTemporaryDir assets;
  PosServerManager m(config(scriptAssets(assets)));
  await(m.initializeAndStart("v1"));
  ASSERT_TRUE(m.isRunning());
  EXPECT_THROW(await(m.waitUntilReady(600)), ServerStartException);

  // Stop: terminate first, then kill the process that ignores it.
  const qint64 pid = m.processId();
  await(m.shutdown());
  EXPECT_TRUE(DebugLog::contains(QStringLiteral("Shutting down POS server (PID: %1)...").arg(pid)));
  EXPECT_TRUE(DebugLog::contains("Force killing POS server..."));
  EXPECT_FALSE(m.isRunning());
  EXPECT_NE(::kill(pid_t(pid), 0), 0);
}

TEST_F(Supervisor, RestartsAfterACrashThreeSecondsLater) {
  PosServerManager m(config());
  await(m.initializeAndStart("v1"));
  ASSERT_TRUE(ready(m));
  const qint64 first = m.processId();
  QElapsedTimer t;
  t.start();
  ::kill(pid_t(first), SIGKILL);
  ASSERT_TRUE(spinUntil([&] { return m.isRunning() && m.processId() != first; }));
  EXPECT_GE(t.elapsed(), 3000);
  EXPECT_TRUE(DebugLog::contains("POS server crashed unexpectedly. Attempting to restart in 3 seconds..."));
  EXPECT_TRUE(spinUntil([&] { return healthAnswers(port); }));
  await(m.shutdown());
  // A stop is not a crash: nothing starts again.
  spinFor(3500);
  EXPECT_FALSE(m.isRunning());
}

TEST_F(Supervisor, EndsAStaleCopyOfItselfButNoOtherProgram) {
  // Every listener here holds its connections unanswered, so each probe runs to
  // its time-out: a short one keeps the case quick.
  auto quickProbes = [this] {
    SupervisorConfig c = config();
    c.probeTimeoutMs = 1000;
    return c;
  };
  // A stale copy: our executable, holding the port but not answering (stopped).
  {
    PosServerManager prep(quickProbes());
    await(prep.initializeAndStart("v1"));
    ASSERT_TRUE(ready(prep));
    await(prep.shutdown());
  }
  QProcess stale;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("PORT", QString::number(port));
  stale.setProcessEnvironment(env);
  stale.setWorkingDirectory(appData.path());
  stale.setStandardOutputFile(QProcess::nullDevice());
  stale.setStandardErrorFile(QProcess::nullDevice());
  stale.start(appData.filePath("ravelto-pos-server"), {});
  ASSERT_TRUE(stale.waitForStarted());
  ASSERT_TRUE(spinUntil([&] { return healthAnswers(port); }));
  const pid_t stalePid = pid_t(stale.processId());
  ASSERT_EQ(::kill(stalePid, SIGSTOP), 0) << "pid " << stalePid;
  // A stop is complete once the process reads as stopped; only then is it sure not to answer.
  ASSERT_TRUE(spinUntil([&] { return processState(stalePid) == 'T'; })) << "state " << processState(stalePid);
  ASSERT_TRUE(listensOn(stalePid, port)) << "the port is held by another process than the stopped copy";
  DebugLog::clear();
  PosServerManager m(quickProbes());
  await(m.initializeAndStart("v1"));
  EXPECT_TRUE(DebugLog::contains(QStringLiteral("is occupied by stale"))) << DebugLog::recent().join('\n').toStdString();
  EXPECT_TRUE(spinUntil([&] { return stale.state() == QProcess::NotRunning; }));
  ASSERT_TRUE(ready(m));
  await(m.shutdown());

  // A foreign listener (this test process) is reported and left alone.
  port = freePort();
  QTcpServer foreign;
  ASSERT_TRUE(spinUntil([&] { return foreign.listen(QHostAddress::LocalHost, quint16(port)); }))
      << foreign.errorString().toStdString() << " health=" << healthAnswers(port);
  DebugLog::clear();
  PosServerManager n(quickProbes());
  await(n.initializeAndStart("v1"));
  EXPECT_TRUE(DebugLog::contains(QStringLiteral("Port %1 is owned by PID %2").arg(port).arg(QCoreApplication::applicationPid())))
      << DebugLog::recent().join('\n').toStdString();
  EXPECT_TRUE(foreign.isListening());
  await(n.shutdown());
}

TEST_F(Supervisor, MonitorKeepsWatchingThroughAStop) {
  // The monitor watches a stand-in that it adopts, so that what it sees is set
  // here and never depends on how quickly a real server starts on a busy
  // machine (a monitor this quick would restart a server still starting).
  bool healthy = true;
  FakeHttpServer server([&](const FakeRequest&) {
    return healthy ? FakeResponse::json(200, R"({"success":true,"data":{"status":"ok","service":"ravelto-pos"}})")
                   : FakeResponse::json(503, "{}");
  });
  port = server.port();
  QTemporaryDir assets;
  SupervisorConfig c = config(scriptAssets(assets));
  c.ownExecutable = QCoreApplication::applicationFilePath();  // the stand-in runs in this process
  c.monitorFirstMs = 200;
  c.monitorEveryMs = 300;
  PosServerManager m(c);
  await(m.initializeAndStart("v1"));
  ASSERT_TRUE(m.usingExternalServer());
  ASSERT_TRUE(spinUntil([&] { return server.count("/health") >= 3; }));  // the monitor probes

  // Passes that meet the stop skip their check, and the monitor goes on.
  await(m.shutdown());
  const int probesBeforeTheStop = server.count("/health");
  DebugLog::clear();
  ASSERT_TRUE(spinUntil([&] { return logCount("POS server health check skipped while the server is stopped.") >= 2; }));
  EXPECT_EQ(server.count("/health"), probesBeforeTheStop);

  // A new start adopts the server again and the same monitor probes it.
  await(m.initializeAndStart("v1"));
  ASSERT_TRUE(m.usingExternalServer());
  const int probesAfterTheStart = server.count("/health");
  EXPECT_TRUE(spinUntil([&] { return server.count("/health") >= probesAfterTheStart + 2; }));

  // It still acts on what it sees: an unhealthy server is replaced by one of its own.
  healthy = false;
  EXPECT_TRUE(spinUntil([&] { return DebugLog::contains("POS server health check failed."); }));
  EXPECT_TRUE(spinUntil([&] { return m.isRunning() && !m.usingExternalServer(); }));
  await(m.shutdown());
}

// A server at work on its database before it serves (an upgrade, a recount of a large file)
// answers /health with 503 and status "starting": it is adopted and waited for past the health
// wait and the bound of a wait for readiness, and the monitor never restarts it (a restart
// would only start its work over); once it serves, it is ready.
TEST_F(Supervisor, AServerStillAtWorkOnItsDatabaseIsWaitedForNotRestarted) {
  bool starting = true;
  FakeHttpServer server([&](const FakeRequest&) {
    return starting ? FakeResponse::json(
                          503, R"j({"success":false,"data":{"status":"starting","service":"ravelto-pos",)j"
                               R"j("activity":"Recounting the order totals of the reports: 40% (400 of 1000 orders)"},)j"
                               R"j("error":{"message":"The server is starting"}})j")
                    : FakeResponse::json(200, R"({"success":true,"data":{"status":"ok","service":"ravelto-pos"}})");
  });
  port = server.port();
  QTemporaryDir assets;
  SupervisorConfig c = config(scriptAssets(assets));
  c.ownExecutable = QCoreApplication::applicationFilePath();  // the stand-in runs in this process
  c.healthWaitMs = 500;
  c.monitorFirstMs = 200;
  c.monitorEveryMs = 300;
  PosServerManager m(c);
  await(m.initializeAndStart("v1"));
  ASSERT_TRUE(m.usingExternalServer());
  EXPECT_TRUE(DebugLog::contains(
      "POS server is still starting: Recounting the order totals of the reports: 40% (400 of 1000 orders)"));
  // Waited for well past its bound, probed by the wait and the monitor, never restarted.
  Task<void> waiting = m.waitUntilReady(600);
  ASSERT_TRUE(spinUntil([&] { return server.count("/health") >= 12; }));
  EXPECT_FALSE(waiting.isDone());
  EXPECT_FALSE(m.serverReady().isDone());
  EXPECT_FALSE(DebugLog::contains("POS server health check failed."));
  EXPECT_FALSE(DebugLog::contains("Restarting POS Server..."));
  EXPECT_FALSE(m.isRunning());  // no second server was started beside it

  starting = false;
  EXPECT_TRUE(ready(m));
  EXPECT_TRUE(spinUntil([&] { return waiting.isDone(); }));
  EXPECT_FALSE(waiting.hasFailed());
  await(waiting);
  await(m.shutdown());
}

TEST_F(Supervisor, ImportsTheDemoShopOnlyWhenAskedAndOnlyIntoAFolderWithoutAnAccount) {
  const QStringList demoStaff{"staff-owner", "staff-manager", "staff-cashier"};
  // Not asked (the product): the tool and the record are carried, nothing is imported.
  {
    PosServerManager m(config());
    await(m.initializeAndStart("v1"));
    ASSERT_TRUE(ready(m));
    EXPECT_TRUE(QFileInfo(appData.filePath("ravelto-pos-setup")).isExecutable());
    EXPECT_FALSE(DebugLog::contains("Importing the demo shop"));
    EXPECT_TRUE(staffIds(port).isEmpty());
    await(m.shutdown());
  }
  // Asked: the same folder, still without an account, receives the demo shop before the server starts.
  SupervisorConfig demo = config();
  demo.importDemoShop = true;
  {
    DebugLog::clear();
    PosServerManager m(demo);
    await(m.initializeAndStart("v1"));
    ASSERT_TRUE(ready(m));
    EXPECT_TRUE(DebugLog::contains("(account 1001)")) << DebugLog::recent().join('\n').toStdString();
    EXPECT_EQ(staffIds(port), demoStaff);
    await(m.shutdown());
  }
  // A folder that holds another account keeps it.
  QTemporaryDir other;
  QJsonObject account = demoAccount();
  QJsonObject license = account["license"].toObject();
  license["id"] = 2002;
  account["license"] = license;
  account["staffs"] = QJsonArray{QJsonObject{{"id", "staff-zoe"}, {"username", "Zoe"}, {"pin", "4444"},
                                             {"role", "owner"}, {"status", "active"}, {"branchId", "branch-demo"}}};
  QFile file(other.filePath("account.json"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QJsonDocument(account).toJson());
  file.close();
  ASSERT_EQ(runSetup(other.path(), {"--import", file.fileName()}), 0);
  demo.appSupportDir = other.path();
  DebugLog::clear();
  PosServerManager m(demo);
  await(m.initializeAndStart("v1"));
  ASSERT_TRUE(ready(m));
  EXPECT_TRUE(DebugLog::contains("An account is already configured (ID 2002)")) << DebugLog::recent().join('\n').toStdString();
  EXPECT_EQ(staffIds(port), QStringList{"staff-zoe"});
  await(m.shutdown());
}

TEST_F(Supervisor, TheDemoShopStepNeverKeepsTheServerFromStarting) {
  // The server is a script that never answers; what matters is that it is started after the step.
  struct Case {
    const char* name;
    QByteArray setupScript;  // empty: the assets hold no setup tool
    const char* logged;
  } cases[] = {
      {"runs the tool with the folder and the record", "#!/bin/sh\necho \"cwd=$PWD args=$*\"\n",
       "[POS Setup]: cwd=%1 args=--dir %1 --if-unconfigured --import %1/demo-account.json"},
      {"tool missing", "", "Demo shop not imported: the setup tool or the demo account record is missing."},
      {"tool fails", "#!/bin/sh\necho cannot import >&2\nexit 3\n", "Demo shop not imported: the setup tool ended with code 3."},
      {"tool hangs", "#!/bin/sh\nexec sleep 60\n", "Demo shop not imported: the setup tool did not finish within 1 seconds."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir assets, folder;
    SupervisorConfig cfg = config(scriptAssets(assets, c.setupScript));
    cfg.appSupportDir = folder.path();
    cfg.importDemoShop = true;
    cfg.setupWaitMs = 1000;
    DebugLog::clear();
    PosServerManager m(cfg);
    await(m.initializeAndStart("v1"));
    EXPECT_TRUE(DebugLog::contains(QString::fromUtf8(c.logged).arg(QDir(folder.path()).canonicalPath())) ||
                DebugLog::contains(QString::fromUtf8(c.logged).arg(folder.path())))
        << DebugLog::recent().join('\n').toStdString();
    EXPECT_TRUE(m.isRunning());
    await(m.shutdown());
  }
}
