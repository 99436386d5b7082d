/*
 * Turns batches of calls into a badge, a timed ringing state and, at most once per call, an
 * automatic phone order. onCalls does the deciding: announced_ remembers which calls were shown
 * and decided_ which ones may no longer start an order. A lone answered candidate goes to
 * selectLive, which looks up the customer and asks stillHolds before starting. Foreground and
 * popover changes bump epoch_, which makes a lookup still under way come to nothing.
 */
#include "services/caller_id_announcer.h"

#include <algorithm>

#include "utils/clock.h"

namespace rv {

CallerIdAnnouncer::CallerIdAnnouncer(Hooks hooks, Clock& clock, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)), clock_(clock) {
  ringTimer_.setSingleShot(true);
  connect(&ringTimer_, &QTimer::timeout, this, [this] {
    ringing_ = false;
    emit changed();
  });
}

QString CallerIdAnnouncer::tooltip() const {
  if (!newCalls_.isEmpty())
    return QStringLiteral("%1 new %2 · View recent calls")
        .arg(newCalls_.size())
        .arg(newCalls_.size() == 1 ? QStringLiteral("call") : QStringLiteral("calls"));
  if (live_) return QStringLiteral("View call from ") + live_->label();
  return QStringLiteral("Call history");
}

// Drops the entries with the oldest times until 256 remain. It runs before a batch is handled, so
// one batch can push a map over the limit until the next one.
void CallerIdAnnouncer::trim(QHash<qint64, QDateTime>& map) {
  while (map.size() > kMaxRemembered) {
    auto oldest = std::min_element(map.begin(), map.end(), [](const QDateTime& a, const QDateTime& b) { return a < b; });
    map.erase(oldest);
  }
}

void CallerIdAnnouncer::markLiveDecided() {
  if (live_) decided_.insert(live_->id, clock_.now());
}

bool CallerIdAnnouncer::setForeground(bool foreground) {
  if (foreground == foreground_) return foreground_;
  foreground_ = foreground;
  ++epoch_;
  // The live call counts as decided even while it rings, so answering it after the change starts
  // no order.
  markLiveDecided();
  return foreground_;
}

void CallerIdAnnouncer::popoverOpened() {
  ++epoch_;
  markLiveDecided();
  popoverOpen_ = true;
  ringTimer_.stop();
  newCalls_.clear();
  ringing_ = false;
  emit changed();
}

void CallerIdAnnouncer::popoverClosed(bool newCallsArrived) {
  popoverOpen_ = false;
  // The live call survives the closing if new calls came in meanwhile, so the tooltip can still
  // name it.
  if (!newCallsArrived && newCalls_.isEmpty()) live_.reset();
  emit changed();
}

void CallerIdAnnouncer::onCalls(const QList<CallerIdCall>& calls) {
  if (!hooks_.buttonShown() || !hooks_.mayReadCallerId()) return;
  const QDateTime now = clock_.now();
  trim(announced_);
  trim(decided_);
  const bool autoAllowed = hooks_.autoStartOnAnswer() && !popoverOpen_ && foreground_ &&
                           hooks_.nothingCovers() && hooks_.isBillingIdle() && hooks_.mayWriteOrders();
  auto within = [&](const QDateTime& t) { return t.isValid() && std::abs(t.secsTo(now)) <= kRecentSeconds; };
  QList<CallerIdCall> candidates;
  for (const CallerIdCall& c : calls) {
    const bool answered = counted(c);
    // An announced call that is now answered is timed from its last update. One that began 50 s
    // ago and was answered 5 s ago is therefore still within the 30 s window.
    const QDateTime reference = answered && announced_.contains(c.id) && c.updatedAt ? *c.updatedAt : c.occurredAt;
    const bool recent = within(reference);
    const bool live = recent && (c.status == u"ringing" || answered);
    // The call already live takes every update, even an old one, so that its end is noticed.
    if (live || (live_ && live_->id == c.id)) live_ = c;

    const bool fresh = recent || within(c.updatedAt.value_or(c.occurredAt));
    if (fresh && !announced_.contains(c.id) && foreground_) {
      announced_.insert(c.id, now);
      live_ = c;
      newCalls_.insert(c.id);
      ringing_ = c.status == u"ringing";
      ringTimer_.start(kRingMs);
      if (ringing_ && hooks_.ringSound() && hooks_.playRing) hooks_.playRing();
    }

    if (decided_.contains(c.id)) continue;
    // A recent ringing call stays undecided while a start is allowed, so that its later answer can
    // still become a candidate.
    if (!recent || !(c.status == u"ringing" || answered) || c.status == u"missed" || !autoAllowed) {
      decided_.insert(c.id, now);
    } else if (answered && c.hasCustomer()) {
      decided_.insert(c.id, now);
      candidates << c;
    }
  }
  if (live_ && live_->status != u"ringing") {
    ringTimer_.stop();
    ringing_ = false;
  }
  emit changed();
  if (candidates.size() == 1 && live_ && live_->id == candidates.first().id && counted(*live_) &&
      live_->status != u"missed")
    selectLive(*live_, epoch_).detach();
}

// The call is taken by value because the batch it came from may be gone when the lookup answers. A
// failed lookup counts as no customer.
Task<void> CallerIdAnnouncer::selectLive(CallerIdCall call, int epoch) {
  std::optional<POSCustomer> customer;
  try {
    customer = co_await hooks_.fetchCustomer(call.customerId);
  } catch (...) {
    customer.reset();
  }
  if (!stillHolds(call, epoch, customer)) co_return;
  co_await hooks_.startPhoneOrder(*customer, false);
}

bool CallerIdAnnouncer::stillHolds(const CallerIdCall& call, int epoch, const std::optional<POSCustomer>& customer) const {
  return customer && hooks_.buttonShown() && epoch == epoch_ && live_ && live_->id == call.id && counted(*live_) &&
         live_->status != u"missed" && hooks_.autoStartOnAnswer() && hooks_.isBillingIdle() && !popoverOpen_ &&
         hooks_.mayReadCallerId() && hooks_.foreground() && hooks_.nothingCovers() &&
         customer->id == std::optional<QString>(call.customerId) && customer->licenseId == hooks_.accountId();
}

CallerIdAnnouncer::PopoverPlacement CallerIdAnnouncer::placePopover(qreal w, qreal h, const QRectF& b) {
  // With a 1000 by 700 window and a button centred at x 960 with right edge 980 and bottom 50,
  // width is 460, left 520, top 52, height 540, and the arrow offset of 440 is held to 420.
  PopoverPlacement p{};
  p.width = std::min(w - 32, qreal(460));
  p.left = std::clamp(b.right() - p.width, qreal(16), std::max(w - p.width - 16, qreal(16)));
  p.top = std::min(b.bottom() + 2, h - 180);
  p.height = std::min(h - p.top - 16, qreal(540));
  p.arrow = std::clamp(b.center().x() - p.left, qreal(40), p.width - 40);
  return p;
}

}  // namespace rv
