#pragma once
// A real small file system for a test: a tmpfs of a given size mounted on a folder (the test
// runs as root), so that the server meets a disk that fills as a real one does, free space and
// all. Unmounted when the object goes (lazily: a server still running keeps it until it ends).
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace pos::test {

class SmallDisk {
 public:
  // Mounts a tmpfs of `bytes` (rounded up to whole pages) on `at`, made when missing. Whether
  // it could be mounted: see mounted() and why().
  SmallDisk(std::filesystem::path at, int64_t bytes) : at_(std::move(at)) {
    std::error_code ec;
    std::filesystem::create_directories(at_, ec);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) mounted_ = true;
    else why_ = std::string("cannot mount a tmpfs on ") + at_.string() + ": " + std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::filesystem::path& path() const { return at_; }

  // The bytes free for an ordinary user of the file system holding `path`.
  static int64_t Free(const std::filesystem::path& path) {
    struct statvfs fs {};
    if (::statvfs(path.c_str(), &fs) != 0) return -1;
    return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
  }
  // The bytes the files under `folder` take (whole pages, as a tmpfs counts them).
  static int64_t Used(const std::filesystem::path& folder) {
    int64_t total = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec))
      if (e.is_regular_file(ec)) total += (static_cast<int64_t>(e.file_size(ec)) + 4095) / 4096 * 4096;
    return total;
  }
  // Moves the files of `folder` onto a new small disk mounted in its place, with `spare` bytes
  // free once they are there.
  static std::unique_ptr<SmallDisk> UnderFolder(const std::filesystem::path& folder, int64_t spare) {
    namespace fs = std::filesystem;
    const fs::path aside = folder.string() + ".aside";
    fs::rename(folder, aside);
    auto disk = std::make_unique<SmallDisk>(folder, Used(aside) + spare);
    if (!disk->mounted()) {
      fs::remove(folder);
      fs::rename(aside, folder);
      return disk;
    }
    for (const auto& e : fs::directory_iterator(aside))
      fs::copy(e.path(), folder / e.path().filename(), fs::copy_options::recursive);
    fs::remove_all(aside);
    return disk;
  }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace pos::test
