/*
 * Replaces whole files through POSIX calls in a fixed order: create, write, flush, rename, flush
 * the folder. The two atomic functions share replaceAtomically and differ only in the step that
 * fills the open descriptor, from memory or from another file. fillDescriptor closes that
 * descriptor, so a fill step must leave it open.
 */
#include "utils/file_write.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rv {

namespace {

mode_t modeOf(FileAccess access) { return access == FileAccess::OwnerOnly ? 0600 : 0644; }

// The error number is passed in as a value, because building the message could overwrite errno.
std::runtime_error systemError(const char* what, const QString& path, int err) {
  return std::runtime_error(std::string(what) + " " + path.toStdString() + ": " + std::strerror(err));
}

void writeAll(int fd, const QByteArray& bytes, const QString& path) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than offered, so each round goes on from `done`.
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0) {
      // A signal interrupted the call before it wrote anything; the same range is offered again.
      if (errno == EINTR) continue;
      throw systemError("write", path, errno);
    }
    done += n;
  }
}

void syncFolderOf(const QString& path) {
  const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
  // The new name lives in the folder, so flushing the file alone does not make the rename durable.
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;  // the rename happened; only its durability is at stake
  ::fsync(fd);
  ::close(fd);
}

// The descriptor's file gets the bytes of the file at `from`, a chunk at a time.
void copyInto(int fd, const QString& from, const QString& path) {
  QFile source(from);
  if (!source.open(QIODevice::ReadOnly))
    throw std::runtime_error("open " + from.toStdString() + ": " + source.errorString().toStdString());
  for (;;) {
    const QByteArray chunk = source.read(1 << 20);
    // An empty chunk means either the end or a read error; only error() tells them apart.
    if (chunk.isEmpty()) {
      if (source.error() != QFileDevice::NoError)
        throw std::runtime_error("read " + from.toStdString() + ": " + source.errorString().toStdString());
      return;
    }
    writeAll(fd, chunk, path);
  }
}

// Fills the descriptor's file (mode, content, flush) and closes it, also on failure.
void fillDescriptor(int fd, const QString& path, FileAccess access, const std::function<void()>& fill) {
  // The mode is set again on the descriptor because the one given to open is narrowed by the umask
  // and ignored for a file that already exists.
  try {
    ::fchmod(fd, modeOf(access));
    fill();
    // Must come before the rename, or a crash could leave the final name on content that never
    // reached the disk.
    if (::fsync(fd) != 0) throw systemError("flush", path, errno);
  } catch (...) {
    ::close(fd);
    throw;
  }
  // Stands outside the try block so that a failing close is not followed by a second one.
  if (::close(fd) != 0) throw systemError("close", path, errno);
}

}  // namespace

void writeFileSynced(const QString& path, const QByteArray& bytes, FileAccess access) {
  const QByteArray native = QFile::encodeName(path);
  // The old content is gone once this succeeds, so a later failure can leave the file empty or
  // partial.
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, modeOf(access));
  if (fd < 0) throw systemError("open", path, errno);
  fillDescriptor(fd, path, access, [&] { writeAll(fd, bytes, path); });
}

void renameReplacing(const QString& from, const QString& to) {
  // Both paths must lie on one file system, or the rename fails.
  if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
    throw systemError("rename", from, errno);
  syncFolderOf(to);
}

namespace {

// Creates a temporary file beside `path`, fills it and renames it over `path`.
void replaceAtomically(const QString& path, FileAccess access, const std::function<void(int, const QString&)>& fill) {
  const QString temporary =
      path + QStringLiteral(".tmp-") + QString::number(QRandomGenerator::global()->generate64(), 36);
  const QByteArray native = QFile::encodeName(temporary);
  // O_EXCL makes a name that is already taken an error instead of overwriting that file.
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, modeOf(access));
  if (fd < 0) throw systemError("create", temporary, errno);
  // Begins only after the file was created here, so the clean-up cannot remove someone else's.
  try {
    fillDescriptor(fd, temporary, access, [&] { fill(fd, temporary); });
    renameReplacing(temporary, path);
  } catch (...) {
    ::unlink(native.constData());
    throw;
  }
}

}  // namespace

void writeFileAtomically(const QString& path, const QByteArray& bytes, FileAccess access) {
  replaceAtomically(path, access, [&](int fd, const QString& temporary) { writeAll(fd, bytes, temporary); });
}

void copyFileAtomically(const QString& from, const QString& path, FileAccess access) {
  // The source is opened once the temporary file exists; if that fails, replaceAtomically removes
  // the temporary file again.
  replaceAtomically(path, access, [&](int fd, const QString& temporary) { copyInto(fd, from, temporary); });
}

}  // namespace rv
