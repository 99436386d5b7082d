#pragma once
// Product and category pictures: picked, checked and shrunk here, then sent
// straight to the cloud file store at an address the local server signs.
// Only https addresses are used for the upload and the public image.
#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

#include "services/file_picker.h"
#include "posapi/transport.h"
#include "utils/errors.h"
#include "utils/task.h"

class QNetworkAccessManager;

namespace rv {

class ImageUploadException : public ClientError {
 public:
  using ClientError::ClientError;
};

enum class ImageUploadTarget { product, category };

class UploadImage {
 public:
  static constexpr qint64 kMaxBytes = 10485760;
  static constexpr int kMaxWidth = 1000;
  // Detects the type and checks the size; raises ImageUploadException.
  static UploadImage fromBytes(QByteArray bytes);
  // The picture the person picks, shrunk; none when nothing was picked.
  static Task<std::optional<UploadImage>> pick(FilePicker& files);
  // "image/jpeg", "image/png", "image/gif", "image/webp", or none.
  static std::optional<QString> detectType(const QByteArray& bytes);

  const QByteArray& bytes() const { return bytes_; }
  const QString& contentType() const { return contentType_; }

 private:
  UploadImage(QByteArray b, QString t) : bytes_(std::move(b)), contentType_(std::move(t)) {}
  QByteArray bytes_;
  QString contentType_;
};

// Upright and at most 1000 pixels wide; GIFs, small and undecodable pictures unchanged.
QByteArray shrinkImageBytes(const QByteArray& input);

class ImageUploadService {
 public:
  explicit ImageUploadService(Transport& transport) : transport_(transport) {}
  // The public address of the stored picture; raises ImageUploadException.
  Task<QString> upload(UploadImage image, ImageUploadTarget target);

  int putTimeoutMs = 120000;
  // Tests serve the store from a plain loopback server; the product never sets this.
  bool allowPlainLoopback = false;

 private:
  bool acceptable(const QUrl& url) const;
  Transport& transport_;
};

}  // namespace rv
