#include "LargeTextMemory.h"

#include <cstdlib> // tells whether this is the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace LargeTextMemory {

void keepLargeBlocks()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

void returnFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace LargeTextMemory
