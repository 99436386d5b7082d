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
// The workbook's bytes; raises std::runtime_error when it cannot be made.
QByteArray renderExportWorkbook(const ExportSheet& sheet, qint64 multiplier);

// Loads a list, builds its sheet, asks where to save it and writes it. None on
// success, else the text to show ("Cancelled by user" when the dialog was cancelled).
class ExportLogic {
 public:
  ExportLogic(AppServices& services, FilePicker& files) : services_(services), files_(files) {}
  Task<std::optional<QString>> exportProducts();
  Task<std::optional<QString>> exportCategories();
  Task<std::optional<QString>> exportSales();

 private:
  Task<std::optional<QString>> save(ExportSheet sheet, QString kind);
  AppServices& services_;
  FilePicker& files_;
};

}  // namespace rv
