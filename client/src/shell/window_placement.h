#pragma once
// Where and how large the main window opens. On a screen with room to spare
// around the window's usual size (1280x800) it opens maximised; on a smaller
// one at that size, fitted to the screen's free area. Once a person has had
// the window open, it opens as they left it: maximised or not, and at the
// size they gave it (fitted to the screen it opens on). What they left is kept
// in the main box when the window closes.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QSize>

#include <optional>

namespace rv {

struct WindowPlace {
  QSize size;  // the window's size when it is not maximised
  bool maximized = false;
  bool operator==(const WindowPlace&) const = default;
};

class WindowPlacement : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The screen's free area (without its panels), as the window sees it.
  Q_PROPERTY(QSize available READ available WRITE setAvailable NOTIFY placeChanged)
  Q_PROPERTY(int width READ width NOTIFY placeChanged)
  Q_PROPERTY(int height READ height NOTIFY placeChanged)
  Q_PROPERTY(bool maximized READ maximized NOTIFY placeChanged)
  Q_PROPERTY(int minimumWidth READ minimumWidth NOTIFY placeChanged)
  Q_PROPERTY(int minimumHeight READ minimumHeight NOTIFY placeChanged)
 public:
  static constexpr QSize kUsualSize{1280, 800};
  static constexpr QSize kLeastSize{1200, 700};

  explicit WindowPlacement(QObject* parent = nullptr);

  // The place for a screen whose free area is `available`, given the place kept from the last time.
  static WindowPlace place(QSize available, const std::optional<WindowPlace>& kept);
  // The place kept in the main box; none before the window was first closed (or without the boxes).
  static std::optional<WindowPlace> kept();

  QSize available() const { return available_; }
  void setAvailable(QSize available);
  int width() const { return place_.size.width(); }
  int height() const { return place_.size.height(); }
  bool maximized() const { return place_.maximized; }
  int minimumWidth() const { return std::min(kLeastSize.width(), available_.width()); }
  int minimumHeight() const { return std::min(kLeastSize.height(), available_.height()); }

  // The window's size whenever it is neither maximised nor full screen (the size a person gives it).
  Q_INVOKABLE void noteNormalSize(int width, int height);
  // Keeps the place for the next start: the last normal size, and whether the window is maximised now.
  Q_INVOKABLE void remember(bool maximized);

 signals:
  void placeChanged();

 private:
  QSize available_;
  WindowPlace place_;
  QSize normalSize_;
};

}  // namespace rv
