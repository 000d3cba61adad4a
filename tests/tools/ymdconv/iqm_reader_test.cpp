// The IQM reader on files the tests write: every part read back, every
// component format, and damaged copies of one valid file, each refused with
// one line naming the fault.
#include "iqm_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>

#include "iqm_fixture.h"
#include "iqm_format.h"
#include "tool_error.h"

namespace ymdconv_test {
namespace {

namespace iqm = ymdconv::iqm;
using ymdconv::IqmModel;
using ymdconv::ReadIqm;

// Read from a copy of exactly its own size, so a read past the end is seen
// by AddressSanitizer.
IqmModel Read(const std::vector<uint8_t>& bytes) {
  // The truncation test also passes zero bytes, and new[] of size 0 still gives a pointer that is
  // not null.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
  // data() of an empty vector may be null, which memcpy does not allow even for a size of 0.
  if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
  return ReadIqm(copy.get(), bytes.size(), "small.iqm");
}

// |dot| of two unit quaternions: 1 when they are the same rotation.
float SameRotation(const std::array<float, 4>& a, const std::array<float, 4>& b) {
  // The absolute value is needed because q and -q turn the same way, and a version 1 file implies
  // a w that is not positive where the fixture's is positive. Both inputs must be of unit length
  // for 1 to mean equal.
  return std::fabs(a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]);
}

// Both versions are written from the same fixture and must meet the same expectations, so
// differences in storage must not show in the model.
TEST(IqmReaderTest, ReadsEveryPartOfVersionsOneAndTwo) {
  for (int version : {1, 2}) {
    SCOPED_TRACE(version);
    IqmFixture fixture = SmallIqm();
    fixture.version = version;
    // The fixture's default is false, so the expectation below passes only if the flag travels
    // through the file.
    fixture.animations[0].loop = true;
    const IqmModel model = Read(WriteIqm(fixture));
    EXPECT_EQ(model.version, version);
    ASSERT_EQ(model.joints.size(), 2u);
    EXPECT_EQ(model.joints[1].name, "knee");
    EXPECT_EQ(model.joints[1].parent, 0);
    EXPECT_EQ(model.joints[1].rest.translate[2], 1);
    EXPECT_NEAR(SameRotation(model.joints[1].rest.rotate, {{0, 0, 0, 1}}), 1, 1e-6);

    ASSERT_EQ(model.meshes.size(), 1u);
    EXPECT_EQ(model.meshes[0].name, "body");
    EXPECT_EQ(model.meshes[0].material, "skin.png");
    EXPECT_EQ(model.meshes[0].triangleCount, 1u);
    const auto& vertices = model.vertices;
    ASSERT_EQ(vertices.count, 3u);
    // Vertex data is flat, indexed as vertex * components + component: 2 * 3 + 2 is the z of the
    // top vertex.
    EXPECT_EQ(vertices.positions[2 * 3 + 2], 2);
    EXPECT_EQ(vertices.texCoords[2 * 2], 0.5f);
    EXPECT_EQ(vertices.normals[0], -1);
    EXPECT_EQ(vertices.tangents[3], 1);
    EXPECT_EQ(vertices.blendIndexes[1 * 4 + 1], 1u);
    // Weights stored as bytes come back as fractions of 1, here 128 of 255.
    EXPECT_NEAR(vertices.blendWeights[1 * 4], 128 / 255.0, 1e-6);
    // The fixture writes no colour array, and an absent array must read back as empty.
    EXPECT_TRUE(vertices.colors.empty());

    ASSERT_EQ(model.animations.size(), 1u);
    const ymdconv::IqmAnimation& bend = model.animations[0];
    EXPECT_EQ(bend.name, "bend");
    EXPECT_EQ(bend.frameCount, 3u);
    EXPECT_EQ(bend.frameRate, 10);
    EXPECT_TRUE(bend.loop);
    ASSERT_EQ(model.frameCount, 3u);
    // Three frames of two joints, indexed as frame * 2 + joint: entry 3 is the knee in frame 1 and
    // entry 5 the knee in frame 2.
    ASSERT_EQ(model.frames.size(), 6u);
    // The knee at frames 1 and 2: 45 and 90 degrees about x.
    const float s45 = std::sin(float(M_PI) / 8), c45 = std::cos(float(M_PI) / 8);
    // The tolerance leaves room for the 16-bit steps in which the writer stores changing channels.
    EXPECT_NEAR(SameRotation(model.frames[3].rotate, {{s45, 0, 0, c45}}), 1, 1e-4);
    EXPECT_NEAR(SameRotation(model.frames[5].rotate, {{std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)}}), 1,
                1e-4);
    // Translation and scale never change in this animation, so they are stored as offsets without
    // 16-bit steps and can be compared exactly.
    EXPECT_EQ(model.frames[5].translate[2], 1);
    EXPECT_EQ(model.frames[5].scale[0], 1);
    ASSERT_EQ(model.bounds.size(), 3u);
    EXPECT_EQ(model.bounds[2].max[1], 1);
  }
}

// The fixture with one more vertex array of three vertices x 4 components,
// each component the same `component` bytes.
std::vector<uint8_t> WithArray(uint32_t type, uint32_t format,
                               const std::vector<uint8_t>& component) {
  // Everything new goes at the end of the file, so the offsets already in it remain valid. The
  // array table can't grow where it is, because other data follows it, so it is copied to the end,
  // extended by one entry, and the header is pointed at the copy.
  std::vector<uint8_t> bytes = WriteIqm(SmallIqm());
  const uint32_t dataOffset = uint32_t(bytes.size());
  for (int i = 0; i < 3 * 4; ++i) bytes.insert(bytes.end(), component.begin(), component.end());
  // These two are positions of header fields, not the values found there.
  const size_t table = offsetof(iqm::Header, vertexArrayOffset);
  const size_t count = offsetof(iqm::Header, vertexArrayCount);
  const uint32_t oldTable = Get32(bytes, table), arrays = Get32(bytes, count);
  const uint32_t newTable = uint32_t(bytes.size());
  // Positions first, where the fixture has them: a new position array comes
  // after and takes their place.
  bytes.insert(bytes.end(), bytes.begin() + oldTable,
               bytes.begin() + oldTable + arrays * sizeof(iqm::VertexArray));
  // Four components per vertex are declared for positions as well, matching the 12 components
  // written above.
  const iqm::VertexArray added{type, 0, format, 4, dataOffset};
  const auto* raw = reinterpret_cast<const uint8_t*>(&added);
  bytes.insert(bytes.end(), raw, raw + sizeof added);
  Put32(bytes, table, newTable);
  Put32(bytes, count, arrays + 1);
  // The declared size must grow with the file, or the added data and table would lie beyond it.
  Put32(bytes, offsetof(iqm::Header, fileSize), uint32_t(bytes.size()));
  return bytes;
}

// The type argument sets how many bytes are made, so callers name it: a bare -127 would be an int
// and give four bytes instead of one.
template <typename T>
std::vector<uint8_t> Raw(T value) {
  std::vector<uint8_t> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// Integer colours are scaled by the type's largest value, so a signed byte of 64 becomes 64 / 127,
// and -128, which would fall just below -1, is clamped. Floating-point formats are taken as they
// are, so the half 0xc000, with its sign bit set and exponent 16 - 15 = 1, gives -2.
TEST(IqmReaderTest, DecodesEveryComponentFormat) {
  const struct {
    uint32_t type, format;
    std::vector<uint8_t> component;
    float expected;
  } kCases[] = {
      {iqm::kColor, iqm::kByte, Raw<int8_t>(-127), -1},
      {iqm::kColor, iqm::kByte, Raw<int8_t>(-128), -1},  // clamped
      {iqm::kColor, iqm::kByte, Raw<int8_t>(64), 64 / 127.0f},
      {iqm::kColor, iqm::kUByte, Raw<uint8_t>(255), 1},
      {iqm::kColor, iqm::kShort, Raw<int16_t>(-32768), -1},
      {iqm::kColor, iqm::kUShort, Raw<uint16_t>(65535), 1},
      {iqm::kColor, iqm::kInt, Raw<int32_t>(2147483647), 1},
      {iqm::kColor, iqm::kUInt, Raw<uint32_t>(0), 0},
      {iqm::kColor, iqm::kHalf, Raw<uint16_t>(0x3c00), 1},
      {iqm::kColor, iqm::kHalf, Raw<uint16_t>(0xc000), -2},
      {iqm::kColor, iqm::kHalf, Raw<uint16_t>(0x0001), std::ldexp(1.0f, -24)},  // subnormal
      {iqm::kColor, iqm::kFloat, Raw<float>(0.25f), 0.25f},
      {iqm::kColor, iqm::kDouble, Raw<double>(0.5), 0.5f},
      // Positions keep integer values.
      {iqm::kPosition, iqm::kShort, Raw<int16_t>(-300), -300},
      {iqm::kPosition, iqm::kUByte, Raw<uint8_t>(200), 200},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " format " << c.format);
    const IqmModel model = Read(WithArray(c.type, c.format, c.component));
    // This refers into the model, which therefore has to stay alive through the checks.
    const std::vector<float>& values =
        c.type == iqm::kColor ? model.vertices.colors : model.vertices.positions;
    ASSERT_FALSE(values.empty());
    EXPECT_FLOAT_EQ(values[0], c.expected);
    // Looking at the last value as well as the first catches a wrong component size or stride. As
    // all 12 components are equal, the check doesn't depend on how many of them the reader keeps
    // per vertex.
    EXPECT_FLOAT_EQ(values.back(), c.expected);
  }
}

// One field changed per row.
struct Damage {
  const char* what;
  std::function<void(std::vector<uint8_t>&)> apply;
  const char* message;  // part of the one line expected
};

void SetHeader(std::vector<uint8_t>& bytes, size_t field, uint32_t value) {
  Put32(bytes, field, value);
}

// The offset of record `index` of the table whose offset is the header
// field `table`, and field `field` in it.
size_t RecordField(const std::vector<uint8_t>& bytes, size_t table, size_t size, size_t index,
                   size_t field) {
  // The table's offset is read from the bytes themselves, so rows keep working if the writer moves
  // its blocks. That header field must still be intact when this runs.
  return Get32(bytes, table) + index * size + field;
}

#define HEADER(name, value) \
  [](std::vector<uint8_t>& b) { SetHeader(b, offsetof(iqm::Header, name), value); }
// The field must be four bytes wide, since Put32 writes that many. The cast lets signed fields
// such as parent be set in the same way.
#define RECORD(table, type, index, name, value)                                                    \
  [](std::vector<uint8_t>& b) {                                                                    \
    Put32(b,                                                                                       \
          RecordField(b, offsetof(iqm::Header, table), sizeof(type), index, offsetof(type, name)), \
          uint32_t(value));                                                                        \
  }

// Besides huge values, several rows go just one past a limit: 4 vertices where there are 3, 2
// triangles where there is 1. Shrinking the mesh to 2 vertices leaves its range valid but puts the
// triangle's vertex 2 outside it. The frame channel row declares 1 where the poses' masks call for
// 2.
TEST(IqmReaderTest, RefusesEachDamageWithOneLine) {
  // Close enough to 2^32 that 32-bit sums wrap: adding 16 gives 0, which would look like a valid
  // offset. The first-frame row below works likewise, as 0xffffffff + 3 wraps to 2, within the
  // file's 3 frames.
  constexpr uint32_t kHuge = 0xfffffff0u;
  const Damage kDamages[] = {
      {"magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, "not an IQM file"},
      {"version", HEADER(version, 3), "IQM version 3"},
      {"declared size", HEADER(fileSize, kHuge), "truncated"},
      {"text offset", HEADER(textOffset, kHuge), "text ("},
      {"text size", HEADER(textSize, kHuge), "text ("},
      {"mesh offset", HEADER(meshOffset, kHuge), "meshes ("},
      {"mesh count", HEADER(meshCount, kHuge), "meshes ("},
      {"vertex array offset", HEADER(vertexArrayOffset, kHuge), "vertex arrays ("},
      {"vertex array count", HEADER(vertexArrayCount, 1000), "vertex arrays ("},
      {"vertex count", HEADER(vertexCount, kHuge), "vertex array components ("},
      {"a vertex array's data", RECORD(vertexArrayOffset, iqm::VertexArray, 1, offset, kHuge),
       "vertex array components ("},
      {"a vertex array's format", RECORD(vertexArrayOffset, iqm::VertexArray, 0, format, 9),
       "vertex array 0 has unknown component format 9"},
      {"a vertex array's size", RECORD(vertexArrayOffset, iqm::VertexArray, 0, size, kHuge),
       "vertex array 0 has"},
      {"a vertex array's type", RECORD(vertexArrayOffset, iqm::VertexArray, 0, type, 7),
       "unknown type 7"},
      {"no positions", RECORD(vertexArrayOffset, iqm::VertexArray, 0, type, iqm::kCustom),
       "without positions"},
      {"triangle offset", HEADER(triangleOffset, kHuge), "triangles ("},
      {"triangle count", HEADER(triangleCount, kHuge), "triangles ("},
      {"joint offset", HEADER(jointOffset, kHuge), "joints ("},
      {"joint count", HEADER(jointCount, kHuge), "joints ("},
      {"pose offset", HEADER(poseOffset, kHuge), "poses ("},
      {"pose count", HEADER(poseCount, kHuge), "poses ("},
      {"animation offset", HEADER(animationOffset, kHuge), "animations ("},
      {"animation count", HEADER(animationCount, kHuge), "animations ("},
      {"frame offset", HEADER(frameOffset, kHuge), "frames ("},
      {"frame count", HEADER(frameCount, kHuge), "frames ("},
      {"frame channels", HEADER(frameChannelCount, 1), "the frames hold 1"},
      {"bounds offset", HEADER(boundsOffset, kHuge), "frame bounds ("},
      {"a mesh's first vertex", RECORD(meshOffset, iqm::Mesh, 0, firstVertex, kHuge),
       "mesh 0's vertices"},
      {"a mesh's vertex count", RECORD(meshOffset, iqm::Mesh, 0, vertexCount, 4),
       "mesh 0's vertices"},
      {"a mesh's first triangle", RECORD(meshOffset, iqm::Mesh, 0, firstTriangle, kHuge),
       "mesh 0's triangles"},
      {"a mesh's triangle count", RECORD(meshOffset, iqm::Mesh, 0, triangleCount, 2),
       "mesh 0's triangles"},
      {"a mesh's name", RECORD(meshOffset, iqm::Mesh, 0, name, kHuge), "past the text's"},
      {"a triangle's vertex", RECORD(triangleOffset, iqm::Triangle, 0, vertex[1], 3),
       "names vertex 3, outside the mesh's 0 + 3"},
      {"a triangle outside a smaller mesh", RECORD(meshOffset, iqm::Mesh, 0, vertexCount, 2),
       "names vertex 2, outside the mesh's 0 + 2"},
      {"a joint's parent is itself", RECORD(jointOffset, iqm::Joint, 1, parent, 1),
       "joint 1 (\"knee\") has parent 1, not an earlier joint"},
      {"a joint's parent comes later", RECORD(jointOffset, iqm::Joint, 0, parent, 1),
       "joint 0 (\"hip\") has parent 1"},
      {"a pose's parent", RECORD(poseOffset, iqm::Pose, 1, parent, 5),
       "pose 1 has parent 5, not an earlier pose"},
      {"a blend index",
       [](std::vector<uint8_t>& b) {
         // The fifth array holds the indexes; vertex 2's first one.
         const size_t data =
             RecordField(b, offsetof(iqm::Header, vertexArrayOffset), sizeof(iqm::VertexArray), 4,
                         offsetof(iqm::VertexArray, offset));
         // Blend indexes are single bytes, four to a vertex, so this is vertex 2's first slot,
         // whose weight is 255. With joints 0 and 1 in the file, 2 is the smallest index out of
         // range.
         b[Get32(b, data) + 2 * 4] = 2;
       },
       "vertex 2 blends joint 2 of 2"},
      {"poses for other joints", HEADER(poseCount, 1), "1 poses for 2 joints"},
      {"an animation past the last frame",
       RECORD(animationOffset, iqm::Animation, 0, frameCount, 4), "past the file's 3"},
      {"an animation's first frame wrapping",
       RECORD(animationOffset, iqm::Animation, 0, firstFrame, 0xffffffffu), "past the file's 3"},
      {"an animation's name unterminated",
       [](std::vector<uint8_t>& b) {
         const uint32_t text = Get32(b, offsetof(iqm::Header, textOffset));
         const uint32_t size = Get32(b, offsetof(iqm::Header, textSize));
         // Animation names are added last, so the text's final byte ends "bend". The vertex data
         // that follows starts with zeros, so a search running on past the text would find an end
         // there; the limit has to be the declared text size.
         b[text + size - 1] = 'x';  // the last name, "bend", loses its zero
       },
       "animation 0's name runs past the end of the text"},
  };
  const std::vector<uint8_t> valid = WriteIqm(SmallIqm());
  // If the undamaged file were refused, the rows below would prove nothing, so the test stops
  // here.
  ASSERT_NO_THROW(Read(valid));
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.what);
    // Each row starts from a fresh copy, so damages don't add up.
    std::vector<uint8_t> bytes = valid;
    damage.apply(bytes);
    try {
      Read(bytes);
      ADD_FAILURE() << "accepted";
    } catch (const ToolError& error) {
      const std::string message = error.what();
      // rfind with position 0 can match only at the start, so this asks that the message begin
      // with the file's name.
      EXPECT_EQ(message.rfind("small.iqm: ", 0), 0u) << message;
      EXPECT_NE(message.find(damage.message), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }
}

TEST(IqmReaderTest, RefusesEveryTruncatedCopy) {
  const std::vector<uint8_t> valid = WriteIqm(SmallIqm());
  // Sizes run from 0 to one byte short of the whole, so cuts fall inside the header and in each
  // block. The header, where it survives, still declares the full size. Because Read copies
  // exactly the prefix, reading beyond the cut also shows under AddressSanitizer.
  for (size_t size = 0; size < valid.size(); ++size) {
    const std::vector<uint8_t> prefix(valid.begin(), valid.begin() + long(size));
    EXPECT_THROW(Read(prefix), ToolError) << size << " bytes";
  }
}

}  // namespace
}  // namespace ymdconv_test
