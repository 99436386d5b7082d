// Picture upload: type detection, size limits, shrinking, and the signed upload
// against a fake transport and a fake file store on loopback.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "fake_http_server.h"
#include "fake_transport.h"
#include "services/image_upload.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace {

// Takes a picture from the file picker to the file store: UploadImage::pick reads and checks the
// chosen file and shrinks it if needed, then ImageUploadService asks the API for an upload address
// and sends the bytes there. The pictures are encoded in memory by Qt, so their format, width and
// transparency are known exactly. Refusals arrive as ImageUploadException, and the tests compare
// the message text a person would see. In the upload test the API is a scripted transport, while
// the store is a real HTTP server on loopback.
QByteArray encodedImage(int width, int height, const char* format, bool alpha = false) {
  QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  image.fill(alpha ? QColor(10, 120, 60, 128) : QColor(10, 120, 60));
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  image.save(&b, format);
  return out;
}

// Answers at once with whatever path holds; an unset path stands for a person who closed the
// dialog without choosing.
class ImagePicker : public FilePicker {
 public:
  std::optional<QString> path;
  Task<std::optional<QString>> saveFile(SaveFileRequest) override { return Task<std::optional<QString>>::Ready(path); }
  Task<std::optional<QString>> openFile(OpenFileRequest) override { return Task<std::optional<QString>>::Ready(path); }
};

// Only the upload's own exception is turned into text. Any other exception passes through and
// fails the test, and a pick that succeeds gives an empty string, which matches none of the
// expected messages.
QString imagePickError(ImagePicker& picker) {
  try {
    await(UploadImage::pick(picker));
  } catch (const ImageUploadException& e) {
    return e.message();
  }
  return {};
}

}  // namespace

TEST(ImageUpload, TypesComeFromTheBytes) {
  struct Case {
    QByteArray bytes;
    std::optional<QString> type;
  };
  // The explicit lengths matter for the RIFF rows: built from a plain literal, the array would end
  // at the first zero byte and lose the WEBP mark that follows the four size bytes. RIFF alone is
  // not enough, since other formats share that container, so WEBX gives no type.
  for (const Case& c : std::vector<Case>{{QByteArray("\xFF\xD8\xFF\xE0", 4), "image/jpeg"},
                                         {QByteArray("\x89PNG\r\n\x1A\n....", 12), "image/png"},
                                         {"GIF87a....", "image/gif"},
                                         {"GIF89a....", "image/gif"},
                                         {QByteArray("RIFF\0\0\0\0WEBPVP8 ", 16), "image/webp"},
                                         {QByteArray("RIFF\0\0\0\0WEBX", 12), std::nullopt},
                                         {"RIFF", std::nullopt},
                                         {"<svg/>", std::nullopt}})
    EXPECT_EQ(UploadImage::detectType(c.bytes), c.type) << c.bytes.toHex().toStdString();
}

TEST(ImageUpload, PickingChecksSizeAndShrinksWidePictures) {
  QTemporaryDir dir;
  auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return dir.filePath(name);
  };
  ImagePicker picker;
  EXPECT_EQ(await(UploadImage::pick(picker)), std::nullopt) << "nothing picked";

  picker.path = write("empty.png", {});
  EXPECT_EQ(imagePickError(picker), "Choose an image up to 10 MB.");
  // Three signature bytes plus kMaxBytes - 2 make kMaxBytes + 1, one byte over the limit. The JPEG
  // signature keeps the type from being the reason for the refusal.
  picker.path = write("big.jpg", QByteArray("\xFF\xD8\xFF", 3) + QByteArray(UploadImage::kMaxBytes - 2, 'x'));
  EXPECT_EQ(imagePickError(picker), "Choose an image up to 10 MB.");
  picker.path = write("note.png", "not a picture");
  EXPECT_EQ(imagePickError(picker), "Choose a JPEG, PNG, WebP, or GIF image.");

  // A PNG named .jpg is a PNG; a wide one comes out 1000 pixels wide.
  picker.path = write("photo.jpg", encodedImage(2000, 500, "PNG"));
  const auto wide = await(UploadImage::pick(picker));
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(wide->contentType(), "image/png");
  // Halving the width from 2000 to 1000 halves the height from 500 to 250, so the proportions are
  // kept.
  EXPECT_EQ(QImage::fromData(wide->bytes()).size(), QSize(1000, 250));

  // A JPEG of 800 pixels and a wide GIF are sent unchanged.
  const QByteArray narrow = encodedImage(800, 600, "JPEG");
  picker.path = write("narrow.jpg", narrow);
  // Equal bytes, not just equal dimensions: encoding a JPEG again would change the bytes and could
  // lose quality.
  EXPECT_EQ(await(UploadImage::pick(picker))->bytes(), narrow);
  const QByteArray gif = QByteArray("GIF89a") + QByteArray(100, '\0');
  EXPECT_EQ(shrinkImageBytes(gif), gif);
  // A wide JPEG stays JPEG, 1000 pixels wide; a wide PNG with transparency stays PNG.
  const QByteArray wideJpeg = shrinkImageBytes(encodedImage(1600, 400, "JPEG"));
  EXPECT_EQ(UploadImage::detectType(wideJpeg), "image/jpeg");
  EXPECT_EQ(QImage::fromData(wideJpeg).width(), 1000);
  const QByteArray widePng = shrinkImageBytes(encodedImage(1600, 400, "PNG", true));
  EXPECT_EQ(UploadImage::detectType(widePng), "image/png");
  EXPECT_TRUE(QImage::fromData(widePng).hasAlphaChannel());
}

TEST(ImageUpload, UploadThroughASignedAddress) {
  // The store's handler captures these three by reference, so they are declared before the server
  // and outlive it.
  QByteArray stored;
  QByteArray storedType;
  int storeStatus = 200;
  FakeHttpServer store([&](const FakeRequest& r) {
    stored = r.body;
    storedType = r.headers.value("content-type");
    return FakeResponse::json(storeStatus, "");
  });
  const UploadImage image = UploadImage::fromBytes(encodedImage(10, 10, "PNG"));
  auto prepared = [&](const QString& upload, const QString& pub) {
    return FakeReply::ok(QJsonObject{{"uploadUrl", upload}, {"publicUrl", pub}});
  };
  struct Case {
    const char* name;
    FakeReply reply;
    int storeStatus;
    QString result;  // the public address, or the message
  };
  const QString put = store.base() + "/bucket/a.png?sig=1";
  // The message tells which step failed: a bad or missing answer from the API is about preparing
  // the upload, a refusal by the store is about the upload itself. The loopback allowance covers
  // only the upload address on this machine; a plain public address or a plain remote upload
  // address is still refused. An error sent by the API is shown in its own words, whether it comes
  // as an object with a message or as bare text.
  const std::vector<Case> cases = {
      {"stored", prepared(put, "https://cdn.example.test/a.png"), 200, "https://cdn.example.test/a.png"},
      {"store refuses", prepared(put, "https://cdn.example.test/a.png"), 500, "Upload failed. Check your connection and try again."},
      {"plain public address", prepared(put, "http://cdn.example.test/a.png"), 200, "Unable to prepare upload. Try again."},
      {"plain remote upload address", prepared("http://store.example.test/a", "https://cdn.example.test/a.png"), 200,
       "Unable to prepare upload. Try again."},
      {"refused with a message", FakeReply::raw(503, QJsonObject{{"success", false}, {"error", QJsonObject{{"message", "Device session unavailable"}}}}),
       200, "Device session unavailable"},
      {"refused with a text", FakeReply::raw(400, QJsonObject{{"success", false}, {"error", "Image uploads are off"}}), 200,
       "Image uploads are off"},
      {"no answer", FakeReply::noAnswer(), 200, "Unable to prepare upload. Check your connection and try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTransport transport;
    transport.on("POST", "categories/image-upload", c.reply);
    ImageUploadService service(transport);
    service.allowPlainLoopback = true;  // the fake store speaks plain HTTP on loopback
    storeStatus = c.storeStatus;
    // Without this, bytes left by an earlier case could pass for an upload made by this one.
    stored.clear();
    QString result;
    try {
      result = await(service.upload(image, ImageUploadTarget::category));
    } catch (const ImageUploadException& e) {
      result = e.message();
    }
    EXPECT_EQ(result, c.result);
    // Checked in the refused cases too, because the request for an address goes out before
    // anything can be refused.
    const auto body = transport.lastBody("POST", "categories/image-upload");
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(body->toObject().value("contentType").toString(), "image/png");
    EXPECT_EQ(body->toObject().value("size").toInteger(), image.bytes().size());
    // The status alone does not single out the successful case: rows that fail before reaching the
    // store also carry 200, and for them nothing is stored.
    if (c.storeStatus == 200 && QString(c.name) == "stored") {
      EXPECT_EQ(stored, image.bytes());
      EXPECT_EQ(storedType, "image/png");
    }
  }
}
