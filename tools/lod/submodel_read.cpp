/*
 * Turns the offset-linked records of a model image into vectors that own their data, so the
 * results do not depend on the image afterwards. Submodels are read stream by stream and then mesh
 * by mesh, bones in one separate pass. Nothing here checks an offset or count, so the image must
 * have been processed first.
 */
#include "submodel_read.h"

#include <cstring>

#include "ymd_format.h"

namespace lod {

namespace {

// The index counts records of T, not bytes. Copying the record out means the offset need not be
// aligned for T.
template <typename T>
T At(const uint8_t* image, int32_t offset, size_t index = 0) {
  T record;
  std::memcpy(&record, image + offset + index * sizeof(T), sizeof(T));
  return record;
}

std::vector<ymdbuild::StreamEntry> ReadStream(const uint8_t* image, int32_t weightsOffset,
                                              const YMD_Stream& stream) {
  std::vector<ymdbuild::StreamEntry> entries(size_t(stream.count));
  size_t vector = 0;  // the entries' vectors follow one another
  for (size_t i = 0; i < entries.size(); ++i) {
    // The 16-bit value read here selects a whole weights record: 3 means three records past
    // weightsOffset, not three bytes.
    const YMD_Weights weights = At<YMD_Weights>(
        image, weightsOffset, At<YMD_UInt16>(image, stream.weightsOffset, i).value);
    // The vector index carries on across entries: if the first two have 2 and 3 influences, the
    // second reads vectors 2 to 4.
    for (int32_t k = 0; k < weights.count; ++k, ++vector) {
      const YMD_Vector v = At<YMD_Vector>(image, stream.vectorOffset, vector);
      entries[i].push_back({weights.bone[k], weights.weight[k], {v.x, v.y, v.z}});
    }
  }
  return entries;
}

}  // namespace

ymdbuild::Submodel ReadSubmodel(const uint8_t* image, int32_t offset) {
  const YMD_Submodel record = At<YMD_Submodel>(image, offset);
  ymdbuild::Submodel out;
  // The order must match the stream kinds that YMD_GetStream counts from 0.
  std::vector<ymdbuild::StreamEntry>* streams[YMD_STREAM_COUNT] = {
      &out.positions, &out.normals, &out.tangents, &out.binormals};
  for (int kind = 0; kind < YMD_STREAM_COUNT; ++kind)
    *streams[kind] = ReadStream(image, record.weightsOffset, YMD_GetStream(record, kind));
  for (int32_t m = 0; m < record.meshCount; ++m) {
    const YMD_Mesh mesh = At<YMD_Mesh>(image, record.meshOffset, size_t(m));
    ymdbuild::Mesh& described = out.meshes.emplace_back();
    described.skinRef = mesh.skinRef;
    for (int32_t v = 0; v < mesh.vertexCount; ++v) {
      const YMD_VertexRef ref = At<YMD_VertexRef>(image, mesh.vertexOffset, size_t(v));
      described.vertices.push_back({ref.position, ref.normal, ref.tangent, ref.binormal, ref.s, ref.t});
    }
    for (int32_t i = 0; i < 3 * mesh.triangleCount; ++i)
      described.indices.push_back(At<YMD_UInt16>(image, mesh.indexOffset, size_t(i)).value);
  }
  return out;
}

std::vector<RestBone> ReadRestBones(const uint8_t* image) {
  const YMD_Header header = At<YMD_Header>(image, 0);
  std::vector<RestBone> bones(size_t(header.boneCount));
  for (size_t b = 0; b < bones.size(); ++b) {
    const YMD_Bone bone = At<YMD_Bone>(image, header.boneOffset, b);
    bones[b].parent = bone.parent;
    // The length is that of the record's array, which has to fit the six floats of the
    // destination.
    std::memcpy(bones[b].value.data(), bone.value, sizeof bone.value);
  }
  return bones;
}

}  // namespace lod
