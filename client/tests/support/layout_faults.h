#pragma once
// What a machine can check on a screen a person looks at: touch targets of
// at least 44 px, the screen inside its window (a 1366x768 till unless told;
// screenshot tests judge 1280x768 and 1920x1080), no amount cut short, no
// text drawn outside its place, no layout squeezed, no two controls on top of
// each other, and the contrast of a text over its fill. Header only, for the
// view tests.
#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSet>
#include <QSizeF>
#include <QTextLayout>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace rv::test::layout {

constexpr int kWindowWidth = 1366;
constexpr int kWindowHeight = 768;
constexpr qreal kMinimumTouch = 44;
constexpr qreal kLineSlack = 3;

inline bool inheritsAny(const QObject* o, std::initializer_list<const char*> classes) {
  for (const char* c : classes)
    if (o->inherits(c)) return true;
  return false;
}

// Where an item shows on screen: its rectangle cut by every clipping ancestor.
inline QRectF shownRect(const QQuickItem* item) {
  QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  for (const QQuickItem* p = item->parentItem(); p; p = p->parentItem())
    if (p->clip()) rect &= p->mapRectToScene(QRectF(0, 0, p->width(), p->height()));
  return rect;
}

inline QString describe(const QQuickItem* item) {
  QString name = item->objectName();
  if (name.isEmpty()) name = item->property("text").toString();
  if (name.isEmpty() && item->parentItem()) name = item->parentItem()->property("text").toString();
  if (name.isEmpty()) {
    for (const QQuickItem* c : item->childItems())
      if (!c->property("text").toString().isEmpty()) name = c->property("text").toString();
  }
  return QStringLiteral("%1 \"%2\" %3x%4")
      .arg(QString::fromLatin1(item->metaObject()->className()).section('_', 0, 0), name.left(40))
      .arg(item->width())
      .arg(item->height());
}

// The rows a list or grid view has placed, with its header, footer and
// highlight. A row still being made in the background, or pooled for reuse,
// also sits in the view's content (visible, at the top, half bound) but is
// culled: nobody sees it, so it is not judged.
inline QSet<const QQuickItem*> placedInView(const QQuickItem* view) {
  QSet<const QQuickItem*> placed;
  const int count = view->property("count").toInt();
  for (int i = 0; i < count; ++i) {
    QQuickItem* row = nullptr;
    QMetaObject::invokeMethod(const_cast<QQuickItem*>(view), "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, i));
    if (row) placed.insert(row);
  }
  for (const char* extra : {"headerItem", "footerItem", "highlightItem"})
    if (auto* item = view->property(extra).value<QQuickItem*>()) placed.insert(item);
  return placed;
}

inline void collectShown(QQuickItem* item, QList<QQuickItem*>& out) {
  if (!item->isVisible() || item->opacity() <= 0) return;
  out.append(item);
  if (item->inherits("QQuickItemView")) {
    auto* content = item->property("contentItem").value<QQuickItem*>();
    const QSet<const QQuickItem*> placed = placedInView(item);
    for (QQuickItem* c : item->childItems()) {
      if (c != content) {
        collectShown(c, out);
        continue;
      }
      if (!c->isVisible()) continue;
      out.append(c);
      for (QQuickItem* row : c->childItems())
        if (placed.contains(row)) collectShown(row, out);
    }
    return;
  }
  for (QQuickItem* c : item->childItems()) collectShown(c, out);
}

inline bool isInteractive(const QQuickItem* item) {
  if (inheritsAny(item, {"QQuickAbstractButton", "QQuickTextField", "QQuickTextArea"})) return true;
  // A mouse area's own `enabled` hides the item's: read the property.
  return item->inherits("QQuickMouseArea") && item->isEnabled() && item->property("enabled").toBool();
}

inline bool isAncestor(const QQuickItem* a, const QQuickItem* b) {
  for (const QQuickItem* p = b->parentItem(); p; p = p->parentItem())
    if (p == a) return true;
  return false;
}

// An amount as the till writes it: "12,345.50", "AED 0.00", "-1.25", "15%".
inline bool looksLikeAmount(const QString& text) {
  static const QRegularExpression amount(QStringLiteral("\\d\\.\\d\\d\\b|\\d%"));
  return amount.match(text).hasMatch();
}

// Whether some character of `text` has no glyph in `font` or any font Qt
// falls back to: it would be drawn as an empty box.
inline bool drawsAMissingGlyph(const QString& text, const QFont& font) {
  QString shown;
  for (QChar c : text)  // format characters (direction marks) are never drawn
    if (c.category() != QChar::Other_Format && !c.isSpace()) shown += c;
  if (shown.isEmpty()) return false;
  QTextLayout layout(shown, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  for (const QGlyphRun& run : layout.glyphRuns())
    for (quint32 glyph : run.glyphIndexes())
      if (glyph == 0) return true;
  return false;
}

// Every fault of the screen under `root` (a dialog's popup item, or a page)
// in a window of `window`'s size.
inline QStringList layoutFaults(QQuickItem* root, QSizeF window = QSizeF(kWindowWidth, kWindowHeight)) {
  if (!root) return {QStringLiteral("nothing is shown to judge")};
  QStringList faults;
  QList<QQuickItem*> shown;
  collectShown(root, shown);
  const QRectF windowRect(QPointF(0, 0), window);
  const QRectF rootRect = root->mapRectToScene(QRectF(0, 0, root->width(), root->height()));
  if (!windowRect.contains(rootRect.adjusted(1, 1, -1, -1)))
    faults << QStringLiteral("does not fit the window: %1,%2 %3x%4")
                  .arg(rootRect.x()).arg(rootRect.y()).arg(rootRect.width()).arg(rootRect.height());

  QList<QQuickItem*> targets;
  for (QQuickItem* item : shown) {
    const QRectF onScreen = shownRect(item);
    if (onScreen.isEmpty()) continue;
    if (isInteractive(item)) {
      targets.append(item);
      if (item->width() < kMinimumTouch || item->height() < kMinimumTouch)
        faults << QStringLiteral("touch target under 44 px: ") + describe(item);
    }
    // A layout given less height than its content needs draws its rows on top of
    // each other. (Its width may be less: wrapping text asks for one long line.)
    // (What a scrolling part of it takes back by scrolling is no squeeze: a form's
    // fields scroll between its title and its buttons.)
    if (item->inherits("QQuickLayout") && item->implicitHeight() > item->height() + 1) {
      qreal scrolls = 0;
      for (const QQuickItem* c : item->childItems())
        if (c->isVisible() && c->inherits("QQuickFlickable"))
          scrolls += std::max<qreal>(0, c->property("contentHeight").toReal() - c->height());
      if (item->implicitHeight() > item->height() + scrolls + 1)
        faults << QStringLiteral("layout squeezed: needs %1 px of height, has %2").arg(item->implicitHeight()).arg(item->height());
    }
    if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty()) {
      const QString text = item->property("text").toString();
      if (drawsAMissingGlyph(text, item->property("font").value<QFont>()))
        faults << QStringLiteral("a character without a glyph (an empty box): \"%1\"").arg(text.left(40));
      if (item->property("truncated").toBool() && looksLikeAmount(text))
        faults << QStringLiteral("amount cut short: \"%1\"").arg(text);
      const qreal contentWidth = item->property("contentWidth").toReal();
      const qreal contentHeight = item->property("contentHeight").toReal();
      // A line box a few pixels taller than its place draws nothing outside it.
      if (!item->clip() && (contentWidth > item->width() + 1 || contentHeight > item->height() + kLineSlack))
        faults << QStringLiteral("text drawn outside its place: \"%1\" needs %2x%3, has %4x%5")
                      .arg(text.left(40)).arg(contentWidth).arg(contentHeight).arg(item->width()).arg(item->height());
    }
  }
  for (int i = 0; i < targets.size(); ++i)
    for (int j = i + 1; j < targets.size(); ++j) {
      QQuickItem* a = targets[i];
      QQuickItem* b = targets[j];
      if (isAncestor(a, b) || isAncestor(b, a)) continue;
      const QRectF overlap = shownRect(a) & shownRect(b);
      if (overlap.width() > 1 && overlap.height() > 1)
        faults << QStringLiteral("interactive items overlap: %1 and %2").arg(describe(a), describe(b));
    }
  return faults;
}

// The contrast of text over its fill as the readability guidelines measure
// it: 1 (the same colour) to 21 (black on white). Body text wants 4.5.
inline qreal contrastRatio(const QColor& a, const QColor& b) {
  auto luminance = [](const QColor& c) {
    auto channel = [](qreal v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const qreal la = luminance(a);
  const qreal lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
constexpr qreal kMinimumTextContrast = 4.5;

}  // namespace rv::test::layout
