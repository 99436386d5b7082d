#pragma once
// A receipt printer of our own on loopback: it accepts raw TCP connections
// like a printer's port 9100 and records the bytes of each connection, and a
// reader that walks an ESC/POS stream command by command (so a test can tell
// a drawer pulse from picture data) and draws it as the paper would look.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QTcpServer>

#include <memory>

namespace rv::test {

class FakePrinter : public QObject {
 public:
  FakePrinter();
  ~FakePrinter() override;
  int port() const { return int(server_.serverPort()); }
  // Bytes of each connection that has closed, in the order they closed.
  const QList<QByteArray>& jobs() const { return jobs_; }
  int openConnections() const { return int(open_.size()); }
  int connectionsSeen() const { return seen_; }
  // While stalled the printer accepts but reads nothing, like one out of paper.
  void setStalled(bool stalled);

 private:
  QTcpServer server_;
  QList<QTcpSocket*> open_;
  QHash<QTcpSocket*, QByteArray> buffers_;
  QList<QByteArray> jobs_;
  int seen_ = 0;
  bool stalled_ = false;
};

struct EscPosLine {
  QString text;  // printable bytes of the line, spaces for positions
  bool bold = false;
  bool underline = false;
  int align = 0;  // 0 left, 1 centre, 2 right
};

struct EscPosReading {
  QList<EscPosLine> lines;
  int pictures = 0;
  int pictureBands = 0;
  int drawerPulses = 0;
  int cuts = 0;
  QStringList barcodes;
  QList<QByteArray> unknownCommands;  // anything the product never sends
  bool truncated = false;
  QImage paper;  // the stream drawn at the paper's width
  QStringList texts() const;
};

EscPosReading readEscPos(const QByteArray& stream, int dots = 576);

}  // namespace rv::test
