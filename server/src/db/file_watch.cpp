#include "db/file_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pos::db {
namespace file_watch {

// What can change where the path leads or whether it may be written: the folder's or the
// file's own permissions and owner, and an entry of a folder that is created, removed or
// renamed (a new file moved over the old one is a rename too).
constexpr uint32_t kFolderEvents = IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kFileEvents = IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// A write into the file, or its truncation, in place.
constexpr uint32_t kContentEvents = IN_MODIFY | IN_CLOSE_WRITE;

// The folders from the outermost one the path depends on down to the file's own, each with
// the component inside it that leads on: for a relative path the first is the working folder
// (a path below it does not depend on the folders above it). Empty when the path has ".."
// components or names no file.
std::vector<std::pair<std::string, std::string>> Folders(const std::string& path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (j > i && path.compare(i, j - i, ".") != 0) parts.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  std::vector<std::pair<std::string, std::string>> out;
  if (parts.empty()) return out;
  for (const auto& p : parts)
    if (p == "..") return {};
  std::string folder = path[0] == '/' ? "/" : ".";
  for (const auto& p : parts) {
    out.emplace_back(folder, p);
    if (folder == "/") folder += p;
    else if (folder == ".") folder = p;
    else folder += "/" + p;
  }
  return out;
}

}  // namespace file_watch

FileWatch::FileWatch(std::string path, Content content)
    : path_(std::move(path)),
      fileEvents_(file_watch::kFileEvents | (content == Content::kWatched ? file_watch::kContentEvents : 0)) {
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

FileWatch::~FileWatch() {
  if (fd_ >= 0) ::close(fd_);
}

void FileWatch::Drop() {
  for (const auto& w : watches_) ::inotify_rm_watch(fd_, w.descriptor);
  watches_.clear();
  watching_ = false;
  // What the removals queued (IN_IGNORED) and anything before them is of the old watches.
  alignas(inotify_event) char buffer[4096];
  while (::read(fd_, buffer, sizeof buffer) > 0) {
  }
}

void FileWatch::Renew() {
  if (fd_ < 0) return;
  Drop();
  auto folders = file_watch::Folders(path_);
  if (folders.empty()) return;
  for (const auto& [folder, next] : folders) {
    // A symbolic link on the way leads through folders that are not watched.
    std::string inside = folder == "/" ? "/" + next : folder == "." ? next : folder + "/" + next;
    struct stat st {};
    if (::lstat(inside.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return Drop();
    int wd = ::inotify_add_watch(fd_, folder.c_str(), file_watch::kFolderEvents | IN_DONT_FOLLOW);
    if (wd < 0) return Drop();
    watches_.push_back({wd, next});
  }
  int wd = ::inotify_add_watch(fd_, path_.c_str(), fileEvents_ | IN_DONT_FOLLOW);
  if (wd < 0) return Drop();
  watches_.push_back({wd, ""});
  watching_ = true;
}

void FileWatch::Wait(int timeoutMs) const {
  if (fd_ < 0) return;
  pollfd p{fd_, POLLIN, 0};
  ::poll(&p, 1, timeoutMs);
}

bool FileWatch::Changed() {
  if (fd_ < 0 || !watching_) return true;
  alignas(inotify_event) char buffer[4096];
  bool changed = false;
  for (;;) {
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      if (e->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_UNMOUNT)) {
        changed = true;
        continue;
      }
      for (const auto& w : watches_) {
        if (w.descriptor != e->wd) continue;
        // A folder's own change, or one of the entry that leads to the file; other entries
        // of the folder (the write-ahead log beside the database, say) do not matter.
        if (e->len == 0 || w.next.empty() || std::strcmp(e->name, w.next.c_str()) == 0) changed = true;
      }
    }
  }
  if (changed) watching_ = false;
  return changed;
}

void FileWatch::Changed(FileWatch* const* watches, bool* changed, size_t count) {
  constexpr size_t kMost = 8;
  pollfd pending[kMost];
  size_t of[kMost];
  size_t polled = 0;
  for (size_t i = 0; i < count; ++i) {
    changed[i] = false;
    FileWatch* w = watches[i];
    if (!w) continue;
    // One that cannot be polled (or one too many) answers on its own.
    if (w->fd_ < 0 || !w->watching_ || polled == kMost) {
      changed[i] = w->Changed();
      continue;
    }
    pending[polled] = {w->fd_, POLLIN, 0};
    of[polled++] = i;
  }
  if (polled == 0) return;
  // Events are queued before the change returns to whoever made it, so a descriptor with
  // nothing to read now is a watch whose Changed() would read nothing and answer false.
  int ready;
  do ready = ::poll(pending, static_cast<nfds_t>(polled), 0);
  while (ready < 0 && errno == EINTR);
  for (size_t k = 0; k < polled; ++k)
    if (ready < 0 || pending[k].revents != 0) changed[of[k]] = watches[of[k]]->Changed();
}

}  // namespace pos::db
