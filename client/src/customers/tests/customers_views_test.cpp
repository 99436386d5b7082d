// The customer and wallet screens as a person uses them, at the till's size,
// over scripted server answers: every step presses or types on the QML item
// found by its name and checks what follows (the request sent, the text
// shown). Screenshots go to build/client/screenshots.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QUrlQuery>

#include <functional>
#include <utility>

#include "customers/customer_form_controller.h"
#include "customers/customers_page_controller.h"
#include "customers/wallet_page_controller.h"
#include "db/main_db.h"
#include "posapi/pos_customers.h"
#include "services/billing_stores.h"
#include "fake_transport.h"
#include "layout_faults.h"
#include "qml_scene.h"
#include "secondary_look.h"
#include "seen.h"
#include "services/auth_repository.h"
#include "services/file_picker.h"
#include "services/order_details_opener.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace customers_views {

constexpr QSize kTill{1366, 768};

QJsonObject customerJson(const QString& id, const QString& name, qint64 balance = 0, const QString& phone = {},
                         const QString& type = "individual", const QString& email = {}) {
  return {{"id", id},     {"name", name},         {"fullName", name},         {"phone", phone},
          {"email", email}, {"customerType", type}, {"creditBalance", balance}, {"customerId", ""}};
}

QJsonArray shopCustomers(int n) {
  QJsonObject harbour = customerJson("c2", "Blue Harbour Trading", -1500, "+97145550101", "business", "accounts@example.com");
  harbour["email"] = "accounts.receivable.department@blueharbourtrading-international.example.com";
  harbour["address"] =
      "Warehouse 14, Street 17, Al Quoz Industrial Area 3, behind the ceramics showroom, opposite the bank, Dubai, "
      "United Arab Emirates";
  QJsonArray out{customerJson("c1", "Amal Haddad", 5000, "+971501234567", "individual", "amal@example.com"), harbour,
                 customerJson("c3", "Omar Saleh", 0, "+971507654321")};
  for (int i = 3; i < n; ++i)
    out.append(customerJson(QString("c%1").arg(i + 1), QString("Regular %1").arg(i + 1), i * 100, QString("+9715000%1").arg(10000 + i)));
  return out;
}

FakeReply pageReply(const QJsonArray& items, qint64 total, int page, int pageSize = 25) {
  return FakeReply::ok(QJsonObject{{"items", items}, {"total", total}, {"page", page}, {"pageSize", pageSize}});
}

QUrlQuery lastPageQuery(const FakeTransport& t) {
  for (qsizetype i = t.requests().size() - 1; i >= 0; --i)
    if (t.requests()[i].path.startsWith("customers/page")) return QUrlQuery(t.requests()[i].path.section('?', 1));
  return {};
}

// Picks entry `to` of a closed combo box showing entry `from`, with the keys a person would use.
void choose(QmlScene& scene, const QString& name, int from, int to) {
  scene.click(name);
  for (int i = from; i < to; ++i) QTest::keyClick(scene.window, Qt::Key_Down);
  for (int i = to; i < from; ++i) QTest::keyClick(scene.window, Qt::Key_Up);
  QTest::keyClick(scene.window, Qt::Key_Return);
  spinFor(300);
}

bool visible(QmlScene& scene, const QString& name) {
  QQuickItem* i = scene.item(name);
  if (!i) return false;
  for (QQuickItem* p = i; p; p = p->parentItem())
    if (!p->isVisible()) return false;
  return true;
}

// The dialog's popup item around one of its controls.
QQuickItem* popupOf(QQuickItem* item) {
  for (QQuickItem* p = item; p; p = p->parentItem())
    if (p->inherits("QQuickPopupItem")) return p;
  return item;
}

// Saves the screenshot and checks what is on top: the dialog around `inDialog` when given, else the page.
void look(QmlScene& scene, const QString& file, const QString& inDialog = {}) {
  scene.screenshot(file);
  QQuickItem* root = scene.window->contentItem();
  while (root->parentItem()) root = root->parentItem();
  if (!inDialog.isEmpty()) root = popupOf(scene.item(inDialog));
  const QStringList faults = layout::layoutFaults(root, QSizeF(kTill));
  EXPECT_TRUE(faults.isEmpty()) << file.toStdString() << ":\n  " << faults.join("\n  ").toStdString();
}

class FilePicks : public FilePicker {
 public:
  std::optional<QString> open, save;
  Task<std::optional<QString>> saveFile(SaveFileRequest) override { co_return save; }
  Task<std::optional<QString>> openFile(OpenFileRequest) override { co_return open; }
};

class ShownOrders : public OrderDetailsOpener {
 public:
  QStringList shown;
  Task<void> show(OrderModel order) override {
    shown << order.id;
    co_return;
  }
};

struct Rig {
  TempAppData data;
  FakeAppServices app;
  FilePicks* files = nullptr;
  Rig() {
    auto picks = std::make_unique<FilePicks>();
    files = picks.get();
    app.services.setApi<FilePicker>(std::move(picks));
  }
};

TEST(CustomersViews, TheListIsSearchedFilteredAndPagedFromItsControls) {
  Rig rig;
  FakeTransport& t = rig.app.transport;
  t.on("GET", "customers/page", pageReply(shopCustomers(25), 30, 1));
  QmlScene scene(rig.app.services, "CustomersPage { anchors.fill: parent }", nullptr, kTill);
  ASSERT_TRUE(scene.waitItem("customerRow-0"));
  EXPECT_EQ(scene.text("customersRange"), "Showing 1\u201325 of 30 customers");
  EXPECT_EQ(scene.text("customersPageText"), "Page 1 of 2");
  EXPECT_EQ(scene.text("customerBalance-1-value"), "15.00");
  look(scene, "customers_page.png");

  t.only("GET", "customers/page", pageReply(shopCustomers(5), 30, 2));
  scene.click("customersNext");
  ASSERT_TRUE(spinUntil([&] { return scene.text("customersPageText") == "Page 2 of 2"; }));
  EXPECT_EQ(lastPageQuery(t).queryItemValue("page"), "2");
  EXPECT_FALSE(scene.item("customersNext")->isEnabled());
  t.only("GET", "customers/page", pageReply(shopCustomers(25), 30, 1));
  scene.click("customersPrevious");
  ASSERT_TRUE(spinUntil([&] { return lastPageQuery(t).queryItemValue("page") == "1"; }));

  scene.typeInto("customerSearch", "0501");
  ASSERT_TRUE(spinUntil([&] { return lastPageQuery(t).queryItemValue("search") == "0501"; }));
  scene.click("clearCustomerSearch");
  ASSERT_TRUE(spinUntil([&] { return !lastPageQuery(t).hasQueryItem("search") && t.pending() == 0; }));
  choose(scene, "customerTypeFilter", 0, 2);
  ASSERT_TRUE(spinUntil([&] { return lastPageQuery(t).queryItemValue("type") == "business"; }));
  t.only("GET", "customers/page", pageReply({}, 0, 1));
  choose(scene, "customerBalanceFilter", 0, 3);
  ASSERT_TRUE(spinUntil([&] { return lastPageQuery(t).queryItemValue("balance") == "outstanding"; }));
  ASSERT_TRUE(spinUntil([&] { return visible(scene, "customersEmpty"); }));
  EXPECT_EQ(scene.text("customersEmpty"), "No customers match these filters");
  EXPECT_EQ(scene.text("customersRange"), "Showing 0\u20130 of 0 customers");
  look(scene, "customers_page_no_match.png");
  t.only("GET", "customers/page", FakeReply::error(403, "Missing permission customers.read"));
  scene.click("clearCustomerFilters");
  ASSERT_TRUE(spinUntil([&] { return visible(scene, "customersError"); }));
  EXPECT_EQ(scene.text("customersError"), "Missing permission customers.read");
  const QUrlQuery cleared = lastPageQuery(t);
  EXPECT_FALSE(cleared.hasQueryItem("type") || cleared.hasQueryItem("balance"));
  t.only("GET", "customers/page", pageReply(shopCustomers(10), 30, 1, 10));
  scene.click("customersRetry");
  ASSERT_TRUE(scene.waitItem("customerRow-0"));
  choose(scene, "customersPageSize", 1, 0);
  ASSERT_TRUE(spinUntil([&] { return lastPageQuery(t).queryItemValue("pageSize") == "10"; }));
}

TEST(CustomersViews, AddEditAndDeleteThroughTheForms) {
  Rig rig;
  FakeTransport& t = rig.app.transport;
  t.on("GET", "customers/page", pageReply(shopCustomers(3), 3, 1));
  QmlScene scene(rig.app.services, "CustomersPage { anchors.fill: parent }", nullptr, kTill);
  ASSERT_TRUE(scene.waitItem("customerRow-0"));

  scene.click("addCustomer");
  ASSERT_TRUE(scene.waitItem("customerName"));
  scene.click("submitCustomer");
  ASSERT_TRUE(spinUntil([&] { return visible(scene, "customerName-error"); }));
  EXPECT_EQ(scene.text("customerName-error"), "Please enter customer name");
  EXPECT_EQ(t.count("POST", "customers"), 0);
  // The form's fields scroll between its title and Submit, above the notices' band: each
  // is reached by Tab, which brings it into sight, before it is typed in.
  const std::pair<const char*, const char*> typed[] = {
      {"customerName", "Noor Haddad"},         {"customerCode", " CUST-9 "},    {"customerAddress", "Building 12, Main Street"},
      {"customerPhone", "+971501112222"},      {"customerEmail", "noor@example.com"}, {"customerTaxNumber", "100234"}};
  for (const auto& [field, text] : typed) {
    ASSERT_TRUE(seen::reachByTab(scene.item(field))) << field;
    scene.typeInto(field, text);
  }
  ASSERT_TRUE(seen::reachByTab(scene.item("customerType")));
  choose(scene, "customerType", 0, 1);
  look(scene, "customer_add_form.png", "customerName");
  t.on("POST", "customers", FakeReply::ok(customerJson("c9", "Noor Haddad", 0, "+971501112222", "business")));
  scene.click("submitCustomer");
  ASSERT_TRUE(spinUntil([&] { return !visible(scene, "customerName"); }));
  const QJsonObject body = t.lastBody("POST", "customers")->toObject();
  EXPECT_EQ(body["name"], "Noor Haddad");
  EXPECT_EQ(body["customerId"], "CUST-9");
  EXPECT_EQ(body["address"], "Building 12, Main Street");
  EXPECT_EQ(body["taxNumber"], "100234");
  EXPECT_EQ(body["customerType"], "business");
  EXPECT_FALSE(body.contains("creditBalance"));
  EXPECT_EQ(rig.app.ui.toastMessage(), "Customer added successfully");

  // The list loads again after the add, hidden while it loads: a press sent
  // before its rows are back in sight is lost.
  ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("editCustomer-1"); }));
  scene.click("editCustomer-1");
  ASSERT_TRUE(scene.waitItem("customerName"));
  EXPECT_EQ(scene.text("customerName"), "Blue Harbour Trading");
  EXPECT_EQ(scene.item("customerType")->property("currentIndex").toInt(), 1);
  EXPECT_EQ(int(popupOf(scene.item("customerName"))->width()), 449);  // 30% of 1366 and 40
  look(scene, "customer_edit_form.png", "customerName");
  scene.click("deleteCustomer");
  ASSERT_TRUE(scene.waitItem("confirmYes"));
  scene.click("confirmNo");
  ASSERT_TRUE(spinUntil([&] { return !visible(scene, "confirmYes"); }));
  EXPECT_EQ(t.count("DELETE", "customers/c2"), 0);
  t.on("DELETE", "customers/c2", FakeReply::ok());
  ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("deleteCustomer"); }));  // the question's shade is gone
  scene.click("deleteCustomer");
  ASSERT_TRUE(scene.waitItem("confirmYes"));
  scene.click("confirmYes");
  ASSERT_TRUE(spinUntil([&] { return !visible(scene, "customerName"); }));
  EXPECT_EQ(t.count("DELETE", "customers/c2"), 1);
  EXPECT_EQ(rig.app.ui.toastMessage(), "Customer deleted successfully");
}

TEST(CustomersViews, DetailsAndImportOpenFromTheList) {
  Rig rig;
  FakeTransport& t = rig.app.transport;
  t.on("GET", "customers/page", pageReply(shopCustomers(3), 3, 1));
  QJsonArray orders;
  for (int i = 0; i < 10; ++i)
    orders.append(QJsonObject{{"id", QString("o%1").arg(i)}, {"orderNumber", 120 - i}, {"createdAt", "2026-01-05T08:30:00Z"},
                              {"status", "paid"}, {"grandTotal", 1250 + i}});
  t.on("GET", "orders/customer/c2/page", FakeReply::ok(QJsonObject{{"items", orders}, {"total", 23}}));
  QmlScene scene(rig.app.services, "CustomersPage { anchors.fill: parent }", nullptr, kTill);
  ASSERT_TRUE(scene.waitItem("customerRow-0"));

  scene.click("customerRow-1");
  ASSERT_TRUE(scene.waitItem("customerDetailsName"));
  EXPECT_EQ(scene.text("customerBalanceLabel"), "Credit owed");
  EXPECT_EQ(scene.text("customerBalanceAmount-value"), "15.00");
  EXPECT_TRUE(seen::isSeen(scene.item("customerBalanceAmount")));
  EXPECT_EQ(scene.text("customerDetail-type"), "Business");
  EXPECT_EQ(scene.text("customerDetail-tax"), "\u2014");
  // The labels stand in one column, each on the first line of its value, and the values in another.
  {
    const qreal valuesAt = seen::sceneRect(scene.item("customerDetail-type")).left();
    for (const char* key : {"type", "code", "phone", "email", "address", "tax"}) {
      SCOPED_TRACE(key);
      QQuickItem* label = scene.item(QString("customerDetailLabel-") + key);
      QQuickItem* value = scene.item(QString("customerDetail-") + key);
      ASSERT_TRUE(label && value);
      EXPECT_TRUE(seen::isSeen(label));
      EXPECT_NEAR(seen::sceneRect(value).left(), valuesAt, 0.5);
      EXPECT_NEAR(seen::sceneRect(label).top() + label->property("baselineOffset").toReal(),
                  seen::sceneRect(value).top() + value->property("baselineOffset").toReal(), 0.5);
    }
  }
  look(scene, "customer_details.png", "customerDetailsName");
  EXPECT_EQ(t.count("GET", "orders/customer/c2/page?page=1&pageSize=10"), 0);
  scene.click("customerOrdersTab");
  ASSERT_TRUE(scene.waitItem("customerOrder-0"));
  EXPECT_EQ(scene.text("customerOrdersTotal"), "23 orders");
  EXPECT_EQ(scene.text("customerOrdersPage"), "1 / 3");
  look(scene, "customer_orders.png", "customerDetailsName");
  // An order of the history opens its details; the page loads again after.
  auto opener = std::make_unique<ShownOrders>();
  ShownOrders* orderDetails = opener.get();
  rig.app.services.setApi<OrderDetailsOpener>(std::move(opener));
  const int asked = t.count("GET", "orders/customer/c2/page?page=1&pageSize=10");
  scene.click("customerOrder-0");
  ASSERT_TRUE(spinUntil([&] { return t.count("GET", "orders/customer/c2/page?page=1&pageSize=10") == asked + 1; }));
  EXPECT_EQ(orderDetails->shown, QStringList{"o0"});
  ASSERT_TRUE(scene.waitItem("customerOrder-0"));
  scene.click("customerOrdersNext");
  ASSERT_TRUE(spinUntil([&] { return scene.text("customerOrdersPage") == "2 / 3"; }));
  // The arrows are off while the page loads: pressed once it has come.
  ASSERT_TRUE(spinUntil([&] { return scene.item("customerOrdersPrevious")->isEnabled(); }));
  scene.click("customerOrdersPrevious");
  ASSERT_TRUE(spinUntil([&] { return scene.text("customerOrdersPage") == "1 / 3"; }));
  t.only("GET", "orders/customer/c2/page", FakeReply::error(403, "Missing permission orders.read"));
  choose(scene, "customerOrderPeriod", 0, 1);
  ASSERT_TRUE(spinUntil([&] { return visible(scene, "customerOrdersError"); }));
  EXPECT_TRUE(t.requests().last().path.contains("from="));
  t.only("GET", "orders/customer/c2/page", FakeReply::ok(QJsonObject{{"items", QJsonArray{}}, {"total", 0}}));
  scene.click("customerOrdersRetry");
  ASSERT_TRUE(spinUntil([&] { return visible(scene, "customerOrdersEmpty"); }));
  EXPECT_EQ(scene.text("customerOrdersPage"), "1 / 1");
  scene.click("customerDetailsTab");
  scene.click("closeCustomerDetails");
  ASSERT_TRUE(spinUntil([&] { return !visible(scene, "customerDetailsName"); }));

  // Import: a sheet with a refused row; the list behind goes back to page 1 of everything.
  scene.click("importCustomers");
  ASSERT_TRUE(scene.waitItem("chooseImportFile"));
  EXPECT_FALSE(scene.item("startImport")->isEnabled());
  rig.files->open = rig.data.file("regulars.xlsx");
  scene.click("chooseImportFile");
  ASSERT_TRUE(spinUntil([&] { return scene.text("importFileName") == "regulars.xlsx"; }));
  scene.click("supportedFieldsToggle");
  rig.files->save = rig.data.file("sample");
  scene.click("downloadImportSample");
  ASSERT_TRUE(spinUntil([&] { return visible(scene, "sampleSavedBar"); }));
  EXPECT_TRUE(QFile::exists(rig.data.file("sample.xlsx")));
  t.on("POST(multipart)", "customers/import",
       FakeReply::ok(QJsonObject{{"success", 8}, {"failed", 2},
                                 {"errors", QJsonArray{QJsonObject{{"row", 4}, {"message", "Phone is already used"}},
                                                       QJsonObject{{"row", 7}, {"message", "Name is required"}}}}}));
  const int listed = t.count("GET", "customers/page?page=1&pageSize=25");
  scene.click("startImport");
  ASSERT_TRUE(spinUntil([&] { return visible(scene, "importRowError-1"); }));
  EXPECT_EQ(scene.text("importResult"), "8 imported, 2 failed.");
  EXPECT_EQ(scene.text("importRowError-0"), "Row 4: Phone is already used");
  EXPECT_EQ(scene.text("closeImport"), "Close");
  EXPECT_FALSE(scene.item("startImport")->isEnabled());
  ASSERT_TRUE(spinUntil([&] { return t.count("GET", "customers/page?page=1&pageSize=25") == listed + 1; }));
  look(scene, "customer_import.png", "chooseImportFile");
  scene.click("closeImport");
  ASSERT_TRUE(spinUntil([&] { return !visible(scene, "chooseImportFile"); }));
}

TEST(CustomersViews, TheWalletPageTopsUpAndShowsTheLedger) {
  Rig rig;
  FakeTransport& t = rig.app.transport;
  t.on("GET", "customers", FakeReply::ok(shopCustomers(20)));
  t.on("GET", "customers/credit-summary", FakeReply::ok(QJsonObject{{"addedToday", 12500}, {"collectedToday", 3000}}));
  QJsonArray entries;
  for (int i = 0; i < 30; ++i)
    entries.append(QJsonObject{{"id", QString("e%1").arg(i)}, {"customerId", "c1"}, {"customerName", "Amal Haddad"},
                               {"amount", i % 2 ? -700 : 1000}, {"kind", i % 2 ? "payment" : "credit"},
                               {"balanceAfter", 5000 - i * 10}, {"createdAt", "2026-01-05T08:30:00Z"}});
  auto ledger = [&](int page) {
    QJsonArray items;
    for (int i = 0; i < (page == 1 ? 30 : 15); ++i) items.append(entries[i]);
    return FakeReply::ok(QJsonObject{{"items", items}, {"total", 45}, {"page", page}, {"pageSize", 30}});
  };
  t.on("GET", "customers/balance-entries", ledger(1));
  QmlScene scene(rig.app.services, "WalletPage { anchors.fill: parent }", nullptr, kTill);
  ASSERT_TRUE(scene.waitItem("balanceRow-0"));
  EXPECT_EQ(scene.text("walletTotal-amount-value"), "237.00");
  EXPECT_EQ(scene.text("walletCreditOwed-amount-value"), "15.00");
  EXPECT_EQ(scene.text("walletAddedToday-amount-value"), "125.00");
  EXPECT_EQ(scene.text("walletUsedToday-amount-value"), "30.00");
  EXPECT_EQ(scene.text("walletRange"), "Showing 1\u201315 of 19");
  look(scene, "wallet_page.png");
  scene.click("walletNext");
  ASSERT_TRUE(spinUntil([&] { return scene.text("walletPageText") == "Page 2 of 2"; }));
  scene.click("walletPrevious");
  scene.typeInto("walletSearch", "blue");
  ASSERT_TRUE(spinUntil([&] { return scene.text("walletRange") == "Showing 1\u20131 of 1"; }));

  // History of the one row left: the Transactions tab for that customer.
  scene.click("balanceHistory-0");
  ASSERT_TRUE(scene.waitItem("entryRow-0"));
  QUrlQuery q(t.requests().last().path.section('?', 1));
  EXPECT_EQ(q.queryItemValue("customerId"), "c2");
  EXPECT_EQ(scene.text("historyCustomerChip"), "Blue Harbour Trading");
  EXPECT_EQ(scene.text("entryType-0"), "Funds added");
  EXPECT_EQ(scene.text("entrySign-1"), "\u2212");
  look(scene, "wallet_transactions.png");
  t.only("GET", "customers/balance-entries", ledger(2));
  scene.click("walletNext");
  ASSERT_TRUE(spinUntil([&] { return scene.text("walletRange") == "Showing 31\u201345 of 45"; }));
  scene.click("walletPrevious");
  ASSERT_TRUE(spinUntil([&] { return scene.text("walletPageText") == "Page 1 of 2"; }));
  scene.click("clearHistoryCustomer");
  ASSERT_TRUE(spinUntil([&] { return !t.requests().last().path.contains("customerId"); }));
  choose(scene, "walletKindFilter", 0, 3);
  ASSERT_TRUE(spinUntil([&] { return t.requests().last().path.contains("kind=opening"); }));
  t.only("GET", "customers/balance-entries", FakeReply::error(403, "Missing permission customers.read"));
  scene.click("balancesTab");
  scene.click("transactionsTab");
  ASSERT_TRUE(spinUntil([&] { return visible(scene, "walletEntriesError"); }));
  EXPECT_EQ(scene.text("walletEntriesError"), "Missing permission customers.read");
  t.only("GET", "customers/balance-entries", ledger(1));
  scene.click("walletEntriesError-action");
  ASSERT_TRUE(scene.waitItem("entryRow-0"));
  scene.click("balancesTab");

  // A wallet top-up from a row: the dialog, its two choices, the exact amount sent.
  scene.typeInto("walletSearch", "amal");
  ASSERT_TRUE(scene.waitItem("balanceUpdate-0"));
  scene.click("balanceUpdate-0");
  ASSERT_TRUE(scene.waitItem("walletAmount"));
  EXPECT_EQ(scene.text("walletBalanceLabel"), "Wallet balance");
  EXPECT_EQ(scene.text("walletCustomerName"), "Amal Haddad");
  EXPECT_EQ(scene.text("walletBalanceAmount-value"), "50.00");
  EXPECT_TRUE(seen::isSeen(scene.item("walletBalanceAmount")));
  EXPECT_TRUE(scene.text("walletDrawerNote").contains("cash drawer"));
  EXPECT_EQ(scene.item("walletSubmit")->property("label").toString(), "Add funds");
  scene.click("walletUseChoice");
  EXPECT_EQ(scene.item("walletSubmit")->property("label").toString(), "Use wallet");
  scene.click("walletAddChoice");
  scene.typeInto("walletAmount", "12.50");
  look(scene, "wallet_balance_dialog.png", "walletAmount");
  {
    // The amount is typed after the shop's currency (it read "\u00A4", the sign of no currency).
    QQuickItem* code = scene.item("walletAmountCurrency");
    ASSERT_TRUE(seen::isSeen(code));
    EXPECT_EQ(code->property("text").toString(), MainDB::currency());
    EXPECT_FALSE(MainDB::currency().isEmpty());
    QQuickItem* field = scene.item("walletAmount");
    EXPECT_GE(field->property("leftPadding").toReal(), code->x() + code->width()) << "the amount starts after the code";
  }
  t.on("POST", "customers/c1/balance", FakeReply::ok(customerJson("c1", "Amal Haddad", 6250)));
  const int loads = t.count("GET", "customers");
  scene.click("walletSubmit");
  ASSERT_TRUE(spinUntil([&] { return !visible(scene, "walletAmount"); }));
  const QJsonObject body = t.lastBody("POST", "customers/c1/balance")->toObject();
  EXPECT_EQ(body["amount"].toInteger(), 1250);
  EXPECT_EQ(body["type"], "credit");
  ASSERT_TRUE(spinUntil([&] { return rig.app.ui.toastMessage() == "Balance updated"; }));
  EXPECT_EQ(t.count("GET", "customers"), loads + 1);

  // Cancel, the close button and "View previous transactions".
  scene.click("balanceUpdate-0");
  ASSERT_TRUE(scene.waitItem("walletAmount"));
  scene.click("walletCancel");
  ASSERT_TRUE(spinUntil([&] { return !visible(scene, "walletAmount"); }));
  scene.click("balanceUpdate-0");
  ASSERT_TRUE(scene.waitItem("walletAmount"));
  scene.click("closeWalletDialog");
  ASSERT_TRUE(spinUntil([&] { return !visible(scene, "walletAmount"); }));
  scene.click("balanceUpdate-0");
  ASSERT_TRUE(scene.waitItem("walletAmount"));
  scene.click("walletViewHistory");
  ASSERT_TRUE(spinUntil([&] { return !visible(scene, "walletAmount") && visible(scene, "historyCustomerChip"); }));
  EXPECT_EQ(scene.text("historyCustomerChip"), "Amal Haddad");

  // "Update wallet": the customer picker, then the dialog for the one picked.
  scene.click("balancesTab");
  scene.click("updateWallet");
  ASSERT_TRUE(scene.waitItem("customer-c2"));
  scene.click("customer-c2");
  ASSERT_TRUE(scene.waitItem("walletAmount"));
  EXPECT_EQ(scene.text("walletBalanceLabel"), "Credit owed");
  EXPECT_EQ(scene.item("walletSubmit")->property("label").toString(), "Receive payment");
  // Its Cancel is the one secondary button, not a grey raised one.
  QmlScene::waitDialogOpened(scene.item("walletCancel"));
  EXPECT_TRUE(looksLikeTheSecondaryButton(scene.item("walletCancel"), "Cancel"));
  scene.click("walletCancel");
  ASSERT_TRUE(spinUntil([&] { return !visible(scene, "walletAmount"); }));

  t.only("GET", "customers", FakeReply::error(403, "Missing permission customers.read"));
  scene.click("refreshWallet");
  ASSERT_TRUE(spinUntil([&] { return visible(scene, "walletLoadError"); }));
  EXPECT_EQ(scene.text("walletLoadError"), "Missing permission customers.read");
  // The failure offers its retry by name; the empty list offers no button at all (it showed a blank one).
  EXPECT_TRUE(seen::isSeen(scene.item("walletLoadError")));
  EXPECT_TRUE(seen::isSeen(scene.item("walletLoadError-action")));
  EXPECT_EQ(scene.text("walletLoadError-action"), "Try again");
  t.only("GET", "customers", FakeReply::ok(QJsonArray{}));
  scene.click("walletLoadError-action");
  ASSERT_TRUE(spinUntil([&] { return visible(scene, "walletBalancesEmpty"); }));
  EXPECT_EQ(scene.text("walletBalancesEmpty"), "No customers match your search") << "the search still holds amal";
  EXPECT_TRUE(seen::isSeen(scene.item("walletBalancesEmpty")));
  EXPECT_FALSE(visible(scene, "walletBalancesEmpty-action"));
  scene.click("transactionsTab");
  ASSERT_TRUE(spinUntil([&] { return visible(scene, "entryRow-0") || visible(scene, "walletEntriesEmpty"); }));
  t.only("GET", "customers/balance-entries", FakeReply::ok(QJsonObject{{"items", QJsonArray{}}, {"total", 0}, {"page", 1}, {"pageSize", 30}}));
  scene.click("refreshWallet");
  ASSERT_TRUE(spinUntil([&] { return visible(scene, "walletEntriesEmpty"); }));
  EXPECT_FALSE(visible(scene, "walletEntriesEmpty-action"));
  look(scene, "wallet_transactions_empty.png");
}

// The Transactions tab's "Type" drop-down: each choice reads whole in the closed box once
// chosen, and in the open list, at the till's size and at 1200x700.
TEST(CustomersViews, TheWalletTypeFilterShowsEveryChoiceWhole) {
  const QStringList choices{"All transactions", "Funds added", "Wallet used", "Opening balances"};
  for (const QSize size : {kTill, QSize(1200, 700)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    Rig rig;
    FakeTransport& t = rig.app.transport;
    t.on("GET", "customers", FakeReply::ok(shopCustomers(3)));
    t.on("GET", "customers/credit-summary", FakeReply::ok(QJsonObject{{"addedToday", 0}, {"collectedToday", 0}}));
    t.on("GET", "customers/balance-entries",
         FakeReply::ok(QJsonObject{{"items", QJsonArray{}}, {"total", 0}, {"page", 1}, {"pageSize", 30}}));
    QmlScene scene(rig.app.services, "WalletPage { anchors.fill: parent }", nullptr, size);
    ASSERT_TRUE(scene.waitItem("balanceRow-0"));
    scene.click("transactionsTab");
    ASSERT_TRUE(scene.waitItem("walletKindFilter"));
    QQuickItem* box = scene.item("walletKindFilter");
    auto* shown = box->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(shown);
    auto* popup = box->property("popup").value<QObject*>();
    ASSERT_TRUE(popup);
    for (int i = 0; i < choices.size(); ++i) {
      SCOPED_TRACE(choices[i].toStdString());
      // Opened by a press, moved through by the arrow keys once the list is open, taken by Return.
      scene.click("walletKindFilter");
      ASSERT_TRUE(spinUntil([&] { return popup->property("opened").toBool(); }));
      for (int at = box->property("highlightedIndex").toInt(); at < i; ++at) QTest::keyClick(scene.window, Qt::Key_Down);
      QTest::keyClick(scene.window, Qt::Key_Return);
      ASSERT_TRUE(spinUntil([&] { return !popup->property("visible").toBool(); }));
      ASSERT_EQ(shown->property("text").toString(), choices[i]);
      EXPECT_TRUE(seen::isSeen(shown));
      EXPECT_LE(shown->property("contentWidth").toReal(),
                shown->width() - shown->property("leftPadding").toReal() - shown->property("rightPadding").toReal() + 1)
          << "the chosen text is wider than its place in the box";
    }
    // The open list.
    scene.click("walletKindFilter");
    ASSERT_TRUE(spinUntil([&] { return popup->property("opened").toBool(); }));
    auto* list = popup->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(list);
    for (const QString& choice : choices) {
      QQuickItem* entry = nullptr;
      std::function<void(QQuickItem*)> find = [&](QQuickItem* item) {
        if (entry || !item->isVisible()) return;
        if (item->inherits("QQuickText") && item->property("text").toString() == choice) entry = item;
        for (QQuickItem* child : item->childItems()) find(child);
      };
      find(list);
      EXPECT_TRUE(seen::isSeen(entry)) << choice.toStdString();
    }
    scene.screenshot(QString("wallet_type_filter_%1.png").arg(size.width()));
    QTest::keyClick(scene.window, Qt::Key_Escape);
  }
}

// Every visible text under an item, as a person reads the row.
QStringList textsIn(QQuickItem* item) {
  QStringList out;
  if (!item || !item->isVisible()) return out;
  const QVariant text = item->property("text");
  if (text.typeId() == QMetaType::QString && !text.toString().isEmpty()) out << text.toString();
  for (QQuickItem* child : item->childItems()) out << textsIn(child);
  return out;
}

// A phone typed as staff say it, "050", in the Customers page's search field finds the customer
// the real server stores as "+971500001031" (and not the one whose number starts 055).
TEST(CustomersViews, APhoneTypedAsStaffSayItFindsTheCustomer) {
  TempAppData data;
  ServerProcess shop{demoAccount()};
  useServerPort(shop.port());
  std::unique_ptr<AppServices> services = AppServices::forProduction();
  await(services->auth().login("staff-owner", "1111"));
  PosCustomers& api = services->api<BillingStores>().customers();
  await(api.addCustomer(QJsonObject{{"name", "Mona Mobile"}, {"phone", "0500001031"}}));
  await(api.addCustomer(QJsonObject{{"name", "Sara Second"}, {"phone", "055 123 4567"}}));
  QmlScene scene(*services, "CustomersPage { anchors.fill: parent }", nullptr, kTill);
  ASSERT_TRUE(scene.waitItem("customerRow-1"));
  scene.typeInto("customerSearch", "050");
  ASSERT_TRUE(spinUntil([&] { return scene.text("customersRange") == "Showing 1\u20131 of 1 customers"; }))
      << scene.text("customersRange").toStdString();
  ASSERT_TRUE(scene.waitItem("customerRow-0"));
  EXPECT_TRUE(textsIn(scene.item("customerRow-0")).contains("Mona Mobile"))
      << textsIn(scene.item("customerRow-0")).join(" | ").toStdString();
  EXPECT_TRUE(seen::isSeen(scene.item("customerRow-0")));
  EXPECT_FALSE(scene.item("customerRow-1") && scene.item("customerRow-1")->isVisible());
  look(scene, "customers_phone_search.png");
  scene.typeInto("customerSearch", "055 123 4567");
  ASSERT_TRUE(spinUntil([&] { return textsIn(scene.item("customerRow-0")).contains("Sara Second"); }));
  EXPECT_EQ(scene.text("customersRange"), "Showing 1\u20131 of 1 customers");
}

// The till's customer picker and the wallet page ask the server's search too: a phone typed as
// staff say it shows the customers the server found for it (its answer replayed here), as well
// as those whose name or phone hold the text as written.
TEST(CustomersViews, ThePickerAndTheWalletFindAPhoneTypedAsStaffSayIt) {
  Rig rig;
  FakeTransport& t = rig.app.transport;
  t.on("GET", "customers", FakeReply::ok(shopCustomers(20)));
  t.on("GET", "customers/page", pageReply(QJsonArray{shopCustomers(3)[0], shopCustomers(3)[2]}, 2, 1, 100));
  {
    QmlScene scene(rig.app.services, {}, nullptr, kTill);
    Task<QVariant> picked = rig.app.ui.showDialog("SelectCustomerDialog", {});
    ASSERT_TRUE(scene.waitItem("customer-c2"));
    scene.typeInto("customerSearch", "050");
    ASSERT_TRUE(spinUntil([&] { return visible(scene, "customer-c1") && visible(scene, "customer-c3"); }));
    EXPECT_FALSE(visible(scene, "customer-c2"));
    EXPECT_TRUE(seen::isSeen(scene.item("customer-c1")));
    EXPECT_TRUE(seen::isSeen(scene.item("customer-c3")));
    EXPECT_EQ(QUrlQuery(t.requests().last().path.section('?', 1)).queryItemValue("search"), "050");
    scene.screenshot("customer_picker_phone_search.png");
    scene.click("customer-c1");
    EXPECT_EQ(await(std::move(picked)).toMap().value("id"), "c1");
  }
  t.on("GET", "customers/credit-summary", FakeReply::ok(QJsonObject{{"addedToday", 0}, {"collectedToday", 0}}));
  QmlScene scene(rig.app.services, "WalletPage { anchors.fill: parent }", nullptr, kTill);
  ASSERT_TRUE(scene.waitItem("balanceRow-0"));
  scene.typeInto("walletSearch", "050");
  // Omar Saleh (c3) holds nothing: only Amal Haddad's wallet is listed.
  ASSERT_TRUE(spinUntil([&] { return scene.text("walletRange") == "Showing 1\u20131 of 1"; }))
      << scene.text("walletRange").toStdString();
  EXPECT_TRUE(textsIn(scene.item("balanceRow-0")).contains("Amal Haddad"))
      << textsIn(scene.item("balanceRow-0")).join(" | ").toStdString();
  EXPECT_TRUE(seen::isSeen(scene.item("balanceRow-0")));
}

// The till's customer picker offers "Add": the customer saved there is the pick.
TEST(CustomersViews, ThePickersAddButtonPicksTheNewCustomer) {
  Rig rig;
  FakeTransport& t = rig.app.transport;
  t.on("GET", "customers", FakeReply::ok(shopCustomers(3)));
  QmlScene scene(rig.app.services, {}, nullptr, kTill);
  Task<QVariant> picked = rig.app.ui.showDialog("SelectCustomerDialog", {{"allowAdd", true}});
  ASSERT_TRUE(scene.waitItem("addCustomerFromPicker"));
  scene.screenshot("customer_picker_add.png");
  scene.click("addCustomerFromPicker");
  ASSERT_TRUE(scene.waitItem("customerName"));
  scene.typeInto("customerName", "Walk In Regular");
  t.on("POST", "customers", FakeReply::ok(customerJson("c77", "Walk In Regular")));
  scene.click("submitCustomer");
  const QVariant answer = await(std::move(picked));
  EXPECT_EQ(answer.toMap().value("id"), "c77");
  EXPECT_EQ(rig.app.ui.dialogCount(), 0);
}

// A phone number or an e-mail address another customer has, refused by the
// real server: Add Customer tells it in a sentence, in the words a person
// reads, not the server's own lower-case line; the entries stay in the form.
TEST(CustomersAgainstServerViews, APhoneOrEmailAnotherCustomerHasIsRefusedInASentence) {
  TempAppData data;
  ServerProcess shop{demoAccount()};
  useServerPort(shop.port());
  std::unique_ptr<AppServices> services = AppServices::forProduction();
  const AuthSession session = await(services->auth().login("staff-owner", "1111"));
  MainDB::setCurrentUserId(session.staff.id);
  services->ui().setToastDuration(600000);  // judged on a machine of any speed: it stays until judged
  // Noor is on file with her phone and e-mail.
  CustomerFormController noor;
  noor.setServices(services.get());
  noor.setProperty("name", "Noor Haddad");
  noor.setProperty("phone", "+971501112222");
  noor.setProperty("email", "noor@example.com");
  QVariantMap saved;
  QObject::connect(&noor, &CustomerFormController::saved, [&](const QVariantMap& m) { saved = m; });
  await(noor.submitTask());
  ASSERT_FALSE(saved.isEmpty()) << services->ui().toastMessage().toStdString();

  QmlScene scene(*services, "CustomersPage { anchors.fill: parent }", nullptr, kTill);
  ASSERT_TRUE(scene.window);
  struct Case {
    const char* field;
    const char* value;
    const char* said;
  };
  for (const Case& c : {Case{"customerPhone", "+971501112222", "This phone number is already used by another customer."},
                        Case{"customerEmail", "noor@example.com", "This email is already used by another customer."}}) {
    SCOPED_TRACE(c.field);
    ASSERT_TRUE(scene.waitItem("addCustomer"));
    scene.click("addCustomer");
    ASSERT_TRUE(scene.waitItem("customerName"));
    QmlScene::waitDialogOpened(scene.item("customerName"));
    scene.typeInto("customerName", "Another Noor");
    ASSERT_TRUE(seen::scrollIntoViewByWheel(scene.item(c.field)));
    scene.typeInto(c.field, c.value);
    ASSERT_TRUE(seen::scrollIntoViewByWheel(scene.item("submitCustomer")));
    const int before = services->ui().toastSerial();
    scene.click("submitCustomer");
    ASSERT_TRUE(spinUntil([&] { return services->ui().toastSerial() > before; }));
    ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("toastText"); }));
    EXPECT_EQ(scene.text("toastText"), c.said);
    EXPECT_EQ(services->ui().toastKind(), NoticeKind::Error);
    EXPECT_EQ(services->ui().dialogComponents(), QStringList{"CustomerFormDialog"});
    EXPECT_EQ(scene.text(c.field), c.value);  // the entry stays
    if (QString(c.field) == "customerPhone") scene.screenshot("add_customer_phone_taken.png");
    QTest::keyClick(scene.window, Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return services->ui().dialogCount() == 0; }));
    spinFor(300);
  }
}

// A phone too short to be one, refused by the real server: Add Customer says so in a sentence
// under the Phone field, seen at the least window, and the import's list of refused rows says
// the same sentence, not the server's own lower-case line.
TEST(CustomersAgainstServerViews, AShortPhoneIsSaidUnderItsFieldAndInTheImportList) {
  TempAppData data;
  ServerProcess shop{demoAccount()};
  useServerPort(shop.port());
  std::unique_ptr<AppServices> services = AppServices::forProduction();
  const AuthSession session = await(services->auth().login("staff-owner", "1111"));
  MainDB::setCurrentUserId(session.staff.id);
  services->ui().setToastDuration(600000);
  auto picks = std::make_unique<FilePicks>();
  FilePicks* files = picks.get();
  services->setApi<FilePicker>(std::move(picks));
  const QString said = "The phone number must have 7 to 15 digits.";

  QmlScene scene(*services, "CustomersPage { anchors.fill: parent }", nullptr, {1200, 700});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("addCustomer"));
  scene.click("addCustomer");
  ASSERT_TRUE(scene.waitItem("customerName"));
  QmlScene::waitDialogOpened(scene.item("customerName"));
  scene.typeInto("customerName", "Short Phone");
  ASSERT_TRUE(seen::scrollIntoViewByWheel(scene.item("customerPhone")));
  scene.typeInto("customerPhone", "12345");
  ASSERT_TRUE(seen::scrollIntoViewByWheel(scene.item("submitCustomer")));
  const int before = services->ui().toastSerial();
  scene.click("submitCustomer");
  ASSERT_TRUE(spinUntil([&] { return services->ui().toastSerial() > before; }));
  EXPECT_TRUE(seen::becomesSeen([&] { return scene.item("customerPhone-error"); }));
  EXPECT_EQ(scene.text("customerPhone-error"), said);
  EXPECT_EQ(services->ui().toastMessage(), said);
  EXPECT_EQ(scene.text("customerPhone"), "12345");  // the entry stays
  scene.screenshot("add_customer_short_phone_1200x700.png");
  // Put right, the sentence goes.
  scene.typeInto("customerPhone", "0501234567");
  EXPECT_FALSE(scene.item("customerPhone-error")->isVisible());
  QTest::keyClick(scene.window, Qt::Key_Escape);
  ASSERT_TRUE(spinUntil([&] { return services->ui().dialogCount() == 0; }));
  spinFor(300);

  // The same phone in a sheet.
  QFile sheet(data.file("short.csv"));
  ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
  sheet.write("Name,Phone\nShort Phone,12345\nGood Phone,0507654321\n");
  sheet.close();
  files->open = sheet.fileName();
  scene.click("importCustomers");
  ASSERT_TRUE(scene.waitItem("chooseImportFile"));
  QmlScene::waitDialogOpened(scene.item("chooseImportFile"));
  scene.click("chooseImportFile");
  ASSERT_TRUE(spinUntil([&] { return scene.text("importFileName") == "short.csv"; }));
  scene.click("startImport");
  ASSERT_TRUE(spinUntil([&] { return visible(scene, "importRowError-0"); }));
  EXPECT_EQ(scene.text("importResult"), "1 imported, 1 failed.");
  EXPECT_EQ(scene.text("importRowError-0"), "Row 2: " + said);
}

// An import with many refused rows at the least window: Close and Import stay at the dialog's
// foot, seen however far the rows are scrolled, and the body's scroll bar is drawn before any
// scrolling, telling that there is more below.
TEST(CustomersViews, AnImportWithManyRefusedRowsKeepsItsButtonsInSight) {
  Rig rig;
  FakeTransport& t = rig.app.transport;
  t.on("GET", "customers/page", pageReply(shopCustomers(3), 3, 1));
  QJsonArray errors;
  for (int row = 2; row < 42; ++row)
    errors.append(QJsonObject{{"row", row}, {"message", "customer type must be Individual or Business"}});
  t.on("POST(multipart)", "customers/import", FakeReply::ok(QJsonObject{{"success", 3}, {"failed", 40}, {"errors", errors}}));
  QmlScene scene(rig.app.services, "CustomersPage { anchors.fill: parent }", nullptr, {1200, 700});
  ASSERT_TRUE(scene.waitItem("customerRow-0"));
  scene.click("importCustomers");
  ASSERT_TRUE(scene.waitItem("chooseImportFile"));
  QmlScene::waitDialogOpened(scene.item("chooseImportFile"));
  rig.files->open = rig.data.file("regulars.xlsx");
  scene.click("chooseImportFile");
  ASSERT_TRUE(spinUntil([&] { return scene.text("importFileName") == "regulars.xlsx"; }));
  scene.click("startImport");
  ASSERT_TRUE(spinUntil([&] { return visible(scene, "importRowError-39"); }));
  EXPECT_TRUE(seen::isSeen(scene.item("closeImport")));
  EXPECT_TRUE(seen::isSeen(scene.item("startImport")));
  QQuickItem* bar = scene.item("importScrollerBar");
  ASSERT_TRUE(bar) << "the import's body has no scroll bar";
  QQuickItem* thumb = bar->property("contentItem").value<QQuickItem*>();
  EXPECT_TRUE(seen::becomesSeen([&] { return thumb; })) << "no scroll bar is drawn before scrolling";
  QQuickItem* lastRow = scene.item("importRowError-39");
  ASSERT_TRUE(seen::scrollIntoViewByWheel(lastRow));
  EXPECT_TRUE(seen::isSeen(scene.item("closeImport")));
  EXPECT_TRUE(seen::isSeen(scene.item("startImport")));
  scene.screenshot("customer_import_refused_rows_1200x700.png");
  ASSERT_TRUE(seen::scrollIntoViewByWheel(scene.item("chooseImportFile")));
  EXPECT_TRUE(seen::isSeen(scene.item("closeImport")));
  scene.click("closeImport");
  ASSERT_TRUE(spinUntil([&] { return !visible(scene, "chooseImportFile"); }));
}

}  // namespace customers_views
