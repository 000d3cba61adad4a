// physlib stand-in: collision objects are polygon soups rebuilt from a small
// serialised block (layout in physlib.h) pulled through the caller's read
// callback.
//
// Exceptions thrown by a read callback pass through the create call on
// purpose: the model viewer reports a short collision block that way. Every
// partly built object is owned by a unique_ptr until it is complete, so
// nothing leaks on that path.
#include "physlib.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the collision block is little-endian and copied as is");

namespace {

#pragma pack(push, 1)
struct PhysBlockHeader {
  char magic[4];  // "YPHY"
  uint32_t version;
  uint32_t faceCount;
  uint32_t vertexCount;  // sum of every face's vertex count
};
#pragma pack(pop)
static_assert(sizeof(PhysBlockHeader) == 16, "collision block header is 16 bytes");
static_assert(offsetof(PhysBlockHeader, faceCount) == 8, "faceCount at 8");

const char kMagic[4] = {'Y', 'P', 'H', 'Y'};
const char kEndMarker[4] = {'Y', 'E', 'N', 'D'};
constexpr uint32_t kVersion = 1;

// xyz holds three floats per vertex, all faces back to back; faceSizes gives the vertex count of
// each face in the same order, so a face is found by walking from the start.
struct PhysCollision {
  std::vector<uint32_t> faceSizes;
  std::vector<float> xyz;
};

// Every object handed out and not yet released; shutdown frees what is left.
std::unordered_set<PhysCollision*>& LiveCollisions() {
  static std::unordered_set<PhysCollision*> live;
  return live;
}

// With a count of 0 it returns true without touching the pointer, which lets
// Phys_SerializePolygons accept a null xyz for zero faces.
bool AllFinite(const float* values, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

// The upper limit also protects the fixed arrays in Deserialize and VisitPolygons, which have room
// for 64 * 3 = 192 floats.
bool ValidFaceSize(uint32_t vertices) {
  return vertices >= PHYS_MIN_FACE_VERTICES && vertices <= PHYS_MAX_FACE_VERTICES;
}

// The callback returns no status, so it can report a short block only by throwing. The cast to int
// cannot overflow: the largest request is one full face, 64 * 3 * 4 = 768 bytes.
void Pull(PhysReadFunc read, void* userData, void* destination, size_t byteCount) {
  read(userData, destination, static_cast<int>(byteCount));
}

// Reads the block in order: header, then each face's count and vertices,
// then the end marker. Returns null for any malformed block.
std::unique_ptr<PhysCollision> Deserialize(PhysReadFunc read, void* userData) {
  PhysBlockHeader header;
  Pull(read, userData, &header, sizeof header);
  if (memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.version != kVersion) {
    return nullptr;
  }
  // The order matters: faceCount is bounded before it is multiplied, because a count of 0x55555556
  // times 3 would wrap to 2 in 32 bits and pass. Two faces, for example, need a total of at least
  // 6 vertices.
  if (header.faceCount > PHYS_MAX_FACES || header.vertexCount > PHYS_MAX_VERTICES ||
      header.vertexCount < header.faceCount * PHYS_MIN_FACE_VERTICES) {
    return nullptr;
  }

  auto collision = std::make_unique<PhysCollision>();
  collision->faceSizes.reserve(header.faceCount);
  // Vertices the header promised and no face has used yet. A total of 7 with faces of 4 and 3 goes
  // 7, 3, 0.
  uint32_t verticesLeft = header.vertexCount;
  float face[PHYS_MAX_FACE_VERTICES * 3];
  for (uint32_t f = 0; f < header.faceCount; ++f) {
    uint32_t vertices;
    Pull(read, userData, &vertices, sizeof vertices);
    // Must come before the vertices are pulled, as they land in the fixed array. It also keeps the
    // subtraction below from going under zero.
    if (!ValidFaceSize(vertices) || vertices > verticesLeft) return nullptr;
    Pull(read, userData, face, vertices * 3 * sizeof(float));
    if (!AllFinite(face, vertices * 3)) return nullptr;
    collision->faceSizes.push_back(vertices);
    collision->xyz.insert(collision->xyz.end(), face, face + vertices * 3);
    verticesLeft -= vertices;
  }
  char endMarker[4];
  Pull(read, userData, endMarker, sizeof endMarker);
  // Leftover vertices mean the header total and the face counts disagree, so the block is refused
  // even if the end marker is right.
  if (verticesLeft != 0 || memcmp(endMarker, kEndMarker, sizeof kEndMarker) != 0) return nullptr;
  return collision;
}

void* CreateCollision(PhysReadFunc read, void* userData) {
  if (!read) return nullptr;
  std::unique_ptr<PhysCollision> collision = Deserialize(read, userData);
  if (!collision) return nullptr;
  // Registered while the unique_ptr still owns the object, so a throwing insert does not leak it.
  LiveCollisions().insert(collision.get());
  return collision.release();
}

void ReleaseCollision(void* handle) {
  // The handle serves only as a key for the lookup and is not dereferenced before the set confirms
  // it.
  auto* collision = static_cast<PhysCollision*>(handle);
  // Unknown or already released handles are ignored, so a double release is harmless.
  if (LiveCollisions().erase(collision) != 0) delete collision;
}

// Each matrix row is three factors and a translation: with identity factors and m[3] = 10, x = 1
// becomes 11. The arrays must not overlap, since in is read again after out has been partly
// written.
void TransformVertices(const float* matrix, const float* in, uint32_t vertices, float* out) {
  for (uint32_t v = 0; v < vertices; ++v, in += 3, out += 3) {
    for (int row = 0; row < 3; ++row) {
      const float* m = matrix + row * 4;
      out[row] = m[0] * in[0] + m[1] * in[1] + m[2] * in[2] + m[3];
    }
  }
}

// A null callback or a handle that is not live produces no calls. The callback must not release
// the handle during the visit, as the loop is still reading its vectors.
void VisitPolygons(void* handle, const float* matrix, PhysPolygonFunc callback, void* userData) {
  auto* collision = static_cast<PhysCollision*>(handle);
  if (!callback || LiveCollisions().count(collision) == 0) return;
  const float* xyz = collision->xyz.data();
  float transformed[PHYS_MAX_FACE_VERTICES * 3];
  for (uint32_t vertices : collision->faceSizes) {
    if (matrix) {
      TransformVertices(matrix, xyz, vertices, transformed);
      // This buffer is overwritten by the next face, so a callback that wants to keep the
      // coordinates has to copy them.
      callback(userData, static_cast<int>(vertices), transformed);
    } else {
      callback(userData, static_cast<int>(vertices), xyz);
    }
    // Steps to the next face: after a face of 4 vertices the following one starts at float 12.
    xyz += vertices * 3;
  }
}

// The set is cleared after the deletes, so releasing an old handle later finds nothing and is
// ignored.
void Shutdown() {
  for (PhysCollision* collision : LiveCollisions()) delete collision;
  LiveCollisions().clear();
}

// Table words are plain integers; the caller has to cast each back to the matching function type
// in physlib.h before calling it.
template <typename Function>
uintptr_t Entry(Function function) {
  return reinterpret_cast<uintptr_t>(function);
}

}  // namespace

int InitializeEx(uintptr_t* table) {
  // Word 0 must hold 15 * 8 = 120 on x86_64. On a mismatch the table is left untouched; on success
  // only words 1, 12, 13 and 14 are written.
  if (!table || table[0] != sizeof(uintptr_t) * PHYS_TABLE_WORDS) return 0;
  table[PHYS_WORD_SHUTDOWN] = Entry(&Shutdown);
  table[PHYS_WORD_CREATE_COLLISION] = Entry(&CreateCollision);
  table[PHYS_WORD_RELEASE_COLLISION] = Entry(&ReleaseCollision);
  table[PHYS_WORD_VISIT_POLYGONS] = Entry(&VisitPolygons);
  return 1;
}

// Applies the same limits as Deserialize, so a block written here is one that CreateCollision
// accepts.
int Phys_SerializePolygons(int faceCount, const int* vertexCounts, const float* xyz, uint8_t* out,
                           int capacity) {
  if (faceCount < 0 || faceCount > PHYS_MAX_FACES) return -1;
  if (faceCount > 0 && (!vertexCounts || !xyz)) return -1;
  size_t totalVertices = 0;
  for (int f = 0; f < faceCount; ++f) {
    if (vertexCounts[f] < 0 || !ValidFaceSize(uint32_t(vertexCounts[f]))) return -1;
    totalVertices += size_t(vertexCounts[f]);
  }
  if (totalVertices > PHYS_MAX_VERTICES || !AllFinite(xyz, totalVertices * 3)) return -1;

  // One triangle takes 16 + 4 + 36 + 4 = 60 bytes. At both limits the size is 12,845,076, which
  // still fits the int result.
  size_t size = sizeof(PhysBlockHeader) + size_t(faceCount) * sizeof(uint32_t) +
                totalVertices * 3 * sizeof(float) + sizeof kEndMarker;
  // Calling with a null out asks for the size alone. A buffer that is too small gets the same
  // answer and nothing is written, so the caller must compare the result with its capacity.
  if (!out || capacity < 0 || size > size_t(capacity)) return int(size);

  PhysBlockHeader header;
  memcpy(header.magic, kMagic, sizeof kMagic);
  header.version = kVersion;
  header.faceCount = uint32_t(faceCount);
  header.vertexCount = uint32_t(totalVertices);
  uint8_t* cursor = out;
  auto put = [&cursor](const void* data, size_t length) {
    memcpy(cursor, data, length);
    cursor += length;
  };
  put(&header, sizeof header);
  for (int f = 0; f < faceCount; ++f) {
    uint32_t vertices = uint32_t(vertexCounts[f]);
    put(&vertices, sizeof vertices);
    put(xyz, vertices * 3 * sizeof(float));
    xyz += vertices * 3;
  }
  put(kEndMarker, sizeof kEndMarker);
  return int(size);
}
