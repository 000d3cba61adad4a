// Merging for YMD_LoadMeshes: one output mesh per texture name, names
// compared ignoring case, later meshes appended to earlier ones.
#define Y_SOURCE_FILE "code/utils/ymdlib/ymd_loadmesh"

#include <climits>
#include <cstring>

#include "ymd_loadmesh.h"

namespace {

// Moves the vertices and indices waiting in the work buffers into the output list. ymd_MergeMesh
// looks the name up, then either adds an entry or grows the one it found. Both paths allocate
// complete new arrays before they change the list, so a failed call leaves the existing entries
// and meshCount as they were.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool SameNameIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (AsciiLower(*a) != AsciiLower(*b)) return false;
    // The characters already matched, so a zero in a is also a zero in b, and neither string is
    // read past its end.
    if (*a == '\0') return true;
  }
}

YMD_LoadedMesh* FindMesh(ymd_MeshWork& work, const char* name) {
  for (int32_t i = 0; i < work.meshCount; ++i)
    if (SameNameIgnoringCase(work.meshes[i].name, name)) return &work.meshes[i];
  return nullptr;
}

// The two arrays of one output mesh, allocated together: on failure neither
// is kept, so a throwing report leaks nothing.
struct MeshArrays {
  YMD_LoadedVertex* vertices = nullptr;
  uint32_t* indices = nullptr;
};

bool AllocMeshArrays(int32_t vertexCount, int32_t indexCount, MeshArrays& arrays) {
  arrays.vertices =
      static_cast<YMD_LoadedVertex*>(ymd_AllocArray(vertexCount, sizeof(YMD_LoadedVertex)));
  // A null result counts as a failure only when records were asked for; an empty array may be
  // null.
  if (vertexCount > 0 && !arrays.vertices)
    return ymd_AllocFailed(__LINE__, vertexCount, sizeof(YMD_LoadedVertex));
  arrays.indices = static_cast<uint32_t*>(ymd_AllocArray(indexCount, sizeof(uint32_t)));
  if (indexCount > 0 && !arrays.indices) {
    ymd_Free(arrays.vertices);
    arrays.vertices = nullptr;
    return ymd_AllocFailed(__LINE__, indexCount, sizeof(uint32_t));
  }
  return true;
}

bool AppendNewMesh(ymd_MeshWork& work, const char* name, int32_t vertexCount, int32_t indexCount) {
  // Tested before anything is allocated, so a report that throws has nothing to release.
  if (work.meshCount == YMD_MAX_LOADED_MESHES)
    return ymd_LoadMeshesFail(__LINE__, "YMD model uses more than %d texture names",
                              YMD_MAX_LOADED_MESHES);
  MeshArrays arrays;
  if (!AllocMeshArrays(vertexCount, indexCount, arrays)) return false;
  // With a count of zero the pointer may be null, which memcpy must not be given even for zero
  // bytes.
  if (vertexCount > 0)
    memcpy(arrays.vertices, work.vertices, vertexCount * sizeof(YMD_LoadedVertex));
  if (indexCount > 0) memcpy(arrays.indices, work.indices, indexCount * sizeof(uint32_t));

  YMD_LoadedMesh& mesh = work.meshes[work.meshCount++];
  memset(&mesh, 0, sizeof mesh);
  // strncpy writes no terminator when the name fills the limit. The last byte, zeroed by the
  // memset, ends a name that had to be cut.
  strncpy(mesh.name, name, sizeof mesh.name - 1);
  mesh.vertexCount = vertexCount;
  mesh.vertices = arrays.vertices;
  mesh.indexCount = indexCount;
  mesh.indices = arrays.indices;
  return true;
}

// The merged mesh keeps the earlier name as spelled; the new indices count
// past the vertices that were already there.
bool AppendToMesh(ymd_MeshWork& work, YMD_LoadedMesh& mesh, int32_t vertexCount,
                  int32_t indexCount) {
  // Subtracting from the limit avoids the overflow that adding the counts could cause. With
  // 2147483000 vertices present, 647 more are accepted and 648 are refused.
  if (vertexCount > INT32_MAX - mesh.vertexCount || indexCount > INT32_MAX - mesh.indexCount)
    return ymd_LoadMeshesFail(__LINE__, "Merged mesh \"%s\" is too large", mesh.name);
  const int32_t oldVertices = mesh.vertexCount, oldIndices = mesh.indexCount;
  MeshArrays arrays;
  if (!AllocMeshArrays(oldVertices + vertexCount, oldIndices + indexCount, arrays)) return false;

  if (oldVertices > 0)
    memcpy(arrays.vertices, mesh.vertices, oldVertices * sizeof(YMD_LoadedVertex));
  if (vertexCount > 0)
    memcpy(arrays.vertices + oldVertices, work.vertices, vertexCount * sizeof(YMD_LoadedVertex));
  if (oldIndices > 0) memcpy(arrays.indices, mesh.indices, oldIndices * sizeof(uint32_t));
  // With 100 vertices already in the mesh, a new index 5 is stored as 105.
  for (int32_t i = 0; i < indexCount; ++i)
    arrays.indices[oldIndices + i] = work.indices[i] + uint32_t(oldVertices);

  // The old arrays can go only now, since the copies above read from them.
  ymd_Free(mesh.vertices);
  ymd_Free(mesh.indices);
  mesh.vertexCount = oldVertices + vertexCount;
  mesh.vertices = arrays.vertices;
  mesh.indexCount = oldIndices + indexCount;
  mesh.indices = arrays.indices;
  return true;
}

}  // namespace

bool ymd_MergeMesh(ymd_MeshWork& work, const char* name, int32_t vertexCount, int32_t indexCount) {
  if (YMD_LoadedMesh* match = FindMesh(work, name))
    return AppendToMesh(work, *match, vertexCount, indexCount);
  return AppendNewMesh(work, name, vertexCount, indexCount);
}
