// Test entry: a Qt application object for the event loop (a GUI one for the view tests).
#include <gtest/gtest.h>

#ifdef RAVELTO_GUI_TESTS
#include <QGuiApplication>
#include <QQuickStyle>
using App = QGuiApplication;
#else
#include <QCoreApplication>
using App = QCoreApplication;
#endif

int main(int argc, char** argv) {
  qputenv("RAVELTO_HELPER_PORT", "0");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  App app(argc, argv);
#ifdef RAVELTO_GUI_TESTS
  QQuickStyle::setStyle(QStringLiteral("Material"));
#endif
  return RUN_ALL_TESTS();
}
