#pragma once
// The colours of the shared button in each look and state, so that every
// screen's buttons agree and the rules are tested once.
#include <QColor>
#include <QString>

namespace rv {

struct ButtonLook {
  QColor content;      // text, icon and spinner
  QColor fillTop;      // gradient top (equal to the others for flat fills)
  QColor fillMiddle;   // at 0.65
  QColor fillBottom;
  QColor border;
  bool hasShadow = false;
  double shadowAlpha = 0;
  int shadowOffset = 0;
  int shadowBlur = 0;
};

// variant: "primary", "secondary", "outline" or "ghost".
ButtonLook computeButtonLook(const QString& variant, const QColor& background, const QColor& foreground, bool hovered,
                             bool pressed, bool disabledLook);

QColor lerpColor(const QColor& a, const QColor& b, double t);

}  // namespace rv
