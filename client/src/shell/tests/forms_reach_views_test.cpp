// Every form a person fills in, opened in a small 1200x700 window as its
// screen opens it: each field is brought into sight by the mouse wheel and is
// reached, in sight, by Tab from the first one (a note box that types a tab
// character instead of moving on fails this), and each of its buttons is seen
// whole as the form opens, not cut off below the window or under the form's
// edge. Each form is saved as build/client/screenshots/form_<name>.png.
#include <gtest/gtest.h>

#include <QJsonArray>

#include <functional>
#include <memory>

#include "customers/wallet_balance_controller.h"
#include "fake_transport.h"
#include "models/customer.h"
#include "models/order.h"
#include "orders/order_action_dialogs.h"
#include "products/add_product_controller.h"
#include "products/category_form_controller.h"
#include "purchases/vendor_controllers.h"
#include "qml_scene.h"
#include "seen.h"
#include "services/shift_service.h"
#include "settings/print_settings.h"
#include "tables/table_forms.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace forms_reach_views {

constexpr QSize kSmallWindow{1200, 700};

// One vendor as the server lists it. The name matters to the cases: a tile is found by it, as in
// "vendorTile-Acme Supplies".
QJsonObject vendorJson(const QString& id, const QString& name, const QString& phone) {
  return {{"id", id}, {"name", name}, {"phone", phone}, {"createdAt", "2025-06-01T10:00:00.000"}, {"isActive", true}};
}

// A window with the dialog host over fake services, and what a case makes to open its form.
struct Form {
  TempAppData data;
  FakeAppServices app;
  std::unique_ptr<QmlScene> scene;
  // Declared after `app`, so it is destroyed before it: the controllers are deleted while the
  // services they were built on still exist.
  QObject owner;  // parent of the controllers a case hands its form

  // Answers are scripted first, then the user signs in, then the shift is loaded, and only then is
  // the window built, so whatever the window draws from the start finds its data. `body` is the
  // QML the window shows beside the dialog host; most cases leave it empty.
  explicit Form(const QByteArray& body) {
    app.transport.on("GET", "vendors", FakeReply::ok(QJsonArray{vendorJson("v1", "Fresh Farms Trading", "0501234567"),
                                                                vendorJson("v2", "Acme Supplies", "0509999999")}));
    app.transport.on("GET", "purchases", FakeReply::ok(QJsonArray{}));
    app.transport.on("GET", "products", FakeReply::ok(QJsonArray{}));
    // An owner who may record expenses, with a shift open: the shift's forms have their figures.
    signIn(app, staffWith({"expenses.manage", "purchases.read", "purchases.manage"}));
    // The same id as the staffId of the shift scripted below, so the open shift is this user's
    // own.
    app.settings.userId = "s1";
    app.transport.on("GET", "shifts/sh1", FakeReply::ok(QJsonObject{{"id", "sh1"},
                                                                    {"staffId", "s1"},
                                                                    {"staff", QJsonObject{{"id", "s1"}, {"name", "Olivia Owner"}}},
                                                                    {"status", "open"},
                                                                    {"openedAt", "2026-12-15T07:30:00Z"},
                                                                    {"openingCash", 10000},
                                                                    {"expectedCash", 25000}}));
    // Awaited so that the shift is already held by the service when the scene is built and a
    // banner in it looks for one.
    await(app.services.api<ShiftService>().refreshShiftById("sh1"));
    scene = std::make_unique<QmlScene>(app.services, body, nullptr, kSmallWindow);
  }
  // Only asks for the dialog; it does not wait for it to appear. The test waits for the form's
  // first field afterwards.
  void open(const QString& component, const QVariantMap& properties = {}) { app.ui.openDialog(component, properties); }
  // The controller of the shift banner, which opens the shift's forms.
  QVariant shiftController() const {
    (void)spinUntil([&] { return scene->item("shiftPill") != nullptr; });
    // The wait's result is dropped because a missing pill is handled here: the controller is then
    // null and the case fails later, when its first field is waited for. A pill exists only when
    // the case's body draws a ShiftStatusBanner, so every case that calls this must have that
    // body.
    QQuickItem* pill = scene->item("shiftPill");
    return QVariant::fromValue(pill ? pill->property("controller").value<QObject*>() : nullptr);
  }
  // Takes ownership of a controller made with no parent and wraps it for a QML property. The
  // parent deletes it when the case ends, and also keeps the QML engine from claiming it for its
  // garbage collector. It is wrapped as a plain QObject pointer, whatever its class.
  QVariant keep(QObject* controller) {
    controller->setParent(&owner);
    return QVariant::fromValue(controller);
  }
  // Presses an item once it is shown and its dialog has opened.
  void press(const QString& name) {
    // A failed ASSERT leaves only this method, not the test. The test goes on and stops at its own
    // wait for the first field, so a missing button shows up as two failures.
    ASSERT_TRUE(scene->waitItem(name)) << name.toStdString();
    scene->click(name);
  }
};

// A task that is finished as soon as it runs, given to the section and table forms as their
// callbacks. These tests look at the form's layout and never save or delete.
Task<void> nothing() { co_return; }

// A paid pickup order of one line, to refund or void.
OrderModel paidOrder() {
  // The figures have to agree: 2 at 1250 make 2500, one completed cash payment covers 2500, so the
  // order's balance is 0. The refund case's preview offers the same 2500.
  const QJsonObject item{{"id", "i1"}, {"productId", "p1"}, {"name", "Butter Croissant"}, {"quantity", 2},
                         {"price", 1250}, {"totalAmount", 2500}};
  const QJsonObject payment{{"id", "pay1"}, {"kind", "payment"}, {"paymentMethod", "cash"}, {"amount", 2500},
                            {"status", "completed"}, {"paidAt", "2026-12-15T09:00:00Z"}};
  return OrderModel::fromMap(QJsonObject{{"id", "o1"},           {"orderNumber", 1207},
                                         {"status", "completed"}, {"paymentStatus", "paid"},
                                         {"orderType", "pickup"}, {"items", QJsonArray{item}},
                                         {"payments", QJsonArray{payment}}, {"paidAmount", 2500},
                                         {"grandTotal", 2500},    {"netTotalAmount", 2500},
                                         {"balanceAmount", 0},    {"createdAt", "2026-12-15T09:00:00Z"}});
}

// One form and what the test asks of it. `open` runs against a fresh Form and may press its way
// through a screen. `fields` must not be empty: its first name tells the test that the form is
// there and is where tabbing starts, and its last is where Tab must lead out. The order of
// `buttons` does not matter.
struct FormCase {
  const char* name;
  QByteArray body;  // what the window holds besides the dialog host
  std::function<void(Form&)> open;
  QStringList fields;   // in the order Tab visits them
  QStringList buttons;  // seen whole as the form opens
};

// GoogleTest finds this by the argument's type and prints the case's name in a failure, rather
// than the bytes of the struct.
void PrintTo(const FormCase& c, std::ostream* out) { *out << c.name; }

// To cover another form, add a row. Controllers are made inside the lambdas, not in the table,
// because they need the services and the owner of the Form of the running test. A row's name is
// also its test name and its screenshot's file name, so it must be unique and hold only letters,
// digits and underscores.
const FormCase kForms[] = {
    {"customer_add", {}, [](Form& f) { f.open("CustomerFormDialog"); },
     {"customerName", "customerCode", "customerAddress", "customerPhone", "customerEmail", "customerTaxNumber",
      "customerType"},
     {"submitCustomer"}},
    {"customer_edit", {},
     [](Form& f) {
       // The same dialog as customer_add, now handed a customer with an id. The fields to reach
       // are the same, but deleteCustomer is expected beside the submit button.
       f.open("CustomerFormDialog", {{"customer", QVariantMap{{"id", "c2"},
                                                             {"name", "Blue Harbour Trading"},
                                                             {"fullName", "Blue Harbour Trading"},
                                                             {"phone", "+97145550101"},
                                                             {"customerType", "business"}}}});
     },
     {"customerName", "customerCode", "customerAddress", "customerPhone", "customerEmail", "customerTaxNumber",
      "customerType"},
     {"deleteCustomer", "submitCustomer"}},
    {"vendor_add", {},
     [](Form& f) {
       f.open("VendorsSidebar", {{"controller", f.keep(new VendorsSidebarController(f.app.services))}});
       // The vendor form is opened from inside the sidebar, so the sidebar has to be up and its
       // button pressed before the form's fields exist.
       f.press("vendorsAdd");
     },
     {"vendorName", "vendorContact", "vendorPhone", "vendorEmail", "vendorAddress", "vendorTaxNumber"},
     {"vendorFormCancel", "vendorSave"}},
    {"vendor_edit", {},
     [](Form& f) {
       f.open("VendorsSidebar", {{"controller", f.keep(new VendorsSidebarController(f.app.services))}});
       // This tile exists only because the scripted vendors answer holds a vendor of that name;
       // rename one and the other must follow.
       f.press("vendorTile-Acme Supplies");
     },
     {"vendorName", "vendorContact", "vendorPhone", "vendorEmail", "vendorAddress", "vendorTaxNumber"},
     {"vendorFormCancel", "vendorSave"}},
    {"purchase", "PurchasesPage { anchors.fill: parent }", [](Form& f) { f.press("newPurchase"); },
     {"defaultTaxField", "purchaseNotes"},
     {"saveReceived", "savePending", "purchaseEditorCancel"}},
    {"expense", {}, [](Form& f) { f.open("AddExpenseDialog"); },
     {"expenseDescription", "expenseAmount", "expenseInvoiceRef", "expenseCategoryChoice", "expensePaymentSource"},
     {"expenseCancel", "expenseSave"}},
    {"wallet_top_up", {},
     [](Form& f) {
       // Only the id, the name and the balance are filled in. The balance is above zero, and the
       // form must show both the add and the use choice.
       POSCustomer amal;
       amal.id = "c1";
       amal.fullName = "Amal Haddad";
       amal.creditBalance = 5000;
       f.open("WalletBalanceDialog", {{"controller", f.keep(new WalletBalanceController(f.app.services, amal))}});
     },
     {"walletAmount"},
     {"walletAddChoice", "walletUseChoice", "walletCancel", "walletSubmit"}},
    {"shift_open", {}, [](Form& f) { f.open("OpenShiftDialog", {{"staffName", "Olivia Owner"}}); },
     {"openingCashField", "openingNotesField"},
     {"cancelButton", "openShiftButton"}},
    {"cash_in", "ShiftStatusBanner { x: 24; y: 14 }",
     [](Form& f) {
       // The movement number picks the form: 0 is cash in, and 1, in the next case, is cash out,
       // where recordAsExpense and expenseCategory must also be reached.
       f.open("CashMovementDialog",
              {{"controller", f.shiftController()}, {"movement", 0}});
     },
     {"movementAmount", "movementNote"},
     {"cancelButton", "saveMovementButton"}},
    {"cash_out", "ShiftStatusBanner { x: 24; y: 14 }",
     [](Form& f) { f.open("CashMovementDialog", {{"controller", f.shiftController()}, {"movement", 1}}); },
     {"movementAmount", "movementNote", "recordAsExpense", "expenseCategory"},
     {"cancelButton", "saveMovementButton"}},
    {"shift_close", "ShiftStatusBanner { x: 24; y: 14 }",
     [](Form& f) { f.open("CloseShiftDialog", {{"controller", f.shiftController()}}); },
     {"countedCash", "closingNotes"},
     {"closeShiftCancel", "confirmCloseShift"}},
    {"order_notes", {}, [](Form& f) { f.open("OrderNotesDialog", {{"notes", "No onions"}}); },
     {"orderNotesField"},
     {"orderNotesCancel", "orderNotesSave"}},
    {"checkout_discount", {}, [](Form& f) { f.open("CheckoutDiscountDialog", {{"currencyCode", "AED"}}); },
     {"discountField"},
     {"discountFlatMode", "discountPercentMode", "discountApply"}},
    {"section", {},
     [](Form& f) {
       // The form gets a current name, "Terrace", and its Delete button must be in sight beside
       // Cancel and Save.
       auto* form = new SectionFormController([](QString) { return nothing(); }, QString("Terrace"), 2, [] { return nothing(); });
       f.open("SectionFormDialog", {{"form", f.keep(form)}});
     },
     {"sectionName"},
     {"sectionDelete", "sectionCancel", "sectionSave"}},
    {"table", {},
     [](Form& f) {
       // Seats and shape are chosen with buttons, so they are listed there: they must be seen
       // whole at once, but Tab is not required to reach them. The only field to fill in is the
       // name.
       auto* form = new TableFormController([](QString, int, QString) { return nothing(); }, std::nullopt,
                                            QString("Terrace"), [] { return nothing(); });
       f.open("TableFormDialog", {{"form", f.keep(form)}});
     },
     {"tableName"},
     {"tableSeatsFewer", "tableSeatsMore", "tableShapeBox", "tableShapeRound", "tableCancel", "tableSave"}},
    {"kitchen_printer", {},
     [](Form& f) { f.open("KitchenPrinterDialog", {{"title", "Add kitchen printer"}, {"network", true}}); },
     {"kitchenPrinterName", "kitchenPrinterAddress", "kitchenPrinterPort", "kitchenPrinterEnabled"},
     {"kitchenPrinterCancel", "kitchenPrinterSave"}},
    {"kitchen_name", {},
     [](Form& f) { f.open("KitchenNameDialog", {{"title", "Add station"}, {"label", "Station name"}}); },
     {"kitchenNameField"},
     {"kitchenNameCancel", "kitchenNameSave"}},
    {"printer", {},
     [](Form& f) {
       // The kind is set before the dialog opens, so the picker comes up on the network printer's
       // fields, which are the ones this case looks for.
       auto* picker = new PrinterPickerController(false);
       picker->setProperty("kind", "network");
       f.open("PrinterPickerDialog", {{"controller", f.keep(picker)}});
     },
     {"networkPrinterName", "networkPrinterAddress"},
     {"saveNetworkPrinter", "closePrinterPicker"}},
    {"stock_adjust", {},
     [](Form& f) { f.open("StockAdjustDialog", {{"productName", "Butter Croissant"}, {"currentStock", 12}}); },
     {"stock-adjust-count", "stock-adjust-note"},
     {"stockAdjustCancel", "stockAdjustSave"}},
    {"order_void", {},
     [](Form& f) {
       f.open("VoidOrderDialog",
              {{"controller", f.keep(new VoidDialogController(f.app.services, paidOrder(), std::nullopt))}});
     },
     {"voidReason", "voidNote"},
     {"voidCancel", "voidConfirm"}},
    {"order_refund", {},
     [](Form& f) {
       // Scripted before the controller is made, so the preview is ready whenever the dialog asks
       // for it. The address holds o1, the id paidOrder gives its order.
       f.app.transport.on("GET", "orders/o1/refunds/preview",
                          FakeReply::ok(QJsonObject{{"refundableAmount", 2500}, {"totalAmount", 0},
                                                    {"allocations", QJsonArray{}}}));
       f.open("RefundOrderDialog", {{"controller", f.keep(new RefundDialogController(f.app.services, paidOrder()))}});
     },
     {"refundReason", "refundNote"},
     {"refundCancel", "submitRefund"}},
    {"backup_passphrase", {}, [](Form& f) { f.open("BackupPassphraseDialog", {{"choosing", true}}); },
     {"passphrase", "passphraseAgain"},
     {"confirm"}},
    {"product_add", {},
     [](Form& f) {
       auto* form = new AddProductController(f.app.services, {}, std::nullopt, QStringLiteral("track"));
       f.open("AddProductDialog", {{"controller", f.keep(form)}});
     },
     {"productName", "productCategory", "newSellingPrice", "newCostPrice", "newTaxGroup", "newUnit", "newStock",
      "newMinStock", "newBarcode", "newActive"},
     {"addProductClose", "addProductCancel", "addProductSubmit"}},
    {"category", {},
     [](Form& f) {
       f.open("CategoryFormDialog", {{"controller", f.keep(new CategoryFormController(f.app.services, std::nullopt))}});
     },
     {"categoryName"},
     {"categorySubmit"}},
};

// Holds no state: each test builds its own Form, so no scripted answer, focus or open dialog
// carries over from one case to the next.
class FormsReach : public ::testing::TestWithParam<FormCase> {};

// The order of the checks matters. Buttons are judged first, while the form stands as it opened;
// then the wheel moves it; then Tab walks it from the top; and the search for typed tab characters
// comes last, when every field has been passed.
TEST_P(FormsReach, EveryFieldIsReachedByWheelAndTabAndEveryButtonIsSeenInASmallWindow) {
  const FormCase& c = GetParam();
  Form f(c.body);
  ASSERT_TRUE(f.scene->window);
  c.open(f);
  const QString first = c.fields.first();
  ASSERT_TRUE(f.scene->waitItem(first));
  // A field can be found while its dialog is still opening. Places on the screen are judged only
  // after that, when they no longer move.
  QmlScene::waitDialogOpened(f.scene->item(first));
  f.scene->screenshot(QString("form_%1.png").arg(c.name));

  // Must stay ahead of the wheel loop: once the form has been scrolled, a button that was cut off
  // at first could have come into sight.
  for (const QString& button : c.buttons) EXPECT_TRUE(seen::isSeen(f.scene->item(button)));

  for (const QString& field : c.fields) EXPECT_TRUE(seen::scrollIntoViewByWheel(f.scene->item(field)));

  // Back to the top by the wheel, then Tab from the first field through the rest.
  ASSERT_TRUE(seen::scrollIntoViewByWheel(f.scene->item(first)));
  // The click gives the first field the focus that Tab starts from. It needs the field in sight,
  // hence the scroll back just above.
  f.scene->click(first);
  // The first field already has the focus, so the walk starts at the second. A form with one
  // field, such as order_notes, has nothing to walk here and is tested by the step below.
  for (const QString& field : c.fields.mid(1)) EXPECT_TRUE(seen::reachByTab(f.scene->item(field), 20));
  // And on from the last field (to the buttons after it).
  QQuickItem* last = f.scene->item(c.fields.last());
  // The focus may sit on an inner item of the named field, so being inside it counts. If the focus
  // is elsewhere the walk has already reported a failure, and pressing Tab would prove nothing
  // about this field.
  if (f.scene->window->activeFocusItem() && seen::isInside(f.scene->window->activeFocusItem(), last)) {
    // Sent to the window, which hands the key to whatever holds the focus, as a keyboard would.
    QTest::keyClick(f.scene->window, Qt::Key_Tab);
    spinFor(100);
    // Having no focused item at all also counts as having left the field.
    EXPECT_FALSE(f.scene->window->activeFocusItem() && seen::isInside(f.scene->window->activeFocusItem(), last))
        << "Tab does not leave " << c.fields.last().toStdString();
  }
  // Tab moved on: it typed nothing into a field it passed through.
  for (const QString& field : c.fields) EXPECT_FALSE(f.scene->text(field).contains('\t')) << field.toStdString();
}

// The case's name becomes the end of the test's name, so one form can be run alone by filtering
// for, say, vendor_edit.
INSTANTIATE_TEST_SUITE_P(EachForm, FormsReach, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

}  // namespace forms_reach_views
