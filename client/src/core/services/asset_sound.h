#pragma once
// A sound file among the application's assets, played through QtMultimedia.
// Made on first use and kept; `play` raises when the file is missing or the
// sound cannot be loaded, so callers log the failure and fall back.
#include <QObject>
#include <QString>

class QSoundEffect;

namespace rv {

class AssetSound : public QObject {
  Q_OBJECT
 public:
  // `relativePath` under the assets folder, e.g. "sounds/call-ring.wav"; volume 0 to 1.
  AssetSound(QString relativePath, double volume = 1.0, QObject* parent = nullptr);
  void play();
  QString path() const;

 private:
  QString relativePath_;
  double volume_;
  QSoundEffect* effect_ = nullptr;
};

}  // namespace rv
