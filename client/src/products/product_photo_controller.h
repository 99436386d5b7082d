#pragma once
// The photo box of the product forms: a tap picks a picture, shows it under a
// spinner while it uploads, and puts the uploaded picture's link in the form.
// The link and the "upload running" flag belong to the form (its `imageUrl`
// and `uploading`); this keeps only the picked picture and the last failure.
//
// A link typed while an upload runs wins: the upload's link is then dropped.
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

class ProductPhotoController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  // The host form: a QObject with the properties `imageUrl` (text) and `uploading` (bool).
  Q_PROPERTY(QObject* form READ form WRITE setForm NOTIFY changed)
  Q_PROPERTY(bool uploading READ uploading NOTIFY changed)
  // The picked picture as a data address, empty when none is held.
  Q_PROPERTY(QString preview READ preview NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
 public:
  static constexpr const char* kGenericFailure = "Could not upload the photo. Check your connection and try again.";
  explicit ProductPhotoController(QObject* parent = nullptr) : QObject(parent) {}

  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  QObject* form() const { return form_; }
  void setForm(QObject* f);
  bool uploading() const { return uploading_; }
  QString preview() const;
  const QString& error() const { return error_; }

  Q_INVOKABLE void upload() { uploadTask().detach(); }
  Task<void> uploadTask();
  // The remove button: no link, no picture, no error.
  Q_INVOKABLE void remove();
  // The person typed in the link field: the picked picture and the error go.
  Q_INVOKABLE void linkEdited();

 signals:
  void changed();
  // An upload put its link in the form: the link field hides.
  void uploaded();

 private:
  FilePicker& picker();
  QString link() const;
  void setLink(const QString& link);
  void tellForm(bool uploading);

  QPointer<AppServices> services_;
  QPointer<QObject> form_;
  bool uploading_ = false;
  std::optional<UploadImage> preview_;
  QString error_;
  ScreenFilePicker dialogPicker_;
};

}  // namespace rv
