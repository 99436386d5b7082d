#pragma once
// Work on the database before the server serves can take minutes on a file of a few years:
// an upgrade of a file an older version wrote, or a recount of kept totals whose triggers
// were missing. It is logged as it goes, so that nobody takes a busy start for a hung one,
// and /health says what it is doing meanwhile.
//
// Each piece of that work is a StartupStep. A step logs a line when it starts and one when it
// ends with its time; while any step runs, the connection reports every kHeartbeat how long
// the innermost step has been at it (whatever statement is running, so a recount that walks
// no slices is reported too). A step that walks rows in slices (ForEachRowidSlice) also logs
// how far it got at every tenth of its rows.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "db/sqlite.h"

namespace pos::db {

inline constexpr std::chrono::seconds kHeartbeat{10};

class StartupStep {
 public:
  // kWhenLong: a step that is nearly always quick (a look whether anything needs doing) logs
  // nothing unless it is still at it after kHeartbeat.
  enum class Logged { kAlways, kWhenLong };
  // what: the work in words, as a log line begins ("Recounting the order totals of the reports").
  StartupStep(Database& db, std::string what, Logged logged = Logged::kAlways);
  ~StartupStep();
  StartupStep(const StartupStep&) = delete;
  StartupStep& operator=(const StartupStep&) = delete;

  // How far a walk over rows got: logged at each tenth of total, and told to /health.
  void Advance(int64_t done, int64_t total, const char* unit);

 private:
  friend int StartupHeartbeat(void*);
  Database& db_;
  std::string what_;
  Logged logged_;
  bool spoke_ = false;  // a line about it was logged
  std::chrono::steady_clock::time_point started_;
  int lastTenth_ = 0;
  StartupStep* outer_;
};

// What the start is doing on the database now ("Recounting the order totals of the reports:
// 45% (450000 of 1000000 orders)"), or empty when no step runs.
std::string StartupActivity();

// Runs fn(after, upTo) over the rows of `table` in rowid order, a slice at a time (the rows
// with after < rowid <= upTo), and reports each slice to the innermost step (or logs nothing
// when there is none). Slices hold a hundredth of the rows, and at least kMinSliceRows.
inline constexpr int64_t kMinSliceRows = 1000;
void ForEachRowidSlice(Database& db, const std::string& table, const char* unit,
                       const std::function<void(int64_t after, int64_t upTo)>& fn);

}  // namespace pos::db
