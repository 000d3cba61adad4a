// sysbase: the engine's memory, clock and current-directory services.
#pragma once

#include <cstddef>
#include <cstdint>

#include "yexport.h"

Y_EXTERN_C {
// Returns `size` bytes, or null when they cannot be had. `tag` labels the
// purpose (2, 16, 18, 34, 50 in this toolset) and changes nothing else; the
// block's contents are unspecified.
Y_EXPORT void* Plat_Alloc(size_t size, int tag);
// Releases a block from Plat_Alloc; null is ignored.
Y_EXPORT void Plat_Free(void* pointer);
// Milliseconds on a monotonic clock; only moves forward within one run.
Y_EXPORT int32_t Plat_Milliseconds();
// Writes the current directory, terminated, into `buffer` (at most `size`
// bytes including the terminator). Returns `buffer`, or null with buffer set
// to "" when the directory does not fit or cannot be read.
Y_EXPORT char* Plat_getcwd(char* buffer, int size);
}
