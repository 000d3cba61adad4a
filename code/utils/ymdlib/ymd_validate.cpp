// The whole-model check of YMD_Process. Every later reader (ymdlib's mesh
// loading and LOD information, the model viewer) follows counts, offsets and
// indices at face value, so everything they can reach is checked here once:
// arrays inside the image, nested offsets, indices in range, the fixed
// limits of the readers' buffers, and the animation runs a sampler can walk.
//
// All arithmetic is done in 64 bits on values that come from the image, and
// lengths are compared with what remains ("count <= (size - offset) / record"),
// so no sum or product can wrap.
#include "ymd_validate.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ymd_format.h"

namespace {

// Offsets of records already checked, so that a LOD set or submodel named by
// many body-part choices or LOD entries is walked once. Fixed size (the
// check allocates nothing); once full, records are simply checked again.
class CheckedOffsets {
 public:
  // True when `offset` was already added; adds it otherwise.
  bool Seen(int32_t offset) {
    uint32_t slot = (static_cast<uint32_t>(offset) * 2654435761u) % kSlots;
    for (int probe = 0; probe < kSlots; ++probe, slot = (slot + 1) % kSlots) {
      if (!used_[slot]) {
        if (count_ == kMaxCount) return false;
        used_[slot] = true;
        offsets_[slot] = offset;
        ++count_;
        return false;
      }
      if (offsets_[slot] == offset) return true;
    }
    return false;
  }

 private:
  static constexpr int kSlots = 2048;
  static constexpr int kMaxCount = kSlots * 3 / 4;
  int32_t offsets_[kSlots];
  bool used_[kSlots] = {};
  int count_ = 0;
};

class ModelCheck {
 public:
  ModelCheck(const uint8_t* image, size_t size, char* problem, size_t problemSize)
      : image_(image), size_(static_cast<int64_t>(size)), problem_(problem),
        problemSize_(problemSize) {
    memcpy(&header_, image, sizeof header_);
  }

  bool Run() {
    return Bones() && Controllers() && BoneRefs("attachment", header_.attachmentCount,
                                                header_.attachmentOffset, sizeof(YMD_Attachment),
                                                offsetof(YMD_Attachment, bone)) &&
           BoneRefs("hitbox", header_.hitboxCount, header_.hitboxOffset, sizeof(YMD_Hitbox),
                    offsetof(YMD_Hitbox, bone)) &&
           BoneRefs("ragdoll", header_.ragdollCount, header_.ragdollOffset,
                    sizeof(YMD_RagdollBone), offsetof(YMD_RagdollBone, bone)) &&
           Sequences() && Textures() && SkinTable() && BodyParts() && Collision();
  }

 private:
  const uint8_t* image_;
  int64_t size_;
  char* problem_;
  size_t problemSize_;
  YMD_Header header_;
  CheckedOffsets lodSets_;
  CheckedOffsets submodels_;

  bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    vsnprintf(problem_, problemSize_, format, args);
    va_end(args);
    return false;
  }

  template <typename T>
  const T* At(int64_t offset, int64_t index = 0) const {
    static_assert(alignof(T) == 1, "only packed file records are read in place");
    return reinterpret_cast<const T*>(image_ + offset) + index;
  }

  // `count` records of `recordSize` bytes from `offset` lie after the header
  // and inside the image. An empty array may have any offset: nothing reads
  // it.
  bool Inside(int64_t offset, int64_t count, int64_t recordSize) const {
    if (count == 0) return true;
    if (count < 0 || offset < YMD_MIN_IMAGE_SIZE || offset > size_) return false;
    return count <= (size_ - offset) / recordSize;
  }

  bool Array(const char* what, int64_t offset, int64_t count, int64_t recordSize) {
    if (count < 0) return Fail("%s count %lld is negative", what, static_cast<long long>(count));
    if (!Inside(offset, count, recordSize))
      return Fail("%s: %lld records at offset %lld outside the image", what,
                  static_cast<long long>(count), static_cast<long long>(offset));
    return true;
  }

  bool Limit(const char* what, int32_t count, int32_t minimum, int32_t maximum) {
    if (count < minimum || count > maximum)
      return Fail("%s %d out of range %d to %d", what, count, minimum, maximum);
    return true;
  }

  static bool InRange(int64_t index, int64_t count) { return index >= 0 && index < count; }

  // A zero-terminated name within a fixed field; readers print it with %s.
  static bool Terminated(const char* field, size_t length) {
    return memchr(field, 0, length) != nullptr;
  }

  bool Bones() {
    if (!Limit("bone count", header_.boneCount, 0, YMD_MAX_BONES) ||
        !Array("bones", header_.boneOffset, header_.boneCount, sizeof(YMD_Bone)))
      return false;
    for (int32_t i = 0; i < header_.boneCount; ++i) {
      const YMD_Bone& bone = *At<YMD_Bone>(header_.boneOffset, i);
      // Transforms are built in array order from the parent's finished one.
      if (bone.parent != -1 && !InRange(bone.parent, i))
        return Fail("bone %d: parent %d does not precede it", i, bone.parent);
      for (int c = 0; c < YMD_CHANNEL_COUNT; ++c)
        if (bone.controllers[c] != -1 && !InRange(bone.controllers[c], header_.controllerCount))
          return Fail("bone %d: controller %d out of range", i, bone.controllers[c]);
    }
    return true;
  }

  bool Controllers() {
    if (!Limit("controller count", header_.controllerCount, 0, YMD_MAX_CONTROLLERS) ||
        !Array("controllers", header_.controllerOffset, header_.controllerCount,
               sizeof(YMD_BoneController)))
      return false;
    for (int32_t i = 0; i < header_.controllerCount; ++i) {
      int32_t slot = At<YMD_BoneController>(header_.controllerOffset, i)->index;
      if (!InRange(slot, YMD_CONTROLLER_SLOTS))
        return Fail("controller %d: slot %d out of range", i, slot);
    }
    return true;
  }

  // An array of records that each name a bone at `boneField`.
  bool BoneRefs(const char* what, int32_t count, int32_t offset, size_t recordSize,
                size_t boneField) {
    if (!Array(what, offset, count, recordSize)) return false;
    for (int32_t i = 0; i < count; ++i) {
      int32_t bone;
      memcpy(&bone, image_ + offset + static_cast<int64_t>(i) * recordSize + boneField,
             sizeof bone);
      if (!InRange(bone, header_.boneCount))
        return Fail("%s %d: bone %d out of range", what, i, bone);
    }
    return true;
  }

  bool Sequences() {
    if (header_.sequenceCount < 1) return Fail("no sequence");
    if (!Array("sequences", header_.sequenceOffset, header_.sequenceCount, sizeof(YMD_Sequence)))
      return false;
    for (int32_t i = 0; i < header_.sequenceCount; ++i) {
      const YMD_Sequence& sequence = *At<YMD_Sequence>(header_.sequenceOffset, i);
      if (!Terminated(sequence.label, sizeof sequence.label))
        return Fail("sequence %d: label not terminated", i);
      const int32_t blocks = sequence.blendCount;
      if (blocks != 1 && blocks != 2 && blocks != 4 && blocks != YMD_BLEND_GRID)
        return Fail("sequence %d: blend count %d is not 1, 2, 4 or 9", i, blocks);
      const int64_t records = static_cast<int64_t>(blocks) * header_.boneCount;
      if (!Inside(sequence.animOffset, records, sizeof(YMD_AnimChannels)))
        return Fail("sequence %d: animation blocks at offset %d outside the image", i,
                    sequence.animOffset);
      for (int64_t r = 0; r < records; ++r)
        if (!AnimChannels(i, sequence, r)) return false;
    }
    return true;
  }

  bool AnimChannels(int32_t sequenceIndex, const YMD_Sequence& sequence, int64_t record) {
    const int64_t recordOffset =
        sequence.animOffset + record * static_cast<int64_t>(sizeof(YMD_AnimChannels));
    const YMD_AnimChannels& channels = *At<YMD_AnimChannels>(recordOffset);
    for (int c = 0; c < YMD_CHANNEL_COUNT; ++c) {
      if (channels.offset[c] == 0) continue;
      if (!ChannelRuns(recordOffset + channels.offset[c], sequence.frameCount)) {
        // Prefix the fault the walk found with where it was.
        char detail[160];
        snprintf(detail, sizeof detail, "%s", problem_);
        return Fail("sequence %d block %lld bone %lld channel %d: %s", sequenceIndex,
                    static_cast<long long>(record / header_.boneCount),
                    static_cast<long long>(record % header_.boneCount), c, detail);
      }
    }
    return true;
  }

  // Slot `slot` of the run whose header is at byte `run` is inside the image.
  bool SlotInside(int64_t run, int64_t slot) const {
    return run <= size_ && slot < (size_ - run) / 2;
  }

  // Walks a channel the way the samplers do (ymd_anim.h) for every whole
  // frame 0 to frameCount - 1 at once. The frames that reach a run form one
  // range: frames below the run's span stop there, the rest move on. A run
  // that stores more values than it spans sends every frame reaching it to
  // its own first frame ("collapsed": all of them read the same slots).
  bool ChannelRuns(int64_t run, int32_t frameCount) {
    const int64_t lastFrame = frameCount > 1 ? frameCount - 1 : 0;
    int64_t first = 0, last = lastFrame;  // frames that reach this run
    int64_t runStart = 0;                 // frame of the run's slot 1, when not collapsed
    bool collapsed = false;
    for (;;) {
      if (!SlotInside(run, 0)) return Fail("run at byte %lld past the end of the image",
                                           static_cast<long long>(run));
      const YMD_AnimValue& header = *At<YMD_AnimValue>(run);
      const int64_t stored = header.run.stored;
      const int64_t span = header.run.span;
      if (span < stored) collapsed = true;

      // Frames stopping here, as a range of frames within the run.
      int64_t stopLast = -1;  // highest frame within the run that stops here
      bool lastFrameStops = false;
      if (collapsed) {
        if (span > 0) {
          stopLast = 0;
          lastFrameStops = first < lastFrame;  // some frame but the sequence's last
        }
      } else if (first - runStart < span) {
        stopLast = last - runStart < span ? last - runStart : span - 1;
        lastFrameStops = runStart + stopLast < lastFrame;
      }
      if (stopLast >= 0) {
        // Values read: slots 1..stored (slot 1 even for an empty run, which
        // the first-frame posing takes as the run's first value) and, at the
        // run's last frame, the next run's first value. That look-up is
        // allowed past the data only for the sequence's last frame, where
        // the samplers take the current value instead.
        const int64_t lastValue = stored > 1 ? stored : 1;
        if (!SlotInside(run, lastValue))
          return Fail("run at byte %lld: values past the end of the image",
                      static_cast<long long>(run));
        const bool readsNext = stopLast == span - 1 && stored <= span;
        if (readsNext && lastFrameStops && !SlotInside(run, stored + 2))
          return Fail("run at byte %lld: next run's first value past the end of the image",
                      static_cast<long long>(run));
      }
      if (collapsed) {
        if (span > 0) return true;
      } else {
        if (last - runStart < span) return true;
        if (first - runStart < span) first = runStart + span;
        runStart += span;
      }
      // NOTE: a run spanning no frame moves on without consuming one; the
      // image bound above is what ends such a walk.
      run += (stored + 1) * 2;
    }
  }

  bool Textures() {
    if (!Array("textures", header_.textureOffset, header_.textureCount, sizeof(YMD_Texture)))
      return false;
    for (int32_t i = 0; i < header_.textureCount; ++i)
      if (!Terminated(At<YMD_Texture>(header_.textureOffset, i)->name, sizeof(YMD_Texture::name)))
        return Fail("texture %d: name not terminated", i);
    return true;
  }

  bool SkinTable() {
    if (header_.skinFamilyCount < 1) return Fail("no skin family");
    if (header_.skinRefCount < 0)
      return Fail("skin reference count %d is negative", header_.skinRefCount);
    const int64_t entries = static_cast<int64_t>(header_.skinFamilyCount) * header_.skinRefCount;
    if (!Array("skin table", header_.skinOffset, entries, sizeof(YMD_Int16))) return false;
    for (int64_t i = 0; i < entries; ++i) {
      int16_t texture = At<YMD_Int16>(header_.skinOffset, i)->value;
      if (!InRange(texture, header_.textureCount))
        return Fail("skin family %lld entry %lld: texture %d out of range",
                    static_cast<long long>(i / header_.skinRefCount),
                    static_cast<long long>(i % header_.skinRefCount), texture);
    }
    return true;
  }

  bool Collision() {
    if (header_.collisionSize <= 0) return true;
    if (!Inside(header_.collisionOffset, header_.collisionSize, 1))
      return Fail("collision data: %d bytes at offset %d outside the image",
                  header_.collisionSize, header_.collisionOffset);
    return true;
  }

  // A model with no body part passes here; ymdlib's calls report it as empty.
  bool BodyParts() {
    if (header_.bodyPartCount < 1) return true;
    if (!Array("body parts", header_.bodyPartOffset, header_.bodyPartCount,
               sizeof(YMD_BodyPart)))
      return false;
    for (int32_t p = 0; p < header_.bodyPartCount; ++p) {
      const YMD_BodyPart& part = *At<YMD_BodyPart>(header_.bodyPartOffset, p);
      if (part.modelCount < 1 || part.base < 1)
        return Fail("body part %d: model count %d or base %d below 1", p, part.modelCount,
                    part.base);
      if (!Inside(part.modelOffset, part.modelCount, sizeof(YMD_Int32)))
        return Fail("body part %d: model array at offset %d outside the image", p,
                    part.modelOffset);
      for (int32_t m = 0; m < part.modelCount; ++m) {
        int32_t lodSet = At<YMD_Int32>(part.modelOffset, m)->value;
        if (lodSet >= 0 && !LodSet(p, m, lodSet)) return false;
      }
    }
    return true;
  }

  bool LodSet(int32_t part, int32_t model, int32_t offset) {
    char where[64];
    snprintf(where, sizeof where, "body part %d model %d", part, model);
    if (!Inside(offset, 1, sizeof(YMD_LodSet)))
      return Fail("%s: LOD set at offset %d outside the image", where, offset);
    if (lodSets_.Seen(offset)) return true;
    const YMD_LodSet& set = *At<YMD_LodSet>(offset);
    // Entries may come in any order of distance; readers sort or scan them.
    if (set.lodCount < 0 || !Inside(set.lodOffset, set.lodCount, sizeof(YMD_LodEntry)))
      return Fail("%s: %d LOD entries at offset %d outside the image", where, set.lodCount,
                  set.lodOffset);
    snprintf(where, sizeof where, "body part %d model %d LOD 0", part, model);
    if (!Submodel(where, set.submodel)) return false;
    for (int32_t i = 0; i < set.lodCount; ++i) {
      snprintf(where, sizeof where, "body part %d model %d LOD %d", part, model, i + 1);
      if (!Submodel(where, At<YMD_LodEntry>(set.lodOffset, i)->submodel)) return false;
    }
    return true;
  }

  bool Submodel(const char* where, int32_t offset) {
    if (!Inside(offset, 1, sizeof(YMD_Submodel)))
      return Fail("%s: submodel at offset %d outside the image", where, offset);
    if (submodels_.Seen(offset)) return true;
    const YMD_Submodel& submodel = *At<YMD_Submodel>(offset);
    int32_t streamCounts[YMD_STREAM_COUNT];
    for (int s = 0; s < YMD_STREAM_COUNT; ++s) {
      const YMD_Stream stream = YMD_GetStream(submodel, s);
      if (!Stream(where, s, stream, submodel.weightsOffset)) return false;
      streamCounts[s] = stream.count;
    }
    if (!Inside(submodel.meshOffset, submodel.meshCount, sizeof(YMD_Mesh)))
      return Fail("%s: %d meshes at offset %d outside the image", where, submodel.meshCount,
                  submodel.meshOffset);
    for (int32_t m = 0; m < submodel.meshCount; ++m)
      if (!Mesh(where, m, *At<YMD_Mesh>(submodel.meshOffset, m), streamCounts)) return false;
    return true;
  }

  // Walks a stream entry by entry: each entry's weights record and bones,
  // and the entry's vectors, one per influence, in the vector array.
  bool Stream(const char* where, int kind, const YMD_Stream& stream, int32_t weightsOffset) {
    static const char* const kNames[YMD_STREAM_COUNT] = {"position", "normal", "tangent",
                                                         "binormal"};
    const char* name = kNames[kind];
    if (stream.count < 0 || stream.count > YMD_MAX_STREAM_ENTRIES)
      return Fail("%s: %s count %d out of range 0 to %d", where, name, stream.count,
                  YMD_MAX_STREAM_ENTRIES);
    if (!Inside(stream.weightsOffset, stream.count, sizeof(YMD_UInt16)))
      return Fail("%s: %s weight indices at offset %d outside the image", where, name,
                  stream.weightsOffset);
    int64_t vectors = 0;
    for (int32_t e = 0; e < stream.count; ++e) {
      const uint16_t w = At<YMD_UInt16>(stream.weightsOffset, e)->value;
      if (!Inside(weightsOffset, static_cast<int64_t>(w) + 1, sizeof(YMD_Weights)))
        return Fail("%s: %s %d: weights %d at offset %d outside the image", where, name, e, w,
                    weightsOffset);
      const YMD_Weights& weights = *At<YMD_Weights>(weightsOffset, w);
      if (weights.count < 0 || weights.count > YMD_MAX_INFLUENCES)
        return Fail("%s: %s %d: influence count %d out of range 0 to 4", where, name, e,
                    weights.count);
      for (int32_t i = 0; i < weights.count; ++i)
        if (weights.bone[i] >= header_.boneCount)
          return Fail("%s: %s %d: bone %d out of range", where, name, e, weights.bone[i]);
      vectors += weights.count;
    }
    if (!Inside(stream.vectorOffset, vectors, sizeof(YMD_Vector)))
      return Fail("%s: %lld %s vectors at offset %d outside the image", where,
                  static_cast<long long>(vectors), name, stream.vectorOffset);
    return true;
  }

  bool Mesh(const char* where, int32_t index, const YMD_Mesh& mesh,
            const int32_t streamCounts[YMD_STREAM_COUNT]) {
    if (!InRange(mesh.skinRef, header_.skinRefCount))
      return Fail("%s: mesh %d: skin reference %d out of range", where, index, mesh.skinRef);
    if (!Inside(mesh.vertexOffset, mesh.vertexCount, sizeof(YMD_VertexRef)))
      return Fail("%s: mesh %d: %d vertices at offset %d outside the image", where, index,
                  mesh.vertexCount, mesh.vertexOffset);
    for (int32_t v = 0; v < mesh.vertexCount; ++v) {
      const YMD_VertexRef& ref = *At<YMD_VertexRef>(mesh.vertexOffset, v);
      const int32_t entries[YMD_STREAM_COUNT] = {ref.position, ref.normal, ref.tangent,
                                                 ref.binormal};
      for (int s = 0; s < YMD_STREAM_COUNT; ++s)
        if (!InRange(entries[s], streamCounts[s]))
          return Fail("%s: mesh %d: vertex %d: stream entry %d out of range", where, index, v,
                      entries[s]);
    }
    const int64_t indices = static_cast<int64_t>(mesh.triangleCount) * 3;
    if (!Inside(mesh.indexOffset, indices, sizeof(YMD_UInt16)))
      return Fail("%s: mesh %d: %d triangles at offset %d outside the image", where, index,
                  mesh.triangleCount, mesh.indexOffset);
    for (int64_t i = 0; i < indices; ++i) {
      const uint16_t vertex = At<YMD_UInt16>(mesh.indexOffset, i)->value;
      if (vertex >= mesh.vertexCount)
        return Fail("%s: mesh %d: index %d out of range", where, index, vertex);
    }
    return true;
  }
};

}  // namespace

bool ymd_ValidateModel(const uint8_t* image, size_t size, char* problem, size_t problemSize) {
  return ModelCheck(image, size, problem, problemSize).Run();
}
