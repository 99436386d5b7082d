// The rule editor's bodies, labels and checks, its search picker, and the
// kitchen screen pairing against the fake transport: the address a screen
// opens, codes and their polling (answers for a replaced code dropped), a
// failed request, the address check, and a dialog closed early.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "db/box_store.h"
#include "db/main_db.h"
#include "kitchen/kitchen_dialogs.h"
#include "services/ui_service.h"
#include "fake_transport.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace kitchen_dialog_cases {

// The defaults, one copy on usb, let a test spell out only what it checks. The paper width is
// fixed at 80, which is where "80 mm paper" in the details text comes from.
QJsonObject printer(const QString& id, const QString& name, int copies = 1, const QString& type = "usb") {
  return {{"id", id}, {"name", name}, {"paperWidth", 80}, {"copies", copies}, {"connectionType", type}};
}

POSCategory category(const QString& id, const QString& name) {
  POSCategory c;
  c.id = id;
  c.name = name;
  return c;
}

POSProduct product(const QString& id, const QString& name) {
  POSProduct p;
  p.id = id;
  p.name = name;
  return p;
}

// Members are built in this order and destroyed in reverse, so `data` outlives `ui`. The tests
// declare their editors after the fixture, which destroys them before the `ui` they were given.
// Mains stands before Drinks on purpose: one test tells list order from selection order by it.
struct EditorFixture {
  TempAppData data;
  UiService ui;
  QList<POSCategory> categories{category("c1", "Mains"), category("c2", "Drinks")};
  QList<POSProduct> products{product("p1", "Burger"), product("p2", "Grill Station special")};
  // With `kot` true the destinations are printers, with false they are kitchen stations. Leaving
  // `rule` out gives an editor for a new rule.
  std::unique_ptr<KitchenRouteEditor> make(bool kot, QList<QJsonObject> destinations,
                                           std::optional<QJsonObject> rule = std::nullopt) {
    return std::make_unique<KitchenRouteEditor>(ui, kot, destinations, categories, products, rule);
  }
  // Answers the dialog on top of the stack.
  bool answer(const QString& component, const QVariant& result) {
    // The cast is unchecked, so it holds only while dialogModel() really returns a
    // DialogStackModel.
    auto* stack = static_cast<DialogStackModel*>(ui.dialogModel());
    // The dialog may open a few event loop turns after the call that asks for it, so this spins.
    // Emptiness is tested first because last() needs an entry.
    if (!spinUntil([&] { return !stack->entries().isEmpty() && stack->entries().last().component == component; }))
      return false;
    // Closing hands over the result, but the editor may take it up later. Callers therefore wait
    // for the effect instead of checking it on the next line.
    ui.closeDialog(stack->entries().last().id, result);
    return true;
  }
};

// Saves and returns the body the editor emitted, or none when a check refused the save. This
// relies on the signal coming out during save() itself. The lambda writes to a local, so it must
// be disconnected before the function returns.
std::optional<QVariantMap> saved(KitchenRouteEditor& editor) {
  std::optional<QVariantMap> out;
  auto c = QObject::connect(&editor, &KitchenRouteEditor::saved, [&](const QVariantMap& b) { out = b; });
  editor.save();
  QObject::disconnect(c);
  return out;
}

TEST(KitchenRuleEditor, DestinationsNamesAndMessages) {
  EditorFixture f;
  auto one = f.make(true, {printer("g", "Grill")});
  EXPECT_EQ(one->chosenDestinations(), QStringList{"g"}) << "a single printer is chosen for a new rule";

  auto two = f.make(true, {printer("g", "Grill", 2, "network"), printer("b", "Bar")});
  EXPECT_TRUE(two->chosenDestinations().isEmpty());
  EXPECT_EQ(two->summary(), "Choose a printer.");
  EXPECT_EQ(two->destinations()[0].toMap().value("details").toString(),
            QString::fromUtf8("80 mm paper \u00B7 2 copies \u00B7 Network"));

  // A product rule without product nor printer: the printer finding wins; excluded, the product one.
  two->setScope("product");
  EXPECT_FALSE(saved(*two));
  EXPECT_EQ(two->message(), "Select at least one printer.");
  // An excluded rule needs no printer, so the printer check no longer applies and the missing
  // product is what remains to report.
  two->setExcluded(true);
  EXPECT_FALSE(saved(*two));
  EXPECT_EQ(two->message(), "Select a product.");

  // Names by default; excluded rules print nowhere even with printers ticked.
  auto named = f.make(true, {printer("g", "Grill"), printer("b", "Bar")});
  // The ticks follow the order Grill, Bar, and both the summary and the default name below list
  // the printers that way.
  named->toggleDestination("g");
  named->toggleDestination("b");
  EXPECT_EQ(named->summary(), "All items will print on Grill, Bar.");
  auto body = saved(*named);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->value("name").toString(), "All items to Grill, Bar");
  // The editor gives a new ticket rule its id itself; only the length is pinned here.
  EXPECT_EQ(body->value("id").toString().size(), 26);
  // A key missing from the map also reads as null here and as "" on the next line, so these two
  // checks pin what a reader of the body sees, not that the keys are present.
  EXPECT_TRUE(body->value("productId").isNull());
  EXPECT_EQ(body->value("categoryId").toString(), "");
  named->setExcluded(true);
  body = saved(*named);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->value("name").toString(), "Don't print all items");
  EXPECT_TRUE(body->value("printerIds").toList().isEmpty());
  EXPECT_EQ(named->summary(), "All items won't print in the kitchen.");

  // Priority: ignored while the advanced part is closed, checked once open.
  named->setPriority("soon");
  body = saved(*named);
  ASSERT_TRUE(body);
  // 100 is the priority sent while the advanced part is closed, although the field holds text that
  // is no number.
  EXPECT_EQ(body->value("priority").toInt(), 100);
  named->setAdvancedOpen(true);
  // Opening the part is enough to make the same text "soon" count, and the save is now refused.
  EXPECT_FALSE(saved(*named));
  EXPECT_EQ(named->priorityError(), "Enter a whole number");
  named->setPriority(" 20 ");
  body = saved(*named);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->value("priority").toInt(), 20);
}

TEST(KitchenRuleEditor, DisplayRulesAndCategories) {
  EditorFixture f;
  const QList<QJsonObject> stations{QJsonObject{{"id", "s1"}, {"name", "Hot"}}, QJsonObject{{"id", "s2"}, {"name", "Cold"}}};
  // Editing: categoryId first, then categoryIds, each once.
  auto editing = f.make(false, stations,
                        QJsonObject{{"id", "r1"}, {"stationId", "s2"}, {"categoryId", "c2"}, {"categoryIds", QJsonArray{"c1", "c2"}}});
  // The rule has no scope key, so the editor works the scope out from the categories it carries.
  EXPECT_EQ(editing->scope(), "category");
  // categoryId gives c2, then categoryIds adds c1 and repeats c2, which is dropped: c2, c1, so
  // two.
  EXPECT_EQ(editing->categoryCountText(), "2 categories selected");
  EXPECT_EQ(editing->scopeLabel(), "Mains, Drinks") << "names in the order of the categories list";
  // The first tap replaces s2, since a display rule has one station; the second must not leave the
  // rule without any.
  editing->toggleDestination("s1");
  editing->toggleDestination("s1");
  EXPECT_EQ(editing->chosenDestinations(), QStringList{"s1"}) << "one station, tapping it again keeps it";
  auto body = saved(*editing);
  ASSERT_TRUE(body);
  // Unlike the ticket rule above, a display rule is sent without an id or a name in its body.
  EXPECT_FALSE(body->contains("id"));
  EXPECT_FALSE(body->contains("name"));
  // The body keeps the order in which the ids were gathered, c2 then c1, while the label above
  // follows the categories list.
  EXPECT_EQ(body->value("categoryIds").toStringList(), (QStringList{"c2", "c1"}));
  EXPECT_EQ(body->value("categoryId").toString(), "");
  EXPECT_EQ(body->value("productId").toString(), "");
  EXPECT_EQ(body->value("stationId").toString(), "s1");
  editing->removeCategory("c2");
  EXPECT_EQ(editing->categoryCountText(), "1 category selected");

  // A category kept from an earlier choice is not sent for another scope.
  editing->setScope("global");
  body = saved(*editing);
  ASSERT_TRUE(body);
  EXPECT_TRUE(body->value("categoryIds").toList().isEmpty());
}

TEST(KitchenRuleEditor, ThePickersChooseProductsAndCategories) {
  EditorFixture f;
  auto editor = f.make(true, {printer("g", "Grill")});
  editor->setScope("product");
  // pickProduct() returns while its dialog is still open, which is what lets the test answer it on
  // the next line.
  editor->pickProduct();
  ASSERT_TRUE(f.answer("KitchenSearchPickerDialog", QStringList{"p2"}));
  ASSERT_TRUE(spinUntil([&] { return editor->hasProduct(); }));
  EXPECT_EQ(editor->productLabel(), "Grill Station special");
  // Closed without an answer: the product chosen before stays.
  editor->pickProduct();
  // An invalid QVariant is what a dialog closed without a choice hands back.
  ASSERT_TRUE(f.answer("KitchenSearchPickerDialog", QVariant()));
  // Nothing is expected to change, so there is no condition to wait for; the fixed pause gives an
  // unwanted change time to show.
  spinFor(50);
  EXPECT_EQ(editor->productLabel(), "Grill Station special");
  auto body = saved(*editor);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->value("productId").toString(), "p2");
  EXPECT_EQ(body->value("name").toString(), "Grill Station special to Grill");

  editor->setScope("category");
  // The chosen product p2 does not satisfy a category rule: the check looks at the scope now set.
  EXPECT_FALSE(saved(*editor));
  EXPECT_EQ(editor->message(), "Select at least one category.");
  editor->pickCategories();
  ASSERT_TRUE(f.answer("KitchenSearchPickerDialog", QStringList{"c2", "c1"}));
  ASSERT_TRUE(spinUntil([&] { return editor->categoryCountText() == "2 categories selected"; }));
  // Choosing categories clears the refusal at once, without another save.
  EXPECT_TRUE(editor->message().isEmpty());

  // The picker itself: a trimmed, case-blind search; a single choice answers at once.
  KitchenSearchPicker picker("Choose a product", {{"p1", "Burger"}, {"p2", "Grill Station"}}, {"p1"}, false);
  picker.setSearch("  GRI ");
  ASSERT_EQ(picker.rows().size(), 1);
  EXPECT_EQ(picker.rows()[0].toMap().value("label").toString(), "Grill Station");
  picker.setSearch("");
  EXPECT_EQ(picker.rows().size(), 2);
  QStringList answered;
  QObject::connect(&picker, &KitchenSearchPicker::chosen, [&](const QStringList& ids) { answered = ids; });
  // In single choice the ticked id replaces p1, the one the picker started with, instead of
  // joining it.
  picker.toggle("p2");
  EXPECT_EQ(answered, QStringList{"p2"});

  // Traced: it starts with b, ticking c gives b, c, ticking a gives b, c, a, and unticking b
  // leaves c, a.
  KitchenSearchPicker many("Choose categories", {{"a", "A"}, {"b", "B"}, {"c", "C"}}, {"b"}, true);
  many.toggle("c");
  many.toggle("a");
  many.toggle("b");
  EXPECT_EQ(many.selection(), (QStringList{"c", "a"})) << "kept ids keep their place, new ones follow in tick order";
}

TEST(KdsPairing, TheAddressAScreenOpens) {
  const QList<QPair<QString, QString>> both{{"Local Area Connection 2", "10.0.0.5"}, {"Ethernet", "192.168.1.20"}};
  EXPECT_EQ(kdsScreenAddress("", both, "http", 3171), "http://192.168.1.20:3171");
  EXPECT_EQ(kdsScreenAddress("", {both[0]}, "http", 3171), "http://10.0.0.5:3171");
  // Neither address is a private one, so the loopback address is what is left.
  EXPECT_EQ(kdsScreenAddress("", {{"lo", "127.0.0.1"}, {"docker0", "100.64.0.1"}}, "http", 3171), "http://127.0.0.1:3171");
  // A loopback address would send another device to itself, so it gives way to the network
  // address.
  EXPECT_EQ(kdsScreenAddress("http://localhost:3171", both, "http", 3171), "http://192.168.1.20:3171");
  // A given address that others can reach wins over the interfaces and keeps its own scheme and
  // port; only the spaces go.
  EXPECT_EQ(kdsScreenAddress("  https://192.168.5.2:8443 ", both, "http", 3171), "https://192.168.5.2:8443");
  EXPECT_EQ(kdsScreenAddress("", both, "https", 40123), "https://192.168.1.20:40123") << "the server's own scheme and port";
  // A virtual Ethernet adapter ranks the same as a wireless one. "Local Area Connection 2", the
  // entry that loses to "Ethernet" above, ranks 1.
  EXPECT_EQ(kdsRank("vEthernet (Default Switch)"), 0);
  EXPECT_EQ(kdsRank("wlp2s0"), 0);
  EXPECT_EQ(kdsRank("Local Area Connection 2"), 1);
  // 172.15 and 172.32 lie just outside the private block 172.16 to 172.31. "10.0.0" begins like a
  // private address but has only three parts.
  for (const char* no : {"172.15.0.1", "172.32.0.1", "192.169.0.1", "169.254.1.1", "100.64.0.1", "fe80::1", "10.0.0"})
    EXPECT_FALSE(kdsIsPrivate(no)) << no;
  for (const char* yes : {"172.16.0.1", "172.31.255.1", "10.1.2.3", "192.168.0.9"}) EXPECT_TRUE(kdsIsPrivate(yes)) << yes;
}

TEST(KdsPairing, CodesPollingAndTheAddressCheck) {
  TempAppData data;
  FakeAppServices app;
  signIn(app, staffWith({"kds.manage"}));
  // Replies for one route are used in the order they are added: the first code request gets pa1,
  // the one after newCode() gets pa2. The two replies for pa1 work the same way, pending and then
  // expired.
  app.transport.on("POST", "kds/pairings", FakeReply::ok(QJsonObject{{"id", "pa1"}, {"code", "123456"}, {"expiresAt", "x"}}));
  app.transport.on("POST", "kds/pairings", FakeReply::ok(QJsonObject{{"id", "pa2"}, {"code", "654321"}, {"expiresAt", "x"}}));
  app.transport.on("GET", "kds/pairings/pa1", FakeReply::ok(QJsonObject{{"status", "pending"}, {"device", QJsonValue()}}));
  app.transport.on("GET", "kds/pairings/pa1", FakeReply::ok(QJsonObject{{"status", "expired"}}));
  app.transport.on("GET", "kds/pairings/pa2", FakeReply::ok(QJsonObject{{"status", "paired"}, {"device", QJsonObject{{"id", "d1"}}}}));
  KdsPairController pairing(app.services);
  // Fixed interfaces keep the result independent of the machine's own network. They must be set
  // before start(), as the address is read right after it.
  pairing.setInterfaceSource([] { return QList<QPair<QString, QString>>{{"eth0", "192.168.1.20"}}; });
  pairing.start();
  // Compared only up to the colon, because the port is not set by this test.
  EXPECT_TRUE(pairing.address().startsWith("http://192.168.1.20:"));
  ASSERT_TRUE(spinUntil([&] { return pairing.phase() == "waiting"; }));
  // The code is shown in two halves, while the spoken text separates the digits so that they are
  // read one by one.
  EXPECT_EQ(pairing.codeText(), "123  456");
  EXPECT_EQ(pairing.codeSpoken(), "Pairing code 1 2 3 4 5 6");
  EXPECT_EQ(pairing.statusText(), QString::fromUtf8("Waiting for a screen\u2026"));
  await(pairing.check());
  EXPECT_EQ(pairing.phase(), "waiting") << "pending changes nothing";
  await(pairing.check());
  EXPECT_EQ(pairing.phase(), "expired");
  EXPECT_EQ(pairing.statusText(), "This code expired.");
  // There is no device to hand back until a screen has paired, and an expired code leaves the
  // answer invalid.
  EXPECT_FALSE(pairing.answer().isValid());

  pairing.newCode();
  ASSERT_TRUE(spinUntil([&] { return pairing.phase() == "waiting" && pairing.code() == "654321"; }));
  // No check() is called here, so only the poll timer can bring the phase to "paired".
  ASSERT_TRUE(spinUntil([&] { return pairing.phase() == "paired"; }, 60000)) << "the poll timer asks every two seconds";
  EXPECT_EQ(pairing.statusText(), "Screen is paired.");
  EXPECT_EQ(pairing.answer().toMap().value("id").toString(), "d1");

  // The address check.
  pairing.saveAddress("192.168.1.10:3171");
  // An address without a scheme is refused before anything is written, hence the look into the
  // box.
  EXPECT_EQ(pairing.message(), "Enter the address with http:// and the port.");
  EXPECT_FALSE(DB::main().has("kdsDisplayServerAddress"));
  pairing.saveAddress(" http://192.168.1.10 ");
  EXPECT_TRUE(pairing.message().isEmpty());
  EXPECT_EQ(pairing.address(), "http://192.168.1.10");
  EXPECT_EQ(DB::main().get("kdsDisplayServerAddress").toString(), "http://192.168.1.10");
}

TEST(KdsPairing, AnswersForAReplacedCodeAFailureAndAnEarlyClose) {
  TempAppData data;
  FakeAppServices app;
  signIn(app, staffWith({"kds.manage"}));
  app.transport.on("POST", "kds/pairings", FakeReply::ok(QJsonObject{{"id", "old"}, {"code", "111111"}}));
  app.transport.on("POST", "kds/pairings", FakeReply::ok(QJsonObject{{"id", "new"}, {"code", "222222"}}));
  // The delay of 300 ms keeps this answer on its way while newCode() fetches the next code.
  app.transport.on("GET", "kds/pairings/old", FakeReply::ok(QJsonObject{{"status", "paired"}, {"device", QJsonObject{{"name", "Wrong"}}}}).after(300));
  app.transport.on("GET", "kds/pairings/new", FakeReply::ok(QJsonObject{{"status", "pending"}}));
  KdsPairController pairing(app.services);
  pairing.setInterfaceSource([] { return QList<QPair<QString, QString>>{}; });
  pairing.start();
  ASSERT_TRUE(spinUntil([&] { return pairing.phase() == "waiting"; }));
  Task<void> late = pairing.check();  // answered after the code was replaced
  pairing.newCode();
  ASSERT_TRUE(spinUntil([&] { return pairing.code() == "222222"; }));
  // Without waiting for the late answer, the phase check below would pass before that answer had
  // been handled at all.
  await(std::move(late));
  EXPECT_EQ(pairing.phase(), "waiting");

  KdsPairController failing(app.services);
  app.transport.only("POST", "kds/pairings", FakeReply::error(403, "Permission denied: kds.manage"));
  failing.start();
  ASSERT_TRUE(spinUntil([&] { return failing.phase() == "failed"; }));
  // The server's words go into the message, while the status text stays general.
  EXPECT_EQ(failing.message(), "Permission denied: kds.manage");
  EXPECT_EQ(failing.statusText(), "Something went wrong.");

  // Closed while the code request runs: no code, no polling.
  KdsPairController early(app.services);
  app.transport.only("POST", "kds/pairings", FakeReply::ok(QJsonObject{{"id", "e"}, {"code", "333333"}}).after(200));
  early.start();
  // The code request takes 200 ms, so closing right after start() falls in the middle of it.
  early.closed();
  // Waits until the answer has arrived, then a little longer, so that a controller still acting on
  // it would be noticed.
  ASSERT_TRUE(spinUntil([&] { return app.transport.pending() == 0; }));
  spinFor(50);
  EXPECT_EQ(early.phase(), "loading");
  EXPECT_EQ(app.transport.count("GET", "kds/pairings/e"), 0);
}

}  // namespace kitchen_dialog_cases
