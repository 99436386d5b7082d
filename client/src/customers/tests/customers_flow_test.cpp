// The customer and wallet screens against the real server: a customer added
// through the form, a wallet top-up through the balance dialog (with the
// till's own credit rule and the server's refusal for a customer it does not
// know), the customer paying from the wallet at the till, the wallet page's
// figures against the server's ledger, and a customer sheet with a bad row
// imported through the dialog.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>

#include "customers/customer_form_controller.h"
#include "customers/customer_import_controller.h"
#include "customers/customers_page_controller.h"
#include "customers/wallet_balance_controller.h"
#include "customers/wallet_page_controller.h"
#include "db/main_db.h"
#include "services/auth_repository.h"
#include "services/billing_stores.h"
#include "services/file_picker.h"
#include "services/shift_service.h"
#include "shared_shop.h"
#include "test_support.h"
#include "till/billing.h"
#include "till/checkout_controller.h"

using namespace rv;
using namespace rv::test;

namespace customers_flow {

class SheetPicker : public FilePicker {
 public:
  QString path;
  Task<std::optional<QString>> saveFile(SaveFileRequest) override { co_return std::nullopt; }
  Task<std::optional<QString>> openFile(OpenFileRequest) override { co_return path; }
};

struct WalletShop {
  TempAppData data;
  ServerProcess shop{demoAccount()};
  std::unique_ptr<AppServices> services;
  SheetPicker* picker = nullptr;
  WalletShop() {
    useServerPort(shop.port());
    services = AppServices::forProduction();
    const AuthSession session = await(services->auth().login("staff-owner", "1111"));
    MainDB::setCurrentUserId(session.staff.id);
    await(services->api<ShiftService>().openShift(10000, "float", session.staff.id));
    auto owned = std::make_unique<SheetPicker>();
    picker = owned.get();
    services->setApi<FilePicker>(std::move(owned));
  }
};

class CustomersAgainstServer : public SharedShopTest<WalletShop> {};

CheckoutController* openedCheckout(AppServices& services) {
  if (!spinUntil([&] { return services.ui().dialogComponents().value(0) == "CheckoutDialog"; })) return nullptr;
  auto* ui = services.ui().dialogModel();
  auto* c = qobject_cast<CheckoutController*>(qvariant_cast<QObject*>(
      ui->data(ui->index(0), DialogStackModel::PropertiesRole).toMap().value("checkout")));
  if (c && !spinUntil([&] { return c->ready(); })) return nullptr;
  if (c) c->setPrintReceipt(false);
  return c;
}

TEST_F(CustomersAgainstServer, ATopUpPaysAtTheTillAndTheWalletPageMatchesTheLedger) {
  AppServices& services = *shop_->services;
  // Added through the form.
  CustomerFormController form;
  form.setServices(&services);
  form.setProperty("name", "Wafa Wallet");
  form.setProperty("phone", "+971501230077");
  QVariantMap added;
  QObject::connect(&form, &CustomerFormController::saved, [&](const QVariantMap& m) { added = m; });
  await(form.submitTask());
  ASSERT_FALSE(added.isEmpty()) << services.ui().toastMessage().toStdString();
  POSCustomer customer = POSCustomer::fromJson(QJsonObject::fromVariantMap(added));
  EXPECT_EQ(customer.creditBalance, 0);

  // 50.00 into the wallet through the balance dialog.
  {
    WalletBalanceController top(services, customer);
    top.setAmountText("50.00");
    await(top.submitTask());
    EXPECT_EQ(services.ui().toastMessage(), "Balance updated");
  }
  customer = *await(services.api<BillingStores>().customers().getCustomer(*customer.id));
  ASSERT_EQ(customer.creditBalance, 5000);
  // Taking 80.00 out of 50.00 where the till does not sell on credit: refused here, nothing sent.
  {
    WalletBalanceController take(services, customer);
    take.setAddMode(false);
    take.setCreditSalesAllowed(false);
    take.setAmountText("80");
    await(take.submitTask());
    EXPECT_EQ(services.ui().toastMessage(), "Insufficient wallet balance. Enable Allow Credit Sales to use credit.");
  }
  // A customer the server does not know: its refusal reaches the cashier in its own words.
  {
    POSCustomer ghost = customer;
    ghost.id = "no-such-customer";
    WalletBalanceController gone(services, ghost);
    gone.setAmountText("5");
    await(gone.submitTask());
    EXPECT_TRUE(services.ui().toastIsError());
    EXPECT_NE(services.ui().toastMessage(), "Balance updated");
    EXPECT_NE(services.ui().toastMessage(), "Unable to update balance. Try again.");
    EXPECT_FALSE(gone.submitting());
  }
  EXPECT_EQ(await(services.api<BillingStores>().customers().getCustomer(*customer.id))->creditBalance, 5000);

  // At the till: a club sandwich (35.00), 10.00 in cash and the rest from the wallet.
  Billing billing;
  billing.setServices(&services);
  billing.setShown(true);
  ASSERT_TRUE(spinUntil([&] { return !billing.data().products.isEmpty(); }));
  std::optional<POSProduct> sandwich;
  for (const auto& p : billing.data().products)
    if (p.name == "Club Sandwich") sandwich = p;
  ASSERT_TRUE(sandwich);
  await(billing.actions().onAddProduct(*sandwich));
  billing.actions().onSetCustomer(customer);
  billing.actions().onCheckout();
  CheckoutController* checkout = openedCheckout(services);
  ASSERT_TRUE(checkout);
  checkout->setAmount("10");
  ASSERT_TRUE(checkout->canComplete());
  await(checkout->completeCheckout(false));
  ASSERT_TRUE(billing.data().items.isEmpty()) << services.ui().toastMessage().toStdString();

  // The wallet page against the server's ledger.
  WalletPageController page;
  page.setServices(&services);
  page.start();
  ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
  ASSERT_EQ(page.loadError(), "");
  const QList<POSCustomer> all = await(services.api<BillingStores>().customers().getAllCustomers());
  qint64 held = 0, owed = 0, wafa = 0;
  for (const auto& c : all) {
    if (c.creditBalance > 0) held += c.creditBalance;
    else owed -= c.creditBalance;
    if (c.id == customer.id) wafa = c.creditBalance;
  }
  EXPECT_EQ(wafa, 2500);
  EXPECT_EQ(page.walletTotal(), held);
  EXPECT_EQ(page.creditOwed(), owed);
  EXPECT_EQ(page.addedToday(), 5000);
  EXPECT_EQ(page.usedToday(), 2500);
  page.setSearch("wafa");
  ASSERT_EQ(page.balanceRows().size(), 1);
  EXPECT_EQ(page.balanceRows()[0].toMap()["balanceMagnitude"].toLongLong(), 2500);
  page.showHistory(0);
  ASSERT_TRUE(spinUntil([&] { return !page.entriesLoading(); }));
  ASSERT_EQ(page.entriesError(), "");
  const QVariantList rows = page.entryRows();
  ASSERT_EQ(rows.size(), 2);  // newest first
  EXPECT_EQ(rows[0].toMap()["typeLabel"], "Wallet used");
  EXPECT_EQ(rows[0].toMap()["magnitude"].toLongLong(), 2500);
  EXPECT_EQ(rows[0].toMap()["balanceAfter"].toLongLong(), 2500);
  EXPECT_EQ(rows[1].toMap()["typeLabel"], "Funds added");
  EXPECT_EQ(rows[1].toMap()["balanceAfter"].toLongLong(), 5000);
}

TEST_F(CustomersAgainstServer, ASheetWithABadRowImportsTheRestAndListsTheRefusal) {
  AppServices& services = *shop_->services;
  const QString sheet = shop_->data.file("regulars.csv");
  QFile file(sheet);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("Name,Customer ID (optional),Phone,Email,Customer Type,Opening Balance\n"
             "Imran Import,IMP-1,+971501110001,imran@example.com,individual,12.50\n"
             "Bad Balance,IMP-2,+971501110002,bad@example.com,individual,twelve\n"
             "Iris Import,IMP-3,+971501110003,iris@example.com,business,\n");
  file.close();
  shop_->picker->path = sheet;

  CustomersPageController page;
  page.setServices(&services);
  page.start();
  ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
  page.setSearchText("nobody here");
  ASSERT_TRUE(spinUntil([&] { return !page.searchPending() && !page.loading(); }));
  EXPECT_TRUE(page.customers().isEmpty());

  page.importCustomers();
  ASSERT_EQ(services.ui().dialogComponents(), QStringList{"CustomerImportDialog"});
  auto* ui = services.ui().dialogModel();
  auto* dialog = qobject_cast<CustomerImportController*>(qvariant_cast<QObject*>(
      ui->data(ui->index(0), DialogStackModel::PropertiesRole).toMap().value("controller")));
  ASSERT_TRUE(dialog);
  await(dialog->pickFileTask());
  await(dialog->importFileTask());
  EXPECT_EQ(dialog->message(), "");
  EXPECT_EQ(dialog->resultText(), "2 imported, 1 failed.");
  EXPECT_EQ(dialog->outcome(), "partial");
  ASSERT_EQ(dialog->errorLines().size(), 1);
  EXPECT_TRUE(dialog->errorLines()[0].startsWith("Row 3: ")) << dialog->errorLines()[0].toStdString();
  EXPECT_TRUE(dialog->errorLines()[0].contains("opening balance")) << dialog->errorLines()[0].toStdString();
  // The row is named once, not again inside the server's reason ("Row 3: ... on row 3 ...").
  EXPECT_EQ(dialog->errorLines()[0].count("row 3", Qt::CaseInsensitive), 1) << dialog->errorLines()[0].toStdString();
  // The page behind: filters reset, page 1 of the whole list with the new customers.
  EXPECT_FALSE(page.hasFilters());
  EXPECT_EQ(page.errorText(), "");
  QStringList names;
  for (const auto& c : page.customers()) names << c.fullName;
  EXPECT_TRUE(names.contains("Imran Import") && names.contains("Iris Import")) << names.join(", ").toStdString();
  const auto all = await(services.api<BillingStores>().customers().getAllCustomers());
  for (const auto& c : all)
    if (c.fullName == "Imran Import") EXPECT_EQ(c.creditBalance, 1250);
  services.ui().closeTopDialog();
}

}  // namespace customers_flow
