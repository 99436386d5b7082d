#pragma once
// Whether a person sees an item, judged as a person would judge it: the item
// lies inside its window and inside every clipping parent, nothing drawn later
// covers its centre, its text is not cut short, and a person can bring it into
// view from where the screen opens with the wheel or the Tab key; and whether
// a press meant for an item reaches it. Reading a notice from the service, or
// setting a scroll position in code, proves none of this: notices hid under
// dialogs and a form could not be scrolled while such tests passed. Header
// only, for the view tests.
#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QJSValue>
#include <QPointer>
#include <QPointingDevice>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>

#include "test_support.h"

namespace rv::test::seen {

inline QString nameOf(const QQuickItem* item) {
  QString name = item->objectName();
  const QString text = item->property("text").toString();
  if (!text.isEmpty()) name += QStringLiteral(" \"%1\"").arg(text.left(60));
  return QStringLiteral("%1 %2").arg(QString::fromLatin1(item->metaObject()->className()).section('_', 0, 0), name);
}

inline QRectF sceneRect(const QQuickItem* item) {
  return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The part of the item that clipping parents let through.
inline QRectF clippedRect(const QQuickItem* item) {
  QRectF rect = sceneRect(item);
  for (const QQuickItem* p = item->parentItem(); p; p = p->parentItem())
    if (p->clip()) rect &= sceneRect(p);
  return rect;
}

inline qreal shownOpacity(const QQuickItem* item) {
  qreal opacity = 1;
  for (const QQuickItem* p = item; p; p = p->parentItem()) opacity *= p->opacity();
  return opacity;
}

inline bool isInside(const QQuickItem* inner, const QQuickItem* outer) {
  for (const QQuickItem* p = inner; p; p = p->parentItem())
    if (p == outer) return true;
  return false;
}

// Whether the item puts paint on the screen: a plain Item or a mouse area
// draws nothing, nor does a clear rectangle without a border or an empty text.
inline bool drawsSomething(const QQuickItem* item) {
  if (!(item->flags() & QQuickItem::ItemHasContents)) return false;
  // A Material control's shadow (its ElevationEffect) spans a blur margin far
  // round the control, transparent but for a faint edge: it hides nothing.
  if (item->parentItem() && QByteArray(item->parentItem()->metaObject()->className()).startsWith("ElevationEffect"))
    return false;
  if (!item->isVisible() || shownOpacity(item) <= 0.01 || item->width() <= 0 || item->height() <= 0) return false;
  if (item->inherits("QQuickRectangle")) {
    const QColor fill = item->property("color").value<QColor>();
    const QObject* border = item->property("border").value<QObject*>();
    const bool bordered = border && border->property("width").toReal() > 0 &&
                          border->property("color").value<QColor>().alpha() > 0;
    const QJSValue gradient = item->property("gradient").value<QJSValue>();
    return fill.alpha() > 0 || bordered || !(gradient.isUndefined() || gradient.isNull());
  }
  if (item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
    return !item->property("text").toString().isEmpty();
  if (item->inherits("QQuickImageBase")) return item->property("status").toInt() == 1;  // Image.Ready
  return true;
}

// Every item of the window in the order it is painted: a parent, then its
// children by z (those below zero before the parent), later ones on top.
inline void paintOrder(QQuickItem* item, QList<QQuickItem*>& out) {
  if (!item->isVisible()) return;
  QList<QQuickItem*> children = item->childItems();
  std::stable_sort(children.begin(), children.end(), [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
  for (QQuickItem* c : children)
    if (c->z() < 0) paintOrder(c, out);
  out.append(item);
  for (QQuickItem* c : children)
    if (c->z() >= 0) paintOrder(c, out);
}

inline QQuickItem* windowRoot(QQuickItem* item) {
  QQuickItem* root = item->window() ? item->window()->contentItem() : item;
  while (root->parentItem()) root = root->parentItem();
  return root;
}

// The first item drawn over `item`'s centre, or null.
inline QQuickItem* coveredBy(QQuickItem* item) {
  const QPointF centre = sceneRect(item).center();
  QList<QQuickItem*> order;
  paintOrder(windowRoot(item), order);
  const qsizetype at = order.indexOf(item);
  if (at < 0) return nullptr;
  for (qsizetype i = order.size() - 1; i > at; --i) {
    QQuickItem* other = order[i];
    if (isInside(other, item) || !drawsSomething(other)) continue;
    if (clippedRect(other).contains(centre)) return other;
  }
  return nullptr;
}

// Texts under the item (itself included) that are cut short: elided, or
// laid out taller than their place while clipped.
inline QStringList cutTexts(QQuickItem* item) {
  QStringList cut;
  if (!item->isVisible()) return cut;
  if (item->inherits("QQuickText") && item->property("truncated").toBool())
    cut << QStringLiteral("text cut short: \"%1\"").arg(item->property("text").toString().left(60));
  // A wrapping text breaks a word inside itself when the word is wider than its whole line
  // ("refun" / "ded"); words joined by no-break spaces ("AED 123.45") count as one, and a
  // line may end after a hyphen.
  if (item->inherits("QQuickText") && item->property("wrapMode").toInt() == 4 /* Text.Wrap */ &&
      item->property("textFormat").toInt() != 1 /* Text.RichText */) {
    const QFontMetricsF metrics(item->property("font").value<QFont>());
    const QString text = item->property("text").toString();
    const qreal line =
        item->width() - item->property("leftPadding").toReal() - item->property("rightPadding").toReal();
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("[ \\t\\n]+|(?<=-)")), Qt::SkipEmptyParts))
      if (line > 0 && metrics.horizontalAdvance(word) > line + 1) {
        cut << QStringLiteral("word broken across lines: \"%1\" in \"%2\"").arg(word, text.left(60));
        break;
      }
  }
  if (item->inherits("QQuickTextInput") && item->property("contentWidth").toReal() > item->width() + 1 &&
      item->property("echoMode").toInt() == 0)
    cut << QStringLiteral("field text wider than its field: \"%1\"").arg(item->property("text").toString().left(60));
  for (QQuickItem* c : item->childItems()) cut << cutTexts(c);
  return cut;
}

// Where a text's letters are drawn, in the window: its laid-out lines placed
// in its box by its alignment. A text that neither elides nor wraps draws past
// its box when it is longer than its place, over whatever lies beside it.
inline QRectF paintedTextRect(const QQuickItem* text) {
  const qreal w = text->property("contentWidth").toReal(), h = text->property("contentHeight").toReal();
  const int horizontal = text->property("effectiveHorizontalAlignment").isValid()
                             ? text->property("effectiveHorizontalAlignment").toInt()
                             : text->property("horizontalAlignment").toInt();
  const int vertical = text->property("verticalAlignment").toInt();
  qreal x = 0, y = 0;
  if (horizontal & Qt::AlignRight) x = text->width() - w;
  else if (horizontal & Qt::AlignHCenter) x = (text->width() - w) / 2;
  if (vertical & Qt::AlignBottom) y = text->height() - h;
  else if (vertical & Qt::AlignVCenter) y = (text->height() - h) / 2;
  return text->mapRectToScene(QRectF(x, y, w, h));
}

namespace detail {
inline void shownTexts(QQuickItem* item, QList<QQuickItem*>& out) {
  if (!item->isVisible() || item->opacity() <= 0.01) return;
  if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty()) out << item;
  for (QQuickItem* c : item->childItems()) shownTexts(c, out);
}
// The card a text is drawn on: its nearest ancestor rectangle that paints.
inline QQuickItem* cardOf(QQuickItem* text) {
  for (QQuickItem* p = text->parentItem(); p; p = p->parentItem())
    if (p->inherits("QQuickRectangle") && drawsSomething(p)) return p;
  return nullptr;
}
}  // namespace detail

// Texts under `root` that a person cannot read whole although none is elided:
// two texts whose letters are drawn over each other (an amount longer than its
// place runs into the note beside it), and a text whose letters leave the card
// it is drawn on (the nearest rectangle under it that paints). Scrolled-away
// parts count as much as those in view.
inline QStringList crowdedTexts(QQuickItem* root) {
  QList<QQuickItem*> texts;
  detail::shownTexts(root, texts);
  QStringList faults;
  QList<QRectF> painted;
  for (QQuickItem* t : texts) painted << paintedTextRect(t);
  for (qsizetype i = 0; i < texts.size(); ++i) {
    if (QQuickItem* card = detail::cardOf(texts[i])) {
      if (!sceneRect(card).adjusted(-1, -1, 1, 1).contains(painted[i]))
        faults << QStringLiteral("%1 leaves its card").arg(nameOf(texts[i]));
    }
    for (qsizetype j = i + 1; j < texts.size(); ++j) {
      const QRectF both = painted[i] & painted[j];
      if (both.width() > 1 && both.height() > 1)
        faults << QStringLiteral("%1 and %2 are drawn over each other").arg(nameOf(texts[i]), nameOf(texts[j]));
    }
  }
  return faults;
}

// Why a person does not see `item` right now; empty when they do.
inline QStringList unseenReasons(QQuickItem* item) {
  QStringList reasons;
  if (!item) return {QStringLiteral("there is no such item")};
  if (!item->window()) return {QStringLiteral("it is in no window")};
  if (!item->isVisible()) return {QStringLiteral("it is not visible")};
  if (shownOpacity(item) <= 0.01) return {QStringLiteral("it is fully transparent")};
  const QRectF full = sceneRect(item);
  const QRectF window(QPointF(0, 0), QSizeF(item->window()->width(), item->window()->height()));
  if (!window.contains(full.adjusted(1, 1, -1, -1)))
    reasons << QStringLiteral("it is not inside the %1x%2 window: %3,%4 %5x%6")
                   .arg(window.width()).arg(window.height()).arg(full.x()).arg(full.y()).arg(full.width()).arg(full.height());
  const QRectF clipped = clippedRect(item);
  if (clipped.width() < full.width() - 1 || clipped.height() < full.height() - 1)
    reasons << QStringLiteral("a clipping parent shows only %1x%2 of its %3x%4")
                   .arg(clipped.width()).arg(clipped.height()).arg(full.width()).arg(full.height());
  if (QQuickItem* over = coveredBy(item)) reasons << QStringLiteral("drawn over by ") + nameOf(over);
  reasons << cutTexts(item);
  return reasons;
}

inline ::testing::AssertionResult isSeen(QQuickItem* item) {
  const QStringList reasons = unseenReasons(item);
  if (reasons.isEmpty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << (item ? nameOf(item).toStdString() : std::string("item")) << " is not seen: "
                                       << reasons.join("; ").toStdString();
}

// Waits until a person sees the item (a notice fading in, a dialog opening).
inline ::testing::AssertionResult becomesSeen(const std::function<QQuickItem*()>& find) {
  QQuickItem* item = nullptr;
  if (spinUntil([&] {
        item = find();
        return item && unseenReasons(item).isEmpty() && shownOpacity(item) > 0.99;
      }))
    return ::testing::AssertionSuccess();
  return isSeen(item);
}

namespace detail {
// Notes every item a press is offered to, in the order the window offers it
// (topmost first, until one takes it).
class PressWitness : public QObject {
 public:
  QList<QPointer<QQuickItem>> offered;
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress)
      if (auto* item = qobject_cast<QQuickItem*>(receiver)) offered << item;
    return false;
  }
};
}  // namespace detail

// Presses and releases at `at` (a point of the window) as a person would, and
// tells whether the press reached `target` (or a control inside it): the item
// that took the press is the last one it was offered to. A notice, a shade or
// a closing dialog drawn over the point that takes the press fails this,
// named.
inline ::testing::AssertionResult pressReaches(QQuickItem* target, QPointF at) {
  if (!target || !target->window()) return ::testing::AssertionFailure() << "there is no such item";
  detail::PressWitness witness;
  QCoreApplication::instance()->installEventFilter(&witness);
  QTest::mousePress(target->window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
  QCoreApplication::instance()->removeEventFilter(&witness);
  QTest::mouseRelease(target->window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
  spinFor(450);  // past the double-click interval, so the next press is one of its own
  QQuickItem* taker = witness.offered.isEmpty() ? nullptr : witness.offered.last().data();
  if (taker && isInside(taker, target)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "a press at " << at.x() << "," << at.y() << " meant for "
                                       << nameOf(target).toStdString() << " was taken by "
                                       << (taker ? nameOf(taker).toStdString() : std::string("nothing"));
}

inline QQuickItem* scrollingParent(QQuickItem* item) {
  for (QQuickItem* p = item->parentItem(); p; p = p->parentItem())
    if (p->inherits("QQuickFlickable")) return p;
  return nullptr;
}

// Whether the item lies whole in its scrolling parent's viewport.
inline bool inViewport(QQuickItem* item, QQuickItem* flickable) {
  return clippedRect(flickable).contains(sceneRect(item).adjusted(1, 1, -1, -1));
}

inline void sendWheel(QQuickWindow* window, QPointF at, int angle) {
  const QPoint global = window->mapToGlobal(at.toPoint());
  QWheelEvent wheel(at, global, QPoint(0, 0), QPoint(0, angle), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false,
                    Qt::MouseEventNotSynthesized, QPointingDevice::primaryPointingDevice());
  // Flickable reads the time between wheel events to judge their speed, as a real wheel's events carry.
  // The wheel's times and those of the presses QTest sends are one time line: a Flickable that saw a
  // press timed later than a wheel ignores the wheel (a form whose field had been clicked could not
  // be scrolled), so a wheel is never timed before the last press and the next press comes after it.
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  static quint64 last = 0;
  last = std::max({last + 50, quint64(clock.elapsed()), quint64(QTest::lastMouseTimestamp) + 50});
  wheel.setTimestamp(last);
  QTest::lastMouseTimestamp = int(last);
  QGuiApplication::sendEvent(window, &wheel);
}

// Turns the mouse wheel over the item's scrolling parent, as a person would,
// until the item is in view; then judges it as `isSeen` does. The wheel turns
// where the pointer rests: over the parent's visible middle.
inline ::testing::AssertionResult scrollIntoViewByWheel(QQuickItem* item, int maxTurns = 80) {
  if (!item) return ::testing::AssertionFailure() << "there is no such item";
  QQuickWindow* window = item->window();
  QQuickItem* flickable = scrollingParent(item);
  for (int turn = 0; flickable && turn < maxTurns && !inViewport(item, flickable); ++turn) {
    const QRectF view = clippedRect(flickable);
    const bool below = sceneRect(item).center().y() > view.center().y();
    const qreal before = flickable->property("contentY").toReal();
    sendWheel(window, view.center(), below ? -120 : 120);
    (void)spinUntil([&] { return !flickable->property("moving").toBool(); }, 5000);
    spinFor(30);
    if (qFuzzyCompare(before + 1, flickable->property("contentY").toReal() + 1))
      return ::testing::AssertionFailure() << nameOf(item).toStdString() << " cannot be scrolled to with the wheel: "
                                           << "it stays at " << sceneRect(item).y() << " px below a viewport of "
                                           << view.height() << " px at " << view.y() << " px";
  }
  return isSeen(item);
}

// Presses Tab from where the focus is, as a person would, until the item (or
// a control inside it) holds the keyboard focus; then judges it as `isSeen`
// does, so a field Tab reaches below the fold fails.
inline ::testing::AssertionResult reachByTab(QQuickItem* item, int maxPresses = 80) {
  if (!item) return ::testing::AssertionFailure() << "there is no such item";
  QQuickWindow* window = item->window();
  auto focused = [&] {
    QQuickItem* f = window->activeFocusItem();
    return f && isInside(f, item);
  };
  for (int press = 0; press < maxPresses && !focused(); ++press) {
    QTest::keyClick(window, Qt::Key_Tab);
    spinFor(20);
  }
  if (!focused())
    return ::testing::AssertionFailure() << nameOf(item).toStdString() << " is never reached with Tab (" << maxPresses
                                         << " presses)";
  // A form that follows the focus scrolls while Tab lands.
  if (QQuickItem* flickable = scrollingParent(item))
    (void)spinUntil([&] { return !flickable->property("moving").toBool(); }, 5000);
  spinFor(300);
  return isSeen(item);
}

}  // namespace rv::test::seen
