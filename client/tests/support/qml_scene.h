#pragma once
// View tests of single screens and dialogs: a window holding the dialog host
// and the notice host, as the program's window does (and whatever QML the
// test adds), over the given services, with the few things a test does to it
// as a person would (find, wait, click, type) and a screenshot for a look
// under Xvfb. Header only: the view tests link the QML module, the rest of
// the support library does not need it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QTest>

#include "services/app_services.h"
#include "test_support.h"
#include "app/qml_types.h"

namespace rv::test {

// The item named `name` under `root` in the visual tree (items made by loaders
// are found there, not in the object tree), or null.
inline QQuickItem* findItem(QQuickItem* root, const QString& name) {
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* hit = findItem(child, name)) return hit;
  return nullptr;
}

// Types `text` at a person's pace, a key at a time, into whatever holds the
// keyboard. Keys that follow each other within a few tens of milliseconds are
// a barcode scanner's to the till, which holds each key back from a dialog
// until the next one shows the pace; the typing is done once the item with the
// keyboard shows it all.
constexpr int kKeyByHandGapMs = 90;
inline void typeByHand(QWindow* window, const QString& text) {
  const QPointer<QObject> field = QGuiApplication::focusObject();
  for (QChar ch : text) {
    QTest::keyClick(window, ch.toLatin1());
    spinFor(kKeyByHandGapMs);
  }
  if (field && field->metaObject()->indexOfProperty("text") >= 0)
    (void)spinUntil([&] { return !field || field->property("text").toString().endsWith(text); });
}

// Saves the window's picture as build/client/screenshots/`file`.
inline void saveScreenshot(QQuickWindow* window, const QString& file) {
  const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath("../screenshots");
  QDir().mkpath(dir);
  window->grabWindow().save(QDir(dir).filePath(file));
}

class QmlScene {
 public:
  // `contextObject`, when given, is visible to `body` as `sceneModel`.
  explicit QmlScene(AppServices& services, const QByteArray& body = {}, QObject* contextObject = nullptr,
                    QSize size = {1024, 700}) {
    configureEngine(engine, services);
    if (contextObject) engine.rootContext()->setContextProperty("sceneModel", contextObject);
    // The program's window type: its colours and its font, so controls look as they do in the program.
    engine.loadData(
        "import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
        "import Ravelto\nimport Ravelto.Core\n"
        "ShopWindow { width: " +
            QByteArray::number(size.width()) + "; height: " + QByteArray::number(size.height()) +
            "; visible: true\n" +
            body + "\nDialogHost { anchors.fill: parent }\nToastHost { anchors.fill: parent } }",
        QUrl("qrc:/test/Scene.qml"));
    window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (window) {
      // The window has the keyboard, as the program's window has once the window manager
      // gives it: a window shortcut ("/" to search) answers only in the focused window.
      // Offscreen every window is focused when shown; under X it is asked for and waited.
      window->requestActivate();
      (void)QTest::qWaitForWindowExposed(window, kLeastWaitMs);
      (void)QTest::qWaitForWindowActive(window, kLeastWaitMs);
    }
  }
  QQuickItem* item(const QString& name) const {
    QQuickItem* root = window->contentItem();
    while (root->parentItem()) root = root->parentItem();  // popups live in the overlay
    return findItem(root, name);
  }
  bool waitItem(const QString& name, int ms = kLeastWaitMs) const {
    return spinUntil([&] { return item(name) && item(name)->isVisible(); }, ms);
  }
  // A control in a dialog is pressed once the dialog has opened: during its
  // opening transition the control still moves and grows, and on a loaded
  // machine the press lands beside it. (A closing dialog is waited out.)
  static void waitDialogOpened(QQuickItem* i) {
    for (QQuickItem* p = i; p; p = p->parentItem()) {
      if (!p->inherits("QQuickPopupItem")) continue;
      QObject* popup = p->parent();
      if (popup && popup->property("opened").isValid())
        (void)spinUntil([popup] { return popup->property("opened").toBool() || !popup->property("visible").toBool(); },
                        60000);
      return;
    }
  }
  void click(const QString& name) const {
    QQuickItem* i = item(name);
    ASSERT_TRUE(i) << name.toStdString();
    waitDialogOpened(i);
    const QPointF c = i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, c.toPoint());
    spinFor(300);
  }
  void typeInto(const QString& name, const QString& text) const {
    click(name);
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Backspace);
    for (QChar ch : text) QTest::keyClick(window, ch.toLatin1());
    spinFor(100);
  }
  // As typeInto, at a person's pace (see typeByHand): for a field in a dialog over the till.
  void typeIntoByHand(const QString& name, const QString& text) const {
    click(name);
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Backspace);
    spinFor(kKeyByHandGapMs);
    typeByHand(window, text);
  }
  // The item's text, or empty when there is no such item.
  QString text(const QString& name) const {
    QQuickItem* i = item(name);
    return i ? i->property("text").toString() : QString();
  }
  void screenshot(const QString& file) const {
    spinFor(400);  // let the dialogs' open transitions end
    saveScreenshot(window, file);
  }

  QQmlApplicationEngine engine;
  QQuickWindow* window = nullptr;
};

}  // namespace rv::test
