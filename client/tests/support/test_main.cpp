// Test entry: a Qt application object for the event loop (a GUI one for the view tests).
//
// Everything a test process makes under the temporary folder (its app-data
// folders, the servers' data folders, the copies of the carried programs) goes
// into one folder of its own, which is removed when the tests end, however
// they end. The tests run in a child process; this process waits for it and
// for every server it started (it is their subreaper, so servers left by a
// child that crashed come back to it and are ended), then removes the folder
// and ends as the child ended, with the same exit code or signal.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifdef RAVELTO_GUI_TESTS
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QTemporaryFile>
using App = QGuiApplication;
#elif defined(RAVELTO_PAINT_TESTS)
#include <QGuiApplication>
using App = QGuiApplication;
#else
#include <QCoreApplication>
using App = QCoreApplication;
#endif

namespace test_main {

pid_t testChild = 0;

void forwardToTests(int signal) {
  if (testChild > 0) ::kill(testChild, signal);
}

// The processes whose parent is this one (servers reparented here after their test process ended).
std::vector<pid_t> ownChildren() {
  std::vector<pid_t> children;
  const pid_t self = ::getpid();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: the name in brackets may hold blanks.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == self)
      children.push_back(pid_t(std::stoi(name)));
  }
  return children;
}

// Reaps every descendant that comes back here; those still running after the
// grace period (their parent-death signal asks them to end) are killed.
void reapDescendants() {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  bool killed = false;
  for (;;) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid > 0) continue;
    if (pid < 0 && errno == ECHILD) return;
    if (!killed && Clock::now() > deadline) {
      for (pid_t child : ownChildren()) ::kill(child, SIGKILL);
      killed = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Runs the tests in a child and returns how it ended, after cleaning up.
int superviseTests(const std::string& root) {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  testChild = ::fork();
  if (testChild < 0) return -1;
  if (testChild == 0) {
    // A test run that is stopped from outside (a time-out) ends the tests too.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    return -1;  // the caller goes on and runs the tests
  }
  struct sigaction forward {};
  forward.sa_handler = forwardToTests;
  ::sigaction(SIGTERM, &forward, nullptr);
  ::sigaction(SIGINT, &forward, nullptr);
  int status = 0;
  while (::waitpid(testChild, &status, 0) < 0 && errno == EINTR) {
  }
  reapDescendants();
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  if (WIFSIGNALED(status)) {
    ::signal(WTERMSIG(status), SIG_DFL);
    ::raise(WTERMSIG(status));
  }
  std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

}  // namespace test_main

int main(int argc, char** argv) {
  // One temporary folder per test process, named after the program.
  const char* base = std::getenv("TMPDIR");
  std::string root = std::string(base && *base ? base : "/tmp") + "/" +
                     std::filesystem::path(argv[0]).filename().string() + "-XXXXXX";
  if (::mkdtemp(root.data()) != nullptr) {
    ::setenv("TMPDIR", root.c_str(), 1);
    test_main::superviseTests(root);  // returns only in the child that runs the tests
  }

  qputenv("RAVELTO_HELPER_PORT", "0");
  // Servers started by the tests make no network adverts: nothing multicasts on a real interface.
  qputenv("RAVELTO_LAN_ADVERTS", "off");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
#ifdef RAVELTO_GUI_TESTS
  QTemporaryFile screenConfig;  // read when the application starts; removed at exit
  // Views are tried on the smallest screen the product is made for (1366x768),
  // not on the offscreen platform's default of 800x600.
  if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
    // One file per process: test processes start side by side, and one that read a
    // shared file while another was rewriting it found it empty and aborted.
    screenConfig.setFileTemplate(QDir::temp().filePath(QStringLiteral("ravelto-offscreen-1366x768-XXXXXX.json")));
    if (screenConfig.open()) {
      screenConfig.write(R"({"screens":[{"name":"screen","x":0,"y":0,"width":1366,"height":768,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
      screenConfig.flush();
      qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screenConfig.fileName().toUtf8());
    }
  }
#endif
  App app(argc, argv);
#ifdef RAVELTO_GUI_TESTS
  QQuickStyle::setStyle(QStringLiteral("Material"));
#endif
  return RUN_ALL_TESTS();
}
