// The product forms' photo box, pressed as a person uses
// them, over a fake transport: a tap on the box picks a picture, shows it and
// puts the uploaded picture's link in the form; a cancelled pick, a file that
// is no picture and a refused upload each leave the link as it was; a link
// typed while the upload runs wins; the remove button clears the photo.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QQuickWindow>
#include <QTemporaryDir>

#include "db/main_db.h"
#include "services/file_picker.h"
#include "services/image_upload.h"
#include "fake_http_server.h"
#include "fake_transport.h"
#include "qml_scene.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace product_photo_views {

class ChosenFile : public FilePicker {
 public:
  std::optional<QString> path;
  Task<std::optional<QString>> saveFile(SaveFileRequest) override { return Task<std::optional<QString>>::Ready(path); }
  Task<std::optional<QString>> openFile(OpenFileRequest) override { return Task<std::optional<QString>>::Ready(path); }
};

QByteArray pngBytes(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(196, 120, 40));
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  image.save(&b, "PNG");
  return out;
}

// The identity block over a stand-in form holding the link and the "upload
// running" flag, which records every change of that flag.
const QByteArray kIdentityScene = R"(
  QtObject {
    id: form
    objectName: "form"
    property string imageUrl: ""
    // As the forms judge a link: only a full https link is a photo.
    property string imageError: imageUrl === "" || imageUrl.startsWith("https://") ? "" : "Enter a full link starting with https://"
    property string name: "Carrot Cake"
    property string nameError: ""
    property string categoryId: ""
    property string categoryName: ""
    property bool uploading: false
    property var busy: []
    onUploadingChanged: busy = busy.concat([uploading])
    function categoryMatches(search) { return [] }
  }
  ProductIdentityFields { x: 24; y: 24; width: 760; form: form }
)";

struct Rig {
  TempAppData data;
  FakeAppServices app;
  QTemporaryDir dir;
  ChosenFile* files = nullptr;
  int storeStatus = 200;
  std::function<void()> duringPut;
  FakeHttpServer store{[this](const FakeRequest&) {
    if (duringPut) duringPut();
    return FakeResponse::json(storeStatus, "");
  }};

  Rig() {
    auto picker = std::make_unique<ChosenFile>();
    files = picker.get();
    app.services.setApi<FilePicker>(std::move(picker));
    app.transport.on("POST", "products/image-upload",
                     FakeReply::ok(QJsonObject{{"uploadUrl", store.base() + "/bucket/cake.png?sig=1"},
                                               {"publicUrl", "https://127.0.0.1:9/cake.png"}}));
    auto uploads = std::make_unique<ImageUploadService>(app.transport);
    uploads->allowPlainLoopback = true;  // the fake store speaks plain HTTP on loopback
    app.services.setApi(std::move(uploads));
  }
  QString file(const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  }
};

TEST(ProductPhotoViews, TheBoxUploadsAPickedPictureAndKeepsTheLinkOnEveryFailure) {
  Rig rig;
  QmlScene scene(rig.app.services, kIdentityScene, nullptr, {820, 420});
  ASSERT_TRUE(scene.window);
  QObject* form = scene.window->findChild<QObject*>("form");
  ASSERT_TRUE(form);
  const auto link = [&] { return form->property("imageUrl").toString(); };
  const auto busy = [&] { return form->property("busy").toList(); };
  EXPECT_TRUE(scene.item("photoPlaceholder")->isVisible());
  EXPECT_EQ(scene.item("photoLinkButton")->property("label").toString(), "Insert link");
  EXPECT_FALSE(scene.item("photoRemove")->isVisible());

  // Each failure: the link stays, the box shows no picture, the form hears the upload end.
  struct Failure {
    const char* name;
    std::optional<QString> path;
    int storeStatus;
    const char* error;
  };
  const Failure failures[] = {
      {"cancelled pick", std::nullopt, 200, ""},
      {"not a picture", rig.file("notes.png", "not a picture at all"), 200, "Choose a JPEG, PNG, WebP, or GIF image."},
      {"store refuses", rig.file("cake.png", pngBytes(80, 60)), 500, "Upload failed. Check your connection and try again."},
  };
  int ends = 0;
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    rig.files->path = f.path;
    rig.storeStatus = f.storeStatus;
    scene.click("photoBox");
    ++ends;
    ASSERT_TRUE(spinUntil([&] { return busy().size() == 2 * ends; }));
    EXPECT_EQ(busy().last(), QVariant(false));
    EXPECT_EQ(link(), "");
    EXPECT_EQ(scene.text("photoError"), f.error);
    EXPECT_FALSE(scene.item("photoPreview")->isVisible());
    EXPECT_TRUE(scene.item("photoPlaceholder")->isVisible());
  }
  EXPECT_TRUE(scene.item("photoError")->isVisible());
  saveScreenshot(scene.window, "products_photo_failed.png");

  // A good picture: its link lands in the form, the link field hides and the picture shows.
  scene.click("photoLinkButton");
  ASSERT_TRUE(scene.waitItem("imageAddress"));
  rig.storeStatus = 200;
  scene.click("photoBox");
  ASSERT_TRUE(spinUntil([&] { return link() == "https://127.0.0.1:9/cake.png"; }));
  ASSERT_TRUE(spinUntil([&] { return scene.item("photoPreview")->isVisible(); }));
  EXPECT_FALSE(scene.item("imageAddress")->isVisible());
  EXPECT_EQ(scene.text("photoError"), "");  // starting an upload cleared the last failure
  EXPECT_EQ(scene.item("photoLinkButton")->property("label").toString(), "Edit link");
  EXPECT_TRUE(scene.item("photoRemove")->isVisible());
  EXPECT_FALSE(form->property("uploading").toBool());
  scene.screenshot("products_photo_uploaded.png");

  // Remove: no link and no picture.
  scene.click("photoRemove");
  EXPECT_EQ(link(), "");
  EXPECT_FALSE(scene.item("photoPreview")->isVisible());
  EXPECT_TRUE(scene.item("photoPlaceholder")->isVisible());
  EXPECT_FALSE(scene.item("photoRemove")->isVisible());

  // A link set while the upload runs wins over the upload's.
  rig.duringPut = [&] { form->setProperty("imageUrl", "https://127.0.0.1:9/own.png"); };
  scene.click("photoBox");
  ASSERT_TRUE(spinUntil([&] { return !busy().isEmpty() && busy().last() == QVariant(false) && busy().size() == 2 * (ends + 2); }));
  EXPECT_EQ(link(), "https://127.0.0.1:9/own.png");

  // Typing a link drops the picked picture.
  scene.click("photoLinkButton");
  ASSERT_TRUE(scene.waitItem("imageAddress"));
  scene.typeInto("imageAddress", "https://127.0.0.1:9/b.png");
  EXPECT_EQ(link(), "https://127.0.0.1:9/b.png");
  EXPECT_FALSE(scene.item("photoPreview")->isVisible());
}

}  // namespace product_photo_views
