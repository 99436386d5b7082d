#pragma once
// What a person sees of the refund preview, for the view tests: each figure stands on its
// label's line, right of it, whole, inside the preview card and the window, with nothing
// drawn over it; a figure not known yet reads a dash, never an empty place.
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "layout_faults.h"
#include "qml_scene.h"

namespace rv::test::refund_preview {

inline const QStringList kFigures{"Refundable now", "Refund amount", "Resulting net total", "Resulting paid amount"};

// Items in the order they are painted: an item before its children, children by z, then as declared.
inline void paintOrder(QQuickItem* item, QList<QQuickItem*>& out) {
  if (!item->isVisible() || item->opacity() <= 0.01) return;
  out.append(item);
  QList<QQuickItem*> children = item->childItems();
  std::stable_sort(children.begin(), children.end(), [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
  for (QQuickItem* c : children) paintOrder(c, out);
}

// Whether something filled is painted over the middle of `item` (a box, a dialog, a card).
inline QString coveredBy(QQuickItem* item) {
  QQuickItem* root = item;
  while (root->parentItem()) root = root->parentItem();
  QList<QQuickItem*> painted;
  paintOrder(root, painted);
  const qsizetype at = painted.indexOf(item);
  if (at < 0) return QStringLiteral("not painted");
  const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  for (qsizetype i = at + 1; i < painted.size(); ++i) {
    QQuickItem* other = painted[i];
    if (layout::isAncestor(item, other)) continue;  // its own children
    const bool filled = other->inherits("QQuickRectangle") && other->property("color").value<QColor>().alpha() > 0;
    if (filled && layout::shownRect(other).contains(middle)) return layout::describe(other);
  }
  return {};
}

// How much of a sight is judged: all of it, or its place alone (while a dialog still fades in).
enum class Judge { everything, placeOnly };

// Why the text item `name` is not seen whole, or nothing when it is.
inline QString notSeen(const QmlScene& scene, const QString& name, Judge judge = Judge::everything) {
  QQuickItem* item = scene.item(name);
  if (!item) return name + QStringLiteral(": missing");
  for (QQuickItem* p = item; p; p = p->parentItem())
    if (!p->isVisible() || (judge == Judge::everything && p->opacity() <= 0.01)) return name + QStringLiteral(": hidden");
  const QRectF whole = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  const QRectF window(0, 0, scene.window->width(), scene.window->height());
  if (!window.contains(whole)) return name + QStringLiteral(": outside the window");
  if (layout::shownRect(item) != whole) return name + QStringLiteral(": clipped");
  const QString text = item->property("text").toString();
  if (text.isEmpty()) return name + QStringLiteral(": empty");
  if (item->property("truncated").toBool() || item->property("contentWidth").toReal() > item->width() + 1)
    return name + QStringLiteral(": \"%1\" cut (needs %2 px, has %3)")
                      .arg(text)
                      .arg(item->property("contentWidth").toReal())
                      .arg(item->width());
  if (judge == Judge::placeOnly) return {};
  if (const QString over = coveredBy(item); !over.isEmpty()) return name + QStringLiteral(": covered by ") + over;
  return {};
}

inline QString rectText(const QRectF& r) {
  return QStringLiteral("%1..%2 x %3..%4").arg(r.left()).arg(r.right()).arg(r.top()).arg(r.bottom());
}

// The faults of the preview rows named `names` ("Refund amount", "allocation-0", ...).
inline QStringList rowFaults(const QmlScene& scene, const QStringList& names = kFigures, Judge judge = Judge::everything) {
  QStringList out;
  QQuickItem* card = scene.item("refundPreview");
  if (!card) return {QStringLiteral("the preview card is missing")};
  const QRectF box = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
  for (const QString& row : names) {
    const QString amountName = QStringLiteral("preview-") + row, labelName = QStringLiteral("previewLabel-") + row;
    for (const QString& name : {labelName, amountName})
      if (const QString why = notSeen(scene, name, judge); !why.isEmpty()) out << why;
    QQuickItem* amount = scene.item(amountName);
    QQuickItem* label = scene.item(labelName);
    if (!amount || !label) continue;
    const QRectF a = amount->mapRectToScene(QRectF(0, 0, amount->width(), amount->height()));
    const QRectF l = label->mapRectToScene(QRectF(0, 0, label->width(), label->height()));
    // Beside its label on the same line, or (too long for that) on the line below it.
    const bool beside = a.left() >= l.right() - 1 && std::abs(a.center().y() - l.center().y()) <= 2;
    const bool below = a.top() >= l.bottom() - 1 && a.top() <= l.bottom() + 4;
    if (!beside && !below) out << row + QStringLiteral(": label %1, amount %2").arg(rectText(l), rectText(a));
    if (!box.contains(a) || !box.contains(l))
      out << row + QStringLiteral(": outside the preview card (card %1, label %2, amount %3)")
                       .arg(rectText(box), rectText(l), rectText(a));
  }
  return out;
}

}  // namespace rv::test::refund_preview
