// physlib: the engine's physics API, reached through a table of entry points
// that InitializeEx fills.
//
// NOTE: the engine's table is 15 32-bit words on 32-bit x86. Here each word
// is pointer-sized, so the table is 15 x 8 = 120 bytes on x86_64; the caller
// still zeroes it and stores its size in bytes in word 0.
#pragma once

#include <cstdint>

#include "yexport.h"

// Serialised collision block (all little-endian, no padding):
//   16-byte header: magic "YPHY", uint32 version 1, uint32 face count
//     (at most PHYS_MAX_FACES), uint32 total vertex count (at most
//     PHYS_MAX_VERTICES);
//   per face: uint32 vertex count (PHYS_MIN_FACE_VERTICES to
//     PHYS_MAX_FACE_VERTICES), then that many x, y, z float triples
//     (finite, physics units);
//   end marker: the 4 bytes "YEND".
// The create entry pulls it through the read callback in that order: the
// header, then per face its count and its vertices, then the end marker.
// Anything malformed gives a null handle; an exception thrown by the read
// callback passes through the create call and leaks nothing.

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
  PHYS_MIN_FACE_VERTICES = 3,
  PHYS_MAX_FACE_VERTICES = 64,
  PHYS_MAX_FACES = 65536,
  PHYS_MAX_VERTICES = 1 << 20,
};

// Table words. Word 1 (shutdown) releases every collision still alive.
// Word 13 ignores handles it did not hand out or already released. Word 14
// calls `callback` once per face in stored order; a null `matrix` means the
// stored coordinates, otherwise `matrix` is a bone-style 3 x 4 row-major
// transform (translation in elements 3, 7, 11) applied to every vertex.
// Single-threaded, like the rest of the toolset.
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
