#pragma once
// The one neutral document every printable report is turned into: a title
// with sections of label/value rows. The receipt-printer slip, the exports
// and the on-screen preview read this and never the report sources.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace rv {

struct PrintableReportRow {
  QString label;
  QString value;  // ready to show: money text, a count, a percentage, "Unavailable"
  bool emphasize = false;
  std::optional<qint64> amount;  // minor units behind a money row
  std::optional<qint64> count;   // the number behind a count row
  std::optional<qint64> openingStock;
  std::optional<qint64> closingStock;
  bool lowStock = false;

  bool isInventory() const { return openingStock.has_value() || closingStock.has_value(); }
};

struct PrintableReportSection {
  QString title;
  QList<PrintableReportRow> rows;
  std::optional<QString> note;

  bool isInventory() const {
    for (const auto& r : rows)
      if (r.isInventory()) return true;
    return false;
  }
};

struct PrintableReportData {
  QString title;
  QString subtitle;
  QStringList headerLines;
  QList<PrintableReportSection> sections;
};

}  // namespace rv
