#pragma once
// The state of the image field of a form: the picture's address (which the
// form saves with its record), an upload that picks a local picture, checks
// and shrinks it and sends it through the image upload service, and the
// status line. One upload at a time; an address typed while an upload runs
// wins over the upload's answer, and any edit forgets the picked picture.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

#include "services/app_services.h"
#include "services/file_picker.h"
#include "services/image_upload.h"
#include "utils/task.h"

namespace rv {

class ImageUploadFieldController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  // 0: a product's picture, 1: a category's.
  Q_PROPERTY(int target READ target WRITE setTarget NOTIFY changed)
  Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY changed)
  Q_PROPERTY(bool uploading READ uploading NOTIFY changed)
  Q_PROPERTY(bool uploaded READ uploaded NOTIFY changed)
  Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
  Q_PROPERTY(bool canRetry READ canRetry NOTIFY changed)
  Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
  // What the small preview shows: the picked picture (a data address) while it
  // is being or has been uploaded, else the typed https address, else empty.
  Q_PROPERTY(QString previewSource READ previewSource NOTIFY changed)
 public:
  static constexpr const char* kGenericFailure = "Unable to upload image. Check your connection and try again.";
  explicit ImageUploadFieldController(QObject* parent = nullptr) : QObject(parent) {}

  AppServices* services() const { return services_; }
  void setServices(AppServices* s) {
    services_ = s;
    emit changed();
  }
  int target() const { return int(target_); }
  void setTarget(int t) {
    target_ = t == 0 ? ImageUploadTarget::product : ImageUploadTarget::category;
    emit changed();
  }
  const QString& address() const { return address_; }
  // The form sets or resets the address (not an edit by the person).
  void setAddress(const QString& a);
  bool uploading() const { return uploading_; }
  bool uploaded() const { return uploaded_; }
  const QString& errorMessage() const { return error_; }
  bool canRetry() const { return !error_.isEmpty() && lastImage_.has_value(); }
  QString statusLine() const;
  QString previewSource() const;

  // The person typed in the address field.
  Q_INVOKABLE void editAddress(const QString& text);
  Q_INVOKABLE void upload() { uploadTask(false).detach(); }
  Q_INVOKABLE void retryUpload() { uploadTask(true).detach(); }
  Task<void> uploadTask(bool retry);

 signals:
  void changed();
  // True when an upload starts, false when it ends: the form holds back its save meanwhile.
  void uploadingChanged(bool uploading);

 private:
  FilePicker& picker();
  QPointer<AppServices> services_;
  ImageUploadTarget target_ = ImageUploadTarget::category;
  QString address_;
  bool uploading_ = false;
  bool uploaded_ = false;
  QString error_;
  std::optional<UploadImage> lastImage_;
  ScreenFilePicker dialogPicker_;
};

}  // namespace rv
