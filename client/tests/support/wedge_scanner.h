#pragma once
// A keyboard-wedge barcode scanner for view tests: it types codes into the
// window as such a scanner does, each key pressed and released a few
// milliseconds after the one before (by the events' own time stamps, as the
// window system stamps a key when it is typed), Shift held around every
// capital, and Enter after each code.
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStringList>
#include <QWindow>

namespace rv::test {

class WedgeScanner {
 public:
  static constexpr int kKeyGapMs = 4;
  explicit WedgeScanner(QWindow* window) : window_(window) {}

  // The codes one after another in one burst; the keys are all sent before
  // the window gets round to them, as a busy window finds a scanner's keys
  // queued. A later call goes on from here, so it continues the same burst.
  void scan(const QStringList& codes) {
    for (const QString& code : codes) {
      for (QChar ch : code) {
        const bool capital = ch.isUpper();
        const Qt::KeyboardModifiers modifiers = capital ? Qt::ShiftModifier : Qt::NoModifier;
        if (capital) send(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, {});
        send(QEvent::KeyPress, ch.toUpper().unicode(), modifiers, QString(ch));
        send(QEvent::KeyRelease, ch.toUpper().unicode(), modifiers, QString(ch));
        if (capital) send(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, {});
      }
      send(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
      send(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    }
  }
  // The scanner is put down for a minute: the next scan is a burst of its own.
  void pause() { typedAt_ += 60'000; }

 private:
  void send(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QKeyEvent event(type, key, modifiers, text);
    event.setTimestamp(typedAt_);
    QGuiApplication::sendEvent(window_, &event);
    typedAt_ += kKeyGapMs;
  }

  QWindow* window_;
  // Far from the time stamps of keys the tests type through QTest.
  quint64 typedAt_ = 3'000'000'000;
};

}  // namespace rv::test
