// The file chooser as a person uses it, asked through the program's picker:
// the folder listed is the one the path bar names (Documents to start with),
// the filters keep other files out, a folder opens and Up goes back, a typed
// whole path is answered as typed, the save button says "Save", and Cancel
// answers nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "fake_transport.h"
#include "qml_scene.h"
#include "seen.h"
#include "services/file_picker.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace file_chooser_views {

// A home folder of its own, with Documents holding files of several kinds
// and a folder; the program's data folder holds other files.
struct Home {
  QTemporaryDir home;
  QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
  Home() {
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(".config").toUtf8());
    QDir(home.path()).mkpath("Documents/Reports");
    QDir(home.path()).mkpath("Elsewhere");
    for (const char* name : {"Documents/stock.xlsx", "Documents/customers.csv", "Documents/menu.pdf",
                             "Documents/logo.png", "Documents/Reports/march.xlsx"})
      touch(name);
  }
  ~Home() {
    qputenv("HOME", oldHome);
    if (oldConfig.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", oldConfig);
  }
  void touch(const char* name) const {
    QFile f(QDir(home.path()).filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  QString path(const QString& name) const { return QDir(QDir(home.path()).canonicalPath()).filePath(name); }
};

QStringList listed(QmlScene& scene) {
  QStringList names;
  QQuickItem* list = scene.item("fileChooserList");
  if (!list) return names;
  QQuickItem* content = list->property("contentItem").value<QQuickItem*>();
  for (QQuickItem* row : content->childItems())
    if (row->objectName().startsWith("fileEntry-") && row->isVisible()) names << row->objectName().mid(10);
  names.sort();
  return names;
}

TEST(FileChooserViews, SavingStartsInDocumentsAndTakesATypedPathAsTyped) {
  Home home;
  TempAppData data;  // the program's own folder, which the chooser must not show
  QFile(data.file("pos.db")).open(QIODevice::WriteOnly);
  FakeAppServices app;
  QmlScene scene(app, {}, nullptr, {1200, 700});
  ASSERT_TRUE(scene.window);
  DialogFilePicker picker(app.ui);

  Task<std::optional<QString>> saving = picker.saveFile({"Save the stock report", "stock-2026-12.xlsx", "xlsx"});
  ASSERT_TRUE(scene.waitItem("fileChooserAccept"));
  QmlScene::waitDialogOpened(scene.item("fileChooserAccept"));
  EXPECT_EQ(scene.item("fileChooserAccept")->property("label").toString(), "Save");
  EXPECT_EQ(scene.text("fileChooserTitle"), "Save the stock report");
  EXPECT_TRUE(seen::isSeen(scene.item("fileChooserAccept")));
  // The path bar names Documents and the list is Documents': its folder and its workbook only.
  EXPECT_EQ(scene.text("fileChooserPath"), home.path("Documents"));
  ASSERT_TRUE(spinUntil([&] { return !listed(scene).isEmpty(); }));
  EXPECT_EQ(listed(scene), (QStringList{"Reports", "stock.xlsx"}));
  EXPECT_EQ(scene.text("fileChooserName"), "stock-2026-12.xlsx");
  scene.screenshot("file_chooser_save.png");

  // A whole path typed in the name field is where the file goes, the extension added.
  const QString elsewhere = home.path("Elsewhere/year-end");
  scene.typeInto("fileChooserName", elsewhere);
  scene.click("fileChooserAccept");
  EXPECT_EQ(await(saving, 10000), std::optional<QString>(elsewhere + ".xlsx"));
  EXPECT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }));

  // A name in a folder that does not exist is refused in the dialog, which stays.
  saving = picker.saveFile({"Save the stock report", "stock.xlsx", "xlsx"});
  ASSERT_TRUE(scene.waitItem("fileChooserAccept"));
  QmlScene::waitDialogOpened(scene.item("fileChooserAccept"));
  scene.typeInto("fileChooserName", home.path("Nowhere/stock.xlsx"));
  scene.click("fileChooserAccept");
  EXPECT_TRUE(seen::becomesSeen([&] { return scene.item("fileChooserError"); }));
  EXPECT_EQ(scene.text("fileChooserError"), "There is no folder " + home.path("Nowhere"));
  EXPECT_EQ(app.ui.dialogCount(), 1);
  scene.click("fileChooserCancel");
  EXPECT_EQ(await(saving, 10000), std::nullopt);
}

TEST(FileChooserViews, OpeningListsOnlyTheFilteredFilesAndWalksFolders) {
  Home home;
  TempAppData data;
  FakeAppServices app;
  QmlScene scene(app, {}, nullptr, {1200, 700});
  ASSERT_TRUE(scene.window);
  DialogFilePicker picker(app.ui);

  Task<std::optional<QString>> opening = picker.openFile({"Import customers", {"xlsx", "csv"}});
  ASSERT_TRUE(scene.waitItem("fileChooserAccept"));
  QmlScene::waitDialogOpened(scene.item("fileChooserAccept"));
  EXPECT_EQ(scene.item("fileChooserAccept")->property("label").toString(), "Open");
  EXPECT_EQ(scene.text("fileChooserPath"), home.path("Documents"));
  ASSERT_TRUE(spinUntil([&] { return !listed(scene).isEmpty(); }));
  EXPECT_EQ(listed(scene), (QStringList{"Reports", "customers.csv", "stock.xlsx"}));  // no .pdf, no .png
  scene.screenshot("file_chooser_open.png");

  // Into a folder and back up.
  scene.click("fileEntry-Reports");
  ASSERT_TRUE(spinUntil([&] { return scene.text("fileChooserPath") == home.path("Documents/Reports"); }));
  ASSERT_TRUE(spinUntil([&] { return listed(scene) == QStringList{"march.xlsx"}; }));
  scene.click("fileChooserUp");
  ASSERT_TRUE(spinUntil([&] { return scene.text("fileChooserPath") == home.path("Documents"); }));
  // A folder typed into the path bar is listed.
  scene.typeInto("fileChooserPath", home.path("Documents/Reports"));
  QTest::keyClick(scene.window, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return listed(scene) == QStringList{"march.xlsx"}; }));
  scene.click("fileChooserUp");
  ASSERT_TRUE(spinUntil([&] { return listed(scene).contains("customers.csv"); }));
  // A folder with nothing to choose says so where the list would be.
  scene.typeInto("fileChooserPath", home.path("Elsewhere"));
  QTest::keyClick(scene.window, Qt::Key_Return);
  EXPECT_TRUE(seen::becomesSeen([&] { return scene.item("fileChooserEmpty"); }));
  EXPECT_EQ(scene.text("fileChooserEmpty"), "Nothing to choose here");
  EXPECT_TRUE(listed(scene).isEmpty());
  scene.screenshot("file_chooser_empty.png");
  scene.typeInto("fileChooserPath", home.path("Documents"));
  QTest::keyClick(scene.window, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return listed(scene).contains("customers.csv"); }));
  EXPECT_FALSE(scene.item("fileChooserEmpty")->isVisible());

  // A file the filter keeps out, typed by name, is refused; a listed one is opened.
  scene.typeInto("fileChooserName", "menu.pdf");
  scene.click("fileChooserAccept");
  EXPECT_TRUE(seen::becomesSeen([&] { return scene.item("fileChooserError"); }));
  EXPECT_EQ(scene.text("fileChooserError"), "Choose a file ending in .xlsx or .csv");
  scene.click("fileEntry-customers.csv");
  EXPECT_EQ(scene.text("fileChooserName"), "customers.csv");
  scene.click("fileChooserAccept");
  EXPECT_EQ(await(opening, 10000), std::optional<QString>(home.path("Documents/customers.csv")));
}

}  // namespace file_chooser_views

namespace file_chooser_views {

QByteArray contentOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Saving beside files of the proposed name: the chooser proposes the first
// free name (in every folder it opens, until a name is typed), and a name
// that is taken is answered only after "Replace" is pressed in a question
// the person sees; "Cancel" there leaves the chooser open and the file as it was.
TEST(FileChooserViews, SavingProposesAFreeNameAndAsksBeforeReplacingAFile) {
  Home home;
  home.touch("Documents/stock-2026-12.xlsx");
  home.touch("Documents/stock-2026-12 (2).xlsx");
  home.touch("Documents/Reports/stock-2026-12.xlsx");
  TempAppData data;
  FakeAppServices app;
  QmlScene scene(app, {}, nullptr, {1200, 700});
  ASSERT_TRUE(scene.window);
  DialogFilePicker picker(app.ui);

  Task<std::optional<QString>> saving = picker.saveFile({"Save the stock report", "stock-2026-12.xlsx", "xlsx"});
  ASSERT_TRUE(scene.waitItem("fileChooserAccept"));
  QmlScene::waitDialogOpened(scene.item("fileChooserAccept"));
  EXPECT_EQ(scene.text("fileChooserName"), "stock-2026-12 (3).xlsx");
  // Another folder, the proposal untouched: proposed afresh for that folder.
  scene.click("fileEntry-Reports");
  ASSERT_TRUE(spinUntil([&] { return scene.text("fileChooserPath") == home.path("Documents/Reports"); }));
  EXPECT_EQ(scene.text("fileChooserName"), "stock-2026-12 (2).xlsx");
  scene.click("fileChooserUp");
  ASSERT_TRUE(spinUntil([&] { return scene.text("fileChooserPath") == home.path("Documents"); }));
  EXPECT_EQ(scene.text("fileChooserName"), "stock-2026-12 (3).xlsx");

  // A taken name typed (without its extension): the question names the file, and Cancel keeps it.
  scene.typeInto("fileChooserName", "stock-2026-12");
  scene.click("fileChooserAccept");
  ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("confirmYes"); }));
  EXPECT_EQ(app.ui.dialogComponents(), (QStringList{"FileChooserDialog", "ConfirmDialog"}));
  EXPECT_EQ(scene.text("confirmTitle"), QString::fromUtf8("Replace \u201Cstock-2026-12.xlsx\u201D?"));
  EXPECT_EQ(scene.text("confirmText"), "A file with this name is already in " + home.path("Documents") +
                                           ". Replacing it overwrites what it holds.");
  EXPECT_TRUE(seen::isSeen(scene.item("confirmText")));
  EXPECT_EQ(scene.item("confirmYes")->property("label").toString(), "Replace");
  scene.screenshot("file_chooser_replace.png");
  scene.click("confirmNo");
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 1; }));
  EXPECT_FALSE(saving.isDone());
  EXPECT_TRUE(seen::isSeen(scene.item("fileChooserAccept")));
  EXPECT_EQ(contentOf(home.path("Documents/stock-2026-12.xlsx")), "x");

  // Asked again, Replace answers the taken path.
  scene.click("fileChooserAccept");
  ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("confirmYes"); }));
  scene.click("confirmYes");
  EXPECT_EQ(await(saving, 10000), std::optional<QString>(home.path("Documents/stock-2026-12.xlsx")));
  EXPECT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }));

  // A free name typed is answered at once, without a question.
  saving = picker.saveFile({"Save the stock report", "stock-2026-12.xlsx", "xlsx"});
  ASSERT_TRUE(scene.waitItem("fileChooserAccept"));
  QmlScene::waitDialogOpened(scene.item("fileChooserAccept"));
  scene.typeInto("fileChooserName", "year-end");
  scene.click("fileChooserAccept");
  EXPECT_EQ(await(saving, 10000), std::optional<QString>(home.path("Documents/year-end.xlsx")));
}

}  // namespace file_chooser_views
