/*
 * Lets a program at the other end of standard input drive the running window, one command a line.
 * Bytes read gather in a buffer, whole lines go to the command handler, and answers leave through
 * one reply function. A command that must wait is parked in a single slot, which a timer tests
 * every 50 ms against the session, the sign-in page and the window, so waiting does not hold up
 * the event loop.
 */
#include "app/automation.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cstdio>

#include "shell/login_page_controller.h"
#include "services/session_controller.h"

namespace rv {
namespace {

// Views made by loaders hang in the visual tree; their controllers are object children of a view.
template <class T>
T* findInTree(QQuickItem* root, const QString& name = {}) {
  // With the name left out, findChild matches by type alone, which is how the sign-in controller
  // is found.
  if (auto* hit = root->findChild<T*>(name, Qt::FindDirectChildrenOnly)) return hit;
  if constexpr (std::is_base_of_v<QQuickItem, T>)
    if (root->objectName() == name) return qobject_cast<T*>(root);
  for (QQuickItem* c : root->childItems())
    if (T* hit = findInTree<T>(c, name)) return hit;
  return nullptr;
}

}  // namespace

Automation::Automation(QQuickWindow* window, SessionController* session, QObject* parent)
    : QObject(parent), window_(window), session_(session) {
  notifier_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    char buf[512];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    // Zero is end of input and a negative count an error. A closed pipe stays readable, so a
    // notifier left on would fire without end. The timer still runs, so a parked wait can still be
    // answered.
    if (n <= 0) {
      notifier_->setEnabled(false);
      return;
    }
    buffer_.append(buf, int(n));
    qsizetype nl;
    // One read may hold several commands or part of one: "rss\nqu" runs "rss" and keeps "qu" until
    // the rest arrives.
    while ((nl = buffer_.indexOf('\n')) >= 0) {
      const QByteArray line = buffer_.left(nl).trimmed();
      buffer_.remove(0, nl + 1);
      if (!line.isEmpty()) onLine(line);
    }
  });
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, &Automation::poll);
  timer->start(50);
}

void Automation::reply(const QString& text) {
  // Standard output to a pipe is buffered in blocks, so without the flush the reader could wait on
  // a line already printed.
  std::fprintf(stdout, "automation: %s\n", qPrintable(text));
  std::fflush(stdout);
}

void Automation::poll() {
  if (waiting_.isEmpty()) return;
  auto* login = findInTree<LoginPageController>(window_->contentItem());
  if (waiting_ == "wait-ready" && session_->phase() == BootstrapPhase::ready) {
    waiting_.clear();
    reply(QStringLiteral("ready"));
  } else if (waiting_ == "wait-sign-in" && login && !login->loading() && login->staffCount() > 0) {
    waiting_.clear();
    reply(QStringLiteral("sign-in %1").arg(login->staffCount()));
  } else if (waiting_ == "window" && window_->isExposed()) {
    // The window is placed (maximised or sized) once it is exposed.
    waiting_.clear();
    const bool maximized = window_->visibility() == QWindow::Maximized;
    reply(QStringLiteral("window %1x%2 %3")
              .arg(window_->width())
              .arg(window_->height())
              .arg(maximized ? QStringLiteral("maximized") : QStringLiteral("windowed")));
  } else if (waiting_ == "wait-main" && session_->isLoggedIn()) {
    auto* page = findInTree<QQuickItem>(window_->contentItem(), QStringLiteral("indexPage"));
    // Until the page exists and is visible the command stays parked, and the next tick looks
    // again.
    if (page && page->isVisible()) {
      waiting_.clear();
      reply(QStringLiteral("main %1").arg(session_->currentUser() ? session_->currentUser()->name : QString()));
    }
  }
}

void Automation::onLine(const QByteArray& line) {
  // Each single space splits, so a doubled space adds an empty part and fails the size checks
  // below.
  const QList<QByteArray> parts = line.split(' ');
  const QByteArray cmd = parts.value(0);
  if (cmd == "wait-ready" || cmd == "wait-sign-in" || cmd == "wait-main" || cmd == "window") {
    waiting_ = cmd;
    // Answers at once when the condition already holds. A new wait replaces one still parked,
    // which then gets no reply.
    poll();
  } else if (cmd == "sign-in" && parts.size() == 3) {
    auto* login = findInTree<LoginPageController>(window_->contentItem());
    if (!login) return reply(QStringLiteral("error no sign-in page"));
    login->selectUser(QString::fromUtf8(parts[1]));
    // Type the PIN into the focused field, key by key, then press Enter.
    QTimer::singleShot(100, this, [this, pin = QString::fromUtf8(parts[2])] {
      for (QChar c : pin) {
        // Qt's digit keys run in sequence, so '7' gives Key_0 + 7, which is Key_7. This holds for
        // digits only.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (c.unicode() - '0'), Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_0 + (c.unicode() - '0'), Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(window_, &press);
        QCoreApplication::sendEvent(window_, &release);
      }
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QCoreApplication::sendEvent(window_, &enter);
      // Says only that the keys were delivered; "wait-main" tells whether the sign-in succeeded.
      reply(QStringLiteral("typed"));
    });
  } else if (cmd == "sign-out") {
    session_->signOut();
  } else if (cmd == "rss") {
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    // From "VmRSS: 51234 kB", mid(6) drops the label, trimming leaves "51234 kB", and the first
    // part is "51234".
    for (const QByteArray& l : f.readAll().split('\n'))
      if (l.startsWith("VmRSS:")) reply(QStringLiteral("rss %1").arg(QString::fromLatin1(l.mid(6).trimmed().split(' ').value(0))));
  } else if (cmd == "resize" && parts.size() == 3) {
    window_->showNormal();
    window_->resize(parts[1].toInt(), parts[2].toInt());
    reply(QStringLiteral("resized %1x%2").arg(window_->width()).arg(window_->height()));
  } else if (cmd == "quit") {
    window_->close();
  } else {
    reply(QStringLiteral("error unknown command"));
  }
}

}  // namespace rv
