#pragma once
// The time of day as the logic sees it. Code that stamps or compares times
// asks the clock it was given, so tests set the time instead of sleeping.
#include <QDateTime>

namespace rv {

class Clock {
 public:
  virtual ~Clock() = default;
  // Local time.
  virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
 public:
  QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// A clock that moves only when told to.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(9, 0))) : now_(std::move(start)) {}
  QDateTime now() const override { return now_; }
  void set(QDateTime t) { now_ = std::move(t); }
  void advanceMs(qint64 ms) { now_ = now_.addMSecs(ms); }

 private:
  QDateTime now_;
};

}  // namespace rv
