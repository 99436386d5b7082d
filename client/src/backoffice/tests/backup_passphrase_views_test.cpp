// The backup passphrase dialog as staff fill it in: a passphrase chosen by
// typing it twice, the button that locks and saves held back until both agree
// and are long enough, and the restore side asking for it once.
#include <gtest/gtest.h>

#include "fake_transport.h"
#include "qml_scene.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace {

bool enabled(const QmlScene& scene, const QString& name) {
  QQuickItem* i = scene.item(name);
  return i && i->isEnabled();
}

}  // namespace

TEST(BackupPassphrase, ChoosingOneTakesItTwiceAndAtLeastEightCharacters) {
  FakeAppServices app;
  QmlScene scene(app);
  ASSERT_TRUE(scene.window);
  Task<QVariant> asking = app.ui.showDialog("BackupPassphraseDialog", {{"choosing", true}});
  ASSERT_TRUE(scene.waitItem("passphrase"));
  ASSERT_TRUE(scene.item("passphraseAgain")->isVisible());
  EXPECT_FALSE(enabled(scene, "confirm"));

  struct Step {
    const char* first;
    const char* again;
    bool canConfirm;
    bool againMarked;  // the second field shows the mismatch
  };
  const Step steps[] = {
      {"short", "short", false, false},                  // under 8 characters
      {"corner-shop", "corner-sho", false, true},        // not the same
      {"corner-shop", "Corner-shop", false, true},       // case counts
      {"corner-shop", "corner-shop", true, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.first) + " / " + s.again);
    scene.typeInto("passphrase", s.first);
    scene.typeInto("passphraseAgain", s.again);
    EXPECT_EQ(enabled(scene, "confirm"), s.canConfirm);
    EXPECT_EQ(scene.item("passphraseAgain")->property("hasError").toBool(), s.againMarked);
  }
  scene.screenshot("backup_passphrase_choose_typed.png");
  // The typed characters are never shown.
  EXPECT_EQ(scene.item("passphrase")->property("displayText").toString().contains("corner"), false);
  scene.click("confirm");
  EXPECT_EQ(await(asking, 10000), QVariant("corner-shop"));
  EXPECT_EQ(app.ui.dialogCount(), 0);
}

TEST(BackupPassphrase, RestoringAsksForItOnce) {
  FakeAppServices app;
  QmlScene scene(app);
  ASSERT_TRUE(scene.window);
  Task<QVariant> asking = app.ui.showDialog("BackupPassphraseDialog", {{"choosing", false}});
  ASSERT_TRUE(scene.waitItem("passphrase"));
  EXPECT_FALSE(scene.item("passphraseAgain")->isVisible());
  EXPECT_FALSE(enabled(scene, "confirm"));  // nothing typed yet
  scene.typeInto("passphrase", "any");       // the file decides whether it is right
  EXPECT_TRUE(enabled(scene, "confirm"));
  scene.click("confirm");
  EXPECT_EQ(await(asking, 10000), QVariant("any"));
}
