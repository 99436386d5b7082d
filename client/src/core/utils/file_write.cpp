#include "utils/file_write.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rv {

namespace {

mode_t modeOf(FileAccess access) { return access == FileAccess::OwnerOnly ? 0600 : 0644; }

std::runtime_error systemError(const char* what, const QString& path, int err) {
  return std::runtime_error(std::string(what) + " " + path.toStdString() + ": " + std::strerror(err));
}

void writeAll(int fd, const QByteArray& bytes, const QString& path) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw systemError("write", path, errno);
    }
    done += n;
  }
}

void syncFolderOf(const QString& path) {
  const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;  // the rename happened; only its durability is at stake
  ::fsync(fd);
  ::close(fd);
}

void writeToDescriptor(int fd, const QByteArray& bytes, const QString& path, FileAccess access) {
  try {
    ::fchmod(fd, modeOf(access));
    writeAll(fd, bytes, path);
    if (::fsync(fd) != 0) throw systemError("flush", path, errno);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) throw systemError("close", path, errno);
}

}  // namespace

void writeFileSynced(const QString& path, const QByteArray& bytes, FileAccess access) {
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, modeOf(access));
  if (fd < 0) throw systemError("open", path, errno);
  writeToDescriptor(fd, bytes, path, access);
}

void renameReplacing(const QString& from, const QString& to) {
  if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
    throw systemError("rename", from, errno);
  syncFolderOf(to);
}

void writeFileAtomically(const QString& path, const QByteArray& bytes, FileAccess access) {
  const QString temporary =
      path + QStringLiteral(".tmp-") + QString::number(QRandomGenerator::global()->generate64(), 36);
  const QByteArray native = QFile::encodeName(temporary);
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, modeOf(access));
  if (fd < 0) throw systemError("create", temporary, errno);
  try {
    writeToDescriptor(fd, bytes, temporary, access);
    renameReplacing(temporary, path);
  } catch (...) {
    ::unlink(native.constData());
    throw;
  }
}

}  // namespace rv
