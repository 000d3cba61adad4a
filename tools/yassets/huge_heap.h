// Page faults are much of what a short process costs (more so under
// virtualization): the heap's first touch of each small page is one.
#pragma once

#include <cstddef>

// Grows the heap once by `bytes` and asks for that part to be backed by
// transparent huge pages where the system gives them on request, so that
// a few large faults replace thousands of small ones. Only a hint: without
// huge pages (or outside glibc) nothing changes.
void ReserveHeapOnHugePages(size_t bytes);
