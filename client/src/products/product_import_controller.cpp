/*
 * Takes a picked workbook through upload, answer and result, and publishes each step as properties
 * that QML reads again on changed. The three tasks are coroutines: the dialog may close or be
 * destroyed while one waits, so they check self and then open_ on resuming, before touching a
 * member. importing_ is the shared lock that keeps picking, importing and sample saving from
 * starting during an import. An import ends in outcome_, resultMessage_ and result_, from which
 * the colours and error lines are worked out on demand. The sample's header row and the panel of
 * supported fields come from one table, so they cannot drift apart.
 */
#include "products/product_import_controller.h"

#include <QElapsedTimer>
#include <algorithm>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <cmath>

#include "models/product.h"
#include "posapi/api_reply.h"
#include "posapi/pos_catalogue.h"
#include "services/billing_stores.h"
#include "theme/theme.h"
#include "utils/debug_log.h"
#include "utils/errors.h"

namespace rv {

namespace {
// The texts are UTF-8 and must be read with fromUtf8, as one description holds a curly apostrophe.
// The required flag only labels the panel: no column is checked here before the upload.
struct Field {
  const char* name;
  bool required;
  const char* description;
};
// The header row of the sample and the rows of the "Supported fields" panel.
const Field kFields[] = {
    {"Name", true, "Product or item name"},
    {"Price", true, "Selling price or sale price"},
    {"Variant", false, "Option name, such as Full or Half. Leave blank for a single-price product."},
    {"Barcode", false, "Barcode, SKU, UPC, or EAN"},
    {"Cost Price", false, "Purchase or buy price"},
    {"Category", false, "Category or department name"},
    {"Brand", false, "Brand or manufacturer"},
    {"Stock", false, "Opening stock quantity"},
    {"Min Stock", false, "Minimum stock alert level"},
    {"Weight", false, "Weight or net weight"},
    {"Unit", false, "Unit like pcs, kg, box"},
    {"Image", false, "Image URL or photo link"},
    {"Track Inventory", false, "Yes/No inventory tracking"},
    {"Base Price", false, "Defaults to the first variant\u2019s selling price"},
};

constexpr int kFirstPauseMs = 280;
constexpr int kSecondPauseMs = 240;
// Counted from before the two pauses, which take 520 ms of it when pacing is on. An upload of 300
// ms after them ends near 820 ms, so about 780 ms are still waited.
constexpr qint64 kShortestImportMs = 1600;
constexpr int kCloseAfterMs = 900;

// Takes a count sent as a number or as text: 12 and "12" both give 12. A missing value, null or
// text that is no number gives 0, and a fraction is cut off.
qint64 countOf(const QJsonValue& v) {
  if (v.isDouble()) return qint64(v.toDouble());
  if (v.isString()) return v.toString().toLongLong();
  return 0;
}
}  // namespace

QStringList ProductImportController::sampleHeaders() {
  QStringList out;
  for (const Field& f : kFields) out << QString::fromUtf8(f.name);
  return out;
}

bool ProductImportController::writeSample(const QString& path) {
  lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
  if (!book) return false;
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Products");
  // workbook_close also frees the workbook, so it is needed on this path too.
  if (!sheet) {
    workbook_close(book);
    return false;
  }
  const QStringList headers = sampleHeaders();
  for (int c = 0; c < headers.size(); ++c)
    worksheet_write_string(sheet, 0, lxw_col_t(c), headers[c].toUtf8().constData(), nullptr);
  // The library writes the file only when the workbook is closed, so a bad path or a full disk
  // shows up here and not in the calls above.
  return workbook_close(book) == LXW_NO_ERROR;
}

// Two different things are called success: the reply's flag says whether the request went through,
// while the field inside data is the number of products created. Counts or errors that are absent
// read as 0 and as an empty list.
std::optional<ProductImportOutcome> ProductImportController::readOutcome(const Answer& answer) {
  const ApiReply reply = ApiReply::from(answer);
  if (!reply.success) return std::nullopt;
  const QJsonObject data = reply.data.toObject();
  ProductImportOutcome out;
  out.imported = countOf(data.value(u"success"));
  out.failed = countOf(data.value(u"failed"));
  for (const auto& e : data.value(u"errors").toArray()) {
    const QJsonObject o = e.toObject();
    out.errors.append({countOf(o.value(u"row")), o.value(u"message").toString()});
  }
  return out;
}

ProductImportController::ProductImportController(AppServices& services, QObject* parent)
    : QObject(parent), services_(services) {}

// A QPointer turns null only once ~QObject runs, after this destructor. Clearing open_ stops a
// task that checks in between.
ProductImportController::~ProductImportController() { open_ = false; }

// deleteLater leaves the object alive until the event loop gets to it, so self alone would still
// pass in a waiting task; open_ is what stops it. An upload under way is not cancelled from here,
// its answer is just dropped.
void ProductImportController::close() {
  open_ = false;
  afterImport_ = {};
  deleteLater();
}

FilePicker& ProductImportController::picker() {
  return dialogPicker_.in(services_);
}

// QML looks these keys up by name, so renaming one breaks the panel without a compile error.
QVariantList ProductImportController::supportedFields() const {
  QVariantList out;
  for (const Field& f : kFields)
    out.append(QVariantMap{{QStringLiteral("name"), QString::fromUtf8(f.name)},
                           {QStringLiteral("need"), f.required ? QStringLiteral("Required") : QStringLiteral("Optional")},
                           {QStringLiteral("required"), f.required},
                           {QStringLiteral("description"), QString::fromUtf8(f.description)}});
  return out;
}

QString workbookSizeText(qint64 bytes) {
  // A small workbook told in MB read "0.00 MB": below a megabyte it is told in
  // whole kilobytes, below a kilobyte in bytes.
  if (bytes < 1024) return bytes == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(bytes);
  // Rounded before the comparison, so a size just under a megabyte does not read "1024 KB":
  // 1048100 bytes round to 1024 and go on to "1.00 MB".
  const qint64 kilobytes = qRound64(double(bytes) / 1024.0);
  if (kilobytes < 1024) return QStringLiteral("%1 KB").arg(kilobytes);
  return QStringLiteral("%1 MB").arg(double(bytes) / 1048576.0, 0, 'f', 2);
}

QString ProductImportController::fileDetail() const {
  if (!hasFile()) return QStringLiteral("Supports .xlsx files exported from your catalog template.");
  return workbookSizeText(fileSize_) + QStringLiteral(" workbook ready for import.");
}

// The words compared here are the ones importFileTask stores in outcome_. A new outcome needs a
// branch both here and in outcomeFill, or it gets the neutral colours.
QColor ProductImportController::outcomeColor() const {
  if (outcome_ == u"success") return Theme::success();
  if (outcome_ == u"partial") return Theme::warningText();
  if (outcome_ == u"failure") return Theme::danger();
  return Theme::textPrimary();
}

QColor ProductImportController::outcomeFill() const {
  if (outcome_ == u"success") return Theme::successFill();
  if (outcome_ == u"partial") return Theme::warningFill();
  if (outcome_ == u"failure") return Theme::dangerFill();
  return Theme::surfaceMuted();
}

QStringList ProductImportController::errorLines() const {
  QStringList out;
  if (!result_) return out;
  for (const auto& e : result_->errors) {
    // The server's reason often names its row itself ("row 4: invalid price"): said once.
    QString reason = e.message;
    // The colon belongs to the prefix, so for row 4 a reason starting "row 41:" is left whole.
    const QString own = QStringLiteral("row %1:").arg(e.row);
    if (reason.startsWith(own, Qt::CaseInsensitive)) reason = reason.mid(own.size()).trimmed();
    // The reason goes in last: a percent sign and digit in the server's text would otherwise be
    // taken as a place for the next arg.
    out << QStringLiteral("Row %1: %2").arg(e.row).arg(reason);
  }
  return out;
}

// Announces the change itself, so result fields set after a call need their own emit. No progress
// value reads as -1 in progress().
void ProductImportController::setStage(std::optional<double> progress, const QString& title, const QString& detail) {
  progress_ = progress;
  stageTitle_ = title;
  stageDetail_ = detail;
  emit changed();
}

Task<void> ProductImportController::pickFileTask() {
  if (importing_) co_return;
  QPointer<ProductImportController> self(this);
  std::optional<QString> path;
  try {
    Task<std::optional<QString>> asked =
        picker().openFile({QStringLiteral("Choose a product workbook"), {QStringLiteral("xlsx")}});
    path = co_await asked;
  } catch (const TaskAbandoned&) {
    // Has to come before the catch-all, which would log an abandoned task as a picker error and
    // swallow it.
    throw;
  } catch (...) {
    DebugLog::write(QStringLiteral("Error picking file: ") + failureText(std::current_exception()));
    co_return;
  }
  // A cancelled picker leaves the earlier file and its result as they were. importing_ is tested
  // again because an import may have started while the picker was open.
  if (!self || !open_ || !path || importing_) co_return;
  filePath_ = *path;
  const QFileInfo info(*path);
  fileName_ = info.fileName();
  fileSize_ = info.size();
  // Everything about the previous import goes, and completed_ turning false is what makes
  // canImport true again.
  resultMessage_.clear();
  outcome_.clear();
  result_.reset();
  completed_ = false;
  progress_.reset();
  stageTitle_.clear();
  stageDetail_.clear();
  emit changed();
}

Task<void> ProductImportController::importFileTask() {
  if (filePath_.isEmpty() || importing_) co_return;
  QPointer<ProductImportController> self(this);
  // Set before the first wait, so a second call finds it and returns. It also keeps filePath_
  // unchanged during the upload, as pickFileTask refuses to run.
  importing_ = true;
  completed_ = false;
  resultMessage_.clear();
  outcome_.clear();
  result_.reset();
  setStage(std::nullopt, QStringLiteral("Preparing your data"),
           QStringLiteral("Sending your workbook to the server for validation and import."));
  QElapsedTimer started;
  started.start();
  const int firstPauseMs = paced_ ? kFirstPauseMs : 0;
  co_await delay(std::chrono::milliseconds(firstPauseMs));
  if (!self || !open_) co_return;
  setStage(std::nullopt, QStringLiteral("Preparing upload"),
           QStringLiteral("The POS server will inspect sheets, rows, and supported fields."));
  const int secondPauseMs = paced_ ? kSecondPauseMs : 0;
  co_await delay(std::chrono::milliseconds(secondPauseMs));
  if (!self || !open_) co_return;

  // Holds the QPointer and not a bare this, since the upload may report after the dialog has gone.
  auto onProgress = [self](qint64 sent, qint64 total) {
    if (!self || !self->open_) return;
    // A total of 0 or less gives no share to work out, so the moving bar is shown. With 50 of 200
    // bytes sent the fraction is 0.25 and the line says 25%.
    if (total > 0) {
      // The bar shows what its line says: the share of the file sent.
      const double fraction = std::clamp(double(sent) / double(total), 0.0, 1.0);
      self->setStage(fraction, QStringLiteral("Uploading workbook"),
                     QStringLiteral("Uploading %1% of your file.").arg(qint64(std::round(fraction * 100))));
    } else {
      self->setStage(std::nullopt, QStringLiteral("Uploading workbook"),
                     QStringLiteral("Sending your product file to the server."));
    }
  };
  Answer answer;
  QString failure;
  bool threw = false;
  try {
    PosProducts api(services_.transport(), &services_.api<BillingStores>().cache());
    Task<Answer> upload = api.importProducts(filePath_, onProgress);
    answer = co_await upload;
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    // Only noted here, because the controller may be gone; its members are written after the check
    // below.
    threw = true;
    failure = failureText(std::current_exception());
  }
  if (!self || !open_) co_return;
  // Holds back a quick answer, whether good or refused, so the stages can be read. A thrown
  // failure is shown at once.
  if (!threw && paced_ && started.elapsed() < kShortestImportMs) {
    co_await delay(std::chrono::milliseconds(kShortestImportMs - started.elapsed()));
    if (!self || !open_) co_return;
  }
  // completed_ stays false on both failure paths, so the same file can be sent again without
  // picking it anew.
  if (threw) {
    setStage(0, QStringLiteral("Import failed"),
             QStringLiteral("The upload stopped before the server could finish processing the workbook."));
    resultMessage_ = QStringLiteral("Error uploading file: ") + failure;
    outcome_ = QStringLiteral("failure");
    importing_ = false;
    emit changed();
    co_return;
  }
  setStage(std::nullopt, QStringLiteral("Refreshing catalog"),
           QStringLiteral("Applying imported products to your local cache."));
  const std::optional<ProductImportOutcome> outcome = readOutcome(answer);
  // The server did answer, so its own message is preferred, with the general text as the fallback.
  if (!outcome) {
    setStage(0, QStringLiteral("Import failed"),
             QStringLiteral("The workbook was uploaded, but the import did not complete."));
    resultMessage_ = ProductPermissions::extractErrorMessage(answer, QStringLiteral("Import failed. Please try again."));
    outcome_ = QStringLiteral("failure");
    importing_ = false;
    emit changed();
    co_return;
  }
  if (afterImport_) {
    // A copy, because close() empties afterImport_ while the action may be waiting. If the action
    // is a lambda coroutine it reads its captures from this object, which must live until the
    // action ends.
    const std::function<Task<void>()> action = afterImport_;
    try {
      Task<void> run = action();
      co_await run;
    } catch (const TaskAbandoned&) {
      throw;
    } catch (...) {
      // Only logged: the server already holds the products, so a failed reload does not turn the
      // import into a failure.
      DebugLog::write(QStringLiteral("Products could not be reloaded after an import: ") +
                      failureText(std::current_exception()));
    }
    if (!self || !open_) co_return;
  }
  const qint64 n = outcome->imported;
  const qint64 f = outcome->failed;
  result_ = outcome;
  completed_ = true;
  // With 12 in and 3 refused the outcome is partial; with 0 in and 3 refused it is failure, though
  // completed_ is true and another import needs a new pick.
  if (f > 0) {
    setStage(1, QStringLiteral("Import complete"),
             QStringLiteral("%1 products imported, %2 rows need attention.").arg(n).arg(f));
    resultMessage_ = QStringLiteral("Imported %1 products. %2 rows could not be imported.").arg(n).arg(f);
    outcome_ = n > 0 ? QStringLiteral("partial") : QStringLiteral("failure");
  } else {
    setStage(1, QStringLiteral("Import complete"), QStringLiteral("%1 products imported successfully.").arg(n));
    resultMessage_ = QStringLiteral("Imported %1 products successfully.").arg(n);
    outcome_ = QStringLiteral("success");
  }
  importing_ = false;
  emit changed();
  services_.ui().notify(f > 0 ? NoticeKind::Warning : NoticeKind::Success, QStringLiteral("Import Complete"));
  // Rows that failed stay on screen with their reasons until the person closes the dialog.
  if (f > 0) co_return;
  const int closeAfterMs = paced_ ? kCloseAfterMs : 0;
  co_await delay(std::chrono::milliseconds(closeAfterMs));
  // The person may have closed the dialog during the pause, hence one more check before asking it
  // to close.
  if (self && open_) emit finished();
}

Task<void> ProductImportController::downloadSampleTask() {
  if (importing_) co_return;
  QPointer<ProductImportController> self(this);
  UiService& ui = services_.ui();
  std::optional<QString> chosen;
  QString failure;
  try {
    Task<std::optional<QString>> asked = picker().saveFile(
        {QStringLiteral("Save sample Excel file"), QStringLiteral("products_import_sample.xlsx"), QStringLiteral("xlsx")});
    chosen = co_await asked;
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    failure = failureText(std::current_exception());
  }
  if (!self || !open_) co_return;
  // No path and no failure means the person cancelled, so nothing is said.
  if (failure.isEmpty() && !chosen) co_return;
  if (failure.isEmpty()) {
    QString path = *chosen;
    // "list" becomes "list.xlsx", while "list.XLSX" is kept as typed.
    if (!path.toLower().endsWith(QStringLiteral(".xlsx"))) path += QStringLiteral(".xlsx");
    if (!writeSample(path)) failure = QStringLiteral("the file could not be written");
  }
  if (failure.isEmpty()) ui.notify(NoticeKind::Success, QStringLiteral("Sample Excel file saved"));
  else ui.notify(NoticeKind::Error, QStringLiteral("Could not save sample file: ") + failure);
}

}  // namespace rv
