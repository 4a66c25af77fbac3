#pragma once

#include <cstddef>
#include <cstdint>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

constexpr std::size_t HugePageBytes = std::size_t(2) << 20;

// Asks for the whole pages of 2 MiB within [data, data + size) to be huge pages, where the system
// knows them: a large buffer then faults in with a fraction of the page faults.
inline void adviseHugePages([[maybe_unused]] void *data, [[maybe_unused]] std::size_t size)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t huge = HugePageBytes;
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(huge - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#endif
}
