/*
 * Tunes glibc's malloc through mallopt and malloc_trim; with another C library only the freeKept
 * bookkeeping remains.
 */
#include "LargeTextMemory.h"

#include <algorithm>
#include <cstdlib> // tells whether this is the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace LargeTextMemory {

namespace {

constexpr qint64 baseFreeKept = qint64(64) << 20;
constexpr qint64 mostFreeKept = qint64(1) << 30;
qint64 freeKept = baseFreeKept;

void setFreeKept(qint64 bytes)
{
    freeKept = bytes;
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, int(bytes));
#endif
}

} // namespace

void keepLargeBlocks()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
#endif
    setFreeKept(baseFreeKept);
}

void keepRoomForLine(qsizetype length)
{
    const qint64 wanted = std::min(mostFreeKept, qint64(length) * 48);
    // The threshold only rises here: 2,000,000 characters want 96,000,000 bytes, more than the
    // base of 67,108,864, while 1,000,000 want 48,000,000 and change nothing.
    if (wanted > freeKept)
        setFreeKept(wanted);
}

void returnFreeMemory()
{
    setFreeKept(baseFreeKept);
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace LargeTextMemory
