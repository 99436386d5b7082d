/*
 * Holds the picked picture as a preview, uploads it and writes the returned link into the host
 * form by property name. Both services_ and form_ are QPointers, so writes to a form that has gone
 * do nothing. Only uploadTask waits; remove and linkEdited may run meanwhile, so it compares the
 * link again before writing its own.
 */
#include "products/product_photo_controller.h"

#include <QVariant>

namespace rv {

void ProductPhotoController::setServices(AppServices* s) {
  services_ = s;
  emit changed();
}

void ProductPhotoController::setForm(QObject* f) {
  form_ = f;
  emit changed();
}

QString ProductPhotoController::preview() const {
  if (!preview_) return {};
  return QStringLiteral("data:") + preview_->contentType() + QStringLiteral(";base64,") +
         QString::fromLatin1(preview_->bytes().toBase64());
}

QString ProductPhotoController::link() const { return form_ ? form_->property("imageUrl").toString() : QString(); }

void ProductPhotoController::setLink(const QString& link) {
  if (form_) form_->setProperty("imageUrl", link);
}

void ProductPhotoController::tellForm(bool uploading) {
  if (form_) form_->setProperty("uploading", uploading);
}

FilePicker& ProductPhotoController::picker() {
  return dialogPicker_.in(*services_);
}

void ProductPhotoController::remove() {
  setLink(QString());
  preview_.reset();
  error_.clear();
  emit changed();
}

void ProductPhotoController::linkEdited() {
  // Typing calls this often; with nothing to clear, no change is announced.
  if (!preview_ && error_.isEmpty()) return;
  preview_.reset();
  error_.clear();
  emit changed();
}

Task<void> ProductPhotoController::uploadTask() {
  if (!services_ || uploading_) co_return;
  QPointer<ProductPhotoController> self(this);
  const QString before = link();
  uploading_ = true;
  error_.clear();
  emit changed();
  tellForm(true);
  try {
    Task<std::optional<UploadImage>> picking = UploadImage::pick(picker());
    std::optional<UploadImage> image = co_await picking;
    // A cancelled pick skips the upload and still reaches the reset at the end, with no error
    // shown.
    if (self && image) {
      preview_ = image;
      emit changed();
      // The program's service, or the one a test put among the services.
      ImageUploadService* given = services_->find<ImageUploadService>();
      // Kept in the coroutine's frame, so it outlives the wait for the upload when no shared
      // service is found.
      ImageUploadService own(services_->transport());
      ImageUploadService& service = given ? *given : own;
      Task<QString> sending = service.upload(*image, ImageUploadTarget::product);
      const QString uploadedLink = co_await sending;
      // A link changed meanwhile (typed, or the photo removed) wins over the upload's.
      if (self && link() == before) {
        setLink(uploadedLink);
        emit uploaded();
      }
    }
  } catch (const TaskAbandoned&) {
    throw;
  } catch (const ImageUploadException& e) {
    if (self) {
      // The picture goes too, so the box does not show a photo whose link never reached the form.
      preview_.reset();
      error_ = e.message();
    }
  } catch (...) {
    if (self) {
      preview_.reset();
      error_ = QString::fromUtf8(kGenericFailure);
    }
  }
  if (!self) co_return;
  // Success, cancel and failure all pass here, which frees the form; an abandoned task does not.
  uploading_ = false;
  emit changed();
  tellForm(false);
}

}  // namespace rv
