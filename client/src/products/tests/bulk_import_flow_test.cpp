// A workbook imported through the import dialog into a real server, then
// worked on in the bulk grid and sold at the till: the good rows become
// products the till sells at the workbook's prices, the bad rows come back
// with their row numbers and the server's reasons, and an in-place rename made
// after a sale leaves the sale's stock standing (the grid never sends back a
// count it loaded before the sale).
#include <gtest/gtest.h>

#include <QJsonArray>

#include <xlsxwriter.h>

#include "db/main_db.h"
#include "posapi/pos_catalogue.h"
#include "products/bulk_actions_controller.h"
#include "products/product_import_controller.h"
#include "products/product_rules.h"
#include "products/products_page_controller.h"
#include "products/products_page_dialogs.h"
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

namespace bulk_import_flow {

class WorkbookPicker : public FilePicker {
 public:
  QString path;
  Task<std::optional<QString>> saveFile(SaveFileRequest) override { co_return path; }
  Task<std::optional<QString>> openFile(OpenFileRequest) override { co_return path; }
};

struct ImportShop {
  TempAppData data;
  ServerProcess shop{demoAccount()};
  std::unique_ptr<AppServices> services;
  WorkbookPicker* picker = nullptr;
  ImportShop() {
    useServerPort(shop.port());
    services = AppServices::forProduction();
    const AuthSession session = await(services->auth().login("staff-owner", "1111"));
    MainDB::setCurrentUserId(session.staff.id);
    await(services->api<ShiftService>().openShift(10000, "float", session.staff.id));
    auto owned = std::make_unique<WorkbookPicker>();
    picker = owned.get();
    services->setApi<FilePicker>(std::move(owned));
  }

  std::optional<POSProduct> product(const QString& name) {
    for (const POSProduct& p : await(services->api<PosProducts>().getAllProducts()))
      if (p.name == name) return p;
    return std::nullopt;
  }
};

// A workbook under the sample's own header row, so the sample's column names are
// the ones the server reads.
bool writeWorkbook(const QString& path, const QList<QStringList>& rows) {
  lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Products");
  const QStringList headers = ProductImportController::sampleHeaders();
  for (int c = 0; c < headers.size(); ++c) worksheet_write_string(sheet, 0, lxw_col_t(c), headers[c].toUtf8().constData(), nullptr);
  for (int r = 0; r < rows.size(); ++r)
    for (int c = 0; c < rows[r].size(); ++c)
      if (!rows[r][c].isEmpty())
        worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), rows[r][c].toUtf8().constData(), nullptr);
  return workbook_close(book) == LXW_NO_ERROR;
}

CheckoutController* openedCheckout(AppServices& services) {
  if (!spinUntil([&] { return services.ui().dialogComponents().value(0) == "CheckoutDialog"; })) return nullptr;
  auto* ui = services.ui().dialogModel();
  auto* c = qobject_cast<CheckoutController*>(qvariant_cast<QObject*>(
      ui->data(ui->index(0), DialogStackModel::PropertiesRole).toMap().value("checkout")));
  if (c && !spinUntil([&] { return c->ready(); })) return nullptr;
  if (c) c->setPrintReceipt(false);
  return c;
}

// Sells one of `name` at the till, paid in cash; answers the price the till charged.
std::optional<qint64> sellOne(AppServices& services, const QString& name) {
  Billing billing;
  billing.setServices(&services);
  billing.setShown(true);
  if (!spinUntil([&] { return !billing.data().products.isEmpty(); })) return std::nullopt;
  std::optional<POSProduct> found;
  for (const auto& p : billing.data().products)
    if (p.name == name) found = p;
  if (!found) return std::nullopt;
  await(billing.actions().onAddProduct(*found));
  if (billing.data().items.size() != 1) return std::nullopt;
  const qint64 price = billing.data().items.first().price;
  billing.actions().onCheckout();
  CheckoutController* checkout = openedCheckout(services);
  if (!checkout) return std::nullopt;
  checkout->setAmount("1000");  // cash, with change
  if (!checkout->canComplete()) return std::nullopt;
  await(checkout->completeCheckout(false));
  if (!billing.data().items.isEmpty()) return std::nullopt;
  return price;
}

class BulkAndImportAgainstServer : public SharedShopTest<ImportShop> {};

TEST_F(BulkAndImportAgainstServer, ImportedRowsSellAtTheirPricesAndFailedRowsAreListed) {
  AppServices& services = *shop_->services;
  // Name, Price, Variant, Barcode, Cost Price, Category, Brand, Stock, Min Stock, Weight, Unit, Image, Track, Base.
  const QString path = shop_->data.file("supplier.xlsx");
  ASSERT_TRUE(writeWorkbook(path, {
      {"Imported Tea", "2.50", "", "880001", "1.00", "Imported", "", "12", "2", "", "", "", "Yes", ""},
      {"Imported Cake", "4.00", "Slice", "", "", "Imported", "", "5", "", "", "", "", "Yes", ""},
      {"Imported Cake", "18.75", "Whole", "", "", "Imported", "", "", "", "", "", "", "", ""},
      {"Broken Price", "-1", "", "", "", "Imported", "", "", "", "", "", "", "", ""},
      {"Broken Stock", "3", "", "", "", "Imported", "", "many", "", "", "", "", "Yes", ""},
  }));
  shop_->picker->path = path;

  // Through the page's Import button, as a person opens it.
  ProductsPageController page;
  page.setServices(&services);
  page.start();
  ASSERT_TRUE(spinUntil([&] { return page.loadedOnce() && !page.loading(); }));
  const int before = int(page.products().size());
  ProductsPageDialogs dialogs;
  dialogs.setServices(&services);
  dialogs.setPage(&page);
  dialogs.openImport();
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogComponents() == QStringList{"ImportProductsDialog"}; }));
  auto* ui = services.ui().dialogModel();
  auto* dialog = qobject_cast<ProductImportController*>(qvariant_cast<QObject*>(
      ui->data(ui->index(0), DialogStackModel::PropertiesRole).toMap().value("controller")));
  ASSERT_TRUE(dialog);
  dialog->setPaced(false);
  await(dialog->pickFileTask());
  await(dialog->importFileTask());
  EXPECT_EQ(dialog->resultMessage(), "Imported 2 products. 2 rows could not be imported.");
  EXPECT_EQ(dialog->outcome(), "partial");
  EXPECT_EQ(dialog->errorLines(), (QStringList{"Row 5: invalid price \"-1\"",
                                               "Row 6: invalid stock value \"many\""}));
  // Still open to be read; the page behind already lists the new products.
  EXPECT_EQ(services.ui().dialogComponents(), QStringList{"ImportProductsDialog"});
  EXPECT_EQ(page.products().size(), before + 2);
  services.ui().closeTopDialog();

  // The sample itself is a workbook the server reads: its header alone has no data rows.
  shop_->picker->path = shop_->data.file("sample.xlsx");
  {
    ProductImportController sample(services);
    sample.setPaced(false);
    await(sample.downloadSampleTask());
    await(sample.pickFileTask());
    await(sample.importFileTask());
    EXPECT_EQ(sample.resultMessage(), "excel file is empty or missing data rows");
    EXPECT_EQ(sample.outcome(), "failure");
  }

  const std::optional<POSProduct> tea = shop_->product("Imported Tea");
  ASSERT_TRUE(tea);
  EXPECT_EQ(products::stockOf(*tea), 12);
  const std::optional<POSProduct> cake = shop_->product("Imported Cake");
  ASSERT_TRUE(cake);
  ASSERT_EQ(cake->productVariants.size(), 2);  // two rows of one product: its sizes
  EXPECT_EQ(cake->defaultVariant()->sellingPrice, std::optional<qint64>(400));
  EXPECT_EQ(sellOne(services, "Imported Tea"), std::optional<qint64>(250));
  EXPECT_EQ(products::stockOf(*shop_->product("Imported Tea")), 11);
}

TEST_F(BulkAndImportAgainstServer, AGridEditAfterASaleKeepsTheSaleAndACountIsBookedWithItsReason) {
  AppServices& services = *shop_->services;
  const QString path = shop_->data.file("second.xlsx");
  ASSERT_TRUE(writeWorkbook(path, {{"Grid Scone", "3.20", "", "", "", "Grid", "", "20", "", "", "", "", "Yes", ""}}));
  shop_->picker->path = path;
  {
    ProductImportController importer(services);
    importer.setPaced(false);
    await(importer.pickFileTask());
    await(importer.importFileTask());
    ASSERT_EQ(importer.outcome(), "success") << importer.resultMessage().toStdString();
  }

  BulkActionsController grid(services);
  grid.start();
  ASSERT_TRUE(spinUntil([&] { return !grid.loading(); }));
  const std::optional<POSProduct> scone = shop_->product("Grid Scone");
  ASSERT_TRUE(scone && scone->id);
  const QString id = *scone->id;
  ASSERT_TRUE(grid.rowModel().findById(id));
  EXPECT_EQ(grid.rowModel().findById(id)->quantity, 20);

  // The till sells one while the grid is open with the count it loaded (20).
  ASSERT_EQ(sellOne(services, "Grid Scone"), std::optional<qint64>(320));
  BulkActionsController::Edit rename;
  rename.name = "Grid Scone Plain";
  ASSERT_TRUE(await(grid.saveProduct(id, rename))) << services.ui().toastMessage().toStdString();
  std::optional<POSProduct> stored = shop_->product("Grid Scone Plain");
  ASSERT_TRUE(stored);
  EXPECT_EQ(products::stockOf(*stored), 19);

  // A count from the grid is booked as a movement with its reason and note.
  BulkActionsController::Edit count;
  count.stock = 30;
  count.stockReason = products::stockPayload("received", "  back room  ");
  ASSERT_TRUE(await(grid.saveProduct(id, count)));
  EXPECT_EQ(services.ui().toastMessage(), "Quantity updated \u00B7 Grid Scone Plain");
  EXPECT_EQ(products::stockOf(*shop_->product("Grid Scone Plain")), 30);
  const QList<StockMovement> moves = await(services.api<PosProducts>().getStockMovements(id));
  const auto booked = std::find_if(moves.begin(), moves.end(),
                                   [](const StockMovement& m) { return m.type == "ADJUSTMENT" && m.stockAfter == 30; });
  ASSERT_NE(booked, moves.end());
  EXPECT_EQ(booked->quantity, 11);
  EXPECT_EQ(booked->note.value_or(QString()), "back room");

  // The till sells it under its new name at the imported price.
  EXPECT_EQ(sellOne(services, "Grid Scone Plain"), std::optional<qint64>(320));
  EXPECT_EQ(products::stockOf(*shop_->product("Grid Scone Plain")), 29);
}

}  // namespace bulk_import_flow
