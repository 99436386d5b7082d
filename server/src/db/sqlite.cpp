#include "db/sqlite.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "db/sqlite_setup.h"
#include "util/log.h"
#include "util/strings.h"

namespace pos::db {

namespace sqlite {
// The free space below which the disk counts as full.
constexpr uint64_t kMinFreeBytes = 1u << 20;
// How long free room and writability found fine are taken as still fine.
constexpr auto kRoomRecheck = std::chrono::milliseconds(100);
// How long a statement waits for a lock another connection holds.
constexpr int kBusyMs = 5000;
// How long the request that finds the write-ahead log lost waits for the readers before the
// checkpointer takes over the rest.
constexpr int kLostLogWaitMs = 1000;
// How long that request waits at most for the integrity check to let go of its snapshot once
// told to end: on a machine whose cores are all busy it may wait a while for one before it
// sees that it was interrupted.
constexpr auto kCheckEndWait = std::chrono::seconds(15);

// A full checkpoint on c, waiting for the readers as long as c's busy timeout allows:
// SQLITE_OK once every frame of the log is in the file, else why not (SQLITE_BUSY while a
// reader still holds an older snapshot).
int MoveWholeLog(sqlite3* c) {
  int logFrames = 0, moved = 0;
  const int rc = sqlite3_wal_checkpoint_v2(c, nullptr, SQLITE_CHECKPOINT_FULL, &logFrames, &moved);
  if (rc != SQLITE_OK) return rc;
  return logFrames >= 0 && moved >= logFrames ? SQLITE_OK : SQLITE_BUSY;
}

// How long the checkpointer waits for readers when it must move the whole log (a lost log).
constexpr int kCheckpointerBusyMs = 1000;
// How often the checkpointer moves the log into the file, and how soon it tries again to empty
// a log past its limit when readers were using it.
constexpr auto kCheckpointPause = std::chrono::milliseconds(200);
constexpr auto kEmptyLogRetry = std::chrono::milliseconds(20);
// How long without a commit counts as a quiet moment, in which a log past its limit is cut to
// nothing instead of started over.
constexpr auto kQuietBeforeCut = std::chrono::seconds(1);
// Past this size the integrity check gives up the table it checks (its read may be what pins
// the log) and checks it again later: the rest up to the hard limit is for the sales written
// while the log is moved into the file and starts over.
constexpr int64_t kCheckYieldsAt = Database::kLogSizeLimit;
// While long reads are held: a try to empty the log waits this long for the sale and the short
// reads under way, once no more than this many frames (a few sales) are left to move.
constexpr int kEmptyLogWaitMs = 5;
constexpr int kFramesLeftToEmpty = 256;
// Writes refused for the log's room go on again once it has room for this many frames more
// (some megabytes: a few sales), so that they are not let in and refused again sale by sale.
constexpr int64_t kFramesToResume = 1024;
// How long the start waits for a reader of another program before it leaves the log it found
// as it is (replayed as always).
constexpr int kFoldAtStartWaitMs = 1000;
// A backup copies this many pages in one step under the connection lock: a step of 256 KiB
// holds a sale up for a fraction of a millisecond, and a gigabyte is copied in 4,096 steps.
constexpr int kCopyPagesPerStep = 64;

// Moves what is left of the log into the file on c and empties the log (SQLITE_OK), unless a
// sale holds the write lock or a reader still uses the log (SQLITE_BUSY). It waits for neither
// (unless waitMs, while long reads are held at their gate):
// the write lock it holds while it would wait for a reader keeps every sale waiting. Called
// right after a passive checkpoint that moved every frame, it mostly has nothing left to move
// (nor a sync to wait for) while it holds the lock. `mode`: SQLITE_CHECKPOINT_RESTART, the next
// commit writes the log from its start again (and cuts the file back to the size limit), or
// SQLITE_CHECKPOINT_TRUNCATE, the file is cut to nothing now.
int EmptyLog(sqlite3* c, int mode, int waitMs, int busyMs) {
  sqlite3_busy_timeout(c, waitMs);
  int logFrames = 0, moved = 0;
  const int rc = sqlite3_wal_checkpoint_v2(c, nullptr, mode, &logFrames, &moved);
  sqlite3_busy_timeout(c, busyMs);
  return rc;
}
// Tests and benchmarks only: long reads as they were before they kept the log bounded.
bool LongReadsUnbounded() {
  const char* v = std::getenv("RAVELTO_TEST_LONG_READS_UNBOUNDED");
  return v && std::string_view(v) == "1";
}
}  // namespace sqlite

// The gate of long reads. Closed by the checkpointer while the log is past its limit and
// cannot start over; opened once it has (or once it was closed kLongReadGateLongest, and then
// kept open as long again: what pins the log is then no long read of this server).
struct Database::LongReadGate {
  std::mutex mu;
  std::condition_variable opened;
  bool closed = false;
  std::chrono::steady_clock::time_point closedAt{};
  std::chrono::steady_clock::time_point keptOpenUntil{};
  uint64_t turns = 0;  // long reads let in so far (HoldLongReadForTests)
};

std::string SqliteError::Unavailability() const {
  if (IsDamage()) return kDamagedText;
  if (IsUnavailable()) return std::string("The database cannot be written: ") + Reason();
  return {};
}

// Times that may be absent are std::optional<Time> in the records (stored NULL).
Value::Value(Time t) : v_(FormatDbTime(t)) {}

// ---- Row -------------------------------------------------------------------

int Row::Count() const { return sqlite3_column_count(st_); }

int Row::Index(std::string_view name) const {
  int n = sqlite3_column_count(st_);
  for (int i = 0; i < n; ++i) {
    const char* c = sqlite3_column_name(st_, i);
    if (c && name == c) return i;
  }
  return -1;
}

int Row::Col(std::string_view name) const {
  int i = Index(name);
  if (i < 0) throw Error("no column " + std::string(name) + " in result");
  return i;
}

std::string Row::Name(int i) const {
  const char* c = sqlite3_column_name(st_, i);
  return c ? c : "";
}

bool Row::IsNull(int i) const { return sqlite3_column_type(st_, i) == SQLITE_NULL; }
int Row::Type(int i) const { return sqlite3_column_type(st_, i); }
int64_t Row::Int(int i) const { return sqlite3_column_int64(st_, i); }
double Row::Real(int i) const { return sqlite3_column_double(st_, i); }
bool Row::Bool(int i) const { return sqlite3_column_int64(st_, i) != 0; }

std::string Row::Text(int i) const {
  const unsigned char* t = sqlite3_column_text(st_, i);
  if (!t) return {};
  return std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(st_, i));
}

std::string_view Row::TextView(int i) const {
  const unsigned char* t = sqlite3_column_text(st_, i);
  if (!t) return {};
  return {reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(st_, i))};
}

std::string Row::Bytes(int i) const {
  if (sqlite3_column_type(st_, i) == SQLITE_BLOB) {
    const void* b = sqlite3_column_blob(st_, i);
    return b ? std::string(static_cast<const char*>(b), sqlite3_column_bytes(st_, i)) : std::string();
  }
  return Text(i);
}

std::optional<std::string> Row::OptText(int i) const {
  if (IsNull(i)) return std::nullopt;
  return Text(i);
}
std::optional<int64_t> Row::OptInt(int i) const {
  if (IsNull(i)) return std::nullopt;
  return Int(i);
}
std::optional<double> Row::OptReal(int i) const {
  if (IsNull(i)) return std::nullopt;
  return Real(i);
}

std::optional<Time> Row::OptTime(int i) const {
  if (IsNull(i)) return std::nullopt;
  return ReadStoredTime(Text(i));
}

Time Row::TimeAt(int i) const { return OptTime(i).value_or(Time{}); }

// ---- Database --------------------------------------------------------------

void ConfigureSqliteOnce() {
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
}

std::shared_ptr<Database> Database::Open(const std::string& path) {
  ConfigureSqliteOnce();
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    if (raw) sqlite3_close_v2(raw);
    throw Error("failed to open database: " + msg);
  }
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, sqlite::kBusyMs);
  std::shared_ptr<Database> db(new Database(raw, path));
  if (struct stat st {}; ::stat(path.c_str(), &st) == 0) {
    db->fileDevice_ = static_cast<uint64_t>(st.st_dev);
    db->fileInode_ = static_cast<uint64_t>(st.st_ino);
  }
  try {
    db->Ping();
  } catch (const std::exception& e) {
    throw Error(Wrap("failed to ping database", e));
  }
  std::optional<std::string> journal;
  try {
    journal = db->QueryText("PRAGMA journal_mode=WAL");
  } catch (const std::exception& e) {
    throw Error(Wrap("failed to open database", e));
  }
  // A sale touches a leaf page of each of some thirty indexes; the default cache of 2 MiB
  // keeps too few of them once the order tables grow, and every miss is a read of the file.
  db->QueryText("PRAGMA cache_size = -65536");
  // The triggers that keep the reports' totals sort and hold a few rows of one order at a time;
  // kept in a temporary file, each such list is a file made and removed again, which costs a
  // sale more than the rest of its work. (Upgrades that recount whole tables spill to a file.)
  db->Exec("PRAGMA temp_store = MEMORY");
  try {
    db->Exec("PRAGMA foreign_keys = ON;");
  } catch (const std::exception& e) {
    throw Error(Wrap("failed to enable foreign keys", e));
  }
  db->usualSynchronous_ = db->QueryInt("PRAGMA synchronous").value_or(2);
  if (const char* apart = std::getenv("RAVELTO_BENCH_BOOKKEEPING_APART")) db->bookApart_ = std::string(apart) == "1";
  // No ANALYZE and no PRAGMA optimize, on purpose. The statements of a sale, a quote, a
  // shift's figures and the reports name the index they were written for (INDEXED BY) or keep
  // the planner off the wrong one (a unary plus), so gathered statistics could only move the
  // other statements, and in a file that holds one shop they mislead more than they tell
  // (every row has the same account). On this SQLite an optimize may also analyse a table of
  // millions of movements whole while the till waits behind the write lock. A file that came
  // with statistics from elsewhere keeps the same plans; a test checks them both ways.
  if (journal && IEquals(*journal, "wal")) {
    // A read opens the write-ahead log, whose identity is then watched like the file's.
    db->QueryInt("SELECT COUNT(*) FROM sqlite_master");
    db->MoveLogInAtStart();
    if (struct stat st {}; ::stat((path + "-wal").c_str(), &st) == 0) {
      db->walDevice_ = static_cast<uint64_t>(st.st_dev);
      db->walInode_ = static_cast<uint64_t>(st.st_ino);
    }
    // A log that starts over after it grew (beside a long report) is cut back at its first
    // commit: otherwise the file keeps its largest size until the server stops.
    db->Exec("PRAGMA journal_size_limit = " + std::to_string(kLogSizeLimit));
    db->longReads_ = std::make_shared<LongReadGate>();
    db->longReadsUnbounded_ = sqlite::LongReadsUnbounded();
    db->StartCheckpointer();
  }
  logx::Line("Database connected (WAL mode)");
  return db;
}

void Database::MoveLogInAtStart() {
  struct stat log {};
  if (::stat((path_ + "-wal").c_str(), &log) != 0 || log.st_size == 0) return;
  // What the last run left in the log (stopped beside a reader of another program, or killed)
  // goes into the file before anything is written: on a disk that the log left nearly full,
  // that is what gives the room back. Where the disk lacks the room the file grows by, or a
  // reader still uses the log, it stays as it is and is replayed as always.
  auto lock = Lock();
  pageBytes_ = QueryInt("PRAGMA page_size").value_or(4096);
  const int64_t growth = GrowthToMoveLog(db_);
  sqlite3_busy_timeout(db_, sqlite::kFoldAtStartWaitMs);
  int logFrames = 0, moved = 0;
  const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &moved);
  sqlite3_busy_timeout(db_, sqlite::kBusyMs);
  if (rc == SQLITE_OK) return;
  if ((rc & 0xff) == SQLITE_FULL || (rc & 0xff) == SQLITE_IOERR)
    logx::Printf("Warning: the write-ahead log of %s (%lld MiB) could not be moved into the file at start: the "
                 "disk lacks the %lld MiB the file grows by",
                 path_.c_str(), static_cast<long long>(log.st_size >> 20),
                 static_cast<long long>((growth + (1 << 20) - 1) >> 20));
  else
    logx::Printf("Warning: the write-ahead log of %s (%lld MiB) could not be moved into the file at start: %s",
                 path_.c_str(), static_cast<long long>(log.st_size >> 20),
                 rc == SQLITE_BUSY ? "another program holds the database open" : sqlite3_errstr(rc));
}

std::shared_ptr<Database> Database::OpenReadOnly(const std::string& path) {
  ConfigureSqliteOnce();
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    const int code = raw ? sqlite3_extended_errcode(raw) : rc;
    if (raw) sqlite3_close_v2(raw);
    throw SqliteError(code, "failed to open database for reading: " + msg);
  }
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, sqlite::kBusyMs);
  std::shared_ptr<Database> db(new Database(raw, path));
  db->readOnly_ = true;
  // Reports walk large index ranges; a page cache of their own keeps them off the disk.
  db->QueryText("PRAGMA cache_size = -32768");
  return db;
}

std::shared_ptr<Database> Database::OpenReader() {
  std::shared_ptr<Database> reader;
  try {
    reader = OpenReadOnly(path_);
  } catch (const SqliteError& e) {
    // The file this handle writes is gone or is another now: every read is refused as every
    // write is, in the same words (503), never as a refusal of the caller.
    if (Damage()) Refuse(ErrorKind::kUnavailable, kDamagedText);
    if (auto why = Unavailable()) Refuse(ErrorKind::kUnavailable, "The database cannot be read: " + *why);
    if (e.IsUnavailable()) Refuse(ErrorKind::kUnavailable, std::string("The database cannot be read: ") + e.Reason());
    throw;
  }
  reader->faults_ = faults_;
  reader->longReads_ = longReads_;
  return reader;
}

void Database::StartCheckpointer() {
  sqlite3* cp = nullptr;
  if (sqlite3_open_v2(path_.c_str(), &cp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    if (cp) sqlite3_close_v2(cp);
    return;  // the connection keeps checkpointing after its own commits
  }
  sqlite3_busy_timeout(cp, sqlite::kCheckpointerBusyMs);
  // A connection learns that the file is in WAL mode only once it has read from it.
  auto readHeader = [cp] { sqlite3_exec(cp, "PRAGMA schema_version", nullptr, nullptr, nullptr); };
  readHeader();
  // Requests no longer checkpoint after a commit; this thread does, a few times a second.
  // A passive checkpoint takes no lock that writers or readers wait on.
  sqlite3_wal_autocheckpoint(db_, 0);
  // The commit that takes the log past its limit wakes the checkpointer at once: between two
  // of its rounds, tills selling at once on a fast disk write tens of megabytes of log.
  pageBytes_ = QueryInt("PRAGMA page_size").value_or(4096);
  const int64_t frameBytes = pageBytes_ + 24;
  logLimitFrames_ = kLogSizeLimit / frameBytes;
  if (!longReadsUnbounded_) logRoomFrames_ = kLogWritesWaitAt / frameBytes;
  sqlite3_wal_hook(
      db_,
      [](void* self, sqlite3*, const char*, int frames) {
        // Called after each commit of this connection, under its lock.
        auto* d = static_cast<Database*>(self);
        if (frames > d->logFramesAllowed_.load(std::memory_order_relaxed)) d->logRoomOut_ = true;
        if (d->logRoomFrames_ > 0 && frames > d->logRoomFrames_) d->CloseLogRoom();
        if (frames <= d->logLimitFrames_) {
          d->logPastLimit_ = false;
          // The log has started over since writes last waited for it in vain.
          if (d->logRoomSpent_.load(std::memory_order_relaxed)) d->logRoomSpent_ = false;
        } else if (!d->logPastLimit_) {
          d->logPastLimit_ = true;
          d->WakeCheckpointer();
        }
        return SQLITE_OK;
      },
      this);
  checkpointer_ = std::thread([this, cp, readHeader] {
    std::unique_lock lock(checkpointMu_);
    auto pause = sqlite::kCheckpointPause;
    while (!checkpointStop_) {
      checkpointCv_.wait_for(lock, pause, [this] { return checkpointStop_ || checkpointWoken_.load(); });
      checkpointWoken_ = false;
      if (checkpointStop_) break;
      lock.unlock();
      pause = sqlite::kCheckpointPause;
      if (lostLogUnsaved_) {
        // Writes are refused now: waiting for the readers holds up no sale.
        if (logRoomClosed_) OpenLogRoom(true);
        if (sqlite::MoveWholeLog(cp) == SQLITE_OK && lostLogUnsaved_.exchange(false))
          logx::Line("The lost write-ahead log is now all in the database file");
      } else if (logRoomClosed_) {
        StartLogOverForWrites(cp);
      } else {
        int logFrames = 0, moved = 0;
        const int passive = sqlite3_wal_checkpoint_v2(cp, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &moved);
        // Whether some of the log cannot go into the file now: a reader still uses it, or the
        // disk refused the pages.
        const bool logHeld = passive != SQLITE_OK || moved < logFrames;
        int64_t framesLeft = logFrames;
        if (logFrames < 0) {
          readHeader();
        } else if (LogFileSize().value_or(0) > kLogSizeLimit || logRoomOut_) {
          // (Writes refused for the disk's room wait for the log to start over whatever its size.)
          // A log starts over only once every frame is in the file and no reader is using it;
          // under steady selling beside readers that moment seldom comes by itself, and the log
          // would keep growing. Emptied here as soon as the passive step above has moved all
          // there is (no reader holds an older snapshot), tried again shortly while it cannot.
          // While sales go on it starts over, and keeps a file of the limit's size that later
          // commits write into again: a log that grows again from nothing makes each commit's
          // sync write the file's new size as well. In a quiet moment it is cut to nothing.
          const bool quiet = std::chrono::steady_clock::now().time_since_epoch() -
                                 std::chrono::nanoseconds(lastWriteNanos_.load(std::memory_order_relaxed)) >=
                             sqlite::kQuietBeforeCut;
          const int mode = quiet ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_RESTART;
          // While long reads are held, only sales and short reads are left: the try waits a
          // moment for the short reads (a few milliseconds, once per start-over, with little
          // of the log left to move). Sales take SQLite's write lock one after another with no
          // gap between them (each waits for the connection's lock, not for SQLite's), so under
          // four tills the try seldom meets it free, and the log grew by a hundred megabytes
          // while the tries failed: the next commit then starts the log over in its own turn.
          const bool held = LongReadsHeld();
          const bool tryEmpty = held ? logFrames - moved <= sqlite::kFramesLeftToEmpty : moved >= logFrames;
          const bool emptied = tryEmpty && sqlite::EmptyLog(cp, mode, held ? sqlite::kEmptyLogWaitMs : 0,
                                                            sqlite::kCheckpointerBusyMs) == SQLITE_OK;
          if (!emptied && tryEmpty && held) emptyLogAtCommit_ = true;
          if (emptied) framesLeft = 0;
          if (!emptied) {
            pause = sqlite::kEmptyLogRetry;
            // Readers hold older snapshots. Reads that follow one another without a gap (reports
            // back to back, a list's batches beside them) would never let the log start over:
            // new long reads wait until the ones under way have ended and it has. The
            // integrity check's table may take minutes: it gives way once the log nears its
            // bound, and is checked again in a quiet moment.
            HoldLongReads();
            if (!longReadsUnbounded_ && LogFileSize().value_or(0) > sqlite::kCheckYieldsAt) YieldIntegrityCheck();
          } else {
            LetLongReadsIn();
          }
        } else {
          LetLongReadsIn();
        }
        if (logFrames >= 0) MeasureLogRoom(cp, framesLeft, logHeld && framesLeft > 0, passive == SQLITE_OK);
      }
      lock.lock();
    }
    sqlite3_close_v2(cp);
  });
}

int64_t Database::GrowthToMoveLog(sqlite3* c) const {
  int64_t pages = 0;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(c, "PRAGMA page_count", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    pages = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  struct stat file {};
  if (::stat(path_.c_str(), &file) != 0) return 0;
  return std::max<int64_t>(0, pages * pageBytes_ - static_cast<int64_t>(file.st_size));
}

void Database::MeasureLogRoom(sqlite3* cp, int64_t frames, bool held, bool byReader) {
  struct statvfs fs {};
  if (longReadsUnbounded_ || ::statvfs(path_.c_str(), &fs) != 0) {
    logFramesAllowed_ = INT64_MAX;
    logRoomOut_ = false;
    return;
  }
  const int64_t free = static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
  const int64_t logBytes = LogFileSize().value_or(0);
  logHeldByReader_ = held && byReader;
  if (!held) {
    // Nothing holds the log: it goes into the file at once and its file is written over again.
    // A full disk is then the database's own refusal (Unavailable), asked afresh on each write,
    // not a bound measured here, which would refuse writes for a moment after room came back.
    logFramesAllowed_ = INT64_MAX;
    logRoomOut_ = false;
  } else {
    // Something holds it: the log's growth is bounded by the room its move needs.
    const int64_t spare = free - GrowthToMoveLog(cp) - kDiskRoomKept;
    // Each frame more may add a page to the file when the log is moved, and takes a frame's
    // room in the log file once the frames it already holds room for are written.
    const int64_t frameBytes = pageBytes_ + 24;
    const int64_t roomy = std::max<int64_t>(0, (logBytes - 32) / frameBytes - frames);
    int64_t more = 0;
    if (spare > 0)
      more = roomy * pageBytes_ >= spare ? spare / pageBytes_
                                         : roomy + (spare - roomy * pageBytes_) / (pageBytes_ + frameBytes);
    logFramesAllowed_ = frames + more;
    // Writes refused (by the commit that passed the frames allowed) go on again once there is
    // room for a few sales more, not for one alone.
    if (logRoomOut_ && (frames == 0 || more >= sqlite::kFramesToResume)) logRoomOut_ = false;
  }
  if (logRoomOut_ != logRoomOutTold_) {
    logRoomOutTold_ = logRoomOut_;
    if (logRoomOut_)
      logx::Printf("Writes are refused: %s (%lld MiB free, the write-ahead log %lld MiB)", LogRoomOutText(),
                   static_cast<long long>(free >> 20), static_cast<long long>(logBytes >> 20));
    else
      logx::Line("The write-ahead log has room again: writes go on");
  }
}

const char* Database::LogRoomOutText() const {
  return logHeldByReader_ ? "another program holds the database open, and the disk has no room for more until it "
                            "lets go"
                          : "the disk is full";
}

std::optional<int64_t> Database::LogFileSize() const {
  struct stat st {};
  if (walInode_ == 0 || ::stat((path_ + "-wal").c_str(), &st) != 0) return std::nullopt;
  if (static_cast<uint64_t>(st.st_dev) != walDevice_ || static_cast<uint64_t>(st.st_ino) != walInode_)
    return std::nullopt;
  return static_cast<int64_t>(st.st_size);
}

void Database::AwaitLongReadTurn() {
  const std::shared_ptr<LongReadGate> gate = longReads_;
  // A read inside a transaction of this connection is part of it: waiting would hold it open.
  if (!gate || InTx()) return;
  std::unique_lock lock(gate->mu);
  gate->opened.wait_for(lock, kLongReadGateLongest, [&] { return !gate->closed; });
  ++gate->turns;
  gate->opened.notify_all();
}

void Database::HoldLongReadForTests() {
  static const bool relay = [] {
    const char* v = std::getenv("RAVELTO_TEST_REPORT_RELAY");
    return v && std::string_view(v) == "1";
  }();
  const std::shared_ptr<LongReadGate> gate = longReads_;
  if (!relay || !gate) return;
  std::unique_lock lock(gate->mu);
  const uint64_t mine = gate->turns;
  gate->opened.wait_for(lock, std::chrono::seconds(1), [&] { return gate->turns > mine || gate->closed; });
}

void Database::HoldLongReads() {
  if (!longReads_ || longReadsUnbounded_) return;
  LongReadGate& gate = *longReads_;
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(gate.mu);
    if (!gate.closed) {
      if (now < gate.keptOpenUntil) return;
      gate.closed = true;
      gate.closedAt = now;
    } else {
      if (now - gate.closedAt < kLongReadGateLongest) return;
      gate.closed = false;
      gate.keptOpenUntil = now + kLongReadGateLongest;
    }
  }
  gate.opened.notify_all();
}

bool Database::LongReadsHeld() {
  if (!longReads_) return false;
  std::lock_guard lock(longReads_->mu);
  return longReads_->closed;
}

void Database::LetLongReadsIn() {
  if (!longReads_) return;
  LongReadGate& gate = *longReads_;
  {
    std::lock_guard lock(gate.mu);
    if (!gate.closed) return;
    gate.closed = false;
  }
  gate.opened.notify_all();
}

void Database::CloseLogRoom() {
  {
    std::lock_guard lock(logRoom_.mu);
    if (logRoomClosed_ || logRoomSpent_) return;
    logRoom_.closedAt = std::chrono::steady_clock::now();
    logRoomClosed_ = true;
  }
  WakeCheckpointer();
}

void Database::AwaitLogRoom() {
  std::unique_lock lock(logRoom_.mu);
  logRoom_.opened.wait_until(lock, logRoom_.closedAt + kLogRoomLongest, [&] { return !logRoomClosed_.load(); });
}

void Database::OpenLogRoom(bool startedOver) {
  {
    std::lock_guard lock(logRoom_.mu);
    if (!logRoomClosed_) return;
    logRoomClosed_ = false;
    if (!startedOver) logRoomSpent_ = true;
  }
  logRoom_.opened.notify_all();
}

void Database::StartLogOverForWrites(sqlite3* cp) {
  // Writes wait, and new long reads wait: the reads under way are short and end by themselves,
  // and the integrity check gives up the table it reads.
  HoldLongReads();
  YieldIntegrityCheck();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(sqlite::kBusyMs);
  int rc = SQLITE_BUSY;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // SQLite waits for the readers and the sale under way (its busy handler), not for a commit
    // that empties the log in its turn (EmptyLogInTurn): that one is waited for here.
    rc = sqlite::EmptyLog(cp, SQLITE_CHECKPOINT_RESTART, static_cast<int>(std::max<int64_t>(left, 0)),
                          sqlite::kCheckpointerBusyMs);
    if (rc != SQLITE_BUSY || left <= 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (rc == SQLITE_OK) {
    LetLongReadsIn();
  } else {
    logx::Printf("Warning: the write-ahead log of %s could not start over (%s); writes go on without waiting for "
                 "it, and the log grows until it can",
                 path_.c_str(), rc == SQLITE_BUSY ? "a reader still uses it" : sqlite3_errstr(rc));
  }
  OpenLogRoom(rc == SQLITE_OK);
}

void Database::WakeCheckpointer() {
  checkpointWoken_ = true;
  // Taken for a moment, so that the wake cannot fall between the checkpointer's look at the
  // flag and its wait.
  { const std::lock_guard lock(checkpointMu_); }
  checkpointCv_.notify_all();
}

void Database::StopCheckpointer() {
  if (!checkpointer_.joinable()) return;
  {
    std::lock_guard lock(checkpointMu_);
    checkpointStop_ = true;
  }
  checkpointCv_.notify_all();
  checkpointer_.join();
  // No write waits for a checkpointer that is gone.
  OpenLogRoom(true);
}

Database::~Database() {
  // Every queued bookkeeping row is written before the connection closes.
  StopBookkeeping();
  if (integrityCheck_.joinable()) {
    EndIntegrityCheck();
    integrityCheck_.join();
  }
  StopCheckpointer();
  for (auto& [sql, c] : cache_) sqlite3_finalize(c.stmt);
  sqlite3_close_v2(db_);
}

void Database::Throw(int rc) {
  SqliteError error(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_) ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
  if (error.IsDamage()) NoteDamage(error.what());
  else if (error.IsUnavailable()) NoteWriteFault(error.Reason());
  throw error;
}

sqlite3_stmt* Database::Acquire(std::string_view sql, bool& fromCache) {
  auto it = cache_.find(std::string(sql));
  if (it != cache_.end() && !it->second.busy) {
    it->second.busy = true;
    fromCache = true;
    return it->second.stmt;
  }
  sqlite3_stmt* st = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                              &st, &tail);
  if (rc != SQLITE_OK) Throw(rc);
  if (!st) throw Error("empty statement");
  if (it == cache_.end() && cache_.size() < 2000) {
    cache_.emplace(std::string(sql), Cached{st, true});
    fromCache = true;
  } else {
    fromCache = false;
  }
  return st;
}

void Database::Release(std::string_view sql, sqlite3_stmt* st, bool fromCache) {
  if (!fromCache) {
    sqlite3_finalize(st);
    return;
  }
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  auto it = cache_.find(std::string(sql));
  if (it != cache_.end()) it->second.busy = false;
}

void Database::Bind(sqlite3_stmt* st, const Params& params) {
  int n = sqlite3_bind_parameter_count(st);
  if (static_cast<int>(params.size()) != n)
    throw Error("statement expects " + std::to_string(n) + " parameters, got " + std::to_string(params.size()));
  for (int i = 0; i < n; ++i) {
    const auto& v = params[i].get();
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(v)) rc = sqlite3_bind_null(st, i + 1);
    else if (auto p = std::get_if<int64_t>(&v)) rc = sqlite3_bind_int64(st, i + 1, *p);
    else if (auto d = std::get_if<double>(&v)) rc = sqlite3_bind_double(st, i + 1, *d);
    else if (auto s = std::get_if<std::string>(&v))
      rc = sqlite3_bind_text(st, i + 1, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    else if (auto b = std::get_if<Blob>(&v))
      rc = sqlite3_bind_blob(st, i + 1, b->bytes.data(), static_cast<int>(b->bytes.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) Throw(rc);
  }
}

Database::Use::Use(Database& d, std::string_view sql, const Params& params) : d_(d), sql_(sql) {
  st = d_.Acquire(sql, cached_);
  try {
    d_.Bind(st, params);
  } catch (...) {
    d_.Release(sql_, st, cached_);
    throw;
  }
}

Database::Use::~Use() { d_.Release(sql_, st, cached_); }

int64_t Database::Exec(std::string_view sql, const Params& params) {
  auto lock = Lock();
  Use use(*this, sql, params);
  sqlite3_stmt* st = use.st;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) Throw(rc);
  return sqlite3_changes64(db_);
}

int64_t Database::ExecBookkeeping(std::string_view sql, const Params& params) {
  auto lock = Lock();
  if (!sqlite3_get_autocommit(db_) || usualSynchronous_ <= 1) return Exec(sql, params);
  // In WAL mode "normal" skips the sync of this commit only; the next commit at the
  // connection's usual level syncs the log file, and this row with it.
  Exec("PRAGMA synchronous = NORMAL");
  struct Restore {
    Database& d;
    ~Restore() {
      try {
        d.Exec(d.usualSynchronous_ >= 3 ? "PRAGMA synchronous = EXTRA" : "PRAGMA synchronous = FULL");
      } catch (...) {
      }
    }
  } restore{*this};
  return Exec(sql, params);
}

void Database::QueueBookkeeping(std::string_view sql, Params params, std::string key) {
  std::unique_lock lock(bookMu_);
  if (bookStop_ || readOnly_) {
    // The handle is closing (its writer has drained the queue for good): written at once.
    lock.unlock();
    try {
      ExecBookkeeping(sql, params);
    } catch (const std::exception&) {
    }
    return;
  }
  if (!key.empty()) {
    if (auto it = bookKeys_.find(key); it != bookKeys_.end()) {
      bookQueue_[it->second].params = std::move(params);
      return;
    }
    bookKeys_.emplace(key, bookQueue_.size());
  }
  const auto now = std::chrono::steady_clock::now();
  QueuedStatement q{std::string(sql), std::move(params), key, now, true};
  if (!bookApart_) {
    // A keyed row becomes one a commit takes once its lazy time is over, and is written alone
    // only a linger after that, so that under steady selling a sale carries it too.
    q.carryNow = key.empty();
    q.due = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(kBookkeepingLinger);
    if (!key.empty()) q.due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(kBookkeepingLazy);
  }
  bookQueue_.push_back(std::move(q));
  ++bookQueued_;
  if (!bookWriter_.joinable()) bookWriter_ = std::thread([this] { BookkeepingLoop(); });
  bookCv_.notify_one();
}

void Database::FlushBookkeeping() {
  // The writer needs the connection lock: a thread inside a transaction would wait for itself.
  if (InTx()) return;
  std::unique_lock lock(bookMu_);
  const uint64_t target = bookQueued_;
  if (bookWritten_ >= target) return;
  // What waits for a commit to carry it is written now.
  bookFlushTo_ = std::max(bookFlushTo_, target);
  bookCv_.notify_all();
  bookDoneCv_.wait(lock, [&] { return bookWritten_ >= target; });
}

void Database::IndexBookkeepingKeys() {
  bookKeys_.clear();
  for (size_t i = 0; i < bookQueue_.size(); ++i)
    if (!bookQueue_[i].key.empty()) bookKeys_[bookQueue_[i].key] = i;
}

std::vector<Database::QueuedStatement> Database::TakeBookkeepingToCarry() {
  std::vector<QueuedStatement> carried;
  std::lock_guard lock(bookMu_);
  if (bookApart_ || bookQueue_.empty()) return carried;
  const auto now = std::chrono::steady_clock::now();
  std::vector<QueuedStatement> kept;
  for (auto& q : bookQueue_) (q.carryNow || q.due - kBookkeepingLinger <= now ? carried : kept).push_back(std::move(q));
  if (carried.empty()) {
    bookQueue_.swap(kept);
    return carried;
  }
  bookQueue_.swap(kept);
  IndexBookkeepingKeys();
  return carried;
}

void Database::ReturnCarriedBookkeeping(std::vector<QueuedStatement> carried) {
  // Back in front of what was queued meanwhile, so that a later time of the same key still
  // comes after it.
  std::lock_guard lock(bookMu_);
  for (auto& q : bookQueue_) carried.push_back(std::move(q));
  bookQueue_.swap(carried);
  IndexBookkeepingKeys();
  bookCv_.notify_all();
}

void Database::CarriedBookkeeping(size_t count) {
  std::lock_guard lock(bookMu_);
  bookWritten_ += count;
  bookDoneCv_.notify_all();
}

void Database::BookkeepingLoop() {
  std::unique_lock lock(bookMu_);
  for (;;) {
    // Waits for a statement no commit carried in time, a flush, or the stop.
    for (;;) {
      if (bookStop_) break;
      if (bookQueue_.empty()) {
        bookCv_.wait(lock);
        continue;
      }
      if (bookFlushTo_ > bookWritten_) break;
      auto due = bookQueue_.front().due;
      for (const auto& q : bookQueue_) due = std::min(due, q.due);
      if (std::chrono::steady_clock::now() >= due) break;
      bookCv_.wait_until(lock, due);
    }
    if (bookQueue_.empty()) return;  // stopping, and nothing left to write
    std::vector<QueuedStatement> batch;
    batch.swap(bookQueue_);
    bookKeys_.clear();
    bool lastTry = bookStop_;
    lock.unlock();
    // Another program holding the file's write lock past the busy wait keeps the rows waiting
    // for it; once the handle closes they get one more wait, then they are dropped.
    while (!WriteBookkeeping(batch) && !lastTry) {
      std::lock_guard stopping(bookMu_);
      lastTry = bookStop_;
    }
    lock.lock();
    bookWritten_ += batch.size();
    bookDoneCv_.notify_all();
  }
}

bool Database::WriteBookkeeping(const std::vector<QueuedStatement>& batch) {
  try {
    auto lock = Lock();
    // As ExecBookkeeping: this commit does not wait for the disk; the next ordinary commit or
    // checkpoint syncs the log, these rows with it.
    const bool lower = usualSynchronous_ > 1;
    if (lower) Exec("PRAGMA synchronous = NORMAL");
    struct Restore {
      Database& d;
      bool lowered;
      ~Restore() {
        d.writingBookkeeping_ = false;
        if (!lowered) return;
        try {
          d.Exec(d.usualSynchronous_ >= 3 ? "PRAGMA synchronous = EXTRA" : "PRAGMA synchronous = FULL");
        } catch (...) {
        }
      }
    } restore{*this, lower};
    writingBookkeeping_ = true;
    WithTx([&] {
      for (const auto& q : batch) {
        try {
          Exec(q.sql, q.params);
        } catch (const std::exception&) {
          // One refused row (a session or staff member gone meanwhile) leaves the others; a
          // failure that ended the whole transaction (disk full, damage) drops the batch.
          if (sqlite3_get_autocommit(db_)) throw;
        }
      }
    });
  } catch (const SqliteError& e) {
    if ((e.code() & 0xff) == SQLITE_BUSY) return false;
  } catch (const std::exception&) {
    // A bookkeeping write that fails otherwise is dropped; the requests it records were answered.
  }
  return true;
}

void Database::StopBookkeeping() {
  {
    std::lock_guard lock(bookMu_);
    bookStop_ = true;
  }
  bookCv_.notify_all();
  if (bookWriter_.joinable()) bookWriter_.join();
}

void Database::ExecScript(std::string_view sql) {
  auto lock = Lock();
  char* err = nullptr;
  std::string s(sql);
  int rc = sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    SqliteError error(sqlite3_extended_errcode(db_), msg);
    if (error.IsDamage()) NoteDamage(error.what());
    else if (error.IsUnavailable()) NoteWriteFault(error.Reason());
    throw error;
  }
}

void Database::Query(std::string_view sql, const Params& params, const std::function<void(const Row&)>& fn) {
  auto lock = Lock();
  Use use(*this, sql, params);
  sqlite3_stmt* st = use.st;
  Row row(st);
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) fn(row);
  if (rc != SQLITE_DONE) Throw(rc);
}

bool Database::QueryRow(std::string_view sql, const Params& params, const std::function<void(const Row&)>& fn) {
  auto lock = Lock();
  Use use(*this, sql, params);
  sqlite3_stmt* st = use.st;
  int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    fn(Row(st));
    return true;
  }
  if (rc != SQLITE_DONE) Throw(rc);
  return false;
}

std::optional<int64_t> Database::QueryInt(std::string_view sql, const Params& params) {
  std::optional<int64_t> out;
  QueryRow(sql, params, [&](const Row& r) { out = r.OptInt(0); });
  return out;
}

std::optional<std::string> Database::QueryText(std::string_view sql, const Params& params) {
  std::optional<std::string> out;
  QueryRow(sql, params, [&](const Row& r) { out = r.OptText(0); });
  return out;
}

int64_t Database::LastInsertRowId() {
  auto lock = Lock();
  return sqlite3_last_insert_rowid(db_);
}

void Database::Ping() { QueryInt("SELECT 1"); }

void Database::PingUnlessInUse() {
  std::unique_lock lock(mu_, std::try_to_lock);
  if (lock.owns_lock()) Ping();
}

int64_t Database::SizeInBytes() {
  return QueryInt("PRAGMA page_count").value_or(0) * QueryInt("PRAGMA page_size").value_or(4096);
}

int64_t Database::DiskRoomForWrites() {
  auto lock = Lock();
  return kDiskRoomForWrites + GrowthToMoveLog(db_);
}

bool Database::TableExists(std::string_view table) {
  return QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=?", {std::string(table)})
             .value_or(0) > 0;
}

bool Database::ColumnExists(std::string_view table, std::string_view column) {
  return QueryInt("SELECT COUNT(*) FROM pragma_table_info(?) WHERE name=?",
                  {std::string(table), std::string(column)})
             .value_or(0) > 0;
}

bool Database::InTx() const { return txDepth_ > 0 && txOwner_ == std::this_thread::get_id(); }

std::optional<std::string> Database::Unavailable() {
  if (fileInode_ == 0) return std::nullopt;
  FileState file;
  bool logLost = false, logNewlyLost = false, roomFine = false;
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(fileMu_);
    roomFine = roomFineAt_ && now - *roomFineAt_ < sqlite::kRoomRecheck;
    if (!fileWatch_) fileWatch_ = std::make_unique<FileWatch>(path_);
    // Both watches in one look; the log's answer is used only while the file is in place (a
    // change it reported meanwhile is reported again: its watch stops until renewed).
    FileWatch* const watches[2] = {fileWatch_.get(), walWatch_ && !walLost_ ? walWatch_.get() : nullptr};
    bool changed[2];
    FileWatch::Changed(watches, changed, 2);
    if (changed[0]) {
      fileWatch_->Renew();  // first, so that a change during the look-up is seen next time
      struct stat st {};
      if (::stat(path_.c_str(), &st) != 0) fileState_ = {FileState::kMissing, false};
      else if (static_cast<uint64_t>(st.st_dev) != fileDevice_ || static_cast<uint64_t>(st.st_ino) != fileInode_)
        fileState_ = {FileState::kReplaced, false};
      else fileState_ = {FileState::kFine, (st.st_mode & S_IWUSR) != 0};
    }
    file = fileState_;
    // The log is looked up the same way, once it was seen, while the file itself is in place
    // (a folder moved away and back takes both with it).
    if (fileState_.kind == FileState::kFine && walInode_ != 0 && !walLost_) {
      if (!walWatch_) {
        walWatch_ = std::make_unique<FileWatch>(path_ + "-wal");
        changed[1] = true;  // a new watch watches nothing yet
      }
      if (changed[1]) {
        walWatch_->Renew();
        struct stat st {};
        if (::stat((path_ + "-wal").c_str(), &st) != 0 || static_cast<uint64_t>(st.st_dev) != walDevice_ ||
            static_cast<uint64_t>(st.st_ino) != walInode_)
          walLost_ = logNewlyLost = true;
      }
    }
    logLost = walLost_;
  }
  if (logNewlyLost) SaveLostLog();
  if (file.kind == FileState::kMissing) return std::string("the database file is missing");
  if (file.kind == FileState::kReplaced) return std::string("the database file was replaced");
  if (logLost)
    return "the database's write-ahead log " + path_ + "-wal was deleted or replaced while the server ran; restart "
           "the server";
  if (!file.ownerMayWrite) return std::string("the database file is read-only");
  if (logRoomOut_.load(std::memory_order_relaxed)) return std::string(LogRoomOutText());
  // Free room and read-only mounts, and flags no watch reports (immutable), are asked again
  // once the last answer that found them fine is kRoomRecheck old: two system calls on every
  // probe, request and transaction would cost more than the rest of a health probe.
  if (roomFine) return std::nullopt;
  struct statvfs fs {};
  const bool haveFs = ::statvfs(path_.c_str(), &fs) == 0;
  if ((haveFs && (fs.f_flag & ST_RDONLY)) || ::access(path_.c_str(), W_OK) != 0)
    return std::string("the database file is read-only");
  // Less room than a few pages of the write-ahead log: the next commit would fail half-way.
  if (haveFs && static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize < sqlite::kMinFreeBytes)
    return std::string("the disk is full");
  std::lock_guard lock(fileMu_);
  roomFineAt_ = now;
  return std::nullopt;
}

std::optional<std::string> Database::FileGone() {
  auto why = Unavailable();
  std::lock_guard lock(fileMu_);
  if (fileState_.kind == FileState::kFine) return std::nullopt;
  return why;
}

void Database::SaveLostLog() {
  logx::Printf("Database write-ahead log %s-wal was deleted or replaced while the server ran: writes are refused "
               "until the server is restarted",
               path_.c_str());
  // A checkpoint moves no frame past the oldest snapshot a reader holds. One table's check of
  // a large file can hold the snapshot it began with for many seconds, and every sale since
  // then would stay in the lost log. It ends now, and the move waits for its snapshot to go;
  // the restart the lost log asks for checks the file again.
  EndIntegrityCheck();
  {
    std::unique_lock lock(integrityMu_);
    if (!integrityCv_.wait_for(lock, sqlite::kCheckEndWait, [this] { return integrityDb_ == nullptr; }))
      logx::Line("Warning: the database integrity check has not yet ended");
  }
  // The connection still holds the log open: what it holds goes into the file now, instead of
  // within the checkpointer's next round, so that a crash before then loses nothing.
  lostLogUnsaved_ = true;
  auto lock = Lock();
  sqlite3_busy_timeout(db_, sqlite::kLostLogWaitMs);
  const int rc = sqlite::MoveWholeLog(db_);
  sqlite3_busy_timeout(db_, sqlite::kBusyMs);
  if (rc == SQLITE_OK) {
    lostLogUnsaved_ = false;
    return;
  }
  // A reader still holds an older snapshot (a long report): the checkpointer keeps moving the
  // rest while it waits for the readers, without holding up the requests on this connection.
  logx::Printf("Warning: the lost write-ahead log is not yet all in the database file (%s); it is moved as "
               "readers finish",
               sqlite3_errstr(rc));
  WakeCheckpointer();
}

void Database::EndIntegrityCheck() {
  {
    std::lock_guard lock(integrityMu_);
    integrityStop_ = true;
    if (integrityDb_) sqlite3_interrupt(integrityDb_);
  }
  integrityCv_.notify_all();
}

void Database::YieldIntegrityCheck() {
  std::lock_guard lock(integrityMu_);
  if (!integrityDb_ || integrityStop_) return;
  integrityYield_ = true;
  sqlite3_interrupt(integrityDb_);
  integrityCv_.notify_all();
}

void Database::CopyTo(const std::string& target) {
  if (longReadsUnbounded_) {
    // VACUUM INTO takes its target as an expression, so the path travels as a bound value
    // whatever characters it holds.
    Exec("VACUUM INTO ?", {target});
    return;
  }
  sqlite3* copy = nullptr;
  if (sqlite3_open_v2(target.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    const std::string why = copy ? sqlite3_errmsg(copy) : "out of memory";
    if (copy) sqlite3_close_v2(copy);
    throw Error("cannot create the copy " + target + ": " + why);
  }
  struct Close {
    sqlite3* c;
    ~Close() { sqlite3_close_v2(c); }
  } closeCopy{copy};
  sqlite3_busy_timeout(copy, sqlite::kBusyMs);
  // From this handle's own connection: each step reads in a transaction of its own, and what a
  // sale writes through this connection between two steps is written into the copy by SQLite
  // as well (a write through another connection would start the copy over).
  sqlite3_backup* backup = sqlite3_backup_init(copy, "main", db_, "main");
  if (!backup) throw SqliteError(sqlite3_extended_errcode(copy), sqlite3_errmsg(copy));
  int rc;
  do {
    {
      auto lock = Lock();
      rc = sqlite3_backup_step(backup, sqlite::kCopyPagesPerStep);
    }
    // A sale waiting for the connection takes it between two steps.
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    else std::this_thread::yield();
  } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) {
    SqliteError error(sqlite3_extended_errcode(copy), sqlite3_errmsg(copy));
    if (error.IsDamage()) NoteDamage(error.what());
    throw error;
  }
  // A single file in rollback-journal mode, as VACUUM INTO writes it, that opens without a log
  // beside it. Not compacted: a VACUUM of the copy would need twice its size again on a disk
  // that may have little room, for the few free pages a shop's file holds.
  char* err = nullptr;
  if (sqlite3_exec(copy, "PRAGMA journal_mode = DELETE", nullptr, nullptr, &err) != SQLITE_OK) {
    const std::string why = err ? err : sqlite3_errmsg(copy);
    sqlite3_free(err);
    throw Error("cannot finish the copy " + target + ": " + why);
  }
}

void Database::NoteDamage(const std::string& cause) {
  {
    std::lock_guard lock(faults_->mu);
    if (faults_->damage) return;
    faults_->damage = cause;
    faults_->any = true;
  }
  logx::Printf("Database damaged (%s): %s; writes are refused until the shop's data is restored from a backup",
               path_.c_str(), cause.c_str());
}

std::optional<std::string> Database::Damage() const {
  if (!faults_->any) return std::nullopt;
  std::lock_guard lock(faults_->mu);
  return faults_->damage;
}

void Database::NoteWriteFault(const std::string& reason) {
  std::lock_guard lock(faults_->mu);
  faults_->writeFault = reason;
  faults_->any = true;
}

void Database::ClearWriteFault() {
  if (!faults_->any) return;
  std::lock_guard lock(faults_->mu);
  faults_->writeFault.reset();
  faults_->any = faults_->damage.has_value();
}

bool Database::TrialWrite() const {
  const std::string trial = path_ + ".write-check";
  const int fd = ::open(trial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string block(4096, '\0');
  const bool ok = ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size()) && ::fsync(fd) == 0;
  ::close(fd);
  ::unlink(trial.c_str());
  return ok;
}

std::optional<std::string> Database::HealthProblem() {
  if (Damage()) return std::string(kDamagedText);
  if (auto why = Unavailable()) return "Database unavailable: " + *why;
  if (!faults_->any) return std::nullopt;
  std::optional<std::string> fault;
  bool trial = false;
  {
    std::lock_guard lock(faults_->mu);
    fault = faults_->writeFault;
    const auto now = std::chrono::steady_clock::now();
    if (fault && now - faults_->lastTrial >= std::chrono::seconds(1)) {
      faults_->lastTrial = now;
      trial = true;
    }
  }
  if (!fault) return std::nullopt;
  if (trial && TrialWrite()) {
    ClearWriteFault();
    return std::nullopt;
  }
  return "Database unavailable: " + *fault;
}

namespace sqlite {

// The till's writes come first: the check waits between its tables while sales are being
// written. It runs at the serving threads' own priority. At a lower one (the lowest nice
// level, or SCHED_IDLE before it), on a machine whose cores are all busy, the check waited a
// second or more for a core while it held a lock every thread shares (the one heap's, inside
// malloc, or one SQLite keeps for one file's connections), and the requests waited with it:
// health probes and sign-ins past their limits.
void NameTheCheckThread() {
#if defined(__linux__)
  pthread_setname_np(pthread_self(), "db-check");
#endif
}

int64_t SteadyNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Tests only: while the file named by RAVELTO_TEST_CHECK_GATE exists, each table's check holds
// its snapshot (the check of a very large table, made long for a test on a small file).
bool CheckHeldForTests() {
  const char* gate = std::getenv("RAVELTO_TEST_CHECK_GATE");
  struct stat st {};
  return gate && *gate && ::stat(gate, &st) == 0;
}

// How long after a committed write the check waits before its next table, and for how long
// at most before it goes on anyway.
constexpr auto kQuietAfterWrite = std::chrono::milliseconds(250);
constexpr auto kLongestPause = std::chrono::seconds(5);

}  // namespace sqlite

void Database::StartIntegrityCheck() {
  if (integrityCheck_.joinable() || fileInode_ == 0) return;
  integrityCheck_ = std::thread([this] {
    sqlite::NameTheCheckThread();
    sqlite3* check = nullptr;
    {
      std::lock_guard lock(integrityMu_);
      if (integrityStop_) return;
      if (sqlite3_open_v2(path_.c_str(), &check, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        logx::Printf("Warning: the database integrity check could not open %s: %s", path_.c_str(),
                     check ? sqlite3_errmsg(check) : "out of memory");
        if (check) sqlite3_close_v2(check);
        return;
      }
      sqlite3_busy_timeout(check, sqlite::kBusyMs);
      integrityDb_ = check;
    }
    // One table (with its indexes) at a time, each in a read of its own: the check never takes
    // the write lock, and between two tables it holds no snapshot, so the write-ahead log can
    // be moved into the file and start over while a large file is checked beside sales.
    std::vector<std::string> tables;
    {
      sqlite3_stmt* list = nullptr;
      if (sqlite3_prepare_v2(check, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY rootpage", -1,
                             &list, nullptr) == SQLITE_OK)
        while (sqlite3_step(list) == SQLITE_ROW)
          tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
      sqlite3_finalize(list);
    }
    if (tables.empty()) tables.emplace_back();  // a file whose schema cannot be listed: the whole file
    std::vector<std::string> problems;
    int rc = SQLITE_OK;
    int code = SQLITE_OK;
    std::string message;
    bool yielded = false;  // the table was given up for the log: checked again in a quiet moment
    for (size_t next = 0; next < tables.size();) {
      const std::string& table = tables[next];
      // Sales first: while one was written a moment ago, the next table waits (a little). A
      // table given up for the log waits for a quiet moment however long it takes, with the
      // log started over: checked again beside the same sales, it would be given up again.
      const auto pauseEnd = std::chrono::steady_clock::now() + sqlite::kLongestPause;
      while ((yielded || std::chrono::steady_clock::now() < pauseEnd) &&
             (sqlite::SteadyNanos() - lastWriteNanos_.load(std::memory_order_relaxed) <
                  std::chrono::nanoseconds(sqlite::kQuietAfterWrite).count() ||
              (yielded && LogFileSize().value_or(0) > kLogSizeLimit))) {
        std::unique_lock lock(integrityMu_);
        if (integrityStop_) break;
        integrityCv_.wait_for(lock, std::chrono::milliseconds(50));
      }
      {
        std::lock_guard lock(integrityMu_);
        if (integrityStop_) {
          rc = SQLITE_INTERRUPT;
          break;
        }
      }
      AwaitLongReadTurn();
      integrityYield_ = false;
      std::string literal = "'";
      for (char c : table) literal += c == '\'' ? std::string("''") : std::string(1, c);
      literal += "'";
      const std::string sql = table.empty() ? "PRAGMA quick_check(20)" : "PRAGMA quick_check(" + literal + ")";
      const size_t problemsBefore = problems.size();
      // Tests only: the table's read begins, then waits while the gate file exists, as the
      // check of a table of millions of rows holds its snapshot for minutes.
      const bool held = sqlite::CheckHeldForTests();
      rc = SQLITE_OK;
      if (held &&
          sqlite3_exec(check, "BEGIN; SELECT COUNT(*) FROM sqlite_schema", nullptr, nullptr, nullptr) == SQLITE_OK) {
        while (sqlite::CheckHeldForTests()) {
          std::unique_lock lock(integrityMu_);
          if (integrityStop_ || integrityYield_) {
            rc = SQLITE_INTERRUPT;
            break;
          }
          integrityCv_.wait_for(lock, std::chrono::milliseconds(10));
        }
      }
      sqlite3_stmt* st = nullptr;
      if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(check, sql.c_str(), -1, &st, nullptr);
      if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
          const unsigned char* text = sqlite3_column_text(st, 0);
          std::string line = text ? reinterpret_cast<const char*>(text) : "";
          if (line != "ok" && problems.size() < 20) problems.push_back(std::move(line));
        }
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
      }
      code = rc == SQLITE_INTERRUPT ? SQLITE_INTERRUPT : sqlite3_extended_errcode(check);
      message = rc == SQLITE_INTERRUPT ? sqlite3_errstr(SQLITE_INTERRUPT) : sqlite3_errmsg(check);
      sqlite3_finalize(st);
      if (!sqlite3_get_autocommit(check)) sqlite3_exec(check, "ROLLBACK", nullptr, nullptr, nullptr);
      if (rc == SQLITE_INTERRUPT && integrityYield_) {
        std::lock_guard lock(integrityMu_);
        if (!integrityStop_) {
          // Given up for the log, not for the end: what this table's check found so far is
          // found again when it is checked whole.
          problems.resize(problemsBefore);
          yielded = true;
          continue;
        }
      }
      if (rc != SQLITE_OK || !problems.empty()) break;
      yielded = false;
      ++next;
    }
    {
      std::lock_guard lock(integrityMu_);
      integrityDb_ = nullptr;
      sqlite3_close_v2(check);
    }
    integrityCv_.notify_all();  // a request that found the log lost waits for this snapshot's end
    if (rc == SQLITE_INTERRUPT) return;  // the handle is closing
    if (rc != SQLITE_OK) {
      SqliteError error(code, message);
      if (error.IsDamage()) NoteDamage("integrity check: " + message);
      else logx::Printf("Warning: the database integrity check did not finish: %s", message.c_str());
      return;
    }
    if (problems.empty()) return;
    std::string cause = "integrity check:";
    for (const auto& p : problems) cause += " " + p + ";";
    cause.pop_back();
    NoteDamage(cause);
  });
}

Database::Tx::Tx(Database& d) : d_(d), depth_(d.txDepth_) {
  if (depth_ == 0 && d_.readOnly_) {
    // A read-only connection's transaction only reads: it takes no write lock, and a file
    // that cannot be written is no reason to refuse it.
    d_.Exec("BEGIN");
    d_.txOwner_ = std::this_thread::get_id();
  } else if (depth_ == 0) {
    if (d_.Damage()) Refuse(ErrorKind::kUnavailable, kDamagedText);
    if (auto why = d_.Unavailable()) Refuse(ErrorKind::kUnavailable, "The database cannot be written: " + *why);
    d_.Exec("BEGIN IMMEDIATE");
    d_.txOwner_ = std::this_thread::get_id();
    changesBefore_ = sqlite3_total_changes64(d_.db_);
  } else {
    d_.Exec("SAVEPOINT sp_" + std::to_string(depth_));
  }
  d_.txDepth_ = depth_ + 1;
}

void Database::Tx::Commit() {
  if (depth_ == 0) {
    // A write transaction takes the bookkeeping rows that wait (the audit row of the request
    // before, a session's last-seen time) into its own commit: they cost it a few pages and no
    // commit or disk wait of their own. A refused row is dropped as the writer drops it; a
    // failure that ended the transaction fails it, and a failed commit hands the rows back.
    std::vector<QueuedStatement> carried;
    if (!d_.readOnly_ && !d_.writingBookkeeping_ && sqlite3_total_changes64(d_.db_) != changesBefore_)
      carried = d_.TakeBookkeepingToCarry();
    try {
      for (const auto& q : carried) {
        try {
          d_.Exec(q.sql, q.params);
        } catch (const std::exception&) {
          if (sqlite3_get_autocommit(d_.db_)) throw;
        }
      }
      d_.Exec("COMMIT");
    } catch (...) {
      if (!carried.empty()) d_.ReturnCarriedBookkeeping(std::move(carried));
      throw;
    }
    if (!carried.empty()) d_.CarriedBookkeeping(carried.size());
    // The disk took a write: a fault an earlier write met is over.
    if (sqlite3_total_changes64(d_.db_) != changesBefore_) {
      d_.ClearWriteFault();
      d_.lastWriteNanos_.store(sqlite::SteadyNanos(), std::memory_order_relaxed);
    }
  } else {
    d_.Exec("RELEASE sp_" + std::to_string(depth_));
  }
  done_ = true;
  d_.txDepth_ = depth_;
  // The checkpointer could not find SQLite's write lock free between two sales: this commit
  // starts the log over in its own turn, the connection still its own.
  if (depth_ == 0 && !d_.readOnly_ && d_.emptyLogAtCommit_.exchange(false)) d_.EmptyLogInTurn();
}

void Database::EmptyLogInTurn() {
  if (sqlite::EmptyLog(db_, SQLITE_CHECKPOINT_RESTART, sqlite::kEmptyLogWaitMs, sqlite::kBusyMs) == SQLITE_OK)
    LetLongReadsIn();
}

Database::Tx::~Tx() {
  if (done_) return;
  d_.txDepth_ = depth_;
  try {
    if (depth_ == 0) {
      if (!sqlite3_get_autocommit(d_.db_)) d_.Exec("ROLLBACK");
    } else {
      d_.Exec("ROLLBACK TO sp_" + std::to_string(depth_));
      d_.Exec("RELEASE sp_" + std::to_string(depth_));
    }
  } catch (const std::exception& e) {
    logx::Printf("Warning: rollback failed: %s", e.what());
  }
}

}  // namespace pos::db
