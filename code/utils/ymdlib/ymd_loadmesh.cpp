// YMD_LoadMeshes and YMD_FreeMeshes: a processed model posed at the first
// frame of a sequence, skinned, and merged into one static mesh per texture.
// Posing, skinning and merging live in ymd_loadmesh_pose/_skin/_merge.cpp.
#define Y_SOURCE_FILE "code/utils/ymdlib/ymd_loadmesh"

#include "ymd_loadmesh.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>

namespace {

// The lines these two failures are known by.
constexpr int kNotProcessedLine = 601;
constexpr int kEmptyModelLine = 609;

// Only a starting size: a mesh with more vertices makes ymd_ReserveMeshBuffers swap in a larger
// buffer.
constexpr int32_t kInitialVertexCapacity = YMD_MAX_STREAM_ENTRIES;

// Releases the working storage of one call on every way out, a thrown
// YException included.
class MeshWorkScope {
 public:
  // Zeroing comes before the first allocation, so a release after a partial ymd_AllocMeshWork
  // finds null pointers and a mesh count of 0 instead of garbage.
  explicit MeshWorkScope(ymd_MeshWork& work) : work_(work) { memset(&work_, 0, sizeof work_); }
  ~MeshWorkScope() { ymd_ReleaseMeshWork(work_); }
  MeshWorkScope(const MeshWorkScope&) = delete;
  MeshWorkScope& operator=(const MeshWorkScope&) = delete;

 private:
  ymd_MeshWork& work_;
};

// A count of 0 or less fails like a refused allocation. On failure `buffer` is already null when
// the report throws or returns false.
template <typename T>
bool AllocBuffer(T*& buffer, int64_t count) {
  buffer = static_cast<T*>(ymd_AllocArray(count, sizeof(T)));
  return buffer || ymd_AllocFailed(__LINE__, count, sizeof(T));
}

// A buffer too small for `needed` elements is replaced by one of exactly
// that many; its old contents are not kept.
template <typename T>
bool ReserveBuffer(T*& buffer, int32_t& capacity, int32_t needed) {
  if (needed <= capacity) return true;
  ymd_Free(buffer);
  // The capacity drops to 0 before the new allocation, and AllocBuffer overwrites the freed
  // pointer before it can report a failure. A throw here therefore leaves a null buffer of
  // capacity 0, which ymd_ReleaseMeshWork can release without freeing the old block twice.
  capacity = 0;
  if (!AllocBuffer(buffer, needed)) return false;
  capacity = needed;
  return true;
}

// Level n is the number of leading entries whose distance is at most
// `lodDistance`; the scan stops at the first larger one.
int32_t ChooseLevelSubmodel(const void* image, const YMD_LodSet& lodSet, float lodDistance) {
  int32_t n = 0;
  // With distances 10, 20, 30 and a `lodDistance` of 20, n stops at 2 and entry 1 is used; at 5, n
  // stays 0 and the set's own submodel is used. An entry stored behind a larger distance is not
  // reached.
  while (n < lodSet.lodCount &&
         ymd_Record<YMD_LodEntry>(image, lodSet.lodOffset, n)->distance <= lodDistance)
    ++n;
  if (n == 0) return lodSet.submodel;
  return ymd_Record<YMD_LodEntry>(image, lodSet.lodOffset, n - 1)->submodel;
}

// A skin number outside the table falls back to row 0, which exists because a model has at least
// one skin family.
int32_t ChooseSkinRow(const YMD_Header& header, int skin) {
  return (skin > 0 && skin < header.skinFamilyCount) ? skin : 0;
}

// The texture name of a mesh in skin row `row`. A name may fill its whole
// 64-byte field without a terminator; `name` has room for one more.
void MeshTextureName(const void* image, const YMD_Header& header, int32_t row, const YMD_Mesh& mesh,
                     char (&name)[sizeof(YMD_Texture::name) + 1]) {
  // The table is stored row by row: with 5 entries per row, row 2 and skinRef 3 give entry 13.
  int32_t entry = row * header.skinRefCount + mesh.skinRef;
  int16_t texture = ymd_Record<YMD_Int16>(image, header.skinOffset, entry)->value;
  const char* stored = ymd_Record<YMD_Texture>(image, header.textureOffset, texture)->name;
  size_t length = strnlen(stored, sizeof(YMD_Texture::name));
  memcpy(name, stored, length);
  name[length] = '\0';
}

// Each vertex picks its four vectors by separate indices, so one skinned position can serve
// several vertices with different normals or texture coordinates. The streams must already hold
// the submodel that owns `mesh`.
void GatherVertices(const void* image, const YMD_Mesh& mesh,
                    const YMD_Vec3* const streams[YMD_STREAM_COUNT], YMD_LoadedVertex* out) {
  for (int32_t i = 0; i < mesh.vertexCount; ++i) {
    const YMD_VertexRef& ref = *ymd_Record<YMD_VertexRef>(image, mesh.vertexOffset, i);
    YMD_LoadedVertex& vertex = out[i];
    memcpy(vertex.position, streams[YMD_STREAM_POSITION][ref.position], sizeof(YMD_Vec3));
    memcpy(vertex.tangent, streams[YMD_STREAM_TANGENT][ref.tangent], sizeof(YMD_Vec3));
    memcpy(vertex.binormal, streams[YMD_STREAM_BINORMAL][ref.binormal], sizeof(YMD_Vec3));
    memcpy(vertex.normal, streams[YMD_STREAM_NORMAL][ref.normal], sizeof(YMD_Vec3));
    vertex.s = ref.s;
    vertex.t = ref.t;
  }
}

// Indices are widened to 32 bits but still count from this mesh's first vertex; ymd_MergeMesh
// moves them when it appends to an existing mesh.
void GatherIndices(const void* image, const YMD_Mesh& mesh, uint32_t* out) {
  const int32_t indexCount = 3 * mesh.triangleCount;
  for (int32_t i = 0; i < indexCount; ++i)
    out[i] = ymd_Record<YMD_UInt16>(image, mesh.indexOffset, i)->value;
}

bool LoadMesh(ymd_MeshWork& work, const void* image, const YMD_Header& header, int32_t row,
              const YMD_Mesh& mesh) {
  const int32_t indexCount = 3 * mesh.triangleCount;
  // Reserving may replace both buffers and drop their contents, so it has to come before the
  // gathering. Nothing is lost, since the previous mesh has already been merged.
  if (!ymd_ReserveMeshBuffers(work, mesh.vertexCount, indexCount)) return false;
  char name[sizeof(YMD_Texture::name) + 1];
  MeshTextureName(image, header, row, mesh, name);
  GatherVertices(image, mesh, work.streams, work.vertices);
  GatherIndices(image, mesh, work.indices);
  return ymd_MergeMesh(work, name, mesh.vertexCount, indexCount);
}

bool LoadSubmodel(ymd_MeshWork& work, const void* image, int32_t row,
                  const YMD_Submodel& submodel) {
  if (submodel.positionCount == 0 || submodel.meshCount == 0) return true;
  // Every submodel is skinned into the same streams, so its meshes must be extracted before the
  // next submodel is skinned.
  ymd_SkinSubmodel(image, submodel, work.bones, work.streams);
  return ymd_ExtractMeshes(work, image, row, submodel);
}

bool LoadBodyParts(ymd_MeshWork& work, const void* image, const YMD_Header& header,
                   float lodDistance, int body, int skin) {
  const int32_t row = ChooseSkinRow(header, skin);
  for (int32_t p = 0; p < header.bodyPartCount; ++p) {
    const YMD_BodyPart& part = *ymd_Record<YMD_BodyPart>(image, header.bodyPartOffset, p);
    // One body number selects a model in every part. For body 5, a part with base 1 and 2 models
    // takes 5 % 2 = entry 1, and a part with base 2 and 3 models takes (5 / 2) % 3 = entry 2.
    int32_t lodSetOffset = ymd_ChooseModel(image, part, body);
    if (lodSetOffset < 0) continue;
    const YMD_LodSet& lodSet = *ymd_Record<YMD_LodSet>(image, lodSetOffset);
    int32_t submodel = ChooseLevelSubmodel(image, lodSet, lodDistance);
    if (!LoadSubmodel(work, image, row, *ymd_Record<YMD_Submodel>(image, submodel))) return false;
  }
  return true;
}

// Moves the output meshes into one array that belongs to the caller.
bool HandOverMeshes(ymd_MeshWork& work, YMD_LoadedMesh** meshes, int* meshCount) {
  YMD_LoadedMesh* result;
  if (!AllocBuffer(result, work.meshCount)) return false;
  // Only the mesh records are copied; the vertex and index arrays they point to change owner
  // without being copied.
  memcpy(result, work.meshes, work.meshCount * sizeof(YMD_LoadedMesh));
  *meshes = result;
  *meshCount = work.meshCount;
  // With the count at 0, ymd_ReleaseMeshWork frees the working array of records but leaves alone
  // the vertex and index arrays the caller now owns.
  work.meshCount = 0;
  return true;
}

}  // namespace

void* ymd_AllocArray(int64_t count, size_t elementSize) {
  // Dividing SIZE_MAX avoids a product that could wrap: with a 32-bit size_t and 12-byte elements,
  // counts above 357913941 are refused.
  if (count <= 0 || uint64_t(count) > SIZE_MAX / elementSize) return nullptr;
  return ymd_Alloc(size_t(count) * elementSize);
}

bool ymd_AllocFailed(int line, int64_t count, size_t elementSize) {
  return ymd_LoadMeshesFail(line, "Memory allocation failure on %ld bytes",
                            long(count * int64_t(elementSize)));
}

// The arguments travel as a va_list because a variadic function cannot pass its own `...` on.
// Callers can return the result directly, as it is false whenever the call returns.
bool ymd_LoadMeshesFail(int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  bool result = ymd_FailV(Y_SOURCE_FILE, line, "YMD_LoadMeshes", format, args);
  va_end(args);
  return result;
}

bool ymd_AllocMeshWork(ymd_MeshWork& work) {
  if (!AllocBuffer(work.adjustments, YMD_MAX_CONTROLLERS)) return false;
  if (!AllocBuffer(work.bones, YMD_MAX_BONES)) return false;
  for (YMD_Vec3*& stream : work.streams)
    if (!AllocBuffer(stream, YMD_MAX_STREAM_ENTRIES)) return false;
  if (!AllocBuffer(work.vertices, kInitialVertexCapacity)) return false;
  // Capacities are recorded only once their buffer exists, so they never promise room that was not
  // allocated.
  work.vertexCapacity = kInitialVertexCapacity;
  if (!AllocBuffer(work.indices, YMD_MAX_MESH_INDICES)) return false;
  work.indexCapacity = YMD_MAX_MESH_INDICES;
  if (!AllocBuffer(work.meshes, YMD_MAX_LOADED_MESHES)) return false;
  work.meshCount = 0;
  return true;
}

void ymd_ReleaseMeshWork(ymd_MeshWork& work) {
  // This frees the arrays of the first `meshCount` output meshes and then the record array itself,
  // so `meshes` needs no separate ymd_Free.
  YMD_FreeMeshes(work.meshes, work.meshCount);
  ymd_Free(work.indices);
  ymd_Free(work.vertices);
  for (YMD_Vec3* stream : work.streams) ymd_Free(stream);
  ymd_Free(work.bones);
  ymd_Free(work.adjustments);
  memset(&work, 0, sizeof work);
}

// Stops at the first mesh that fails; those merged before it stay in `work` and are released with
// it.
bool ymd_ExtractMeshes(ymd_MeshWork& work, const void* image, int32_t row,
                       const YMD_Submodel& submodel) {
  const YMD_Header& header = *ymd_Record<YMD_Header>(image, 0);
  for (int32_t m = 0; m < submodel.meshCount; ++m) {
    if (!LoadMesh(work, image, header, row, *ymd_Record<YMD_Mesh>(image, submodel.meshOffset, m)))
      return false;
  }
  return true;
}

bool ymd_ReserveMeshBuffers(ymd_MeshWork& work, int32_t vertexCount, int32_t indexCount) {
  return ReserveBuffer(work.vertices, work.vertexCapacity, vertexCount) &&
         ReserveBuffer(work.indices, work.indexCapacity, indexCount);
}

bool YMD_LoadMeshes(const void* buffer, float lodDistance, int body, int skin, int sequence,
                    float boundsMin[3], float boundsMax[3], YMD_LoadedMesh** meshes,
                    int* meshCount) {
  *meshes = nullptr;
  *meshCount = 0;
  ymd_MeshWork work;
  // Declared after `work` so that it is destroyed first, and before any allocation so that each
  // return or throw below releases the buffers.
  MeshWorkScope scope(work);
  if (!ymd_AllocMeshWork(work)) return false;

  // The null test must come first, because ymd_IsProcessed reads the buffer straight away.
  if (!buffer || !ymd_IsProcessed(buffer))
    return ymd_LoadMeshesFail(kNotProcessedLine, "YMD buffer was not processed");
  const YMD_Header& header = *ymd_Record<YMD_Header>(buffer, 0);
  if (header.bodyPartCount < 1) return ymd_LoadMeshesFail(kEmptyModelLine, "YMD model is empty");

  // The bounds are the header's, not the sequence's, and stay written even if loading fails later
  // or yields no mesh.
  memcpy(boundsMin, header.boundsMin, sizeof header.boundsMin);
  memcpy(boundsMax, header.boundsMax, sizeof header.boundsMax);
  // Posing runs once, before any skinning, and its matrices serve every body part.
  ymd_PoseFirstFrame(buffer, sequence, work.adjustments, work.bones);
  if (!LoadBodyParts(work, buffer, header, lodDistance, body, skin)) return false;

  // No mesh at all is an answer, not a failure.
  if (work.meshCount == 0) return false;
  return HandOverMeshes(work, meshes, meshCount);
}

// `count` must be the number delivered with the array, since it decides how many records have
// their arrays freed before the array itself goes.
void YMD_FreeMeshes(YMD_LoadedMesh* meshes, int count) {
  if (!meshes) return;
  for (int i = 0; i < count; ++i) {
    ymd_Free(meshes[i].vertices);
    ymd_Free(meshes[i].indices);
  }
  ymd_Free(meshes);
}
