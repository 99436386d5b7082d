// The Tables page as staff press it, at the till's size (1366x768), over
// scripted server answers: the floor plan with free, occupied and reserved
// tables and its zoom buttons, a table's orders dialog and its actions, the
// layout menu with the section and table forms, and a table dragged to a new
// place. Screenshots go to build/client/screenshots.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QQuickWindow>

#include "fake_transport.h"
#include "posapi/dining_store.h"
#include "qml_scene.h"
#include "secondary_look.h"
#include "seen.h"
#include "services/billing_stores.h"
#include "tables/tables_page_controller.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;
using rv::floorplan::View;

namespace tables_views {

constexpr QSize kTill{1366, 768};

QJsonObject section(const char* id, const char* name, int order) {
  return {{"id", id}, {"name", name}, {"displayOrder", order}, {"isActive", true}};
}

QJsonObject table(const char* id, const char* number, double x, double y, const char* status = "available",
                  int seats = 4, const char* shape = "rect") {
  return {{"id", id},   {"name", number}, {"tableNumber", number}, {"sectionId", "s1"}, {"capacity", seats},
          {"x", x},     {"y", y},         {"shape", shape},        {"status", status},  {"isActive", true}};
}

QJsonObject activeOrder(const char* id, const char* tableId, const char* customer, const QDateTime& now) {
  return {{"id", id},
          {"tableId", tableId},
          {"orderType", "in_shop"},
          {"status", "open"},
          {"customerName", customer},
          {"createdAt", now.addSecs(-35 * 60).toUTC().toString(Qt::ISODate)},
          {"grandTotal", 4550},
          {"items", QJsonArray{QJsonObject{{"id", "l1"}, {"name", "Flat White"}, {"quantity", 2}, {"price", 1250}},
                               QJsonObject{{"id", "l2"}, {"name", "Club Sandwich"}, {"variantName", "Large"},
                                           {"quantity", 1}, {"price", 2050}}}}};
}

// Main Floor: two free tables, one with two open orders, a reserved round
// table and a table being cleaned; an empty Terrace.
struct TablesScene {
  TempAppData data;
  FakeAppServices app;
  std::unique_ptr<QmlScene> scene;

  explicit TablesScene(bool withSections = true) {
    signIn(app, staffWith({"tables.manage"}));
    QJsonArray sections, tables;
    if (withSections) {
      sections = {section("s1", "Main Floor", 0), section("s2", "Terrace", 1)};
      tables = {table("t1", "T1", 48, 48), table("t2", "T2", 264, 48), table("t3", "T3", 504, 48, "reserved", 6, "round"),
                table("t4", "T4", 48, 288, "cleaning", 2), table("t5", "T5", 264, 288, "available", 8)};
    }
    app.transport.on("GET", "tables/sections", FakeReply::ok(sections));
    app.transport.on("GET", "tables", FakeReply::ok(tables));
    app.transport.on("GET", "orders/active",
                     FakeReply::ok(withSections ? QJsonArray{activeOrder("order-7f3a21", "t1", "Amal Haddad", app.clock.now()),
                                                             activeOrder("order-9c01b2", "t1", "", app.clock.now().addMSecs(1))}
                                                : QJsonArray{}));
    scene = std::make_unique<QmlScene>(app.services, "TablesPage { objectName: \"page\"; anchors.fill: parent }",
                                       nullptr, kTill);
  }
  TablesPageController* page() const {
    return qobject_cast<TablesPageController*>(qvariant_cast<QObject*>(scene->item("page")->property("controller")));
  }
  FloorPlanController* plan() const { return page()->floor(); }
  // The plan as a person first sees it: every list loaded and the view laid out.
  bool loaded() const {
    return spinUntil([&] {
      return scene->item("page") && plan()->summary().size() == 4 && plan()->viewportSize().height() > 0 &&
             scene->text("floorTableBadge-T1") == "Occupied";
    }, 60000) && (spinFor(100), true);
  }
  // A dialog is a popup, not an item: it is open when its component is on the stack and its
  // first control shows.
  bool dialogOpen(const char* component) const {
    static const QMap<QString, QString> firstControl = {{"SectionFormDialog", "sectionCancel"},
                                                        {"TableFormDialog", "tableFormClose"},
                                                        {"TableOrdersDialog", "tableOrdersClose"}};
    return spinUntil([&] { return app.ui.dialogComponents().contains(component); }, 60000) &&
           scene->waitItem(firstControl.value(component), 60000);
  }
  bool dialogGone(const char* component) const {
    return spinUntil([&] { return !app.ui.dialogComponents().contains(component); }, 60000);
  }
  QJsonObject lastBody(const char* method, const char* path) const {
    const auto body = app.transport.lastBody(method, path);
    return body ? body->toObject() : QJsonObject();
  }
};

TEST(TablesViews, TheFloorPlanShowsFreeAndOccupiedTablesAndZooms) {
  TablesScene s;
  ASSERT_TRUE(s.loaded());
  s.scene->screenshot("tables_floor_plan.png");
  // The summary counts the table with orders as occupied, the others by their status.
  EXPECT_EQ(s.scene->text("floorSummaryChip-0"), "2 Free");
  EXPECT_EQ(s.scene->text("floorSummaryChip-1"), "1 Occupied");
  EXPECT_EQ(s.scene->text("floorSummaryChip-2"), "1 Reserved");
  EXPECT_EQ(s.scene->text("floorSummaryChip-3"), "1 Cleaning");
  EXPECT_EQ(s.scene->text("floorTableMain-T1"), "2 orders · 4 items");
  EXPECT_EQ(s.scene->text("floorTableMain-T2"), "4 seats");
  // No table's lines are cut short, the four-seat table with its orders included.
  for (const char* number : {"T1", "T2", "T3", "T4", "T5"})
    EXPECT_EQ(seen::cutTexts(s.scene->item(QString("floorTable-") + number)), QStringList()) << number;
  EXPECT_FALSE(s.scene->item("floorHint")->isVisible());

  // The whole floor was fitted in sight from the corner; the buttons zoom about the centre.
  const double fitted = s.plan()->scale();
  EXPECT_EQ(s.plan()->tx(), 0);
  s.scene->click("floorZoomIn");
  EXPECT_NEAR(s.plan()->scale(), fitted * 1.2, 1e-9);
  s.scene->click("floorZoomOut");
  EXPECT_NEAR(s.plan()->scale(), fitted, 1e-9);
  s.scene->click("floorZoomIn");
  s.scene->click("floorZoomIn");
  // Dragging the background pans the plan by the pointer's travel.
  const View zoomed = s.plan()->view();
  QQuickItem* background = s.scene->item("floorPanArea");
  ASSERT_TRUE(background);
  const QPoint start = background->mapToScene(QPointF(background->width() - 40, background->height() - 120)).toPoint();
  QTest::mousePress(s.scene->window, Qt::LeftButton, Qt::NoModifier, start);
  for (int i = 1; i <= 5; ++i) QTest::mouseMove(s.scene->window, start - QPoint(20 * i, 10 * i), 10);
  QTest::mouseRelease(s.scene->window, Qt::LeftButton, Qt::NoModifier, start - QPoint(100, 50));
  EXPECT_NEAR(s.plan()->tx(), zoomed.tx - 100, 1);
  EXPECT_NEAR(s.plan()->ty(), zoomed.ty - 50, 1);
  s.scene->click("floorFit");
  EXPECT_NEAR(s.plan()->scale(), fitted, 1e-9);
  EXPECT_EQ(s.plan()->tx(), 0);

  // Another section: a fresh, empty plan.
  s.scene->click("sectionPillButton-Terrace");
  EXPECT_EQ(s.page()->selectedSectionId(), "s2");
  EXPECT_TRUE(s.scene->waitItem("floorEmpty"));
  s.scene->screenshot("tables_empty_section.png");
}

TEST(TablesViews, ATablesOrdersDialogCancelsOpensAndStartsOrders) {
  TablesScene s;
  ASSERT_TRUE(s.loaded());
  s.scene->click("floorTableTouch-T1");
  ASSERT_TRUE(s.dialogOpen("TableOrdersDialog"));
  EXPECT_EQ(s.scene->text("tableOrdersTitle"), "Table T1");
  EXPECT_EQ(s.scene->text("tableOrdersSubtitle"), "Occupied · 2 orders · 4 seats");
  EXPECT_EQ(s.scene->text("tableOrderMeta-1"), "Amal Haddad · 35 min ago");
  EXPECT_EQ(s.scene->text("tableTotalLabel"), "Table total · 2 orders");
  s.scene->screenshot("tables_orders_dialog.png");

  // Cancel: asked first; Keep backs out; a refusal shows on the card.
  s.app.transport.on("PATCH", "orders/order-7f3a21/status", FakeReply::error(500, "Database is busy"));
  s.scene->click("tableOrderCancel-1");
  ASSERT_TRUE(s.scene->waitItem("tableOrderKeep-1"));
  s.scene->click("tableOrderKeep-1");
  EXPECT_TRUE(s.scene->waitItem("tableOrderOpen-1"));
  s.scene->click("tableOrderCancel-1");
  s.scene->click("tableOrderConfirmCancel-1");
  EXPECT_TRUE(spinUntil([&] { return s.scene->text("tableOrderError-1") == "Couldn't cancel: Database is busy"; }));
  s.scene->screenshot("tables_orders_cancel_refused.png");
  // Accepted: the card goes, the other order stays.
  s.app.transport.only("PATCH", "orders/order-7f3a21/status", FakeReply::ok(QJsonObject{{"status", "cancelled"}}));
  s.app.transport.only("GET", "orders/active",
                       FakeReply::ok(QJsonArray{activeOrder("order-9c01b2", "t1", "", s.app.clock.now())}));
  s.scene->click("tableOrderConfirmCancel-1");
  EXPECT_TRUE(spinUntil([&] { return s.scene->text("tableOrdersSubtitle") == "Occupied · 1 order · 4 seats"; }));
  // Open order: the dialog closes and billing would get the server's order.
  s.app.transport.on("GET", "orders/order-9c01b2", FakeReply::ok(activeOrder("order-9c01b2", "t1", "", s.app.clock.now())));
  s.scene->click("tableOrderOpen-1");
  EXPECT_TRUE(s.dialogGone("TableOrdersDialog"));
  EXPECT_TRUE(spinUntil([&] { return s.app.transport.count("GET", "orders/order-9c01b2") == 1; }));

  // A free table: Reserve, and a new order that occupies it.
  s.scene->click("floorTableTouch-T2");
  ASSERT_TRUE(s.dialogOpen("TableOrdersDialog"));
  EXPECT_FALSE(s.scene->item("tableMarkAvailable")->isVisible());
  EXPECT_TRUE(s.scene->item("tableOrdersEmpty")->isVisible());
  // The empty state reads as one centred block: each line's painted text centred in the dialog.
  {
    QQuickItem* frame = s.scene->item("tableOrdersEmpty");
    while (frame && !frame->inherits("QQuickPopupItem")) frame = frame->parentItem();
    ASSERT_TRUE(frame);
    QmlScene::waitDialogOpened(frame);
    const qreal middle = seen::sceneRect(frame).center().x();
    for (const char* name : {"tableOrdersEmptyTitle", "tableOrdersEmptyText"}) {
      QQuickItem* line = s.scene->item(name);
      ASSERT_TRUE(line) << name;
      EXPECT_TRUE(seen::isSeen(line)) << name;
      const qreal painted = line->property("contentWidth").toReal();
      const int align = line->property("horizontalAlignment").toInt();
      const qreal left = align & Qt::AlignHCenter ? (line->width() - painted) / 2
                         : align & Qt::AlignRight ? line->width() - painted : 0;
      EXPECT_NEAR(line->mapToScene(QPointF(left + painted / 2, 0)).x(), middle, 2) << name;
    }
  }
  EXPECT_EQ(s.scene->item("tableNewOrder")->property("label"), "New order");
  s.scene->screenshot("tables_orders_dialog_empty.png");
  s.app.transport.on("PUT", "tables/t2", FakeReply::ok(table("t2", "T2", 264, 48, "reserved")));
  s.scene->click("tableReserve");
  EXPECT_TRUE(s.dialogGone("TableOrdersDialog"));
  EXPECT_TRUE(spinUntil([&] { return s.lastBody("PUT", "tables/t2").value("status") == "reserved"; }));
  s.scene->click("floorTableTouch-T5");
  ASSERT_TRUE(s.dialogOpen("TableOrdersDialog"));
  s.scene->click("tableNewOrder");
  EXPECT_TRUE(s.dialogGone("TableOrdersDialog"));
  EXPECT_TRUE(spinUntil([&] { return s.scene->text("floorTableBadge-T5") == "Occupied"; }));
  EXPECT_EQ(s.scene->text("floorTableMain-T5"), "1 order · 0 items");

  // A table being cleaned can be marked available.
  s.scene->click("floorTableTouch-T4");
  ASSERT_TRUE(s.dialogOpen("TableOrdersDialog"));
  s.app.transport.on("PUT", "tables/t4", FakeReply::ok(table("t4", "T4", 48, 288, "available", 2)));
  s.scene->click("tableMarkAvailable");
  EXPECT_TRUE(spinUntil([&] { return s.lastBody("PUT", "tables/t4").value("status") == "available"; }));
  // The dialog closes on the answer; until then it covers the plan.
  EXPECT_TRUE(s.dialogGone("TableOrdersDialog"));
  s.scene->click("floorTableTouch-T4");
  ASSERT_TRUE(s.dialogOpen("TableOrdersDialog"));
  s.scene->click("tableOrdersClose");
  EXPECT_TRUE(s.dialogGone("TableOrdersDialog"));
}

TEST(TablesViews, TheLayoutMenuFormsAndDraggingATable) {
  TablesScene s;
  ASSERT_TRUE(s.loaded());
  // A new section: a suggestion fills the name; a refusal shows in the form.
  s.scene->click("tablesLayoutMenu");
  ASSERT_TRUE(s.scene->waitItem("tablesMenu-section"));
  s.scene->click("tablesMenu-section");
  ASSERT_TRUE(s.dialogOpen("SectionFormDialog"));
  s.scene->click("sectionSave");
  EXPECT_EQ(s.scene->text("sectionNameError"), "Enter a name");
  s.scene->click("sectionSuggestion-Terrace");
  EXPECT_EQ(s.scene->text("sectionName"), "Terrace");
  s.scene->typeInto("sectionName", "Rooftop");
  s.app.transport.on("POST", "tables/sections", FakeReply::error(409, "A section with this name exists"));
  s.scene->click("sectionSave");
  EXPECT_TRUE(spinUntil([&] { return s.scene->text("sectionFormError") == "A section with this name exists"; }));
  EXPECT_EQ(s.lastBody("POST", "tables/sections").value("name"), "Rooftop");
  s.scene->screenshot("tables_section_form.png");
  EXPECT_TRUE(looksLikeTheSecondaryButton(s.scene->item("sectionCancel"), "Cancel"));
  s.scene->click("sectionCancel");
  EXPECT_TRUE(s.dialogGone("SectionFormDialog"));

  // A new table with five seats, round.
  s.scene->click("tablesLayoutMenu");
  ASSERT_TRUE(s.scene->waitItem("tablesMenu-table"));
  s.scene->click("tablesMenu-table");
  ASSERT_TRUE(s.dialogOpen("TableFormDialog"));
  EXPECT_EQ(s.scene->text("tableFormTitle"), "New table");
  EXPECT_EQ(s.scene->text("tableFormSubtitle"), "Adds a table to Main Floor.");
  s.scene->click("tableSave");
  EXPECT_EQ(s.scene->text("tableNameError"), "Enter a table name");
  s.scene->typeInto("tableName", "A9");
  s.scene->click("tableSeatsMore");
  s.scene->click("tableSeatsMore");
  s.scene->click("tableSeatsFewer");
  EXPECT_EQ(s.scene->text("tableSeats"), "5 seats");
  s.scene->click("tableShapeRound");
  s.scene->screenshot("tables_table_form.png");
  s.scene->click("tableShapeBox");
  s.scene->click("tableShapeRound");
  s.app.transport.on("POST", "tables", FakeReply::error(403, "You may not add tables"));
  s.scene->click("tableSave");
  EXPECT_TRUE(spinUntil([&] { return s.scene->text("tableFormError") == "You may not add tables"; }));
  EXPECT_EQ(s.scene->text("tableName"), "A9");  // the input is kept
  s.app.transport.only("POST", "tables", FakeReply::ok(table("t6", "A9", 48, 504, "available", 5, "round")));
  s.scene->click("tableSave");
  EXPECT_TRUE(s.dialogGone("TableFormDialog"));
  const QJsonObject made = s.lastBody("POST", "tables");
  EXPECT_EQ(made.value("tableNumber"), "A9");
  EXPECT_EQ(made.value("capacity"), 5);
  EXPECT_EQ(made.value("shape"), "round");
  EXPECT_EQ(made.value("y").toDouble(), 504);  // 48 below the lowest table (288 + 162), on the grid

  // Edit mode: the hint, Done, and section editing from the pill.
  s.scene->click("tablesLayoutMenu");
  ASSERT_TRUE(s.scene->waitItem("tablesMenu-move"));
  s.scene->click("tablesMenu-move");
  EXPECT_TRUE(s.scene->waitItem("tablesDone"));
  EXPECT_TRUE(s.scene->waitItem("floorHint"));
  s.scene->click("sectionEdit-Main Floor");
  ASSERT_TRUE(s.dialogOpen("SectionFormDialog"));
  s.scene->click("sectionDelete");
  EXPECT_TRUE(s.scene->waitItem("sectionDeleteWarning"));
  EXPECT_EQ(s.scene->text("sectionDeleteWarning"),
            "Delete Main Floor? Its 5 tables stay in the system but won't belong to any section.");
  s.scene->click("sectionKeep");
  EXPECT_TRUE(s.scene->waitItem("sectionSave"));
  s.scene->click("sectionDelete");
  s.app.transport.on("DELETE", "tables/sections/s1", FakeReply::error(409, "Section has open orders"));
  s.scene->click("sectionConfirmDelete");
  EXPECT_TRUE(spinUntil([&] { return s.scene->text("sectionFormError") == "Section has open orders"; }));
  s.scene->screenshot("tables_section_delete_refused.png");
  s.scene->click("sectionFormClose");
  EXPECT_TRUE(s.dialogGone("SectionFormDialog"));

  // Holding the section's pill edits the section as its pencil does. The hold
  // lasts until the form has opened, however long the machine takes.
  {
    QQuickItem* pill = s.scene->item("sectionPillButton-Main Floor");
    ASSERT_TRUE(pill);
    const QPoint at = pill->mapToScene(QPointF(pill->width() / 2, pill->height() / 2)).toPoint();
    QTest::mousePress(s.scene->window, Qt::LeftButton, Qt::NoModifier, at);
    const bool opened = s.dialogOpen("SectionFormDialog");
    QTest::mouseRelease(s.scene->window, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(opened);
    EXPECT_EQ(s.scene->text("sectionFormTitle"), "Edit floor / section");
    EXPECT_EQ(s.scene->text("sectionName"), "Main Floor");
    s.scene->screenshot("tables_section_held.png");
    s.scene->click("sectionCancel");
    EXPECT_TRUE(s.dialogGone("SectionFormDialog"));
  }

  // A tap in edit mode edits the table; its delete asks first.
  s.scene->click("floorTableTouch-T2");
  ASSERT_TRUE(s.dialogOpen("TableFormDialog"));
  s.scene->click("tableDelete");
  EXPECT_TRUE(s.scene->waitItem("tableDeleteWarning"));
  s.scene->click("tableKeep");
  s.scene->click("tableDelete");
  s.app.transport.on("DELETE", "tables/t2", FakeReply::ok(QJsonValue()));
  s.scene->click("tableConfirmDelete");
  EXPECT_TRUE(s.dialogGone("TableFormDialog"));
  EXPECT_EQ(s.app.transport.count("DELETE", "tables/t2"), 1);
  s.scene->click("floorTableTouch-T3");
  ASSERT_TRUE(s.dialogOpen("TableFormDialog"));
  QmlScene::waitDialogOpened(s.scene->item("tableCancel"));
  EXPECT_TRUE(looksLikeTheSecondaryButton(s.scene->item("tableCancel"), "Cancel"));
  s.scene->click("tableCancel");
  EXPECT_TRUE(s.dialogGone("TableFormDialog"));
  s.scene->click("floorTableTouch-T3");
  ASSERT_TRUE(s.dialogOpen("TableFormDialog"));
  s.scene->click("tableFormClose");
  EXPECT_TRUE(s.dialogGone("TableFormDialog"));

  // Dragging T1 by the pointer: it follows, lands on the grid and is stored.
  QQuickItem* node = s.scene->item("floorTableTouch-T1");
  ASSERT_TRUE(node);
  const double scale = s.plan()->scale();
  const QPoint from = node->mapToScene(QPointF(40, 60)).toPoint();
  const QPoint to = from + QPoint(int(200 * scale), int(130 * scale));
  s.app.transport.on("PUT", "tables/t1", FakeReply::ok(table("t1", "T1", 240, 168)));
  QTest::mousePress(s.scene->window, Qt::LeftButton, Qt::NoModifier, from);
  for (int i = 1; i <= 10; ++i) QTest::mouseMove(s.scene->window, from + (to - from) * i / 10, 10);
  QTest::mouseRelease(s.scene->window, Qt::LeftButton, Qt::NoModifier, to);
  EXPECT_TRUE(spinUntil([&] { return s.app.transport.count("PUT", "tables/t1") == 1; }));
  const QJsonObject moved = s.lastBody("PUT", "tables/t1");
  EXPECT_EQ(int(moved.value("x").toDouble()) % 24, 0);
  EXPECT_EQ(int(moved.value("y").toDouble()) % 24, 0);
  EXPECT_NEAR(moved.value("x").toDouble(), 48 + 200, 24);
  EXPECT_NEAR(moved.value("y").toDouble(), 48 + 130, 24);
  EXPECT_EQ(s.app.ui.dialogCount(), 0);  // a drop is no tap
  s.scene->screenshot("tables_edit_mode.png");

  s.scene->click("tablesDone");
  EXPECT_FALSE(s.page()->editMode());
}

// A move the server does not take: the notice, the table back at its stored
// place at once, and the plan reloaded from the server once it answers again.
TEST(TablesViews, AMoveTheServerDoesNotTakeGoesBackAndReloadsWhenTheServerIsBack) {
  TablesScene s;
  ASSERT_TRUE(s.loaded());
  s.page()->serverWatchMs = 50;
  s.scene->click("tablesLayoutMenu");
  ASSERT_TRUE(s.scene->waitItem("tablesMenu-move"));
  s.scene->click("tablesMenu-move");
  ASSERT_TRUE(s.scene->waitItem("tablesDone"));

  const struct {
    const char* why;
    FakeReply put;
  } failures[] = {{"refused", FakeReply::error(500, "Database is busy")}, {"no answer", FakeReply::noAnswer()}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.why);
    s.app.transport.only("PUT", "tables/t2", f.put);
    s.app.transport.only("GET", "tables", FakeReply::noAnswer());  // the reload finds no server either
    s.app.transport.setHealthy(false);
    QQuickItem* node = s.scene->item("floorTable-T2");
    ASSERT_TRUE(node);
    const QPointF stored(node->x(), node->y());
    QQuickItem* touch = s.scene->item("floorTableTouch-T2");
    const QPoint from = touch->mapToScene(QPointF(40, 60)).toPoint();
    const QPoint to = from + QPoint(int(300 * s.plan()->scale()), int(250 * s.plan()->scale()));
    const int before = s.app.ui.toastSerial();
    QTest::mousePress(s.scene->window, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 10; ++i) QTest::mouseMove(s.scene->window, from + (to - from) * i / 10, 10);
    QTest::mouseRelease(s.scene->window, Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_TRUE(spinUntil([&] { return s.app.ui.toastSerial() > before; }, 60000));
    EXPECT_TRUE(s.app.ui.toastMessage().startsWith("Failed to move table: ")) << s.app.ui.toastMessage().toStdString();
    EXPECT_TRUE(s.app.ui.toastIsError());
    // Back where it is stored, while the server is still away.
    EXPECT_TRUE(spinUntil([&] { return s.scene->item("floorTable-T2")->position() == stored; }, 10000))
        << "T2 stays at " << s.scene->item("floorTable-T2")->x() << "," << s.scene->item("floorTable-T2")->y();
    spinFor(200);
    EXPECT_EQ(s.scene->item("floorTable-T2")->position(), stored);
  }
  s.scene->screenshot("tables_move_failed.png");

  // The server is back, where another till has moved T2 meanwhile: the plan shows it there.
  s.app.transport.only("GET", "tables",
                       FakeReply::ok(QJsonArray{table("t1", "T1", 48, 48), table("t2", "T2", 720, 480),
                                                table("t3", "T3", 504, 48, "reserved", 6, "round"),
                                                table("t4", "T4", 48, 288, "cleaning", 2),
                                                table("t5", "T5", 264, 288, "available", 8)}));
  s.app.transport.setHealthy(true);
  EXPECT_TRUE(spinUntil([&] { return s.scene->item("floorTable-T2")->position() == QPointF(720, 480); }, 60000));
}

TEST(TablesViews, WithoutSectionsThePageOffersTheFirstOne) {
  TablesScene s(false);
  ASSERT_TRUE(s.scene->waitItem("tablesAddFirstSection"));
  EXPECT_EQ(s.scene->text("tablesEmpty"), "No floors or sections yet.");
  s.scene->screenshot("tables_no_sections.png");
  s.scene->click("tablesAddFirstSection");
  ASSERT_TRUE(s.dialogOpen("SectionFormDialog"));
  EXPECT_EQ(s.scene->text("sectionFormTitle"), "New floor / section");
  s.scene->click("sectionFormClose");
  EXPECT_TRUE(s.dialogGone("SectionFormDialog"));
}

}  // namespace tables_views
