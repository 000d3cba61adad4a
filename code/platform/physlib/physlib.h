// physlib: the engine's physics API, reached through a table of entry points
// that InitializeEx fills.
//
// NOTE: the engine's table is 15 32-bit words on 32-bit x86. Here each word
// is pointer-sized, so the table is 15 x 8 = 120 bytes on x86_64; the caller
// still zeroes it and stores its size in bytes in word 0.
#pragma once

#include <cstdint>

#include "yexport.h"

// Pulls `byteCount` serialised bytes into `destination`.
typedef void (*PhysReadFunc)(void* userData, void* destination, int byteCount);
// One face: `vertexCount` x, y, z triples in physics units.
typedef void (*PhysPolygonFunc)(void* userData, int vertexCount, const float* xyz);

typedef void (*PhysShutdownFunc)();
typedef void* (*PhysCreateCollisionFunc)(PhysReadFunc read, void* userData);
typedef void (*PhysReleaseCollisionFunc)(void* handle);
typedef void (*PhysVisitPolygonsFunc)(void* handle, const float* matrix, PhysPolygonFunc callback,
                                      void* userData);

enum {
  PHYS_TABLE_WORDS = 15,
  PHYS_WORD_SHUTDOWN = 1,
  PHYS_WORD_CREATE_COLLISION = 12,
  PHYS_WORD_RELEASE_COLLISION = 13,
  PHYS_WORD_VISIT_POLYGONS = 14,
};

Y_EXTERN_C {
// `table` holds PHYS_TABLE_WORDS words, zeroed, with its size in bytes in
// word 0. Returns non-zero on success, 0 when word 0 is not that size.
Y_EXPORT int InitializeEx(uintptr_t* table);

// Writes the serialised form of a polygon soup: `faceCount` faces, face f
// having vertexCounts[f] (3 to 64) vertices taken in order from `xyz`
// (physics units). Returns the byte count of the block; writes it to `out`
// only when `capacity` is at least that. Returns -1 for bad arguments.
Y_EXPORT int Phys_SerializePolygons(int faceCount, const int* vertexCounts, const float* xyz,
                                    uint8_t* out, int capacity);
}
