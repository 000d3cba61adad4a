// The stages of YMD_LoadMeshes (posing, skinning, merging) and the working
// storage one call shares between them. Internal to ymdlib; the benchmark
// compiles the library's sources to time the stages one by one.
#pragma once

#include <cstdint>

#include "ymd_internal.h"

typedef float YMD_BoneMatrix[12];
typedef float YMD_Vec3[3];

// Working storage of one YMD_LoadMeshes call, allocated once per call
// through the installed allocation function.
struct ymd_MeshWork {
  float* adjustments;                   // YMD_MAX_CONTROLLERS
  YMD_BoneMatrix* bones;                // YMD_MAX_BONES
  YMD_Vec3* streams[YMD_STREAM_COUNT];  // YMD_MAX_STREAM_ENTRIES each, by YMD_StreamKind
  YMD_LoadedVertex* vertices;           // vertexCapacity
  int32_t vertexCapacity;
  uint32_t* indices;  // indexCapacity
  int32_t indexCapacity;
  YMD_LoadedMesh* meshes;  // YMD_MAX_LOADED_MESHES output meshes made so far
  int32_t meshCount;
};

// Allocates every buffer of `work` (on failure the ones already taken stay
// in `work` for ymd_ReleaseMeshWork). Reports the failure itself.
bool ymd_AllocMeshWork(ymd_MeshWork& work);
// Releases the working buffers and the output meshes still held; harmless
// on a partly allocated or already released `work`.
void ymd_ReleaseMeshWork(ymd_MeshWork& work);

// Poses frame 0 of `sequence` (sequence 0 when out of range) with every
// controller at its neutral setting into one model-space matrix per bone.
// `adjustments` holds one float per bone-controller record.
void ymd_PoseFirstFrame(const void* image, int sequence, float* adjustments, YMD_BoneMatrix* bones);

// Skins the four vertex streams of `submodel` with the posed `bones` into
// `streams` (by YMD_StreamKind).
void ymd_SkinSubmodel(const void* image, const YMD_Submodel& submodel, const YMD_BoneMatrix* bones,
                      YMD_Vec3* const streams[YMD_STREAM_COUNT]);

// Turns each mesh of `submodel` into working vertices and indices from the
// skinned `work.streams`, textured through skin row `row`, and merges it
// into the output meshes.
bool ymd_ExtractMeshes(ymd_MeshWork& work, const void* image, int32_t row,
                       const YMD_Submodel& submodel);

// Makes sure `work.vertices` holds `vertexCount` vertices and
// `work.indices` `indexCount` indices; a buffer too small is replaced by one
// of exactly the size needed (its old contents are not kept).
bool ymd_ReserveMeshBuffers(ymd_MeshWork& work, int32_t vertexCount, int32_t indexCount);

// Adds the first `vertexCount` working vertices and `indexCount` working
// indices as a mesh textured `name` to the output meshes: appended as a new
// mesh, or, when an output mesh's name matches ignoring case, appended to
// that mesh with its indices moved past the vertices already there.
bool ymd_MergeMesh(ymd_MeshWork& work, const char* name, int32_t vertexCount, int32_t indexCount);

// Reports a failure of YMD_LoadMeshes through the exception switch.
bool ymd_LoadMeshesFail(int line, const char* format, ...) __attribute__((format(printf, 2, 3)));

// count x elementSize bytes from the installed allocation function; null
// when `count` is 0 or less, when the product does not fit size_t, or when
// the allocator refuses.
void* ymd_AllocArray(int64_t count, size_t elementSize);
// Reports a refused ymd_AllocArray ("Memory allocation failure on %ld bytes").
bool ymd_AllocFailed(int line, int64_t count, size_t elementSize);
