#pragma once
// The product barcode dialog: one product's barcode drawn large, printed on
// the receipt printer as a label or saved as a PNG file; and the opener the
// generator page and the product editor call, which refuses a blank barcode
// or one Code 128 cannot carry before any dialog opens.
//
// Saving and printing exclude each other: while one runs, the dialog's three
// buttons are disabled and a second press is ignored, so two quick presses of
// Print send one job. A label can be out before a person's double press has
// ended, so a press of Print within a double-click's time of the press taken
// before it (by the services' clock) is that same press, and is ignored too.
#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>

#include <memory>

#include "services/app_services.h"
#include "services/barcode_label_dialogs.h"
#include "services/file_picker.h"
#include "utils/task.h"

namespace rv {

// The proposed file name: runs of characters other than ASCII letters, digits,
// "_" and "-" made one "_", "_" trimmed from both ends, at most 80 characters,
// "barcode" when nothing is left, then ".png".
QString barcodePngFileName(const QString& productName);
// The path with ".png" appended unless it ends so in any letter case.
QString withPngExtension(const QString& path);

// The barcode item (a painted view item) drawn at 4 device pixels per logical
// pixel, as PNG bytes. Raises ClientError "Barcode preview is not ready" when
// the item is not on screen, "Unable to create barcode PNG" when nothing is encoded.
QByteArray captureBarcodePng(QQuickItem* image);

// For views: `ProductBarcodeOpener { services: Services }.open(barcode, name)`.
class ProductBarcodeOpener : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY servicesChanged)
 public:
  using QObject::QObject;
  AppServices* services() const { return services_; }
  void setServices(AppServices* s) {
    services_ = s;
    emit servicesChanged();
  }
  Q_INVOKABLE void open(const QString& barcode, const QString& productName);

 signals:
  void servicesChanged();

 private:
  Task<void> openTask(QString barcode, QString productName);
  QPointer<AppServices> services_;
};

class ProductBarcodeDialogController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  // The drawn barcode the PNG and the printed label are made from.
  Q_PROPERTY(QQuickItem* image READ image WRITE setImage NOTIFY changed)
  Q_PROPERTY(QString productName READ productName WRITE setProductName NOTIFY changed)
  Q_PROPERTY(bool saving READ saving NOTIFY changed)
  Q_PROPERTY(bool printing READ printing NOTIFY changed)
 public:
  using QObject::QObject;
  AppServices* services() const { return services_; }
  void setServices(AppServices* s) {
    services_ = s;
    emit changed();
  }
  QQuickItem* image() const { return image_; }
  void setImage(QQuickItem* item) {
    image_ = item;
    emit changed();
  }
  QString productName() const { return productName_; }
  void setProductName(const QString& name) {
    productName_ = name;
    emit changed();
  }
  bool saving() const { return saving_; }
  bool printing() const { return printing_; }

  Q_INVOKABLE void downloadPng();
  Q_INVOKABLE void print();
  Task<void> saveTask();
  Task<void> printTask();

 signals:
  void changed();

 private:
  FilePicker& files();
  QPointer<AppServices> services_;
  QPointer<QQuickItem> image_;
  QString productName_;
  bool saving_ = false;
  bool printing_ = false;
  QDateTime printPressedAt_;  // the last press of Print that was taken
  ScreenFilePicker picker_;
};

}  // namespace rv
