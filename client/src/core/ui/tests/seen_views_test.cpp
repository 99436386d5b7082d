// The view tests' judge of what a person sees, tried on a small screen that
// holds each fault it must catch: a notice under a sheet, a text cut short, a
// label below the window, a field below the fold of a form that scrolls and of
// one that does not, a form whose fields Tab reaches out of sight, and a
// button under a notice that lets presses through and under one that eats them;
// texts drawn over each other or out of their card; and the next frame of a
// window whose last change is already on screen.
#include <gtest/gtest.h>

#include "fake_transport.h"
#include "next_frame.h"
#include "qml_scene.h"
#include "seen.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace {

const QByteArray kScreen = R"QML(
    Label { objectName: "noticeUnder"; text: "Vendor added"; x: 40; y: 40 }
    Rectangle { objectName: "sheet"; x: 20; y: 20; width: 200; height: 120; color: Theme.surface }
    Label { objectName: "noticeOver"; text: "Quantity updated"; x: 20; y: 200 }
    Label { objectName: "cutShort"; text: "Barcode already used by Butter Croissant"; width: 80; elide: Text.ElideRight; x: 20; y: 260 }
    Label { objectName: "belowWindow"; text: "Delete product"; x: 20; y: 760 }
    // Paints nothing, so it covers nothing.
    Item { objectName: "clearLayer"; anchors.fill: parent; MouseArea { anchors.fill: parent; enabled: false } }
    Flickable {
        objectName: "scrollingForm"; x: 300; y: 20; width: 300; height: 240; clip: true
        contentHeight: scrollingColumn.height
        Column {
            id: scrollingColumn
            Repeater { model: 12; TextField { objectName: "scrolling-" + index; width: 280; height: 48 } }
        }
    }
    Item {
        objectName: "fixedForm"; x: 640; y: 20; width: 300; height: 240; clip: true
        Column {
            Repeater { model: 12; TextField { objectName: "fixed-" + index; width: 280; height: 48 } }
        }
    }
)QML";

TEST(SeenJudge, NamesEachWayAnItemIsNotSeen) {
  FakeAppServices app;
  QmlScene scene(app, kScreen, nullptr, {1200, 700});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("noticeOver"));

  EXPECT_TRUE(seen::isSeen(scene.item("noticeOver")));
  const struct {
    const char* item;
    const char* reason;
  } unseen[] = {
      {"noticeUnder", "drawn over by QQuickRectangle sheet"},
      {"cutShort", "text cut short"},
      {"belowWindow", "not inside the 1200x700 window"},
      {"scrolling-8", "a clipping parent shows only"},
      {"fixed-10", "a clipping parent shows only"},
      {"missing", "there is no such item"},
  };
  for (const auto& c : unseen) {
    const ::testing::AssertionResult judged = seen::isSeen(scene.item(c.item));
    EXPECT_FALSE(judged) << c.item;
    EXPECT_NE(std::string(judged.message()).find(c.reason), std::string::npos) << c.item << ": " << judged.message();
  }
}

TEST(SeenJudge, ANoticeInTheWindowIsNotSeenUnderADialogOrItsShade) {
  FakeAppServices app;
  QmlScene scene(app, R"QML(
      Label { objectName: "underDialog"; text: "Please select a vendor"; x: 120; y: 120 }
      Label { objectName: "underShade"; text: "Vendor added"; x: 700; y: 600 }
      Dialog { modal: true; visible: true; x: 100; y: 100; width: 400; height: 300
               Label { objectName: "inDialog"; text: "Vendor" } }
  )QML",
                 nullptr, {1200, 700});
  ASSERT_TRUE(scene.waitItem("inDialog"));
  QmlScene::waitDialogOpened(scene.item("inDialog"));
  EXPECT_TRUE(seen::isSeen(scene.item("inDialog")));
  for (const char* notice : {"underDialog", "underShade"}) {
    const ::testing::AssertionResult judged = seen::isSeen(scene.item(notice));
    EXPECT_FALSE(judged) << notice;
    EXPECT_NE(std::string(judged.message()).find("drawn over by"), std::string::npos) << judged.message();
  }
}

TEST(SeenJudge, TheWheelBringsAFieldIntoViewOnlyWhereTheFormScrolls) {
  FakeAppServices app;
  QmlScene scene(app, kScreen, nullptr, {1200, 700});
  ASSERT_TRUE(scene.waitItem("scrolling-11"));

  EXPECT_TRUE(seen::scrollIntoViewByWheel(scene.item("scrolling-11")));
  EXPECT_GT(scene.item("scrollingForm")->property("contentY").toReal(), 0);
  // And back up again.
  EXPECT_TRUE(seen::scrollIntoViewByWheel(scene.item("scrolling-0")));

  const ::testing::AssertionResult fixed = seen::scrollIntoViewByWheel(scene.item("fixed-10"));
  EXPECT_FALSE(fixed);
  EXPECT_NE(std::string(fixed.message()).find("a clipping parent shows only"), std::string::npos) << fixed.message();
}

TEST(SeenJudge, TabReachesAFieldButAFormThatDoesNotFollowTheFocusLeavesItOutOfSight) {
  FakeAppServices app;
  QmlScene scene(app, kScreen, nullptr, {1200, 700});
  ASSERT_TRUE(scene.waitItem("fixed-0"));
  scene.click("fixed-0");

  EXPECT_TRUE(seen::reachByTab(scene.item("fixed-2")));
  const ::testing::AssertionResult below = seen::reachByTab(scene.item("fixed-9"));
  EXPECT_FALSE(below);
  EXPECT_NE(std::string(below.message()).find("a clipping parent shows only"), std::string::npos) << below.message();
}

TEST(SeenJudge, APressReachesAButtonUnderANoticeOnlyWhenTheNoticeLetsItThrough) {
  FakeAppServices app;
  QmlScene scene(app, R"QML(
      property int pressedUnder: 0
      property int pressedUnderEater: 0
      Button { objectName: "under"; text: "Save"; x: 40; y: 40; width: 200; height: 60; onClicked: pressedUnder++ }
      Rectangle { objectName: "notice"; x: 20; y: 50; width: 400; height: 30; color: Theme.toastDark }
      Button { objectName: "underEater"; text: "Delete"; x: 40; y: 240; width: 200; height: 60; onClicked: pressedUnderEater++ }
      Rectangle { objectName: "eater"; x: 20; y: 250; width: 400; height: 30; color: Theme.toastDark
                  MouseArea { objectName: "eatsPresses"; anchors.fill: parent } }
  )QML",
                 nullptr, {1200, 700});
  ASSERT_TRUE(scene.waitItem("underEater"));
  EXPECT_TRUE(seen::pressReaches(scene.item("under"), QPointF(140, 65)));
  EXPECT_EQ(scene.window->property("pressedUnder").toInt(), 1);

  const ::testing::AssertionResult eaten = seen::pressReaches(scene.item("underEater"), QPointF(140, 265));
  EXPECT_FALSE(eaten);
  EXPECT_NE(std::string(eaten.message()).find("was taken by QQuickMouseArea eatsPresses"), std::string::npos)
      << eaten.message();
  EXPECT_EQ(scene.window->property("pressedUnderEater").toInt(), 0);
}

// An amount that neither elides nor wraps runs into its neighbour or out of its card: nothing
// reads as cut, yet neither text can be read whole. Apart, and within the card, both are fine.
TEST(SeenJudge, TextsDrawnOverEachOtherOrOutOfTheirCardAreNamed) {
  FakeAppServices app;
  QmlScene scene(app, R"QML(
      Rectangle {
          objectName: "crowdedCard"; x: 20; y: 20; width: 240; height: 40; border.color: Theme.border
          Row {
              x: 8; y: 8
              Item { width: 84; height: 20; Label { objectName: "amount"; text: "AED 9,303,407.42" } }
              Label { objectName: "note"; text: "296,826 sold"; width: 64; elide: Text.ElideRight }
          }
      }
      Rectangle {
          objectName: "narrowCard"; x: 20; y: 100; width: 90; height: 40; border.color: Theme.border
          Label { x: 8; y: 8; text: "AED 9,303,407.42" }
      }
      Rectangle {
          objectName: "roomyCard"; x: 20; y: 200; width: 400; height: 60; border.color: Theme.border
          Label { x: 8; y: 8; text: "AED 9,303,407.42" }
          Label { x: 8; y: 30; text: "296,826 sold" }
      }
  )QML",
                 nullptr, {1200, 700});
  ASSERT_TRUE(scene.waitItem("roomyCard"));
  const QStringList crowded = seen::crowdedTexts(scene.item("crowdedCard"));
  ASSERT_EQ(crowded.size(), 1) << crowded.join("; ").toStdString();
  EXPECT_TRUE(crowded[0].contains("amount") && crowded[0].contains("note") && crowded[0].contains("drawn over each other"))
      << crowded[0].toStdString();
  const QStringList outside = seen::crowdedTexts(scene.item("narrowCard"));
  ASSERT_EQ(outside.size(), 1) << outside.join("; ").toStdString();
  EXPECT_TRUE(outside[0].contains("leaves its card")) << outside[0].toStdString();
  EXPECT_EQ(seen::crowdedTexts(scene.item("roomyCard")).join("; ").toStdString(), "");
}

// A wait for the next frame after a change that is already on screen: the window draws nothing
// more by itself, so the frame is asked for, or the wait lasts until its limit (a benchmark's
// report that was ready a frame early waited a minute so, once a run).
TEST(SceneFrames, TheNextFrameComesWhenTheLastChangeIsAlreadyOnScreen) {
  FakeAppServices app;
  QmlScene scene(app, R"QML(Label { objectName: "figure"; text: "AED 57.00" })QML", nullptr, {1200, 700});
  ASSERT_TRUE(scene.waitItem("figure"));
  // The label's frame is drawn; nothing changes after it.
  ASSERT_TRUE(waitForNextFrame(scene.window));
  EXPECT_TRUE(waitForNextFrame(scene.window)) << "no frame came after a change already on screen";
}

}  // namespace
