#pragma once
// Keeps the local secret key file in place while the server runs. Deleted or emptied under a
// running server, it would only be missed at the next start, which then refuses to run (the
// stored secrets cannot be read without it); written over, the next start would run without
// them. The guard notices each at once (its content and mode are watched too) and writes the
// key back from the key the process holds, owner-only; what was written over it is kept beside
// it as local_secret.key.changed, a later one as .changed.2, .changed.3 and so on, none over
// another. A key file that others may read is made owner-only again. While it cannot be put
// right (a folder in its place, a read-only disk), /health names the file.
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "db/file_watch.h"

namespace pos::security {

class KeyFileGuard {
 public:
  // path: the key file; seed: its text, as loaded at start.
  KeyFileGuard(std::string path, std::string seed);
  ~KeyFileGuard();
  KeyFileGuard(const KeyFileGuard&) = delete;
  KeyFileGuard& operator=(const KeyFileGuard&) = delete;

  // Looks at the file now (cheaply, when nothing happened to it or on the way to it), writes
  // it back when it is missing, empty or holds another text, and answers what is wrong with it
  // when that fails.
  std::optional<std::string> Check();
  // Watches on a thread of its own until the guard ends.
  void Start();

 private:
  std::optional<std::string> LookLocked();
  void RenewAfterWriteBack();
  std::string path_;
  std::string seed_;
  std::mutex mu_;
  db::FileWatch watch_;
  std::optional<std::string> problem_;
  bool looked_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace pos::security
