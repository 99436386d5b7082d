// The menu and the drop-down every view opens (AppMenu, AppComboBox; the
// ScrollingLists check holds the views to them), as a person uses them at
// 1200x700: a list longer than its popup shows a scroll bar, turns with the
// wheel to its last entry, and opens again at its first. A short one draws
// no bar and does not move.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "fake_transport.h"
#include "qml_scene.h"
#include "seen.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace scrolling_lists_views {

const QByteArray kLists = R"QML(
    Column {
        x: 40; y: 40; spacing: 16
        AppComboBox {
            objectName: "longDropDown"; width: 260
            model: 30
            delegate: ItemDelegate {
                required property int index
                objectName: "dropDownEntry-" + index; width: 260; height: 48; text: "Entry " + index
            }
        }
        AppComboBox { objectName: "shortDropDown"; width: 260; model: ["One", "Two", "Three"] }
        Button {
            objectName: "openLongMenu"; text: "Long menu"; onClicked: longMenu.open()
            AppMenu {
                id: longMenu
                objectName: "longMenu"
                y: parent.height
                Instantiator {
                    model: 14
                    delegate: MenuItem { required property int index; objectName: "menuEntry-" + index; height: 48; text: "Entry " + index }
                    onObjectAdded: (index, object) => longMenu.insertItem(index, object)
                    onObjectRemoved: (index, object) => longMenu.removeItem(object)
                }
            }
        }
        Button {
            objectName: "openShortMenu"; text: "Short menu"; onClicked: shortMenu.open()
            AppMenu {
                id: shortMenu
                objectName: "shortMenu"
                y: parent.height
                MenuItem { objectName: "shortEntry-0"; text: "First" }
                MenuItem { objectName: "shortEntry-1"; text: "Second" }
            }
        }
    }
)QML";

QQuickItem* thumbOf(QQuickItem* bar) { return bar ? bar->property("contentItem").value<QQuickItem*>() : nullptr; }

// Turns the wheel over the list, as a person does, until it is at its end
// (a list makes the entries far below only as they come near).
::testing::AssertionResult wheelToTheEnd(QQuickWindow* window, QQuickItem* view) {
  for (int turn = 0; turn < 100 && !view->property("atYEnd").toBool(); ++turn) {
    const qreal before = view->property("contentY").toReal();
    seen::sendWheel(window, seen::clippedRect(view).center(), -120);
    (void)spinUntil([&] { return !view->property("moving").toBool(); }, 5000);
    spinFor(30);
    if (qFuzzyCompare(before + 1, view->property("contentY").toReal() + 1))
      return ::testing::AssertionFailure() << "the wheel does not move the list (at " << before << ")";
  }
  if (view->property("atYEnd").toBool()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the list never reached its end";
}

struct LongList {
  const char* opener;     // what a person presses to open it
  const char* entries;    // the list's view
  const char* bar;        // its scroll bar
  const char* entry;      // its entries, "<entry><index>"
  int count;
};

TEST(ScrollingListsViews, ALongMenuOrDropDownScrollsByWheelShowsItsBarAndReopensAtTheTop) {
  FakeAppServices app;
  QmlScene scene(app.services, kLists, nullptr, {1200, 700});
  ASSERT_TRUE(scene.window);
  const LongList lists[] = {
      {"longDropDown", "longDropDownEntries", "longDropDownScrollBar", "dropDownEntry-", 30},
      {"openLongMenu", "longMenuEntries", "longMenuScrollBar", "menuEntry-", 14},
  };
  for (const LongList& l : lists) {
    SCOPED_TRACE(l.opener);
    const auto entry = [&](int i) { return scene.item(QString::fromLatin1(l.entry) + QString::number(i)); };
    for (int opening = 0; opening < 2; ++opening) {
      SCOPED_TRACE(opening == 0 ? "first opening" : "opened again");
      scene.click(l.opener);
      ASSERT_TRUE(seen::becomesSeen([&] { return entry(0); }));
      QQuickItem* view = scene.item(l.entries);
      ASSERT_TRUE(view);
      EXPECT_LE(view->height(), 360.5) << "taller than a menu is drawn";
      EXPECT_TRUE(seen::becomesSeen([&] { return thumbOf(scene.item(l.bar)); })) << "no scroll bar is drawn";
      EXPECT_FALSE(entry(l.count - 1) && seen::isSeen(entry(l.count - 1)));
      ASSERT_TRUE(wheelToTheEnd(scene.window, view));
      EXPECT_TRUE(seen::isSeen(entry(l.count - 1)));
      EXPECT_FALSE(entry(0) && seen::isSeen(entry(0))) << "the first entry stays in view: the list did not move";
      if (opening == 0) scene.screenshot(QStringLiteral("scrolling_list_%1.png").arg(l.opener));
      QTest::keyClick(scene.window, Qt::Key_Escape);
      ASSERT_TRUE(spinUntil([&] { return !view->isVisible(); }));
      spinFor(300);  // the closing transition
    }
  }
}

TEST(ScrollingListsViews, AShortMenuOrDropDownDrawsNoBarAndDoesNotMove) {
  FakeAppServices app;
  QmlScene scene(app.services, kLists, nullptr, {1200, 700});
  ASSERT_TRUE(scene.window);
  scene.click("openShortMenu");
  ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("shortEntry-1"); }));
  QQuickItem* view = scene.item("shortMenuEntries");
  ASSERT_TRUE(view);
  EXPECT_FALSE(scene.item("shortMenuScrollBar")->isVisible());
  seen::sendWheel(scene.window, seen::clippedRect(view).center(), -120);
  spinFor(300);
  EXPECT_EQ(view->property("contentY").toReal(), view->property("originY").toReal());
  EXPECT_TRUE(seen::isSeen(scene.item("shortEntry-0")));
  QTest::keyClick(scene.window, Qt::Key_Escape);
  ASSERT_TRUE(spinUntil([&] { return !view->isVisible(); }));
  spinFor(300);

  scene.click("shortDropDown");
  ASSERT_TRUE(scene.waitItem("shortDropDownEntries"));
  QQuickItem* list = scene.item("shortDropDownEntries");
  ASSERT_TRUE(spinUntil([&] { return list->height() > 0 && seen::isSeen(list); }));
  EXPECT_FALSE(scene.item("shortDropDownScrollBar")->isVisible());
  EXPECT_GE(list->height() + 1, list->property("contentHeight").toReal()) << "three entries cut short";
}

// A drop-down inside a modal dialog (a filter of Bulk Actions, a row's category): its list is a
// popup over the dialog, and the wheel turned over it moves it as it does anywhere else.
TEST(ScrollingListsViews, ADropDownInAModalDialogScrollsByTheWheel) {
  FakeAppServices app;
  QmlScene scene(app.services, R"QML(
      DialogFrame {
          objectName: "modalDialog"; width: 420; height: 420
          contentItem: Column {
              AppComboBox {
                  objectName: "dialogDropDown"; width: 260
                  model: 30
                  delegate: ItemDelegate {
                      required property int index
                      objectName: "dialogEntry-" + index; width: 260; height: 48; text: "Category " + index
                  }
              }
          }
      }
  )QML",
                 nullptr, {1200, 700});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("dialogDropDown"));
  scene.click("dialogDropDown");
  ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("dialogEntry-0"); }));
  QQuickItem* view = scene.item("dialogDropDownEntries");
  ASSERT_TRUE(view);
  ASSERT_TRUE(wheelToTheEnd(scene.window, view));
  EXPECT_TRUE(seen::isSeen(scene.item("dialogEntry-29")));
}

// A drop-down near the window's foot opens upward, over the pointer that opened it: it opens at
// its first entry all the same, not scrolled to its chosen entry under the pointer.
TEST(ScrollingListsViews, ADropDownOpenedUpwardStartsAtItsFirstEntry) {
  FakeAppServices app;
  QmlScene scene(app.services, R"QML(
      AppComboBox {
          objectName: "lowDropDown"; x: 40; y: 620; width: 260
          model: 30
          currentIndex: 12
          delegate: ItemDelegate {
              required property int index
              objectName: "lowEntry-" + index; width: 260; height: 48; text: "Entry " + index
          }
      }
  )QML",
                 nullptr, {1200, 700});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("lowDropDown"));
  QQuickItem* combo = scene.item("lowDropDown");
  scene.click("lowDropDown");
  QQuickItem* view = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    view = scene.item("lowDropDownEntries");
    QObject* popup = combo->property("popup").value<QObject*>();
    return view && popup && popup->property("opened").toBool();
  }));
  spinFor(300);  // the pointer rests over the list: its hover has landed
  EXPECT_LT(seen::sceneRect(view).top(), seen::sceneRect(combo).top()) << "the list did not open upward";
  EXPECT_TRUE(seen::isSeen(scene.item("lowEntry-0"))) << "the list opened scrolled to " << view->property("contentY").toReal();
  EXPECT_NEAR(view->property("contentY").toReal(), view->property("originY").toReal(), 0.5);
  scene.screenshot("drop_down_opened_upward.png");
}

}  // namespace scrolling_lists_views
