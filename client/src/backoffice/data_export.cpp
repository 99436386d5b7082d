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

const POSProductVariant* exportDefaultVariant(const POSProduct& p) {
  for (const POSProductVariant& v : p.productVariants)
    if (v.isDefault) return &v;
  return p.productVariants.isEmpty() ? nullptr : &p.productVariants.first();
}

// The metadata's stock as a whole number: 12 and "12" read 12; 12.5 or other text 0.
qint64 exportWholeStock(const QJsonValue& v) {
  if (v.isDouble()) {
    const double d = v.toDouble();
    return std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9e15 ? qint64(d) : 0;
  }
  if (v.isString()) {
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    return ok ? n : 0;
  }
  return 0;
}

QString exportMetadataText(const QJsonObject& metadata, const char* key) {
  const QJsonValue v = metadata.value(QLatin1String(key));
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  return {};
}

QString exportPaymentValue(PaymentMethod m) {
  switch (m) {
    case PaymentMethod::card: return QStringLiteral("card");
    case PaymentMethod::credit: return QStringLiteral("credit");
    case PaymentMethod::online: return QStringLiteral("online");
    case PaymentMethod::other: return QStringLiteral("other");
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
  for (const POSCategory& c : categories)
    if (c.id) names.insert(*c.id, c.name);
  ExportSheet sheet{QStringLiteral("Products"),
                    {"Name", "Barcode", "Price", "Cost Price", "Category ID", "Category Name", "Stock", "Unit",
                     "Image URL"},
                    {}};
  for (const POSProduct& p : products) {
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

QByteArray renderExportWorkbook(const ExportSheet& sheet, qint64 multiplier) {
  QTemporaryDir folder;
  if (!folder.isValid()) throw std::runtime_error("no temporary folder for the workbook");
  const QString path = folder.filePath(QStringLiteral("export.xlsx"));
  lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
  if (!book) throw std::runtime_error("cannot create the workbook");
  lxw_worksheet* ws = workbook_add_worksheet(book, sheet.name.toUtf8().constData());
  lxw_format* bold = workbook_add_format(book);
  format_set_bold(bold);
  lxw_format* money = workbook_add_format(book);
  const std::string code = exportMoneyFormat(multiplier);
  format_set_num_format(money, code.c_str());
  for (int c = 0; c < sheet.titles.size(); ++c)
    worksheet_write_string(ws, 0, lxw_col_t(c), sheet.titles[c].toUtf8().constData(), bold);
  for (int r = 0; r < sheet.rows.size(); ++r) {
    const auto row = lxw_row_t(r + 1);
    for (int c = 0; c < sheet.rows[r].size(); ++c) {
      const ExportCell& cell = sheet.rows[r][c];
      const auto col = lxw_col_t(c);
      switch (cell.kind) {
        case ExportCell::Kind::Text: worksheet_write_string(ws, row, col, cell.text.toUtf8().constData(), nullptr); break;
        case ExportCell::Kind::Integer: worksheet_write_number(ws, row, col, double(cell.number), nullptr); break;
        case ExportCell::Kind::Money:
          // The exact decimal text of the amount, read as the cell's number.
          worksheet_write_number(ws, row, col, toDisplayPrice(cell.number, multiplier, false).toDouble(), money);
          break;
      }
    }
  }
  const lxw_error e = workbook_close(book);
  if (e != LXW_NO_ERROR) throw std::runtime_error(std::string("cannot write the workbook: ") + lxw_strerror(e));
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the workbook");
  return f.readAll();
}

Task<std::optional<QString>> ExportLogic::save(ExportSheet sheet, QString kind) {
  const QByteArray bytes = renderExportWorkbook(sheet, services_.settings().currencyMultiplier());
  const SaveFileRequest request = excelSaveRequest(exportFileName(kind, services_.clock().now()));
  const std::optional<QString> chosen = co_await files_.saveFile(request);
  if (!chosen || chosen->isEmpty()) co_return QStringLiteral("Cancelled by user");
  QString target = *chosen;
  if (!target.endsWith(QStringLiteral(".xlsx"))) target += QStringLiteral(".xlsx");
  QDir().mkpath(QFileInfo(target).absolutePath());
  writeFileAtomically(target, bytes, FileAccess::OwnerWriteOthersRead);
  co_return std::nullopt;
}

Task<std::optional<QString>> ExportLogic::exportProducts() {
  try {
    const QList<POSProduct> products = co_await services_.api<PosProducts>().getAllProducts();
    if (products.isEmpty()) co_return QStringLiteral("No products to export");
    const QList<POSCategory> categories = co_await services_.api<PosCategories>().getAllCategories();
    co_return co_await save(productsSheet(products, categories), QStringLiteral("products"));
  } catch (const TaskAbandoned&) {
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
    const QList<OrderModel> orders = co_await services_.api<PosOrders>().getAllOrders();
    if (orders.isEmpty()) co_return QStringLiteral("No sales to export");
    co_return co_await save(salesSheet(orders), QStringLiteral("sales"));
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    co_return QStringLiteral("Error exporting sales: ") + failureText(std::current_exception());
  }
}

}  // namespace rv
