#pragma once
// Small app-wide holders: the shop's kind and currency for the views, the
// terminal's own device id, and the work done when the main window first shows.
#include <QObject>
#include <QString>

#include "utils/task.h"

namespace rv {

class MainController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString shopType READ shopType NOTIFY settingsChanged)
  Q_PROPERTY(QString currency READ currency NOTIFY settingsChanged)
 public:
  explicit MainController(QObject* parent = nullptr) : QObject(parent) {}
  // Reads shopType and currency from the boxes (the start hook).
  Q_INVOKABLE void loadSettings();
  // The main window's first-show work (logo download, print header images).
  Q_INVOKABLE void runEntryInitialization();
  const QString& shopType() const { return shopType_; }
  const QString& currency() const { return currency_; }

 signals:
  void settingsChanged();

 private:
  QString shopType_ = QStringLiteral("cafteria");
  QString currency_ = QStringLiteral("AED");
};

class DeviceController {
 public:
  // The terminal's identifier (bMain `localDeviceId`), made once as a ULID.
  static QString getLocalDeviceId();
};

// Started (not awaited) by the main window the first time it shows after sign-in.
Task<void> onEntryInitialization();
Task<void> downloadLogo();

}  // namespace rv
