/* A full disk for one folder, preloaded (LD_PRELOAD) into the real server binary by the
 * tests, so that no file system has to be mounted or filled.
 *
 *   RAVELTO_TEST_FULL_DIR   the folder whose files live on the "disk" (the data folder)
 *   RAVELTO_TEST_FULL_FLAG  a file; while it exists the disk is full
 *
 * While full, every write to a regular file in the folder fails with ENOSPC, as on a
 * copy-on-write file system where even an overwrite needs new blocks. statvfs of a path in
 * the folder reports the number of free bytes written in the flag file (0 when it is empty):
 * 0 lets the server see the full disk before it writes, a large number lets the disk fill
 * behind its back so that the write itself fails half-way. Once the flag file is removed
 * the disk has room again. Memory-mapped writes (SQLite's shared-memory index) pass. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static const char* FullDir(void) {
  static char dir[PATH_MAX];
  static int loaded = 0;
  if (!loaded) {
    const char* d = getenv("RAVELTO_TEST_FULL_DIR");
    if (!d || !realpath(d, dir)) dir[0] = 0;
    loaded = 1;
  }
  return dir[0] ? dir : NULL;
}

static int InDir(const char* path) {
  const char* dir = FullDir();
  if (!dir) return 0;
  size_t n = strlen(dir);
  return strncmp(path, dir, n) == 0 && (path[n] == '/' || path[n] == 0);
}

/* -1: not full; otherwise the free bytes statvfs reports. */
static long long FreeBytesWhileFull(void) {
  const char* flag = getenv("RAVELTO_TEST_FULL_FLAG");
  if (!flag) return -1;
  int fd = open(flag, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[32] = {0};
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  return n > 0 ? atoll(text) : 0;
}

static int RefusedFd(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  char link[64], path[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = 0;
  if (!InDir(path)) return 0;
  if (FreeBytesWhileFull() < 0) return 0;
  errno = ENOSPC;
  return 1;
}

static int FullPath(const char* path) {
  char real[PATH_MAX];
  if (!path || !realpath(path, real) || !InDir(real)) return 0;
  return 1;
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

ssize_t write(int fd, const void* buf, size_t n) {
  if (RefusedFd(fd)) return -1;
  return NEXT(write)(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
  if (RefusedFd(fd)) return -1;
  return NEXT(pwrite)(fd, buf, n, offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t offset) {
  if (RefusedFd(fd)) return -1;
  return NEXT(pwrite64)(fd, buf, n, offset);
}

ssize_t writev(int fd, const struct iovec* iov, int count) {
  if (RefusedFd(fd)) return -1;
  return NEXT(writev)(fd, iov, count);
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
  if (RefusedFd(fd)) return -1;
  return NEXT(fallocate)(fd, mode, offset, length);
}

int posix_fallocate(int fd, off_t offset, off_t length) {
  if (RefusedFd(fd)) return ENOSPC;
  return NEXT(posix_fallocate)(fd, offset, length);
}

static void ReportFree(struct statvfs* buf, long long freeBytes) {
  unsigned long long blocks = buf->f_frsize ? (unsigned long long)freeBytes / buf->f_frsize : 0;
  buf->f_bavail = blocks;
  buf->f_bfree = blocks;
}

int statvfs(const char* path, struct statvfs* buf) {
  int rc = NEXT(statvfs)(path, buf);
  long long freeBytes;
  if (rc == 0 && FullPath(path) && (freeBytes = FreeBytesWhileFull()) >= 0) ReportFree(buf, freeBytes);
  return rc;
}

int statvfs64(const char* path, struct statvfs64* buf) {
  int rc = NEXT(statvfs64)(path, buf);
  long long freeBytes;
  if (rc == 0 && FullPath(path) && (freeBytes = FreeBytesWhileFull()) >= 0)
    ReportFree((struct statvfs*)buf, freeBytes);
  return rc;
}
