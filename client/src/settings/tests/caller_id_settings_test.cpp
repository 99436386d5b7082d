// The caller-ID sources page, its set-up wizard and its test call against
// the fake transport: every refusal shown with the server's words, nothing
// created or removed on a refusal, the online rule at 35 and 36 seconds, the
// summary counts, polls that never overlap and drop answers for a replaced
// code, and a source token that reaches neither the boxes nor the log.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include "configs/client_settings.h"
#include "db/box_store.h"
#include "db/main_db.h"
#include "settings/caller_id_settings.h"
#include "utils/debug_log.h"
#include "fake_transport.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace caller_id_cases {

// The token that credential() puts into its answers. It is unlike any other text in these tests,
// so finding it in a box or in the log can only mean that a credential reached that place.
const QString kToken = QStringLiteral("cid_SECRET_token_7f3a9c");
// The one instant that the server times here are counted from. It is in UTC, as the server's own
// times are, so ages and expiries come out to the exact second in whatever time zone the tests
// run.
const QDateTime kNow(QDate(2026, 3, 5), QTime(14, 0), Qt::UTC);

// Builds one row of the server's source list. The age is counted back from kNow, so 35 gives
// 13:59:25Z and a negative age lies ahead: -600 gives 14:10:00Z. Without an age the lastSeenAt key
// is left out altogether, which is how a source that never reported looks to the page.
QJsonObject source(const QString& id, const QString& name, const QString& type, std::optional<int> seenSecondsAgo,
                   bool whatsapp = false, bool revoked = false) {
  QJsonObject o{{"id", id}, {"name", name}, {"deviceType", type}, {"whatsappEnabled", whatsapp},
                {"createdAt", "2026-03-01T10:00:00Z"}};
  if (seenSecondsAgo) o.insert("lastSeenAt", kNow.addSecs(-*seenSecondsAgo).toString(Qt::ISODate));
  // The page must judge a revoked source by this key and leave it out, even when lastSeenAt is
  // only seconds old.
  if (revoked) o.insert("revokedAt", "2026-03-02T10:00:00Z");
  return o;
}

// Builds the pairing part of an answer. The expiry counts forward from kNow, so 245 gives
// 14:04:05Z and a negative number gives a code that has already run out. The id ends up in the
// path of the status and cancel requests, so two codes of one source are told apart by it.
QJsonObject pairing(const QString& id, int expiresInSeconds) {
  return {{"id", id},
          {"code", "ABCD-EFGH-JKMN-PQRS-TVWX"},
          {"expiresAt", kNow.addSecs(expiresInSeconds).toString(Qt::ISODate)},
          {"addresses", QJsonArray{QJsonObject{{"label", "Wi-Fi 192.168.1.20"}, {"origin", "https://192.168.1.20:3172"}}}}};
}

// Builds the answer to both creating a source and rotating its token. With a pairing it is a
// phone's answer, which the wizard then polls for; without one it is an adapter's, where the token
// is shown as text to copy. Only the phone's answer names an endpoint, while the adapter text is
// expected to use ClientSettings::apiRoot().
QJsonObject credential(const QString& id, const std::optional<QJsonObject>& pair = std::nullopt) {
  QJsonObject c{{"source", QJsonObject{{"id", id}, {"whatsappEnabled", false}}}, {"token", kToken}};
  if (pair) {
    c.insert("mobilePairing", *pair);
    c.insert("mobileConnection", QJsonObject{{"endpoint", "https://192.168.1.20:3172/v1/caller-id/events"}, {"adapterId", id}});
  }
  return c;
}

// Members are built in the order written and destroyed in reverse, so the temporary data is in
// place before the services start and outlasts them. Keep data first.
struct Fixture {
  TempAppData data;
  FakeAppServices app;
  // toLocalTime() changes only how the instant is written, not the instant itself, so differences
  // from the UTC times in the answers stay exact.
  Fixture() { app.clock.set(kNow.toLocalTime()); }
};

// Checks the online rule directly and then through the page's summary line, so a page that counted
// by some other rule would show up here.
TEST(CallerIdSources, OnlineRuleAndSummaries) {
  // The limit itself still counts as online: 35 seconds passes and 36 does not. A source without a
  // last-seen time is offline.
  EXPECT_TRUE(callerIdSourceOnline(source("a", "A", "android", 35), kNow));
  EXPECT_FALSE(callerIdSourceOnline(source("a", "A", "android", 36), kNow));
  EXPECT_TRUE(callerIdSourceOnline(source("a", "A", "android", -600), kNow)) << "a time ahead counts as online";
  EXPECT_FALSE(callerIdSourceOnline(source("a", "A", "android", std::nullopt), kNow));

  // The summary has two forms. While every counted source is a phone it reads "online of total";
  // one adapter without WhatsApp is enough to change it to a plain total, as such a source is not
  // judged by its last-seen time. The revoked case depends on dropping that row first: if it were
  // counted, the text would become "2 sources" instead of "1 of 1 online".
  const struct {
    const char* name;
    QJsonArray list;
    const char* summary;
  } cases[] = {
      {"three phones, two online",
       {source("1", "A", "android", 5), source("2", "B", "android", 20), source("3", "C", "android", 400)},
       "2 of 3 online"},
      {"a phone and an adapter", {source("1", "A", "android", 5), source("2", "Line", "adapter", std::nullopt)}, "2 sources"},
      {"one adapter", {source("2", "Line", "adapter", std::nullopt)}, "1 sources"},
      {"a revoked source is not counted", {source("1", "A", "android", 5), source("9", "Old", "adapter", 5, false, true)},
       "1 of 1 online"},
      {"an adapter with WhatsApp counts as a phone", {source("4", "Box", "adapter", 1, true)}, "1 of 1 online"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.app.transport.on("GET", "caller-id/sources", FakeReply::ok(c.list));
    // The case with WhatsApp enabled also asks for the alerts, and a failed alert request would
    // fail the whole load, so this route needs an answer too.
    f.app.transport.on("GET", "mobile-helper/messages?limit=25", FakeReply::ok(QJsonArray{}));
    CallerIdSourcesController page;
    // Handing over the services starts the first load. The wait below relies on loading() being
    // true by the time this call returns; otherwise it would end at once and the summary would be
    // read from an empty list.
    page.setServices(&f.app.services);
    ASSERT_TRUE(spinUntil([&] { return !page.loading(); }, 60000));
    EXPECT_EQ(page.summary(), c.summary);
  }
}

// Follows one load into the texts of the cards and alerts. Android phones have three states, with
// the same 35 and 36 second limit as the summary. An adapter without WhatsApp says "Calls enabled"
// whether or not it was seen, and one with WhatsApp is worded like a phone.
TEST(CallerIdSources, SourceCardLines) {
  Fixture f;
  f.app.transport.on("GET", "caller-id/sources",
                     FakeReply::ok(QJsonArray{source("1", "Front", "android", 35), source("2", "Back", "android", 36),
                                              source("3", "New", "android", std::nullopt),
                                              source("4", "Line", "adapter", std::nullopt), source("5", "Box", "adapter", 2, true)}));
  // The alerts are deliberately uneven. A null sender falls back to the conversation, an entry
  // with neither becomes "Unknown sender", the number 12 is shown as text, and the bare 7 is
  // dropped because it is not an object. Four entries therefore give three messages.
  f.app.transport.on("GET", "mobile-helper/messages?limit=25",
                     FakeReply::ok(QJsonArray{QJsonObject{{"sender", "Sam"}, {"text", "Table for 4?"}},
                                              QJsonObject{{"sender", QJsonValue()}, {"conversation", "Family"}},
                                              QJsonObject{{"text", 12}}, 7}));
  // Built after the answers are registered, because the first load begins as soon as the services
  // are set.
  CallerIdSourcesController page;
  page.setServices(&f.app.services);
  ASSERT_TRUE(spinUntil([&] { return !page.loading(); }, 60000));
  const QVariantList cards = page.sources();
  ASSERT_EQ(cards.size(), 5);
  // The middle dot is stored as UTF-8 bytes here, so the comparison has to decode it with
  // fromUtf8.
  const char* statuses[] = {"Android phone \u00B7 Online", "Android phone \u00B7 Offline", "Android phone \u00B7 Not connected",
                            "Adapter \u00B7 Calls enabled", "Android phone \u00B7 Online"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(cards[i].toMap().value("status").toString(), QString::fromUtf8(statuses[i]));
  EXPECT_EQ(cards[4].toMap().value("badge").toString(), "WhatsApp alerts");
  EXPECT_EQ(cards[3].toMap().value("badge").toString(), "Calls only");
  EXPECT_TRUE(page.showAlerts());
  const QVariantList messages = page.messages();
  ASSERT_EQ(messages.size(), 3);
  EXPECT_EQ(messages[0].toMap().value("title").toString(), "Sam");
  EXPECT_EQ(messages[1].toMap().value("title").toString(), "Family");
  EXPECT_EQ(messages[2].toMap().value("title").toString(), "Unknown sender");
  EXPECT_EQ(messages[2].toMap().value("subtitle").toString(), "12");
}

// Loads twice: the first load fills the list with "Front", the second fails in the way the case
// names. The failure has to set the error text and leave the earlier list alone, so an operator
// still sees the sources while the POS is away.
TEST(CallerIdSources, LoadFailuresKeepTheListsAndSayWhy) {
  const struct {
    const char* name;
    FakeReply sources;
    FakeReply messages;
    const char* error;
  } cases[] = {
      {"refused", FakeReply::error(403, "You do not have permission to manage devices"), FakeReply::ok(QJsonArray{}),
       "You do not have permission to manage devices"},
      {"no answer", FakeReply::noAnswer(), FakeReply::ok(QJsonArray{}), "Could not reach the POS."},
      {"wrong shape", FakeReply::ok(QJsonObject{{"items", 1}}), FakeReply::ok(QJsonArray{}), "Could not load sources."},
      {"alerts fail the whole load", FakeReply::ok(QJsonArray{source("5", "Box", "android", 2, true)}),
       FakeReply::error(500, "Internal server error"), "Internal server error"},
  };
  // Answers registered for the same route are used in the order given, one for each request, and
  // the last one repeats. The first load therefore gets "Front" and the second gets the case's own
  // answer.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.app.transport.on("GET", "caller-id/sources", FakeReply::ok(QJsonArray{source("1", "Front", "android", 3)}));
    f.app.transport.on("GET", "caller-id/sources", c.sources);
    // The failing alert answer is already in place during the first load, yet that load succeeds,
    // because alerts are requested only when a source has WhatsApp enabled. "Front" has not; "Box"
    // in the last case has, so its load asks for the alerts, gets the 500 and discards the new
    // source list as well.
    f.app.transport.on("GET", "mobile-helper/messages?limit=25", c.messages);
    CallerIdSourcesController page;
    page.setServices(&f.app.services);
    ASSERT_TRUE(spinUntil([&] { return !page.loading(); }, 60000));
    ASSERT_EQ(page.sources().size(), 1);
    // Awaited to its end, so the error and the list are read only after the second load has
    // settled.
    await(page.load(false));
    EXPECT_EQ(page.error(), c.error);
    ASSERT_EQ(page.sources().size(), 1) << "the previous list stays";
    EXPECT_EQ(page.sources()[0].toMap().value("name").toString(), "Front");
  }
}

// Drives the periodic check by hand with tick() and counts requests. Each of the two conditions is
// tried by itself, and the last tick shows that loading resumes once both are gone.
TEST(CallerIdSources, PeriodicLoadsPauseWhileHiddenOrUnderADialog) {
  Fixture f;
  f.app.transport.on("GET", "caller-id/sources", FakeReply::ok(QJsonArray{source("1", "Front", "android", 3)}));
  CallerIdSourcesController page;
  page.setServices(&f.app.services);
  ASSERT_TRUE(spinUntil([&] { return !page.loading(); }, 60000));
  EXPECT_EQ(f.app.transport.count("GET", "caller-id/sources"), 1);
  page.setPageVisible(false);
  page.tick();
  // Gives a request sent by mistake time to be counted; checking straight after tick() could miss
  // one that starts from the event loop.
  spinFor(50);
  EXPECT_EQ(f.app.transport.count("GET", "caller-id/sources"), 1);
  // Becoming visible does not load by itself: the count is still 1 further down, so the next
  // request has to come from a tick.
  page.setPageVisible(true);
  page.testCall(0);
  ASSERT_TRUE(spinUntil([&] { return f.app.ui.dialogComponents() == QStringList{"CallerIdTestCallDialog"}; }, 60000));
  page.tick();
  spinFor(50);
  EXPECT_EQ(f.app.transport.count("GET", "caller-id/sources"), 1);
  f.app.ui.closeTopDialog();
  // The page learns of the closing through the event loop. A tick before dialogOpen() turns false
  // would be skipped, and no second request would ever be counted.
  ASSERT_TRUE(spinUntil([&] { return !page.dialogOpen(); }, 60000));
  page.tick();
  ASSERT_TRUE(spinUntil([&] { return f.app.transport.count("GET", "caller-id/sources") == 2; }, 60000));
}

// Goes through the question twice. Closing the dialog without a result counts as no and must send
// nothing; closing it with true sends the request, and the server's 404 text must then appear with
// the row still listed.
TEST(CallerIdSources, DeleteAsksFirstAndShowsARefusal) {
  Fixture f;
  f.app.transport.on("GET", "caller-id/sources", FakeReply::ok(QJsonArray{source("s1", "Front", "android", 3)}));
  f.app.transport.on("DELETE", "caller-id/sources/s1", FakeReply::error(404, "Caller ID source not found"));
  CallerIdSourcesController page;
  page.setServices(&f.app.services);
  ASSERT_TRUE(spinUntil([&] { return !page.loading(); }, 60000));

  page.manage(0, "delete");
  ASSERT_TRUE(spinUntil([&] { return f.app.ui.dialogComponents() == QStringList{"ConfirmDialog"}; }, 60000));
  // Reads what the dialog was given from the dialog stack. Row 0 is the question because it is the
  // only dialog open.
  const QVariantMap question = f.app.ui.dialogModel()->data(f.app.ui.dialogModel()->index(0), DialogStackModel::PropertiesRole).toMap();
  EXPECT_EQ(question.value("title").toString(), "Delete Front?");
  f.app.ui.closeTopDialog();  // "Cancel"
  spinFor(100);
  EXPECT_EQ(f.app.transport.count("DELETE", "caller-id/sources/s1"), 0);

  page.manage(0, "delete");
  ASSERT_TRUE(spinUntil([&] { return f.app.ui.dialogCount() == 1; }, 60000));
  f.app.ui.closeTopDialog(true);
  ASSERT_TRUE(spinUntil([&] { return f.app.transport.count("DELETE", "caller-id/sources/s1") == 1; }, 60000));
  // The page is busy from the request until its answer is handled, so the error and the list are
  // final only after this wait.
  ASSERT_TRUE(spinUntil([&] { return !page.loading(); }, 60000));
  EXPECT_EQ(page.error(), "Caller ID source not found");
  EXPECT_EQ(page.sources().size(), 1);
}

// Replacing an adapter's token goes from the question to the rotate request and then to the
// wizard, which opens directly on its last step with the new details. There is no way back from
// there, since nothing is being created.
TEST(CallerIdSources, ReplaceTokenOnAnAdapterShowsTheCompactDetailsOnce) {
  Fixture f;
  // The log is shared by the whole test program, so lines from earlier tests are removed before
  // looking for the token.
  DebugLog::clear();
  f.app.transport.on("GET", "caller-id/sources", FakeReply::ok(QJsonArray{source("s2", "Line", "adapter", std::nullopt)}));
  f.app.transport.on("POST", "caller-id/sources/s2/rotate", FakeReply::ok(credential("s2")));
  CallerIdSourcesController page;
  page.setServices(&f.app.services);
  ASSERT_TRUE(spinUntil([&] { return !page.loading(); }, 60000));
  page.manage(0, "replace");
  ASSERT_TRUE(spinUntil([&] { return f.app.ui.dialogCount() == 1; }, 60000));
  f.app.ui.closeTopDialog(true);
  ASSERT_TRUE(spinUntil([&] { return f.app.ui.dialogComponents() == QStringList{"CallerIdConnectionDialog"}; }, 60000));
  // The request carries an empty object, not a missing body.
  EXPECT_EQ(f.app.transport.lastBody("POST", "caller-id/sources/s2/rotate"), QJsonValue(QJsonObject{}));
  auto* model = f.app.ui.dialogModel();
  // The page hands its wizard to the dialog as a property, and this is the test's way to reach it.
  // The cast gives null for an object of another type, hence the check before the first use.
  auto* wizard = qobject_cast<CallerIdConnectionController*>(
      qvariant_cast<QObject*>(model->data(model->index(0), DialogStackModel::PropertiesRole).toMap().value("controller")));
  ASSERT_TRUE(wizard);
  EXPECT_EQ(wizard->step(), 3);
  EXPECT_FALSE(wizard->offersBack());
  // Compared character for character, so the order of the keys and the compact form both matter.
  // The wizard for a new adapter shows the same three keys indented.
  EXPECT_EQ(wizard->adapterText(), "{\"endpoint\":\"" + ClientSettings::apiRoot() + "/caller-id/events\",\"adapterId\":\"s2\",\"token\":\"" + kToken + "\"}");
  EXPECT_TRUE(page.loading()) << "busy while the wizard of a replacement is open";
  f.app.ui.closeTopDialog();
  ASSERT_TRUE(spinUntil([&] { return !page.loading(); }, 60000));
  // One load at the start and one after the wizard closed, so the list reflects the replaced
  // token.
  EXPECT_EQ(f.app.transport.count("GET", "caller-id/sources"), 2);

  // The token lives only in the wizard: never in a box, never in the log.
  for (Box* box : {&DB::main(), &DB::configs(), &DB::reports()})
    for (const QString& key : box->keys())
      EXPECT_FALSE(QJsonDocument::fromVariant(box->get(key)).toJson().contains(kToken.toUtf8()) ||
                   box->get(key).toString().contains(kToken))
          << key.toStdString();
  EXPECT_FALSE(DebugLog::contains(kToken));
}

// ---- wizard ----

TEST(CallerIdWizard, CreateRefusedStaysOnStepTwoWithTheServersWords) {
  // In the last case the request succeeds, but the body is an array where an object with the
  // source is needed. The server gave no words of its own for that, so the wizard uses a general
  // sentence.
  const struct {
    const char* name;
    FakeReply reply;
    const char* error;
  } cases[] = {
      {"refused", FakeReply::error(403, "Missing permission settings.device.manage"), "Missing permission settings.device.manage"},
      {"no answer", FakeReply::noAnswer(), "Could not reach the POS."},
      {"odd answer", FakeReply::ok(QJsonArray{}), "Could not add this source. Try again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.app.transport.on("POST", "caller-id/sources", c.reply);
    // With the type given and no chooseType, the wizard skips the choice and starts at the name.
    CallerIdConnectionController wizard(f.app.services, {.setupType = QString("adapter")});
    EXPECT_EQ(wizard.step(), 2);
    // A name of spaces counts as empty. The button is disabled, and primary() also refuses by
    // itself, so calling it by another route cannot create a nameless source.
    wizard.setName("   ");
    EXPECT_FALSE(wizard.primaryEnabled());
    wizard.primary();
    spinFor(20);
    EXPECT_EQ(f.app.transport.count("POST", "caller-id/sources"), 0);
    // The spaces around the name are removed before sending, as the expected body shows.
    wizard.setName("  Delivery line ");
    await(wizard.createTask());
    EXPECT_EQ(wizard.step(), 2);
    EXPECT_EQ(wizard.stepError(), c.error);
    EXPECT_FALSE(wizard.busy());
    EXPECT_EQ(f.app.transport.lastBody("POST", "caller-id/sources"),
              QJsonValue(QJsonObject{{"name", "Delivery line"}, {"whatsappEnabled", false}, {"deviceType", "adapter"}}));
  }
}

// Walks through the whole phone set-up: choose the type, name the source, show the code, poll
// until the phone has paired. Only even ticks may send a status request, and once paired the
// polling ends, Done opens and Back closes.
TEST(CallerIdWizard, PhonePairingPollsEveryOtherTickAndFinishesWhenPaired) {
  Fixture f;
  f.app.transport.on("POST", "caller-id/sources", FakeReply::ok(credential("s7", pairing("p1", 245))));
  // The first poll hears "pending" and later ones "paired", so at least two even ticks are needed
  // to finish.
  f.app.transport.on("GET", "caller-id/sources/s7/pairing/p1", FakeReply::ok(QJsonObject{{"status", "pending"}}));
  f.app.transport.on("GET", "caller-id/sources/s7/pairing/p1", FakeReply::ok(QJsonObject{{"status", "paired"}}));
  // With chooseType the wizard starts at step 1, and the preset type does not count as a choice:
  // the button stays disabled until chooseType() is called.
  CallerIdConnectionController wizard(f.app.services, {.setupType = QString("android"), .chooseType = true});
  EXPECT_EQ(wizard.step(), 1);
  EXPECT_FALSE(wizard.primaryEnabled());
  wizard.chooseType("android");
  wizard.primary();
  EXPECT_EQ(wizard.step(), 2);
  wizard.setName("Front counter phone");
  wizard.setWhatsapp(true);
  await(wizard.createTask());
  ASSERT_EQ(wizard.step(), 3);
  EXPECT_EQ(f.app.transport.lastBody("POST", "caller-id/sources")->toObject().value("whatsappEnabled"), QJsonValue(true));
  // 245 seconds are 4 minutes and 5 seconds, with the seconds padded to two digits.
  EXPECT_EQ(wizard.expiryText(), "Expires in 4:05");
  // The code is split at its hyphens for display, while the pairing link carries the same twenty
  // characters without them.
  EXPECT_EQ(wizard.codeGroups(), (QStringList{"ABCD", "EFGH", "JKMN", "PQRS", "TVWX"}));
  EXPECT_EQ(wizard.origin(), "https://192.168.1.20:3172");
  EXPECT_TRUE(wizard.pairingLink().startsWith("ravelto-helper://pair?v=1&code=ABCDEFGHJKMNPQRSTVWX"));
  EXPECT_FALSE(wizard.primaryEnabled()) << "Done waits for the phone";

  // The wizard's own one-second ticker runs too, so each tick is judged by its
  // parity, once every status request sent before it has been answered.
  const QString statusPath = "caller-id/sources/s7/pairing/p1";
  // Makes one tick and reports whether its number was even and how many requests it sent. It waits
  // for open requests first, because a tick sends nothing while an earlier poll is unanswered, and
  // an even tick would then wrongly seem to have skipped its poll.
  const auto tickAndCount = [&] {
    EXPECT_TRUE(spinUntil([&] { return f.app.transport.pending() == 0; }, 60000));
    spinFor(20);  // the answered poll resumes through the event loop
    const int before = f.app.transport.count("GET", statusPath);
    wizard.tick();  // a request goes out at once, or not at all
    return std::pair{wizard.tickCount() % 2 == 0, f.app.transport.count("GET", statusPath) - before};
  };
  // Four ticks contain two even ones, enough for "pending" and then "paired". The loop may end
  // sooner when the wizard's own ticker has sent one of the polls.
  for (int i = 0; i < 4 && !wizard.paired(); ++i) {
    const auto [even, sent] = tickAndCount();
    // An even tick sends exactly one request and an odd one none. The check of paired() covers the
    // ticker having completed the pairing while the helper was waiting.
    EXPECT_EQ(sent, even && !wizard.paired() ? 1 : 0) << "tick " << wizard.tickCount();
  }
  // Not an exact number, since the ticker's share of the polls depends on timing.
  EXPECT_GE(f.app.transport.count("GET", statusPath), 1);
  ASSERT_TRUE(spinUntil([&] { return wizard.paired(); }, 60000));
  EXPECT_TRUE(wizard.primaryEnabled());
  EXPECT_FALSE(wizard.backEnabled());
  wizard.closed();
  spinFor(50);
  EXPECT_EQ(f.app.transport.count("DELETE", "caller-id/sources/s7/pairing/p1"), 0) << "a paired phone is not cancelled";
}

// Opens the wizard on an existing code, without a create request, so that any request seen must be
// a poll. The time left is capped at 300 seconds, so 900 reads "5:00", and a time that cannot be
// parsed counts as expired instead of leaving a code without an end.
TEST(CallerIdWizard, ExpiryEdges) {
  const struct {
    const char* name;
    QJsonValue expiresAt;
    const char* text;
  } cases[] = {
      {"more than 300 s ahead", kNow.addSecs(900).toString(Qt::ISODate), "Expires in 5:00"},
      {"in the past", kNow.addSecs(-1).toString(Qt::ISODate), "Code expired"},
      {"unparsable", "soon", "Code expired"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    QJsonObject p = pairing("p1", 0);
    p.insert("expiresAt", c.expiresAt);
    CallerIdConnectionController wizard(f.app.services, {.adapterText = adapterConnectionText(credential("s7"), true),
                                                          .mobilePairing = p, .phone = true});
    EXPECT_EQ(wizard.expiryText(), c.text);
    // Two ticks, because only every second one polls; a single tick would send nothing even for a
    // valid code.
    wizard.tick();
    wizard.tick();
    spinFor(50);
    if (QString(c.text) == "Code expired") EXPECT_EQ(f.app.transport.requests().size(), 0) << "no poll for an expired code";
  }
}

// Lets a "paired" answer for code p1 arrive after p2 has replaced it. Accepting it would open Done
// although no phone has used the new code.
TEST(CallerIdWizard, AStatusForAReplacedCodeIsDropped) {
  Fixture f;
  f.app.transport.on("POST", "caller-id/sources", FakeReply::ok(credential("s7", pairing("p1", 200))));
  // The delay keeps this answer on its way while the rotate request runs, which is the order the
  // test depends on.
  f.app.transport.on("GET", "caller-id/sources/s7/pairing/p1", FakeReply::ok(QJsonObject{{"status", "paired"}}).after(300));
  f.app.transport.on("POST", "caller-id/sources/s7/rotate", FakeReply::ok(credential("s7", pairing("p2", 290))));
  CallerIdConnectionController wizard(f.app.services, {.setupType = QString("android")});
  wizard.setName("Front");
  await(wizard.createTask());
  wizard.tick();
  wizard.tick();
  // Proves that the poll for p1 is really open before the code is replaced; without that there
  // would be no late answer to drop.
  ASSERT_TRUE(spinUntil([&] { return f.app.transport.pending() == 1; }, 60000));
  await(wizard.newCodeTask());
  ASSERT_TRUE(spinUntil([&] { return f.app.transport.pending() == 0; }, 60000));
  spinFor(50);
  EXPECT_FALSE(wizard.paired());
  // The new code has 290 seconds, which is 4:50. The old one, with 200, would read 3:20.
  EXPECT_EQ(wizard.expiryText(), "Expires in 4:50");
}

// Going back cancels only the pairing; the source s7 already exists on the server and the wizard
// remembers it. The next create deletes s7 before it posts, so that a changed name or option does
// not leave two sources behind.
TEST(CallerIdWizard, BackCancelsThePairingAndTheNextCreateReplacesTheFirstSource) {
  Fixture f;
  f.app.transport.on("POST", "caller-id/sources", FakeReply::ok(credential("s7", pairing("p1", 200))));
  f.app.transport.on("DELETE", "caller-id/sources/s7/pairing/p1", FakeReply::ok(QJsonObject{{"status", "expired"}}));
  // The first delete is refused and the second succeeds, so the same wizard goes through both
  // outcomes.
  f.app.transport.on("DELETE", "caller-id/sources/s7", FakeReply::error(500, "Database is busy"));
  f.app.transport.on("DELETE", "caller-id/sources/s7", FakeReply::ok(QJsonObject{{"revoked", true}}));
  CallerIdConnectionController wizard(f.app.services, {.setupType = QString("android")});
  wizard.setName("Front");
  await(wizard.createTask());
  ASSERT_EQ(wizard.step(), 3);
  await(wizard.backTask());
  EXPECT_EQ(wizard.step(), 2);
  EXPECT_EQ(f.app.transport.count("DELETE", "caller-id/sources/s7/pairing/p1"), 1);

  await(wizard.createTask());  // the delete of the first source is refused: nothing new is made
  EXPECT_EQ(wizard.stepError(), "Database is busy");
  EXPECT_EQ(f.app.transport.count("POST", "caller-id/sources"), 1);
  // The id must survive the refusal, or the next attempt would create a second source beside s7.
  EXPECT_EQ(wizard.createdSourceId(), "s7");
  await(wizard.createTask());
  EXPECT_EQ(f.app.transport.count("DELETE", "caller-id/sources/s7"), 2);
  EXPECT_EQ(f.app.transport.count("POST", "caller-id/sources"), 2);
  // The create route repeats its only answer, so the new source is again s7 with code p1. That is
  // why closing below raises the count on the same cancel path to 2.
  EXPECT_EQ(wizard.step(), 3);
  wizard.closed();
  spinFor(50);
  EXPECT_EQ(f.app.transport.count("DELETE", "caller-id/sources/s7/pairing/p1"), 2) << "closing unpaired cancels the code";
  EXPECT_EQ(f.app.transport.count("DELETE", "caller-id/sources/s7"), 2) << "the source itself stays";
}

// A new adapter has no phone to wait for, so Done is open at once.
TEST(CallerIdWizard, AdapterDetailsAreIndentedAndDoneIsOpen) {
  Fixture f;
  f.app.transport.on("POST", "caller-id/sources", FakeReply::ok(credential("s9")));
  CallerIdConnectionController wizard(f.app.services, {.setupType = QString("adapter")});
  wizard.setName("Line");
  await(wizard.createTask());
  EXPECT_EQ(wizard.adapterText(), "{\n  \"endpoint\": \"" + ClientSettings::apiRoot() + "/caller-id/events\",\n  \"adapterId\": \"s9\",\n  \"token\": \"" + kToken + "\"\n}");
  EXPECT_TRUE(wizard.primaryEnabled());
  EXPECT_EQ(wizard.title(), "Connect your adapter");
}

// ---- test call ----

QJsonObject call(qint64 id, const QString& adapter, const QDateTime& occurred, std::optional<QDateTime> updated,
                 const QString& phone, const QString& match, const QString& customer = {}) {
  QJsonObject o{{"id", id}, {"adapterId", adapter}, {"occurredAt", occurred.toString(Qt::ISODate)}, {"phone", phone},
                {"status", "ringing"}, {"matchStatus", match}};
  // Without an update time the key is left out, and occurredAt alone decides whether the call is
  // new.
  if (updated) o.insert("updatedAt", updated->toString(Qt::ISODate));
  if (!customer.isEmpty()) {
    o.insert("customerId", "c1");
    o.insert("customerName", customer);
  }
  return o;
}

// Three polls, each with its own answer: none, then two calls that must not count, then the right
// one. A failed poll shows an error but does not end the polling, and only a call from source s1
// after the opening completes the test.
TEST(CallerIdTestCall, WaitsForACallFromThisSourceAfterOpening) {
  Fixture f;
  // The clock stands at 14:00:00 when the dialog opens, so these are 13:59:00 and 14:00:05, one on
  // each side of it.
  const QDateTime before = kNow.addSecs(-60), after = kNow.addSecs(5);
  f.app.transport.on("GET", "caller-id/calls?limit=50", FakeReply::noAnswer());
  // Call 3 is new but belongs to another source, and call 2 belongs to s1 but happened before the
  // opening. Either would end the test if only one of the two conditions were checked.
  f.app.transport.on("GET", "caller-id/calls?limit=50",
                     FakeReply::ok(QJsonObject{{"calls", QJsonArray{call(3, "other", after, std::nullopt, "+9715001", "unknown"),
                                                                     call(2, "s1", before, std::nullopt, "+9715002", "unknown")}}}));
  // The same call 2 now has an update time after the opening, and that is enough although it began
  // earlier. It also names a customer, who takes the main line while the number moves to its own.
  f.app.transport.on("GET", "caller-id/calls?limit=50",
                     FakeReply::ok(QJsonObject{{"calls", QJsonArray{call(2, "s1", before, after, "+9715002", "matched", "Nadia")}}}));
  CallerIdTestCallController test(f.app.services, "s1", "Front", false);
  ASSERT_TRUE(spinUntil([&] { return test.state() == "error"; }, 60000));
  EXPECT_EQ(test.statusLine(), "Could not check calls. Reconnecting to the POS\u2026");
  ASSERT_TRUE(spinUntil([&] { return test.state() == "done"; }, 60000));
  EXPECT_EQ(test.mainLine(), "Nadia");
  EXPECT_EQ(test.numberLine(), "+9715002");
  EXPECT_EQ(test.statusLine(), "Caller ID received successfully.");
  const int polls = f.app.transport.count("GET", "caller-id/calls?limit=50");
  EXPECT_EQ(polls, 3);
  // Has to be longer than the pause between polls, otherwise a poll that wrongly went on would not
  // be noticed.
  spinFor(1300);
  EXPECT_EQ(f.app.transport.count("GET", "caller-id/calls?limit=50"), polls) << "no poll after the call arrived";
}

TEST(CallerIdTestCall, ClosingStopsPolling) {
  Fixture f;
  // An empty list keeps the dialog waiting, so only closed() can be what stops the polls.
  f.app.transport.on("GET", "caller-id/calls?limit=50", FakeReply::ok(QJsonObject{{"calls", QJsonArray{}}}));
  CallerIdTestCallController test(f.app.services, "s1", "Front", true);
  ASSERT_TRUE(spinUntil([&] { return f.app.transport.count("GET", "caller-id/calls?limit=50") == 1; }, 60000));
  test.closed();
  spinFor(1300);
  EXPECT_EQ(f.app.transport.count("GET", "caller-id/calls?limit=50"), 1);
  EXPECT_EQ(test.mainLine(), "Call this phone from another number.");
}

}  // namespace caller_id_cases
