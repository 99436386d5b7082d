// A button shows its text as written, in every kind of button and every
// place one is drawn: the Material style draws a button's, a tab's and a tool
// button's text in capitals ("CASH IN", "REFRESH", "TEST PRINT") unless the
// window's font says otherwise, and the program's window says it once for
// all of them. Judged on what is drawn: every text inside every visible
// button, read through the capitalisation of its font, is the text written.
// The ButtonTexts source check refuses a capitalisation set on one button.
#include <gtest/gtest.h>

#include <QFont>
#include <QJsonObject>

#include <functional>
#include <memory>

#include "fake_transport.h"
#include "qml_scene.h"
#include "seen.h"
#include "settings/print_settings.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace button_text_views {

// The text as a person reads it on the screen: its characters through its
// font's capitalisation.
QString drawnText(QQuickItem* text) {
  const QString written = text->property("text").toString();
  switch (text->property("font").value<QFont>().capitalization()) {
    case QFont::AllUppercase:
    case QFont::SmallCaps: return written.toUpper();
    case QFont::AllLowercase: return written.toLower();
    case QFont::Capitalize: {
      QString out = written;
      for (qsizetype i = 0; i < out.size(); ++i)
        if (i == 0 || out[i - 1].isSpace()) out[i] = out[i].toUpper();
      return out;
    }
    case QFont::MixedCase: break;
  }
  return written;
}

void buttonsUnder(QQuickItem* item, QList<QQuickItem*>& out) {
  if (!item->isVisible()) return;
  if (item->inherits("QQuickAbstractButton")) out << item;
  for (QQuickItem* child : item->childItems()) buttonsUnder(child, out);
}

void textsUnder(QQuickItem* item, QList<QQuickItem*>& out) {
  if (!item->isVisible()) return;
  if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty()) out << item;
  for (QQuickItem* child : item->childItems()) textsUnder(child, out);
}

// Every visible button of the window (popups included) whose drawn text is
// not its written text, as "written -> drawn"; and how many buttons were read.
QStringList changedButtonTexts(QmlScene& scene, int* buttonsRead = nullptr) {
  QQuickItem* root = scene.window->contentItem();
  while (root->parentItem()) root = root->parentItem();
  QList<QQuickItem*> buttons;
  buttonsUnder(root, buttons);
  if (buttonsRead) *buttonsRead = int(buttons.size());
  QStringList changed;
  for (QQuickItem* button : buttons) {
    QList<QQuickItem*> texts;
    textsUnder(button, texts);
    for (QQuickItem* text : texts)
      if (drawnText(text) != text->property("text").toString())
        changed << QStringLiteral("%1: \"%2\" drawn \"%3\"")
                       .arg(seen::nameOf(button), text->property("text").toString(), drawnText(text));
  }
  return changed;
}

// Every kind of button the style draws, written in mixed case, in the window
// and in the popups over it.
const QByteArray kGallery = R"(
    Column {
        x: 16; y: 16; spacing: 8
        Button { objectName: "raised"; text: "Save Printer" }
        Button { objectName: "flatButton"; text: "Test Print"; flat: true }
        Button { objectName: "highlightedButton"; text: "Fixed Amount"; highlighted: true }
        TabBar {
            objectName: "tabs"
            width: 400
            TabButton { objectName: "tabUsb"; text: "USB Printers" }
            TabButton { objectName: "tabNetwork"; text: "Network" }
        }
        ToolButton { objectName: "toolButton"; text: "Refresh" }
        RoundButton { objectName: "roundButton"; text: "Go" }
        DelayButton { objectName: "delayButton"; text: "Hold to Void" }
        DialogButtonBox {
            objectName: "buttonBox"
            standardButtons: DialogButtonBox.Cancel
            Button { objectName: "boxButton"; text: "Save Station"; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        Button { objectName: "openPopup"; text: "Open popup"; onClicked: popup.open() }
    }
    Popup {
        id: popup
        objectName: "galleryPopup"
        x: 500; y: 40
        Column {
            Button { objectName: "popupButton"; text: "Void Payment" }
            DialogButtonBox { standardButtons: DialogButtonBox.Ok | DialogButtonBox.Discard }
        }
    }
    Dialog {
        id: dialog
        objectName: "galleryDialog"
        x: 500; y: 300
        title: "Remove Discount?"
        standardButtons: Dialog.Yes | Dialog.No
    }
)";

}  // namespace button_text_views

using namespace button_text_views;

TEST(ButtonTexts, EveryKindOfButtonShowsItsTextAsWrittenInTheWindowAndInPopups) {
  TempAppData data;
  FakeAppServices app;
  QmlScene scene(app.services, kGallery, nullptr, QSize(1200, 700));
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("raised"));
  // The popup opens by its button; the dialog as a screen would open it.
  scene.click("openPopup");
  ASSERT_TRUE(scene.waitItem("popupButton"));
  QObject* dialog = scene.window->findChild<QObject*>("galleryDialog");
  ASSERT_TRUE(dialog);
  QMetaObject::invokeMethod(dialog, "open");
  ASSERT_TRUE(spinUntil([&] { return dialog->property("opened").toBool(); }));
  int read = 0;
  const QStringList changed = changedButtonTexts(scene, &read);
  EXPECT_GE(read, 15);  // every button above, the box's and the dialog's standard ones
  EXPECT_TRUE(changed.isEmpty()) << changed.join("\n").toStdString();
  for (const char* name : {"raised", "tabNetwork", "toolButton", "popupButton", "boxButton"})
    EXPECT_TRUE(seen::isSeen(scene.item(name))) << name;
  scene.screenshot("button_texts_gallery.png");
}

namespace button_text_views {

struct Screen {
  const char* name;
  // Opens the screen as a person does; returns the name of a button it shows.
  std::function<const char*(FakeAppServices&, QmlScene&)> open;
  QStringList written;  // buttons on it, read as written
};

QJsonObject openShift() {
  return {{"id", "sh1"}, {"staffId", "u1"}, {"status", "open"}, {"openedAt", "2026-12-15T07:30:00Z"},
          {"openingCash", 10000}};
}

const Screen kScreens[] = {
    {"shift_sheet",
     [](FakeAppServices& app, QmlScene& scene) {
       app.transport.on("GET", "shifts/active", FakeReply::ok(openShift()));
       app.transport.on("GET", "shifts/sh1", FakeReply::ok(openShift()));
       scene.click("shiftPill");
       return "cashInButton";
     },
     {"+ Cash In", "Refresh", "Close Shift"}},
    {"discount",
     [](FakeAppServices& app, QmlScene&) {
       app.ui.openDialog("DiscountDialog", {{"currencyCode", "AED"}});
       return "discountRemove";
     },
     {"Fixed Amount", "Percentage (%)", "Remove Discount"}},
    {"printer_picker",
     [](FakeAppServices& app, QmlScene& scene) {
       auto* controller = new PrinterPickerController(false, &scene.engine);
       app.ui.openDialog("PrinterPickerDialog", {{"controller", QVariant::fromValue<QObject*>(controller)}});
       return "closePrinterPicker";
     },
     {}},
};

void PrintTo(const Screen& s, std::ostream* out) { *out << s.name; }

class ButtonTextsOnScreens : public ::testing::TestWithParam<Screen> {};

}  // namespace button_text_views

TEST_P(ButtonTextsOnScreens, ShowEveryButtonAsWritten) {
  const Screen& s = GetParam();
  TempAppData data;
  FakeAppServices app;
  app.settings.userId = "u1";
  QmlScene scene(app.services, "ShiftStatusBanner { x: 24; y: 14 }", nullptr, QSize(1200, 700));
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("shiftPill", 60000));
  const char* shown = s.open(app, scene);
  ASSERT_TRUE(scene.waitItem(shown, 60000)) << shown;
  QmlScene::waitDialogOpened(scene.item(shown));
  EXPECT_TRUE(seen::isSeen(scene.item(shown)));
  int read = 0;
  const QStringList changed = changedButtonTexts(scene, &read);
  EXPECT_GT(read, 2);
  EXPECT_TRUE(changed.isEmpty()) << changed.join("\n").toStdString();
  // The buttons named are there, drawn as written.
  QQuickItem* root = scene.window->contentItem();
  while (root->parentItem()) root = root->parentItem();
  QList<QQuickItem*> buttons;
  buttonsUnder(root, buttons);
  QStringList drawn;
  for (QQuickItem* b : buttons) {
    QList<QQuickItem*> texts;
    textsUnder(b, texts);
    for (QQuickItem* t : texts) drawn << drawnText(t);
  }
  for (const QString& w : s.written) EXPECT_TRUE(drawn.contains(w)) << w.toStdString() << " in " << drawn.join(" | ").toStdString();
  scene.screenshot(QStringLiteral("button_texts_%1.png").arg(s.name));
}

INSTANTIATE_TEST_SUITE_P(ListedScreens, ButtonTextsOnScreens, ::testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string(info.param.name); });
