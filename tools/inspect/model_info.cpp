/*
 * Reads a model file into memory and describes its records as an InfoValue tree. DescribeModel
 * loads the file, has YMD_Process work on the bytes in place, and then lets a ModelDescriber walk
 * the tables by the counts and offsets in the header. Textures also looks at the disk: it follows
 * the viewer's search for each map and notes files that the viewer would refuse, both in the tree
 * and in the caller's list. Read and processing errors end in ToolFail with the path in front. The
 * tree holds copies, so it outlives the file image.
 */
#include "model_info.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "hud_layout.h"
#include "studio.h"
#include "studio_internal.h"
#include "sysbase.h"
#include "texture_check.h"
#include "tool_error.h"
#include "yexception.h"
#include "yfile.h"
#include "ymdlib.h"
#include "ystdlib.h"
#include "ytxlib.h"

namespace {

constexpr int kPathSize = 260;

// Plain malloc, to match the free in ~FileImage; the two must change together.
void* AllocateBlock(size_t bytes, void*) { return malloc(bytes); }
void ReleaseBlock(void* block, void*) { free(block); }

// A whole file in one malloc block.
struct FileImage {
  explicit FileImage(const std::string& path, size_t maxSize)
      : file(yfile::ReadWholeFile(path.c_str(), maxSize, 1, AllocateBlock, ReleaseBlock, nullptr)) {
  }
  ~FileImage() { free(file.data); }
  // A copy would free the same block twice.
  FileImage(const FileImage&) = delete;
  FileImage& operator=(const FileImage&) = delete;

  yfile::WholeFile file;
};

using Value = InfoValue;

// Taking the array by reference lets the compiler supply its size, so the bound follows the field
// if the format's record changes. A pointer argument would lose it.
template <size_t N>
Value Text(const char (&field)[N]) {
  return Value::Field(field, N);
}
template <size_t N>
Value Text(const uint8_t (&field)[N]) {
  return Value::Field(reinterpret_cast<const char*>(field), N);
}

Value IntegerList(const int32_t* values, int count) {
  Value list = Value::Array();
  for (int i = 0; i < count; ++i) list.Add(Value::Integer(values[i]));
  return list;
}

// "rotate z", "translate x", ... for the one motion bit of a type.
Value MotionName(int32_t type) {
  static const char* const kNames[] = {"translate x", "translate y", "translate z",
                                       "rotate x",    "rotate y",    "rotate z"};
  // Bits outside the mask are dropped first, so a type that carries further flags still matches a
  // name. A masked value of 32 equals 1 << 5 and gives "rotate z", while 0 gives null.
  const int32_t motion = type & YMD_MOTION_MASK;
  for (int bit = 0; bit < 6; ++bit)
    if (motion == 1 << bit) return Value::String(kNames[bit]);
  return motion == 0 ? Value() : Value::String("0x" + std::to_string(motion));
}

// Walks a processed image that it does not own; the header must stay alive while Describe runs.
// `refusals` may be null, in which case refused textures appear in the tree alone. Describe sets
// the keys in the order in which both outputs print them.
class ModelDescriber {
 public:
  ModelDescriber(const YMD_Header* header, const std::string& path,
                 std::vector<std::string>* refusals)
      : header_(header), path_(path), refusals_(refusals) {}

  Value Describe(size_t fileSize) const {
    Value model = Value::Object();
    model.Set("file", Value::String(path_));
    model.Set("bytes", Value::Integer(int64_t(fileSize)));
    model.Set("header", Header());
    model.Set("bones", Bones());
    model.Set("boneControllers", Controllers());
    model.Set("sequences", Sequences());
    model.Set("bodyParts", BodyParts());
    model.Set("lodDistances", LodDistances());
    model.Set("textures", Textures());
    model.Set("skinFamilies", SkinFamilies());
    model.Set("attachments", Attachments());
    model.Set("hitboxes", Hitboxes());
    model.Set("ragdollJoints", RagdollJoints());
    // A size of zero or less is reported as 0.
    model.Set("collisionBytes",
              Value::Integer(header_->collisionSize > 0 ? header_->collisionSize : 0));
    return model;
  }

 private:
  // Finds record `index` of the table at `offset`, counted from the header. Counts and offsets are
  // taken as stored, so YMD_Process has to have accepted the image before any of these methods
  // runs.
  template <typename T>
  const T& Record(int32_t offset, int32_t index) const {
    return StudioRecord<T>(header_, offset, index);
  }

  Value Header() const {
    const YMD_Header& h = *header_;
    Value header = Value::Object();
    // Engines keep the model's name in bytes the format leaves to them.
    header.Set("name", Value::Field(reinterpret_cast<const char*>(h.unused0), sizeof h.unused0));
    header.Set("flags", Value::Integer(h.flags));
    // One bit of the flags spelled out; the raw number is kept beside it for the others.
    header.Set("vertexWeights", Value::Bool((h.flags & YMD_FLAG_WEIGHTED) != 0));
    header.Set("boundsMin", Value::Vector(h.boundsMin));
    header.Set("boundsMax", Value::Vector(h.boundsMax));
    Value counts = Value::Object();
    // The names become the keys, and the table's order is the printed order.
    const struct {
      const char* name;
      int32_t count;
    } kCounts[] = {{"bones", h.boneCount},
                   {"boneControllers", h.controllerCount},
                   {"attachments", h.attachmentCount},
                   {"hitboxes", h.hitboxCount},
                   {"sequences", h.sequenceCount},
                   {"bodyParts", h.bodyPartCount},
                   {"textures", h.textureCount},
                   {"skinFamilies", h.skinFamilyCount},
                   {"skinReferences", h.skinRefCount},
                   {"ragdollJoints", h.ragdollCount}};
    for (const auto& c : kCounts) counts.Set(c.name, Value::Integer(c.count));
    header.Set("counts", counts);
    return header;
  }

  Value Bones() const {
    Value bones = Value::Array();
    for (int32_t i = 0; i < header_->boneCount; ++i) {
      const YMD_Bone& bone = Record<YMD_Bone>(header_->boneOffset, i);
      // The reference is good until the next bones.Add, so each bone is completed within its own
      // pass. The other tables are filled the same way.
      Value& b = bones.Add(Value::Object());
      b.Set("index", Value::Integer(i));
      // Names live in bytes that the format leaves to the engine.
      b.Set("name", Text(bone.unused0));
      b.Set("parent", Value::Integer(bone.parent));
      b.Set("controllers", IntegerList(bone.controllers, YMD_CHANNEL_COUNT));
    }
    return bones;
  }

  Value Controllers() const {
    Value controllers = Value::Array();
    for (int32_t i = 0; i < header_->controllerCount; ++i) {
      const YMD_BoneController& c = Record<YMD_BoneController>(header_->controllerOffset, i);
      Value& v = controllers.Add(Value::Object());
      v.Set("index", Value::Integer(i));
      v.Set("motion", MotionName(c.type));
      // Reported apart from the motion, whose name does not show this bit.
      v.Set("wraps", Value::Bool((c.type & YMD_MOTION_WRAPS) != 0));
      v.Set("start", Value::Real(c.start));
      v.Set("end", Value::Real(c.end));
      v.Set("slot", Value::Integer(c.index));
    }
    return controllers;
  }

  Value Sequences() const {
    Value sequences = Value::Array();
    for (int32_t i = 0; i < header_->sequenceCount; ++i) {
      const YMD_Sequence& s = Record<YMD_Sequence>(header_->sequenceOffset, i);
      Value& v = sequences.Add(Value::Object());
      v.Set("index", Value::Integer(i));
      v.Set("label", Text(s.label));
      v.Set("activity", Value::Integer(s.activity));
      // ActivityName is asked only for positive numbers. Both a number of 0 or less and a null
      // answer give a null name, while the number itself is still listed above.
      const char* activity = s.activity > 0 ? ActivityName(s.activity) : nullptr;
      v.Set("activityName", activity ? Value::String(activity) : Value());
      v.Set("frames", Value::Integer(s.frameCount));
      v.Set("rate", Value::Real(s.frameRate));
      Value motion = Value::Array();
      // Bits 0 to 2 stand for x, y and z, so flags of 5 give the list x, z.
      for (int axis = 0; axis < 3; ++axis)
        if (s.motionFlags & (1 << axis))
          motion.Add(Value::String(std::string(1, char('x' + axis))));
      v.Set("motionRemoved", motion);
      v.Set("boundsMin", Value::Vector(s.boundsMin));
      v.Set("boundsMax", Value::Vector(s.boundsMax));
      v.Set("blendBlocks", Value::Integer(s.blendCount));
      Value blends = Value::Array();
      for (int b = 0; b < 2; ++b) {
        // Type 0 marks an unused slot. The "blend" key keeps the slot's number, so a sequence that
        // uses only the second slot has one entry, with blend 1.
        if (s.blendType[b] == 0) continue;
        Value& blend = blends.Add(Value::Object());
        blend.Set("blend", Value::Integer(b));
        blend.Set("motion", MotionName(s.blendType[b]));
        blend.Set("start", Value::Real(s.blendStart[b]));
        blend.Set("end", Value::Real(s.blendEnd[b]));
      }
      v.Set("blends", blends);
    }
    return sequences;
  }

  // `offset` leads straight to a single record, hence index 0. Level and distance come from the
  // caller because they are not read from the submodel.
  Value Submodel(int level, float distance, int32_t offset) const {
    const YMD_Submodel& s = Record<YMD_Submodel>(offset, 0);
    Value v = Value::Object();
    v.Set("level", Value::Integer(level));
    v.Set("distance", Value::Real(distance));
    v.Set("positions", Value::Integer(s.positionCount));
    v.Set("normals", Value::Integer(s.normalCount));
    v.Set("tangents", Value::Integer(s.tangentCount));
    v.Set("binormals", Value::Integer(s.binormalCount));
    // Summed in 64 bits, so that many large 32-bit mesh counts cannot overflow the total.
    int64_t triangles = 0;
    for (int32_t m = 0; m < s.meshCount; ++m)
      triangles += Record<YMD_Mesh>(s.meshOffset, m).triangleCount;
    v.Set("meshes", Value::Integer(s.meshCount));
    v.Set("triangles", Value::Integer(triangles));
    return v;
  }

  Value BodyParts() const {
    Value parts = Value::Array();
    for (int32_t i = 0; i < header_->bodyPartCount; ++i) {
      const YMD_BodyPart& part = Record<YMD_BodyPart>(header_->bodyPartOffset, i);
      Value& p = parts.Add(Value::Object());
      p.Set("index", Value::Integer(i));
      p.Set("name", Text(part.unused0));
      p.Set("base", Value::Integer(part.base));
      // Built apart and attached once complete. Adding to it does not touch `parts`, so `p` stays
      // valid throughout.
      Value models = Value::Array();
      for (int32_t m = 0; m < part.modelCount; ++m) {
        // The part's table holds offsets, not records: each number leads to a level set, and a
        // negative one means that this choice draws nothing. Such a choice is still listed, with
        // "drawn" false and no levels, so the "choice" numbers keep matching the table.
        const int32_t lodSet = Record<YMD_Int32>(part.modelOffset, m).value;
        Value& model = models.Add(Value::Object());
        model.Set("choice", Value::Integer(m));
        model.Set("drawn", Value::Bool(lodSet >= 0));
        Value levels = Value::Array();
        if (lodSet >= 0) {
          const YMD_LodSet& set = Record<YMD_LodSet>(lodSet, 0);
          // The full model is stored in the set itself and has no switch distance, so it is given
          // 0.
          levels.Add(Submodel(0, 0.0f, set.submodel));
          for (int32_t l = 0; l < set.lodCount; ++l) {
            const YMD_LodEntry& entry = Record<YMD_LodEntry>(set.lodOffset, l);
            // The entries begin with the first reduced model, hence l + 1. A lodCount of 2 gives
            // levels 0, 1 and 2.
            levels.Add(Submodel(l + 1, entry.distance, entry.submodel));
          }
        }
        model.Set("levels", levels);
      }
      p.Set("models", models);
    }
    return parts;
  }

  Value LodDistances() const {
    // The first call has no buffer and only asks for the count; the second fills a vector of that
    // size. A count of 0 or less skips the second call and gives an empty list.
    const int count = YMD_GetLodInfo(header_, 0, nullptr, 0);
    std::vector<float> distances(size_t(count > 0 ? count : 0));
    if (count > 0) YMD_GetLodInfo(header_, 0, distances.data(), count);
    Value list = Value::Array();
    for (float d : distances) list.Add(Value::Real(d));
    return list;
  }

  // The file the viewer's search loads for `map` of texture `name`, or
  // "default"; `refused` gets that file with the reason it would end the
  // viewer's load.
  Value MapFile(const char* modelPath, const char* root, const char* name, int map,
                Value& refused) const {
    char candidates[2][kPathSize];
    const int count = Studio_TextureCandidates(modelPath, root, name, map, candidates);
    // The order of the candidates decides. If the first cannot be read and the second can but has
    // a problem, the second is returned and also noted as refused; no later candidate is tried,
    // because the viewer would not go on either. "default" is left for the case where none can be
    // read.
    for (int c = 0; c < count; ++c) {
      // The viewer takes the first candidate its whole-file reader can read.
      const TextureCheck check = CheckTextureAsViewerLoads(candidates[c]);
      if (!check.readable) continue;
      if (!check.problem.empty()) {
        const std::string line = std::string(candidates[c]) + ": " + check.problem;
        refused.Add(Value::String(line));
        // `refused` belongs to one texture, while this list runs over the whole model. A file that
        // several maps or textures lead to is added each time.
        if (refusals_) refusals_->push_back(line);
      }
      return Value::String(candidates[c]);
    }
    return Value::String("default");
  }

  Value Textures() const {
    // The viewer's model path: at most 259 characters, enclosing quotes removed.
    char modelPath[kPathSize] = {};
    // The buffer starts zeroed and one byte is held back, so a path that is cut short still ends
    // in a zero.
    strncpy(modelPath, path_.c_str(), kPathSize - 1);
    // Has to happen before the search, which builds the candidates from this path.
    Y_StripQuotes(modelPath);
    char cwd[kPathSize], root[kPathSize];
    if (!Plat_getcwd(cwd, kPathSize - 1)) cwd[0] = '\0';
    // The root depends on the working directory and not on the texture, so it is found once. If
    // the directory cannot be had, the search starts from an empty string.
    Studio_FindTextureRoot(cwd, root);

    Value textures = Value::Array();
    for (int32_t i = 0; i < header_->textureCount; ++i) {
      const YMD_Texture& texture = Record<YMD_Texture>(header_->textureOffset, i);
      Value& t = textures.Add(Value::Object());
      t.Set("index", Value::Integer(i));
      t.Set("name", Text(texture.name));
      // The record's name as the viewer passes it on: terminated within the field.
      char name[sizeof texture.name + 1] = {};
      // The copy is one byte longer than the field and zeroed, so a name that fills the field is
      // still terminated.
      memcpy(name, texture.name, sizeof texture.name);
      Value problems = Value::Array();
      // Relies on the map constants being consecutive from diffuse to gloss. Each map becomes a
      // key of its own, named by MapName.
      for (int map = STUDIO_MAP_DIFFUSE; map <= STUDIO_MAP_GLOSS; ++map)
        t.Set(cStudioModel::MapName(map), MapFile(modelPath, root, name, map, problems));
      // Set after the loop, because the MapFile calls fill `problems` and Set stores the list as
      // it is at that moment.
      t.Set("refused", problems);
    }
    return textures;
  }

  Value SkinFamilies() const {
    Value families = Value::Array();
    for (int32_t f = 0; f < header_->skinFamilyCount; ++f) {
      Value& row = families.Add(Value::Array());
      for (int32_t r = 0; r < header_->skinRefCount; ++r)
        row.Add(Value::Integer(
            Record<YMD_Int16>(header_->skinOffset, f * header_->skinRefCount + r).value));
    }
    return families;
  }

  Value Attachments() const {
    Value attachments = Value::Array();
    for (int32_t i = 0; i < header_->attachmentCount; ++i) {
      const YMD_Attachment& a = Record<YMD_Attachment>(header_->attachmentOffset, i);
      Value& v = attachments.Add(Value::Object());
      v.Set("index", Value::Integer(i));
      v.Set("name", Text(a.unused0));
      v.Set("bone", Value::Integer(a.bone));
      v.Set("origin", Value::Vector(a.origin));
    }
    return attachments;
  }

  Value Hitboxes() const {
    Value hitboxes = Value::Array();
    for (int32_t i = 0; i < header_->hitboxCount; ++i) {
      const YMD_Hitbox& h = Record<YMD_Hitbox>(header_->hitboxOffset, i);
      Value& v = hitboxes.Add(Value::Object());
      v.Set("index", Value::Integer(i));
      v.Set("bone", Value::Integer(h.bone));
      v.Set("boundsMin", Value::Vector(h.boundsMin));
      v.Set("boundsMax", Value::Vector(h.boundsMax));
    }
    return hitboxes;
  }

  // Unlike the other tables these entries carry no "index"; a joint is identified by its bone and
  // its place in the list.
  Value RagdollJoints() const {
    Value joints = Value::Array();
    for (int32_t i = 0; i < header_->ragdollCount; ++i) {
      const YMD_RagdollBone& r = Record<YMD_RagdollBone>(header_->ragdollOffset, i);
      Value& v = joints.Add(Value::Object());
      v.Set("bone", Value::Integer(r.bone));
      v.Set("boundsMin", Value::Vector(r.boundsMin));
      v.Set("boundsMax", Value::Vector(r.boundsMax));
      v.Set("axis", Value::Vector(r.axis));
      v.Set("swingLimit", Value::Real(r.swingLimit));
      v.Set("twistLimit", Value::Real(r.twistLimit));
    }
    return joints;
  }

  const YMD_Header* header_;
  std::string path_;
  std::vector<std::string>* refusals_;
};

}  // namespace

InfoValue DescribeModel(const std::string& path, std::vector<std::string>* refusals) {
  // YMD_Process takes the size as an int.
  FileImage image(path, INT32_MAX);
  // Must come before YMD_Process, which needs the complete file in memory.
  if (image.file.error != yfile::ReadError::kNone)
    ToolFail("%s: %s", path.c_str(), yfile::DescribeReadError(image.file));
  try {
    // The cast loses nothing, since the read was limited to INT32_MAX bytes. The image is
    // processed where it lies, and the same block is read as the header below.
    YMD_Process(image.file.data, int(image.file.size));
  } catch (const YException& error) {
    ToolFail("%s: %s", path.c_str(), error.message);
  }
  // The description is complete before `image` goes out of scope and frees the block that the
  // header points into. The size reported is that of the file as read.
  return ModelDescriber(static_cast<const YMD_Header*>(image.file.data), path, refusals)
      .Describe(image.file.size);
}
