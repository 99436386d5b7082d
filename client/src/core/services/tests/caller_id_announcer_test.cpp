// The caller-ID button's handling of reported calls: announcements, ringing,
// the badge's wording, and the one automatic start of an answered call.
#include <gtest/gtest.h>

#include "services/caller_id_announcer.h"
#include "test_support.h"
#include "utils/clock.h"

using namespace rv;
using namespace rv::test;

namespace {

// Builds an announcer whose hooks read the rig's own fields, so a test can flip a flag after
// construction and the next hook call sees it. The hooks capture `this`, so the rig must stay
// where it was built.
struct AnnouncerRig {
  ManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(12, 0))};
  bool foreground = true, autoStart = true, ringSound = true, idle = true;
  int rings = 0;
  QList<QString> started;
  // One entry for each customer lookup, left waiting until the test completes it. The size
  // therefore also shows how many lookups were made.
  QList<Completer<std::optional<POSCustomer>>> lookups;
  std::unique_ptr<CallerIdAnnouncer> announcer;
  AnnouncerRig() {
    CallerIdAnnouncer::Hooks h;
    h.mayReadCallerId = [] { return true; };
    h.buttonShown = [] { return true; };
    h.foreground = [this] { return foreground; };
    h.nothingCovers = [] { return true; };
    h.isBillingIdle = [this] { return idle; };
    h.mayWriteOrders = [] { return true; };
    h.autoStartOnAnswer = [this] { return autoStart; };
    h.ringSound = [this] { return ringSound; };
    // The same number as answerLookup's default account, so a looked-up customer belongs to this
    // account unless a test says otherwise.
    h.accountId = [] { return std::optional<qint64>(1001); };
    h.fetchCustomer = [this](QString) {
      lookups << Completer<std::optional<POSCustomer>>();
      return lookups.last().task();
    };
    // Records the customer id and reports success at once, so `started` lists the orders in the
    // sequence they were begun.
    h.startPhoneOrder = [this](POSCustomer c, bool) {
      started << c.id.value_or("");
      return Task<bool>::Ready(true);
    };
    h.playRing = [this] { ++rings; };
    announcer = std::make_unique<CallerIdAnnouncer>(h, clock);
    announcer->setForeground(true);
  }
  // Call times are counted back from the manual clock, not the real one. The id ends the phone
  // number: 12 gives "+97150000012". A call without a customer is marked unknown.
  CallerIdCall callAt(qint64 id, const QString& status, int secondsAgo, const QString& customer = {}) {
    CallerIdCall c;
    c.id = id;
    c.status = status;
    c.answered = status == "answered";
    c.phone = "+971500000" + QString::number(id);
    c.occurredAt = clock.now().addSecs(-secondsAgo);
    if (!customer.isEmpty()) {
      c.matchStatus = "matched";
      c.customerId = customer;
      c.customerName = "Ada Lovelace";
    } else {
      c.matchStatus = "unknown";
    }
    return c;
  }
  // Completes the newest lookup, so one must already be waiting: last() needs a non-empty list.
  // The short spin lets the announcer act on the answer before the test checks the result.
  void answerLookup(const QString& id, qint64 account = 1001) {
    POSCustomer c;
    c.id = id;
    c.licenseId = account;
    lookups.last().complete(std::optional<POSCustomer>(c));
    spinFor(30);
  }
};

}  // namespace

TEST(CallerIdAnnouncer, AnnouncementsRingingAndTheBadge) {
  AnnouncerRig rig;
  rig.announcer->onCalls({rig.callAt(11, "ringing", 2)});
  EXPECT_EQ(rig.announcer->newCallCount(), 1);
  EXPECT_TRUE(rig.announcer->ringing());
  EXPECT_EQ(rig.rings, 1);
  EXPECT_EQ(rig.announcer->tooltip(), "1 new call · View recent calls");
  rig.announcer->onCalls({rig.callAt(11, "ringing", 3)});  // the same call again: no second ring
  EXPECT_EQ(rig.rings, 1);

  rig.ringSound = false;
  rig.announcer->onCalls({rig.callAt(12, "ringing", 1)});
  // The count still rises from 1 to 2, as the tooltip below shows; only the sound hook is skipped.
  EXPECT_EQ(rig.rings, 1) << "ring sound off: announced and pulsing, silent";
  EXPECT_TRUE(rig.announcer->ringing());
  EXPECT_EQ(rig.announcer->tooltip(), "2 new calls · View recent calls");

  // Ended: the pulse stops; opening the popover empties the badge.
  rig.announcer->onCalls({rig.callAt(12, "ended", 1)});
  // Call 11 was last reported as ringing and never as ended, yet the end of call 12 is enough to
  // stop the pulse.
  EXPECT_FALSE(rig.announcer->ringing());
  rig.announcer->popoverOpened();
  EXPECT_EQ(rig.announcer->newCallCount(), 0);
  // With the badge empty and the popover open, the tooltip names the latest call; after closing it
  // falls back to the plain history text.
  EXPECT_EQ(rig.announcer->tooltip(), "View call from " + rig.callAt(12, "ended", 1).label());
  EXPECT_TRUE(rig.announcer->tooltip().endsWith("+97150000012"));
  rig.announcer->popoverClosed(false);
  EXPECT_EQ(rig.announcer->tooltip(), "Call history");

  // In the background nothing is announced.
  rig.announcer->setForeground(false);
  rig.announcer->onCalls({rig.callAt(13, "ringing", 1)});
  EXPECT_EQ(rig.announcer->newCallCount(), 0);
}

// Each case drives a rig through its own events and lists the customer ids expected in `started`;
// an empty list means no order may begin.
TEST(CallerIdAnnouncer, AnAnsweredRecognisedCallStartsOneOrder) {
  struct Case {
    const char* name;
    std::function<void(AnnouncerRig&)> run;
    QList<QString> started;
  };
  const std::vector<Case> cases = {
      {"answered, matched a second later",
       [](AnnouncerRig& r) {
         r.announcer->onCalls({r.callAt(21, "ringing", 5)});
         r.announcer->onCalls({r.callAt(21, "answered", 5)});  // no customer yet: undecided
         EXPECT_TRUE(r.lookups.isEmpty());
         r.announcer->onCalls({r.callAt(21, "answered", 5, "cust-1")});
         // A failed ASSERT leaves only this lambda; the loop at the end still compares the started
         // orders.
         ASSERT_EQ(r.lookups.size(), 1);
         r.answerLookup("cust-1");
         r.announcer->onCalls({r.callAt(21, "answered", 5, "cust-1")});  // decided: never twice
       },
       {"cust-1"}},
      {"two answered calls in one batch",
       [](AnnouncerRig& r) { r.announcer->onCalls({r.callAt(31, "answered", 2, "a"), r.callAt(32, "answered", 2, "b")}); },
       {}},
      {"popover opened while the lookup waits",
       [](AnnouncerRig& r) {
         r.announcer->onCalls({r.callAt(41, "answered", 2, "cust-4")});
         ASSERT_EQ(r.lookups.size(), 1);
         // The order matters: the lookup is already running when the popover opens, so its later
         // answer must be ignored.
         r.announcer->popoverOpened();
         r.answerLookup("cust-4");
       },
       {}},
      {"customer of another account",
       [](AnnouncerRig& r) {
         r.announcer->onCalls({r.callAt(51, "answered", 2, "cust-5")});
         // The customer comes back under account 2002 while the rig's account is 1001, so the
         // match alone must not start an order.
         r.answerLookup("cust-5", 2002);
       },
       {}},
      {"auto-start off",
       [](AnnouncerRig& r) {
         r.autoStart = false;
         r.announcer->onCalls({r.callAt(61, "answered", 2, "cust-6")});
       },
       {}},
      {"billing busy",
       [](AnnouncerRig& r) {
         r.idle = false;
         r.announcer->onCalls({r.callAt(71, "answered", 2, "cust-7")});
       },
       {}},
      {"answered forty seconds after it rang, updated just now",
       [](AnnouncerRig& r) {
         r.announcer->onCalls({r.callAt(81, "ringing", 1)});
         // The call rang at 11:59:59, one second before the clock's noon. Forty seconds later it
         // is 41 seconds old, so passing 41 below keeps the same ring time, while `updatedAt`
         // becomes 12:00:39. The expected order shows that a late answer still counts when its
         // update is fresh.
         r.clock.advanceMs(40000);
         CallerIdCall c = r.callAt(81, "answered", 41, "cust-8");
         c.updatedAt = r.clock.now().addSecs(-1);
         r.announcer->onCalls({c});
         ASSERT_EQ(r.lookups.size(), 1);
         r.answerLookup("cust-8");
       },
       {"cust-8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each case keeps flags, clock and earlier calls from leaking into the next one.
    AnnouncerRig rig;
    c.run(rig);
    EXPECT_EQ(rig.started, c.started);
  }
}

TEST(CallerIdAnnouncer, PopoverPlacement) {
  // The width is 400 less 16 on both sides, 368. Lined up with the button's right edge at 374 the
  // popover would start at 6, so it is held at 16. The room below the top is 700 - 56 - 16 = 628,
  // but the height stops at 540.
  const auto narrow = CallerIdAnnouncer::placePopover(400, 700, QRectF(330, 10, 44, 44));
  EXPECT_EQ(narrow.width, 368);
  EXPECT_EQ(narrow.left, 16);
  EXPECT_EQ(narrow.top, 56);
  EXPECT_EQ(narrow.height, 540);
  EXPECT_EQ(narrow.arrow, 328);  // the button centre (336 from the left) held 40 from the edge
  // Here the width reaches its limit of 460 and the right edges line up at 1200 + 44 = 1244. The
  // low window leaves 328 for the height, below the limit of 540.
  const auto wide = CallerIdAnnouncer::placePopover(1366, 400, QRectF(1200, 10, 44, 44));
  EXPECT_EQ(wide.width, 460);
  EXPECT_EQ(wide.left, 1244 - 460);
  EXPECT_EQ(wide.height, 400 - 56 - 16);
}
