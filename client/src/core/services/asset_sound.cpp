/*
 * Plays one asset file through a sound effect that is created on the first call and then reused.
 */
#include "services/asset_sound.h"

#include <QDir>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

#include <stdexcept>

#include "configs/client_settings.h"

namespace rv {

AssetSound::AssetSound(QString relativePath, double volume, QObject* parent)
    : QObject(parent), relativePath_(std::move(relativePath)), volume_(volume) {}

QString AssetSound::path() const { return QDir(ClientSettings::assetsDir()).filePath(relativePath_); }

void AssetSound::play() {
  const QString file = path();
  // Checked on each call, so a file removed after loading raises too.
  if (!QFileInfo::exists(file)) throw std::runtime_error("missing sound " + relativePath_.toStdString());
  if (!effect_) {
    effect_ = new QSoundEffect(this);
    effect_->setSource(QUrl::fromLocalFile(file));
    effect_->setVolume(float(volume_));
  }
  // Loading is asynchronous, so an unreadable file may pass the first call and raise only on a
  // later one.
  if (effect_->status() == QSoundEffect::Error) throw std::runtime_error("cannot play " + relativePath_.toStdString());
  effect_->play();  // a sound still loading plays once it has loaded
}

}  // namespace rv
