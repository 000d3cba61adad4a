// YMD_Process: the header checks, unscrambling and what each failure leaves
// in the buffer, with the exception switch on and off.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ycheck.h"
#include "yexception.h"
#include "ymd_test_models.h"

namespace {

using ymdtest::ExceptionSwitch;
using ymdtest::HeapImage;

constexpr size_t kRegion = YMD_CHECK_OFFSET;

// Scrambling written out independently of the library: byte p of the
// region uses key byte (p - 316) mod 32.
void ScrambleByHand(std::vector<uint8_t>& image, const uint8_t* key) {
  for (size_t p = kRegion; p < image.size(); ++p)
    image[p] = static_cast<uint8_t>((image[p] ^ key[(p - kRegion) % 32]) + 1);
}

std::vector<uint8_t> PlainMinimal() { return ymdbuild::BuildPlain(ymdbuild::MinimalModel()).image; }

std::vector<uint8_t> ScrambledMinimal() { return ymdbuild::Build(ymdbuild::MinimalModel()); }

TEST(YmdProcess, UnscramblesToThePlainImage) {
  // A key whose 32 bytes all differ, so a byte taken with the wrong key
  // position cannot come out right by accident.
  std::vector<uint8_t> plain = PlainMinimal();
  ASSERT_GT(plain.size(), 349u);
  uint8_t key[32];
  for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(0x11 * i + 7);
  std::memcpy(plain.data() + offsetof(YMD_Header, key), key, 32);
  std::vector<uint8_t> scrambled = plain;
  ScrambleByHand(scrambled, key);

  HeapImage image(scrambled);
  ASSERT_TRUE(image.Process());
  EXPECT_EQ(image.Bytes(), plain);
  // Key positions: 316 and 348 use key byte 0, 347 key byte 31.
  EXPECT_EQ(image.data()[316], static_cast<uint8_t>((scrambled[316] - 1) ^ key[0]));
  EXPECT_EQ(image.data()[348], static_cast<uint8_t>((scrambled[348] - 1) ^ key[0]));
  EXPECT_EQ(image.data()[347], static_cast<uint8_t>((scrambled[347] - 1) ^ key[31]));
}

TEST(YmdProcess, ZeroKeyStoresPlainPlusOne) {
  ymdbuild::BuildOptions options;
  options.useKey = true;  // 32 zero bytes
  std::vector<uint8_t> plain = ymdbuild::BuildPlain(ymdbuild::MinimalModel(), options).image;
  std::vector<uint8_t> scrambled = plain;
  for (size_t p = kRegion; p < scrambled.size(); ++p) ++scrambled[p];
  HeapImage image(scrambled);
  ASSERT_TRUE(image.Process());
  EXPECT_EQ(image.Bytes(), plain);
}

// One failure of YMD_Process: how to break a good image, and what the call
// must report and leave behind.
struct FailureCase {
  const char* name;
  std::function<std::vector<uint8_t>()> image;
  int line;
  std::string message;
  // The buffer after the failure, given the buffer before it.
  std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> after;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

std::vector<uint8_t> Unchanged(const std::vector<uint8_t>& before) { return before; }

std::vector<FailureCase> FailureCases() {
  return {
      {"MagicWrong",
       [] {
         auto image = ScrambledMinimal();
         image[3] = 'X';
         return image;
       },
       69, "Bad YMD header", Unchanged},
      {"ShorterThanHeaderAndCheck",
       [] {
         auto image = ScrambledMinimal();
         image.resize(319);
         return image;
       },
       69, "Bad YMD header", Unchanged},
      {"Version5",
       [] {
         auto image = ScrambledMinimal();
         ymdbuild::Poke<int32_t>(image, offsetof(YMD_Header, version), 5);
         return image;
       },
       75, "Bad YMD version (5 should be 4)", Unchanged},
      {"AlreadyProcessed", [] { return PlainMinimal(); }, 83, "YMD alredy processed",
       Unchanged},
      {"KeyDoesNotBelong",
       [] {
         auto image = ScrambledMinimal();
         // Key byte 1 unscrambles byte 317, part of the check word.
         image[offsetof(YMD_Header, key) + 1] ^= 0x5A;
         return image;
       },
       93, "Decryption failed",
       // Left unscrambled with the (wrong) key in the header.
       [](const std::vector<uint8_t>& before) {
         auto after = before;
         const uint8_t* key = before.data() + offsetof(YMD_Header, key);
         for (size_t p = kRegion; p < after.size(); ++p)
           after[p] = static_cast<uint8_t>((before[p] - 1) ^ key[(p - kRegion) % 32]);
         return after;
       }},
  };
}

class YmdProcessFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(YmdProcessFailure, ThrowsWithTheSwitchOn) {
  const FailureCase& c = GetParam();
  const std::vector<uint8_t> before = c.image();
  HeapImage image(before);
  try {
    image.Process();
    FAIL() << "no exception";
  } catch (const YException& e) {
    EXPECT_STREQ(e.message, c.message.c_str());
    EXPECT_STREQ(e.function, "YMD_Process");
    EXPECT_STREQ(e.file, "code/utils/ymdlib/ymd_main");
    EXPECT_EQ(e.line, c.line);
  }
  EXPECT_EQ(image.Bytes(), c.after(before));
}

TEST_P(YmdProcessFailure, ReturnsFalseWithTheSwitchOffAndThrowsAgainWhenOn) {
  const FailureCase& c = GetParam();
  const std::vector<uint8_t> before = c.image();
  {
    ExceptionSwitch off(false);
    HeapImage image(before);
    EXPECT_FALSE(image.Process());
    EXPECT_EQ(image.Bytes(), c.after(before));
  }
  HeapImage again(before);
  EXPECT_THROW(again.Process(), YException);
}

INSTANTIATE_TEST_SUITE_P(Cases, YmdProcessFailure, testing::ValuesIn(FailureCases()),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(YmdProcess, NullBufferIsABadHeader) {
  ExceptionSwitch off(false);
  EXPECT_FALSE(YMD_Process(nullptr, 4096));
}

}  // namespace
