#pragma once
// What a person sees of the refund preview, for the view tests: each figure stands on its
// label's line right of it (or, too long for that, on the line below it), whole, inside
// the preview card, seen as `seen::isSeen` judges it; a figure not known yet reads a dash,
// never an empty place.
#include <QQuickItem>
#include <QStringList>

#include <cmath>

#include "qml_scene.h"
#include "seen.h"

namespace rv::test::refund_preview {

inline const QStringList kFigures{"Refundable now", "Refund amount", "Resulting net total", "Resulting paid amount"};

// How much of a sight is judged: all of it, or its place alone (while a dialog still fades in).
enum class Judge { everything, placeOnly };

inline QString rectText(const QRectF& r) {
  return QStringLiteral("%1..%2 x %3..%4").arg(r.left()).arg(r.right()).arg(r.top()).arg(r.bottom());
}

// The faults of the preview rows named `names` ("Refund amount", "allocation-0", ...).
inline QStringList rowFaults(const QmlScene& scene, const QStringList& names = kFigures, Judge judge = Judge::everything) {
  QStringList out;
  QQuickItem* card = scene.item("refundPreview");
  if (!card) return {QStringLiteral("the preview card is missing")};
  const QRectF box = seen::sceneRect(card);
  for (const QString& row : names) {
    QQuickItem* amount = scene.item(QStringLiteral("preview-") + row);
    QQuickItem* label = scene.item(QStringLiteral("previewLabel-") + row);
    if (!amount || !label) {
      out << row + QStringLiteral(": missing");
      continue;
    }
    if (amount->property("text").toString().isEmpty()) out << row + QStringLiteral(": no amount beside it");
    if (judge == Judge::everything) {
      for (QQuickItem* item : {label, amount})
        if (const QStringList why = seen::unseenReasons(item); !why.isEmpty())
          out << row + QStringLiteral(": ") + seen::nameOf(item) + QStringLiteral(" is not seen: ") + why.join("; ");
    }
    const QRectF a = seen::sceneRect(amount), l = seen::sceneRect(label);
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
