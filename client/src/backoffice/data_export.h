#pragma once
// Spreadsheet exports of the shop's products, categories and sales: one sheet
// each ("Products", "Categories", "Sales"), titles in row 1, one record a row.
//
// Money columns hold the amount in the currency's units (12.50, not the 1250
// minor units the client keeps), as numbers with the currency's decimals, so
// a person reading or summing the sheet gets the shop's own figures. Texts
// are written as strings: a name such as "=SUM(A1)" stays a name.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "models/order.h"
#include "models/product.h"
#include "utils/task.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace rv {

class AppServices;
class FilePicker;

struct ExportCell {
  enum class Kind { Text, Integer, Money };
  Kind kind = Kind::Text;
  QString text;
  qint64 number = 0;  // integers as they are, money in minor units
  static ExportCell of(QString t) { return {Kind::Text, std::move(t), 0}; }
  static ExportCell integer(qint64 n) { return {Kind::Integer, {}, n}; }
  static ExportCell money(qint64 minor) { return {Kind::Money, {}, minor}; }
  bool operator==(const ExportCell&) const = default;
};

struct ExportSheet {
  QString name;
  QStringList titles;
  QList<QList<ExportCell>> rows;
};

ExportSheet productsSheet(const QList<POSProduct>& products, const QList<POSCategory>& categories);
ExportSheet categoriesSheet(const QList<POSCategory>& categories);
// Newest first.
ExportSheet salesSheet(QList<OrderModel> orders);
// "products_20260307_0905.xlsx"
QString exportFileName(const QString& kind, const QDateTime& now);

// A workbook of one sheet, written as its rows come: each row goes to the workbook's
// temporary files when it is added (the writer's constant-memory mode), so that a sheet of a
// year of sales is never held in memory. Raises std::runtime_error when the workbook cannot
// be made or a sheet would pass a spreadsheet's last row.
class ExportWorkbook {
 public:
  ExportWorkbook(const QString& sheetName, const QStringList& titles, qint64 multiplier);
  ~ExportWorkbook();
  ExportWorkbook(const ExportWorkbook&) = delete;
  void append(const QList<QList<ExportCell>>& rows);
  qint64 rowCount() const { return rowCount_; }
  // Closes the workbook and answers its file, which stays until the workbook goes.
  QString finish();

 private:
  QString folder_;
  QString path_;
  lxw_workbook* book_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  lxw_format* money_ = nullptr;
  qint64 multiplier_;
  qint64 rowCount_ = 0;
};

// Loads a list, builds its sheet, asks where to save it and writes it. None on
// success, else the text to show ("Cancelled by user" when the dialog was cancelled).
// Sales are read a page at a time and written to the sheet page by page.
class ExportLogic {
 public:
  // Orders a page of the sales export reads.
  static constexpr int kSalesPage = 500;
  ExportLogic(AppServices& services, FilePicker& files) : services_(services), files_(files) {}
  Task<std::optional<QString>> exportProducts();
  Task<std::optional<QString>> exportCategories();
  Task<std::optional<QString>> exportSales();

 private:
  Task<std::optional<QString>> save(ExportSheet sheet, QString kind);
  Task<std::optional<QString>> save(ExportWorkbook& book, QString kind);
  AppServices& services_;
  FilePicker& files_;
};

}  // namespace rv
