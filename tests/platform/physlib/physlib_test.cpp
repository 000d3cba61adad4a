/*
 * Checks a polygon library from both ends: polygons are serialized into a block of bytes, read
 * back through a callback into a collision object, and visited face by face. Creating, releasing
 * and visiting go through function pointers that InitializeEx puts into a table, so the fixture
 * fills the table before each test and shuts the library down afterwards. A reader that can offer
 * less than the whole block drives the truncation tests, while the serializer is also called
 * directly for its size reports and refusals.
 */
#include "physlib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A type of its own, so that EXPECT_THROW proves the reader's exception came out of Create
// unchanged.
struct ReadOverflow {};

// Hands out a block strictly in order, like the model viewer's reader: a read
// past the end throws, or (zeroFill) is answered with zero bytes.
struct BlockReader {
  // Keeps a pointer to the vector, not a copy, so the vector must outlive the reader.
  BlockReader(const std::vector<uint8_t>& data, size_t offered, bool zeroFillPastEnd = false)
      : block(&data), length(offered), zeroFill(zeroFillPastEnd) {}

  const std::vector<uint8_t>* block;
  size_t length;  // bytes of `block` offered; less than its size for a truncated block
  bool zeroFill;
  size_t position = 0;
  std::vector<int> chunks;

  static void Read(void* self, void* destination, int byteCount) {
    auto* reader = static_cast<BlockReader*>(self);
    reader->chunks.push_back(byteCount);
    // The position never passes `length`, so the subtraction cannot wrap. With 110 of 112 bytes
    // offered, a zero-filled read of 4 at 108 yields two real bytes and two zeros.
    size_t count = size_t(byteCount), remaining = reader->length - reader->position;
    if (count > remaining) {
      if (!reader->zeroFill) throw ReadOverflow();
      memset(destination, 0, count);
      count = remaining;
    }
    memcpy(destination, reader->block->data() + reader->position, count);
    reader->position += count;
  }
};

struct Face {
  std::vector<float> xyz;
};

// Copies three floats per vertex, so the faces outlast the callback.
void CollectFace(void* userData, int vertexCount, const float* xyz) {
  static_cast<std::vector<Face>*>(userData)->push_back({{xyz, xyz + vertexCount * 3}});
}

// A triangle and a quad.
const int kVertexCounts[] = {3, 4};
// Faces lie end to end without separators: the triangle takes floats 0 to 8, the quad 9 to 20, and
// only the vertex counts tell where one ends.
const float kSoup[] = {0, 0, 0, 1, 0, 0, 0, 1, 0,  // triangle
                       0, 0, 2, 1, 0, 2, 1, 1, 2, 0, 1, 2};

std::vector<uint8_t> Serialize(int faceCount, const int* vertexCounts, const float* xyz) {
  int size = Phys_SerializePolygons(faceCount, vertexCounts, xyz, nullptr, 0);
  EXPECT_GT(size, 0);
  // EXPECT_GT does not stop the function, so a result of -1 is clamped here before it could become
  // a huge vector size.
  std::vector<uint8_t> block(size_t(size > 0 ? size : 0));
  EXPECT_EQ(Phys_SerializePolygons(faceCount, vertexCounts, xyz, block.data(), size), size);
  return block;
}

class PhysTable : public ::testing::Test {
 protected:
  void SetUp() override {
    // Word 0 is input: the table's size in bytes, which must be set before InitializeEx or the
    // call is refused.
    table_[0] = sizeof table_;
    ASSERT_NE(InitializeEx(table_), 0);
    create_ = reinterpret_cast<PhysCreateCollisionFunc>(table_[PHYS_WORD_CREATE_COLLISION]);
    release_ = reinterpret_cast<PhysReleaseCollisionFunc>(table_[PHYS_WORD_RELEASE_COLLISION]);
    visit_ = reinterpret_cast<PhysVisitPolygonsFunc>(table_[PHYS_WORD_VISIT_POLYGONS]);
  }
  void TearDown() override { reinterpret_cast<PhysShutdownFunc>(table_[PHYS_WORD_SHUTDOWN])(); }

  void* Create(BlockReader& reader) { return create_(&BlockReader::Read, &reader); }
  std::vector<Face> Visit(void* handle, const float* matrix = nullptr) {
    std::vector<Face> faces;
    visit_(handle, matrix, &CollectFace, &faces);
    return faces;
  }

  uintptr_t table_[PHYS_TABLE_WORDS] = {};
  PhysCreateCollisionFunc create_ = nullptr;
  PhysReleaseCollisionFunc release_ = nullptr;
  PhysVisitPolygonsFunc visit_ = nullptr;
};

TEST(PhysInitialize, FillsTheFourEntriesOnlyForTheRightTableSize) {
  uintptr_t table[PHYS_TABLE_WORDS] = {};
  table[0] = 60;  // the 32-bit engine's size: not this table's
  EXPECT_EQ(InitializeEx(table), 0);
  for (int w = 1; w < PHYS_TABLE_WORDS; ++w) EXPECT_EQ(table[w], 0u);
  EXPECT_EQ(InitializeEx(nullptr), 0);

  table[0] = sizeof table;
  EXPECT_NE(InitializeEx(table), 0);
  for (int w = 1; w < PHYS_TABLE_WORDS; ++w) {
    bool filled = w == PHYS_WORD_SHUTDOWN || w == PHYS_WORD_CREATE_COLLISION ||
                  w == PHYS_WORD_RELEASE_COLLISION || w == PHYS_WORD_VISIT_POLYGONS;
    EXPECT_EQ(table[w] != 0, filled) << "word " << w;
  }
}

TEST_F(PhysTable, RoundTripConsumesTheBlockInOrderAndVisitsEveryFace) {
  std::vector<uint8_t> block = Serialize(2, kVertexCounts, kSoup);
  BlockReader reader(block, block.size());
  void* handle = Create(reader);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(reader.position, block.size());
  EXPECT_GT(reader.chunks.size(), 2u);  // pulled piece by piece, not in one read

  std::vector<Face> faces = Visit(handle);
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_EQ(faces[0].xyz, std::vector<float>(kSoup, kSoup + 9));
  EXPECT_EQ(faces[1].xyz, std::vector<float>(kSoup + 9, kSoup + 21));

  // Bone-style matrix: quarter turn about z, then translate by (10, 20, 30).
  const float matrix[12] = {0, -1, 0, 10, 1, 0, 0, 20, 0, 0, 1, 30};
  faces = Visit(handle, matrix);
  ASSERT_EQ(faces.size(), 2u);
  // The matrix is three rows of four, giving x' = 10 - y, y' = 20 + x, z' = 30 + z; so (1, 0, 0)
  // becomes (10, 21, 30) and (0, 1, 0) becomes (9, 20, 30).
  const std::vector<float> expectedTriangle = {10, 20, 30, 10, 21, 30, 9, 20, 30};
  EXPECT_EQ(faces[0].xyz, expectedTriangle);
  release_(handle);
}

TEST_F(PhysTable, EmptySoupMakesAnObjectWithoutFaces) {
  std::vector<uint8_t> block = Serialize(0, nullptr, nullptr);
  BlockReader reader(block, block.size());
  void* handle = Create(reader);
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(Visit(handle).empty());
}

// Each case alters one field of a valid block. Magic, version, face count and vertex total stand
// at 0, 4, 8 and 12, the first face's vertex count at 16 and its first coordinate at 20. The block
// has two faces and 7 vertices, so a total of 5 is below 2 * 3 and a total of 8 is more than 3 +
// 4.
TEST_F(PhysTable, MalformedBlocksGiveNull) {
  const std::vector<uint8_t> valid = Serialize(2, kVertexCounts, kSoup);
  const float nan = std::nanf("");
  const struct {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"magic", 0, {'Y', 'P', 'H', 'X'}},
      {"version", 4, {2, 0, 0, 0}},
      {"face count over the limit", 8, {1, 0, 1, 0}},
      {"total below three per face", 12, {5, 0, 0, 0}},
      {"total above the limit", 12, {1, 0, 0x10, 0}},
      {"face of two vertices", 16, {2, 0, 0, 0}},
      {"face larger than the total", 16, {6, 0, 0, 0}},
      {"face of 65 vertices", 16, {65, 0, 0, 0}},
      {"coordinate not finite", 20, {}},
      {"end marker", valid.size() - 4, {'Y', 'E', 'N', 'X'}},
      {"total above the faces", 12, {8, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> block = valid;
    // An empty byte list marks the case that gets a NaN instead.
    if (c.bytes.empty()) {
      memcpy(&block[c.offset], &nan, sizeof nan);
    } else {
      memcpy(&block[c.offset], c.bytes.data(), c.bytes.size());
    }
    // An enlarged count can lead to reads past the end. Zeros answer those instead of an
    // exception, so the null has to come from Create's own checks.
    BlockReader reader(block, block.size(), /*zeroFillPastEnd=*/true);
    EXPECT_EQ(Create(reader), nullptr);
  }
}

TEST_F(PhysTable, TruncatedBlocksThrowThroughOrGiveNull) {
  const std::vector<uint8_t> block = Serialize(2, kVertexCounts, kSoup);
  for (size_t length = 0; length < block.size(); ++length) {
    SCOPED_TRACE(length);
    BlockReader throwing(block, length);
    EXPECT_THROW(Create(throwing), ReadOverflow);
    // At one byte short, only the last byte of the end marker reads as zero, and that alone must
    // be enough for a refusal.
    BlockReader zeroFilling(block, length, /*zeroFillPastEnd=*/true);
    EXPECT_EQ(Create(zeroFilling), nullptr);
  }
}

TEST_F(PhysTable, ReleaseTwiceIsHarmlessAndShutdownReleasesWhatIsLeft) {
  std::vector<uint8_t> block = Serialize(2, kVertexCounts, kSoup);
  BlockReader first(block, block.size()), second(block, block.size());
  void* released = Create(first);
  void* kept = Create(second);
  ASSERT_NE(released, nullptr);
  ASSERT_NE(kept, nullptr);
  release_(released);
  release_(released);
  // The stale handle is passed in on purpose: it must give no faces, while the other object stays
  // intact.
  EXPECT_TRUE(Visit(released).empty());
  EXPECT_EQ(Visit(kept).size(), 2u);

  // TearDown calls shutdown once more after this, so a repeated shutdown must be harmless too.
  reinterpret_cast<PhysShutdownFunc>(table_[PHYS_WORD_SHUTDOWN])();
  EXPECT_TRUE(Visit(kept).empty());
  release_(kept);  // already gone: ignored
}

TEST(PhysSerialize, ReportsTheSizeWithoutWritingIntoTooSmallABuffer) {
  int size = Phys_SerializePolygons(2, kVertexCounts, kSoup, nullptr, 0);
  // Header, one count per face, 12 bytes for each of 7 vertices, and the end marker: 112 bytes.
  EXPECT_EQ(size, 16 + 2 * 4 + 7 * 12 + 4);
  std::vector<uint8_t> out(size_t(size), 0xAB);
  // One byte too few still returns the full size, and the 0xAB fill shows that not even a partial
  // block was written.
  EXPECT_EQ(Phys_SerializePolygons(2, kVertexCounts, kSoup, out.data(), size - 1), size);
  EXPECT_EQ(out, std::vector<uint8_t>(size_t(size), 0xAB));
}

TEST(PhysSerialize, RefusesBadArguments) {
  const float nan = std::nanf("");
  const float withNan[9] = {0, 0, 0, 1, 0, 0, 0, nan, 0};
  const int two[] = {2}, sixtyFive[] = {65}, negative[] = {-3};
  std::vector<float> many(65 * 3, 0.0f);
  // Large enough for the 65-vertex face, which would take 16 + 4 + 780 + 4 = 804 bytes, so buffer
  // size plays no part in the refusals.
  uint8_t out[1024];
  EXPECT_EQ(Phys_SerializePolygons(-1, kVertexCounts, kSoup, out, sizeof out), -1);
  // The arrays hold just two faces, so the count must be refused before they are read that far.
  EXPECT_EQ(Phys_SerializePolygons(PHYS_MAX_FACES + 1, kVertexCounts, kSoup, out, sizeof out), -1);
  EXPECT_EQ(Phys_SerializePolygons(1, two, kSoup, out, sizeof out), -1);
  EXPECT_EQ(Phys_SerializePolygons(1, sixtyFive, many.data(), out, sizeof out), -1);
  EXPECT_EQ(Phys_SerializePolygons(1, negative, kSoup, out, sizeof out), -1);
  EXPECT_EQ(Phys_SerializePolygons(1, kVertexCounts, withNan, out, sizeof out), -1);
  EXPECT_EQ(Phys_SerializePolygons(1, nullptr, kSoup, out, sizeof out), -1);
}

}  // namespace
