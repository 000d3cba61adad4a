// Lays a model description out as a .ymd image.
//
// Order of the sections: header and check word, bones, controllers,
// attachments, hitboxes, sequence records, each sequence's animation blocks
// followed by its channel data, body parts with their model arrays, LOD sets
// and submodels (each submodel followed by its weights, streams and meshes),
// textures, skin table, ragdoll records, collision block.
#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <utility>

#include "ycheck.h"
#include "ymd_builder_internal.h"
#include "ymd_format.h"
#include "yscramble.h"

namespace ymdbuild {

namespace {

// Prefixes the message with the tool's name and throws std::invalid_argument. [[noreturn]] tells
// the compiler that code after a failed check is never reached.
[[noreturn]] void Refuse(const std::string& what) {
  throw std::invalid_argument("ymdbuild: " + what);
}

// Copies at most fieldSize - 1 bytes and writes no terminator itself. The closing zero comes from
// the record, so the caller must pass a field of a zero-initialised record. For a 64-byte field, a
// 64-character name is refused when mustFit is set and otherwise cut to 63 characters.
void CopyName(char* field, size_t fieldSize, const std::string& name, const char* what,
              bool mustFit) {
  if (name.size() >= fieldSize) {
    if (mustFit)
      Refuse(std::string(what) + " \"" + name + "\" is longer than " +
             std::to_string(fieldSize - 1) + " characters");
  }
  const size_t length = std::min(name.size(), fieldSize - 1);
  std::memcpy(field, name.data(), length);
}

void CopyVec(float out[3], const Vec3& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// The image under construction. Sections are reserved zero-filled at 4-byte
// boundaries and records are copied in, so no pointer into the growing
// buffer is ever held.
class ImageWriter {
 public:
  // The image starts as zeros that hold the header's place. Sections therefore begin behind it and
  // none of them gets offset 0, which leaves 0 free to mean "not in the image".
  ImageWriter() : bytes_(YMD_MIN_IMAGE_SIZE, 0) {}
  // Continues an image that is already laid out.
  explicit ImageWriter(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  // Returns the offset from the start of the image. A size of 0 still pads the image and returns
  // its end, so an empty section shares its offset with whatever is reserved next.
  int32_t Reserve(size_t size) {
    // Rounds up to a multiple of 4: 61 becomes 64, and 64 stays 64.
    bytes_.resize((bytes_.size() + 3) & ~size_t{3}, 0);
    if (size > size_t{INT32_MAX} - bytes_.size()) Refuse("the image would exceed 2 GiB");
    const int32_t offset = static_cast<int32_t>(bytes_.size());
    bytes_.resize(bytes_.size() + size, 0);
    return offset;
  }

  template <typename T>
  int32_t ReserveArray(size_t count) {
    return Reserve(count * sizeof(T));
  }

  // `offset` must come from an earlier reservation that is large enough for index + 1 records.
  // memcpy copies the raw bytes, so T has to be a trivially copyable type.
  template <typename T>
  void Put(int32_t offset, size_t index, const T& record) {
    std::memcpy(bytes_.data() + offset + index * sizeof(T), &record, sizeof(T));
  }

  template <typename T>
  int32_t PutArray(const std::vector<T>& records) {
    const int32_t offset = ReserveArray<T>(records.size());
    // data() of an empty vector may be null, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (!records.empty())
      std::memcpy(bytes_.data() + offset, records.data(), records.size() * sizeof(T));
    return offset;
  }

  // Moves the buffer out, so this has to be the last call on the writer.
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Per bone and channel, the scale that raw values are stored with.
using ChannelScales = std::vector<std::array<float, 6>>;

// A scale belongs to a bone's channel and is shared by all sequences, so every sequence and block
// is searched before anything is encoded. Only `frames` are looked at; channels given as
// ready-made slots do not influence the choice.
ChannelScales ChooseScales(const Model& model) {
  ChannelScales scales(model.bones.size());
  for (size_t b = 0; b < model.bones.size(); ++b) {
    for (int c = 0; c < kChannelCount; ++c) {
      // A scale set in the description is taken as it is. If it is too small for some keyframe,
      // EncodeChannel refuses that keyframe later.
      if (model.bones[b].scale[c] != 0) {
        scales[b][c] = model.bones[b].scale[c];
        continue;
      }
      // The largest distance from the bone's default value, not the largest value, because
      // keyframes are stored relative to that default. It stays 0 for a channel without keyframes.
      double largest = 0;
      for (const Sequence& sequence : model.sequences)
        for (const AnimBlock& block : sequence.blocks)
          if (b < block.bones.size())
            for (float v : block.bones[b][c].frames)
              largest = std::max(largest, std::fabs(double{v} - BaseValue(model.bones[b], c)));
      scales[b][c] = ChooseChannelScale(largest);
    }
  }
  return scales;
}

// Turns one channel's keyframes into the slots stored in the image: each value becomes a whole
// number of scale steps from `base`, and the steps are then run-length encoded. `where` is used
// only in error messages.
std::vector<uint16_t> EncodeChannel(const ChannelKeys& keys, int frameCount, float base,
                                    float scale, const std::string& where) {
  // Ready-made slots win over `frames` and skip the checks below, including the one on the number
  // of frames.
  if (!keys.slots.empty()) return keys.slots;
  // A frame count of 0 or less is treated as one frame.
  const size_t frames = static_cast<size_t>(std::max(frameCount, 1));
  if (keys.frames.size() != 1 && keys.frames.size() != frames)
    Refuse(where + ": " + std::to_string(keys.frames.size()) + " keyframes for " +
           std::to_string(frames) + " frames");
  std::vector<int16_t> raw(frames);
  for (size_t f = 0; f < frames; ++f) {
    const float value = keys.frames[keys.frames.size() == 1 ? 0 : f];
    // With base 1.0 and scale 0.25, a keyframe of 3.5 gives 10 steps, and 1.0 + 10 * 0.25 gives
    // 3.5 back. Values between two steps are rounded to the nearer one.
    const double steps = std::round((double{value} - base) / scale);
    // The test is written as a negated range so that NaN, for which both comparisons are false, is
    // refused too. Testing for "below or above" would let it through to the cast.
    if (!(steps >= INT16_MIN && steps <= INT16_MAX))
      Refuse(where + ": keyframe " + std::to_string(value) + " does not fit the channel's scale");
    raw[f] = static_cast<int16_t>(steps);
  }
  return EncodeChannelRuns(raw);
}

// A submodel followed by its weights, streams and meshes.
SubmodelLayout WriteSubmodel(ImageWriter& out, const Submodel& submodel) {
  SubmodelLayout layout;
  // The record is reserved first so that it stands in front of its data, but it is filled in last,
  // when the offsets of all its arrays are known.
  layout.record = out.ReserveArray<YMD_Submodel>(1);
  const std::vector<StreamEntry>* streams[kStreamCount] = {
      &submodel.positions, &submodel.normals, &submodel.tangents, &submodel.binormals};

  // One weights record per distinct influence list, shared by the streams.
  std::vector<YMD_Weights> weights;
  // Maps an influence list to the index of its weights record. The key is the exact sequence of
  // bones and weights without the vectors, so a position and a normal pulled equally by the same
  // bones share a record. The same influences in another order get a record of their own.
  std::map<std::vector<std::pair<int, float>>, uint16_t> known;
  std::array<std::vector<uint16_t>, kStreamCount> weightIndices;
  // Vectors are stored per influence, not per entry. If the first entry has two influences and the
  // second has one, the stream holds nine floats and the second entry starts at float 6. An entry
  // without influences adds no floats but still gets a weight index.
  std::array<std::vector<float>, kStreamCount> vectors;
  for (int s = 0; s < kStreamCount; ++s) {
    for (const StreamEntry& entry : *streams[s]) {
      if (entry.size() > YMD_MAX_INFLUENCES)
        Refuse("a stream entry has " + std::to_string(entry.size()) + " influences (at most 4)");
      std::vector<std::pair<int, float>> key;
      for (const Influence& influence : entry) {
        if (influence.bone < 0 || influence.bone > UINT8_MAX)
          Refuse("influence bone " + std::to_string(influence.bone) + " does not fit a byte");
        key.emplace_back(influence.bone, influence.weight);
        vectors[s].insert(vectors[s].end(),
                          {influence.vector.x, influence.vector.y, influence.vector.z});
      }
      auto found = known.find(key);
      if (found == known.end()) {
        // Indices are 16 bits wide. The record about to be added gets index weights.size(), so
        // 65535 is the last index that is accepted.
        if (weights.size() > UINT16_MAX)
          Refuse("more than 65536 distinct weight records in a submodel");
        // Zero-initialised, so bone and weight places beyond `count` are stored as 0.
        YMD_Weights record{};
        record.count = static_cast<int32_t>(entry.size());
        for (size_t k = 0; k < entry.size(); ++k) {
          record.bone[k] = static_cast<uint8_t>(entry[k].bone);
          record.weight[k] = entry[k].weight;
        }
        found = known.emplace(key, static_cast<uint16_t>(weights.size())).first;
        weights.push_back(record);
      }
      weightIndices[s].push_back(found->second);
    }
  }

  YMD_Submodel r{};
  r.weightsOffset = layout.weights = out.PutArray(weights);
  for (int s = 0; s < kStreamCount; ++s) {
    layout.weightIndices[s] = out.PutArray(weightIndices[s]);
    layout.vectors[s] = out.PutArray(vectors[s]);
  }
  // The counts are numbers of stream entries, which is also the length of the weight index array.
  // The vector array can be longer or shorter, depending on the influences per entry.
  r.positionCount = static_cast<int32_t>(submodel.positions.size());
  r.positionWeightsOffset = layout.weightIndices[kPositions];
  r.positionOffset = layout.vectors[kPositions];
  r.normalCount = static_cast<int32_t>(submodel.normals.size());
  r.normalWeightsOffset = layout.weightIndices[kNormals];
  r.normalOffset = layout.vectors[kNormals];
  r.tangentCount = static_cast<int32_t>(submodel.tangents.size());
  r.tangentWeightsOffset = layout.weightIndices[kTangents];
  r.tangentOffset = layout.vectors[kTangents];
  r.binormalCount = static_cast<int32_t>(submodel.binormals.size());
  r.binormalWeightsOffset = layout.weightIndices[kBinormals];
  r.binormalOffset = layout.vectors[kBinormals];

  r.meshCount = static_cast<int32_t>(submodel.meshes.size());
  // All mesh records are reserved together so that they form one array. The vertices and indices
  // of the meshes follow behind it, and each record is filled in once its own offsets are known.
  r.meshOffset = layout.meshes = out.ReserveArray<YMD_Mesh>(submodel.meshes.size());
  for (size_t m = 0; m < submodel.meshes.size(); ++m) {
    const Mesh& mesh = submodel.meshes[m];
    MeshLayout meshLayout;
    meshLayout.record = layout.meshes + static_cast<int32_t>(m * sizeof(YMD_Mesh));
    std::vector<YMD_VertexRef> refs(mesh.vertices.size());
    for (size_t v = 0; v < refs.size(); ++v) {
      const VertexRef& in = mesh.vertices[v];
      refs[v] = YMD_VertexRef{in.position, in.normal, in.tangent, in.binormal, in.s, in.t};
    }
    meshLayout.vertices = out.PutArray(refs);
    meshLayout.indices = out.PutArray(mesh.indices);
    YMD_Mesh record{};
    record.skinRef = mesh.skinRef;
    record.vertexCount = static_cast<int32_t>(refs.size());
    record.vertexOffset = meshLayout.vertices;
    // Three indices make one triangle, so 36 indices are stored as 12 triangles.
    record.triangleCount = static_cast<int32_t>(mesh.indices.size() / 3);
    record.indexOffset = meshLayout.indices;
    out.Put(layout.meshes, m, record);
    layout.mesh.push_back(meshLayout);
  }
  out.Put(layout.record, 0, r);
  return layout;
}

// Builds one image and is then used up, because Run moves the buffer and the layout out. The Write
// methods append to out_ and note their counts and offsets in header_ and layout_. Model and
// options are held by reference and must outlive the object.
class Assembler {
 public:
  Assembler(const Model& model, const BuildOptions& options)
      : model_(model), options_(options), scales_(ChooseScales(model)) {}

  // The order of the Write calls is the order of the sections in the file. WriteBounds adds no
  // section, but it has to come after WriteSequences, which collects the boxes it joins.
  BuiltModel Run() {
    header_.magic = YMD_MAGIC;
    header_.version = YMD_VERSION;
    MakeKey();
    CopyName(reinterpret_cast<char*>(header_.unused0), sizeof header_.unused0, model_.name,
             "model name", false);
    // Any flags value from 0 up is stored unchanged, so a test can contradict the streams on
    // purpose. A negative value asks for the weighted flag to be worked out.
    header_.flags = model_.flags >= 0 ? model_.flags : (IsWeighted() ? YMD_FLAG_WEIGHTED : 0);

    WriteBones();
    WriteControllers();
    WriteAttachments();
    WriteHitboxes();
    WriteSequences();
    WriteBodyParts();
    WriteTextures();
    WriteSkins();
    WriteRagdolls();
    WriteCollision();
    WriteBounds();

    BuiltModel built;
    built.image = out_.Take();
    // The header is copied in only now because the Write methods kept changing header_. It
    // overwrites the zeros the image began with.
    std::memcpy(built.image.data(), &header_, sizeof header_);
    const uint32_t check = Y_CHECK_CONSTANT;
    // Written after the header copy, so that copy cannot overwrite it. Scramble starts at this
    // same offset, so the check word is scrambled along with what follows.
    std::memcpy(built.image.data() + YMD_CHECK_OFFSET, &check, sizeof check);
    built.layout = std::move(layout_);
    return built;
  }

 private:
  void MakeKey() {
    if (options_.useKey) {
      std::copy(options_.key.begin(), options_.key.end(), header_.key);
      return;
    }
    // The C++ standard fixes the output of mt19937 for a given seed, so the key is the same with
    // every standard library. The top byte of each 32-bit number is used: 0xAB12CD34 gives 0xAB.
    std::mt19937 generator(options_.seed);
    for (uint8_t& k : header_.key) k = static_cast<uint8_t>(generator() >> 24);
  }

  // True as soon as one entry in any of the four streams has two or more influences. LOD levels
  // and choices that are not drawn are searched as well.
  bool IsWeighted() const {
    auto weighted = [](const Submodel& s) {
      for (const auto* stream : {&s.positions, &s.normals, &s.tangents, &s.binormals})
        for (const StreamEntry& entry : *stream)
          if (entry.size() > 1) return true;
      return false;
    };
    for (const BodyPart& part : model_.bodyParts)
      for (const PartModel& choice : part.models) {
        if (weighted(choice.submodel)) return true;
        for (const LodLevel& level : choice.lods)
          if (weighted(level.submodel)) return true;
      }
    return false;
  }

  void WriteBones() {
    std::vector<YMD_Bone> records(model_.bones.size());
    for (size_t i = 0; i < records.size(); ++i) {
      const Bone& bone = model_.bones[i];
      YMD_Bone& r = records[i];
      CopyName(reinterpret_cast<char*>(r.unused0), sizeof r.unused0, bone.name, "bone name", false);
      r.parent = bone.parent;
      for (int c = 0; c < kChannelCount; ++c) {
        r.controllers[c] = bone.controllers[c];
        r.value[c] = BaseValue(bone, c);
        // This must be the scale WriteSequence encodes with. Both read scales_, and storing
        // another value here would stretch or shrink the animation.
        r.scale[c] = scales_[i][c];
      }
    }
    header_.boneCount = static_cast<int32_t>(records.size());
    header_.boneOffset = layout_.bones = out_.PutArray(records);
  }

  void WriteControllers() {
    std::vector<YMD_BoneController> records(model_.controllers.size());
    for (size_t i = 0; i < records.size(); ++i) {
      const Controller& c = model_.controllers[i];
      records[i].type = c.type;
      records[i].start = c.start;
      records[i].end = c.end;
      records[i].index = c.slot;
    }
    header_.controllerCount = static_cast<int32_t>(records.size());
    header_.controllerOffset = layout_.controllers = out_.PutArray(records);
  }

  void WriteAttachments() {
    std::vector<YMD_Attachment> records(model_.attachments.size());
    for (size_t i = 0; i < records.size(); ++i) {
      const Attachment& a = model_.attachments[i];
      CopyName(reinterpret_cast<char*>(records[i].unused0), sizeof records[i].unused0, a.name,
               "attachment name", false);
      records[i].bone = a.bone;
      CopyVec(records[i].origin, a.origin);
      for (int k = 0; k < 3; ++k) CopyVec(records[i].axes[k], a.axes[k]);
    }
    header_.attachmentCount = static_cast<int32_t>(records.size());
    header_.attachmentOffset = layout_.attachments = out_.PutArray(records);
  }

  void WriteHitboxes() {
    std::vector<YMD_Hitbox> records(model_.hitboxes.size());
    for (size_t i = 0; i < records.size(); ++i) {
      const Hitbox& h = model_.hitboxes[i];
      records[i].bone = h.bone;
      // Copies the bytes of the int, so the field needs room for at least sizeof(int) bytes,
      // whatever its declared type.
      std::memcpy(records[i].unused0, &h.group, sizeof h.group);
      CopyVec(records[i].boundsMin, h.bounds.min);
      CopyVec(records[i].boundsMax, h.bounds.max);
    }
    header_.hitboxCount = static_cast<int32_t>(records.size());
    header_.hitboxOffset = layout_.hitboxes = out_.PutArray(records);
  }

  void WriteSequences() {
    const size_t count = model_.sequences.size();
    header_.sequenceCount = static_cast<int32_t>(count);
    // The records are reserved as one array before any animation data is written, so they stay
    // next to each other. WriteSequence then fills its own record by index.
    header_.sequenceOffset = layout_.sequences = out_.ReserveArray<YMD_Sequence>(count);
    layout_.sequence.resize(count);
    for (size_t i = 0; i < count; ++i) WriteSequence(i);
  }

  void WriteSequence(size_t index) {
    const Sequence& sequence = model_.sequences[index];
    const std::string where = "sequence \"" + sequence.label + "\"";
    // Stands in for a sequence without blocks. It is a named const vector so that `blocks` can
    // refer to either choice without a copy, and it lives as long as that reference.
    const std::vector<AnimBlock> still(1);
    const std::vector<AnimBlock>& blocks = sequence.blocks.empty() ? still : sequence.blocks;
    const size_t blockCount = blocks.size();
    if (blockCount != 1 && blockCount != 2 && blockCount != 4 && blockCount != 9)
      Refuse(where + " has " + std::to_string(blockCount) + " blocks (1, 2, 4 or 9)");

    YMD_Sequence r{};
    CopyName(r.label, sizeof r.label, sequence.label, "sequence label", true);
    r.frameRate = sequence.frameRate;
    r.frameCount = sequence.frameCount;
    r.motionFlags = sequence.motionFlags;
    r.activity = sequence.activity;
    const Box bounds = IsSet(sequence.bounds) ? sequence.bounds : PoseBounds(model_, sequence);
    // Kept in sequence order for WriteBounds, whether the box was given or computed.
    sequenceBounds_.push_back(bounds);
    CopyVec(r.boundsMin, bounds.min);
    CopyVec(r.boundsMax, bounds.max);
    r.blendCount = static_cast<int32_t>(blockCount);
    for (int k = 0; k < 2; ++k) {
      r.blendType[k] = sequence.blendType[k];
      r.blendStart[k] = sequence.blendStart[k];
      r.blendEnd[k] = sequence.blendEnd[k];
    }

    // All blocks' channel records first, then the channel data in record
    // order, so every 16-bit offset points forward from its own record.
    const size_t boneCount = model_.bones.size();
    const int32_t anim = out_.ReserveArray<YMD_AnimChannels>(blockCount * boneCount);
    r.animOffset = anim;
    SequenceLayout& layout = layout_.sequence[index];
    layout.anim = anim;
    layout.channels.assign(blockCount,
                           std::vector<std::array<int32_t, 6>>(boneCount, {{0, 0, 0, 0, 0, 0}}));
    for (size_t b = 0; b < blockCount; ++b) {
      for (size_t bone = 0; bone < boneCount; ++bone) {
        // Records are ordered by block, then by bone. With 14 bones, bone 3 of block 2 has record
        // 2 * 14 + 3 = 31.
        const int32_t record =
            anim + static_cast<int32_t>((b * boneCount + bone) * sizeof(YMD_AnimChannels));
        // Offsets start at 0, which marks a channel as not animated. The two early exits below
        // rely on this for bones the block does not list and for channels without keys.
        YMD_AnimChannels channels{};
        for (int c = 0; c < kChannelCount; ++c) {
          if (bone >= blocks[b].bones.size()) break;
          const ChannelKeys& keys = blocks[b].bones[bone][c];
          if (keys.frames.empty() && keys.slots.empty()) continue;
          const std::string channelWhere = where + " block " + std::to_string(b) + " bone " +
                                           std::to_string(bone) + " channel " + std::to_string(c);
          const std::vector<uint16_t> slots =
              EncodeChannel(keys, sequence.frameCount, BaseValue(model_.bones[bone], c),
                            scales_[bone][c], channelWhere);
          const int32_t data = out_.PutArray(slots);
          // The distance covers the remaining channel records as well as all channel data written
          // so far, so many bones, blocks or long uneven channels can exceed the limit. A record
          // at 1000 with data at 5096 stores 4096.
          if (data - record > UINT16_MAX)
            Refuse(channelWhere + ": channel data lies more than 65535 bytes past its record");
          channels.offset[c] = static_cast<uint16_t>(data - record);
          // The layout keeps the offset from the start of the image, while the record holds the
          // distance from itself.
          layout.channels[b][bone][c] = data;
        }
        out_.Put(record, 0, channels);
      }
    }
    layout.record = layout_.sequences + static_cast<int32_t>(index * sizeof(YMD_Sequence));
    out_.Put(layout_.sequences, index, r);
  }

  void WriteBodyParts() {
    const size_t count = model_.bodyParts.size();
    header_.bodyPartCount = static_cast<int32_t>(count);
    header_.bodyPartOffset = layout_.bodyParts = out_.ReserveArray<YMD_BodyPart>(count);
    // Sized before the loop so that the reference to a part's layout stays valid while its models
    // are written.
    layout_.bodyPart.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const BodyPart& part = model_.bodyParts[i];
      BodyPartLayout& layout = layout_.bodyPart[i];
      YMD_BodyPart r{};
      CopyName(reinterpret_cast<char*>(r.unused0), sizeof r.unused0, part.name, "body part name",
               false);
      r.modelCount = static_cast<int32_t>(part.models.size());
      r.base = part.base;
      r.modelOffset = layout.models = out_.ReserveArray<int32_t>(part.models.size());
      layout.record = layout_.bodyParts + static_cast<int32_t>(i * sizeof(YMD_BodyPart));
      out_.Put(layout_.bodyParts, i, r);
      for (size_t m = 0; m < part.models.size(); ++m) {
        layout.model.push_back(WritePartModel(part.models[m]));
        // A choice that is not drawn gets -1 in the image, although its layout entry shows 0.
        const int32_t lodSet = part.models[m].drawn ? layout.model.back().lodSet : -1;
        out_.Put(layout.models, m, lodSet);
      }
    }
  }

  // Level 0 is referenced by the LOD set itself and the further levels by the LOD entries.
  // lodCount therefore leaves out level 0, and lods[l] ends up in levels[l + 1]: two further
  // levels give a count of 2 and three submodels.
  PartModelLayout WritePartModel(const PartModel& choice) {
    PartModelLayout layout;
    if (!choice.drawn) return layout;
    layout.lodSet = out_.ReserveArray<YMD_LodSet>(1);
    layout.lodEntries = out_.ReserveArray<YMD_LodEntry>(choice.lods.size());
    YMD_LodSet set{};
    set.lodCount = static_cast<int32_t>(choice.lods.size());
    set.lodOffset = layout.lodEntries;
    layout.levels.push_back(WriteSubmodel(out_, choice.submodel));
    set.submodel = layout.levels.back().record;
    out_.Put(layout.lodSet, 0, set);
    for (size_t l = 0; l < choice.lods.size(); ++l) {
      layout.levels.push_back(WriteSubmodel(out_, choice.lods[l].submodel));
      YMD_LodEntry entry{};
      entry.distance = choice.lods[l].distance;
      entry.submodel = layout.levels.back().record;
      out_.Put(layout.lodEntries, l, entry);
    }
    return layout;
  }

  // A texture name that is too long is refused, unlike bone or body part names, which are cut.
  void WriteTextures() {
    std::vector<YMD_Texture> records(model_.textures.size());
    for (size_t i = 0; i < records.size(); ++i)
      CopyName(records[i].name, sizeof records[i].name, model_.textures[i], "texture name", true);
    header_.textureCount = static_cast<int32_t>(records.size());
    header_.textureOffset = layout_.textures = out_.PutArray(records);
  }

  void WriteSkins() {
    // A copy, so that the default row can be added without touching the model. After this step
    // there is at least one row, which makes rows[0] valid below; without textures that row is
    // empty.
    std::vector<std::vector<int16_t>> rows = model_.skinFamilies;
    if (rows.empty()) {
      rows.emplace_back();
      for (size_t i = 0; i < model_.textures.size(); ++i)
        rows[0].push_back(static_cast<int16_t>(i));
    }
    // The rows are joined end to end, so entry r of family f lies at f * skinRefCount + r. This
    // works only if all rows have the same length, hence the check.
    std::vector<int16_t> table;
    for (const auto& row : rows) {
      if (row.size() != rows[0].size()) Refuse("skin families differ in length");
      table.insert(table.end(), row.begin(), row.end());
    }
    header_.skinRefCount = static_cast<int32_t>(rows[0].size());
    header_.skinFamilyCount = static_cast<int32_t>(rows.size());
    header_.skinOffset = layout_.skin = out_.PutArray(table);
  }

  void WriteRagdolls() {
    std::vector<YMD_RagdollBone> records(model_.ragdolls.size());
    for (size_t i = 0; i < records.size(); ++i) {
      const RagdollBone& in = model_.ragdolls[i];
      records[i].bone = in.bone;
      CopyVec(records[i].boundsMin, in.bounds.min);
      CopyVec(records[i].boundsMax, in.bounds.max);
      CopyVec(records[i].axis, in.axis);
      records[i].swingLimit = in.swingLimit;
      records[i].twistLimit = in.twistLimit;
    }
    header_.ragdollCount = static_cast<int32_t>(records.size());
    header_.ragdollOffset = layout_.ragdolls = out_.PutArray(records);
  }

  void WriteCollision() {
    // Leaves size and offset at 0 in the header. Other empty sections still get a non-zero offset
    // along with their count of 0.
    if (model_.collision.empty()) return;
    header_.collisionSize = static_cast<int32_t>(model_.collision.size());
    header_.collisionOffset = layout_.collision = out_.PutArray(model_.collision);
  }

  void WriteBounds() {
    Box bounds = model_.bounds;
    if (!IsSet(bounds)) {
      // Starts from the first sequence's box instead of an empty Box, whose corners are both the
      // origin and would pull the origin into the result. A model without sequences does get that
      // zero box.
      bounds = sequenceBounds_.empty() ? Box{} : sequenceBounds_[0];
      for (const Box& b : sequenceBounds_) {
        Grow(bounds, b.min);
        Grow(bounds, b.max);
      }
    }
    CopyVec(header_.boundsMin, bounds.min);
    CopyVec(header_.boundsMax, bounds.max);
  }

  const Model& model_;
  const BuildOptions& options_;
  const ChannelScales scales_;
  YMD_Header header_{};
  ImageWriter out_;
  Layout layout_;
  std::vector<Box> sequenceBounds_;
};

}  // namespace

namespace {

// The keys of one channel, the block growing to hold `bone`.
ChannelKeys& KeysOf(AnimBlock& block, int bone, int channel, const char* caller) {
  if (bone < 0 || channel < 0 || channel >= kChannelCount)
    Refuse(std::string(caller) + ": bad bone or channel");
  // Bones added on the way have no keys and so count as not animated. Growing the vector can move
  // its elements, so a reference returned earlier must not be kept across another call.
  if (static_cast<size_t>(bone) >= block.bones.size()) block.bones.resize(bone + 1);
  return block.bones[bone][channel];
}

}  // namespace

// Replaces the channel's earlier keyframes and returns the block, so calls can be chained. The
// number of frames is not checked until the model is built.
AnimBlock& AnimBlock::Set(int bone, int channel, std::vector<float> frames) {
  KeysOf(*this, bone, channel, "AnimBlock::Set").frames = std::move(frames);
  return *this;
}

// Keyframes set for the same channel remain but are ignored while `slots` is not empty.
AnimBlock& AnimBlock::SetSlots(int bone, int channel, std::vector<uint16_t> slots) {
  KeysOf(*this, bone, channel, "AnimBlock::SetSlots").slots = std::move(slots);
  return *this;
}

BuiltModel BuildPlain(const Model& model, const BuildOptions& options) {
  return Assembler(model, options).Run();
}

// Expects a plain image. The bytes in front of YMD_CHECK_OFFSET stay as they are, and the key is
// read from the image's own header, so a test may change it there beforehand.
void Scramble(std::vector<uint8_t>& image) {
  if (image.size() < static_cast<size_t>(YMD_MIN_IMAGE_SIZE))
    throw std::invalid_argument("ymdbuild: Scramble needs a whole image");
  ScrambleBlock(image.data() + YMD_CHECK_OFFSET, image.size() - YMD_CHECK_OFFSET,
                image.data() + offsetof(YMD_Header, key));
}

// Data is added only at the end, so offsets already stored in the image stay valid. Pointers into
// the buffer may not, since it can be reallocated. The header is left unchanged, and the caller
// has to store the returned offset where the submodel is to be used.
int32_t AppendSubmodel(std::vector<uint8_t>& image, const Submodel& submodel) {
  if (image.size() < static_cast<size_t>(YMD_MIN_IMAGE_SIZE))
    throw std::invalid_argument("ymdbuild: AppendSubmodel needs a whole image");
  ImageWriter out(std::move(image));
  const int32_t record = WriteSubmodel(out, submodel).record;
  image = out.Take();
  return record;
}

// The layout is dropped here; a caller that needs record offsets has to use BuildPlain and then
// Scramble.
std::vector<uint8_t> Build(const Model& model, const BuildOptions& options) {
  std::vector<uint8_t> image = BuildPlain(model, options).image;
  Scramble(image);
  return image;
}

}  // namespace ymdbuild
