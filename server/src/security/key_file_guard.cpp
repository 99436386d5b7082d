#include "security/key_file_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio.h>

#include <cerrno>
#include <cstring>

#include "util/log.h"

namespace pos::security {
namespace key_file_guard {

// Writes text as a new owner-only file at path, never over a file someone else put there in
// the meantime: a temporary file beside it, synced, then linked under the name.
std::optional<std::string> WriteBack(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".restoring-" + std::to_string(::getpid());
  ::unlink(temporary.c_str());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::string(std::strerror(errno));
  ::fchmod(fd, 0600);
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const int writeError = errno;
  const bool synced = written && ::fsync(fd) == 0;
  const int syncError = errno;
  ::close(fd);
  if (!written || !synced) {
    ::unlink(temporary.c_str());
    return std::string(std::strerror(written ? syncError : writeError));
  }
  // An empty file in the way is the fault itself: it goes, a file with content stays.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) ::unlink(path.c_str());
  const bool linked = ::link(temporary.c_str(), path.c_str()) == 0;
  const int linkError = errno;
  ::unlink(temporary.c_str());
  if (!linked && linkError != EEXIST) return std::string(std::strerror(linkError));
  // The name itself reaches the disk with its folder.
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

// Whether the regular file at path holds exactly text (read through one descriptor, at most
// one byte past text's length). nullopt when it cannot be read.
std::optional<bool> Holds(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::string content(text.size() + 1, '\0');
  size_t got = 0;
  while (got < content.size()) {
    const ssize_t n = ::read(fd, content.data() + got, content.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  content.resize(got);
  return content == text;
}

// Moves the file at path aside to the first free name of path + ".changed", ".changed.2",
// ".changed.3", ...: never over a copy kept before, so that every text written over the key is
// kept. Returns the name it took; empty, with errno set, when it could not.
std::string MoveAside(const std::string& path) {
  for (int n = 1; n <= 10000; ++n) {
    const std::string aside = path + ".changed" + (n == 1 ? "" : "." + std::to_string(n));
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
    // A file system without that kind of rename: a second name that cannot replace either.
    if (errno == EINVAL && ::link(path.c_str(), aside.c_str()) == 0) {
      ::unlink(path.c_str());
      return aside;
    }
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

// Takes every permission of others from the regular file at path (the owner's stay as they
// are); returns the mode it had, or nothing when nobody else had any (or it is no longer a
// regular file).
std::optional<mode_t> MakeOwnerOnly(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<mode_t> was;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07077) != 0 &&
      ::fchmod(fd, st.st_mode & 0700) == 0)
    was = st.st_mode & 07777;
  ::close(fd);
  return was;
}

}  // namespace key_file_guard

KeyFileGuard::KeyFileGuard(std::string path, std::string seed)
    : path_(std::move(path)), seed_(std::move(seed)), watch_(path_, db::FileWatch::Content::kWatched) {}

KeyFileGuard::~KeyFileGuard() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

std::optional<std::string> KeyFileGuard::Check() {
  std::lock_guard lock(mu_);
  if (looked_ && !watch_.Changed()) return problem_;
  watch_.Renew();  // first, so that a change during the look is seen next time
  looked_ = true;
  problem_ = LookLocked();
  return problem_;
}

std::optional<std::string> KeyFileGuard::LookLocked() {
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return "the key file " + path_ + " is not a file; remove what is in its place";
    if (st.st_size > 0) {
      const auto same = key_file_guard::Holds(path_, seed_);
      if (!same) return "the key file " + path_ + " cannot be read: " + std::strerror(errno);
      if (*same) {
        // The key stays the shop's own only while nobody else may read it.
        if (auto was = key_file_guard::MakeOwnerOnly(path_))
          logx::Printf("The key file %s could be read by others (mode %04o); made owner-only again", path_.c_str(),
                       static_cast<unsigned>(*was));
        return std::nullopt;
      }
      // Written over in place: the next start would read another key and lose every stored
      // secret. What was written goes aside, never lost (nor over a copy kept before), and the
      // key goes back.
      const std::string aside = key_file_guard::MoveAside(path_);
      if (aside.empty())
        return "the key file " + path_ + " was changed and cannot be moved aside: " + std::strerror(errno);
      if (auto error = key_file_guard::WriteBack(path_, seed_))
        return "the key file " + path_ + " was changed and could not be written back: " + *error;
      logx::Printf("The key file %s was changed while the server ran; what it held is kept as %s and the key is "
                   "written back from the key in memory (owner-only)",
                   path_.c_str(), aside.c_str());
      RenewAfterWriteBack();
      return std::nullopt;
    }
  } else if (errno != ENOENT) {
    return "the key file " + path_ + " cannot be read: " + std::strerror(errno);
  }
  if (auto error = key_file_guard::WriteBack(path_, seed_))
    return "the key file " + path_ + " is missing and could not be written back: " + *error;
  logx::Printf("The key file %s was missing or empty; written back from the key in memory (owner-only)",
               path_.c_str());
  RenewAfterWriteBack();
  return std::nullopt;
}

void KeyFileGuard::RenewAfterWriteBack() {
  // What the write-back itself queued is of the old look; but renewing the watch also drops a
  // change made between the write-back and now, so the file is read once more, and a key that
  // is not there any more is looked at again on the next check.
  watch_.Renew();
  if (key_file_guard::Holds(path_, seed_) != std::optional<bool>(true)) looked_ = false;
}

void KeyFileGuard::Start() {
  if (thread_.joinable()) return;
  Check();
  thread_ = std::thread([this] {
    while (!stop_) {
      watch_.Wait(500);
      if (stop_) break;
      Check();
    }
  });
}

}  // namespace pos::security
