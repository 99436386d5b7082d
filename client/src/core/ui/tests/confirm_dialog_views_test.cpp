// The yes-or-no question as staff answer it: each button pressed, and the
// answer the code that asked gets back.
#include <gtest/gtest.h>

#include "fake_transport.h"
#include "qml_scene.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

// Asks the same question twice through the dialog service, pressing No and then Yes, and checks
// both the answer awaited and that no dialog stays open.
TEST(ConfirmDialog, YesAnswersTrueAndNoAnswersNothing) {
  FakeAppServices app;
  QmlScene scene(app);
  ASSERT_TRUE(scene.window);
  const QVariantMap question = {{"title", "Void the order?"},
                                {"text", "The order goes to Voided Orders."},
                                {"yesLabel", "Void Order"},
                                {"noLabel", "Keep Order"}};

  // The task is kept and awaited only after the click, since the answer depends on a button being
  // pressed.
  Task<QVariant> asking = app.ui.showDialog("ConfirmDialog", question);
  ASSERT_TRUE(scene.waitItem("confirmNo"));
  EXPECT_EQ(scene.text("confirmNo"), "Keep Order");
  scene.click("confirmNo");
  const QVariant no = await(asking, 10000);
  // No comes back as an invalid QVariant, not as false; toBool() on it still gives false.
  EXPECT_FALSE(no.isValid());
  EXPECT_EQ(app.ui.dialogCount(), 0);

  asking = app.ui.showDialog("ConfirmDialog", question);
  ASSERT_TRUE(scene.waitItem("confirmYes"));
  scene.click("confirmYes");
  EXPECT_EQ(await(asking, 10000), QVariant(true));
  EXPECT_EQ(app.ui.dialogCount(), 0);
}
