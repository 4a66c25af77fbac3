#include "AllocationCounter.h"

// Replaces the C allocation functions for the whole process and forwards them to the C library's
// own. Sizes are taken from malloc_usable_size, so a block freed is subtracted with exactly the
// size that was added for it. Qt allocates its strings with malloc, not operator new, so counting
// at this level is what sees them.

#if defined(__SANITIZE_ADDRESS__)
#define LARKSPUR_NO_ALLOCATION_COUNTER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LARKSPUR_NO_ALLOCATION_COUNTER 1
#endif
#endif

#if !defined(LARKSPUR_NO_ALLOCATION_COUNTER) && defined(__GLIBC__)

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *__libc_memalign(std::size_t, std::size_t);
void *__libc_valloc(std::size_t);
void *__libc_pvalloc(std::size_t);
void __libc_free(void *);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<std::int64_t> current{0};
std::atomic<std::int64_t> peak{0};

void added(void *p)
{
    if (!p || !counting.load(std::memory_order_relaxed))
        return;
    const std::int64_t now = current.fetch_add(std::int64_t(malloc_usable_size(p)), std::memory_order_relaxed)
        + std::int64_t(malloc_usable_size(p));
    std::int64_t seen = peak.load(std::memory_order_relaxed);
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) { }
}

void removed(void *p)
{
    if (p && counting.load(std::memory_order_relaxed))
        current.fetch_sub(std::int64_t(malloc_usable_size(p)), std::memory_order_relaxed);
}

} // namespace

extern "C" {

void *malloc(std::size_t size)
{
    void *p = __libc_malloc(size);
    added(p);
    return p;
}

void *calloc(std::size_t count, std::size_t size)
{
    void *p = __libc_calloc(count, size);
    added(p);
    return p;
}

void *realloc(void *old, std::size_t size)
{
    if (!old)
        return malloc(size);
    removed(old);
    void *p = __libc_realloc(old, size);
    if (p)
        added(p);
    else if (size != 0)
        added(old); // failed: the old block is still there
    return p;
}

void free(void *p)
{
    removed(p);
    __libc_free(p);
}

void *memalign(std::size_t alignment, std::size_t size)
{
    void *p = __libc_memalign(alignment, size);
    added(p);
    return p;
}

void *aligned_alloc(std::size_t alignment, std::size_t size)
{
    return memalign(alignment, size);
}

int posix_memalign(void **result, std::size_t alignment, std::size_t size)
{
    if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void *p = memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *result = p;
    return 0;
}

void *valloc(std::size_t size)
{
    void *p = __libc_valloc(size);
    added(p);
    return p;
}

void *pvalloc(std::size_t size)
{
    void *p = __libc_pvalloc(size);
    added(p);
    return p;
}

} // extern "C"

namespace AllocationCounter {

bool available()
{
    return true;
}

void begin()
{
    current.store(0, std::memory_order_relaxed);
    peak.store(0, std::memory_order_relaxed);
    counting.store(true, std::memory_order_seq_cst);
}

std::int64_t end()
{
    counting.store(false, std::memory_order_seq_cst);
    return peak.load(std::memory_order_relaxed);
}

} // namespace AllocationCounter

#else

namespace AllocationCounter {
bool available()
{
    return false;
}
void begin()
{ }
std::int64_t end()
{
    return 0;
}
} // namespace AllocationCounter

#endif
