// Every dialog's secondary action (Cancel, Later, Close, Keep editing, Done) as
// a person meets it in a 1200x700 window: the one light button, its label drawn
// as written (a Material text button writes "CANCEL" in capitals, flat, beside
// dialogs with the light button), as tall as a finger needs and seen whole;
// pressed, it closes its dialog with the answer the code that asked expects.
// The DialogButtons source check holds the same over every dialog.
#include <gtest/gtest.h>

#include <QFont>
#include <QJsonArray>

#include <functional>
#include <memory>

#include "fake_transport.h"
#include "qml_scene.h"
#include "seen.h"
#include "settings/print_settings.h"
#include "test_support.h"
#include "theme/theme.h"

using namespace rv;
using namespace rv::test;

namespace secondary_buttons_views {

constexpr QSize kSmallWindow{1200, 700};

// Gathers the texts in sight under an item, in tree order. A hidden item ends its branch, so a
// caption inside a hidden part is not taken for one a person can read, and empty texts are passed
// over.
void texts(QQuickItem* item, QList<QQuickItem*>& out) {
  if (!item->isVisible()) return;
  if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty()) out << item;
  for (QQuickItem* child : item->childItems()) texts(child, out);
}

// Why the button does not look like the dialogs' light secondary button with
// `label`; empty when it does.
QStringList lookFaults(QQuickItem* button, const QString& label) {
  // Faults are gathered rather than stopping at the first, so one run tells all that is wrong.
  // Only a missing label ends the check at once, since the font check needs the caption.
  QStringList faults;
  QList<QQuickItem*> shown;
  texts(button, shown);
  QQuickItem* caption = nullptr;
  // Compares the text as written, not as drawn, so a caption shown in capitals by its font is
  // still found here and is then reported by the font check. If several texts match, the last is
  // used.
  for (QQuickItem* t : shown)
    if (t->property("text").toString() == label) caption = t;
  if (!caption) return {QStringLiteral("no text \"%1\" is drawn on it").arg(label)};
  const QFont font = caption->property("font").value<QFont>();
  // MixedCase is the value with which QFont draws the characters just as they are given; anything
  // else changes what is read on the screen.
  if (font.capitalization() != QFont::MixedCase)
    faults << QStringLiteral("its label is drawn in capitals, not as written");
  // Two pixels of slack: with a target of 48, a button 46 tall passes and one 45 tall is reported.
  // The message names the full target.
  if (button->height() < Theme::touchTarget() - 2)
    faults << QStringLiteral("%1 px tall, under a finger's %2").arg(button->height()).arg(Theme::touchTarget());
  return faults;
}

struct Dialogs {
  TempAppData data;
  FakeAppServices app;
  // Declared between `app` and `scene`, so at the end the scene goes first, then the controllers
  // it was showing, then the services.
  QObject owner;  // parent of the controllers a case hands its dialog
  std::unique_ptr<QmlScene> scene;
  Dialogs() {
    signIn(app, staffWith({"expenses.manage"}));
    scene = std::make_unique<QmlScene>(app.services, QByteArray(), nullptr, kSmallWindow);
  }
  // The parent deletes the controller at the end of the case and keeps the QML engine from taking
  // ownership of it.
  QVariant keep(QObject* controller) {
    controller->setParent(&owner);
    return QVariant::fromValue(controller);
  }
};

// One dialog, one of its light buttons, and what pressing it must give. `properties` is a function
// because some dialogs need a controller, which has to be made for the Dialogs of the running
// test. A dialog with two such buttons has a row for each.
struct SecondaryCase {
  const char* name;
  const char* dialog;
  std::function<QVariantMap(Dialogs&)> properties;
  const char* button;
  const char* label;
  // An empty QVariant means the dialog closed without a value, which is not the same as answering
  // false: resume_shift and add_expense answer false, while most others answer nothing.
  QVariant answer;  // what the dialog closes with when the button is pressed
};

void PrintTo(const SecondaryCase& c, std::ostream* out) { *out << c.name; }

const SecondaryCase kCases[] = {
    {"discard_changes", "ConfirmDialog",
     [](Dialogs&) {
       // This row gives its own noLabel, so the button must read "Keep editing".
       return QVariantMap{{"title", "Discard changes?"}, {"text", "Your edits to this product are not saved."},
                          {"noLabel", "Keep editing"}, {"yesLabel", "Discard"}};
     },
     "confirmNo", "Keep editing", QVariant()},
    {"receive_purchase", "ConfirmDialog",
     [](Dialogs&) {
       // No noLabel is passed here, so the same dialog must fall back to "Cancel".
       return QVariantMap{{"title", "Receive Stock Purchase"},
                          {"text", "Receive PO-0007 from Fresh Farms? Its 2 products will be added to stock."},
                          {"yesLabel", "Receive"}};
     },
     "confirmNo", "Cancel", QVariant()},
    {"action", "ActionDialog", [](Dialogs&) { return QVariantMap{{"title", "Delete vendor"}, {"text", "Acme goes."}}; },
     "actionDialogCancel", "Cancel", QVariant()},
    {"info", "InfoDialog",
     [](Dialogs&) { return QVariantMap{{"title", "Backup saved"}, {"text", "The file is in Documents."}}; }, "gotIt",
     "Got it", QVariant(true)},
    {"resume_shift", "ResumeShiftDialog",
     [](Dialogs&) {
       return QVariantMap{{"staffName", "Olivia Owner"}, {"openedText", "15 Dec, 07:30 AM"},
                          {"openingCashText", "AED 100.00"}, {"expectedCashText", "AED 250.00"}};
     },
     "cancelButton", "Cancel", QVariant(false)},
    {"add_expense", "AddExpenseDialog", [](Dialogs&) { return QVariantMap{}; }, "expenseCancel", "Cancel",
     QVariant(false)},
    {"printer_picker", "PrinterPickerDialog",
     [](Dialogs& d) { return QVariantMap{{"controller", d.keep(new PrinterPickerController(false))}}; },
     "closePrinterPicker", "Close", QVariant()},
    {"month_picker", "MonthPickerDialog",
     [](Dialogs&) {
       return QVariantMap{{"firstDate", "2020-03-01"}, {"lastDate", "2026-08-31"}, {"initialDate", "2026-01-01"}};
     },
     "monthPickerCancel", "Cancel", QVariant()},
    {"date_range", "DateRangeDialog",
     [](Dialogs&) {
       return QVariantMap{{"firstDate", "2020-01-01"}, {"lastDate", "2026-01-07"}, {"initialStart", "2026-01-05"},
                          {"initialEnd", "2026-01-07"}};
     },
     "dateRangeCancel", "Cancel", QVariant()},
    {"checkout_discount", "CheckoutDiscountDialog", [](Dialogs&) { return QVariantMap{{"currencyCode", "AED"}}; },
     "discountCancel", "Cancel", QVariant()},
    {"update_price", "UpdatePriceDialog",
     [](Dialogs&) { return QVariantMap{{"price", "12.50"}, {"currencyCode", "AED"}}; }, "priceCancel", "Cancel",
     QVariant()},
    {"kitchen_name", "KitchenNameDialog",
     [](Dialogs&) { return QVariantMap{{"title", "Add station"}, {"label", "Station name"}}; }, "kitchenNameCancel",
     "Cancel", QVariant()},
    {"backup_key_cancel", "BackupPassphraseDialog", [](Dialogs&) { return QVariantMap{{"choosing", true}}; },
     "passphraseCancel", "Cancel", QVariant()},
    {"backup_without_key", "BackupPassphraseDialog", [](Dialogs&) { return QVariantMap{{"choosing", true}}; },
     "saveWithoutKey", "Save without the key", QVariant(QString())},
};

class SecondaryButtons : public ::testing::TestWithParam<SecondaryCase> {};

TEST_P(SecondaryButtons, IsTheLightButtonAsWrittenAndClosesItsDialog) {
  const SecondaryCase& c = GetParam();
  Dialogs d;
  ASSERT_TRUE(d.scene->window);
  // Held, not awaited yet: the answer comes only once the button is pressed, so waiting here would
  // never get to the press.
  Task<QVariant> asking = d.app.ui.showDialog(c.dialog, c.properties(d));
  ASSERT_TRUE(d.scene->waitItem(c.button)) << c.button;
  QQuickItem* button = d.scene->item(c.button);
  QmlScene::waitDialogOpened(button);
  EXPECT_TRUE(seen::isSeen(button));
  // Whole inside its dialog's frame, not standing out past its edge.
  QQuickItem* frame = button;
  while (frame && !frame->inherits("QQuickPopupItem")) frame = frame->parentItem();
  // The climb ends at the popup that holds the button, or at null if it is in none; the test must
  // stop on null before the frame is measured.
  ASSERT_TRUE(frame);
  EXPECT_TRUE(seen::sceneRect(frame).contains(seen::sceneRect(button)))
      << c.button << " stands out of its dialog";
  // The look and the screenshot are taken before the click, since the press closes the dialog and
  // the button may go with it.
  const QStringList faults = lookFaults(button, c.label);
  EXPECT_TRUE(faults.isEmpty()) << c.button << ": " << faults.join("; ").toStdString();
  d.scene->screenshot(QStringLiteral("secondary_%1.png").arg(c.name));

  d.scene->click(c.button);
  // Ends when the dialog hands back its answer; the comparison then tells a button that only
  // closes from one that answers wrongly.
  const QVariant answer = await(asking, 20000);
  EXPECT_EQ(answer, c.answer) << answer.toString().toStdString();
  // The answer can arrive before the dialog has left the host's count, so this waits for zero
  // instead of reading it once.
  EXPECT_TRUE(spinUntil([&] { return d.app.ui.dialogCount() == 0; }));
}

// The case's name ends the test's name and must be unique; that is why the two rows for the backup
// dialog are named apart.
INSTANTIATE_TEST_SUITE_P(EveryDialog, SecondaryButtons, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace secondary_buttons_views
