#pragma once
// Whether a secondary action (Cancel, Close, ...) looks like the one shared
// secondary button, judged on the screen: its label drawn as written and in
// the button's weight, as tall as a finger needs, and light: its face is
// what lies beside it (not a grey raised button, nor a bare flat word).
// Judge it before the pointer rests on it: a hovered button lifts and tints.
// Header only, for the view tests.
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdlib>

#include "seen.h"
#include "theme/theme.h"

namespace rv::test {

// Whether `button` looks like the shared secondary button saying `label`, and why not.
inline ::testing::AssertionResult looksLikeTheSecondaryButton(QQuickItem* button, const QString& label) {
  if (!button) return ::testing::AssertionFailure() << "no such button";
  QStringList faults;
  QList<QQuickItem*> stack{button};
  QQuickItem* caption = nullptr;
  while (!stack.isEmpty()) {
    QQuickItem* item = stack.takeLast();
    if (!item->isVisible()) continue;
    if (item->inherits("QQuickText") && item->property("text").toString() == label) caption = item;
    stack << item->childItems();
  }
  if (!caption) return ::testing::AssertionFailure() << "no text \"" << label.toStdString() << "\" is drawn on it";
  const QFont font = caption->property("font").value<QFont>();
  if (font.capitalization() != QFont::MixedCase) faults << QStringLiteral("its label is not drawn as written");
  if (font.weight() != QFont::DemiBold) faults << QStringLiteral("its label is not in the buttons' weight");
  if (button->height() < Theme::touchTarget() - 2)
    faults << QStringLiteral("%1 px tall, under a finger's %2").arg(button->height()).arg(Theme::touchTarget());
  // Light: its face, a few pixels in from its left edge at half height (clear of the
  // label), is what lies just left of it; a raised button is filled apart from it.
  if (button->isEnabled()) {
    const QImage picture = button->window()->grabWindow();
    const qreal scale = picture.width() / qreal(button->window()->width());
    auto pixel = [&](qreal x) {
      return picture.pixelColor((button->mapToScene(QPointF(x, button->height() / 2)) * scale).toPoint());
    };
    const QColor inside = pixel(6), beside = pixel(-3);
    const int apart = std::abs(inside.red() - beside.red()) + std::abs(inside.green() - beside.green()) +
                      std::abs(inside.blue() - beside.blue());
    if (apart > 12)
      faults << QStringLiteral("its face %1 stands apart from %2 beside it (a raised button)")
                    .arg(inside.name(), beside.name());
  }
  if (faults.isEmpty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << faults.join("; ").toStdString();
}

}  // namespace rv::test
