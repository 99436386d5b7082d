/*
 * On glibc this trims the heap with malloc_trim; with another C library it does nothing.
 */
#include "util/memory.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace pos {

void ReturnFreeMemory() {
#if defined(__GLIBC__)
  static std::mutex trimming;
  std::unique_lock lock(trimming, std::try_to_lock);
  if (!lock.owns_lock()) return;
  malloc_trim(0);
#endif
}

}  // namespace pos
