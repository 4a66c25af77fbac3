#pragma once

// How the process's allocator treats the large blocks that long lines need. Laying out a line
// allocates and frees arrays of some 24 bytes per character on every change to it; with the
// allocator's defaults, each array of a line of a million characters is fresh memory from the
// system, zeroed page by page, on every keystroke. Kept in the heap for reuse instead, such a
// keystroke costs about a quarter less.
namespace LargeTextMemory {
// Serves blocks of up to 256 MB from the heap and keeps up to 64 MB of freed heap memory for
// reuse. Once, early in main().
void keepLargeBlocks();
// Gives the freed heap memory back to the system, as when a window with a large text closed.
void returnFreeMemory();
}
