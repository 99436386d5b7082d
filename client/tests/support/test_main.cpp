// Test entry: a Qt application object for the event loop (a GUI one for the view tests).
#include <gtest/gtest.h>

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

int main(int argc, char** argv) {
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
