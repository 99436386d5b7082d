/*
 * Drives one import dialog from file choice to coloured result, with state held in members and
 * announced through changed(). A picked file clears the previous result and message, which makes
 * an upload possible again. The upload stores its counts in result_, and the text, outcome, colour
 * and error lines are all derived from that on demand. If rows came in, a caller-supplied action
 * is then awaited while importing_ is still set. After its wait, each task checks that the object
 * still exists and is still open before it touches a member.
 */
#include "customers/customer_import_controller.h"

#include <QFileInfo>
#include <QLocale>

#include <xlsxwriter.h>

#include "customers/customer_presentation.h"
#include "posapi/pos_customers.h"
#include "services/billing_stores.h"
#include "theme/theme.h"

namespace rv {

QStringList CustomerImportController::sampleHeaders() {
  return {QStringLiteral("Name"),         QStringLiteral("Customer ID (optional)"), QStringLiteral("Address"),
          QStringLiteral("Phone"),        QStringLiteral("Email"),                  QStringLiteral("Tax Number"),
          QStringLiteral("Customer Type"), QStringLiteral("Opening Balance")};
}

CustomerImportController::CustomerImportController(AppServices& services, QObject* parent)
    : QObject(parent), services_(services) {}

CustomerImportController::~CustomerImportController() { open_ = false; }

// Clearing open_ makes a task that resumes before the deferred deletion leave without changing
// state. deleteLater() waits for the event loop, so a caller still on the stack does not lose the
// object under it.
void CustomerImportController::close() {
  open_ = false;
  afterImport_ = {};
  deleteLater();
}

FilePicker& CustomerImportController::picker() {
  return dialogPicker_.in(services_);
}

QStringList CustomerImportController::supportedFields() const {
  return {QStringLiteral("Name (required)"), QStringLiteral("Customer ID (optional)"), QStringLiteral("Address"),
          QStringLiteral("Phone"),           QStringLiteral("Email"),                  QStringLiteral("Tax Number"),
          QStringLiteral("Customer Type"),   QStringLiteral("Opening Balance")};
}

QString CustomerImportController::resultText() const {
  if (!result_) return {};
  return QStringLiteral("%1 imported, %2 failed.").arg(result_->success).arg(result_->failed);
}

// Derived from the two counts: 5 imported and 0 failed is "success", 3 and 2 is "partial", 0 and 4
// is "failure". Without a result it is empty, and outcomeColor() then falls through to the
// ordinary text colour.
QString CustomerImportController::outcome() const {
  if (!result_) return {};
  if (result_->failed <= 0) return QStringLiteral("success");
  return result_->success > 0 ? QStringLiteral("partial") : QStringLiteral("failure");
}

QColor CustomerImportController::outcomeColor() const {
  const QString o = outcome();
  if (o == u"success") return Theme::success();
  if (o == u"partial") return Theme::warningText();
  if (o == u"failure") return Theme::danger();
  return Theme::textPrimary();
}

QStringList CustomerImportController::errorLines() const {
  QStringList out;
  if (!result_) return out;
  for (const auto& e : result_->errors) {
    // A code the client knows gets the client's own sentence; for other codes the message that
    // came with the row is shown.
    const std::optional<CustomerRefusal> known = knownCustomerRefusal(e.code);
    out << QStringLiteral("Row %1: %2").arg(e.row).arg(known ? known->sentence : e.message);
  }
  return out;
}

// Speaks up only when fewer errors are listed than rows failed: 20 listed of 35 failed gives
// "Showing the first 20 errors.", while 4 of 4 gives nothing.
QString CustomerImportController::moreErrorsText() const {
  if (!result_ || result_->errors.isEmpty() || result_->errors.size() >= result_->failed) return {};
  return QStringLiteral("Showing the first %1 errors.").arg(result_->errors.size());
}

Task<void> CustomerImportController::pickFileTask() {
  if (importing_) co_return;
  QPointer<CustomerImportController> self(this);
  std::optional<QString> path;
  try {
    Task<std::optional<QString>> asked =
        picker().openFile({QStringLiteral("Choose a customer sheet"), {QStringLiteral("xlsx"), QStringLiteral("csv")}});
    path = co_await asked;
  } catch (const TaskAbandoned&) {
    // Abandonment is passed on, so that the catch-all below does not turn it into a message for
    // the user.
    throw;
  } catch (...) {
    if (self && open_) {
      message_ = QStringLiteral("Could not open the file picker. Try again.");
      emit changed();
    }
    co_return;
  }
  // An empty path means the picker was cancelled; the earlier file and result then stay as they
  // were.
  if (!self || !open_ || !path) co_return;
  filePath_ = *path;
  fileName_ = QFileInfo(*path).fileName();
  // canImport() is false while a result is held, so dropping it here is what allows the new file
  // to be sent.
  result_.reset();
  message_.clear();
  emit changed();
}

Task<void> CustomerImportController::importFileTask() {
  if (filePath_.isEmpty()) {
    message_ = QStringLiteral("Choose an Excel or CSV file first.");
    emit changed();
    co_return;
  }
  // A held result blocks a second upload of the same sheet, which would send its customers again;
  // picking a file lifts the block.
  if (importing_ || result_) co_return;
  importing_ = true;
  message_.clear();
  emit changed();
  QPointer<CustomerImportController> self(this);
  std::optional<CustomerImportResult> answer;
  QString failure;
  try {
    Task<CustomerImportResult> upload = services_.api<BillingStores>().customers().importCustomers(filePath_);
    answer = co_await upload;
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    failure = customers::failureMessage(std::current_exception(), QStringLiteral("Unable to import customers. Try again."));
  }
  if (!self || !open_) co_return;
  if (!answer) {
    message_ = failure;
    importing_ = false;
    emit changed();
    co_return;
  }
  // The result is announced before the follow-up action runs, so the counts show at once, while
  // importing_ stays true until the action ends.
  result_ = answer;
  emit changed();
  if (answer->success > 0 && afterImport_) {
    // A local copy, because close() empties afterImport_ and may do so while the action is
    // suspended; the callable has to outlive its own run.
    const std::function<Task<void>()> action = afterImport_;
    bool refreshed = true;
    try {
      Task<void> run = action();
      co_await run;
    } catch (const TaskAbandoned&) {
      throw;
    } catch (...) {
      // A failed follow-up does not undo the import: the result stays, and the user is only told
      // to refresh.
      refreshed = false;
    }
    if (!self || !open_) co_return;
    if (!refreshed) message_ = QStringLiteral("Customers imported. Refresh the list to see them.");
  }
  importing_ = false;
  emit changed();
}

bool CustomerImportController::writeSample(const QString& path) {
  lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
  if (!book) return false;
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Customers");
  lxw_format* bold = workbook_add_format(book);
  format_set_bold(bold);
  const QStringList headers = sampleHeaders();
  for (int c = 0; c < headers.size(); ++c) {
    worksheet_write_string(sheet, 0, lxw_col_t(c), headers[c].toUtf8().constData(), bold);
    worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), 22, nullptr);
  }
  const QList<QStringList> examples = {
      {"Amina Rahman", "CUST-001", "Building 12, Main Street", "+971 50 123 4567", "amina@example.com", "", "individual", "0"},
      {"Blue Harbour Trading", "CUST-002", "Office 4, Port Road", "+971 4 555 0101", "accounts@example.com",
       "100234567800003", "business", "250.00"},
      {"Omar Haddad", "", "", "+971 55 987 6543", "", "", "individual", ""},
  };
  // Row 0 holds the headers, so example r goes to row r + 1. Each example lists its cells in the
  // order of sampleHeaders(), with empty strings keeping the later columns in place.
  for (int r = 0; r < examples.size(); ++r)
    for (int c = 0; c < examples[r].size(); ++c)
      worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), examples[r][c].toUtf8().constData(), nullptr);
  // libxlsxwriter writes the file on closing and frees the workbook with it, so an unwritable path
  // shows up here, and book, sheet and bold must not be used afterwards.
  return workbook_close(book) == LXW_NO_ERROR;
}

Task<void> CustomerImportController::downloadSampleTask() {
  if (savingSample_) co_return;
  savingSample_ = true;
  emit changed();
  QPointer<CustomerImportController> self(this);
  bool saved = false;
  // Kept apart from saved, so that closing the picker without a choice shows no error.
  bool cancelled = false;
  try {
    Task<std::optional<QString>> asked = picker().saveFile(
        {QStringLiteral("Save customer import sample"), QStringLiteral("customer_import_sample.xlsx"), QStringLiteral("xlsx")});
    const std::optional<QString> chosen = co_await asked;
    if (!chosen) {
      cancelled = true;
    } else {
      QString path = *chosen;
      if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) path += QStringLiteral(".xlsx");
      // writeSample() is static and the path is a local, so this step needs no member even if the
      // controller went away during the wait.
      saved = writeSample(path);
    }
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    saved = false;
  }
  if (!self || !open_) co_return;
  savingSample_ = false;
  if (saved) {
    message_.clear();
    emit sampleSaved();
  } else if (!cancelled) {
    message_ = QStringLiteral("Could not save the sample Excel. Try again.");
  }
  emit changed();
}

}  // namespace rv
