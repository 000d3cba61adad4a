// Helpers the model's files share: records read in place in the processed
// image, the body-part choice, and the collision handle's life.
#pragma once

#include <cstddef>
#include <cstdint>

#include "yfile.h"
#include "ymd_format.h"

// Record `index` of the array at byte `offset` of the processed image.
// Every record type is packed, so any offset is aligned for it.
template <typename T>
inline const T& StudioRecord(const YMD_Header* header, int32_t offset, int32_t index = 0) {
  static_assert(alignof(T) == 1, "only packed file records are read in place");
  return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(header) + offset)[index];
}

// Sequence `index` of the model, or sequence 0 when `index` is out of range.
inline const YMD_Sequence& StudioSequence(const YMD_Header* header, int32_t index) {
  if (index < 0 || index >= header->sequenceCount) index = 0;
  return StudioRecord<YMD_Sequence>(header, header->sequenceOffset, index);
}

// The YMD_LodSet offset that body number `body` chooses for `part`
// ((body / base) mod modelCount), negative for nothing drawn. A negative
// body number is taken as 0: its remainder would index before the array.
inline int32_t StudioChooseModel(const YMD_Header* header, const YMD_BodyPart& part, int32_t body) {
  const int32_t choice = body > 0 ? (body / part.base) % part.modelCount : 0;
  return StudioRecord<YMD_Int32>(header, part.modelOffset, choice).value;
}

// The submodel of level `lod` in the LOD set at `lodSetOffset`: level 0 is
// the set's own, higher levels are its entries, limited to the last one.
inline const YMD_Submodel* StudioLodSubmodel(const YMD_Header* header, int32_t lodSetOffset,
                                             int32_t lod) {
  const YMD_LodSet& set = StudioRecord<YMD_LodSet>(header, lodSetOffset);
  const int32_t k = lod < set.lodCount ? lod : set.lodCount;
  const int32_t offset =
      k <= 0 ? set.submodel : StudioRecord<YMD_LodEntry>(header, set.lodOffset, k - 1).submodel;
  return &StudioRecord<YMD_Submodel>(header, offset);
}

// Creates the collision object of a model whose collisionSize is positive
// through the physics table; null when the physics library makes none or is
// not initialised. Passes on "read buffer overflow".
void* Studio_CreateCollision(const YMD_Header* header);
// Passes `message` to the warning handler (Studio_SetWarningHandler).
void Studio_Warn(const char* message);
// Releases `*handle` when non-null and clears it.
void Studio_ReleaseCollision(void** handle);

// Reads all of `path` plus one zero byte into one Plat_Alloc block (tag
// `tag`), regular files only. `asked` receives the size asked of the
// allocator, for the allocation failure's message.
yfile::WholeFile StudioReadFile(const char* path, size_t maxSize, int tag, size_t* asked);
