/*
 * Turns the bytes of an Inter-Quake Model file into an IqmModel that holds its own copies and no
 * pointer into the input. One parser object does the work in Parse, where the order matters: the
 * header gives later steps their offsets and counts, names need the text block, meshes are checked
 * against triangles already loaded, joints settle the blend indexes decoded before them, and
 * frames rely on the poses' channel masks. Record tables go through Span's bounds check before
 * they are read, and the first fault ends the parse through ToolFail.
 */
#include "iqm_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <type_traits>
#include <utility>

#include "iqm_format.h"
#include "tool_error.h"

namespace ymdconv {

namespace {

// Decoded frames, in joint transforms: far beyond any real file (Cube 2's
// largest has 75 joints x a few thousand frames), and the bound on what a
// tiny file without frame channels can make us allocate.
constexpr uint64_t kMaxPoseSamples = uint64_t(1) << 22;

constexpr size_t kComponentBytes[iqm::kFormatCount] = {1, 1, 2, 2, 4, 4, 2, 4, 8};

// Copies the bytes out because a record may start at any address, where a cast pointer could be
// misaligned. They are not swapped, so the machine has to be little-endian like the file.
template <typename T>
T Load(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// A normal number gets its hidden bit back and is scaled by exponent - 25, the bias of 15 plus 10
// mantissa bits: 0x3c00 has exponent 15 and mantissa 0, so 1024 x 2^-10 = 1. Exponent 0 has no
// hidden bit and covers zero and the smallest values.
float HalfToFloat(uint16_t half) {
  const int exponent = (half >> 10) & 0x1f;
  const int mantissa = half & 0x3ff;
  float value;
  if (exponent == 0)
    value = std::ldexp(float(mantissa), -24);
  else if (exponent == 31)
    value = mantissa ? NAN : INFINITY;
  else
    value = std::ldexp(float(mantissa | 0x400), exponent - 25);
  return (half & 0x8000) ? -value : value;
}

// One component, as a number; `normalise` maps integers onto [0, 1] or [-1, 1].
double Component(const uint8_t* at, uint32_t format, bool normalise) {
  switch (format) {
    // Signed types reach one step further down than up: -128 / 127 is about -1.008, so fmax holds
    // the result at -1.
    case iqm::kByte: {
      const double v = Load<int8_t>(at);
      return normalise ? std::fmax(v / 127.0, -1.0) : v;
    }
    case iqm::kUByte: {
      const double v = Load<uint8_t>(at);
      return normalise ? v / 255.0 : v;
    }
    case iqm::kShort: {
      const double v = Load<int16_t>(at);
      return normalise ? std::fmax(v / 32767.0, -1.0) : v;
    }
    case iqm::kUShort: {
      const double v = Load<uint16_t>(at);
      return normalise ? v / 65535.0 : v;
    }
    case iqm::kInt: {
      const double v = Load<int32_t>(at);
      return normalise ? std::fmax(v / 2147483647.0, -1.0) : v;
    }
    case iqm::kUInt: {
      const double v = Load<uint32_t>(at);
      return normalise ? v / 4294967295.0 : v;
    }
    case iqm::kHalf:
      return HalfToFloat(Load<uint16_t>(at));
    case iqm::kFloat:
      return Load<float>(at);
    default:
      return Load<double>(at);
  }
}

// The state of one parse. Neither the data nor the label is copied, so both must outlive the
// object, and Parse moves the model out, so an object serves for one call.
class IqmParser {
 public:
  IqmParser(const uint8_t* data, size_t size, const std::string& label)
      : data_(data), size_(size), label_(label) {}

  IqmModel Parse() {
    ReadHeader();
    text_ = Span(header_.textOffset, header_.textSize, 1, "text");
    ReadVertexArrays();
    ReadTriangles();
    ReadMeshes();
    ReadJoints();
    ReadPoses();
    ReadFrames();
    ReadAnimations();
    return std::move(model_);
  }

 private:
  // Does not return, so the checks need no exit of their own. The text is cut at 511 characters
  // and passed on through "%s", so a percent sign in a name is not read as a format.
  [[noreturn]] void Fail(const char* format, ...) const __attribute__((format(printf, 2, 3))) {
    char message[512];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    ToolFail("%s: %s", label_.c_str(), message);
  }

  // `count` records of `recordSize` bytes at `offset`, all inside the file.
  const uint8_t* Span(uint32_t offset, uint64_t count, size_t recordSize, const char* what) const {
    const uint64_t bytes = count * recordSize;  // both below 2^32: cannot wrap
    // Comparing the size first keeps size_ - bytes from wrapping. In a 1000-byte file, 10 records
    // of 20 bytes may start at 800 but not at 801.
    if (bytes > size_ || offset > size_ - bytes)
      Fail("%s (%llu x %zu bytes at offset %u) run past the file's end (%zu bytes)", what,
           static_cast<unsigned long long>(count), recordSize, offset, size_);
    return data_ + offset;
  }

  std::string Name(uint32_t offset, const char* what, uint32_t index) const {
    // A file without text can still hold records with name offset 0; they get an empty name. Any
    // other offset fails below.
    if (header_.textSize == 0 && offset == 0) return "";
    if (offset >= header_.textSize)
      Fail("%s %u names text at %u, past the text's %u bytes", what, index, offset,
           header_.textSize);
    const void* end = std::memchr(text_ + offset, 0, header_.textSize - offset);
    if (!end) Fail("%s %u's name runs past the end of the text", what, index);
    return std::string(reinterpret_cast<const char*>(text_ + offset));
  }

  void ReadHeader() {
    if (size_ < sizeof(iqm::Header)) Fail("too short for an IQM header (%zu bytes)", size_);
    header_ = Load<iqm::Header>(data_);
    if (std::memcmp(header_.magic, iqm::kMagic, sizeof header_.magic) != 0) Fail("not an IQM file");
    if (header_.version != 1 && header_.version != 2)
      Fail("IQM version %u (only 1 and 2 are read)", header_.version);
    // Spare bytes at the end are accepted, missing ones are not. Lowering size_ tightens every
    // later Span: with 5000 bytes declared and 6000 given, a table ending at 5500 fails. A
    // declared size below 124 leaves size_ alone.
    if (header_.fileSize > size_)
      Fail("truncated: declares %u bytes, holds %zu", header_.fileSize, size_);
    // Nothing past the declared size belongs to the model.
    if (header_.fileSize >= sizeof(iqm::Header)) size_ = header_.fileSize;
    model_.version = int(header_.version);
  }

  // One array's components into `out`, `wanted` per vertex: missing
  // components take `fill`'s values, extra ones are skipped.
  template <typename T>
  void Decode(const iqm::VertexArray& array, const uint8_t* at, size_t wanted, const T* fill,
              bool normalise, std::vector<T>& out) const {
    // Component c of vertex v is number v x array.size + c. With 4 floats per vertex and 3 wanted,
    // vertex 2 starts at component 8, byte 32, and its fourth float is passed over.
    const size_t step = kComponentBytes[array.format];
    out.resize(model_.vertices.count * wanted);
    for (size_t v = 0; v < model_.vertices.count; ++v) {
      for (size_t c = 0; c < wanted; ++c) {
        if (c >= array.size) {
          out[v * wanted + c] = fill[c];
          continue;
        }
        // For indexes the range test precedes the cast, because casting a negative, NaN or too
        // large double to uint32_t is undefined. -1 and NaN become UINT32_MAX, 2.7 becomes 2.
        const double value = Component(at + (v * array.size + c) * step, array.format, normalise);
        if constexpr (std::is_same_v<T, uint32_t>)
          // Not a joint: weighed against the joints below.
          out[v * wanted + c] = value >= 0 && value < 4294967295.0 ? uint32_t(value) : UINT32_MAX;
        else
          out[v * wanted + c] = T(value);
      }
    }
  }

  void ReadVertexArrays() {
    const uint8_t* arrays = Span(header_.vertexArrayOffset, header_.vertexArrayCount,
                                 sizeof(iqm::VertexArray), "vertex arrays");
    IqmVertices& vertices = model_.vertices;
    vertices.count = header_.vertexCount;
    // Stand in for components the file leaves out: an RGB colour gets alpha 1, a three-component
    // tangent gets handedness 1, and a missing weight is 0, so its slot blends nothing.
    static const float kZero[4] = {0, 0, 0, 0}, kTangent[4] = {1, 0, 0, 1},
                       kColor[4] = {1, 1, 1, 1};
    static const uint32_t kNoJoint[4] = {0, 0, 0, 0};
    for (uint32_t a = 0; a < header_.vertexArrayCount; ++a) {
      const auto array = Load<iqm::VertexArray>(arrays + a * sizeof(iqm::VertexArray));
      if (array.type >= iqm::kCustom) continue;
      if (array.type > iqm::kColor) Fail("vertex array %u has unknown type %u", a, array.type);
      if (array.format >= iqm::kFormatCount)
        Fail("vertex array %u has unknown component format %u", a, array.format);
      if (array.size == 0 || array.size > 16)
        Fail("vertex array %u has %u components per vertex", a, array.size);
      // The product is taken in 64 bits, since 2^31 vertices of 4 components would come to 0 in
      // 32. Passing the check also bounds what Decode allocates.
      const uint8_t* at = Span(array.offset, uint64_t(vertices.count) * array.size,
                               kComponentBytes[array.format], "vertex array components");
      switch (array.type) {
        case iqm::kPosition:
          Decode(array, at, 3, kZero, false, vertices.positions);
          break;
        case iqm::kTexCoord:
          Decode(array, at, 2, kZero, true, vertices.texCoords);
          break;
        case iqm::kNormal:
          Decode(array, at, 3, kZero, true, vertices.normals);
          break;
        case iqm::kTangent:
          Decode(array, at, 4, kTangent, true, vertices.tangents);
          break;
        case iqm::kBlendIndexes:
          Decode(array, at, 4, kNoJoint, false, vertices.blendIndexes);
          break;
        case iqm::kBlendWeights:
          Decode(array, at, 4, kZero, true, vertices.blendWeights);
          break;
        default:
          Decode(array, at, 4, kColor, true, vertices.colors);
          break;
      }
    }
    if (vertices.count && vertices.positions.empty())
      Fail("%zu vertices without positions", vertices.count);
    // Weights without indexes blend nothing, and the other way round.
    if (vertices.blendIndexes.empty() || vertices.blendWeights.empty()) {
      // With both cleared together, AddBones can test blendWeights alone before it reads
      // blendIndexes.
      vertices.blendIndexes.clear();
      vertices.blendWeights.clear();
    }
  }

  // Indexes are copied as they stand. ReadMeshes needs them loaded, because it compares them with
  // the vertex range of the mesh that claims them.
  void ReadTriangles() {
    const uint8_t* triangles =
        Span(header_.triangleOffset, header_.triangleCount, sizeof(iqm::Triangle), "triangles");
    model_.triangles.resize(header_.triangleCount);
    for (uint32_t t = 0; t < header_.triangleCount; ++t) {
      const auto triangle = Load<iqm::Triangle>(triangles + t * sizeof(iqm::Triangle));
      for (int k = 0; k < 3; ++k) model_.triangles[t][k] = triangle.vertex[k];
    }
  }

  void ReadMeshes() {
    const uint8_t* meshes =
        Span(header_.meshOffset, header_.meshCount, sizeof(iqm::Mesh), "meshes");
    for (uint32_t m = 0; m < header_.meshCount; ++m) {
      const auto record = Load<iqm::Mesh>(meshes + m * sizeof(iqm::Mesh));
      IqmMesh mesh;
      mesh.name = Name(record.name, "mesh", m);
      mesh.material = Name(record.material, "mesh material", m);
      // The start is compared with what the count leaves, so no sum can wrap. Of 100 vertices, 20
      // from 80 fit and 20 from 81 do not. Triangles follow the same pattern.
      if (record.vertexCount > header_.vertexCount ||
          record.firstVertex > header_.vertexCount - record.vertexCount)
        Fail("mesh %u's vertices %u + %u run past the file's %u", m, record.firstVertex,
             record.vertexCount, header_.vertexCount);
      if (record.triangleCount > header_.triangleCount ||
          record.firstTriangle > header_.triangleCount - record.triangleCount)
        Fail("mesh %u's triangles %u + %u run past the file's %u", m, record.firstTriangle,
             record.triangleCount, header_.triangleCount);
      // BuildMesh subtracts firstVertex from these indexes and relies on a result from 0 to
      // vertexCount - 1. The first comparison keeps the subtraction in the second from wrapping.
      for (uint32_t t = 0; t < record.triangleCount; ++t)
        for (uint32_t vertex : model_.triangles[record.firstTriangle + t])
          if (vertex < record.firstVertex || vertex - record.firstVertex >= record.vertexCount)
            Fail("mesh %u's triangle %u names vertex %u, outside the mesh's %u + %u", m,
                 record.firstTriangle + t, vertex, record.firstVertex, record.vertexCount);
      mesh.firstVertex = record.firstVertex;
      mesh.vertexCount = record.vertexCount;
      mesh.firstTriangle = record.firstTriangle;
      mesh.triangleCount = record.triangleCount;
      model_.meshes.push_back(std::move(mesh));
    }
  }

  void ReadJoints() {
    const bool v1 = header_.version == 1;
    const size_t record = v1 ? sizeof(iqm::JointV1) : sizeof(iqm::Joint);
    const uint8_t* joints = Span(header_.jointOffset, header_.jointCount, record, "joints");
    for (uint32_t j = 0; j < header_.jointCount; ++j) {
      IqmJoint joint;
      iqm::Joint raw;
      // The shorter version 1 record is widened to the version 2 layout, so that the checks and
      // copies below serve both.
      if (v1) {
        const auto old = Load<iqm::JointV1>(joints + j * record);
        raw.name = old.name;
        raw.parent = old.parent;
        std::memcpy(raw.translate, old.translate, sizeof raw.translate);
        std::memcpy(raw.rotate, old.rotate, sizeof old.rotate);
        raw.rotate[3] = ImpliedW(old.rotate);
        std::memcpy(raw.scale, old.scale, sizeof raw.scale);
      } else {
        raw = Load<iqm::Joint>(joints + j * record);
      }
      joint.name = Name(raw.name, "joint", j);
      // Joint 0 has to be a root and no cycle can form, which lets BindMatrices and BuildNodes
      // find the parent's result in one forward pass. Every negative parent is stored as -1.
      if (raw.parent >= int32_t(j))
        Fail("joint %u (\"%s\") has parent %d, not an earlier joint", j, joint.name.c_str(),
             raw.parent);
      joint.parent = raw.parent < 0 ? -1 : raw.parent;
      std::memcpy(joint.rest.translate.data(), raw.translate, sizeof raw.translate);
      std::memcpy(joint.rest.rotate.data(), raw.rotate, sizeof raw.rotate);
      std::memcpy(joint.rest.scale.data(), raw.scale, sizeof raw.scale);
      model_.joints.push_back(std::move(joint));
    }
    auto& vertices = model_.vertices;
    // Vertices have four slots each, hence i / 4. A slot without a positive weight may hold any
    // index, because AddBones skips it by the same test. In a file without joints, a positive
    // weight fails.
    for (size_t i = 0; i < vertices.blendIndexes.size(); ++i)
      if (vertices.blendWeights[i] > 0 && vertices.blendIndexes[i] >= header_.jointCount)
        Fail("vertex %zu blends joint %u of %u", i / 4, vertices.blendIndexes[i],
             header_.jointCount);
  }

  // Version 1 keeps unit quaternions with w <= 0 and leaves w out.
  static float ImpliedW(const float* xyz) {
    // The squares of a unit quaternion add up to 1, so 0.6, 0, 0 leaves 0.64 and w is -0.8. If
    // rounding takes the sum past 1, w is 0 instead of NaN.
    const float rest = 1 - xyz[0] * xyz[0] - xyz[1] * xyz[1] - xyz[2] * xyz[2];
    return rest > 0 ? -std::sqrt(rest) : 0;
  }

  void ReadPoses() {
    const size_t record = header_.version == 1 ? sizeof(iqm::PoseV1) : sizeof(iqm::Pose);
    poses_ = Span(header_.poseOffset, header_.poseCount, record, "poses");
    if (header_.jointCount && header_.poseCount && header_.jointCount != header_.poseCount)
      Fail("%u poses for %u joints", header_.poseCount, header_.jointCount);
    uint64_t channels = 0;
    for (uint32_t p = 0; p < header_.poseCount; ++p) {
      const int32_t parent = Load<int32_t>(poses_ + p * record);
      if (parent >= int32_t(p)) Fail("pose %u has parent %d, not an earlier pose", p, parent);
      model_.poseParents.push_back(parent < 0 ? -1 : parent);
      // The mask follows the 4-byte parent in both versions. Each set bit is one 16-bit value per
      // frame: masks 0x7 and 0x70 make 6.
      channels += __builtin_popcount(Load<uint32_t>(poses_ + p * record + 4) & ChannelBits());
    }
    // ReadFrames moves through the values by these bits without comparing its position with the
    // end; this equality keeps it inside the span checked there.
    if (channels != header_.frameChannelCount)
      Fail("the poses animate %llu channels, the frames hold %u",
           static_cast<unsigned long long>(channels), header_.frameChannelCount);
  }

  uint32_t ChannelBits() const { return header_.version == 1 ? 0x1ff : 0x3ff; }

  void ReadFrames() {
    const uint8_t* values =
        Span(header_.frameOffset, uint64_t(header_.frameCount) * header_.frameChannelCount,
             sizeof(uint16_t), "frames");
    // Offset 0 is where the header lies, so it marks a file without bounds. The radii are not
    // kept.
    if (header_.boundsOffset) {
      const uint8_t* bounds =
          Span(header_.boundsOffset, header_.frameCount, sizeof(iqm::Bounds), "frame bounds");
      for (uint32_t f = 0; f < header_.frameCount; ++f) {
        const auto record = Load<iqm::Bounds>(bounds + f * sizeof(iqm::Bounds));
        IqmModel::Bounds box;
        std::memcpy(box.min.data(), record.min, sizeof record.min);
        std::memcpy(box.max.data(), record.max, sizeof record.max);
        model_.bounds.push_back(box);
      }
    }
    // Frames without poses hold nothing, but are counted as one pose each so
    // that their number stays bounded too.
    const uint64_t samples = uint64_t(header_.frameCount) * header_.poseCount;
    // Has to precede the resize: with no frame channels, the span check above passes for any
    // frameCount. The limit of 4194304 allows 75 poses up to 55924 frames.
    if (uint64_t(header_.frameCount) * std::max(header_.poseCount, 1u) > kMaxPoseSamples)
      Fail("%u frames of %u poses: more than %llu joint transforms", header_.frameCount,
           header_.poseCount, static_cast<unsigned long long>(kMaxPoseSamples));
    model_.frameCount = header_.frameCount;
    model_.frames.resize(samples);
    const bool v1 = header_.version == 1;
    const size_t record = v1 ? sizeof(iqm::PoseV1) : sizeof(iqm::Pose);
    const size_t channelCount = v1 ? 9 : 10;
    iqm::Pose pose;
    for (uint32_t f = 0; f < header_.frameCount; ++f) {
      // `values` runs on through the whole block and moves only for a set mask bit, so changing
      // the loops' order or skipping a pose would shift every value after it.
      for (uint32_t p = 0; p < header_.poseCount; ++p) {
        if (v1) {
          const auto old = Load<iqm::PoseV1>(poses_ + p * record);
          pose.mask = old.mask;
          std::memcpy(pose.offset, old.offset, sizeof old.offset);
          std::memcpy(pose.scale, old.scale, sizeof old.scale);
        } else {
          pose = Load<iqm::Pose>(poses_ + p * record);
        }
        float channel[10];
        for (size_t c = 0; c < channelCount; ++c) {
          // With offset 1 and scale 0.5, a stored 4 gives 1 + 4 x 0.5 = 3; with its bit clear the
          // channel stays 1 in every frame.
          channel[c] = pose.offset[c];
          if (pose.mask & (1u << c)) {
            channel[c] += float(Load<uint16_t>(values)) * pose.scale[c];
            values += sizeof(uint16_t);
          }
        }
        if (v1) {  // x, y, z of the rotation, then the scale
          // The scale moves from channels 6 to 8 up to 7 to 9. These overlap, hence memmove, and
          // the move comes before w is written, or the first scale value would be lost.
          std::memmove(channel + 7, channel + 6, 3 * sizeof(float));
          channel[6] = ImpliedW(channel + 3);
        }
        IqmTransform& out = model_.frames[size_t(f) * header_.poseCount + p];
        std::memcpy(out.translate.data(), channel, 3 * sizeof(float));
        std::memcpy(out.rotate.data(), channel + 3, 4 * sizeof(float));
        std::memcpy(out.scale.data(), channel + 7, 3 * sizeof(float));
      }
    }
  }

  void ReadAnimations() {
    const uint8_t* animations =
        Span(header_.animationOffset, header_.animationCount, sizeof(iqm::Animation), "animations");
    for (uint32_t a = 0; a < header_.animationCount; ++a) {
      const auto record = Load<iqm::Animation>(animations + a * sizeof(iqm::Animation));
      IqmAnimation animation;
      animation.name = Name(record.name, "animation", a);
      // Checked like the mesh ranges, so that firstFrame + f stays within the frames when keys are
      // built. An animation of 0 frames passes.
      if (record.frameCount > header_.frameCount ||
          record.firstFrame > header_.frameCount - record.frameCount)
        Fail("animation %u (\"%s\") runs from frame %u for %u frames, past the file's %u", a,
             animation.name.c_str(), record.firstFrame, record.frameCount, header_.frameCount);
      if (!std::isfinite(record.frameRate) || record.frameRate < 0)
        Fail("animation %u (\"%s\") has a bad frame rate", a, animation.name.c_str());
      animation.firstFrame = record.firstFrame;
      animation.frameCount = record.frameCount;
      animation.frameRate = record.frameRate;
      animation.loop = (record.flags & iqm::kLoop) != 0;
      model_.animations.push_back(std::move(animation));
    }
  }

  const uint8_t* data_;
  size_t size_;
  const std::string& label_;
  iqm::Header header_{};
  const uint8_t* text_ = nullptr;
  const uint8_t* poses_ = nullptr;
  IqmModel model_;
};

}  // namespace

// The size is tested first, so shorter input is never compared. True speaks for the magic alone:
// ReadIqm may still fail on the version or later.
bool IsIqm(const uint8_t* data, size_t size) {
  return size >= sizeof iqm::kMagic && std::memcmp(data, iqm::kMagic, sizeof iqm::kMagic) == 0;
}

IqmModel ReadIqm(const uint8_t* data, size_t size, const std::string& label) {
  return IqmParser(data, size, label).Parse();
}

}  // namespace ymdconv
