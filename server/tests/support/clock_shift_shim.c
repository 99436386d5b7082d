/* A wall clock that a test sets back or forward, preloaded (LD_PRELOAD) into the real server
 * binary, so that no machine clock has to be changed.
 *
 *   RAVELTO_TEST_CLOCK_SHIFT   a file of 8 bytes: the signed number of nanoseconds (native
 *                              byte order) added to every reading of the wall clock
 *
 * The file is mapped once and read at every reading, so a test that rewrites it steps the
 * server's clock at once. Only the wall clock moves (CLOCK_REALTIME and its coarse form,
 * gettimeofday, time); the monotonic clocks are left alone, as they are when a person or a time
 * service sets a machine's clock. A missing or short file shifts nothing. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

static const volatile int64_t* g_shift;
static pthread_once_t g_once = PTHREAD_ONCE_INIT;

static void MapShift(void) {
  const char* path = getenv("RAVELTO_TEST_CLOCK_SHIFT");
  if (!path) return;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size >= (off_t)sizeof(int64_t)) {
    void* p = mmap(NULL, sizeof(int64_t), PROT_READ, MAP_SHARED, fd, 0);
    if (p != MAP_FAILED) g_shift = (const volatile int64_t*)p;
  }
  close(fd);
}

static int64_t Shift(void) {
  pthread_once(&g_once, MapShift);
  return g_shift ? *g_shift : 0;
}

static void Add(struct timespec* ts, int64_t ns) {
  int64_t total = (int64_t)ts->tv_nsec + ns % 1000000000LL;
  ts->tv_sec += (time_t)(ns / 1000000000LL + total / 1000000000LL);
  total %= 1000000000LL;
  if (total < 0) {
    total += 1000000000LL;
    ts->tv_sec -= 1;
  }
  ts->tv_nsec = (long)total;
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

int clock_gettime(clockid_t id, struct timespec* ts) {
  static __typeof__(&clock_gettime) next;
  if (!next) next = NEXT(clock_gettime);
  int r = next(id, ts);
  if (r == 0 && ts && (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE)) Add(ts, Shift());
  return r;
}

int gettimeofday(struct timeval* restrict tv, void* restrict tz) {
  static __typeof__(&gettimeofday) next;
  if (!next) next = NEXT(gettimeofday);
  int r = next(tv, tz);
  if (r == 0 && tv) {
    struct timespec ts = {tv->tv_sec, (long)tv->tv_usec * 1000};
    Add(&ts, Shift());
    tv->tv_sec = ts.tv_sec;
    tv->tv_usec = ts.tv_nsec / 1000;
  }
  return r;
}

time_t time(time_t* out) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  if (out) *out = ts.tv_sec;
  return ts.tv_sec;
}
