#pragma once

#include <QtGlobal>

// How the process's allocator treats the large blocks that long lines need. Laying out a line
// allocates and frees arrays of some 30 bytes per character on every change to it; with the
// allocator's defaults, each array of a line of a million characters is fresh memory from the
// system, zeroed page by page, on every keystroke. Kept in the heap for reuse instead, such a
// keystroke costs about a quarter less.
namespace LargeTextMemory {
// Serves blocks of up to 256 MB from the heap and keeps up to 64 MB of freed heap memory for
// reuse. Once, early in main().
void keepLargeBlocks();
// A line of `length` characters is being laid out: keep enough freed heap memory for the next
// layout of it (about 48 bytes a character, at most 1 GB), where that is more than is kept now.
void keepRoomForLine(qsizetype length);
// Gives the freed heap memory back to the system, as when a window with a large text closed,
// and keeps no more than 64 MB from then on, until a long line asks for more again.
void returnFreeMemory();
}
