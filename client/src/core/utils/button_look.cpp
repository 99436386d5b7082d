/*
 * Derives a button's colours by mixing its background and foreground at fixed weights.
 * computeButtonLook settles the cases in order: a disabled look returns first, then the flat
 * variants, and what remains gets a gradient and a shadow. A variant text that is neither
 * "primary" nor "secondary" is drawn flat.
 */
#include "utils/button_look.h"

namespace rv {

QColor lerpColor(const QColor& a, const QColor& b, double t) {
  // Gives a at t = 0 and b at t = 1; t is not clamped.
  auto mix = [t](double x, double y) { return x + (y - x) * t; };
  return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                          float(mix(a.blueF(), b.blueF())), float(mix(a.alphaF(), b.alphaF())));
}

namespace {
QColor faded(QColor c, double a) {
  c.setAlphaF(float(a));
  return c;
}
// Blends by the top's alpha and keeps the base's own: white at 0.07 over a channel of 0.5 gives
// 0.07 + 0.465 = 0.535.
QColor over(const QColor& top, const QColor& base) {
  const double a = top.alphaF();
  return QColor::fromRgbF(float(top.redF() * a + base.redF() * (1 - a)), float(top.greenF() * a + base.greenF() * (1 - a)),
                          float(top.blueF() * a + base.blueF() * (1 - a)), base.alphaF());
}
}  // namespace

ButtonLook computeButtonLook(const QString& variant, const QColor& bg, const QColor& fg, bool hovered, bool pressed,
                             bool disabledLook) {
  ButtonLook l;
  const bool filled = variant == u"primary" || variant == u"secondary";
  l.content = disabledLook ? lerpColor(fg, bg, 0.45) : fg;
  const QColor base = variant == u"secondary" ? lerpColor(bg, fg, 0.12) : bg;
  // Comes before the variant test, so a disabled outline or ghost button is filled too, and hover
  // and press have no effect.
  if (disabledLook) {
    l.fillTop = l.fillMiddle = l.fillBottom = lerpColor(bg, fg, 0.25);
    l.border = lerpColor(bg, fg, 0.25);
    return l;
  }
  if (!filled) {
    // Pressed wins over hovered, here and in the filled look below.
    const QColor flat = pressed ? faded(fg, 0.18) : hovered ? faded(fg, 0.10) : QColor(Qt::transparent);
    l.fillTop = l.fillMiddle = l.fillBottom = flat;
    l.border = variant == u"ghost" ? QColor(Qt::transparent) : fg;
    return l;
  }
  const QColor face = lerpColor(base, fg, pressed ? 0.05 : hovered ? 0.09 : 0.0);
  l.fillTop = over(faded(Qt::white, 0.07), face);
  l.fillMiddle = face;
  l.fillBottom = over(faded(Qt::black, 0.08), face);
  l.border = variant == u"secondary" ? lerpColor(bg, fg, 0.24) : lerpColor(bg, fg, 0.03);
  l.hasShadow = true;
  l.shadowAlpha = pressed ? 0.08 : 0.14;
  l.shadowOffset = pressed ? 1 : hovered ? 3 : 2;
  l.shadowBlur = pressed ? 1 : hovered ? 6 : 3;
  return l;
}

}  // namespace rv
