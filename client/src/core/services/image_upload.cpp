/*
 * Takes an image from the file picker to its public address. Picking reads the file within the
 * size limit, shrinks it on a worker thread and wraps the result with a type detected from its
 * content. Uploading then has two steps: the server is told the type and size and answers with two
 * addresses, and the bytes are PUT to the first while the second is returned to the caller.
 * Failures are raised as ImageUploadException with a text fit for showing; a cancelled pick gives
 * none instead.
 */
#include "services/image_upload.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHostAddress>
#include <QImage>
#include <QImageReader>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include "services/pos_server_service.h"
#include "utils/background_parse.h"

namespace rv {

namespace {

const QString kTooLarge = QStringLiteral("Choose an image up to 10 MB.");
const QString kWrongType = QStringLiteral("Choose a JPEG, PNG, WebP, or GIF image.");
const QString kPrepareAgain = QStringLiteral("Unable to prepare upload. Try again.");
const QString kPrepareConnection = QStringLiteral("Unable to prepare upload. Check your connection and try again.");
const QString kUploadFailed = QStringLiteral("Upload failed. Check your connection and try again.");

OpenFileRequest imageRequest() {
  return {QStringLiteral("Choose image"),
          {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp"), QStringLiteral("gif")}};
}

QString preparePath(ImageUploadTarget target) {
  return target == ImageUploadTarget::product ? QStringLiteral("products/image-upload")
                                              : QStringLiteral("categories/image-upload");
}

// The announced type and size come from the same image that is later PUT, so both steps describe
// the same bytes.
QJsonObject prepareBody(const UploadImage& image) {
  return {{QStringLiteral("contentType"), image.contentType()}, {QStringLiteral("size"), qint64(image.bytes().size())}};
}

}  // namespace

// Judges by the leading bytes, so a wrong file extension does not matter. RIFF is a container
// shared with other formats such as WAV, hence the second look at bytes 8 to 11 for "WEBP".
std::optional<QString> UploadImage::detectType(const QByteArray& b) {
  if (b.startsWith("\xFF\xD8\xFF")) return QStringLiteral("image/jpeg");
  if (b.startsWith("\x89PNG\r\n\x1A\n")) return QStringLiteral("image/png");
  if (b.startsWith("GIF87a") || b.startsWith("GIF89a")) return QStringLiteral("image/gif");
  if (b.size() >= 12 && b.startsWith("RIFF") && b.mid(8, 4) == "WEBP") return QStringLiteral("image/webp");
  return std::nullopt;
}

// The type is tested before the size, so empty input is reported as a wrong type.
UploadImage UploadImage::fromBytes(QByteArray bytes) {
  const std::optional<QString> type = detectType(bytes);
  if (!type) throw ImageUploadException(kWrongType);
  if (bytes.size() < 1 || bytes.size() > kMaxBytes) throw ImageUploadException(kTooLarge);
  return UploadImage(std::move(bytes), *type);
}

// Gives back the input itself whenever there is nothing to shrink or a step fails, so a caller
// gets usable bytes without handling errors. GIFs are left alone because reading one frame would
// lose the animation.
QByteArray shrinkImageBytes(const QByteArray& input) {
  if (input.size() >= 6 && input.startsWith("GIF")) return input;
  QBuffer buffer;
  buffer.setData(input);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);  // the orientation recorded in the metadata
  const QImage image = reader.read();
  // The width is measured after the orientation was applied, so a rotated photo is judged as it is
  // seen. Images within the limit keep their original bytes and lose no quality to a second
  // encoding.
  if (image.isNull() || image.width() <= UploadImage::kMaxWidth) return input;
  const QImage resized = image.scaledToWidth(UploadImage::kMaxWidth, Qt::SmoothTransformation);
  QByteArray out;
  QBuffer target(&out);
  target.open(QIODevice::WriteOnly);
  // PNG input stays PNG, and transparency forces PNG because JPEG cannot hold it. An opaque WebP
  // therefore comes out as JPEG.
  const bool png = (input.size() >= 8 && input.startsWith("\x89PN")) || resized.hasAlphaChannel();
  if (!resized.save(&target, png ? "PNG" : "JPEG")) return input;
  return out;
}

Task<std::optional<UploadImage>> UploadImage::pick(FilePicker& files) {
  const std::optional<QString> path = co_await files.openFile(imageRequest());
  if (!path || path->isEmpty()) co_return std::nullopt;
  // Checked before opening, so an oversized file is refused without being read into memory.
  const qint64 size = QFileInfo(*path).size();
  if (size < 1 || size > kMaxBytes) throw ImageUploadException(kTooLarge);
  QFile file(*path);
  if (!file.open(QIODevice::ReadOnly)) throw ImageUploadException(QStringLiteral("Unable to read this image. Choose it again."));
  QByteArray bytes;
  while (!file.atEnd()) {
    const QByteArray chunk = file.read(65536);
    if (chunk.isEmpty()) break;
    // Counted again while reading, since the file may have grown after its size was taken.
    if (bytes.size() + chunk.size() > kMaxBytes) throw ImageUploadException(kTooLarge);
    bytes += chunk;
  }
  file.close();
  QByteArray shrunk = bytes;
  // The closure stays out of the awaited expression (the compiler rule in utils/task.h).
  QFuture<QByteArray> shrinking = QtConcurrent::run([bytes] { return shrinkImageBytes(bytes); });
  try {
    shrunk = co_await detail::awaitFuture(shrinking);
  } catch (...) {
    // Shrinking is optional: when the worker fails, the original bytes go on.
    shrunk = bytes;
  }
  // Type and size are determined on the final bytes, because shrinking can change both.
  co_return fromBytes(shrunk);
}

bool ImageUploadService::acceptable(const QUrl& url) const {
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() == u"https") return true;
  return allowPlainLoopback && url.scheme() == u"http" && QHostAddress(url.host()).isLoopback();
}

Task<QString> ImageUploadService::upload(UploadImage image, ImageUploadTarget target) {
  const Answer answer = co_await transport_.post(preparePath(target), prepareBody(image));
  QJsonObject o;
  if (answer && answer->isObject()) o = answer->toObject();
  // A missing or non-object answer leaves `o` empty and fails here too. The server's own message
  // is preferred, given either as a string or as an object with "message"; otherwise the
  // connection text is used.
  if (!(o.value(u"success") == QJsonValue(true) && o.value(u"data").isObject())) {
    const QJsonValue error = o.value(u"error");
    if (error.isString()) throw ImageUploadException(error.toString());
    if (error.isObject() && error.toObject().value(u"message").isString())
      throw ImageUploadException(error.toObject().value(u"message").toString());
    throw ImageUploadException(kPrepareConnection);
  }
  const QJsonObject data = o.value(u"data").toObject();
  const QUrl uploadUrl(data.value(u"uploadUrl").toString(), QUrl::StrictMode);
  const QUrl publicUrl(data.value(u"publicUrl").toString(), QUrl::StrictMode);
  // Both addresses are checked before any image bytes are sent. A missing one parses as an empty,
  // invalid URL and is refused here.
  if (!acceptable(uploadUrl) || !acceptable(publicUrl)) throw ImageUploadException(kPrepareAgain);

  // Lives in the coroutine's frame, so it outlasts the wait for the reply below.
  QNetworkAccessManager network;
  QNetworkRequest request(uploadUrl);
  request.setHeader(QNetworkRequest::ContentTypeHeader, image.contentType());
  request.setTransferTimeout(putTimeoutMs);
  QPointer<QNetworkReply> reply = network.put(request, image.bytes());
  co_await untilSignal(reply.data(), &QNetworkReply::finished, reply->isFinished());
  // Without an HTTP response, as after a timeout or a lost connection, the attribute is empty and
  // reads as 0, which the range check below treats as a failed upload.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  reply->deleteLater();
  if (status < 200 || status > 299) throw ImageUploadException(kUploadFailed);
  co_return publicUrl.toString(QUrl::FullyEncoded);
}

}  // namespace rv
