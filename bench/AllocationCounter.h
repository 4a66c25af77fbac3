#pragma once

#include <cstdint>

// Counts the heap bytes of the whole process (malloc and everything built on it: operator new,
// Qt's containers) while a measurement is open. Only one measurement at a time.
namespace AllocationCounter {

// False when the build cannot count (sanitizers bring their own allocator).
bool available();

// Starts counting from zero.
void begin();
// Stops counting; returns the highest number of bytes that were held at once since begin(),
// counting only blocks allocated since then.
std::int64_t end();

} // namespace AllocationCounter
