/*
 * Builds IQM files in memory so tests can feed known input to a reader. SmallIqm describes a small
 * model, and WriteIqm turns such a description into bytes by appending one block after another to
 * a Writer, which hands back each block's offset for the header or for a table. The header goes in
 * first as a blank to hold its place and is copied over the start at the end, once the offsets,
 * counts and file size are known. Strings are gathered before anything refers to them, because
 * records store names as offsets into the text. Versions 1 and 2 share this path and differ in how
 * rotations are stored.
 */
#include "iqm_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "iqm_format.h"

namespace ymdconv_test {

namespace {

namespace iqm = ymdconv::iqm;

// A growing byte buffer where a block's offset is the buffer's size before the block is added. No
// padding goes between blocks, so data after text of odd length can start at an unaligned offset.
class Writer {
 public:
  // Copies the items' memory as it stands, so T must be trivially copyable and laid out exactly as
  // the file wants it.
  template <typename T>
  uint32_t Append(const T* items, size_t count) {
    const uint32_t offset = uint32_t(bytes_.size());
    const auto* raw = reinterpret_cast<const uint8_t*>(items);
    bytes_.insert(bytes_.end(), raw, raw + sizeof(T) * count);
    return offset;
  }
  template <typename T>
  uint32_t Append(const std::vector<T>& items) {
    return Append(items.data(), items.size());
  }
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// The terminating zero belongs to the entry, so the next name starts right after it. In the small
// fixture "hip" is at 1, "knee" at 5 and "body" at 10.
uint32_t AddText(std::string& text, const std::string& name) {
  const uint32_t offset = uint32_t(text.size());
  text += name;
  text += '\0';
  return offset;
}

}  // namespace

// The reader tests quote these sizes in expected messages (2 joints, 3 vertices, 1 triangle, 3
// frames), so changing the model means changing them too.
IqmFixture SmallIqm() {
  IqmFixture fixture;
  fixture.joints = {{"hip", -1, {{0, 0, 0}}, {{0, 0, 0, 1}}},
                    {"knee", 0, {{0, 0, 1}}, {{0, 0, 0, 1}}}};
  fixture.positions = {{{0, 0, 0}}, {{0, 1, 0}}, {{0, 0.5f, 2}}};
  fixture.texCoords = {{{0, 1}}, {{1, 1}}, {{0.5f, 0}}};
  fixture.normals = {{{-1, 0, 0}}, {{-1, 0, 0}}, {{-1, 0, 0}}};
  fixture.tangents = {{{0, 1, 0, 1}}, {{0, 1, 0, 1}}, {{0, 1, 0, 1}}};
  fixture.blendIndexes = {{{0, 0, 0, 0}}, {{0, 1, 0, 0}}, {{1, 0, 0, 0}}};
  // Each row adds up to 255. The middle vertex splits into 128 for the hip and 127 for the knee,
  // as 255 has no even half.
  fixture.blendWeights = {{{255, 0, 0, 0}}, {{128, 127, 0, 0}}, {{255, 0, 0, 0}}};
  fixture.triangles = {{{0, 1, 2}}};
  IqmFixtureAnimation bend;
  bend.name = "bend";
  bend.frameRate = 10;
  for (int f = 0; f < 3; ++f) {
    // A quaternion holds the sine and cosine of half the turn: frame 2 gives pi/4 here, which is a
    // turn of 90 degrees.
    const float half = 0.25f * float(f) * float(M_PI) / 2;  // 0, 45, 90 degrees
    bend.frames.push_back({{{0, 0, 0, 0, 0, 0, 1, 1, 1, 1}},
                           {{0, 0, 1, std::sin(half), 0, 0, std::cos(half), 1, 1, 1}}});
  }
  fixture.animations = {bend};
  return fixture;
}

std::vector<uint8_t> WriteIqm(const IqmFixture& fixture) {
  const bool v1 = fixture.version == 1;
  const size_t channels = v1 ? 9 : 10;
  Writer out;
  iqm::Header header{};
  std::memcpy(header.magic, iqm::kMagic, sizeof header.magic);
  header.version = uint32_t(fixture.version);
  out.Append(&header, 1);

  // The leading zero makes offset 0 the empty string.
  std::string text(1, '\0');
  std::vector<uint32_t> jointNames;
  for (const IqmFixtureJoint& joint : fixture.joints)
    jointNames.push_back(AddText(text, joint.name));
  const uint32_t meshName = AddText(text, fixture.meshName);
  const uint32_t material = AddText(text, fixture.material);
  std::vector<uint32_t> animationNames;
  for (const auto& animation : fixture.animations)
    animationNames.push_back(AddText(text, animation.name));
  header.textSize = uint32_t(text.size());
  header.textOffset = out.Append(text.data(), text.size());

  const uint32_t vertexCount = uint32_t(fixture.positions.size());
  // Without positions the vertex, triangle and mesh fields of the header stay zero, even if other
  // arrays are filled.
  if (vertexCount) {
    std::vector<iqm::VertexArray> arrays;
    auto addArray = [&](uint32_t type, uint32_t format, uint32_t size, const auto& items) {
      if (items.empty()) return;
      arrays.push_back({type, 0, format, size, out.Append(items)});
    };
    // The order of these calls fixes each array's place in the table when none is empty. The
    // reader tests rely on it, taking entry 0 as positions and entry 4 as blend indexes.
    addArray(iqm::kPosition, iqm::kFloat, 3, fixture.positions);
    addArray(iqm::kTexCoord, iqm::kFloat, 2, fixture.texCoords);
    addArray(iqm::kNormal, iqm::kFloat, 3, fixture.normals);
    addArray(iqm::kTangent, iqm::kFloat, 4, fixture.tangents);
    addArray(iqm::kBlendIndexes, iqm::kUByte, 4, fixture.blendIndexes);
    addArray(iqm::kBlendWeights, iqm::kUByte, 4, fixture.blendWeights);
    header.vertexArrayCount = uint32_t(arrays.size());
    header.vertexArrayOffset = out.Append(arrays);
    header.vertexCount = vertexCount;
    header.triangleCount = uint32_t(fixture.triangles.size());
    header.triangleOffset = out.Append(fixture.triangles);
    const iqm::Mesh mesh{meshName, material, 0, vertexCount, 0, header.triangleCount};
    header.meshCount = 1;
    header.meshOffset = out.Append(&mesh, 1);
  }

  const size_t jointCount = fixture.joints.size();
  // When this is false the names remain in the text, and poses are still written below if there
  // are animations.
  if (fixture.jointNames) {
    std::vector<iqm::Joint> joints;
    std::vector<iqm::JointV1> oldJoints;
    for (size_t j = 0; j < jointCount; ++j) {
      const IqmFixtureJoint& joint = fixture.joints[j];
      iqm::Joint record{jointNames[j], joint.parent, {}, {}, {1, 1, 1}};
      std::copy(joint.translate.begin(), joint.translate.end(), record.translate);
      std::copy(joint.rotate.begin(), joint.rotate.end(), record.rotate);
      joints.push_back(record);
      iqm::JointV1 old{jointNames[j], joint.parent, {}, {}, {1, 1, 1}};
      std::copy(joint.translate.begin(), joint.translate.end(), old.translate);
      for (int c = 0; c < 3; ++c)
        old.rotate[c] = joint.rotate[3] > 0 ? -joint.rotate[c] : joint.rotate[c];
      oldJoints.push_back(old);
    }
    header.jointCount = uint32_t(jointCount);
    header.jointOffset = v1 ? out.Append(oldJoints) : out.Append(joints);
  }

  // Every channel that changes over the frames is stored, in 16-bit steps
  // from its smallest value to its largest.
  std::vector<std::array<float, 10>> frames;  // all animations' frames, in order
  std::vector<iqm::Animation> animations;
  for (size_t a = 0; a < fixture.animations.size(); ++a) {
    const auto& animation = fixture.animations[a];
    // The first frame is taken before this animation's own frames are added: after 3 frames of 2
    // joints, 6 / 2 gives 3. The max keeps a fixture without joints from dividing by zero.
    animations.push_back(
        {animationNames[a], uint32_t(frames.size() / std::max<size_t>(jointCount, 1)),
         uint32_t(animation.frames.size()), animation.frameRate, animation.loop ? iqm::kLoop : 0u});
    // Each frame must hold one transform per joint, since later lookups use f * jointCount + j.
    for (const auto& frame : animation.frames)
      frames.insert(frames.end(), frame.begin(), frame.end());
  }
  // Version 1 implies w <= 0: q and -q are the same rotation.
  if (v1) {
    // This has to come before the ranges are measured, or offsets and scales would describe the
    // values before the flip.
    for (auto& transform : frames)
      if (transform[6] > 0)
        for (int c = 3; c < 7; ++c) transform[c] = -transform[c];
  }
  const size_t frameCount = jointCount ? frames.size() / jointCount : 0;
  if (!animations.empty()) {
    std::vector<iqm::Pose> poses(jointCount);
    std::vector<iqm::PoseV1> oldPoses(jointCount);
    std::vector<std::array<float, 10>> low(jointCount), high(jointCount);
    for (size_t j = 0; j < jointCount; ++j) {
      low[j].fill(INFINITY);
      high[j].fill(-INFINITY);
      for (size_t f = 0; f < frameCount; ++f)
        for (size_t c = 0; c < 10; ++c) {
          low[j][c] = std::min(low[j][c], frames[f * jointCount + j][c]);
          high[j][c] = std::max(high[j][c], frames[f * jointCount + j][c]);
        }
    }
    // Version 1 has no w channel: 10 channels become 9.
    auto stored = [&](size_t c) { return v1 ? (c < 6 ? c : c + 1) : c; };
    uint32_t channelCount = 0;
    for (size_t j = 0; j < jointCount; ++j) {
      iqm::Pose& pose = poses[j];
      pose.parent = fixture.joints[j].parent;
      pose.mask = 0;
      for (size_t c = 0; c < channels; ++c) {
        // c counts the file's channels and s the fixture's ten. In version 1 channel 6 is scale x,
        // which the fixture keeps at index 7.
        const size_t s = stored(c);
        pose.offset[c] = low[j][s];
        pose.scale[c] = (high[j][s] - low[j][s]) / 65535;
        // A constant channel keeps its mask bit clear and lives in the offset alone, which also
        // avoids dividing by its zero scale below. The small fixture in version 2 stores two
        // channels per frame, the knee's rotate x and w.
        if (high[j][s] > low[j][s]) {
          pose.mask |= 1u << c;
          ++channelCount;
        }
      }
      oldPoses[j].parent = pose.parent;
      oldPoses[j].mask = pose.mask;
      std::copy(pose.offset, pose.offset + 9, oldPoses[j].offset);
      std::copy(pose.scale, pose.scale + 9, oldPoses[j].scale);
    }
    header.poseCount = uint32_t(jointCount);
    header.poseOffset = v1 ? out.Append(oldPoses) : out.Append(poses);
    // Values run by frame, then joint, then channel, leaving out unmasked channels. The knee's
    // rotate x spans 0 to 0.7071, so frame 1 with 0.3827 is stored as about 35467 of 65535.
    std::vector<uint16_t> values;
    for (size_t f = 0; f < frameCount; ++f)
      for (size_t j = 0; j < jointCount; ++j)
        for (size_t c = 0; c < channels; ++c)
          if (poses[j].mask & (1u << c))
            values.push_back(uint16_t(std::lround(
                (frames[f * jointCount + j][stored(c)] - poses[j].offset[c]) / poses[j].scale[c])));
    header.frameCount = uint32_t(frameCount);
    header.frameChannelCount = channelCount;
    header.frameOffset = out.Append(values);
    header.animationCount = uint32_t(animations.size());
    header.animationOffset = out.Append(animations);
    if (fixture.bounds) {
      // The same made-up box serves for every frame; it is not computed from the vertices.
      std::vector<iqm::Bounds> bounds(frameCount, iqm::Bounds{{-1, -1, -1}, {1, 1, 1}, 1, 2});
      header.boundsOffset = out.Append(bounds);
    }
  }
  std::vector<uint8_t>& bytes = out.Bytes();
  // The size is read after the last append, and the header copied after that, so that it carries
  // the final values.
  header.fileSize = uint32_t(bytes.size());
  std::memcpy(bytes.data(), &header, sizeof header);
  return bytes;
}

}  // namespace ymdconv_test
