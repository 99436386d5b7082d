// One backup: a snapshot of the live database and the local secret key packed into a
// ZIP archive, registered with the sync server, uploaded and completed. Also the list
// of the backups the sync server holds.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <openssl/evp.h>

#include "config/store.h"
#include "service/sync/backup_service.h"
#include "util/log.h"
#include "util/strings.h"

namespace pos::service {
namespace backup_archive {

namespace fs = std::filesystem;

// One file to be packed. SourcePath is where it is read from on this machine; ManifestEntryJson
// leaves it out of what the server is told.
struct ManifestFile {
  std::string LogicalName;
  std::string FileName;
  std::string Checksum;
  int64_t SizeBytes = 0;
  std::string SourcePath;
};

// Removes a path (a file, or a folder with its content) when the run ends, whatever
// its outcome.
class RemoveOnExit {
 public:
  // An empty path means there is nothing to remove yet; Set arms the guard later. Copying is off
  // because a copy's destructor would delete the path while the first guard still needs it.
  explicit RemoveOnExit(fs::path path = {}) : path_(std::move(path)) {}
  ~RemoveOnExit() {
    if (path_.empty()) return;
    std::error_code ignored;
    // The error_code form keeps the destructor from throwing, also while another exception is
    // unwinding.
    fs::remove_all(path_, ignored);
  }
  RemoveOnExit(const RemoveOnExit&) = delete;
  RemoveOnExit& operator=(const RemoveOnExit&) = delete;
  void Set(fs::path path) { path_ = std::move(path); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Reads errno, so call it directly after the failed call, before anything else can change the
// value.
std::string ErrnoText(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// A backup's files in the temporary folder are large (a copy of the whole database, and its
// archive). A run notes them in the data folder before it makes them and removes the note
// with them: a run cut short (the process killed) leaves the note, and the next start removes
// what it names.
constexpr const char* kFilesNote = "backup-files-in-use";
// Both prefixes are used twice: to name what a run makes, and by RemoveFilesOfInterruptedBackup to
// decide what it may delete. After a change, leftovers under the old prefix are no longer removed.
constexpr const char* kFolderPrefix = "ravelto-backup-";
constexpr const char* kArchivePrefix = "ravelto_backup_";

fs::path FilesNotePath(const std::string& dataDir) { return fs::path(dataDir) / kFilesNote; }

// Replaces the whole note, one path per line. The text goes to a ".new" file that is then renamed
// over the note, so a reader finds either the old list or the new one, never half of one.
void NoteFiles(const std::string& dataDir, const std::vector<fs::path>& paths) {
  const fs::path note = FilesNotePath(dataDir);
  const fs::path temporary = note.string() + ".new";
  std::string text;
  for (const auto& p : paths) text += p.string() + "\n";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // The descriptor is closed even after a failed write, and an error from close counts as a failed
  // write too.
  if (fd >= 0) written = ::close(fd) == 0 && written;
  if (!written || ::rename(temporary.c_str(), note.c_str()) != 0) {
    // Kept before unlink, which may overwrite errno.
    const std::string why = std::strerror(errno);
    ::unlink(temporary.c_str());
    throw Error("note the backup's files in " + note.string() + ": " + why);
  }
}

// What a backup needs free in the temporary folder: the copy of the database, and its archive,
// which holds the copy deflated (a page that does not deflate is stored as it is) and the key.
int64_t RoomNeeded(int64_t databaseBytes, int64_t keyBytes) { return 2 * databaseBytes + keyBytes + (1 << 20); }

// Rounds up to whole MiB and treats negative sizes as 0: 1 byte gives "1 MiB", and 1,048,577 bytes
// give "2 MiB".
std::string MiB(int64_t bytes) { return std::to_string((std::max<int64_t>(bytes, 0) + (1 << 20) - 1) >> 20) + " MiB"; }

// Refuses a backup the temporary folder has no room for, before anything is copied. On the
// disk of the database it also leaves the room the tills' writes need.
void CheckRoom(db::Database& database, const std::string& dataDir, const fs::path& temporary) {
  struct statvfs room {};
  if (::statvfs(temporary.c_str(), &room) != 0) return;  // the copy itself reports what is wrong
  // f_bavail counts the blocks open to ordinary users, without those reserved for root, in units
  // of f_frsize.
  const int64_t free = static_cast<int64_t>(room.f_bavail) * static_cast<int64_t>(room.f_frsize);
  std::error_code ec;
  const auto key = fs::file_size(fs::path(dataDir) / "local_secret.key", ec);
  // A key file that cannot be read counts as 0 bytes here; the checksum step reports it later. For
  // a database of 100 MiB and a key of 100 bytes this is 201 MiB and 100 bytes, shown as "202 MiB"
  // in the message.
  const int64_t copy = RoomNeeded(database.SizeInBytes(), ec ? 0 : static_cast<int64_t>(key));
  struct stat data {}, temp {};
  // Equal device numbers mean one filesystem. If either stat fails the folders count as separate,
  // and no room is kept for the tills.
  const bool sameDisk = ::stat(dataDir.c_str(), &data) == 0 && ::stat(temporary.c_str(), &temp) == 0 &&
                        data.st_dev == temp.st_dev;
  const int64_t kept = sameDisk ? database.DiskRoomForWrites() : 0;
  if (free >= copy + kept) return;
  std::string message = "not enough disk room for a backup: it needs " + MiB(copy + kept) + " free in " +
                        temporary.string() + " (" + MiB(copy) + " for the copy of the database and its archive";
  if (sameDisk) message += ", and " + MiB(kept) + " kept for the tills' sales beside the database";
  message += "), and " + MiB(free) + " are free";
  throw Error(message);
}

// SHA-256 (lower-case hex) and size of a file, streamed.
std::pair<std::string, int64_t> ComputeFileChecksumAndSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(ErrnoText("open", path));
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!md || EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr) != 1) throw Error("sha256: cannot start a digest");
  std::vector<char> buffer(64 * 1024);
  int64_t total = 0;
  // The last read usually comes up short and ends the loop, but gcount still gives its bytes, so
  // they are hashed first. A file of 100,000 bytes is read as 65,536 and then 34,464.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    std::streamsize got = in.gcount();
    if (got > 0) {
      EVP_DigestUpdate(md.get(), buffer.data(), static_cast<size_t>(got));
      total += got;
    }
  }
  // End of file also sets the stream's fail bit, so only bad() tells a real read error from a
  // normal end.
  if (in.bad()) throw Error(ErrnoText("read", path));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(md.get(), digest, &length);
  return {HexEncode(digest, length), total};
}

// The archive's bytes go to a file this run created itself (exclusively, owner-only):
// libzip writes through these callbacks instead of making files of its own.
struct ArchiveSink {
  // fd stays -1 until the file is open, which the closing guard in CreateZipArchive relies on.
  // error holds the last callback failure until libzip asks for it with ZIP_SOURCE_ERROR.
  int fd = -1;
  zip_error_t error;
};

// libzip calls this for each operation on the archive. A result of -1 means failure, with the
// reason left in the sink; otherwise it is 0, a byte count, a position or the command bitmap.
zip_int64_t WriteArchive(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* sink = static_cast<ArchiveSink*>(userdata);
  // Stores errno along with the libzip code, so it must directly follow the failed system call.
  auto fail = [&](int zipError) -> zip_int64_t {
    zip_error_set(&sink->error, zipError, errno);
    return -1;
  };
  switch (command) {
    case ZIP_SOURCE_SUPPORTS:
      // libzip uses only the commands named here; the -1 ends the argument list.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                            ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                            ZIP_SOURCE_REMOVE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                            ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_WRITE, -1);
    case ZIP_SOURCE_STAT: {
      // The file exists and is empty: the archive starts new.
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = 0;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&sink->error, data, length);
    case ZIP_SOURCE_WRITE: {
      const char* bytes = static_cast<const char*>(data);
      zip_uint64_t done = 0;
      // write may take only part of the data, so it is repeated from where it stopped. An
      // interrupted call is retried, while a result of 0 counts as a failure, since looping on it
      // might never end.
      while (done < length) {
        ssize_t n = ::write(sink->fd, bytes + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(ZIP_ER_WRITE);
        done += static_cast<zip_uint64_t>(n);
      }
      return static_cast<zip_int64_t>(done);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
      // Gives null and sets the sink's error when libzip passes an argument block that is too
      // small.
      auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &sink->error);
      if (!args) return -1;
      if (::lseek(sink->fd, args->offset, args->whence) < 0) return fail(ZIP_ER_SEEK);
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: {
      off_t at = ::lseek(sink->fd, 0, SEEK_CUR);
      if (at < 0) return fail(ZIP_ER_TELL);
      return at;
    }
    case ZIP_SOURCE_COMMIT_WRITE:
      // Forces the data to disk before the commit is reported as done, so a late disk error makes
      // zip_close fail.
      if (::fsync(sink->fd) != 0) return fail(ZIP_ER_WRITE);
      return 0;
    case ZIP_SOURCE_ROLLBACK_WRITE:
      // Only empties the file; the caller's RemoveOnExit deletes it.
      if (::ftruncate(sink->fd, 0) != 0) return fail(ZIP_ER_WRITE);
      return 0;
    default:
      // Opening, reading and seeking an archive that is empty; beginning a write on
      // the file that is already open; removal happens when the run ends.
      return 0;
  }
}

// path is the temporary file on this machine, named by nanoseconds; name is the file name the
// server is given. The two differ.
struct Archive {
  std::string path;
  std::string name;
};

// Lowest byte first: the bytes 0x34 0x12 give 0x1234.
uint16_t LittleEndian16(const unsigned char* b) { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }
uint32_t LittleEndian32(const unsigned char* b) {
  // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
  // would be shifted into the sign bit.
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}

// pread leaves the file position alone. A short read counts as a failure, so the callers never
// parse a partly filled buffer.
bool ReadAt(int fd, unsigned char* into, size_t n, off_t at) {
  return ::pread(fd, into, n, at) == static_cast<ssize_t>(n);
}

// The entries carry no modification time: libzip always stamps one, so the date and
// time fields of every central and local header are zeroed once the archive is written.
// The archive has no comment, so its end record is the last 22 bytes.
void ClearEntryTimes(int fd) {
  off_t size = ::lseek(fd, 0, SEEK_END);
  unsigned char end[22];
  // The size is checked first, because a file under 22 bytes would give a negative offset.
  if (size < 22 || !ReadAt(fd, end, sizeof end, size - 22) || LittleEndian32(end) != 0x06054b50)
    throw Error("write archive: end of central directory not found");
  // In the end record, offset 10 holds the number of entries and offset 16 the start of the
  // central directory.
  uint16_t entries = LittleEndian16(end + 10);
  off_t at = LittleEndian32(end + 16);
  static const unsigned char zero[4] = {0, 0, 0, 0};
  for (uint16_t i = 0; i < entries; ++i) {
    unsigned char header[46];
    if (!ReadAt(fd, header, sizeof header, at) || LittleEndian32(header) != 0x02014b50)
      throw Error("write archive: bad central directory entry");
    // Each central entry keeps the offset of its local header at byte 42. The signature there is
    // checked before anything is overwritten.
    off_t local = LittleEndian32(header + 42);
    unsigned char localSignature[4];
    if (!ReadAt(fd, localSignature, 4, local) || LittleEndian32(localSignature) != 0x04034b50)
      throw Error("write archive: bad local header");
    // Time and date are two bytes each and adjacent, at offset 12 in the central header and 10 in
    // the local one, so four zero bytes clear both.
    if (::pwrite(fd, zero, 4, at + 12) != 4 || ::pwrite(fd, zero, 4, local + 10) != 4)
      throw Error(std::string("write archive: ") + std::strerror(errno));
    // An entry is 46 fixed bytes followed by its name, extra field and comment. With a name of six
    // bytes and neither of the others, the next entry starts 52 bytes on.
    at += 46 + LittleEndian16(header + 28) + LittleEndian16(header + 30) + LittleEndian16(header + 32);
  }
  // The sync at commit came before these writes, so they need one of their own.
  if (::fsync(fd) != 0) throw Error(std::string("write archive: ") + std::strerror(errno));
}

// Depends only on the time and the temporary folder: runBackup can note the path before the file
// exists, as long as it passes the same `now` to CreateZipArchive.
fs::path ArchivePath(Time now) {
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  return fs::absolute(fs::temp_directory_path()) / (kArchivePrefix + std::to_string(nanos) + ".zip");
}

// backup_<UTC yyyymmddThhmmss>Z.zip, and the file in the run's temporary folder.
Archive CreateZipArchive(Time now, const std::vector<ManifestFile>& files, RemoveOnExit& cleanup) {
  std::time_t t = Clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char stamp[32];
  // Whole seconds in UTC: 2025-01-02 03:04:05 gives backup_20250102T030405Z.zip.
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  Archive a;
  a.name = std::string("backup_") + stamp + ".zip";
  a.path = ArchivePath(now).string();

  ArchiveSink sink;
  zip_error_init(&sink.error);
  // O_EXCL makes this fail if the path already exists, as a file or a link, instead of writing
  // into it.
  sink.fd = ::open(a.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (sink.fd < 0) throw Error(ErrnoText("create", a.path));
  // Armed only after the file was created here; set earlier, a failed open would delete a file
  // belonging to someone else.
  cleanup.Set(a.path);
  struct CloseFd {
    int& fd;
    ~CloseFd() {
      if (fd >= 0) ::close(fd);
    }
  } closeFd{sink.fd};

  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_function_create(WriteArchive, &sink, &error);
  if (!target) throw Error(std::string("create archive: ") + zip_error_strerror(&error));
  // On success the archive takes over `target`; on failure it is still ours, hence the free below.
  zip_t* zip = zip_open_from_source(target, ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) {
    zip_source_free(target);
    throw Error(std::string("create archive: ") + zip_error_strerror(&error));
  }
  // Always throws, so the code after a call to it can count on the checked value. The message must
  // be built first, because zip_discard also frees the text zip_strerror points to.
  auto abandon = [&](const std::string& message) {
    zip_discard(zip);
    throw Error(message);
  };
  for (const auto& f : files) {
    if (f.SourcePath.empty()) abandon("missing source path for " + f.LogicalName);
    // The range 0, -1 means the whole file. Its content is read only when zip_close packs the
    // archive, so the source files must stay in place until then.
    zip_source_t* source = zip_source_file(zip, f.SourcePath.c_str(), 0, -1);
    if (!source) abandon("add " + f.FileName + " to archive: " + zip_strerror(zip));
    // A successful add hands the source to the archive; only a refused one has to be freed here.
    zip_int64_t index = zip_file_add(zip, f.FileName.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      abandon("add " + f.FileName + " to archive: " + zip_strerror(zip));
    }
    auto i = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(zip, i, ZIP_CM_DEFLATE, 0) != 0)
      abandon("add " + f.FileName + " to archive: " + zip_strerror(zip));
  }
  // The packing and all writing through WriteArchive happen here. A failed close leaves the handle
  // allocated, so it is discarded after its message has been copied.
  if (zip_close(zip) != 0) {
    std::string message = std::string("write archive: ") + zip_strerror(zip);
    zip_discard(zip);
    throw Error(message);
  }
  // Needs the finished archive. The descriptor is still open because the callback does nothing
  // when libzip closes the source.
  ClearEntryTimes(sink.fd);
  return a;
}

Json ManifestEntryJson(const ManifestFile& f) {
  return Json{
      {"logicalName", f.LogicalName}, {"fileName", f.FileName}, {"checksum", f.Checksum}, {"sizeBytes", f.SizeBytes}};
}

// A missing field or one of another type gives an empty text, and 0 in ArtifactInt, so callers
// must check the fields they cannot do without.
std::string ArtifactText(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int64_t ArtifactInt(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

// The result refers into `answer`, which must outlive it; do not pass a temporary. Without a
// "data" field it is a shared empty object.
const Json& DataOf(const Json& answer) {
  static const Json empty = Json::object();
  if (!answer.is_object()) return empty;
  auto it = answer.find("data");
  return it != answer.end() ? *it : empty;
}

}  // namespace backup_archive

// Anything but an object gives an artifact with no field filled in, not an error.
BackupArtifact BackupArtifactFromJson(const Json& j) {
  BackupArtifact a;
  if (!j.is_object()) return a;
  a.ID = backup_archive::ArtifactText(j, "id");
  a.BackupSessionID = backup_archive::ArtifactText(j, "backupSessionId");
  a.LicenseID = backup_archive::ArtifactInt(j, "licenseId");
  a.DeviceID = backup_archive::ArtifactText(j, "deviceId");
  a.TorvaneObjectKey = backup_archive::ArtifactText(j, "torvaneObjectKey");
  a.ArchiveChecksum = backup_archive::ArtifactText(j, "archiveChecksum");
  a.ArchiveSize = backup_archive::ArtifactInt(j, "archiveSize");
  a.CreatedAt = backup_archive::ArtifactText(j, "createdAt");
  return a;
}

// Uses the same keys BackupArtifactFromJson reads, so a change to one belongs in both.
Json BackupArtifactToJson(const BackupArtifact& a) {
  return Json{{"id", a.ID},
              {"backupSessionId", a.BackupSessionID},
              {"licenseId", a.LicenseID},
              {"deviceId", a.DeviceID},
              {"torvaneObjectKey", a.TorvaneObjectKey},
              {"archiveChecksum", a.ArchiveChecksum},
              {"archiveSize", a.ArchiveSize},
              {"createdAt", a.CreatedAt}};
}

// Runs the steps in a fixed order: copy, pack, sign in, register, upload, complete, record.
// Failures are rethrown after their text is stored in backup_last_error.
std::optional<BackupRunResult> backupService::runBackup(const Context& ctx, const std::string& trigger) {
  if (!beginRun()) throw Error("backup is already running");
  // Created only after beginRun succeeded, so a caller refused above does not end the run that is
  // under way.
  struct EndRun {
    backupService* s;
    ~EndRun() { s->endRun(); }
  } endRunOnExit{this};
  try {
    config::UpdateConfig(*db_, "backup_last_attempt_at", nowText());
  } catch (const std::exception& e) {
    writeRow("backup_last_error", e.what());
    throw;
  }
  try {
    AuthScope scope = authScope();
    service::backupSession session = backupSession();

    // The source files: a snapshot of the live database and the key file.
    const std::filesystem::path temporary = std::filesystem::absolute(std::filesystem::temp_directory_path());
    backup_archive::CheckRoom(*db_, dataDir_, temporary);
    // mkdtemp replaces the six X in place, so it needs a writable buffer with a closing zero byte.
    std::string pattern = (temporary / (std::string(backup_archive::kFolderPrefix) + "XXXXXX")).string();
    std::vector<char> folderPath(pattern.begin(), pattern.end());
    folderPath.push_back('\0');
    // Removed last, once the files it names are gone.
    backup_archive::RemoveOnExit note(backup_archive::FilesNotePath(dataDir_));
    if (!::mkdtemp(folderPath.data())) throw Error(backup_archive::ErrnoText("create temporary folder", pattern));
    backup_archive::RemoveOnExit folder(std::filesystem::path(folderPath.data()));
    // The folder's name is known only once mkdtemp has made it, so it is noted while still empty,
    // before the large copy starts.
    backup_archive::NoteFiles(dataDir_, {folder.path()});
    std::string snapshot = (folder.path() / "pos.db").string();
    // Copied in short steps: one long read of the whole file would pin the write-ahead log
    // for as long as the copy takes while the tills sell.
    db_->CopyTo(snapshot);
    std::vector<backup_archive::ManifestFile> files;
    // The order matters: the manifest below takes files[0] as the database and files[1] as the
    // key.
    for (auto [logical, path] :
         {std::pair<std::string, std::string>{"pos.db", snapshot},
          {"local_secret.key", (std::filesystem::path(dataDir_) / "local_secret.key").string()}}) {
      auto [checksum, size] = backup_archive::ComputeFileChecksumAndSize(path);
      files.push_back({logical, logical, checksum, size, path});
    }

    // Empty until CreateZipArchive has made the file. Guards are destroyed in reverse order, so
    // the archive goes first, then the folder, then the note.
    backup_archive::RemoveOnExit archiveFile;
    // One reading serves the noted path, the archive's names and the manifest's createdAt; a
    // second one would make the note name a file that does not exist.
    Time now = now_->Now();
    // NoteFiles overwrites the earlier note, so the folder has to be listed again.
    backup_archive::NoteFiles(dataDir_, {folder.path(), backup_archive::ArchivePath(now)});
    backup_archive::Archive archive = backup_archive::CreateZipArchive(now, files, archiveFile);
    // Taken after the entry times were cleared, so it matches the bytes that are uploaded.
    auto [archiveChecksum, archiveSize] = backup_archive::ComputeFileChecksumAndSize(archive.path);

    Json manifest{{"archiveFormat", "zip"},
                  {"schemaVersion", 1},
                  {"deviceId", scope.DeviceID},
                  {"licenseId", scope.LicenseID},
                  {"createdAt", FormatRFC3339UTCSeconds(now)},
                  {"files", Json::array({backup_archive::ManifestEntryJson(files[0]),
                                         backup_archive::ManifestEntryJson(files[1])})}};

    session.authenticate(ctx, scope.DeviceID, scope.LicenseID);

    const std::string backups = session.baseURL + "/v1/licenses/" + std::to_string(scope.LicenseID) + "/backups";
    SyncRequest create{"POST",
                       backups,
                       Json{{"triggerType", trigger},
                            {"backupKind", "sqlite_zip"},
                            {"archiveFileName", archive.name},
                            {"archiveChecksum", archiveChecksum},
                            {"archiveSize", archiveSize},
                            {"manifest", manifest}}
                           .dump(),
                       {{"Content-Type", "application/json"}}};
    Json created;
    session.doJSON(ctx, create, BodySigning::kSigned, &created);
    const Json& createdData = backup_archive::DataOf(created);
    std::string sessionID = backup_archive::ArtifactText(createdData, "id");
    std::string uploadURL = backup_archive::ArtifactText(createdData, "uploadUrl");
    // Without the address there is nowhere to upload, and without the id the completion request
    // below has no path.
    if (sessionID.empty() || uploadURL.empty()) throw Error("backup session response is incomplete");

    // The upload carries no authentication of ours: the address itself grants it. A
    // large archive takes as long as its bytes keep moving.
    httpclient::OutboundRequest upload;
    upload.method = "PUT";
    upload.url = uploadURL;
    upload.bodyFile = archive.path;
    httpclient::OutboundResponse uploaded = client_->Send(ctx, upload, httpclient::TimeLimit::kIdle);
    // Send returns error statuses like any other, so they are checked here: 204 passes, 302 does
    // not.
    if (uploaded.status < 200 || uploaded.status > 299)
      throw Error("backup upload failed with status " + std::to_string(uploaded.status) + ": " + uploaded.body);

    // Sent only after the upload was accepted, with the same checksum and size as at registration.
    SyncRequest complete{"POST",
                         backups + "/" + sessionID + "/complete",
                         Json{{"archiveChecksum", archiveChecksum}, {"archiveSize", archiveSize}}.dump(),
                         {{"Content-Type", "application/json"}}};
    Json completed;
    session.doJSON(ctx, complete, BodySigning::kSigned, &completed);
    const Json& completedData = backup_archive::DataOf(completed);
    BackupRunResult result{backup_archive::ArtifactText(completedData, "id"),
                           sessionID,
                           backup_archive::ArtifactText(completedData, "torvaneObjectKey"),
                           backup_archive::ArtifactText(completedData, "archiveChecksum"),
                           backup_archive::ArtifactInt(completedData, "archiveSize"),
                           "completed"};
    // One reading for both rows, so the last success and the last run show the same moment.
    std::string done = nowText();
    writeRow("backup_last_success_at", done);
    writeRow("backup_last_run_at", done);
    writeRow("backup_last_error", "");

    runEntitySyncBestEffort(ctx, session, scope.LicenseID, scope.DeviceID);
    return result;
  } catch (const std::exception& e) {
    // The guards declared inside the try block have already removed the temporary files and the
    // note by now; the run itself is ended afterwards, when the function is left.
    writeRow("backup_last_error", e.what());
    throw;
  }
}

// The dereference relies on runBackup returning a value whenever it returns at all; failures come
// as exceptions.
BackupRunResult backupService::RunManualBackup(const Context& ctx) { return *runBackup(ctx, "manual"); }

// Deletes whatever the note lists, even if a run is still using it, so it must be called before
// any backup starts.
void RemoveFilesOfInterruptedBackup(const std::string& dataDir) {
  namespace fs = std::filesystem;
  const fs::path note = backup_archive::FilesNotePath(dataDir);
  std::ifstream in(note);
  // No note means no run was cut short, since a run that ends normally or with an error removes
  // it.
  if (!in) return;
  for (std::string line; std::getline(in, line);) {
    const fs::path path(line);
    // Only what a backup makes, whatever else the note might name.
    const std::string name = path.filename().string();
    if (!path.is_absolute() || (name.rfind(backup_archive::kFolderPrefix, 0) != 0 &&
                                name.rfind(backup_archive::kArchivePrefix, 0) != 0))
      continue;
    std::error_code ec;
    // symlink_status looks at a link itself, so a link with a missing target is still found, and
    // remove_all then deletes the link rather than what it points to.
    if (!fs::exists(fs::symlink_status(path, ec))) continue;
    // Counted before the removal and used only for the log line.
    uintmax_t bytes = 0;
    if (fs::is_directory(fs::symlink_status(path, ec))) {
      for (const auto& entry : fs::recursive_directory_iterator(path, ec))
        if (entry.is_regular_file(ec)) bytes += entry.file_size(ec);
    } else {
      bytes = fs::file_size(path, ec);
    }
    fs::remove_all(path, ec);
    if (ec)
      logx::Printf("Warning: could not remove %s, left by a backup that was cut short: %s", path.c_str(),
                   ec.message().c_str());
    else
      logx::Printf("Removed %s (%s), left by a backup that was cut short", path.c_str(),
                   backup_archive::MiB(static_cast<int64_t>(bytes)).c_str());
  }
  in.close();
  std::error_code ignored;
  fs::remove(note, ignored);
}

// Does not take the run slot, so it also works during a backup. A "data" that is not a list gives
// an empty result.
std::vector<BackupArtifact> backupService::ListBackups(const Context& ctx) {
  AuthScope scope = authScope();
  service::backupSession session = backupSession();
  session.authenticate(ctx, scope.DeviceID, scope.LicenseID);
  SyncRequest list{"GET", session.baseURL + "/v1/licenses/" + std::to_string(scope.LicenseID) + "/backups", "", {}};
  Json answer;
  session.doJSON(ctx, list, BodySigning::kUnsigned, &answer);
  std::vector<BackupArtifact> out;
  const Json& data = backup_archive::DataOf(answer);
  if (data.is_array())
    for (const auto& item : data) out.push_back(BackupArtifactFromJson(item));
  return out;
}

std::optional<BackupArtifact> backupService::GetLatestBackup(const Context& ctx) {
  std::vector<BackupArtifact> all = ListBackups(ctx);
  if (all.empty()) return std::nullopt;
  // Newest first by comparing the timestamps as text, which follows time only while they share one
  // format and zone: "2025-03-02T..." comes before "2025-03-01T...". Equal ones keep the server's
  // order.
  std::stable_sort(all.begin(), all.end(),
                   [](const BackupArtifact& a, const BackupArtifact& b) { return a.CreatedAt > b.CreatedAt; });
  return all.front();
}

}  // namespace pos::service
