// The tables page's controllers over scripted server answers: sections and
// the layout menu by permission, the section and table forms with every
// refusal the server can give shown inside the form, moves and their undo,
// the table orders dialog's actions and the hand-over to billing, and the
// newest answer winning when loads overlap.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSignalSpy>

#include "fake_transport.h"
#include "posapi/dining_store.h"
#include "services/billing_stores.h"
#include "tables/table_forms.h"
#include "tables/table_orders_controller.h"
#include "tables/tables_page_controller.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace tables_page {

QJsonObject section(const char* id, const char* name, int order) {
  return {{"id", id}, {"name", name}, {"color", "#2196F3"}, {"displayOrder", order}, {"isActive", true}};
}

// The name and the table number are the same text and every table has 4 seats, which is the count
// the expected subtitles and form texts rely on.
QJsonObject table(const char* id, const char* number, const char* sectionId, double x, double y,
                  const char* status = "available", const QJsonValue& current = QJsonValue::Null) {
  return {{"id", id},         {"name", number}, {"tableNumber", number}, {"sectionId", sectionId}, {"capacity", 4},
          {"x", x},           {"y", y},         {"shape", "rect"},       {"status", status},
          {"currentOrderId", current},           {"isActive", true}};
}

// One line with quantity 2 at half the total, so the line sum equals the grand total when the
// total is even.
QJsonObject activeOrder(const char* id, const char* tableId, qint64 total) {
  return {{"id", id},
          {"tableId", tableId},
          {"orderType", "in_shop"},
          {"status", "open"},
          {"createdAt", "2024-12-15T10:00:00Z"},
          {"grandTotal", total},
          {"items", QJsonArray{QJsonObject{{"id", "l1"}, {"name", "Latte"}, {"quantity", 2}, {"price", total / 2}}}}};
}

// Main Floor (t1 with an open order, t2 free, t3 reserved, t4 occupied by a
// current order the list does not hold) and an empty Terrace.
struct Floor {
  // Members are destroyed in reverse order: the page goes before the app services it points to,
  // and the data set up first goes last.
  TempAppData data;
  FakeAppServices app;
  std::unique_ptr<TablesPageController> page;
  // The two hand-overs to billing are recorded apart: drafts arrive as table orders in one list,
  // orders the server knows arrive as order models in the other.
  QList<TableOrder> handed;
  QList<OrderModel> edited;

  explicit Floor(const AppUser& staff = staffWith({"tables.manage"})) {
    signIn(app, staff);
    // The answer lists Terrace first although its display order is higher, so the tests notice if
    // sections are shown in the order they arrive.
    app.transport.on("GET", "tables/sections",
                     FakeReply::ok(QJsonArray{section("s2", "Terrace", 1), section("s1", "Main Floor", 0)}));
    app.transport.on("GET", "tables",
                     FakeReply::ok(QJsonArray{table("t1", "T1", "s1", 48, 48), table("t2", "T2", "s1", 264, 48),
                                              table("t3", "T3", "s1", 480, 48, "reserved"),
                                              table("t4", "T4", "s1", 696, 48, "occupied", "o9")}));
    app.transport.on("GET", "orders/active", FakeReply::ok(QJsonArray{activeOrder("o1", "t1", 3000)}));
    page = std::make_unique<TablesPageController>();
    page->setServices(&app.services);
    // The callbacks are set before start(), and capture this, so a Floor has to stay where it was
    // built.
    page->onTableOrder = [this](TableOrder o) { handed << o; };
    page->onEditOrder = [this](OrderModel o) { edited << o; };
    page->start();
    // Waits for both lists, because nodes can appear before the orders that decide their badges.
    // The check cannot be an ASSERT, which returns from its function and is not usable in a
    // constructor.
    EXPECT_TRUE(spinUntil([&] { return page->floor()->nodeRows().size() == 4 && !openOrders().getAllOrders().isEmpty(); }));
  }
  // The same stores the page works on, so a refresh or a lookup here acts on what the page shows.
  TableDB& tables() { return app.services.api<BillingStores>().tableDb(); }
  TableOrderDB& openOrders() { return app.services.api<BillingStores>().tableOrders(); }
  // Searches the nodes of the shown section and gives null for other ids. The tests look a row up
  // again after each change instead of keeping the pointer.
  const FloorNodeRow* node(const QString& id) const {
    for (const auto& n : page->floor()->nodeRows())
      if (n.id == id) return &n;
    return nullptr;
  }
  // The object handed to the dialog on top of the stack under `key`, once `component` is on top.
  template <class T>
  T* dialog(const char* component, const char* key) {
    // Opening a dialog can take a few turns of the event loop, hence the waiting. With an empty
    // stack the index is -1, and value() then gives an empty name that matches no component.
    if (!spinUntil([&] { return app.ui.dialogComponents().value(app.ui.dialogCount() - 1) == component; })) return nullptr;
    auto* model = app.ui.dialogModel();
    const QVariantMap properties = model->data(model->index(model->rowCount() - 1), DialogStackModel::PropertiesRole).toMap();
    // Gives null when the property is absent or holds another type, which the callers' ASSERT_TRUE
    // turns into a clear failure.
    return qobject_cast<T*>(qvariant_cast<QObject*>(properties.value(key)));
  }
  // Runs the form's action and waits until it finished (its dialog is then closed) or stopped being busy.
  bool submit(TableFormBase* form, const std::function<void()>& act) {
    // The spy is attached before the action runs, since a form can finish at once, for instance
    // when a section keeps its name and nothing is sent.
    QSignalSpy finished(form, &TableFormBase::finished);
    act();
    // A refusal emits no finished signal and only ends the busy state, so either event has to end
    // the wait. The short spin afterwards catches a signal that follows just behind.
    spinUntil([&] { return !finished.isEmpty() || !form->busy(); });
    spinFor(30);
    if (finished.isEmpty()) return false;
    // Stands in for the dialog, which closes when its form finishes. Left open, it would still be
    // on top when the test looks for the next one.
    app.ui.closeTopDialog();
    return true;
  }
  QJsonObject lastBody(const char* method, const char* path) const {
    // If nothing was sent, an empty object makes the callers' comparisons fail instead of
    // dereferencing an empty optional.
    const auto body = app.transport.lastBody(method, path);
    return body ? body->toObject() : QJsonObject();
  }
};

// Keeps the order of the entries, so comparing with a list also checks how the menu is arranged.
QStringList menuValues(const TablesPageController& page) {
  QStringList out;
  for (const QVariant& e : page.menuEntries()) out << e.toMap().value("value").toString();
  return out;
}

TEST(TablesPage, SectionsAndTheLayoutMenuFollowTheListsAndThePermission) {
  Floor floor;
  TablesPageController& page = *floor.page;
  QStringList names;
  for (const QVariant& s : page.sections()) names << s.toMap().value("name").toString();
  EXPECT_EQ(names, QStringList({"Main Floor", "Terrace"}));  // by display order
  // The section with the lowest display order is selected at the start, although the server listed
  // it second.
  EXPECT_EQ(page.selectedSectionId(), "s1");
  EXPECT_TRUE(page.canManage());
  EXPECT_EQ(menuValues(page), QStringList({"move", "table", "section"}));
  EXPECT_EQ(page.menuEntries().first().toMap().value("label"), "Edit Layout");
  page.chooseMenu("move");
  EXPECT_TRUE(page.editMode());
  EXPECT_EQ(page.menuEntries().first().toMap().value("label"), "Finish editing");
  EXPECT_TRUE(page.floor()->showHint());
  // The nodes are rebuilt as soon as edit mode changes; no reload is needed for the new line.
  EXPECT_EQ(floor.node("t2")->detailLine, "Drag to move");

  // The selected section goes away elsewhere: the first one is selected at the next redraw.
  page.selectSection("s2");
  EXPECT_EQ(page.selectedSectionId(), "s2");
  EXPECT_TRUE(page.floor()->isEmpty());
  // Takes the place of the fixture's answer, so the refresh no longer finds the selected s2 and
  // the page has to fall back to s1.
  floor.app.transport.only("GET", "tables/sections", FakeReply::ok(QJsonArray{section("s1", "Main Floor", 0)}));
  await(floor.tables().refresh());
  EXPECT_EQ(page.selectedSectionId(), "s1");

  // The permission goes while editing: edit mode ends, the menu goes.
  signIn(floor.app, staffWith({"orders.read"}, {"tables.manage", "tables.write"}));
  spinFor(20);
  EXPECT_FALSE(page.editMode());
  EXPECT_FALSE(page.canManage());
  EXPECT_TRUE(menuValues(page).isEmpty());
  // Hiding the menu is not enough. The action checks the permission again, so a choice made from a
  // menu that was still open changes nothing.
  page.chooseMenu("move");
  EXPECT_FALSE(page.editMode());
  // A member with no permission entries at all, or nobody signed in, holds none.
  signIn(floor.app, staffWith({}));
  // Read straight after signing in, without running the event loop: the answer comes from the
  // current session, not from a value refreshed later.
  EXPECT_FALSE(page.canManage());
  floor.app.auth.clearSession();
  EXPECT_FALSE(page.canManage());
  EXPECT_FALSE(tablesManagementAllowed(std::nullopt));
  EXPECT_TRUE(tablesManagementAllowed(staffWith({"orders.read"})));  // no table key: allowed
  // The wildcard grant wins over the refusal of the single permission.
  EXPECT_TRUE(tablesManagementAllowed(staffWith({"tables.*"}, {"tables.manage"})));

  // No sections: only "Add floor / section".
  signIn(floor.app, staffWith({"tables.manage"}));
  floor.app.transport.only("GET", "tables/sections", FakeReply::ok(QJsonArray{}));
  await(floor.tables().refresh());
  EXPECT_FALSE(page.hasSections());
  EXPECT_EQ(page.selectedSectionId(), "");
  EXPECT_EQ(menuValues(page), QStringList({"section"}));
}

TEST(TablesPage, AddingASectionSendsItAndShowsEveryRefusalInTheForm) {
  // An error text sent by the server is shown as it came. Without an answer, or with a success
  // that carries no record, the form uses its own sentence, because a new section cannot be shown
  // without its record.
  const struct {
    const char* what;
    FakeReply reply;
    QString shown;  // empty: saved
  } cases[] = {
      {"saved", FakeReply::ok(section("s3", "Rooftop", 2)), ""},
      {"refused", FakeReply::error(403, "You do not have permission to manage tables"),
       "You do not have permission to manage tables"},
      {"no answer", FakeReply::noAnswer(), "Section creation failed"},
      {"no record in the answer", FakeReply::raw(200, QJsonObject{{"success", true}}), "Section creation failed"},
      {"server fault", FakeReply::error(500, "Internal server error"), "Internal server error"},
  };
  for (const auto& c : cases) {
    Floor floor;
    floor.app.transport.on("POST", "tables/sections", c.reply);
    // The page reloads the sections after saving and can select s3 only if the reloaded list
    // contains it.
    if (c.shown.isEmpty())
      floor.app.transport.only("GET", "tables/sections",
                               FakeReply::ok(QJsonArray{section("s1", "Main Floor", 0), section("s2", "Terrace", 1),
                                                        section("s3", "Rooftop", 2)}));
    floor.page->chooseMenu("section");
    auto* form = floor.dialog<SectionFormController>("SectionFormDialog", "form");
    ASSERT_TRUE(form) << c.what;
    EXPECT_FALSE(form->editing());
    EXPECT_FALSE(form->canDelete());
    // The name is still empty here. The check happens in the form itself, so the error is there as
    // soon as save() returns.
    form->save();
    EXPECT_EQ(form->nameError(), "Enter a name") << c.what;
    form->pickSuggestion("Terrace");
    EXPECT_EQ(form->name(), "Terrace");
    // Replaces the picked suggestion. The blanks around the name are sent trimmed but stay in the
    // field, as the later checks on the body and on the kept input show.
    form->setName("  Rooftop ");
    const bool saved = floor.submit(form, [&] { form->save(); });
    EXPECT_EQ(saved, c.shown.isEmpty()) << c.what;
    const QJsonObject sent = floor.lastBody("POST", "tables/sections");
    EXPECT_EQ(sent.value("name"), "Rooftop") << c.what;
    EXPECT_EQ(sent.value("color"), "#2196F3");
    EXPECT_EQ(sent.value("displayOrder"), 2);  // the number of active sections
    EXPECT_EQ(sent.value("isActive"), true);
    EXPECT_EQ(sent.value("id"), "");
    if (saved) {
      EXPECT_EQ(floor.page->selectedSectionId(), "s3");
      EXPECT_EQ(floor.app.ui.toastMessage(), "Section created");
    } else {
      EXPECT_EQ(form->errorMessage(), c.shown) << c.what;
      EXPECT_FALSE(form->busy());
      EXPECT_EQ(form->name(), "  Rooftop ");  // the input is kept
      // submit() closes the dialog only after a finished signal, so a count of 1 means that the
      // refused form is still open for another try.
      EXPECT_EQ(floor.app.ui.dialogCount(), 1);
    }
  }
}

TEST(TablesPage, ANewSectionGoesAfterSectionsNumberedFromOneAndIsShown) {
  Floor floor;
  // A shop whose sections are numbered 1 and 2: the count (2) would tie with the second.
  floor.app.transport.only("GET", "tables/sections",
                           FakeReply::ok(QJsonArray{section("s1", "Indoor", 1), section("s2", "Terrace", 2)}));
  await(floor.tables().refresh());
  floor.page->chooseMenu("section");
  auto* form = floor.dialog<SectionFormController>("SectionFormDialog", "form");
  ASSERT_TRUE(form);
  form->setName("Rooftop");
  floor.app.transport.on("POST", "tables/sections", FakeReply::ok(section("s3", "Rooftop", 3)));
  // The server keeps the order it was given; an answer listing the new one before the others is still shown.
  floor.app.transport.only("GET", "tables/sections",
                           FakeReply::ok(QJsonArray{section("s3", "Rooftop", 3), section("s1", "Indoor", 1),
                                                    section("s2", "Terrace", 2)}));
  EXPECT_TRUE(floor.submit(form, [&] { form->save(); }));
  // One past the highest order in use: 2 + 1 = 3. With the fixture's orders 0 and 1 the same step
  // gives the 2 seen in the test before.
  EXPECT_EQ(floor.lastBody("POST", "tables/sections").value("displayOrder"), 3);
  // The new section is found by its id. Taking the first or the last entry of the reloaded answer
  // would have selected s3 or s2 depending on how the server lists them.
  EXPECT_EQ(floor.page->selectedSectionId(), "s3");
}

TEST(TablesPage, RenamingAndDeletingASection) {
  Floor floor;
  floor.page->chooseMenu("move");
  floor.page->editSection("s1");
  auto* form = floor.dialog<SectionFormController>("SectionFormDialog", "form");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->title(), "Edit floor / section");
  // The number counts the tables of this section, here all four of the fixture.
  EXPECT_EQ(form->deleteWarning(), "Delete Main Floor? Its 4 tables stay in the system but won't belong to any section.");
  // Suggestions are offered for a new section and not when an existing one is renamed.
  EXPECT_TRUE(form->suggestions().isEmpty());
  // The same name closes the form and sends nothing.
  EXPECT_TRUE(floor.submit(form, [&] { form->save(); }));
  EXPECT_EQ(floor.app.transport.count("PUT", "tables/sections/s1"), 0);

  floor.page->editSection("s1");
  form = floor.dialog<SectionFormController>("SectionFormDialog", "form");
  // Two blanks inside the name make it a different name and are sent unchanged; trimming applies
  // to the ends.
  form->setName("Main  floor");
  floor.app.transport.on("PUT", "tables/sections/s1", FakeReply::ok(section("s1", "Main  floor", 0)));
  EXPECT_TRUE(floor.submit(form, [&] { form->save(); }));
  EXPECT_EQ(floor.lastBody("PUT", "tables/sections/s1").value("name"), "Main  floor");
  // A rename sends the section's own display order back. A freshly computed one would move Main
  // Floor behind Terrace.
  EXPECT_EQ(floor.lastBody("PUT", "tables/sections/s1").value("displayOrder"), 0);
  EXPECT_EQ(floor.app.ui.toastMessage(), "Section updated");

  // A refused delete keeps the confirmation with the banner above it.
  floor.page->selectSection("s2");
  floor.page->editSection("s1");
  form = floor.dialog<SectionFormController>("SectionFormDialog", "form");
  form->askDelete();
  EXPECT_TRUE(form->confirmingDelete());
  floor.app.transport.on("DELETE", "tables/sections/s1", FakeReply::error(409, "Section is in use"));
  EXPECT_FALSE(floor.submit(form, [&] { form->confirmDelete(); }));
  EXPECT_TRUE(form->confirmingDelete());
  EXPECT_EQ(form->errorMessage(), "Section is in use");
  // Leaving the confirmation does not clear the banner: the reason for the refusal stays readable
  // in the form.
  form->keep();
  EXPECT_FALSE(form->confirmingDelete());
  EXPECT_EQ(form->errorMessage(), "Section is in use");
  // Deleting a section other than the selected one selects the first.
  floor.app.transport.only("DELETE", "tables/sections/s1", FakeReply::ok(QJsonValue()));
  floor.app.transport.only("GET", "tables/sections", FakeReply::ok(QJsonArray{section("s2", "Terrace", 1)}));
  form->askDelete();
  EXPECT_TRUE(floor.submit(form, [&] { form->confirmDelete(); }));
  // After the reload s2 is the single section left, and therefore also the first.
  EXPECT_EQ(floor.page->selectedSectionId(), "s2");
  EXPECT_EQ(floor.app.ui.toastMessage(), "Section deleted");

  // The form also works without a page: it takes a save callback, the current name, the table
  // count and a delete callback. A null delete callback is what turns deleting off.
  const SectionFormController none([](QString) -> Task<void> { co_return; }, QString("Patio"), 0, nullptr);
  EXPECT_FALSE(none.canDelete());
  // The warning depends on the name and count alone, so it can be read without a delete callback.
  // It has three wordings: several tables, one table and none.
  EXPECT_EQ(SectionFormController([](QString) -> Task<void> { co_return; }, QString("Patio"), 1, nullptr).deleteWarning(),
            "Delete Patio? Its 1 table stays in the system but won't belong to any section.");
  EXPECT_EQ(SectionFormController([](QString) -> Task<void> { co_return; }, QString("Patio"), 0, nullptr).deleteWarning(),
            "Delete Patio? It has no tables.");
}

TEST(TablesPage, AddingAndChangingTables) {
  Floor floor;
  // A new table goes 48 below the lowest of the section, on the grid.
  floor.app.transport.on("POST", "tables", FakeReply::error(403, "Not allowed"));
  floor.page->chooseMenu("table");
  auto* form = floor.dialog<TableFormController>("TableFormDialog", "form");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->subtitle(), "Adds a table to Main Floor.");
  EXPECT_EQ(form->seatsText(), "4 seats");
  form->save();
  EXPECT_EQ(form->nameError(), "Enter a table name");
  form->setName("  A9 ");
  // One step up from the default of 4 seats, hence the capacity 5 in the body.
  form->more();
  form->setRound(true);
  EXPECT_FALSE(floor.submit(form, [&] { form->save(); }));
  EXPECT_EQ(form->errorMessage(), "Not allowed");
  QJsonObject sent = floor.lastBody("POST", "tables");
  EXPECT_EQ(sent.value("name"), "A9");
  EXPECT_EQ(sent.value("tableNumber"), "A9");
  EXPECT_EQ(sent.value("sectionId"), "s1");
  EXPECT_EQ(sent.value("capacity"), 5);
  EXPECT_EQ(sent.value("shape"), "round");
  EXPECT_EQ(sent.value("status"), "available");
  EXPECT_EQ(sent.value("x").toDouble(), 48);
  // All tables of the section start at 48 and are 162 high: 48 + 162 + 48 = 258, which snaps to
  // 264. The size of the new round table plays no part.
  EXPECT_EQ(sent.value("y").toDouble(), 264);
  // A new table is sent free and with an explicit null for its current order.
  EXPECT_TRUE(sent.value("currentOrderId").isNull());
  floor.app.transport.only("POST", "tables", FakeReply::ok(table("t5", "A9", "s1", 48, 264)));
  EXPECT_TRUE(floor.submit(form, [&] { form->save(); }));
  EXPECT_EQ(floor.app.ui.toastMessage(), "Table created");

  // A stored name longer than 10 characters is refused on save; the seat count is kept as it came.
  RestaurantTable long_ = *floor.tables().getTable("t2");
  long_.tableNumber = "Window seat 12";
  long_.capacity = 35;
  long_.shape = "rect";
  int saves = 0;
  TableFormController edit([&](QString, int, QString) -> Task<void> { ++saves; co_return; }, long_, std::nullopt, nullptr);
  // 35 seats are past the point where the form lets the count grow, yet the value is not cut down
  // when the form opens.
  EXPECT_FALSE(edit.canMore());
  EXPECT_FALSE(edit.round());
  edit.setName(edit.name() + "x");  // longer input is refused
  EXPECT_EQ(edit.name(), "Window seat 12");
  // The stored name has 14 characters. It may stay in the field, but saving stops at the length
  // check, so the save callback does not run and the counter stays at 0.
  edit.save();
  EXPECT_EQ(edit.nameError(), "Use 10 characters or fewer");
  edit.setName("Window 12");
  // A valid name clears the error while typing, without another save.
  EXPECT_EQ(edit.nameError(), "");
  EXPECT_EQ(saves, 0);
  RestaurantTable none = long_;
  // Without a name the delete question says "this table", and with 0 seats there is nothing left
  // to take away.
  none.tableNumber = "";
  none.capacity = 0;
  TableFormController empty([](QString, int, QString) -> Task<void> { co_return; }, none, std::nullopt, []() -> Task<void> { co_return; });
  EXPECT_EQ(empty.deleteText(), "Delete this table? This can't be undone.");
  EXPECT_EQ(empty.seatsText(), "0 seats");
  EXPECT_FALSE(empty.canFewer());

  // Editing (a tap in edit mode) keeps the place, status and section.
  floor.page->chooseMenu("move");
  // In edit mode a tap opens the table form; outside it the same tap opens the orders dialog.
  floor.page->floor()->tap("t3");
  form = floor.dialog<TableFormController>("TableFormDialog", "form");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->title(), "Edit table");
  form->setName("T3b");
  form->fewer();
  floor.app.transport.on("PUT", "tables/t3", FakeReply::ok(table("t3", "T3b", "s1", 480, 48, "reserved")));
  EXPECT_TRUE(floor.submit(form, [&] { form->save(); }));
  sent = floor.lastBody("PUT", "tables/t3");
  EXPECT_EQ(sent.value("tableNumber"), "T3b");
  EXPECT_EQ(sent.value("capacity"), 3);
  // The server sent "rect", but the form writes its own word for a box. Both spellings get the
  // same node size, so the table looks unchanged.
  EXPECT_EQ(sent.value("shape"), "rectangle");
  // Status, place and section are not fields of the form. They are copied from the stored table,
  // because this request sends the whole record and leaving them out would lose them.
  EXPECT_EQ(sent.value("status"), "reserved");
  EXPECT_EQ(sent.value("x").toDouble(), 480);
  EXPECT_EQ(sent.value("sectionId"), "s1");
  EXPECT_EQ(floor.app.ui.toastMessage(), "Table updated");

  // A refused delete stays in its confirmation.
  floor.page->floor()->tap("t3");
  form = floor.dialog<TableFormController>("TableFormDialog", "form");
  form->askDelete();
  floor.app.transport.on("DELETE", "tables/t3", FakeReply::noAnswer());
  EXPECT_FALSE(floor.submit(form, [&] { form->confirmDelete(); }));
  EXPECT_TRUE(form->confirmingDelete());
  // With no answer there is no server text to show, so the form's own sentence appears. The
  // confirmation stays open, and the second try below needs no new askDelete().
  EXPECT_EQ(form->errorMessage(), "Table deletion failed");
  floor.app.transport.only("DELETE", "tables/t3", FakeReply::ok(QJsonValue()));
  EXPECT_TRUE(floor.submit(form, [&] { form->confirmDelete(); }));
  EXPECT_EQ(floor.app.ui.toastMessage(), "Table deleted");
}

TEST(TablesPage, AddingATableNeedsASection) {
  TempAppData data;
  FakeAppServices app;
  signIn(app, staffWith({"tables.manage"}));
  app.transport.on("GET", "tables/sections", FakeReply::ok(QJsonArray{}));
  app.transport.on("GET", "tables", FakeReply::ok(QJsonArray{}));
  app.transport.on("GET", "orders/active", FakeReply::ok(QJsonArray{}));
  // The page is built without start(), and the flow is awaited directly: with no sections the menu
  // does not offer this entry, so the test reaches the check inside the flow itself.
  TablesPageController page;
  page.setServices(&app.services);
  await(page.addTableFlow());
  EXPECT_EQ(app.ui.toastMessage(), "Select a section first");
  EXPECT_TRUE(app.ui.toastIsError());
  EXPECT_EQ(app.ui.dialogCount(), 0);
}

TEST(TablesPage, AMovedTableIsStoredAndARefusedMoveGoesBack) {
  Floor floor;
  FloorPlanController& plan = *floor.page->floor();
  floor.page->chooseMenu("move");
  // Plays one whole pointer gesture in canvas coordinates. The node keeps its distance to the
  // pointer: its new place is the target minus the offset between the grab point and the node's
  // corner.
  auto drag = [&](const char* id, QPointF grab, QPointF to) {
    plan.press(id);
    plan.dragStart(id, grab.x(), grab.y());
    plan.dragMove(id, to.x(), to.y());
    plan.dragEnd(id);
  };
  floor.app.transport.on("PUT", "tables/t2", FakeReply::ok(table("t2", "T2", "s1", 264, 336)));
  // t2 stands at (264, 48), so the grab offset is (10, 10).
  drag("t2", {274, 58}, {275, 350});  // lands at (265, 340), snapped (264, 336)
  EXPECT_TRUE(spinUntil([&] { return floor.app.transport.count("PUT", "tables/t2") == 1; }));
  const QJsonObject moved = floor.lastBody("PUT", "tables/t2");
  // Unlike a save from the form, a move leaves out the other fields, so it cannot write back an
  // outdated status or current order.
  EXPECT_EQ(moved.keys(), QStringList({"x", "y"}));  // the place only
  EXPECT_EQ(moved.value("x").toDouble(), 264);
  EXPECT_EQ(moved.value("y").toDouble(), 336);
  EXPECT_EQ(floor.tables().getTable("t2")->posY, 336);  // shown at once

  // Dropped back on its stored place: nothing is sent.
  drag("t2", {270, 340}, {270.5, 341});
  // Gives a wrongly sent request time to show up before the count is checked.
  spinFor(50);
  EXPECT_EQ(floor.app.transport.count("PUT", "tables/t2"), 1);

  // Refused: the notice, and the table back at its stored place after the reload.
  floor.app.transport.on("PUT", "tables/t1", FakeReply::error(500, "Database is busy"));
  // The drop would be at (888, 688), snapped to (888, 696), so a return to (48, 48) can be told
  // apart from the new place.
  drag("t1", {60, 60}, {900, 700});
  EXPECT_TRUE(spinUntil([&] { return floor.app.ui.toastMessage() == "Failed to move table: Database is busy"; }));
  EXPECT_TRUE(floor.app.ui.toastIsError());
  // Waits separately from the notice, since the reload that restores the place finishes in its own
  // time. The fixture's answer still has t1 at (48, 48).
  EXPECT_TRUE(spinUntil([&] { return floor.node("t1")->x == 48 && floor.node("t1")->y == 48; }));
}

TEST(TablesPage, TheOrdersDialogOffersWhatTheTableAllowsAndHandsOrdersToBilling) {
  Floor floor;
  // t2 is free: Reserve; t3 is reserved: Mark available; t4 has a current order: neither.
  const struct {
    const char* id;
    bool markAvailable, reserve;
    const char* subtitle;
  } offers[] = {{"t2", false, true, "Free · 4 seats"},
                {"t3", true, false, "Reserved · 4 seats"},
                {"t4", false, false, "Occupied · 4 seats"},
                {"t1", false, true, "Occupied · 1 order · 4 seats"}};
  for (const auto& c : offers) {
    // The page is not in edit mode, so the tap opens the orders dialog.
    floor.page->floor()->tap(c.id);
    auto* orders = floor.dialog<TableOrdersController>("TableOrdersDialog", "orders");
    ASSERT_TRUE(orders) << c.id;
    EXPECT_EQ(orders->canMarkAvailable(), c.markAvailable) << c.id;
    EXPECT_EQ(orders->canReserve(), c.reserve) << c.id;
    EXPECT_EQ(orders->subtitle(), c.subtitle) << c.id;
    floor.app.ui.closeTopDialog();
  }

  // Reserve saves the whole table with the new status; the dialog closes first.
  floor.page->floor()->tap("t2");
  auto* orders = floor.dialog<TableOrdersController>("TableOrdersDialog", "orders");
  QSignalSpy closing(orders, &TableOrdersController::closeRequested);
  floor.app.transport.on("PUT", "tables/t2", FakeReply::ok(table("t2", "T2", "s1", 264, 48, "reserved")));
  orders->reserve();
  // The request to close comes during reserve() itself, without waiting for the server. The test
  // then closes the dialog as the window would.
  EXPECT_EQ(closing.size(), 1);
  floor.app.ui.closeTopDialog();
  EXPECT_TRUE(spinUntil([&] { return floor.app.transport.count("PUT", "tables/t2") == 1; }));
  EXPECT_EQ(floor.lastBody("PUT", "tables/t2").value("status"), "reserved");
  // The number is in the body although it did not change, which shows that the whole record is
  // sent and not just the status.
  EXPECT_EQ(floor.lastBody("PUT", "tables/t2").value("tableNumber"), "T2");

  // A new order: a local draft on the table, the table occupied, handed to billing.
  floor.app.clock.set(QDateTime::fromMSecsSinceEpoch(1'734'300'000'000));
  floor.page->floor()->tap("t2");
  orders = floor.dialog<TableOrdersController>("TableOrdersDialog", "orders");
  EXPECT_FALSE(orders->hasOrders());
  orders->newOrder();
  floor.app.ui.closeTopDialog();
  ASSERT_EQ(floor.handed.size(), 1);
  const TableOrder draft = floor.handed.first();
  EXPECT_EQ(draft.id, "1734300000000");
  EXPECT_TRUE(TableOrderDB::isLocalDraftId(draft.id));
  // The link to a server order stays empty while the order exists only on this device.
  EXPECT_FALSE(draft.orderId);
  EXPECT_EQ(draft.tableId, "t2");
  EXPECT_EQ(draft.orderType, OrderType::dineIn);
  // The table points to the draft at once, and that pointer is what makes the node read Occupied
  // before a line is added.
  EXPECT_EQ(floor.tables().getTable("t2")->currentOrderId, draft.id);
  EXPECT_EQ(floor.node("t2")->badge, "Occupied");
  EXPECT_EQ(floor.node("t2")->mainLine, "1 order · 0 items");
  // A second draft in the same millisecond gets its own id.
  floor.page->floor()->tap("t2");
  orders = floor.dialog<TableOrdersController>("TableOrdersDialog", "orders");
  EXPECT_EQ(orders->cards().size(), 1);
  // The last six digits of 1734300000000, with a # in front.
  EXPECT_EQ(orders->cards().first().shortId, "#000000");
  orders->newOrder();
  floor.app.ui.closeTopDialog();
  ASSERT_EQ(floor.handed.size(), 2);
  // The clock has not moved, so the id from the time is taken and the next free number is used:
  // 1734300000000 + 1.
  EXPECT_EQ(floor.handed[1].id, "1734300000001");

  // Opening the draft: the server does not know it, so billing gets the draft itself.
  floor.page->floor()->tap("t2");
  orders = floor.dialog<TableOrdersController>("TableOrdersDialog", "orders");
  orders->openOrder(draft.id);
  floor.app.ui.closeTopDialog();
  // Opening asks the server first, so the hand-over comes later and has to be waited for. It is
  // the third, after the two new drafts.
  EXPECT_TRUE(spinUntil([&] { return floor.handed.size() == 3; }));
  EXPECT_EQ(floor.handed[2].id, draft.id);
  EXPECT_TRUE(floor.edited.isEmpty());
  // Opening a saved order: billing edits the server's order.
  floor.app.transport.on("GET", "orders/o1", FakeReply::ok(activeOrder("o1", "t1", 3000)));
  floor.page->floor()->tap("t1");
  orders = floor.dialog<TableOrdersController>("TableOrdersDialog", "orders");
  EXPECT_EQ(orders->totalLabel(), "Table total · 1 order");
  EXPECT_EQ(orders->tableTotal(), 3000);
  orders->openOrder("o1");
  floor.app.ui.closeTopDialog();
  EXPECT_TRUE(spinUntil([&] { return floor.edited.size() == 1; }));
  EXPECT_EQ(floor.edited.first().id, "o1");
}

TEST(TablesPage, ACancelledOrderLeavesTheTableAndARefusalShowsOnItsCard) {
  Floor floor;
  floor.page->floor()->tap("t1");
  auto* orders = floor.dialog<TableOrdersController>("TableOrdersDialog", "orders");
  ASSERT_TRUE(orders);
  ASSERT_EQ(orders->cards().size(), 1);
  // Each text is a fixed beginning plus the reason: the server's own words when it sent some,
  // otherwise a general sentence for the failed status change.
  const struct {
    FakeReply reply;
    const char* shown;
  } refusals[] = {{FakeReply::error(500, "Database is busy"), "Couldn't cancel: Database is busy"},
                  {FakeReply::error(409, "Order is already paid"), "Couldn't cancel: Order is already paid"},
                  {FakeReply::noAnswer(), "Couldn't cancel: Order status update failed"}};
  // One dialog goes through all the refusals, so a leftover from one row would show in the next.
  for (const auto& c : refusals) {
    floor.app.transport.only("PATCH", "orders/o1/status", c.reply);
    orders->askCancel("o1");
    EXPECT_TRUE(orders->cards().first().confirming);
    // Asking again clears the error of the previous try, which was still on the card after keep().
    EXPECT_EQ(orders->cards().first().error, "");
    // Awaiting the task itself shows exactly when the attempt is over, so no waiting time has to
    // be guessed.
    await(orders->cancelTask("o1"));
    ASSERT_EQ(orders->cards().size(), 1);
    EXPECT_EQ(orders->cards().first().error, c.shown);
    // The card stays in its confirmation after a refusal, ready for another try, and is no longer
    // busy.
    EXPECT_TRUE(orders->cards().first().confirming);
    EXPECT_FALSE(orders->cards().first().busy);
    orders->keep("o1");
    EXPECT_FALSE(orders->cards().first().confirming);
  }
  // The body holds the new status and nothing else, so cancelling does not resend the order's
  // lines or total.
  EXPECT_EQ(floor.lastBody("PATCH", "orders/o1/status"), QJsonObject({{"status", "cancelled"}}));

  floor.app.transport.only("PATCH", "orders/o1/status", FakeReply::ok(QJsonObject{{"id", "o1"}, {"status", "cancelled"}}));
  // The reload has to agree with the cancellation. With the fixture's old answer, o1 would come
  // back into the list.
  floor.app.transport.only("GET", "orders/active", FakeReply::ok(QJsonArray{}));
  orders->askCancel("o1");
  await(orders->cancelTask("o1"));
  EXPECT_TRUE(orders->cards().isEmpty());
  EXPECT_FALSE(orders->hasOrders());
  // t1 is stored as available and has no current order, so it reads Free as soon as its one open
  // order is gone.
  EXPECT_EQ(floor.node("t1")->badge, "Free");
}

TEST(TableLists, OverlappingLoadsEndWithTheNewestAnswer) {
  TempAppData data;
  FakeAppServices app;
  TableDB& tables = app.services.api<BillingStores>().tableDb();
  TableOrderDB& open = app.services.api<BillingStores>().tableOrders();
  // The first load's answers come late; the second's at once.
  app.transport.on("GET", "tables", FakeReply::ok(QJsonArray{table("old", "OLD", "s1", 48, 48)}).after(300));
  app.transport.on("GET", "tables", FakeReply::ok(QJsonArray{table("new", "NEW", "s1", 48, 48)}));
  app.transport.on("GET", "tables/sections", FakeReply::ok(QJsonArray{section("s1", "Main Floor", 0)}));
  // Both refreshes are started before either is awaited; otherwise they would run one after the
  // other and not overlap.
  Task<void> first = tables.refresh();
  Task<void> second = tables.refresh();
  await(std::move(second));
  // The late answer has to arrive before the check, or the test would pass without showing that it
  // is discarded.
  await(std::move(first));
  ASSERT_EQ(tables.getAllTables().size(), 1);
  EXPECT_EQ(tables.getAllTables().first().id, "new");

  // The orders live in a store of their own, so the same race is run against it separately.
  app.transport.on("GET", "orders/active", FakeReply::ok(QJsonArray{activeOrder("stale", "old", 100)}).after(300));
  app.transport.on("GET", "orders/active", FakeReply::ok(QJsonArray{activeOrder("fresh", "new", 100)}));
  Task<void> olderOrders = open.refresh();
  Task<void> newerOrders = open.refresh();
  await(std::move(newerOrders));
  await(std::move(olderOrders));
  ASSERT_EQ(open.getAllOrders().size(), 1);
  EXPECT_EQ(open.getAllOrders().first().id, "fresh");
  // An older answer that arrives first is shown until the newer one replaces it.
  app.transport.only("GET", "orders/active", FakeReply::ok(QJsonArray{activeOrder("a", "new", 100)}));
  app.transport.on("GET", "orders/active", FakeReply::ok(QJsonArray{activeOrder("b", "new", 100)}).after(200));
  Task<void> quick = open.refresh();
  Task<void> slow = open.refresh();
  await(std::move(quick));
  // The newer request is still under way here. The store therefore compares an answer with what it
  // already shows, and does not drop every answer but the last request's.
  EXPECT_EQ(open.getAllOrders().first().id, "a");
  await(std::move(slow));
  EXPECT_EQ(open.getAllOrders().first().id, "b");
}

}  // namespace tables_page
