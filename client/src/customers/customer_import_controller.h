#pragma once
// The customer import dialog: the person picks an .xlsx or .csv sheet, the
// server reads it and creates the customers, and the dialog shows how many
// rows were imported and which failed, each with the server's reason. The
// result is coloured by outcome: every row in (green), some rows refused
// (orange), none in (red). A sample workbook with the columns the server
// recognises can be saved where the person chooses.
#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <functional>
#include <optional>

#include "posapi/pos_customers.h"
#include "services/app_services.h"
#include "services/file_picker.h"
#include "utils/task.h"

namespace rv {

class CustomerImportController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the customers page")
  Q_PROPERTY(QString fileName READ fileName NOTIFY changed)
  Q_PROPERTY(bool hasFile READ hasFile NOTIFY changed)
  Q_PROPERTY(QString message READ message NOTIFY changed)
  Q_PROPERTY(bool importing READ importing NOTIFY changed)
  Q_PROPERTY(bool savingSample READ savingSample NOTIFY changed)
  Q_PROPERTY(bool hasResult READ hasResult NOTIFY changed)
  Q_PROPERTY(QString resultText READ resultText NOTIFY changed)
  // "success", "partial" or "failure".
  Q_PROPERTY(QString outcome READ outcome NOTIFY changed)
  Q_PROPERTY(QColor outcomeColor READ outcomeColor NOTIFY changed)
  Q_PROPERTY(QStringList errorLines READ errorLines NOTIFY changed)
  Q_PROPERTY(QString moreErrorsText READ moreErrorsText NOTIFY changed)
  Q_PROPERTY(bool canImport READ canImport NOTIFY changed)
  Q_PROPERTY(QStringList supportedFields READ supportedFields CONSTANT)
 public:
  // The headers of the sample workbook, as the server's import reads them.
  static QStringList sampleHeaders();
  CustomerImportController(AppServices& services, QObject* parent = nullptr);
  ~CustomerImportController() override;

  // Run after an import that brought in at least one row; awaited.
  void setAfterImport(std::function<Task<void>()> action) { afterImport_ = std::move(action); }
  // The dialog has gone: nothing more changes, the after-import action is not run.
  void close();

  QString fileName() const { return fileName_; }
  bool hasFile() const { return !filePath_.isEmpty(); }
  const QString& message() const { return message_; }
  bool importing() const { return importing_; }
  bool savingSample() const { return savingSample_; }
  bool hasResult() const { return result_.has_value(); }
  const std::optional<CustomerImportResult>& result() const { return result_; }
  QString resultText() const;
  QString outcome() const;
  QColor outcomeColor() const;
  QStringList errorLines() const;
  QString moreErrorsText() const;
  bool canImport() const { return hasFile() && !importing_ && !result_; }
  QStringList supportedFields() const;

  Q_INVOKABLE void pickFile() { pickFileTask().detach(); }
  Q_INVOKABLE void importFile() { importFileTask().detach(); }
  Q_INVOKABLE void downloadSample() { downloadSampleTask().detach(); }
  Task<void> pickFileTask();
  Task<void> importFileTask();
  Task<void> downloadSampleTask();
  // Writes the sample workbook to `path`; false when it cannot be written.
  static bool writeSample(const QString& path);

 signals:
  void changed();
  // "Sample Excel saved": the dialog shows it in a bar for 4 seconds.
  void sampleSaved();

 private:
  FilePicker& picker();
  AppServices& services_;
  ScreenFilePicker dialogPicker_;
  std::function<Task<void>()> afterImport_;
  QString filePath_;
  QString fileName_;
  QString message_;
  bool importing_ = false;
  bool savingSample_ = false;
  bool open_ = true;
  std::optional<CustomerImportResult> result_;
};

}  // namespace rv
