// The collision block handed back to the physics library through the read
// callback.
#include <gmock/gmock.h>

#include <climits>
#include <cstring>
#include <vector>

#include "studio_fixture.h"

namespace studiotest {
namespace {

// Each case runs its reads against a fresh state over the same ten-byte block. Only the last read
// of a case can be the failing one; the reads before it set the position it starts from.
TEST(ReadCollisionBytes, HandsOutTheBlockInOrderAndRefusesEveryOverrun) {
  const uint8_t block[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  struct Case {
    const char* what;
    std::vector<int> reads;
    bool overflows;  // on the last read
  } cases[] = {
      {"the whole block in pieces", {4, 6}, false},
      {"a zero read at the very end", {10, 0}, false},
      {"a zero read past a full block", {0, 10, 0}, false},
      {"one byte more", {4, 6, 1}, true},
      {"one read larger than what remains", {4, 7}, true},
      {"a negative count", {-1}, true},
      {"a count that would wrap the sum", {5, INT_MAX}, true},
  };
  for (const Case& k : cases) {
    CollisionReadState state{0, 10, block};
    uint8_t out[16];
    memset(out, 0xEE, sizeof out);
    int position = 0;
    for (size_t r = 0; r < k.reads.size(); ++r) {
      const bool last = r + 1 == k.reads.size();
      // The refused read must have no effect at all, so the output buffer is copied beforehand and
      // both it and the position are compared afterwards. With position 5 and a count of INT_MAX
      // the sum does not fit an int, so a plain position + count comparison cannot be relied on
      // there.
      if (last && k.overflows) {
        uint8_t before[sizeof out];
        memcpy(before, out, sizeof out);
        try {
          ReadCollisionBytes(&state, out, k.reads[r]);
          ADD_FAILURE() << k.what << ": no exception";
        } catch (const YException& e) {
          EXPECT_STREQ(e.message, "read buffer overflow") << k.what;
          EXPECT_STREQ(e.file, "code/utils/ymdview/studio");
          EXPECT_STREQ(e.function, "PhysCollide_Deserialize");
          EXPECT_EQ(e.line, 190);
        }
        EXPECT_EQ(state.position, position) << k.what << ": nothing handed out";
        EXPECT_EQ(memcmp(before, out, sizeof out), 0) << k.what << ": nothing copied";
        continue;
      }
      ReadCollisionBytes(&state, out, k.reads[r]);
      // Every byte of the block equals its own index, so byte i of a read that began at `position`
      // must be position + i. For reads of 4 and 6 the second one yields 4 to 9 at the start of
      // `out`.
      for (int i = 0; i < k.reads[r]; ++i) EXPECT_EQ(out[i], position + i) << k.what;
      position += k.reads[r];
      EXPECT_EQ(state.position, position) << k.what;
    }
  }
}

using Collision = StudioTest;

// Counts the physics library's create and release calls around the real
// entries.
int g_creates, g_releases;
// The table entries as they were before the counting functions replaced them; SetUp stores them
// again for each test.
uintptr_t g_realCreate, g_realRelease;
bool g_askOneByteMore;

// With g_askOneByteMore set, the extra read throws out of this function, so the call is counted
// but the real create never runs.
void* CountingCreate(PhysReadFunc read, void* user) {
  ++g_creates;
  if (g_askOneByteMore) {
    // `user` has to be the CollisionReadState itself, since the block's size is taken from it.
    std::vector<uint8_t> all(static_cast<CollisionReadState*>(user)->size + 1);
    read(user, all.data(), static_cast<int>(all.size()));
  }
  return reinterpret_cast<PhysCreateCollisionFunc>(g_realCreate)(read, user);
}
void CountingRelease(void* handle) {
  ++g_releases;
  reinterpret_cast<PhysReleaseCollisionFunc>(g_realRelease)(handle);
}

class CountedCollision : public Collision {
 protected:
  // The base SetUp clears and fills the table, so the real entries can be saved and replaced only
  // after it.
  void SetUp() override {
    Collision::SetUp();
    g_creates = g_releases = 0;
    g_askOneByteMore = false;
    g_realCreate = physicsTable[PHYS_WORD_CREATE_COLLISION];
    g_realRelease = physicsTable[PHYS_WORD_RELEASE_COLLISION];
    physicsTable[PHYS_WORD_CREATE_COLLISION] = reinterpret_cast<uintptr_t>(CountingCreate);
    physicsTable[PHYS_WORD_RELEASE_COLLISION] = reinterpret_cast<uintptr_t>(CountingRelease);
  }

  static ymdbuild::Model WithHull() {
    ymdbuild::Model m = SmallModel();
    m.collision = ymdbuild::SerializeCollision({{{0, 0, 0}, {40, 0, 0}, {0, 40, 0}}});
    return m;
  }
};

// The second load accounts for one release, the first handle's; the handle of "b.ymd" lives until
// FreeModel.
TEST_F(CountedCollision, ABlockBecomesAHandleThatTheNextLoadReleases) {
  Load(WithHull(), "a.ymd");
  EXPECT_EQ(g_creates, 1);
  EXPECT_NE(model->collision, nullptr);
  Load(WithHull(), "b.ymd");
  EXPECT_EQ(g_creates, 2);
  EXPECT_EQ(g_releases, 1);
  model->FreeModel();
  EXPECT_EQ(g_releases, 2);
  EXPECT_EQ(model->collision, nullptr);
}

// The image still carries the hull's bytes; the size field alone, zero or negative, must keep the
// library from being called.
TEST_F(CountedCollision, NoBlockNoCall) {
  for (int32_t size : {0, -4}) {
    std::vector<uint8_t> image = ymdbuild::BuildPlain(WithHull()).image;
    ymdbuild::Poke<int32_t>(image, offsetof(YMD_Header, collisionSize), size);
    ymdbuild::Scramble(image);
    model->LoadFromFile(Write(image, "none.ymd").c_str());
    EXPECT_EQ(g_creates, 0) << size;
    EXPECT_EQ(model->collision, nullptr);
  }
}

// The exception starts in the read callback and has to pass through the create function and the
// load, which must leave neither a header nor a handle behind.
TEST_F(CountedCollision, AnOverrunEndsTheLoadThroughThePhysicsLibrary) {
  g_askOneByteMore = true;
  YException e = LoadError(Write(ymdbuild::Build(WithHull()), "over.ymd"));
  EXPECT_STREQ(e.message, "read buffer overflow");
  EXPECT_EQ(model->header, nullptr);
  EXPECT_EQ(model->collision, nullptr);
}

}  // namespace
}  // namespace studiotest
