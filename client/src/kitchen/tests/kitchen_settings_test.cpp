// The kitchen settings page against the fake transport: what each section
// loads for which permissions, saves that carry the revision they read (and a
// stale one that overwrites nothing), every refusal of the kitchen routes
// shown with the server's words while the lists stay, the labels of the
// cards and rows, pairing checks and the test ticket, and the print mode.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "configs/print_configs.h"
#include "db/box_store.h"
#include "db/main_db.h"
#include "kitchen/kitchen_settings.h"
#include "kitchen/kot_print_worker.h"
#include "services/ui_service.h"
#include "fake_printer.h"
#include "fake_transport.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace kitchen_settings_cases {

const QStringList kAll = {"kot.read", "kot.manage", "kot.print", "kds.read", "kds.manage"};

QJsonObject printer(const QString& id, const QString& name, const QString& type = "usb", int copies = 1) {
  return {{"id", id},         {"name", name},      {"connectionType", type}, {"address", type == "network" ? "127.0.0.1" : "q-" + id},
          {"port", 9100},     {"paperWidth", 80},  {"copies", copies},       {"isActive", true},
          {"createdAt", "x"}};
}

QJsonObject config(int revision, QJsonArray printers, QJsonArray routes = {}) {
  return {{"revision", revision}, {"printers", printers}, {"routes", routes}};
}

// Signs in a staff member and registers replies for the lists both sections load. kot/config is
// left out, because each test that opens the ticket section needs its own revision and printers.
// `data` is declared first so that it exists before `app` and outlives it.
struct Fixture {
  TempAppData data;
  FakeAppServices app;
  explicit Fixture(const QStringList& allowed = kAll, const QStringList& denied = {}) {
    signIn(app, staffWith(allowed, denied));
    // The spaces in " Grill " are deliberate: the import lines show the category's printer text as
    // it is.
    app.transport.on("GET", "categories",
                     FakeReply::ok(QJsonArray{QJsonObject{{"id", "c1"}, {"name", "Mains"}, {"printer", " Grill "}},
                                              QJsonObject{{"id", "c2"}, {"name", "Drinks"}, {"printer", "Bar"}}}));
    app.transport.on("GET", "products", FakeReply::ok(QJsonArray{QJsonObject{{"id", "p1"}, {"name", "Burger"}}}));
    app.transport.on("GET", "kot/jobs?limit=500&status=unknown", FakeReply::ok(QJsonArray{}));
    app.transport.on("GET", "kot/jobs?limit=500&status=failed", FakeReply::ok(QJsonArray{}));
    app.transport.on("GET", "kds/stations", FakeReply::ok(QJsonArray{}));
    app.transport.on("GET", "kds/routes", FakeReply::ok(QJsonArray{}));
    app.transport.on("GET", "kds/devices", FakeReply::ok(QJsonArray{}));
  }
  // The section is set before the services, so that the first load is already the one for this
  // section; the tests that count one request per path depend on it. A failed ASSERT leaves only
  // this helper, and the calling test carries on.
  void open(KitchenSettingsController& page, const QString& section = "kot") {
    page.setSection(section);
    page.setServices(&app.services);
    ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
  }
  // Waits for the dialog `component` on top of the stack and closes it with `result`.
  bool answer(const QString& component, const QVariant& result) {
    // The cast is unchecked and relies on dialogModel() being a DialogStackModel. A false return
    // means the dialog did not come to the top in time.
    auto* stack = static_cast<DialogStackModel*>(app.ui.dialogModel());
    if (!spinUntil([&] { return !stack->entries().isEmpty() && stack->entries().last().component == component; }))
      return false;
    app.ui.closeDialog(stack->entries().last().id, result);
    return true;
  }
  // Gives an empty map when no dialog is open, so a test can spin on it until a dialog with
  // properties appears.
  QVariantMap topProperties() {
    auto* stack = static_cast<DialogStackModel*>(app.ui.dialogModel());
    return stack->entries().isEmpty() ? QVariantMap{} : stack->entries().last().properties;
  }
  // Both conditions count: the page may be idle while a request is open, or busy after its answer
  // came. Right after a dialog is answered both can hold before the page has sent anything, so
  // tests first wait for the request count and then call this.
  bool settled(KitchenSettingsController& page) {
    return spinUntil([&] { return !page.busy() && app.transport.pending() == 0; });
  }
};

TEST(KitchenSettings, EachSectionLoadsOnlyWhatItsPermissionsAllow) {
  // Each row names a section, the permissions granted and denied, the GET paths that must be asked
  // once, and those that must not be asked. In the last two rows a missing permission drops a
  // request without making the whole load fail.
  const struct {
    const char* name;
    const char* section;
    QStringList allowed, denied;
    QStringList sent, notSent;
  } cases[] = {
      {"tickets", "kot", kAll, {}, {"kot/config", "kot/jobs?limit=500&status=unknown", "kot/jobs?limit=500&status=failed", "categories", "products"},
       {"kds/stations", "kds/routes", "kds/devices"}},
      {"displays", "kds", kAll, {}, {"kds/stations", "kds/routes", "kds/devices", "categories", "products"}, {"kot/config"}},
      {"tickets without kot.read", "kot", {"kds.read"}, {"kot.read"}, {"categories"}, {"kot/config", "kot/jobs?limit=500&status=unknown"}},
      {"displays without kds.manage", "kds", {"kds.read"}, {"kds.manage"}, {"kds/stations", "kds/routes"}, {"kds/devices"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture for each row starts the request counts at zero.
    Fixture f(c.allowed, c.denied);
    // Registered even for rows that must not ask for it, so an unwanted request would show in the
    // counts and not as an unrelated missing reply.
    f.app.transport.on("GET", "kot/config", FakeReply::ok(config(0, {})));
    KitchenSettingsController page;
    f.open(page, c.section);
    for (const auto& p : c.sent) EXPECT_EQ(f.app.transport.count("GET", p), 1) << p.toStdString();
    for (const auto& p : c.notSent) EXPECT_EQ(f.app.transport.count("GET", p), 0) << p.toStdString();
    // A list that is skipped for lack of permission is not an error; the page shows no message for
    // it.
    EXPECT_TRUE(page.error().isEmpty()) << page.error().toStdString();
  }
}

TEST(KitchenSettings, AFailedLoadKeepsTheEarlierListsAndShowsTheMessage) {
  Fixture f;
  f.app.transport.only("GET", "kds/stations", FakeReply::ok(QJsonArray{QJsonObject{{"id", "s1"}, {"name", "Grill"}}}));
  KitchenSettingsController page;
  f.open(page, "kds");
  ASSERT_EQ(page.stations().size(), 1);
  // In the second load the stations succeed with an empty list while the rules are refused. If the
  // page stored each list as it arrived, the earlier station would vanish.
  f.app.transport.only("GET", "kds/stations", FakeReply::ok(QJsonArray{}));
  f.app.transport.only("GET", "kds/routes", FakeReply::error(403, "Permission denied: kds.read"));
  page.refresh();
  // The wait includes the message because loading() alone could still be false from the first
  // load.
  ASSERT_TRUE(spinUntil([&] { return !page.loading() && !page.error().isEmpty(); }));
  EXPECT_EQ(page.error(), "Permission denied: kds.read");
  EXPECT_EQ(page.stations().size(), 1) << "nothing of a failed load is stored";
}

TEST(KitchenSettings, SavesCarryTheRevisionReadAndAStaleOneOverwritesNothing) {
  Fixture f;
  // The name is what the picker answers with and what the pairing stores; the type and the address
  // go into the kitchen printer made from it.
  PrintConfigs::setPrinterList({QVariantMap{{"name", "Grill local"}, {"connectionType", "usb"}, {"address", "q-grill"}, {"isEnabled", true}}});
  f.app.transport.on("GET", "kot/config", FakeReply::ok(config(3, {})));
  KitchenSettingsController page;
  f.open(page);

  // Add: the picker, then the form; the document goes back with revision 3.
  page.addPrinter();
  ASSERT_TRUE(f.answer("PrinterPickerDialog", "Grill local"));
  ASSERT_TRUE(spinUntil([&] { return !f.topProperties().isEmpty(); }));
  // The form starts from the chosen local printer. That record has no port, so 9100 is filled in,
  // and its usb type makes `network` false.
  EXPECT_EQ(f.topProperties().value("name").toString(), "Grill local");
  EXPECT_EQ(f.topProperties().value("port").toString(), "9100");
  EXPECT_FALSE(f.topProperties().value("network").toBool());
  // Registered before the form is answered, because that answer sets off the save. The reply
  // differs from what was sent, with the id "new" and revision 4, so later checks can tell whether
  // the page took over the server's version.
  f.app.transport.only("PUT", "kot/config", FakeReply::ok(config(4, {printer("new", "Grill")})));
  // The address is left empty as the printer is not a network one; the page then takes "q-grill"
  // from the local printer. The spaces around the name are cut before sending.
  ASSERT_TRUE(f.answer("KitchenPrinterDialog", QVariantMap{{"name", " Grill "}, {"address", ""}, {"port", "9100"},
                                                            {"paperWidth", 80}, {"copies", 2}, {"enabled", true}}));
  // The form's answer reaches the page through the event loop: wait for the save it sends.
  ASSERT_TRUE(spinUntil([&] { return f.app.transport.count("PUT", "kot/config") == 1; }));
  ASSERT_TRUE(f.settled(page));
  const QJsonObject sent = f.app.transport.lastBody("PUT", "kot/config")->toObject();
  // The revision is the one that was read, not one counted up; the server raises it and returns 4.
  EXPECT_EQ(sent.value("revision").toInt(), 3);
  const QJsonObject added = sent.value("printers").toArray().at(0).toObject();
  // The page makes the id itself, so it has a key for the pairing. The pairing checked below is
  // stored under this sent id.
  EXPECT_EQ(added.value("id").toString().size(), 26);
  EXPECT_EQ(added.value("name").toString(), "Grill");
  EXPECT_EQ(added.value("connectionType").toString(), "usb");
  EXPECT_EQ(added.value("address").toString(), "q-grill");
  EXPECT_EQ(added.value("port").toInt(), 9100);
  EXPECT_EQ(added.value("copies").toInt(), 2);
  EXPECT_EQ(KotLocalPrinters::bindings().value(added.value("id").toString()).toString(), "Grill local")
      << "a new printer is paired with the printer chosen for it";
  EXPECT_EQ(page.kotConfig().value("revision").toInt(), 4);

  // The next save carries the answer's revision; the record keeps the keys it came with.
  page.sendAllToDefault();
  // Waits for the second request, since settled() could still be true from the first save.
  ASSERT_TRUE(spinUntil([&] { return f.app.transport.count("PUT", "kot/config") == 2; }));
  ASSERT_TRUE(f.settled(page));
  const QJsonObject second = f.app.transport.lastBody("PUT", "kot/config")->toObject();
  EXPECT_EQ(second.value("revision").toInt(), 4);
  // The key came back in the first save's reply and no form touches it, so finding it here shows
  // that the record was passed on whole.
  EXPECT_EQ(second.value("printers").toArray().at(0).toObject().value("createdAt").toString(), "x");
  const QJsonObject rule = second.value("routes").toArray().at(0).toObject();
  EXPECT_EQ(rule.value("name").toString(), "All items");
  EXPECT_EQ(rule.value("scope").toString(), "global");
  // A missing key reads as undefined in a QJsonObject, not as null, so this also proves that
  // productId is present in the body.
  EXPECT_TRUE(rule.value("productId").isNull());
  // The rule points to "new", the id from the server's reply, not to the one generated for the
  // first save.
  EXPECT_EQ(rule.value("printerIds").toArray(), QJsonArray{"new"});

  // Another terminal saved meanwhile: refused, shown, nothing changes here.
  f.app.transport.only("PUT", "kot/config",
                       FakeReply::error(409, "KOT state changed; refresh and try again", "KOT_CONFIG_STALE"));
  // Both snapshots are taken before the refused add, since the pairing must stay as it was along
  // with the document.
  const QJsonObject before = page.kotConfig();
  const QVariantMap bindingsBefore = KotLocalPrinters::bindings();
  page.addPrinter();
  ASSERT_TRUE(f.answer("PrinterPickerDialog", "Grill local"));
  ASSERT_TRUE(f.answer("KitchenPrinterDialog", QVariantMap{{"name", "Second"}, {"port", "9100"}, {"paperWidth", 58},
                                                            {"copies", 1}, {"enabled", true}}));
  ASSERT_TRUE(spinUntil([&] { return f.app.transport.count("PUT", "kot/config") == 3; }));
  ASSERT_TRUE(f.settled(page));
  // For this conflict the page shows its own text and not the server's message.
  EXPECT_EQ(page.error(), kKitchenConfigStale);
  EXPECT_TRUE(page.error().contains("changed on another terminal, reload"));
  EXPECT_EQ(page.kotConfig(), before);
  EXPECT_EQ(KotLocalPrinters::bindings(), bindingsBefore) << "a refused add leaves no pairing";
}

TEST(KitchenSettings, EveryRefusalOfTheKitchenRoutesIsShownAndChangesNothing) {
  // One station, one display rule and one screen, so that index 0 in the actions below names a
  // known id in each list.
  const QJsonArray stations{QJsonObject{{"id", "s1"}, {"name", "Grill"}, {"isActive", true}}};
  const QJsonArray kdsRoutes{QJsonObject{{"id", "r1"}, {"stationId", "s1"}}};
  const QJsonArray devices{QJsonObject{{"id", "d1"}, {"name", "Pass"}, {"stationId", "s1"}}};
  // The two jobs arrive through separate requests, one per status, and the page merges them: row 0
  // is the failed j1, the newer one, and row 1 the uncertain j2.
  const QJsonArray jobs{QJsonObject{{"id", "j1"}, {"status", "failed"}, {"createdAt", "2026-01-02"}},
                        QJsonObject{{"id", "j2"}, {"status", "unknown"}, {"createdAt", "2026-01-01"}}};
  const struct {
    const char* name;
    const char* section;
    // Carries out the action up to its last dialog. The result of answer() is dropped on purpose:
    // if a dialog never came, the request would be missing too, and the wait for it below fails.
    std::function<void(KitchenSettingsController&, Fixture&)> act;
    const char* method;
    const char* path;
  } cases[] = {
      {"send all to a printer", "kot", [](auto& p, auto&) { p.sendAllToDefault(); }, "PUT", "kot/config"},
      {"remove a ticket rule", "kot",
       [](auto& p, auto& f) {
         // The ticket rules are part of one document, so removing one is a PUT of the whole
         // configuration. A display rule has its own route and is removed with a DELETE.
         p.removeRoute(0);
         f.answer("ConfirmDialog", true);
       },
       "PUT", "kot/config"},
      {"retry a failed ticket", "kot",
       [](auto& p, auto& f) {
         p.retryJob(0);
         f.answer("ConfirmDialog", true);
       },
       "POST", "kot/jobs/j1/retry"},
      {"mark an uncertain ticket printed", "kot",
       [](auto& p, auto& f) {
         // Row 1 because only a job with unknown outcome is resolved here; the failed one in row 0
         // is retried instead.
         p.resolveJob(1);
         f.answer("ConfirmDialog", true);
       },
       "POST", "kot/jobs/j2/resolve"},
      {"show all tickets", "kot", [](auto& p, auto&) { p.setJobFilter("all"); }, "GET", "kot/jobs?limit=500"},
      {"add a station", "kds",
       [](auto& p, auto& f) {
         p.addStation();
         f.answer("KitchenNameDialog", "Bar");
       },
       "POST", "kds/stations"},
      {"rename a station", "kds",
       [](auto& p, auto& f) {
         p.renameStation(0);
         f.answer("KitchenNameDialog", "Hot");
       },
       "PUT", "kds/stations/s1"},
      {"disable a station", "kds", [](auto& p, auto&) { p.toggleStation(0); }, "PUT", "kds/stations/s1"},
      {"send all to a station", "kds", [](auto& p, auto&) { p.sendAllToDefault(); }, "POST", "kds/routes"},
      {"remove a display rule", "kds",
       [](auto& p, auto& f) {
         p.removeRoute(0);
         f.answer("ConfirmDialog", true);
       },
       "DELETE", "kds/routes/r1"},
      {"move a screen", "kds", [](auto& p, auto&) { p.chooseScreenStation(0, "s2"); }, "PUT", "kds/devices/d1"},
      {"rename a screen", "kds",
       [](auto& p, auto& f) {
         p.renameScreen(0);
         f.answer("KitchenNameDialog", "Expo");
       },
       "PUT", "kds/devices/d1"},
      {"unpair a screen", "kds",
       [](auto& p, auto& f) {
         p.unpairScreen(0);
         f.answer("ConfirmDialog", true);
       },
       "DELETE", "kds/devices/d1"},
  };
  for (const auto& c : cases) {
    // Each action runs twice: once the server refuses with its own words, once no answer comes and
    // the page has to supply the text.
    for (const bool answered : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (answered ? " (refused)" : " (no answer)"));
      Fixture f;
      f.app.transport.on("GET", "kot/config",
                         FakeReply::ok(config(2, {printer("p1", "Grill")},
                                              {QJsonObject{{"id", "k1"}, {"scope", "global"}, {"printerIds", QJsonArray{"p1"}}}})));
      // These replace the fixture's empty lists, so that a list emptied or changed by a failed
      // action differs from its snapshot.
      f.app.transport.only("GET", "kot/jobs?limit=500&status=failed", FakeReply::ok(QJsonArray{jobs[0]}));
      f.app.transport.only("GET", "kot/jobs?limit=500&status=unknown", FakeReply::ok(QJsonArray{jobs[1]}));
      f.app.transport.only("GET", "kds/stations", FakeReply::ok(stations));
      f.app.transport.only("GET", "kds/routes", FakeReply::ok(kdsRoutes));
      f.app.transport.only("GET", "kds/devices", FakeReply::ok(devices));
      f.app.transport.on(c.method, c.path,
                         answered ? FakeReply::error(422, "The kitchen refused this") : FakeReply::noAnswer());
      KitchenSettingsController page;
      f.open(page, c.section);
      // The snapshots are taken after the load and before the action; comparing them at the end
      // covers both sections, also the one the action has nothing to do with.
      const QJsonObject configBefore = page.kotConfig();
      const auto jobsBefore = page.jobs();
      const auto stationsBefore = page.stations();
      const auto routesBefore = page.kdsRoutes();
      const auto screensBefore = page.screens();
      c.act(page, f);
      // This wait has to come before settled(), which can already be true while the action still
      // sits in a dialog.
      ASSERT_TRUE(spinUntil([&] { return f.app.transport.count(c.method, c.path) == 1; })) << c.path;
      ASSERT_TRUE(f.settled(page));
      EXPECT_EQ(page.error(), answered ? "The kitchen refused this" : "Unable to reach the POS server. Try again.");
      EXPECT_EQ(page.kotConfig(), configBefore);
      EXPECT_EQ(page.jobs(), jobsBefore);
      // Matters most for "show all tickets": the filter moves on only once its list has loaded, so
      // a failed request leaves it and the rows in step.
      EXPECT_EQ(page.jobFilter(), "attention");
      EXPECT_EQ(page.stations(), stationsBefore);
      EXPECT_EQ(page.kdsRoutes(), routesBefore);
      EXPECT_EQ(page.screens(), screensBefore);
    }
  }
}

TEST(KitchenSettings, AMarkedCopyWhoseAnswerWasLostIsAskedForWithTheSameKey) {
  Fixture f;
  f.app.transport.on("GET", "kot/config", FakeReply::ok(config(1, {printer("p1", "Grill")})));
  const QJsonObject printed{{"id", "j9"}, {"status", "printed"}, {"kind", "new"},
                            {"ticket", QJsonObject{{"orderNumber", "A-17"}}}, {"printer", QJsonObject{{"name", "Grill"}}}};
  f.app.transport.on("GET", "kot/jobs?limit=500", FakeReply::ok(QJsonArray{printed}));
  KitchenSettingsController page;
  f.open(page);
  page.setJobFilter("all");
  // The filter reads "all" only after its list has arrived, so the rows are there as soon as this
  // returns.
  ASSERT_TRUE(spinUntil([&] { return page.jobFilter() == "all" && !page.busy(); }));
  ASSERT_EQ(page.jobRows().size(), 1);
  // The title joins the ticket's order number A-17 with a label for the job's kind, "new".
  EXPECT_EQ(page.jobRows()[0].toMap().value("title").toString(), QString::fromUtf8("Order A-17 \u00B7 New ticket"));
  EXPECT_EQ(page.jobRows()[0].toMap().value("action").toString(), "copy");

  // Used in order: the first copy request gets no answer, the second succeeds.
  f.app.transport.on("POST", "kot/jobs/j9/reprint", FakeReply::noAnswer());
  f.app.transport.on("POST", "kot/jobs/j9/reprint", FakeReply::ok(QJsonObject{{"id", "j10"}}));
  // Both rounds are the same steps by the operator. The count must reach 1 and then 2, so each
  // round waits for its own request.
  for (int attempt = 0; attempt < 2; ++attempt) {
    page.copyJob(0);
    ASSERT_TRUE(f.answer("ConfirmDialog", true));
    ASSERT_TRUE(spinUntil([&] { return f.app.transport.count("POST", "kot/jobs/j9/reprint") == attempt + 1; }));
    ASSERT_TRUE(f.settled(page));
  }
  const auto sent = f.app.transport.requestsTo("POST", "kot/jobs/j9/reprint");
  // After a lost answer nobody knows whether the copy was made. Only a repeated key lets the
  // server recognise the second request as the same one and not print another copy.
  const QString key = sent[0].body->toObject().value("idempotencyKey").toString();
  EXPECT_EQ(key.size(), 26);
  EXPECT_EQ(sent[1].body->toObject().value("idempotencyKey").toString(), key);
  EXPECT_EQ(sent[1].body->toObject().value("reason").toString(), "Operator confirmed after checking the kitchen");
  // The second round's success also clears the message left by the first.
  EXPECT_TRUE(page.error().isEmpty());
  // begin() stores a new key when none is kept, so this check changes the stored state and comes
  // last.
  EXPECT_NE(KotReprintIntents::begin("j9"), key) << "the key is forgotten after the copy was made";
}

TEST(KitchenSettings, CardsRowsAndTheBanner) {
  Fixture f;
  // One local printer has a different name from its kitchen printer and one has the same name,
  // which decides whether the card says "on ...".
  PrintConfigs::setPrinterList({QVariantMap{{"name", "Bar printer"}, {"connectionType", "network"}, {"address", "10.0.0.9"}, {"isEnabled", true}},
                                QVariantMap{{"name", "Grill"}, {"connectionType", "usb"}, {"address", "q-g"}, {"isEnabled", true}}});
  QJsonObject off = printer("p3", "Old");
  off.insert("isActive", false);
  f.app.transport.on("GET", "kot/config", FakeReply::ok(config(5, {printer("p1", "Bar", "network", 2), printer("p2", "Grill"), off})));
  KitchenSettingsController page;
  f.open(page);
  // Nothing paired: the banner asks to pair the first printer.
  EXPECT_EQ(page.banner().value("button").toString(), "Pair Bar");
  EXPECT_FALSE(page.printersDone());
  // bind() writes to the store behind the page's back, and the checks below show that the page
  // reads the pairings afresh. "Gone" matches no local printer on purpose.
  KotLocalPrinters::bind("p1", QString("Bar printer"));
  KotLocalPrinters::bind("p2", QString("Grill"));
  KotLocalPrinters::bind("p3", QString("Gone"));
  const QVariantList cards = page.printerCards();
  ASSERT_EQ(cards.size(), 3);
  // Width 80, copies 2 and type network give the first three parts. "on Bar printer" is added
  // because the local name differs from "Bar"; the next card leaves it out, as "Grill" is paired
  // with "Grill".
  EXPECT_EQ(cards[0].toMap().value("detail").toString(),
            QString::fromUtf8("80 mm paper \u00B7 2 copies \u00B7 Network \u00B7 on Bar printer"));
  EXPECT_EQ(cards[0].toMap().value("status").toString(), "Connected");
  EXPECT_EQ(cards[1].toMap().value("detail").toString(), QString::fromUtf8("80 mm paper \u00B7 1 copy \u00B7 USB"));
  // An inactive printer says so whatever its pairing looks like.
  EXPECT_EQ(cards[2].toMap().value("status").toString(), "Disabled");
  EXPECT_FALSE(cards[2].toMap().value("paired").toBool()) << "a pairing whose local printer is gone does not count";
  EXPECT_TRUE(cards[2].toMap().value("hasBinding").toBool());
  // With a printer paired the banner moves to the next step, a first rule, and offers the first
  // printer for it.
  EXPECT_EQ(page.banner().value("button").toString(), "Send all items to Bar");
  // The double space after the arrow is the category's own " Grill " shown untrimmed.
  EXPECT_EQ(page.importLines(), (QStringList{QString::fromUtf8("Mains \u2192  Grill "), QString::fromUtf8("Drinks \u2192 Bar")}));

  // Rule rows: a name or the scope label, destinations by name, badges.
  f.app.transport.only("GET", "kot/config",
                       FakeReply::ok(config(5, {printer("p1", "Bar", "network")},
                                            {QJsonObject{{"id", "a"}, {"scope", "global"}, {"printerIds", QJsonArray{"p1", "zz"}}},
                                             QJsonObject{{"id", "b"}, {"name", "Drinks out"}, {"categoryId", "c2"},
                                                         {"categoryIds", QJsonArray{"c2", "c9"}}, {"excluded", true}, {"priority", 5}},
                                             QJsonObject{{"id", "c"}, {"productId", "p1"}, {"printerIds", QJsonArray{"p1"}}, {"isActive", false}}})));
  page.refresh();
  // Waiting for three rows, and not just for loading to end, makes sure the new document is in
  // place.
  ASSERT_TRUE(spinUntil([&] { return !page.loading() && page.routeRows().size() == 3; }));
  const QVariantList rows = page.routeRows();
  // The rule has no name, so its scope label serves as the title.
  EXPECT_EQ(rows[0].toMap().value("title").toString(), "All products");
  // p1 is known as Bar, while zz matches no printer and still gets a place in the list. A rule
  // without a priority shows 100.
  EXPECT_EQ(rows[0].toMap().value("subtitle").toString(),
            QString::fromUtf8("All products \u00B7 Bar, Missing destination \u00B7 Priority 100"));
  EXPECT_EQ(rows[1].toMap().value("title").toString(), "Drinks out");
  // c2 comes both from categoryId and categoryIds but is listed once. c9 is not among the
  // categories, so its id is shown. An excluded rule has "No tickets" where destinations would be.
  EXPECT_EQ(rows[1].toMap().value("subtitle").toString(),
            QString::fromUtf8("Categories: Drinks, c9 \u00B7 No tickets \u00B7 Priority 5"));
  EXPECT_EQ(rows[1].toMap().value("badge").toString(), "Excluded");
  // "p1" is here the product's id, which happens to equal a printer's; the two are looked up in
  // separate lists.
  EXPECT_EQ(rows[2].toMap().value("title").toString(), "Product: Burger");
  EXPECT_EQ(rows[2].toMap().value("badge").toString(), "Disabled");
  EXPECT_TRUE(page.banner().isEmpty()) << "a paired printer with rules needs no banner";
  EXPECT_TRUE(page.importLines().isEmpty()) << "the import box goes once any rule exists";
}

TEST(KitchenSettings, PairingChecksAndTheTestTicket) {
  Fixture f;
  PrintConfigs::setPrinterList({QVariantMap{{"name", "Desk usb"}, {"connectionType", "usb"}, {"address", "q-desk"}, {"isEnabled", true}},
                                QVariantMap{{"name", "Net"}, {"connectionType", "network"}, {"address", "10.1.1.1"}, {"isEnabled", true}}});
  QJsonObject grill = printer("p1", "Grill", "network", 2);
  grill.insert("port", 9200);
  f.app.transport.on("GET", "kot/config", FakeReply::ok(config(1, {grill})));
  KitchenSettingsController page;
  QList<std::pair<PrinterDevice, int>> sent;
  QByteArray bytes;
  // Records the tickets in place of a real connection. The arguments are taken by value, so they
  // live as long as the coroutine does.
  page.setTicketSender([&](QByteArray b, PrinterDevice d, int port) -> Task<void> {
    sent.append({d, port});
    bytes = b;
    co_return;
  });
  f.open(page);

  // Without a pairing the test ticket is refused with a message.
  page.testPrinter(0);
  ASSERT_TRUE(f.settled(page));
  EXPECT_EQ(page.error(), "Pair a local printer before sending a test ticket.");

  // The kitchen printer is a network one and "Desk usb" is not, so the pairing is refused before
  // it is stored.
  page.pairPrinter(0);
  ASSERT_TRUE(f.answer("PrinterPickerDialog", "Desk usb"));
  // The choice reaches the page through the event loop: wait for its refusal.
  ASSERT_TRUE(spinUntil([&] { return page.error() == "Pair a network printer for this kitchen destination."; }))
      << page.error().toStdString();
  ASSERT_TRUE(f.settled(page));
  EXPECT_TRUE(KotLocalPrinters::bindings().isEmpty());

  page.pairPrinter(0);
  ASSERT_TRUE(f.answer("PrinterPickerDialog", "Net"));
  ASSERT_TRUE(spinUntil([&] { return KotLocalPrinters::bindings().value("p1").toString() == "Net"; }));
  ASSERT_TRUE(f.settled(page));
  // A pairing that succeeds clears the message of the refused one.
  EXPECT_TRUE(page.error().isEmpty()) << page.error().toStdString();

  page.testPrinter(0);
  ASSERT_TRUE(f.settled(page));
  EXPECT_TRUE(page.error().isEmpty()) << page.error().toStdString();
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].first.address, "127.0.0.1") << "a network kitchen printer prints at its own address";
  // The port also comes from the kitchen printer's record, 9200 and not the usual 9100.
  EXPECT_EQ(sent[0].second, 9200);
  // There was one send but the line appears twice: the copies are part of a single stream of
  // bytes, not separate connections.
  const QStringList texts = readEscPos(bytes).texts();
  EXPECT_EQ(texts.count("1 x Kitchen printer test"), 2) << "one per copy";
  EXPECT_TRUE(texts.contains("Order: TEST"));

  // Unpairing asks nothing and takes effect at once, so the pairings are checked without waiting.
  page.unpairPrinter(0);
  EXPECT_TRUE(KotLocalPrinters::bindings().isEmpty());
}

TEST(KitchenSettings, FormChecksAndLastSeen) {
  const struct {
    const char* address;
    const char* port;
    bool addressOk, portOk;
  } fields[] = {{"10.0.0.5", "9100", true, true},   {"10.0.0.5/24", " 9100 ", false, true},
                {"kitchen printer", "0", false, false}, {"  ", "65536", false, false},
                {"grill.local", "65535", true, true}, {"grill", "91x", true, false},
                {"10.0.0.5:9101", "9100", false, true}, {"fe80::5", "9100", true, true}};
  for (const auto& c : fields) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(kitchenPrinterAddressProblem(c.address).isEmpty(), c.addressOk);
    EXPECT_EQ(kitchenPrinterPortProblem(c.port).isEmpty(), c.portOk) << c.port;
  }
  EXPECT_EQ(kitchenPrinterPortProblem("0"), "1 to 65535");
  EXPECT_EQ(kitchenPrinterAddressProblem("a b"), "Enter the printer IP address or hostname");
  // An address with a port gets its own hint, not the general message used for "a b".
  EXPECT_EQ(kitchenPrinterAddressProblem("127.0.0.1:21427"), "Enter the port in the Port field");
  EXPECT_EQ(kitchenPrinterNameProblem("  "), "Enter a printer name");

  const QDateTime now(QDate(2026, 3, 5), QTime(14, 0), Qt::UTC);
  // A negative number of seconds gives a moment in the future, as when the server's clock runs
  // ahead of this one.
  auto ago = [&](qint64 s) { return QJsonValue(now.addSecs(-s).toString(Qt::ISODate)); };
  EXPECT_EQ(kitchenLastSeen(QJsonValue(), now), "not seen yet");
  EXPECT_EQ(kitchenLastSeen("yesterday", now), "not seen yet");
  EXPECT_EQ(kitchenLastSeen(ago(-300), now), "last seen just now");
  // 59 minutes is the last value given in minutes; at exactly 60 the text changes to hours.
  EXPECT_EQ(kitchenLastSeen(ago(59 * 60), now), "last seen 59 min ago");
  EXPECT_EQ(kitchenLastSeen(ago(60 * 60), now), "last seen 1 h ago");
  // From a day back the text is a date, without leading zeros. 30 hours before 14:00 on 5 March is
  // 08:00 on 4 March in UTC. The date is worked out in local time, as the page shows it, so that
  // the test holds in every time zone.
  const QDate local = now.addSecs(-30 * 3600).toLocalTime().date();
  EXPECT_EQ(kitchenLastSeen(ago(30 * 3600), now), QStringLiteral("last seen %1/%2").arg(local.day()).arg(local.month()));
}

TEST(KitchenSettings, ScreensAndStations) {
  Fixture f;
  // The clock is fixed so that "last seen" can be predicted: 13:55 in the reply against 14:00 here
  // gives 5 minutes.
  f.app.clock.set(QDateTime(QDate(2026, 3, 5), QTime(14, 0), Qt::UTC).toLocalTime());
  f.app.transport.only("GET", "kds/stations",
                     FakeReply::ok(QJsonArray{QJsonObject{{"id", "s1"}, {"name", "Grill"}, {"isActive", true}},
                                              QJsonObject{{"id", "s2"}, {"name", "Cold"}, {"isActive", false}}}));
  f.app.transport.only("GET", "kds/devices",
                     FakeReply::ok(QJsonArray{
                         QJsonObject{{"id", "d1"}, {"name", "Pass"}, {"stationId", "s2"}, {"online", true}, {"lastSeenAt", "2026-03-05T13:55:00Z"}},
                         QJsonObject{{"id", "d2"}, {"name", "Old"}, {"stationId", "s1"}, {"revokedAt", "2026-01-01T00:00:00Z"}},
                         QJsonObject{{"id", "d3"}, {"name", "Lost"}, {"stationId", "gone"}}}));
  KitchenSettingsController page;
  f.open(page, "kds");
  const QVariantList cards = page.screenCards();
  ASSERT_EQ(cards.size(), 2) << "a revoked screen is not listed";
  const QVariantMap pass = cards[0].toMap();
  EXPECT_EQ(pass.value("seen").toString(), QString::fromUtf8("Paired \u00B7 last seen 5 min ago"));
  EXPECT_EQ(pass.value("options").toList().size(), 2) << "its own disabled station stays a choice";
  // The choices are the active Grill and then the screen's own Cold, so Cold has position 1.
  EXPECT_EQ(pass.value("current").toInt(), 1);
  const QVariantMap lost = cards[1].toMap();
  // The index counts in the server's list, where the revoked d2 still takes place 1. The page's
  // actions need this index, not the card's position, to reach the right screen.
  EXPECT_EQ(lost.value("index").toInt(), 2);
  EXPECT_EQ(lost.value("options").toList().size(), 1) << "another screen's disabled station is no choice";
  // The station "gone" is not among the choices, and -1 stands for no current one.
  EXPECT_EQ(lost.value("current").toInt(), -1);
  EXPECT_TRUE(page.screensDone());

  // Choosing the station a screen shows already sends nothing; renaming to
  // blanks neither: the rename that follows is the only one sent.
  page.chooseScreenStation(0, "s2");
  // Holds before any reply for this route is registered; the reply for the real rename is added
  // only afterwards.
  EXPECT_EQ(f.app.transport.count("PUT", "kds/devices/d1"), 0);
  f.app.transport.on("PUT", "kds/devices/d1", FakeReply::ok(QJsonObject{}));
  page.renameScreen(0);
  ASSERT_TRUE(f.answer("KitchenNameDialog", "   "));
  page.renameScreen(0);
  ASSERT_TRUE(f.answer("KitchenNameDialog", " Pass 2 "));
  ASSERT_TRUE(spinUntil([&] { return f.app.transport.count("PUT", "kds/devices/d1") == 1; }));
  ASSERT_TRUE(f.settled(page));
  // Counted again after the page has settled, so a late request from the blank name would be
  // noticed.
  EXPECT_EQ(f.app.transport.count("PUT", "kds/devices/d1"), 1);
  // Only the changed field is sent, trimmed, so a rename does not touch the screen's station.
  EXPECT_EQ(f.app.transport.lastBody("PUT", "kds/devices/d1")->toObject(), (QJsonObject{{"name", "Pass 2"}}));

  f.app.transport.on("PUT", "kds/stations/s2", FakeReply::ok(QJsonObject{}));
  page.toggleStation(1);
  ASSERT_TRUE(spinUntil([&] { return f.app.transport.count("PUT", "kds/stations/s2") == 1; }));
  ASSERT_TRUE(f.settled(page));
  // Here too the body holds nothing but the flag, turned from false to true.
  EXPECT_EQ(f.app.transport.lastBody("PUT", "kds/stations/s2")->toObject(), (QJsonObject{{"isActive", true}}));
  // One load when the page opened and one after the change: the page takes the new state from the
  // server instead of assuming it.
  EXPECT_EQ(f.app.transport.count("GET", "kds/stations"), 2) << "the stations are read again after the change";
}

TEST(KitchenSettings, PrintModeReadsTheOlderKeyAndStoresByName) {
  Fixture f;
  KitchenSettingsController page;
  // No services are given: the print mode lives in the main box and needs no server. printMode()
  // is a position in printModeLabels(), and with neither key stored it is "Save or checkout".
  EXPECT_EQ(page.printModeLabels().value(page.printMode()), "Save or checkout");
  // kotOnSave is the older yes/no key, and false there means that plain saves do not print. It is
  // read only while kotPrintMode names no known mode.
  DB::main().put("kotOnSave", false);
  EXPECT_EQ(page.printModeLabels().value(page.printMode()), "Checkout only");
  EXPECT_EQ(page.printModeDescription(), "A ticket prints from the checkout screen. Plain saves keep items unsent.");
  DB::main().put("kotPrintMode", "saveonly");  // names no mode: read like an absent one
  EXPECT_EQ(page.printModeLabels().value(page.printMode()), "Checkout only");
  // Position 0 is stored as the word "none", so the saved choice does not depend on the order of
  // the labels. The older key is still false, yet the new one now decides.
  page.setPrintMode(0);
  EXPECT_EQ(DB::main().get("kotPrintMode").toString(), "none");
  EXPECT_EQ(page.printModeDescription(), "Orders never send a kitchen ticket.");
}

}  // namespace kitchen_settings_cases
