#pragma once
// The client's debug log: text lines on the standard error stream (category
// "ravelto"), with the last lines kept in memory so that tests and the support
// screen can read what happened.
#include <QString>
#include <QStringList>

namespace rv {

class DebugLog {
 public:
  static void write(const QString& line);
  // The most recent lines, oldest first (at most 2000).
  static QStringList recent();
  static bool contains(const QString& fragment);
  static void clear();
  // Silences the standard error copy (benchmarks); the memory copy stays.
  static void setEcho(bool on);
};

}  // namespace rv
