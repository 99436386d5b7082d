// The receipt printer picker of the settings page as a person uses it, at
// 1200x700, on a terminal that also prints kitchen tickets: its saved printers
// are the receipt printers only, and choosing Network moves none of their
// rows, so the row under the pointer is the one a tap then makes the receipt
// printer. Screenshots go to build/client/screenshots.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

#include "configs/print_configs.h"
#include "db/box_store.h"
#include "db/main_db.h"
#include "settings/print_settings.h"
#include "fake_transport.h"
#include "qml_scene.h"
#include "seen.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace printer_picker_views {

// The texts a person reads under `item`.
QStringList textsSeen(QQuickItem* item) {
  QList<QQuickItem*> texts;
  seen::detail::shownTexts(item, texts);
  QStringList out;
  for (QQuickItem* t : texts)
    if (seen::isSeen(t)) out << t->property("text").toString();
  return out;
}

QQuickItem* dialogOf(QQuickItem* item) {
  while (item && !item->inherits("QQuickPopupItem")) item = item->parentItem();
  return item;
}

TEST(PrinterPickerViews, TheReceiptPickerOffersOnlyReceiptPrintersAndNetworkMovesNoRowUnderThePointer) {
  TempAppData data;
  FakeAppServices app;
  // Two receipt printers and two kitchen printers saved on this terminal; the counter's
  // receipt printer prints the pass's tickets too.
  auto usb = [](const char* name, const char* id) {
    return QVariantMap{{"name", name}, {"connectionType", "usb"}, {"address", id}, {"deviceId", id}, {"isEnabled", true}};
  };
  auto network = [](const char* name, const char* ip) {
    return QVariantMap{{"name", name}, {"connectionType", "network"}, {"address", ip}, {"ipAddress", ip}, {"isEnabled", true}};
  };
  PrintConfigs::setPrinterList({usb("Counter", "q-counter"), network("Grill", "10.0.0.21"), usb("Spare", "q-spare"),
                                network("Bar", "10.0.0.22")});
  PrintDB::saveDefaultPrinter("Counter", "USB", "q-counter", std::nullopt, std::nullopt);
  DB::main().put(PrintConfigs::kitchenBindingsKey(),
                 QVariantMap{{"kp-grill", "Grill"}, {"kp-bar", "Bar"}, {"kp-pass", "Counter"}});

  QmlScene scene(app.services, "SettingsPage { anchors.fill: parent }", nullptr, {1200, 700});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("printSettings"));
  scene.click("choosePrinter");
  ASSERT_TRUE(scene.waitItem("closePrinterPicker"));
  ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("savedPrinter-1"); }));
  QQuickItem* dialog = dialogOf(scene.item("closePrinterPicker"));
  ASSERT_TRUE(dialog);

  // The receipt printers, the kitchen's own among them only when it is the one in use.
  const QStringList shown = textsSeen(dialog);
  EXPECT_TRUE(shown.contains("Counter") && shown.contains("Spare")) << shown.join(", ").toStdString();
  EXPECT_FALSE(shown.contains("Grill") || shown.contains("Bar")) << shown.join(", ").toStdString();
  EXPECT_FALSE(scene.item("savedPrinter-2"));

  // Network: the form opens under the chips; the dialog and the rows above stay where they were.
  QQuickItem* spare = scene.item("savedPrinter-1");
  QmlScene::waitDialogOpened(spare);
  const QRectF spareBefore = seen::sceneRect(spare);
  const QRectF dialogBefore = seen::sceneRect(dialog);
  scene.click("printerKind-network");
  ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("networkPrinterName"); }));
  scene.screenshot("settings_printer_picker_network_1200x700.png");
  EXPECT_EQ(seen::sceneRect(spare), spareBefore);
  EXPECT_EQ(seen::sceneRect(dialog).top(), dialogBefore.top());

  // The tap aimed at "Spare" before Network was chosen makes "Spare" the receipt printer.
  QTest::mouseClick(scene.window, Qt::LeftButton, Qt::NoModifier, spareBefore.center().toPoint());
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }, 60000));
  EXPECT_EQ(PrintConfigs::defaultPrinter(), "Spare");
  EXPECT_EQ(scene.text("printerTitle"), "Spare");
}

}  // namespace printer_picker_views
