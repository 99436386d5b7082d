#pragma once
// Which database file the write-ahead log beside it was written for.
//
// SQLite replays whatever log lies beside the file it opens. A log left beside a file it was
// never written for (the database deleted while the server ran, the server stopped, and a
// backup copied into its place by hand: the deleted file's log stays, since nothing could be
// moved into a file that has no name) is replayed over the copy, which then reads as a
// malformed schema, or worse, as rows that were never written.
//
// So the server notes, beside the database, the identity (device, inode and birth time) of the
// file it opened and of the log it writes. At the next start a log is set aside when the file
// beside it is another one while the log is still the one noted: the log was written for the
// file that went. A file and a log that both changed came together (a restored backup that
// carries its log, a data folder moved whole), and a file that is the one noted keeps its log
// whatever happened to it (a crash): those logs are replayed as always. Without a note (an
// older version's folder), nothing is set aside.
#include <string>

#include "util/timeutil.h"

namespace pos::db {

// Before the database at databasePath is opened: a log that does not belong to the file beside
// it (see above), or a log beside no file at all, is renamed to "<log>.stale-<UTC time>" and
// kept, with a log line. Returns the name it was given, or "" when the log stays. Never
// throws: a log that cannot be judged is left to SQLite as before.
std::string SetAsideForeignLog(const std::string& databasePath, Time now);

// After the database is opened: notes the file and its log as belonging together (written
// owner-only beside the file; a note that cannot be written is logged and leaves the next start
// as without one).
void RecordLogOwner(const std::string& databasePath);

}  // namespace pos::db
