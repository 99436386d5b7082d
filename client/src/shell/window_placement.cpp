/*
 * Works out the window's opening size and state from the screen's free area and the place kept in
 * the main box. The constructor computes a first place before the screen is known, and
 * setAvailable computes it again when the area changes. While the window is open noteNormalSize
 * collects its size, and remember writes that to the box, where kept finds it at the next start.
 */
#include "shell/window_placement.h"

#include <QVariantMap>

#include "db/main_db.h"

namespace rv {

namespace window_placement {

const QString kKey = QStringLiteral("windowPlace");

QSize fitted(QSize wanted, QSize available) {
  // An unset or zero area means the screen is not known yet; bounding to it would leave the window
  // without a size.
  if (available.isEmpty()) return wanted;
  return wanted.boundedTo(available);
}

}  // namespace window_placement

WindowPlacement::WindowPlacement(QObject* parent) : QObject(parent) { place_ = place(available_, kept()); }

WindowPlace WindowPlacement::place(QSize available, const std::optional<WindowPlace>& kept) {
  using window_placement::fitted;
  // Raising to the least size comes before fitting, so the screen has the last word: 900x500 kept,
  // on a free area of 1366x680, becomes 1200x700 and then 1200x680.
  if (kept && kept->size.isValid() && !kept->size.isEmpty())
    return {fitted(kept->size.expandedTo(kLeastSize), available), kept->maximized};
  const bool roomToSpare = available.width() > kUsualSize.width() && available.height() > kUsualSize.height();
  return {fitted(kUsualSize, available), roomToSpare};
}

std::optional<WindowPlace> WindowPlacement::kept() {
  if (!DB::isOpen()) return std::nullopt;
  const std::optional<QVariant> stored = DB::main().read(window_placement::kKey);
  if (!stored) return std::nullopt;
  const QVariantMap map = stored->toMap();
  const QSize size(map.value(QStringLiteral("width")).toInt(), map.value(QStringLiteral("height")).toInt());
  // Missing or unreadable numbers come out of toInt as 0, so a damaged entry counts as nothing
  // kept.
  if (size.isEmpty()) return std::nullopt;
  return WindowPlace{size, map.value(QStringLiteral("maximized")).toBool()};
}

void WindowPlacement::setAvailable(QSize available) {
  if (available == available_) return;
  available_ = available;
  place_ = place(available_, kept());
  emit placeChanged();
}

void WindowPlacement::noteNormalSize(int width, int height) {
  if (width > 0 && height > 0) normalSize_ = QSize(width, height);
}

void WindowPlacement::remember(bool maximized) {
  if (!DB::isOpen()) return;
  // A window that was only ever maximised keeps the size it would open at otherwise.
  const QSize size = normalSize_.isValid() ? normalSize_ : place_.size;
  DB::main().put(window_placement::kKey, QVariantMap{{QStringLiteral("width"), size.width()},
                                                     {QStringLiteral("height"), size.height()},
                                                     {QStringLiteral("maximized"), maximized}});
}

}  // namespace rv
