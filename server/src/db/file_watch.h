#pragma once
// Tells cheaply whether what a path names may have changed: an inotify watch on the file and on
// every folder on the way to it, read without waiting. A rename, removal or creation of any
// component of the path, or a change of the permissions of the file or of a folder above it,
// is seen by the next look, since the kernel queues the event before the change returns to
// whoever made it. Not thread-safe: the owner serialises its calls.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pos::db {

class FileWatch {
 public:
  // What is watched of the file itself beside the way to it: its permissions only, or also
  // its content (a write or a truncation in place, which leaves the way as it was).
  enum class Content { kIgnored, kWatched };
  explicit FileWatch(std::string path, Content content = Content::kIgnored);
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Whether the path must be looked up again: something happened on the way to it since the
  // last Renew(), or the path cannot be watched (no inotify left, a symbolic link on the way,
  // a folder that is gone). Reads the pending events; one system call when nothing happened.
  bool Changed();
  // Changed() of each of count watches (at most 8; a nullptr answers false), with one system
  // call for all of them when nothing happened to any: a look on every request and every
  // transaction costs one call however many paths it watches.
  static void Changed(FileWatch* const* watches, bool* changed, size_t count);
  // Watches the path as it stands now; call before looking it up, so that a change after
  // the lookup is seen by the next Changed().
  void Renew();
  // Waits up to timeoutMs for something to happen on the way to the path (the whole time
  // while the path cannot be watched); the events stay queued for Changed(). May run beside
  // Changed() on another thread.
  void Wait(int timeoutMs) const;

 private:
  struct Watch {
    int descriptor;
    std::string next;  // the component inside this folder that leads to the file; "" for the file
  };
  void Drop();

  std::string path_;
  uint32_t fileEvents_;
  int fd_ = -1;
  std::vector<Watch> watches_;
  bool watching_ = false;  // every component is watched
};

}  // namespace pos::db
