// ymdlib: checks and unscrambles .ymd model images in place, poses a model
// at the first frame of a sequence into merged static meshes, and reports
// the distances at which a model's levels of detail switch. Valid C99 and C++.
//
// Every failing call either throws YException (the exception switch, on at
// load) or, with the switch off, returns 0 after releasing what it took.
// Calls are made from one thread at a time; the allocation functions and the
// switch are library-wide.
#pragma once

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "yexport.h"
#include "ymd_format.h"

typedef void* (*YMD_AllocFunc)(size_t size);
typedef void (*YMD_FreeFunc)(void* pointer);

// The following two records are a calling convention, not file records:
// natural alignment, not packed. With 32-bit pointers YMD_LoadedMesh is 276
// bytes (vertices at 264, indexCount at 268, indices at 272); with 64-bit
// pointers the pointer fields widen to 8 bytes and are aligned, so vertices
// sits at 264, indexCount at 272, indices at 280 and the record is 288 bytes.
typedef struct YMD_LoadedVertex {
  float position[3];
  float tangent[3];
  float binormal[3];
  float normal[3];
  float s;
  float t;
} YMD_LoadedVertex;

typedef struct YMD_LoadedMesh {
  char name[260];  // texture name shared by every triangle, zero-terminated
  int32_t vertexCount;
  YMD_LoadedVertex* vertices;
  int32_t indexCount;  // three per triangle
  uint32_t* indices;   // into vertices
} YMD_LoadedMesh;

Y_STATIC_ASSERT(sizeof(YMD_LoadedVertex) == 56, "YMD_LoadedVertex is 14 floats");
Y_STATIC_ASSERT(offsetof(YMD_LoadedMesh, vertexCount) == 260, "YMD_LoadedMesh::vertexCount");
Y_STATIC_ASSERT(offsetof(YMD_LoadedMesh, vertices) == 264, "YMD_LoadedMesh::vertices");
Y_STATIC_ASSERT(offsetof(YMD_LoadedMesh, indexCount) == (sizeof(void*) == 8 ? 272 : 268),
                "YMD_LoadedMesh::indexCount");
Y_STATIC_ASSERT(offsetof(YMD_LoadedMesh, indices) == (sizeof(void*) == 8 ? 280 : 272),
                "YMD_LoadedMesh::indices");
Y_STATIC_ASSERT(sizeof(YMD_LoadedMesh) == (sizeof(void*) == 8 ? 288 : 276), "YMD_LoadedMesh size");

Y_EXTERN_C_BEGIN
// Installs the allocation functions used by YMD_LoadMeshes and
// YMD_FreeMeshes; a null function means the C library's malloc / free. Must
// be called before those two.
Y_EXPORT void YMD_Initialize(YMD_AllocFunc alloc, YMD_FreeFunc release);

// Sets the exception switch for every later call (on at load).
Y_EXPORT void YMD_EnableExceptions(bool enable);

// Checks and unscrambles a whole file image of `size` bytes in place. After
// unscrambling, every count, offset and index of the model is checked
// against the image and the format's limits; a model that fails is
// scrambled back, so the buffer is left as it was given. Allocates nothing.
// Fails with "Bad YMD header" (wrong magic, or fewer than 320 bytes),
// "Bad YMD version (%d should be %d)", "YMD alredy processed" (buffer
// unchanged), "Decryption failed" (buffer left unscrambled with its key) and
// "Bad YMD data (...)" naming the first fault found.
Y_EXPORT bool YMD_Process(void* buffer, int size);

// Poses `sequence` (sequence 0 when out of range) at its first frame,
// chooses each body part's model by `body` and its level by `lodDistance`,
// skins it with skin family `skin` (row 0 when out of range) and returns one
// mesh per distinct texture name (ignoring case). `buffer` must have been
// processed by YMD_Process. Stores null / 0 through `meshes` / `meshCount`
// first; returns false without a message when no mesh was produced. Fails
// with "YMD buffer was not processed" and "YMD model is empty". The result
// belongs to the caller and is released with YMD_FreeMeshes.
Y_EXPORT bool YMD_LoadMeshes(const void* buffer, float lodDistance, int body, int skin,
                             int sequence, float boundsMin[3], float boundsMax[3],
                             YMD_LoadedMesh** meshes, int* meshCount);

// Releases a result of YMD_LoadMeshes; nothing when `meshes` is null.
Y_EXPORT void YMD_FreeMeshes(YMD_LoadedMesh* meshes, int count);

// Returns the number of distinct LOD switch distances that `body` reaches,
// the leading 0 (full detail) included, and writes the first `maxCount` of
// them in increasing order to `distances` (which may be null: then it only
// counts). Distances closer than 0.001 count once. `buffer` must have been
// processed. Allocates nothing. Fails (0 with the switch off, after
// `distances` was cleared) with "YMD buffer was not processed" and "YMD
// model is empty"; more than 8191 distinct distances besides 0 fail with
// "lod cache overflow" while the switch is on and are dropped while it is
// off.
Y_EXPORT int YMD_GetLodInfo(const void* buffer, int body, float* distances, int maxCount);
Y_EXTERN_C_END
