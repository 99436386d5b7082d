#pragma once
// The product import dialog: the person picks an .xlsx workbook, it is uploaded
// unchanged (the server reads it), and the import shows in named stages with a
// progress bar. The result is coloured by its outcome: every product in (green),
// some rows refused (orange), nothing in (red). When rows failed the dialog
// stays open and lists each failing row with the server's reason; a clean
// import closes it shortly after. A sample workbook with the fourteen column
// names can be saved where the person chooses.
#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

#include "services/app_services.h"
#include "services/file_picker.h"
#include "posapi/transport.h"
#include "utils/task.h"

namespace rv {

struct ProductImportRowError {
  qint64 row = 0;
  QString message;
};

// What a successful import answer says: products created, rows that failed, and the reasons given.
struct ProductImportOutcome {
  qint64 imported = 0;
  qint64 failed = 0;
  QList<ProductImportRowError> errors;
};

// A workbook's size as the file card tells it: "2.50 MB", "5 KB", "512 bytes".
QString workbookSizeText(qint64 bytes);

class ProductImportController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the products page")
  Q_PROPERTY(bool hasFile READ hasFile NOTIFY changed)
  Q_PROPERTY(QString fileName READ fileName NOTIFY changed)
  Q_PROPERTY(QString fileDetail READ fileDetail NOTIFY changed)
  Q_PROPERTY(bool importing READ importing NOTIFY changed)
  Q_PROPERTY(bool completed READ completed NOTIFY changed)
  Q_PROPERTY(QString resultMessage READ resultMessage NOTIFY changed)
  // "success", "partial", "failure", or empty while there is no result.
  Q_PROPERTY(QString outcome READ outcome NOTIFY changed)
  Q_PROPERTY(QColor outcomeColor READ outcomeColor NOTIFY changed)
  Q_PROPERTY(QColor outcomeFill READ outcomeFill NOTIFY changed)
  Q_PROPERTY(QStringList errorLines READ errorLines NOTIFY changed)
  // The bar of the stage shown: the share of the file sent while uploading,
  // full once complete, empty after a failure; -1 (a moving bar) while a stage
  // has no measure (preparing, the server refreshing the catalogue).
  Q_PROPERTY(double progress READ progress NOTIFY changed)
  Q_PROPERTY(QString stageTitle READ stageTitle NOTIFY changed)
  Q_PROPERTY(QString stageDetail READ stageDetail NOTIFY changed)
  Q_PROPERTY(bool canImport READ canImport NOTIFY changed)
  Q_PROPERTY(QVariantList supportedFields READ supportedFields CONSTANT)
 public:
  // The column names, in the order of the sample's header row.
  static QStringList sampleHeaders();
  // Writes the sample workbook (one sheet "Products", one header row) to `path`.
  static bool writeSample(const QString& path);
  // Reads a product import answer; none when it is not a successful one.
  static std::optional<ProductImportOutcome> readOutcome(const Answer& answer);

  ProductImportController(AppServices& services, QObject* parent = nullptr);
  ~ProductImportController() override;

  // Run after a successful import; awaited before the result shows.
  void setAfterImport(std::function<Task<void>()> action) { afterImport_ = std::move(action); }
  // The dialog has gone: nothing more changes, the after-import action is not run.
  void close();
  // The pauses that let each stage be read; tests of the outcomes leave them out.
  void setPaced(bool on) { paced_ = on; }

  bool hasFile() const { return !filePath_.isEmpty(); }
  const QString& fileName() const { return fileName_; }
  QString fileDetail() const;
  bool importing() const { return importing_; }
  bool completed() const { return completed_; }
  const QString& resultMessage() const { return resultMessage_; }
  QString outcome() const { return outcome_; }
  QColor outcomeColor() const;
  QColor outcomeFill() const;
  QStringList errorLines() const;
  double progress() const { return progress_.value_or(-1); }
  const QString& stageTitle() const { return stageTitle_; }
  const QString& stageDetail() const { return stageDetail_; }
  // Not again once the file is in: picking a file (the same or another) offers the import anew.
  bool canImport() const { return hasFile() && !importing_ && !completed_; }
  QVariantList supportedFields() const;
  const std::optional<ProductImportOutcome>& result() const { return result_; }

  Q_INVOKABLE void pickFile() { pickFileTask().detach(); }
  Q_INVOKABLE void importFile() { importFileTask().detach(); }
  Q_INVOKABLE void downloadSample() { downloadSampleTask().detach(); }
  Task<void> pickFileTask();
  Task<void> importFileTask();
  Task<void> downloadSampleTask();

 signals:
  void changed();
  // A clean import is over: the dialog closes itself.
  void finished();

 private:
  FilePicker& picker();
  void setStage(std::optional<double> progress, const QString& title, const QString& detail);

  AppServices& services_;
  ScreenFilePicker dialogPicker_;
  std::function<Task<void>()> afterImport_;
  QString filePath_;
  QString fileName_;
  qint64 fileSize_ = 0;
  bool importing_ = false;
  bool completed_ = false;
  bool open_ = true;
  bool paced_ = true;
  QString resultMessage_;
  QString outcome_;
  std::optional<double> progress_;
  QString stageTitle_;
  QString stageDetail_;
  std::optional<ProductImportOutcome> result_;
};

}  // namespace rv
