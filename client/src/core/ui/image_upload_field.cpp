/*
 * Uploads a picked image and puts the address it gets into the field. The picked image is kept in
 * lastImage_, which feeds the preview and lets a retry skip the picker. The status line and the
 * preview are derived from the uploading, uploaded and error state, so each change of it is
 * followed by changed().
 */
#include "ui/image_upload_field.h"

#include <QUrl>

#include "utils/errors.h"

namespace rv {

void ImageUploadFieldController::setAddress(const QString& a) {
  if (address_ == a) return;
  address_ = a;
  emit changed();
}

// Typing an address ends the previous upload's story: its message, its preview and its retry all
// go.
void ImageUploadFieldController::editAddress(const QString& text) {
  address_ = text;
  error_.clear();
  uploaded_ = false;
  lastImage_.reset();
  emit changed();
}

QString ImageUploadFieldController::statusLine() const {
  if (uploading_) return QString::fromUtf8("Uploading image\u2026 You can keep editing.");
  if (!error_.isEmpty()) return error_;
  if (uploaded_) return QStringLiteral("Image uploaded. Save changes to apply it.");
  return QString::fromUtf8("JPEG, PNG, WebP, or GIF \u00B7 Up to 10 MB");
}

QString ImageUploadFieldController::previewSource() const {
  if (lastImage_ && (uploading_ || uploaded_))
    return QStringLiteral("data:") + lastImage_->contentType() + QStringLiteral(";base64,") +
           QString::fromLatin1(lastImage_->bytes().toBase64());
  // Pictures load only from https addresses.
  const QUrl url(address_.trimmed(), QUrl::StrictMode);
  if (url.isValid() && url.scheme() == u"https" && !url.host().isEmpty()) return url.toString();
  return {};
}

FilePicker& ImageUploadFieldController::picker() {
  return dialogPicker_.in(*services_);
}

Task<void> ImageUploadFieldController::uploadTask(bool retry) {
  if (!services_ || uploading_) co_return;
  if (retry && !lastImage_) co_return;
  const QString before = address_;
  uploading_ = true;
  error_.clear();
  uploaded_ = false;
  emit changed();
  emit uploadingChanged(true);
  try {
    // A copy, so editAddress() may reset lastImage_ during the upload without touching the image
    // being sent.
    std::optional<UploadImage> image = lastImage_;
    if (!retry) image = co_await UploadImage::pick(picker());
    if (image) {
      // Stored before the upload starts, so a failed one can be retried. A cancelled picker gives
      // no image and leaves the earlier one in place.
      lastImage_ = image;
      emit changed();
      // The program's service, or the one a test put among the services.
      ImageUploadService* given = services_->find<ImageUploadService>();
      ImageUploadService own(services_->transport());
      ImageUploadService& service = given ? *given : own;
      const QString uploadedAddress = co_await service.upload(*image, target_);
      // An address changed meanwhile (the form reset it) wins; the upload's answer is dropped.
      if (address_ == before) {
        address_ = uploadedAddress;
        uploaded_ = true;
      }
    }
  } catch (const TaskAbandoned&) {
    // Caught ahead of the catch-all, which would show an abandoned task as a failed upload.
    throw;
  } catch (const ImageUploadException& e) {
    error_ = e.message();
  } catch (...) {
    error_ = QString::fromUtf8(kGenericFailure);
  }
  uploading_ = false;
  emit changed();
  emit uploadingChanged(false);
}

}  // namespace rv
