/*
 * Collects what a client prints over loopback TCP and turns the bytes into something a test can
 * check. The printer gathers bytes per connection and files them as one job when the connection
 * closes; readEscPos() then walks such a stream command by command. The walk fills the counts and
 * lines of the result and a list of pieces in paper order, from which the picture of the paper is
 * drawn at the end.
 */
#include "fake_printer.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QTcpSocket>

namespace rv::test {

FakePrinter::FakePrinter() {
  server_.listen(QHostAddress::LocalHost, 0);
  QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* s = server_.nextPendingConnection()) {
      ++seen_;
      open_.append(s);
      // With a read buffer of one byte the socket soon stops taking data from the system, so the
      // sender's bytes back up as they would at a blocked printer.
      if (stalled_) s->setReadBufferSize(1);
      QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] {
        if (!stalled_) buffers_[s] += s->readAll();
      });
      QObject::connect(s, &QTcpSocket::disconnected, this, [this, s] {
        // Picks up bytes not yet read before the job is filed. A connection that closes without
        // sending anything still files an empty job.
        buffers_[s] += s->readAll();
        jobs_.append(buffers_.take(s));
        open_.removeAll(s);
        s->deleteLater();
      });
    }
  });
}

FakePrinter::~FakePrinter() {
  // The server deletes its open connections after the lists they report into
  // are gone; a closing connection must not reach them.
  for (QTcpSocket* s : server_.findChildren<QTcpSocket*>()) s->disconnect(this);
}

void FakePrinter::setStalled(bool stalled) {
  stalled_ = stalled;
  for (QTcpSocket* s : open_) {
    // Zero lifts the limit on the read buffer.
    s->setReadBufferSize(stalled ? 1 : 0);
    if (!stalled) buffers_[s] += s->readAll();
  }
}

QStringList EscPosReading::texts() const {
  QStringList out;
  for (const auto& l : lines) out.append(l.text.trimmed());
  return out;
}

EscPosReading readEscPos(const QByteArray& s, int dots) {
  EscPosReading r;
  struct Band {
    int width;
    QByteArray data;
  };
  // What goes on paper, in order: a text line or a band of a picture.
  struct Piece {
    std::optional<EscPosLine> line;
    std::optional<Band> band;
    QList<std::pair<int, QByteArray>> runs;  // position in dots, text
  };
  QList<Piece> pieces;
  EscPosLine current;
  QList<std::pair<int, QByteArray>> runs;
  int position = 0;
  bool lineHasContent = false;
  // Closes the current line. Bold, underline and alignment are taken as they stand here and carry
  // over to the next line until a command changes them.
  auto endLine = [&] {
    QString text;
    for (const auto& [at, bytes] : runs) {
      // Dots become one of 48 columns: at 576 dots, position 192 is column 16. Text that already
      // reaches past the column gets no padding, so the run follows on directly.
      const int column = at * 48 / dots;
      while (text.size() < column) text += u' ';
      text += QString::fromLatin1(bytes);
    }
    current.text = text;
    pieces.append({current, std::nullopt, runs});
    r.lines.append(current);
    runs.clear();
    lineHasContent = false;
  };
  int i = 0;
  // Counts n from the first byte of the command, not from its arguments.
  auto need = [&](int n) {
    if (i + n > s.size()) {
      r.truncated = true;
      return false;
    }
    return true;
  };
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == 0x0A) {
      endLine();
      ++i;
    } else if (c == 0x1B) {
      if (!need(2)) break;
      const char op = s[i + 1];
      if (op == 0x24 && need(4)) {
        // The low byte comes first: 0x20 0x01 is 288 dots.
        position = static_cast<unsigned char>(s[i + 2]) | (static_cast<unsigned char>(s[i + 3]) << 8);
        runs.append(std::make_pair(position, QByteArray()));
        i += 4;
      } else if (op == 0x61 && need(3)) {
        // The argument is an ASCII digit: 0x31 gives 1, centre.
        current.align = s[i + 2] - 0x30;
        i += 3;
      } else if (op == 0x45 && need(3)) {
        current.bold = s[i + 2] != 0;
        i += 3;
      } else if (op == 0x2D && need(3)) {
        current.underline = s[i + 2] != 0;
        i += 3;
      } else if ((op == 0x64 || op == 0x33) && need(3)) {
        i += 3;
      } else if (op == 0x32) {
        i += 2;
      } else if (op == 0x70 && need(5)) {
        ++r.drawerPulses;
        i += 5;
      } else if (op == 0x2A && need(5)) {
        const int width = static_cast<unsigned char>(s[i + 3]) | (static_cast<unsigned char>(s[i + 4]) << 8);
        // A band has 5 bytes of header, 3 per column (24 dots) and one byte after the data: 576
        // columns need 1734 bytes. Asking for that last byte keeps the read of s[i] below in
        // range.
        if (!need(5 + 3 * width + 1)) break;
        pieces.append({std::nullopt, Band{width, s.mid(i + 5, 3 * width)}, {}});
        ++r.pictureBands;
        i += 5 + 3 * width;
        // This line feed belongs to the band; left in place it would add an empty text line.
        if (s[i] == 0x0A) ++i;
        // ESC 2 after a band marks the end of a picture, so several bands count as one picture.
        // The command itself stays for the next round of the loop.
        if (i + 1 < s.size() && s[i] == 0x1B && s[i + 1] == 0x32) ++r.pictures;
      } else {
        r.unknownCommands.append(s.mid(i, 2));
        i += 2;
      }
    } else if (c == 0x1D) {
      if (!need(2)) break;
      const char op = s[i + 1];
      if ((op == 0x21 || op == 0x48) && need(3)) {
        i += 3;
      } else if (op == 0x56 && need(3)) {
        ++r.cuts;
        i += 3;
      } else if (op == 0x6B && need(3)) {
        // The barcode's data runs up to a zero byte; without one the stream counts as truncated
        // and the walk stops.
        const int end = s.indexOf('\0', i + 3);
        if (end < 0) {
          r.truncated = true;
          break;
        }
        r.barcodes.append(QString::fromLatin1(s.mid(i + 3, end - i - 3)));
        // The preview shows a barcode as its text in brackets.
        runs.append(std::make_pair(dots / 3, "[" + s.mid(i + 3, end - i - 3) + "]"));
        endLine();
        i = end + 1;
      } else {
        r.unknownCommands.append(s.mid(i, 2));
        i += 2;
      }
    } else if (c == 0x1C) {
      if (need(2) && s[i + 1] == 0x2E) i += 2;
      else {
        r.unknownCommands.append(s.mid(i, 2));
        i += 2;
      }
    } else if (c < 0x20 || c == 0x7F) {
      r.unknownCommands.append(s.mid(i, 1));
      ++i;
    } else {
      if (runs.isEmpty()) runs.append(std::make_pair(position, QByteArray()));
      runs.last().second.append(char(c));
      lineHasContent = true;
      ++i;
    }
  }
  // Text without a final line feed still makes a line; a position with no text after it does not.
  if (lineHasContent) endLine();

  // Draw the paper (only where a GUI application can draw text).
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    const int lineHeight = 26;
    int height = 8;
    // Two text lines and one band give 8 + 52 + 24 = 84, and the image gets 8 more at the foot.
    for (const auto& p : pieces) height += p.band ? 24 : lineHeight;
    QImage paper(dots, height + 8, QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPixelSize(20);
    int y = 8;
    for (const auto& p : pieces) {
      if (p.band) {
        const int x0 = std::max(0, (dots - p.band->width) / 2);
        // Each column is three bytes from top to bottom, high bit first: dot 9 is mask 0x40 of the
        // column's second byte.
        for (int x = 0; x < p.band->width; ++x)
          for (int bit = 0; bit < 24; ++bit)
            if (static_cast<unsigned char>(p.band->data[3 * x + bit / 8]) & (0x80 >> (bit % 8)))
              paper.setPixel(x0 + x, y + bit, qRgb(0, 0, 0));
        y += 24;
        continue;
      }
      mono.setBold(p.line->bold);
      mono.setUnderline(p.line->underline);
      painter.setFont(mono);
      painter.setPen(Qt::black);
      for (const auto& [at, bytes] : p.runs) painter.drawText(QPoint(at, y + 20), QString::fromLatin1(bytes));
      y += lineHeight;
    }
    painter.end();
    r.paper = paper;
  }
  return r;
}

}  // namespace rv::test
