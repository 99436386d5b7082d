/* A wall clock that a test sets back or forward, preloaded (LD_PRELOAD) into the real server
 * binary, so that no machine clock has to be changed.
 *
 *   RAVELTO_TEST_CLOCK_SHIFT   a file of 16 bytes, each half a signed number of nanoseconds
 *                              (native byte order): first the amount added to every reading of
 *                              the wall clock; then, when not 0, the time since 1970 at which the
 *                              wall clock stands still instead (the shift is then not added), so
 *                              that a test can say exactly what the clock reads
 *
 * The file is mapped once and read at every reading, so a test that rewrites it steps the
 * server's clock at once. Only the wall clock moves (CLOCK_REALTIME and its coarse form,
 * gettimeofday, time); the monotonic clocks are left alone, as they are when a person or a time
 * service sets a machine's clock. A missing or short file shifts nothing; a file of 8 bytes
 * only shifts.
 *
 *   RAVELTO_TEST_CLOCK_WAITS=wall   timed waits on a condition variable (pthread_cond_timedwait)
 *                              have their deadline moved by the shift too, as a fake clock that
 *                              is preloaded into a whole program does when it takes every such
 *                              deadline for one read on the wall clock: a wait due by the
 *                              monotonic clock then ends at once while the wall clock is ahead,
 *                              or late while it is behind. */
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

static void Add(struct timespec* ts, int64_t ns);

static const volatile int64_t* g_shift;
static int g_frozenHeld; /* the file holds the second half */
static pthread_once_t g_once = PTHREAD_ONCE_INIT;

static void MapShift(void) {
  const char* path = getenv("RAVELTO_TEST_CLOCK_SHIFT");
  if (!path) return;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size >= (off_t)sizeof(int64_t)) {
    const size_t size = st.st_size >= (off_t)(2 * sizeof(int64_t)) ? 2 * sizeof(int64_t) : sizeof(int64_t);
    void* p = mmap(NULL, size, PROT_READ, MAP_SHARED, fd, 0);
    if (p != MAP_FAILED) {
      g_shift = (const volatile int64_t*)p;
      g_frozenHeld = size == 2 * sizeof(int64_t);
    }
  }
  close(fd);
}

static int64_t Shift(void) {
  pthread_once(&g_once, MapShift);
  return g_shift ? g_shift[0] : 0;
}

/* The time the clock stands still at, or 0 while it runs. */
static int64_t Frozen(void) {
  pthread_once(&g_once, MapShift);
  return g_shift && g_frozenHeld ? g_shift[1] : 0;
}

/* Moves a reading of the wall clock as the file says. */
static void Move(struct timespec* ts) {
  const int64_t frozen = Frozen();
  if (frozen != 0) {
    ts->tv_sec = (time_t)(frozen / 1000000000LL);
    ts->tv_nsec = (long)(frozen % 1000000000LL);
    if (ts->tv_nsec < 0) {
      ts->tv_nsec += 1000000000L;
      ts->tv_sec -= 1;
    }
    return;
  }
  Add(ts, Shift());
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
  if (r == 0 && ts && (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE)) Move(ts);
  return r;
}

int gettimeofday(struct timeval* restrict tv, void* restrict tz) {
  static __typeof__(&gettimeofday) next;
  if (!next) next = NEXT(gettimeofday);
  int r = next(tv, tz);
  if (r == 0 && tv) {
    struct timespec ts = {tv->tv_sec, (long)tv->tv_usec * 1000};
    Move(&ts);
    tv->tv_sec = ts.tv_sec;
    tv->tv_usec = ts.tv_nsec / 1000;
  }
  return r;
}

/* The versioned symbol: the unversioned name may bind to the old, smaller condition variable. */
int pthread_cond_timedwait(pthread_cond_t* restrict cond, pthread_mutex_t* restrict mutex,
                           const struct timespec* restrict abstime) {
  typedef int (*Wait)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
  static Wait next;
  static int movesWaits = -1;
  if (!next) next = (Wait)dlvsym(RTLD_NEXT, "pthread_cond_timedwait", "GLIBC_2.3.2");
  if (movesWaits < 0) {
    const char* mode = getenv("RAVELTO_TEST_CLOCK_WAITS");
    movesWaits = mode && strcmp(mode, "wall") == 0;
  }
  if (!movesWaits || !abstime) return next(cond, mutex, abstime);
  struct timespec moved = *abstime;
  Add(&moved, -Shift());
  if (moved.tv_sec < 0) moved.tv_sec = 0, moved.tv_nsec = 0;
  return next(cond, mutex, &moved);
}

time_t time(time_t* out) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  if (out) *out = ts.tv_sec;
  return ts.tv_sec;
}
