#include "db/log_owner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "util/log.h"

namespace pos::db {

namespace log_owner {

// What tells one file from another on the same machine: a new file can reuse a removed file's
// inode, never also its birth time (0 where the file system keeps none).
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t bornSeconds = 0;
  uint32_t bornNanos = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct Note {
  FileIdentity database;
  FileIdentity log;
};

constexpr const char* kHeading = "ravelto-log-owner 1";

std::string NotePath(const std::string& databasePath) { return databasePath + ".log-owner"; }

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct statx st {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_INO | STATX_BTIME, &st) != 0) return std::nullopt;
  FileIdentity id;
  id.device = makedev(st.stx_dev_major, st.stx_dev_minor);
  id.inode = st.stx_ino;
  if (st.stx_mask & STATX_BTIME) {
    id.bornSeconds = st.stx_btime.tv_sec;
    id.bornNanos = st.stx_btime.tv_nsec;
  }
  return id;
}

std::string Text(const FileIdentity& id) {
  return std::to_string(id.device) + " " + std::to_string(id.inode) + " " + std::to_string(id.bornSeconds) + " " +
         std::to_string(id.bornNanos);
}

std::string Text(const Note& note) {
  return std::string(kHeading) + "\ndatabase " + Text(note.database) + "\nlog " + Text(note.log) + "\n";
}

bool ReadIdentity(std::istream& in, const char* label, FileIdentity& id) {
  std::string word;
  return static_cast<bool>(in >> word >> id.device >> id.inode >> id.bornSeconds >> id.bornNanos) && word == label;
}

// The note beside the file, nothing when there is none or it cannot be read whole.
std::optional<Note> ReadNote(const std::string& databasePath) {
  std::ifstream file(NotePath(databasePath));
  if (!file) return std::nullopt;
  std::string heading;
  if (!std::getline(file, heading) || heading != kHeading) return std::nullopt;
  Note note;
  if (!ReadIdentity(file, "database", note.database) || !ReadIdentity(file, "log", note.log)) return std::nullopt;
  return note;
}

// "2026-12-17T16:30:05Z" -> "20261217T163005Z".
std::string Stamp(Time now) {
  std::string stamp;
  for (char c : FormatRFC3339UTCSeconds(now))
    if (c != '-' && c != ':') stamp += c;
  return stamp;
}

}  // namespace log_owner

std::string SetAsideForeignLog(const std::string& databasePath, Time now) {
  using namespace log_owner;
  const std::string logPath = databasePath + "-wal";
  struct stat logStat {};
  if (::stat(logPath.c_str(), &logStat) != 0 || logStat.st_size == 0) return "";  // nothing to replay
  const std::optional<FileIdentity> database = IdentityOf(databasePath);
  const char* why = nullptr;
  if (!database) {
    why = "beside no database file";
  } else {
    const std::optional<Note> note = ReadNote(databasePath);
    const std::optional<FileIdentity> log = IdentityOf(logPath);
    if (!note || !log || note->database == *database || !(note->log == *log)) return "";
    why = "for another database file than the one now there (replaced while the server ran or was stopped)";
  }
  std::string aside = logPath + ".stale-" + Stamp(now);
  for (int n = 2; ::access(aside.c_str(), F_OK) == 0; ++n) aside = logPath + ".stale-" + Stamp(now) + "-" + std::to_string(n);
  if (::rename(logPath.c_str(), aside.c_str()) != 0) {
    logx::Printf("Warning: the write-ahead log %s was written %s, but could not be set aside: %s", logPath.c_str(), why,
                 std::strerror(errno));
    return "";
  }
  logx::Printf("The write-ahead log %s was written %s: set aside as %s and not replayed", logPath.c_str(), why,
               aside.c_str());
  return aside;
}

void RecordLogOwner(const std::string& databasePath) {
  using namespace log_owner;
  const std::optional<FileIdentity> database = IdentityOf(databasePath);
  const std::optional<FileIdentity> log = IdentityOf(databasePath + "-wal");
  if (!database || !log) return;
  const Note note{*database, *log};
  if (const auto stored = ReadNote(databasePath); stored && stored->database == note.database && stored->log == note.log)
    return;
  // Written aside and renamed into place: a note is whole or absent, never half of one. It is
  // not synced: a note lost to a power cut leaves the one before, which names either this very
  // file (its log is kept) or another log than this one (kept too).
  const std::string path = NotePath(databasePath);
  const std::string temporary = path + ".new";
  const std::string text = Text(note);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0) written = ::close(fd) == 0 && written;
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    logx::Printf("Warning: could not note which database file the write-ahead log belongs to (%s): %s", path.c_str(),
                 std::strerror(errno));
    ::unlink(temporary.c_str());
  }
}

}  // namespace pos::db
