#pragma once
// A line protocol on standard input for the end-to-end test and the start-up
// benchmark (`ravelto --automation`). It drives the real window as a user
// would (choose a card, type the PIN keys, press Enter) and reports on
// standard output; the server still checks every PIN. Commands:
//   wait-ready            -> "automation: ready" once the start-up work is done (the
//                            splash may still be up for its minimum time)
//   wait-sign-in          -> "automation: sign-in <staff count>" once the page shows its staff
//   sign-in <id> <pin>    -> selects the member, types the PIN and presses Enter
//   wait-main             -> "automation: main <name>" once the main window shows
//   sign-out              -> signs out
//   rss                   -> "automation: rss <kB>"
//   window                -> "automation: window <width>x<height> maximized|windowed" once it is placed
//   resize <w> <h>        -> un-maximises the window and gives it that size, as a
//                            person dragging its edge would; "automation: resized <w>x<h>"
//   quit                  -> closes the window
#include <QObject>

class QQuickWindow;
class QSocketNotifier;

namespace rv {

class SessionController;

class Automation : public QObject {
  Q_OBJECT
 public:
  Automation(QQuickWindow* window, SessionController* session, QObject* parent = nullptr);

 private:
  void onLine(const QByteArray& line);
  void poll();
  void reply(const QString& text);
  QQuickWindow* window_;
  SessionController* session_;
  QSocketNotifier* notifier_;
  QByteArray buffer_;
  QByteArray waiting_;  // the wait command in force
};

}  // namespace rv
