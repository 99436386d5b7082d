#pragma once
// A thin RAII layer over the one SQLite connection that the whole server shares.
//
// Locking: every statement takes the connection lock for its run, and WithTx holds
// it for the whole transaction, so statements of two requests never interleave
// inside a transaction. The lock is recursive: inside WithTx the same thread runs
// its statements (and nested WithTx calls, which become savepoints) freely.
// Lock order: the connection lock is always taken before any other lock that is
// held across database work (the configuration store's write lock, for example).
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

#include "db/file_watch.h"
#include "util/errors.h"
#include "util/timeutil.h"

namespace pos::db {

// An SQLite failure; code() is the extended result code.
class SqliteError : public Fault {
 public:
  SqliteError(int code, std::string message) : Fault(std::move(message)), code_(code) {}
  int code() const { return code_; }
  bool IsUniqueViolation() const {
    return code_ == SQLITE_CONSTRAINT_UNIQUE || code_ == SQLITE_CONSTRAINT_PRIMARYKEY;
  }
  bool IsConstraint() const { return (code_ & 0xff) == SQLITE_CONSTRAINT; }
  // Why the database could not be written, in words for the operator (IsUnavailable only).
  const char* Reason() const {
    switch (code_ & 0xff) {
      case SQLITE_FULL: return "the disk is full";
      case SQLITE_READONLY: return "the database file is read-only";
      default: return "the database file cannot be reached";
    }
  }
  // The database could not be written for a reason outside the request: the file is
  // read-only, the disk is full, or the file cannot be reached.
  bool IsUnavailable() const {
    const int primary = code_ & 0xff;
    return primary == SQLITE_READONLY || primary == SQLITE_FULL || primary == SQLITE_IOERR ||
           primary == SQLITE_CANTOPEN;
  }
  // SQLite found the file damaged (a page that is not what it should be, or no database at all).
  bool IsDamage() const {
    const int primary = code_ & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
  }
  std::string Unavailability() const override;
  const char* Refusal() const override {
    // SQL's SUM refuses to pass int64. New amounts are bounded, but rows stored before the
    // bounds can add up past it: the request that asks for such a total is refused in words,
    // never answered as a fault.
    if ((code_ & 0xff) == SQLITE_ERROR && std::string_view(what()).find("integer overflow") != std::string_view::npos)
      return "a total is too large to compute; choose a shorter period or fewer records";
    if (!IsConstraint()) return nullptr;
    switch (code_) {
      case SQLITE_CONSTRAINT_FOREIGNKEY: return "a record the request refers to does not exist";
      case SQLITE_CONSTRAINT_UNIQUE:
      case SQLITE_CONSTRAINT_PRIMARYKEY: return "a record with the same value already exists";
      case SQLITE_CONSTRAINT_NOTNULL: return "a required value is missing";
      case SQLITE_CONSTRAINT_CHECK: return "a value is outside what is allowed";
      default: return "the request does not fit the stored records";
    }
  }

 private:
  int code_;
};

// What /health and every refused write say while the file is damaged; the cause is logged.
inline constexpr const char* kDamagedText = "Database damaged: restore the shop's data from a backup";

// Bytes bound with the BLOB storage class.
struct Blob {
  std::string bytes;
};

// One bound parameter.
class Value {
 public:
  using Variant = std::variant<std::monostate, int64_t, double, std::string, Blob>;
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(int64_t{b ? 1 : 0}) {}
  Value(int i) : v_(int64_t{i}) {}
  Value(long i) : v_(int64_t{i}) {}
  Value(long long i) : v_(int64_t{i}) {}
  Value(unsigned i) : v_(int64_t{i}) {}
  Value(double d) : v_(d) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(Blob b) : v_(std::move(b)) {}
  Value(Time t);
  template <class T>
  Value(const std::optional<T>& o) {
    if (o) *this = Value(*o);
  }
  const Variant& get() const { return v_; }

 private:
  Variant v_;
};

using Params = std::vector<Value>;

// The current row of a running query. Column access by index (fast) or by name.
class Row {
 public:
  explicit Row(sqlite3_stmt* st) : st_(st) {}
  int Count() const;
  int Index(std::string_view name) const;  // -1 when absent
  std::string Name(int i) const;
  bool IsNull(int i) const;
  int64_t Int(int i) const;  // NULL reads as 0
  double Real(int i) const;
  bool Bool(int i) const;
  std::string Text(int i) const;  // NULL reads as ""
  // The same without a copy, valid until the query moves to its next row.
  std::string_view TextView(int i) const;
  std::optional<std::string> OptText(int i) const;
  std::optional<int64_t> OptInt(int i) const;
  std::optional<double> OptReal(int i) const;
  std::string Bytes(int i) const;  // text or blob bytes
  int Type(int i) const;           // SQLITE_INTEGER, SQLITE_TEXT, ...
  std::optional<Time> OptTime(int i) const;
  Time TimeAt(int i) const;  // unparsable or NULL reads as the epoch

  // By column name; a missing column throws.
  int Col(std::string_view name) const;

 private:
  sqlite3_stmt* st_;
};

// Writing queries: the database holds one shop, so an index on license_id alone matches
// every row, and SQLite runs without statistics that would tell it so. Where a query also
// filters on a selective column (an order, a line, a station, a table), write
// `+license_id = ?`: the unary plus keeps the planner from walking the whole shop through
// the license index, which it otherwise prefers whenever that index also gives the order
// asked for.
class Database {
 public:
  // The most the write-ahead log keeps on disk between two readers' snapshots: past it the
  // checkpointer moves the log into the file and empties it at the first moment no reader is
  // using it, and a log that starts over is cut back to it at its first commit. While a reader
  // holds an older snapshot (a long report) the log grows past it; it shrinks once the reader ends.
  static constexpr int64_t kLogSizeLimit = 16 << 20;
  // The most the log may hold at any moment while tills sell beside long reads (year reports,
  // a long list, the integrity check, a backup). A reader pins the log at its snapshot for as
  // long as its read lasts, and no setting of the checkpointer can bound a read that lasts
  // minutes; so no read of the server lasts long: reports and the batches of a list are short
  // read transactions that wait at a gate while the log starts over (AwaitLongReadTurn), the
  // integrity check gives way and checks the table again later, and a backup copies in short
  // steps (CopyTo).
  static constexpr int64_t kLogHardLimit = 64 << 20;
  // The checkpointer alone cannot keep the log within kLogHardLimit: a reader may hold its
  // snapshot, and on a loaded machine its thread may fall behind tills that write tens of
  // megabytes a second. Past this size new write transactions wait (at most kLogRoomLongest)
  // while it starts the log over, waiting for the readers still using it; the rest up to
  // kLogHardLimit is room for the transactions under way.
  static constexpr int64_t kLogWritesWaitAt = kLogHardLimit - kLogSizeLimit;
  static constexpr std::chrono::milliseconds kLogRoomLongest{6000};
  // A reader of another program (an sqlite3 shell left in a transaction, a hand copy) can hold
  // the log for as long as it likes, and nothing of the server can make it let go: the log then
  // grows with every sale. It grows only while the disk keeps the room that moving it into the
  // file needs (the file grows by the pages the sales added) and this much beside it, for the
  // start and the writes under way; past that, writes are refused, naming the reader, until the
  // log has been moved into the file. A disk filled by the log instead leaves nothing to move it
  // with, and the tills stay refused after the reader let go, and after a restart too.
  static constexpr int64_t kDiskRoomKept = 8 << 20;
  // What a copy of the database (a backup) leaves free on the disk of the database: the room
  // above, and the room the log takes beside the server's own long reads.
  static constexpr int64_t kDiskRoomForWrites = kDiskRoomKept + kLogHardLimit;
  // The room a copy beside the database must leave free now (kDiskRoomForWrites, and what
  // moving the log into the file needs).
  int64_t DiskRoomForWrites();
  // The size of the database in bytes (its pages, the log's included).
  int64_t SizeInBytes();

  // Called before a read that may last a while (a report, a batch of a long list, a table of
  // the integrity check) begins its read transaction. While the log is past kLogSizeLimit and
  // cannot start over because readers still hold older snapshots, a new long read waits here
  // (a moment: until the reads under way have ended and the log has started over, at most
  // kLongReadGateLongest), so that long reads back to back or side by side always leave the
  // log a gap to start over in. Short reads (a session, a price) never wait here. On a
  // connection opened alone (OpenReadOnly, not OpenReader) it returns at once.
  void AwaitLongReadTurn();
  // Tests only (RAVELTO_TEST_REPORT_RELAY=1): the long read under way, its snapshot taken, waits
  // until another long read has taken its turn, as reads asked back to back from several
  // threads overlap on a large file; it ends once new long reads are held at the gate (as such
  // a read ends by itself) or after a second.
  void HoldLongReadForTests();
  // The longest the gate stays closed: past it, what pins the log is no long read of this
  // server (a reader outside it), and reports are not held up for nothing.
  static constexpr std::chrono::milliseconds kLongReadGateLongest{2000};

  // Opens (creating when missing) the file at path with the server's settings:
  // write-ahead log, busy timeout 5000 ms, foreign keys on.
  static std::shared_ptr<Database> Open(const std::string& path);
  // A second connection to the same file that can only read, for long reads (reports):
  // in WAL mode its reads see one committed state and never hold the connection (or the
  // lock) that sales write through.
  static std::shared_ptr<Database> OpenReadOnly(const std::string& path);
  // The same beside this handle: damage a read meets there counts for this handle too. A file
  // that cannot be opened for reading (gone, replaced, damaged) is refused with an unavailable
  // error naming why, as a write is refused; any other failure passes on.
  std::shared_ptr<Database> OpenReader();
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs one statement; returns the number of rows it changed.
  int64_t Exec(std::string_view sql, const Params& params = {});
  // Runs one statement as its own commit without waiting for the disk to confirm it, for
  // bookkeeping rows written on every request (a session's last-seen time, an audit entry).
  // Such a row survives a crash of the process at once, and reaches the disk for good with
  // the next ordinary commit or checkpoint; only a power cut in between can lose it. Orders,
  // payments and every other business write keep the full wait. Inside an open transaction
  // it is an ordinary statement of that transaction.
  int64_t ExecBookkeeping(std::string_view sql, const Params& params = {});
  // Queues one bookkeeping statement, to be written without a commit of its own: the next
  // write transaction committed on this handle (a sale) takes it into its own commit, so a
  // request's bookkeeping costs no disk wait and no commit beside its sale. Only when no such
  // commit comes within kBookkeepingLinger does this handle's writer thread commit what waits,
  // in one transaction without the disk wait (as ExecBookkeeping). A request neither waits for
  // the connection nor for a commit. A statement queued with a key replaces the parameters of
  // the one still waiting under that key (a later last-seen time of the same session), and is
  // kept in memory up to kBookkeepingLazy before a commit takes it: a till's session row is
  // then written once in that time instead of with every sale. A failed row is dropped.
  // Durability: what is queued is written before the handle closes (a stop loses nothing);
  // once written it survives a crash of the process, and it reaches the disk for good with
  // the commit that carried it (a sale's) or the next one. A crash of the process loses what
  // still waits in memory: an audit row of the last kBookkeepingLinger before the crash when
  // nothing was committed after it, a last-seen time of the last kBookkeepingLazy. Nothing
  // the server answers from or counts with is kept this way; the sale itself, with who made
  // it and when, is in its own commit.
  void QueueBookkeeping(std::string_view sql, Params params, std::string key = {});
  static constexpr auto kBookkeepingLinger = std::chrono::milliseconds(500);
  static constexpr auto kBookkeepingLazy = std::chrono::seconds(15);
  // Returns once every statement queued before the call is committed (or dropped). Never
  // from inside a transaction (the writer needs the connection): there it returns at once.
  void FlushBookkeeping();
  // Runs several statements without parameters.
  void ExecScript(std::string_view sql);
  // Runs a query, calling fn for each row.
  void Query(std::string_view sql, const Params& params, const std::function<void(const Row&)>& fn);
  // First row only; returns whether there was one.
  bool QueryRow(std::string_view sql, const Params& params, const std::function<void(const Row&)>& fn);
  std::optional<int64_t> QueryInt(std::string_view sql, const Params& params = {});
  std::optional<std::string> QueryText(std::string_view sql, const Params& params = {});
  int64_t LastInsertRowId();

  // Runs fn inside a transaction (a savepoint when already inside one) and
  // commits when it returns; any exception rolls back and propagates. On a connection opened
  // with OpenReadOnly it is a read transaction: one committed state, no write lock.
  // A write the file system refused (read-only, disk full) ends it with an unavailable error.
  template <class F>
  auto WithTx(F&& fn) -> decltype(fn()) {
    auto lock = Lock();
    if (logRoomClosed_.load(std::memory_order_relaxed) && txDepth_ == 0 && !readOnly_) {
      lock.unlock();
      AwaitLogRoom();
      lock.lock();
    }
    try {
      Tx tx(*this);
      if constexpr (std::is_void_v<decltype(fn())>) {
        fn();
        tx.Commit();
      } else {
        auto result = fn();
        tx.Commit();
        return result;
      }
    } catch (const SqliteError& e) {
      if (e.IsUnavailable()) Refuse(ErrorKind::kUnavailable, std::string("The database cannot be written: ") + e.Reason());
      throw;
    }
  }

  // The connection lock, for callers that must keep other threads out across
  // several statements without a transaction (the configuration store's writers).
  std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(mu_); }
  // Whether the calling thread is inside WithTx.
  bool InTx() const;

  void Ping();
  // Ping, unless another thread holds the connection: a connection in use is answering, and
  // a health probe must not wait behind a long transaction (nor make every probe wait on
  // the others).
  void PingUnlessInUse();
  // Why the open database can no longer take writes that last, or nothing when it can: the
  // file at its path is gone or is another file than the one opened (deleted or replaced
  // while the server runs; writes would go to a file nobody will open again), the file or its
  // file system is read-only, or the disk is full. Every outermost transaction asks first
  // and is refused with an unavailable error.
  std::optional<std::string> Unavailable();
  // Unavailable(), when what it names is that the file at the path is gone or is another file:
  // what this handle and its readers still read is then a file nobody will open again, so
  // nothing is answered from it.
  std::optional<std::string> FileGone();

  // Damage: SQLite met a damaged page or file (in any statement on this handle or a reader
  // beside it, or in the integrity check). It stays for the life of the process: /health and
  // every write answer 503 kDamagedText, and the cause is logged once.
  void NoteDamage(const std::string& cause);
  std::optional<std::string> Damage() const;
  // Checks the whole file (PRAGMA quick_check, a table with its indexes at a time) on a
  // connection and a thread of their own, once, without holding anything up: the thread takes
  // no write lock, holds no snapshot between tables, and waits before its next table while
  // sales are being written. Damage found is noted. Ends with the handle.
  void StartIntegrityCheck();
  // What /health reports about the file, nothing when it is fine: damage, the file or its
  // write-ahead log gone (Unavailable), or a write the file system refused half-way while the
  // disk reported room (a full disk met by the write), until a write goes through again or a
  // trial write beside the file does (tried at most once a second).
  std::optional<std::string> HealthProblem();
  // Writes a copy of the whole database into a new file at `target` (which must not exist), as
  // VACUUM INTO would: the same contents, in rollback-journal mode (not compacted). The pages are
  // copied in short steps, each its own read under the connection lock, so that the copy holds
  // no snapshot that would pin the write-ahead log while a large file is copied, and a sale
  // waits for one step at most; what a sale writes meanwhile goes into the copy as well.
  void CopyTo(const std::string& target);
  bool TableExists(std::string_view table);
  bool ColumnExists(std::string_view table, std::string_view column);
  sqlite3* raw() { return db_; }
  const std::string& path() const { return path_; }

 private:
  explicit Database(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

  class Tx {
   public:
    explicit Tx(Database& d);
    ~Tx();
    void Commit();

   private:
    Database& d_;
    int depth_;
    bool done_ = false;
    int64_t changesBefore_ = 0;  // outermost only: whether the commit wrote anything
  };

  // One run of a statement: acquired and bound on construction, returned to the
  // cache (reset) on destruction.
  class Use {
   public:
    Use(Database& d, std::string_view sql, const Params& params);
    ~Use();
    sqlite3_stmt* st = nullptr;

   private:
    Database& d_;
    std::string_view sql_;
    bool cached_ = false;
  };

  struct Cached {
    sqlite3_stmt* stmt = nullptr;
    bool busy = false;
  };
  // Prepares (or takes from the cache) a statement; the lock must be held.
  sqlite3_stmt* Acquire(std::string_view sql, bool& fromCache);
  void Release(std::string_view sql, sqlite3_stmt* st, bool fromCache);
  void Bind(sqlite3_stmt* st, const Params& params);
  [[noreturn]] void Throw(int rc);

  // Moves the write-ahead log into the database file from a connection of its own, so that
  // the disk waits of a checkpoint never fall inside a request holding the connection lock,
  // and empties the log once it has grown past kLogSizeLimit.
  void StartCheckpointer();
  // The size of the write-ahead log this handle opened, nothing when the file at its path is
  // gone or is another one.
  std::optional<int64_t> LogFileSize() const;
  void StopCheckpointer();
  // Starts the checkpointer's next round now.
  void WakeCheckpointer();

  // Bookkeeping statements waiting for a commit to carry them or for the writer thread
  // (QueueBookkeeping).
  struct QueuedStatement {
    std::string sql;
    Params params;
    std::string key;
    // When a commit must have written it: the writer commits it alone then.
    std::chrono::steady_clock::time_point due;
    // Whether the next write transaction takes it already (a keyed one waits for its due time).
    bool carryNow = true;
  };
  void BookkeepingLoop();
  // False when the file's write lock stayed taken by another connection (nothing written).
  bool WriteBookkeeping(const std::vector<QueuedStatement>& batch);
  // Writes what is queued and ends the writer.
  void StopBookkeeping();
  // The statements an outermost write transaction about to commit takes into its commit (the
  // lock held); handed back when that commit fails, counted as written once it succeeded.
  std::vector<QueuedStatement> TakeBookkeepingToCarry();
  void ReturnCarriedBookkeeping(std::vector<QueuedStatement> carried);
  void CarriedBookkeeping(size_t count);
  void IndexBookkeepingKeys();  // bookKeys_ from bookQueue_ (the lock held)
  std::mutex bookMu_;
  std::condition_variable bookCv_;      // the writer waits for statements or the stop
  std::condition_variable bookDoneCv_;  // FlushBookkeeping waits for the writer
  std::vector<QueuedStatement> bookQueue_;
  std::unordered_map<std::string, size_t> bookKeys_;  // key -> its statement in bookQueue_
  uint64_t bookQueued_ = 0;   // statements ever queued (a replaced one counts once)
  uint64_t bookWritten_ = 0;  // of those, committed or dropped
  uint64_t bookFlushTo_ = 0;  // FlushBookkeeping waits until bookWritten_ reaches it
  bool bookStop_ = false;
  // Each request's bookkeeping in commits of its own, as soon as it is queued: the path before
  // commits carried it, kept to be measured beside it (RAVELTO_BENCH_BOOKKEEPING_APART=1).
  bool bookApart_ = false;
  // The connection lock held: the writer's own transaction, which carries nothing more.
  bool writingBookkeeping_ = false;
  std::thread bookWriter_;

  sqlite3* db_;
  std::string path_;
  // The identity of the file opened at path_ (0 when it could not be read, as for ":memory:").
  uint64_t fileDevice_ = 0;
  uint64_t fileInode_ = 0;
  // What the last look-up of path_ found (Unavailable), kept until the watch on the path sees a
  // change on the way to the file: a stat on every request and transaction costs more than
  // reading an empty event queue.
  struct FileState {
    enum Kind { kFine, kMissing, kReplaced } kind = kFine;
    bool ownerMayWrite = true;
  };
  std::mutex fileMu_;
  std::unique_ptr<FileWatch> fileWatch_;
  FileState fileState_;
  // When free room and writability were last found fine (Unavailable); none until then.
  std::optional<std::chrono::steady_clock::time_point> roomFineAt_;
  // The write-ahead log beside the file: its identity once seen, and whether it was lost
  // (deleted or replaced while the handle is open). Writes committed into a log that no longer
  // has a name vanish with the process; a lost log stays lost until the file is opened again.
  uint64_t walDevice_ = 0;
  uint64_t walInode_ = 0;
  std::unique_ptr<FileWatch> walWatch_;
  bool walLost_ = false;
  // Moves what the lost log holds into the file at once, so a crash loses none of it.
  void SaveLostLog();
  // Asks the integrity check to end (at once, if a statement of it runs); it is not joined.
  void EndIntegrityCheck();
  // Asks the integrity check to give up the table it checks now (its read pins the log) and to
  // check it again in a quiet moment.
  void YieldIntegrityCheck();

  // The gate of long reads (AwaitLongReadTurn), shared by this handle and the readers opened beside it.
  struct LongReadGate;
  std::shared_ptr<LongReadGate> longReads_;
  // The checkpointer closes the gate while the log is past its limit and cannot start over,
  // and opens it once the log has started over (or the gate was closed kLongReadGateLongest).
  void HoldLongReads();
  void LetLongReadsIn();
  bool LongReadsHeld();
  // RAVELTO_TEST_LONG_READS_UNBOUNDED=1 (tests and benchmarks only): long reads as they were,
  // holding the log as long as they last (no gate, no yielding check, VACUUM INTO), to measure
  // the bound against.
  bool longReadsUnbounded_ = false;

  // Faults met on this handle and the readers beside it.
  struct OutsideFaults {
    std::mutex mu;
    std::optional<std::string> damage;      // the cause
    std::optional<std::string> writeFault;  // why the last write failed, until one goes through
    std::chrono::steady_clock::time_point lastTrial{};
    // Whether damage or writeFault is set, read without the lock: every transaction and
    // health probe asks, and nearly always there is none.
    std::atomic<bool> any{false};
  };
  std::shared_ptr<OutsideFaults> faults_ = std::make_shared<OutsideFaults>();
  void NoteWriteFault(const std::string& reason);
  void ClearWriteFault();
  // A small file written, synced and removed beside the database: whether the disk takes
  // writes again.
  bool TrialWrite() const;

  std::thread integrityCheck_;
  std::mutex integrityMu_;
  sqlite3* integrityDb_ = nullptr;  // while the check runs, for interrupting it
  bool integrityStop_ = false;
  std::atomic<bool> integrityYield_{false};
  std::condition_variable integrityCv_;
  // When this handle last committed a write (steady clock, nanoseconds): the check waits
  // between its tables while sales are being written.
  std::atomic<int64_t> lastWriteNanos_{0};
  std::recursive_mutex mu_;
  int txDepth_ = 0;
  std::thread::id txOwner_;
  // Opened with OpenReadOnly: its transactions begin without the write lock.
  bool readOnly_ = false;
  std::unordered_map<std::string, Cached> cache_;
  // The connection's own synchronous level, read once at opening (bookkeeping writes lower it
  // for their one commit and put it back).
  int64_t usualSynchronous_ = 2;
  std::thread checkpointer_;
  std::mutex checkpointMu_;
  std::condition_variable checkpointCv_;
  bool checkpointStop_ = false;
  // A round asked for before its time (by the commit that takes the log past its limit, or a
  // lost log); cleared as the round begins.
  std::atomic<bool> checkpointWoken_{false};
  // The log's limit in frames, and whether the last commit left the log past it (read and
  // written by commits, under the connection's lock).
  int64_t logLimitFrames_ = 0;
  bool logPastLimit_ = false;
  // Asked by the checkpointer while long reads are held and its own try to start the log over
  // found SQLite's write lock taken: the next commit of this connection does it (EmptyLogInTurn).
  std::atomic<bool> emptyLogAtCommit_{false};
  void EmptyLogInTurn();
  // Closed by the commit that takes the log past kLogWritesWaitAt, opened by the checkpointer
  // once the log has started over. When it gave up waiting for the readers (a reader held the
  // log kBusyMs, most likely one of another program), writes go on without waiting again until
  // the log has started over by itself: the tills are held up once, not again and again.
  struct LogRoom {
    std::mutex mu;
    std::condition_variable opened;
    std::chrono::steady_clock::time_point closedAt{};
  };
  LogRoom logRoom_;
  std::atomic<bool> logRoomClosed_{false};
  // Writes last waited in vain: the room stays open until the log has started over.
  std::atomic<bool> logRoomSpent_{false};
  int64_t logRoomFrames_ = 0;  // kLogWritesWaitAt in frames; 0: the room never closes
  void CloseLogRoom();
  void AwaitLogRoom();
  void OpenLogRoom(bool startedOver);
  // The checkpointer's step while the room is closed.
  void StartLogOverForWrites(sqlite3* cp);
  // The lost log's frames are not all in the file yet: the checkpointer moves them (all of
  // them, waiting for readers) on each round until they are.
  std::atomic<bool> lostLogUnsaved_{false};
  // The disk's room for the log (kDiskRoomKept): the most frames the log may hold, measured by
  // the checkpointer, and whether a commit took it past them (writes are refused until the
  // checkpointer finds room again). Why there is no more: a reader still uses the log (most
  // likely one of another program: the server's own give way), or the disk itself is full.
  std::atomic<int64_t> logFramesAllowed_{INT64_MAX};
  std::atomic<bool> logRoomOut_{false};
  std::atomic<bool> logHeldByReader_{false};
  int64_t pageBytes_ = 4096;
  void MeasureLogRoom(sqlite3* cp, int64_t frames, bool held, bool byReader);
  bool logRoomOutTold_ = false;  // the checkpointer's: whether the refusal was logged
  const char* LogRoomOutText() const;
  // How many bytes the file grows by when the whole log is moved into it (read on c).
  int64_t GrowthToMoveLog(sqlite3* c) const;
  // Opening: the log the last run left is moved into the file where the disk has the room.
  void MoveLogInAtStart();
};

}  // namespace pos::db
