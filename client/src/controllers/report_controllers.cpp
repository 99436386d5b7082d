/*
 * Runs three controls: exporting a printable report, showing and printing a shift's summary, and
 * uploading an image for a form. The shift controller builds its printable report whenever the
 * shift or the services are set and hands it to the download controller it owns. Export and print
 * exclude each other: an export reports itself through busyChanged, and a print marks the
 * downloads busy. Each long action sets its flag before the first wait and clears it when done, so
 * a second call meanwhile returns at once.
 */
#include "controllers/report_controllers.h"

#include <QUrl>

#include "utils/debug_log.h"
#include "utils/errors.h"
#include "utils/money.h"

namespace rv {

// ---- download buttons ----

QVariantMap ReportDownloadController::reportView() const {
  QVariantList sections;
  for (const PrintableReportSection& s : report_.sections) {
    QVariantList rows;
    for (const PrintableReportRow& r : s.rows) {
      // Either stock figure makes a row an inventory row, and the one not known reads Unavailable.
      // Other rows carry that text in both stock fields too, so a view must look at inventory
      // first.
      const bool inventory = r.openingStock || r.closingStock;
      rows.append(QVariantMap{{QStringLiteral("label"), r.label},
                              {QStringLiteral("value"), r.value},
                              {QStringLiteral("emphasis"), r.emphasis},
                              {QStringLiteral("inventory"), inventory},
                              {QStringLiteral("openingStock"), r.openingStock.value_or(QStringLiteral("Unavailable"))},
                              {QStringLiteral("closingStock"), r.closingStock.value_or(QStringLiteral("Unavailable"))},
                              {QStringLiteral("lowStock"), r.lowStock}});
    }
    sections.append(QVariantMap{{QStringLiteral("title"), s.title},
                                {QStringLiteral("note"), s.note.value_or(QString()).trimmed()},
                                {QStringLiteral("rows"), rows}});
  }
  QStringList pills;
  for (const QString& line : report_.headerLines)
    if (!line.trimmed().isEmpty()) pills << line;
  return {{QStringLiteral("title"), report_.title},
          {QStringLiteral("subtitle"), report_.subtitle},
          {QStringLiteral("headerLines"), pills},
          {QStringLiteral("sections"), sections}};
}

QString ReportDownloadController::exporting() const {
  if (!exporting_) return {};
  return *exporting_ == ReportExportFormat::pdf ? QStringLiteral("pdf") : QStringLiteral("excel");
}

Task<void> ReportDownloadController::downloadTask(ReportExportFormat format) {
  // busy_ means the owner is printing, exporting_ that an export already runs; either one turns
  // this call away.
  if (!services_ || busy_ || exporting_) co_return;
  exporting_ = format;
  emit changed();
  emit busyChanged(true);
  const QString label = reportFormatLabel(format);
  try {
    Task<std::optional<QString>> saving = services_->api<ReportExportService>().download(report_, format);
    const std::optional<QString> path = co_await saving;
    // Without a path there is no file to name, so no notice appears and the export just ends.
    if (path) services_->ui().snack(label + QStringLiteral(" report saved to ") + *path, QColor(QStringLiteral("#388E3C")));
  } catch (const TaskAbandoned&) {
    // Rethrown ahead of the general handler, so an abandoned task is not reported to the user as a
    // failed export.
    throw;
  } catch (const std::exception& e) {
    DebugLog::write(QStringLiteral("Report export failed: ") + QString::fromUtf8(e.what()));
    services_->ui().snackError(QStringLiteral("Unable to save ") + label + QStringLiteral(" report. Try again."));
  }
  exporting_.reset();
  emit changed();
  emit busyChanged(false);
}

// ---- shift summary ----

ShiftSummaryController::ShiftSummaryController(QObject* parent) : QObject(parent) {
  // Mirrors the export state, which printTask checks. setBusy does not emit busyChanged, so a
  // print does not show up here as an export.
  connect(&downloads_, &ReportDownloadController::busyChanged, this, [this](bool busy) {
    exporting_ = busy;
    emit changed();
  });
}

void ShiftSummaryController::setServices(AppServices* s) {
  services_ = s;
  downloads_.setServices(s);
  // The amounts depend on the services' currency multiplier, so the report is rebuilt once
  // services_ is set.
  setShiftModel(shift_);
}

void ShiftSummaryController::setShift(const QVariant& v) {
  if (v.canConvert<ShiftModel>()) setShiftModel(v.value<ShiftModel>());
}

void ShiftSummaryController::setShiftModel(ShiftModel s) {
  shift_ = std::move(s);
  downloads_.setReport(buildShiftReport(shift_, multiplier()));
  emit changed();
}

qint64 ShiftSummaryController::multiplier() const {
  // Without services an amount is taken to have two decimals: 1250 stands for 12.50.
  return services_ ? services_->settings().currencyMultiplier() : 100;
}

QString ShiftSummaryController::differenceWord(qint64 difference) {
  if (difference == 0) return QStringLiteral("Balanced");
  return difference > 0 ? QStringLiteral("Over") : QStringLiteral("Short");
}

QColor ShiftSummaryController::differenceColor(qint64 difference) {
  if (difference == 0) return QColor(QStringLiteral("#388E3C"));
  return difference > 0 ? QColor(QStringLiteral("#1976D2")) : QColor(QStringLiteral("#D32F2F"));
}

namespace {
QVariantMap summaryRow(const QString& label, const QString& value, bool emphasis, const QColor& color = QColor()) {
  return {{QStringLiteral("label"), label},
          {QStringLiteral("value"), value},
          {QStringLiteral("emphasis"), emphasis},
          {QStringLiteral("color"), color.isValid() ? color.name() : QString()}};
}
}  // namespace

QVariantList ShiftSummaryController::metaRows() const {
  QVariantList rows;
  // Staff, opening and closing rows appear only when known, so the list can be empty.
  const QString name = shift_.staffName.value_or(QString());
  if (!name.isEmpty()) rows.append(summaryRow(QStringLiteral("Staff"), name, false));
  if (shift_.openedAt) rows.append(summaryRow(QStringLiteral("Opened"), reportDateTime(*shift_.openedAt), false));
  if (shift_.closedAt) rows.append(summaryRow(QStringLiteral("Closed"), reportDateTime(*shift_.closedAt), false));
  return rows;
}

QVariantList ShiftSummaryController::cashRows() const {
  const qint64 m = multiplier();
  // Amount and word share one value, joined by a middle dot, and the row's colour comes from the
  // same raw difference.
  const QString difference = toDisplayPrice(shift_.difference, m) + QStringLiteral(" \u00B7 ") +
                             differenceWord(shift_.difference);
  return {summaryRow(QStringLiteral("Opening Cash"), toDisplayPrice(shift_.openingCash, m), false),
          summaryRow(QStringLiteral("Cash In"), toDisplayPrice(shift_.displayCashIn(), m), false),
          summaryRow(QStringLiteral("Cash Out"), toDisplayPrice(shift_.displayCashOut(), m), false),
          summaryRow(QStringLiteral("Expected Cash"), toDisplayPrice(shift_.expectedCash, m), true),
          summaryRow(QStringLiteral("Counted Cash"), toDisplayPrice(shift_.closingCash, m), true),
          summaryRow(QStringLiteral("Difference"), difference, true, differenceColor(shift_.difference))};
}

QVariantList ShiftSummaryController::salesRows() const {
  const qint64 m = multiplier();
  return {summaryRow(QStringLiteral("Total Sales"), toDisplayPrice(shift_.totalSales, m), true),
          summaryRow(QStringLiteral("Card Payments"), toDisplayPrice(shift_.totalCardPayments, m), false),
          summaryRow(QStringLiteral("Refunds"), toDisplayPrice(shift_.totalRefunds, m), false),
          summaryRow(QStringLiteral("Expenses"), toDisplayPrice(shift_.totalExpenses, m), false)};
}

Task<void> ShiftSummaryController::printTask() {
  if (!services_ || printing_ || exporting_) co_return;
  printing_ = true;
  // Blocks exports for the length of the print; cleared again below on success and on failure.
  downloads_.setBusy(true);
  emit changed();
  try {
    Task<void> printing = services_->api<ReportPrinting>().printReport(buildShiftReport(shift_, multiplier()));
    co_await printing;
    services_->ui().snack(QStringLiteral("Shift report sent to printer"), QColor(QStringLiteral("#388E3C")));
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    services_->ui().snackError(QStringLiteral("Printing failed: ") + failureText(std::current_exception()));
  }
  printing_ = false;
  downloads_.setBusy(false);
  emit changed();
}

// ---- image upload field ----

bool isLoadableImageAddress(const QString& address) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// Anything that may not be loaded previews as nothing, while the typed text stays in address_.
QString ImageUploadFieldController::previewAddress() const {
  return isLoadableImageAddress(address_) ? address_.trimmed() : QString();
}

void ImageUploadFieldController::editAddress(const QString& text) {
  // The same text coming back, say from a view bound to the address, must not wipe the state of a
  // finished upload.
  if (text == address_) return;
  address_ = text;
  error_.reset();
  uploaded_ = false;
  lastImage_.reset();
  emit addressChanged();
  emit changed();
}

void ImageUploadFieldController::setAddressFromForm(const QString& text) {
  if (text == address_) return;
  // Error, upload state and last image stay, so a failed upload can still be retried after the
  // form sets a new address.
  address_ = text;
  emit addressChanged();
}

QString ImageUploadFieldController::statusText() const {
  // The running upload comes first, then an error, then success; the file hint is what remains.
  if (uploading_) return QStringLiteral("Uploading image\u2026 You can keep editing.");
  if (error_) return *error_;
  if (uploaded_) return QStringLiteral("Image uploaded. Save changes to apply it.");
  return QStringLiteral("JPEG, PNG, WebP, or GIF \u00B7 Up to 10 MB");
}

Task<void> ImageUploadFieldController::uploadTask(bool retry) {
  if (uploading_ || !services_) co_return;
  const QString before = address_;
  uploading_ = true;
  error_.reset();
  uploaded_ = false;
  emit changed();
  emit uploadingChanged(true);
  try {
    // A retry sends the image picked last without asking again. If there is none, or the picker
    // returns nothing, the upload is skipped.
    std::optional<UploadImage> image = lastImage_;
    if (!retry) {
      Task<std::optional<UploadImage>> picking = services_->api<ImageUploadService>().pick();
      image = co_await picking;
    }
    if (image) {
      // Remembered before the upload starts, because canRetry needs both an error and this image.
      lastImage_ = image;
      Task<QString> uploading = services_->api<ImageUploadService>().upload(*image, target_);
      const QString url = co_await uploading;
      // An address changed meanwhile by the form wins; the upload's address is dropped.
      if (address_ == before) {
        // Both are set before the signal, so a listener that writes the address back meets the
        // early return in editAddress.
        address_ = url;
        uploaded_ = true;
        emit addressChanged();
      }
    }
  } catch (const TaskAbandoned&) {
    throw;
  } catch (const ImageUploadException& e) {
    error_ = e.message();
  } catch (...) {
    error_ = QStringLiteral("Unable to upload image. Check your connection and try again.");
  }
  uploading_ = false;
  emit changed();
  emit uploadingChanged(false);
}

}  // namespace rv
