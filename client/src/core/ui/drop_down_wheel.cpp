/*
 * Keeps a single event filter on the window that holds the list and moves it whenever the list,
 * the list's window or the active flag changes; those three changes all end in watch(). A wheel
 * event that reaches the filter is tested against the list's area, and a hit is rebuilt in the
 * list's coordinates and sent there.
 */
#include "ui/drop_down_wheel.h"

#include <QCoreApplication>
#include <QWheelEvent>

namespace rv {

DropDownWheel::~DropDownWheel() {
  if (window_) window_->removeEventFilter(this);
}

void DropDownWheel::setList(QQuickItem* list) {
  if (list_ == list) return;
  if (windowChange_) disconnect(windowChange_);
  list_ = list;
  if (list_) windowChange_ = connect(list_, &QQuickItem::windowChanged, this, [this] { watch(); });
  watch();
  emit changed();
}

void DropDownWheel::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  watch();
  emit changed();
}

void DropDownWheel::watch() {
  QQuickWindow* wanted = active_ && list_ ? list_->window() : nullptr;
  if (window_ == wanted) {
    // Installed again, so it stays ahead of filters installed since (the overlay's is made once).
    if (wanted) {
      wanted->removeEventFilter(this);
      wanted->installEventFilter(this);
    }
    return;
  }
  if (window_) window_->removeEventFilter(this);
  window_ = wanted;
  if (window_) window_->installEventFilter(this);
}

bool DropDownWheel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Wheel || watched != window_ || !list_ || !list_->isVisible())
    return QObject::eventFilter(watched, event);
  auto* wheel = static_cast<QWheelEvent*>(event);
  // The window gets the wheel in scene coordinates, while contains() and the list's own handling
  // work in local ones.
  const QPointF at = list_->mapFromScene(wheel->position());
  if (!list_->contains(at)) return QObject::eventFilter(watched, event);
  QWheelEvent local(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                    wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source(), wheel->pointingDevice());
  local.setTimestamp(wheel->timestamp());
  QCoreApplication::sendEvent(list_, &local);
  // True ends the delivery here, so the window does not handle the same turn a second time.
  return true;
}

}  // namespace rv
