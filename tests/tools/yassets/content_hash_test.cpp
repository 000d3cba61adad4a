// SHA-256 of cache keys and file contents: the published test vectors, and
// the processor's SHA extensions agreeing with the portable rounds on every
// length around the block boundaries.
#include "content_hash.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

struct Vector {
  std::string input, digest;
};

const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

class ShaExtensions : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { AllowShaExtensions(GetParam()); }
  void TearDown() override { AllowShaExtensions(true); }
};

TEST_P(ShaExtensions, GiveThePublishedDigests) {
  for (const Vector& vector : kVectors)
    EXPECT_EQ(HashBytes(vector.input.data(), vector.input.size()), vector.digest)
        << vector.input.size() << " bytes";
  // Fed in pieces that straddle blocks.
  cContentHash pieces;
  for (size_t at = 0; at < kVectors[3].input.size(); at += 1000) {
    pieces.Add(kVectors[3].input.data() + at, 7);
    pieces.Add(kVectors[3].input.data() + at + 7, 993);
  }
  EXPECT_EQ(pieces.Hex(), kVectors[3].digest);
}

INSTANTIATE_TEST_SUITE_P(BothWays, ShaExtensions, ::testing::Bool());

TEST(ShaExtensions, AgreeWithThePortableRounds) {
  if (!ContentHashUsesShaExtensions()) GTEST_SKIP() << "this processor has no SHA extensions";
  std::mt19937 random(7);
  std::string data(600, '\0');
  for (char& c : data) c = char(random());
  for (size_t size = 0; size <= data.size(); ++size) {
    const std::string fast = HashBytes(data.data(), size);
    AllowShaExtensions(false);
    const std::string portable = HashBytes(data.data(), size);
    AllowShaExtensions(true);
    ASSERT_EQ(fast, portable) << size << " bytes";
  }
}

}  // namespace
