#include "security/key_file_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
      if (*same) return std::nullopt;
      // Written over in place: the next start would read another key and lose every stored
      // secret. What was written goes aside, never lost, and the key goes back.
      const std::string aside = path_ + ".changed";
      if (::rename(path_.c_str(), aside.c_str()) != 0)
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
