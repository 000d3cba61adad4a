/*
 * Pins down the scrambling formula: each byte is XORed with a key byte, then 1 is added modulo
 * 256, and the key starts again every 32 bytes. It also checks that unscrambling restores the
 * data.
 */
#include "yscramble.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

std::vector<uint8_t> CountingKey() {
  std::vector<uint8_t> key(Y_KEY_SIZE);
  // 0x11 is odd, so the values modulo 256 don't repeat within the key (3, 20, 37 and so on), and a
  // wrong key position gives a wrong byte.
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(0x11 * i + 3);
  return key;
}

}  // namespace

TEST(Scramble, ZeroKeyOnlyAddsOne) {
  uint8_t key[Y_KEY_SIZE] = {};
  uint8_t data[] = {0x00, 0x7F, 0xFE, 0xFF};
  ScrambleBlock(data, sizeof data, key);
  EXPECT_EQ(data[0], 0x01);
  EXPECT_EQ(data[1], 0x80);
  EXPECT_EQ(data[2], 0xFF);
  EXPECT_EQ(data[3], 0x00);  // wraps
}

TEST(Scramble, BytesEqualToKeyBecomeOneAndXor255BecomesZero) {
  std::vector<uint8_t> key = CountingKey();
  std::vector<uint8_t> plain(key);
  ScrambleBlock(plain.data(), plain.size(), key.data());
  for (uint8_t b : plain) EXPECT_EQ(b, 1);

  std::vector<uint8_t> inverted(key.size());
  // XOR with the key turns each of these back into 0xFF, and adding 1 wraps it to 0.
  for (size_t i = 0; i < key.size(); ++i) inverted[i] = static_cast<uint8_t>(key[i] ^ 0xFF);
  ScrambleBlock(inverted.data(), inverted.size(), key.data());
  for (uint8_t b : inverted) EXPECT_EQ(b, 0);
}

TEST(Scramble, KeyPositionFollowsBlockPositionModulo32) {
  std::vector<uint8_t> key = CountingKey();
  // Lengths on both sides of 32 cover partial and repeated keys: byte 32 uses key[0] again and
  // becomes 3 + 1 = 4.
  for (size_t length : {1u, 27u, 31u, 32u, 33u, 64u, 100u}) {
    std::vector<uint8_t> data(length, 0);
    ScrambleBlock(data.data(), length, key.data());
    for (size_t i = 0; i < length; ++i)
      ASSERT_EQ(data[i], static_cast<uint8_t>(key[i % 32] + 1)) << "length " << length << " byte " << i;
  }
}

TEST(Scramble, EmptyBlockIsUntouchedAndRoundTripRestores) {
  std::vector<uint8_t> key = CountingKey();
  uint8_t sentinel = 0xAA;
  ScrambleBlock(&sentinel, 0, key.data());
  UnscrambleBlock(&sentinel, 0, key.data());
  EXPECT_EQ(sentinel, 0xAA);

  std::vector<uint8_t> data(1000);
  // The fixed seed repeats the same data on each run with the same C library.
  srand(7);
  for (auto& b : data) b = static_cast<uint8_t>(rand());
  std::vector<uint8_t> original = data;
  ScrambleBlock(data.data(), data.size(), key.data());
  EXPECT_NE(data, original);
  UnscrambleBlock(data.data(), data.size(), key.data());
  EXPECT_EQ(data, original);
}
