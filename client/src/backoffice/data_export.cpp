/*
 * Turns products, categories and orders into one-sheet .xlsx files. Plain functions build rows of
 * typed cells, ExportWorkbook writes them to a file in a temporary folder of its own, and
 * ExportLogic loads the data, drives the two and copies the finished file to the path the user
 * picks. The order matters: finish() has to run before the copy, and the workbook object has to
 * outlive it, because its destructor deletes the folder. Failures inside an export come back as
 * text to show, while TaskAbandoned passes through as an exception.
 */
#include "backoffice/data_export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

#include <xlsxwriter.h>

#include "posapi/pos_catalogue.h"
#include "posapi/pos_orders.h"
#include "services/app_services.h"
#include "services/file_picker.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/file_write.h"
#include "utils/money.h"

namespace rv {

namespace {

// The first variant marked default wins, then the first in the list; a product without variants
// gives null, which the caller has to handle. The pointer leads into `p`, so it is good only while
// that product lives unchanged.
const POSProductVariant* exportDefaultVariant(const POSProduct& p) {
  for (const POSProductVariant& v : p.productVariants)
    if (v.isDefault) return &v;
  return p.productVariants.isEmpty() ? nullptr : &p.productVariants.first();
}

// The metadata's stock as a whole number: 12 and "12" read 12; 12.5 or other text 0.
qint64 exportWholeStock(const QJsonValue& v) {
  if (v.isDouble()) {
    const double d = v.toDouble();
    // The checks run before the cast, because converting NaN or an oversized double to an integer
    // is undefined. The 9e15 limit also stays below 2^53, up to which a double holds whole numbers
    // exactly.
    return std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9e15 ? qint64(d) : 0;
  }
  if (v.isString()) {
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    // toLongLong() takes the whole text or nothing, so " 12 " gives 12 but "12 pcs" gives 0.
    return ok ? n : 0;
  }
  return 0;
}

QString exportMetadataText(const QJsonObject& metadata, const char* key) {
  const QJsonValue v = metadata.value(QLatin1String(key));
  if (v.isString()) return v.toString();
  // Seventeen digits keep a barcode stored as a JSON number whole: 4006381333931 stays as it is,
  // where the default six digits would give 4.00638e+12. Values that are neither text nor number
  // end as an empty string.
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  return {};
}

QString exportPaymentValue(PaymentMethod m) {
  switch (m) {
    case PaymentMethod::card: return QStringLiteral("card");
    case PaymentMethod::credit: return QStringLiteral("credit");
    case PaymentMethod::online: return QStringLiteral("online");
    case PaymentMethod::other: return QStringLiteral("other");
    // Cash shares the return below the switch with values outside the enum. Leaving out a default
    // label lets the compiler warn when a new method has no case.
    case PaymentMethod::cash: break;
  }
  return QStringLiteral("cash");
}

QString exportDeliveryValue(DeliveryType t) {
  switch (t) {
    case DeliveryType::delivery: return QStringLiteral("delivery");
    case DeliveryType::pickup: return QStringLiteral("pickup");
    case DeliveryType::inShop: break;
  }
  return QStringLiteral("inShop");
}

// The number format of money in the currency's units: "#,##0.00" for two decimals.
std::string exportMoneyFormat(qint64 multiplier) {
  int decimals = 0;
  // Counts how often ten divides the multiplier: 1000 gives three decimals and "#,##0.000", 1
  // gives none and "#,##0". One that is not a power of ten, such as 50 (which stops at 5), falls
  // back to two decimals, and zero or less is treated as 100.
  qint64 m = multiplier > 0 ? multiplier : 100;
  while (m > 1 && m % 10 == 0) {
    m /= 10;
    ++decimals;
  }
  if (m != 1) decimals = 2;
  return decimals == 0 ? "#,##0" : "#,##0." + std::string(size_t(decimals), '0');
}

// (Built outside the coroutines: GCC 12 mishandles braced lists of literals inside them.)
SaveFileRequest excelSaveRequest(const QString& name) {
  return {QStringLiteral("Save Excel File"), name, QStringLiteral("xlsx")};
}

}  // namespace

ExportSheet productsSheet(const QList<POSProduct>& products, const QList<POSCategory>& categories) {
  QHash<QString, QString> names;
  // Categories without an id cannot be referred to by a product and are skipped; if two share an
  // id, the later name replaces the earlier. A product whose id is not found here gets "Unknown"
  // as its category name.
  for (const POSCategory& c : categories)
    if (c.id) names.insert(*c.id, c.name);
  ExportSheet sheet{QStringLiteral("Products"),
                    {"Name", "Barcode", "Price", "Cost Price", "Category ID", "Category Name", "Stock", "Unit",
                     "Image URL"},
                    {}};
  for (const POSProduct& p : products) {
    // One row per product: price, cost and unit come from this variant alone, and are 0 or empty
    // when there is none.
    const POSProductVariant* v = exportDefaultVariant(p);
    const QString categoryId = p.categoryId.value_or(QString());
    sheet.rows.append({ExportCell::of(p.name), ExportCell::of(exportMetadataText(p.metadata, "barcode")),
                       ExportCell::money(v ? v->sellingPrice.value_or(0) : 0),
                       ExportCell::money(v ? v->costPrice.value_or(0) : 0), ExportCell::of(categoryId),
                       ExportCell::of(names.value(categoryId, QStringLiteral("Unknown"))),
                       ExportCell::integer(exportWholeStock(p.metadata.value(u"stock"))),
                       ExportCell::of(v ? v->unit.value_or(QString()) : QString()),
                       ExportCell::of(exportMetadataText(p.metadata, "image_url"))});
  }
  return sheet;
}

ExportSheet categoriesSheet(const QList<POSCategory>& categories) {
  ExportSheet sheet{QStringLiteral("Categories"), {"Name", "Description", "Display Order", "Active"}, {}};
  for (const POSCategory& c : categories)
    sheet.rows.append({ExportCell::of(c.name), ExportCell::of(c.description.value_or(QString())),
                       ExportCell::integer(c.displayOrder), ExportCell::of(c.isActive ? "Yes" : "No")});
  return sheet;
}

ExportSheet salesSheet(QList<OrderModel> orders) {
  // Sorts the function's own copy, so the caller's list keeps its order; exportSales() relies on
  // that for its paging. Orders with the same time stay in the order they came.
  std::stable_sort(orders.begin(), orders.end(),
                   [](const OrderModel& a, const OrderModel& b) { return a.createdAt > b.createdAt; });
  ExportSheet sheet{QStringLiteral("Sales"),
                    {"Bill No", "Date", "Customer", "Total", "Discount", "Payment Method", "Delivery Type", "Finalized"},
                    {}};
  for (const OrderModel& o : orders) {
    const QString customer = o.customerName && !o.customerName->isEmpty() ? *o.customerName : QStringLiteral("Walk-in");
    sheet.rows.append({ExportCell::of(o.billNo),
                       ExportCell::of(o.createdAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))),
                       ExportCell::of(customer), ExportCell::money(o.grandTotal()), ExportCell::money(o.totalDiscount()),
                       ExportCell::of(exportPaymentValue(o.paymentMethod)), ExportCell::of(exportDeliveryValue(o.deliveryType)),
                       ExportCell::of(o.isFinalized ? "Yes" : "No")});
  }
  return sheet;
}

QString exportFileName(const QString& kind, const QDateTime& now) {
  return kind + u'_' + now.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmm")) + QStringLiteral(".xlsx");
}

ExportWorkbook::ExportWorkbook(const QString& sheetName, const QStringList& titles, qint64 multiplier)
    : multiplier_(multiplier) {
  QTemporaryDir folder;
  if (!folder.isValid()) throw std::runtime_error("no temporary folder for the workbook");
  // `folder` is a local object and would delete the directory when the constructor ends. From here
  // on this class must remove it itself.
  folder.setAutoRemove(false);
  folder_ = folder.path();
  path_ = folder.filePath(QStringLiteral("export.xlsx"));
  // Both byte arrays are named locals because the pointers taken from them below must stay valid
  // through the call.
  const QByteArray file = QFile::encodeName(path_);
  const QByteArray scratch = QFile::encodeName(folder_);
  lxw_workbook_options options{};
  // In this mode a row is flushed once a later one begins, so rows must be written top to bottom.
  // The titles go first and append() only moves down.
  options.constant_memory = LXW_TRUE;
  options.tmpdir = const_cast<char*>(scratch.constData());
  book_ = workbook_new_opt(file.constData(), &options);
  if (!book_) {
    // A constructor that throws gets no destructor call, so the folder is removed here.
    QDir(folder_).removeRecursively();
    throw std::runtime_error("cannot create the workbook");
  }
  // The worksheet and the formats belong to the workbook and are freed with it, so `sheet_` and
  // `money_` must not be used after finish().
  sheet_ = workbook_add_worksheet(book_, sheetName.toUtf8().constData());
  lxw_format* bold = workbook_add_format(book_);
  format_set_bold(bold);
  money_ = workbook_add_format(book_);
  const std::string code = exportMoneyFormat(multiplier);
  format_set_num_format(money_, code.c_str());
  for (int c = 0; c < titles.size(); ++c)
    worksheet_write_string(sheet_, 0, lxw_col_t(c), titles[c].toUtf8().constData(), bold);
}

ExportWorkbook::~ExportWorkbook() {
  // A workbook given up half-way is still closed, so that its temporary files go too.
  if (book_) workbook_close(book_);
  // Removal follows the close, which still needs the temporary files in this folder. The path that
  // finish() gave out is dead after this.
  QDir(folder_).removeRecursively();
}

// May be called many times, each batch continuing below the last. The size of the whole batch is
// checked before its first row is written, so one that does not fit adds nothing.
void ExportWorkbook::append(const QList<QList<ExportCell>>& rows) {
  if (!book_) throw std::runtime_error("the workbook is closed");
  // A worksheet ends at row 1,048,576; the titles take the first.
  if (rowCount_ + rows.size() > qint64(LXW_ROW_MAX) - 1)
    throw std::runtime_error("a sheet holds at most " + std::to_string(LXW_ROW_MAX - 1) + " rows");
  for (const QList<ExportCell>& cells : rows) {
    // Row indexes start at 0, which holds the titles, so incrementing first puts the first record
    // at index 1; after 500 records the next goes to 501.
    const auto row = lxw_row_t(++rowCount_);
    for (int c = 0; c < cells.size(); ++c) {
      const ExportCell& cell = cells[c];
      const auto col = lxw_col_t(c);
      switch (cell.kind) {
        case ExportCell::Kind::Text: worksheet_write_string(sheet_, row, col, cell.text.toUtf8().constData(), nullptr); break;
        case ExportCell::Kind::Integer: worksheet_write_number(sheet_, row, col, double(cell.number), nullptr); break;
        case ExportCell::Kind::Money:
          // The exact decimal text of the amount, read as the cell's number.
          worksheet_write_number(sheet_, row, col, amountFieldText(cell.number, multiplier_).toDouble(), money_);
          break;
      }
    }
  }
}

QString ExportWorkbook::finish() {
  // A second call just answers the same path.
  if (!book_) return path_;
  const lxw_error e = workbook_close(book_);
  // Closing frees the workbook even when it reports an error, so the pointer is cleared before the
  // check; otherwise the destructor would close it again.
  book_ = nullptr;
  if (e != LXW_NO_ERROR) throw std::runtime_error(std::string("cannot write the workbook: ") + lxw_strerror(e));
  return path_;
}

Task<std::optional<QString>> ExportLogic::save(ExportSheet sheet, QString kind) {
  ExportWorkbook book(sheet.name, sheet.titles, services_.settings().currencyMultiplier());
  book.append(sheet.rows);
  // Awaited here instead of handing the inner task on: `book` lives in this coroutine's frame, and
  // the inner save() holds it by reference across the file dialog.
  co_return co_await save(book, kind);
}

Task<std::optional<QString>> ExportLogic::save(ExportWorkbook& book, QString kind) {
  // Finishing first means a write error is reported before the user is asked for a place.
  const QString file = book.finish();
  const SaveFileRequest request = excelSaveRequest(exportFileName(kind, services_.clock().now()));
  const std::optional<QString> chosen = co_await files_.saveFile(request);
  if (!chosen || chosen->isEmpty()) co_return QStringLiteral("Cancelled by user");
  QString target = *chosen;
  // A name typed without the ending gets it: "stock" becomes "stock.xlsx".
  if (!target.endsWith(QStringLiteral(".xlsx"))) target += QStringLiteral(".xlsx");
  QDir().mkpath(QFileInfo(target).absolutePath());
  copyFileAtomically(file, target, FileAccess::OwnerWriteOthersRead);
  co_return std::nullopt;
}

Task<std::optional<QString>> ExportLogic::exportProducts() {
  try {
    const QList<POSProduct> products = co_await services_.api<PosProducts>().getAllProducts();
    // An empty list ends the export before categories are loaded or a dialog opens.
    if (products.isEmpty()) co_return QStringLiteral("No products to export");
    const QList<POSCategory> categories = co_await services_.api<PosCategories>().getAllCategories();
    co_return co_await save(productsSheet(products, categories), QStringLiteral("products"));
  } catch (const TaskAbandoned&) {
    // Needs its own handler ahead of the general one, which would turn the abandoned task into an
    // error text.
    throw;
  } catch (...) {
    co_return QStringLiteral("Error exporting products: ") + failureText(std::current_exception());
  }
}

Task<std::optional<QString>> ExportLogic::exportCategories() {
  try {
    const QList<POSCategory> categories = co_await services_.api<PosCategories>().getAllCategories();
    if (categories.isEmpty()) co_return QStringLiteral("No categories to export");
    co_return co_await save(categoriesSheet(categories), QStringLiteral("categories"));
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    co_return QStringLiteral("Error exporting categories: ") + failureText(std::current_exception());
  }
}

Task<std::optional<QString>> ExportLogic::exportSales() {
  try {
    // A page at a time, each from the last order of the one before, straight into the
    // sheet: a year of a busy shop is a million orders, which neither the server nor this
    // terminal holds at once.
    PosOrders& orders = services_.api<PosOrders>();
    QList<OrderModel> page = co_await orders.getOrdersBefore(std::nullopt, kSalesPage);
    if (page.isEmpty()) co_return QStringLiteral("No sales to export");
    // An empty list yields just the sheet name and titles, so the columns are defined in one
    // place.
    const ExportSheet titles = salesSheet(QList<OrderModel>());
    ExportWorkbook book(titles.name, titles.titles, services_.settings().currencyMultiplier());
    for (;;) {
      book.append(salesSheet(page).rows);
      // A page short of the limit is the last; so is one past it (a server that lists
      // every order at once).
      if (page.size() != kSalesPage) break;
      // The next page is asked for by the server's own last order, not the last one after sorting.
      // With 1,200 orders the pages hold 500, 500 and 200, and the short one ends the loop; with
      // exactly 1,000 a third, empty answer does.
      const QString last = page.last().id;
      page = co_await orders.getOrdersBefore(last, kSalesPage);
      if (page.isEmpty()) break;
    }
    co_return co_await save(book, QStringLiteral("sales"));
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    co_return QStringLiteral("Error exporting sales: ") + failureText(std::current_exception());
  }
}

}  // namespace rv
