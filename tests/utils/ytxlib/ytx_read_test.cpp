// The reader's state machine and messages, with the exception switch on and
// off, for the plain, Ex and sized forms; the sized forms' bounds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "ytx_test_util.h"

namespace ytxtest {
namespace {

// Sixteen pixels: uncompressed, a frame is 48 colour bytes and 16 alpha bytes.
const TextureParams kRgba = {YTX_EIGHTBITALPHA, 4, 4, 4, 10.0f};
// Two source bytes without YTX_LUMINANCEALPHA, so alpha has its own plane: 32 luminance bytes and
// 32 alpha bits packed into 4 bytes.
const TextureParams kOneBitLa = {YTX_ONEBITALPHA, 8, 4, 2, 5.0f};

// Frame 0 is noise and stored uncompressed, frame 1 is one flat colour and
// stored run-length compressed.
YtxFile TwoFrameFile(const TextureParams& params) {
  const size_t size = static_cast<size_t>(params.width) * params.height * params.SourcePixelSize();
  // A noise share of 1.0 fills all rows, which leaves no runs worth compressing.
  const Bytes noise = MakePixels(params.width, params.height, params.SourcePixelSize(), 3, 1.0);
  YtxFile file = YtxFile::Parse(WriteTexture(params, {noise, Bytes(size, 200)}));
  // The case tables below expect compression type 0 for frame 0 and type 1 for frame 1, so a
  // change in the writer's choice shows up here first. These are EXPECTs because fatal assertions
  // need a function that returns void.
  EXPECT_EQ(file.frames[0].record.rgbCompression, YTX_COMPRESSION_NONE);
  EXPECT_EQ(file.frames[0].record.alphaCompression, YTX_COMPRESSION_NONE);
  EXPECT_EQ(file.frames[1].record.rgbCompression, YTX_COMPRESSION_RLE);
  EXPECT_EQ(file.frames[1].record.alphaCompression, YTX_COMPRESSION_RLE);
  return file;
}

Bytes FrameBuffer(const TextureParams& params) {
  // Sized for decoded pixels, which can be larger than the source pixels given to the writer.
  return Bytes(static_cast<size_t>(params.width) * params.height * params.DecodedPixelSize());
}

// Runs each test body once for each form of the reader calls; form_ hides the differences in
// arguments and in the names that appear in messages.
class ReaderTest : public testing::TestWithParam<ReaderForm::Kind> {
 protected:
  void SetUp() override {
    // Null hooks replace any allocator that an earlier test installed.
    YTX_Initialize(nullptr, nullptr);
    YTX_EnableExceptions(true);
  }
  // The switch is library-wide and outlives the fixture, so it is set back even when an assertion
  // ends a test while it is off.
  void TearDown() override { YTX_EnableExceptions(true); }

  // GetParam() can be used in a member initializer because gtest sets the parameter before it
  // builds the fixture.
  ReaderForm form_{GetParam()};
};

// Damages a copy of a valid file in its header or info block, and checks the message and whether
// the read stays open. Byte 4 holds the version, bytes 5 to 36 the key, and the info block starts
// at 37. The case with both magic and version wrong expects the magic message, which fixes the
// order of the two checks.
TEST_P(ReaderTest, BeginRejectsBadHeadersAndRecords) {
  const Bytes valid = TwoFrameFile(kRgba).Serialize();
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    std::string message;
  };
  const Case cases[] = {
      {"wrong magic", [](Bytes& f) { f[3] = 'Z'; }, "Bad YTX header"},
      {"magic before version", [](Bytes& f) { f[0] = 'X', f[4] = 9; }, "Bad YTX header"},
      {"version 2", [](Bytes& f) { f[4] = 2; }, "Bad YTX version (2 should be 1)"},
      {"another key",
       [](Bytes& f) {
         // Only the key changes; the info block is still scrambled with the old one, so it
         // unscrambles to garbage and its check fails.
         for (int i = 5; i < 37; ++i) f[i] ^= 0x5A;
       },
       "YTX info decryption failed"},
      {"damaged check byte", [](Bytes& f) { f[37 + 3] ^= 0x01; }, "YTX info decryption failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bad = valid;
    c.damage(bad);

    // Switch on: the failed begin leaves the read open until the end call.
    YTX_EnableExceptions(true);
    ExpectYException([&] { form_.Begin(bad.data(), bad.size(), nullptr); }, kReadSource,
                     form_.BeginName(), c.message);
    // A valid file is refused here only because the failed begin has not been ended.
    ExpectYException([&] { form_.Begin(valid.data(), valid.size(), nullptr); }, kReadSource,
                     form_.BeginName(), form_.EndNotCalled());
    form_.End();
    EXPECT_TRUE(form_.Begin(valid.data(), valid.size(), nullptr));
    form_.End();

    // Switch off: the same file gives false and the read is closed again.
    YTX_EnableExceptions(false);
    EXPECT_FALSE(form_.Begin(bad.data(), bad.size(), nullptr));
    // Works without an end call in between, which shows that the failed begin closed the read.
    EXPECT_TRUE(form_.Begin(valid.data(), valid.size(), nullptr));
    form_.End();
  }
  YTX_EnableExceptions(true);
  ExpectYException([&] { form_.Begin(nullptr, 0, nullptr); }, kReadSource, form_.BeginName(),
                   "Buffer is NULL");
}

// Each case alters one unscrambled file, serializes it and reads up to the bad frame, once with
// exceptions and once without. The damage has to leave begin successful, so that the failure comes
// from the read call.
TEST_P(ReaderTest, ReadFrameReportsEveryBadFrame) {
  struct Case {
    const char* name;
    // A reference is enough, as the cases name constants that outlive the table.
    const TextureParams& params;
    int goodFrames;  // frames that decode before the bad one
    // Works on unscrambled data, so a field can be set directly. Changing a length or compression
    // type leaves the record's check valid, which is why those cases reach the decompression
    // messages and not the decryption one.
    std::function<void(YtxFile&)> damage;
    std::string message;
    bool sizedOnly = false;  // the plain and Ex calls trust this length
  };
  const Case cases[] = {
      {"no frames", kRgba, 0, [](YtxFile& f) { f.info.frameCount = 0; }, "No more frames to read"},
      {"bytes 5", kRgba, 0, [](YtxFile& f) { f.info.bytes = 5; }, "Bad current info bytes (5)"},
      {"bytes 0", kRgba, 0, [](YtxFile& f) { f.info.bytes = 0; }, "Bad current info bytes (0)"},
      {"damaged frame record", kRgba, 1, [](YtxFile& f) { f.frames[1].record.check ^= 1u << 20; },
       "YTX frame decryption failed"},
      {"unknown colour compression", kRgba, 0,
       [](YtxFile& f) { f.frames[0].record.rgbCompression = 2; },
       "YTX rgb frame decompression failed (compression type 2)"},
      {"uncompressed colour one byte short", kRgba, 0,
       [](YtxFile& f) {
         // Plane and record shrink together, so the alpha plane is still found at the right offset
         // and the one fault is 47 colour bytes where 4 x 4 x 3 = 48 are needed.
         f.frames[0].rgb.pop_back();
         f.frames[0].record.rgbLength -= 1;
       },
       "YTX rgb frame decompression failed (compression type 0)"},
      {"uncompressed colour one byte long", kRgba, 0,
       [](YtxFile& f) {
         // The opposite side of the same limit: 49 bytes must fail too, so the length has to match
         // exactly and surplus bytes are not ignored.
         f.frames[0].rgb.push_back(0);
         f.frames[0].record.rgbLength += 1;
       },
       "YTX rgb frame decompression failed (compression type 0)"},
      {"negative colour length", kRgba, 0, [](YtxFile& f) { f.frames[0].record.rgbLength = -48; },
       "YTX rgb frame decompression failed (compression type 0)"},
      {"run-length colour cut inside a packet", kRgba, 1,
       [](YtxFile& f) {
         f.frames[1].rgb.pop_back();
         f.frames[1].record.rgbLength -= 1;
       },
       "YTX rgb frame decompression failed (compression type 1)"},
      {"run-length colour past the frame", kRgba, 1,
       [](YtxFile& f) {
         // The packets already fill the frame, so these four bytes ask the decoder to write beyond
         // its end.
         f.frames[1].rgb.insert(f.frames[1].rgb.end(), {0x80, 1, 2, 3});
         f.frames[1].record.rgbLength += 4;
       },
       "YTX rgb frame decompression failed (compression type 1)"},
      {"unknown 8-bit alpha compression", kRgba, 0,
       [](YtxFile& f) { f.frames[0].record.alphaCompression = 3; },
       "YTX 8-bit alpha frame decompression failed (compression type 3)"},
      {"uncompressed 8-bit alpha short", kRgba, 0,
       [](YtxFile& f) {
         // The colour plane stays intact in the alpha cases, so that decoding gets as far as the
         // alpha plane; here that holds 15 of 16 bytes.
         f.frames[0].alpha.pop_back();
         f.frames[0].record.alphaLength -= 1;
       },
       "YTX 8-bit alpha frame decompression failed (compression type 0)"},
      {"run-length 8-bit alpha short of the frame", kRgba, 1,
       [](YtxFile& f) {
         // Replaces the whole plane by one short packet that ends before the 16 alpha values are
         // filled.
         f.frames[1].alpha = {0x80, 200}, f.frames[1].record.alphaLength = 2;
       },
       "YTX 8-bit alpha frame decompression failed (compression type 1)"},
      {"unknown 1-bit alpha compression", kOneBitLa, 0,
       [](YtxFile& f) { f.frames[0].record.alphaCompression = 2; },
       "YTX 1-bit alpha frame decompression failed (compression type 2)"},
      {"uncompressed 1-bit alpha long", kOneBitLa, 0,
       [](YtxFile& f) {
         // Makes 5 bytes where the 32 one-bit values need exactly 4.
         f.frames[0].alpha.push_back(0);
         f.frames[0].record.alphaLength += 1;
       },
       "YTX 1-bit alpha frame decompression failed (compression type 0)"},
      {"run-length 1-bit alpha too long", kOneBitLa, 1,
       [](YtxFile& f) {
         f.frames[1].alpha = {0x82, 0xFF}, f.frames[1].record.alphaLength = 2;
       },
       "YTX 1-bit alpha frame decompression failed (compression type 1)"},
      {"colour length past the image", kRgba, 1,
       [](YtxFile& f) { f.frames[1].record.rgbLength = 1 << 30; },
       "YTX rgb frame decompression failed (compression type 1)", true},
      {"alpha length past the image", kRgba, 1,
       [](YtxFile& f) { f.frames[1].record.alphaLength = 0x7FFFFFFF; },
       "YTX 8-bit alpha frame decompression failed (compression type 1)", true},
  };
  for (const Case& c : cases) {
    // These lengths point far beyond the image, and only the sized forms are told where it ends.
    if (c.sizedOnly && !form_.IsSized()) continue;
    SCOPED_TRACE(c.name);
    // Built anew for each case because the damage is done in place.
    YtxFile file = TwoFrameFile(c.params);
    c.damage(file);
    const Bytes image = file.Serialize();
    Bytes pixels = FrameBuffer(c.params);
    for (bool exceptions : {true, false}) {
      YTX_EnableExceptions(exceptions);
      ASSERT_TRUE(form_.Begin(image.data(), image.size(), nullptr));
      // Frame 1 can only be reached by decoding frame 0 first, since a read takes the next frame
      // in order.
      for (int i = 0; i < c.goodFrames; ++i) ASSERT_TRUE(form_.Read(pixels.data()));
      if (exceptions)
        ExpectYException([&] { form_.Read(pixels.data()); }, kReadSource, form_.ReadName(),
                         c.message);
      else
        EXPECT_FALSE(form_.Read(pixels.data()));
      form_.End();  // the failed frame leaves the read open
    }
  }
}

// Walks through the order of calls: read and end before begin, a second begin, both frames, a read
// past the last one, and end twice. The failures in between must not change the state, which the
// calls that follow them confirm.
TEST_P(ReaderTest, FollowsItsStateMachine) {
  const Bytes image = TwoFrameFile(kRgba).Serialize();
  Bytes pixels = FrameBuffer(kRgba);

  ExpectYException([&] { form_.Read(pixels.data()); }, kReadSource, form_.ReadName(),
                   form_.BeginNotCalled());
  ExpectYException([&] { form_.End(); }, kReadSource, form_.EndName(), form_.EndWithoutBegin());
  YTX_EnableExceptions(false);
  // With the switch off, the same misuse gives false from the read and nothing from the end.
  EXPECT_FALSE(form_.Read(pixels.data()));
  form_.End();  // quiet
  YTX_EnableExceptions(true);

  // A null info is allowed; a second begin fails and leaves the open read alone.
  ASSERT_TRUE(form_.Begin(image.data(), image.size(), nullptr));
  ExpectYException([&] { form_.Begin(image.data(), image.size(), nullptr); }, kReadSource,
                   form_.BeginName(), form_.EndNotCalled());
  // Both frames are still there, so the refused begin neither closed the read nor moved its
  // position.
  EXPECT_TRUE(form_.Read(pixels.data()));
  EXPECT_TRUE(form_.Read(pixels.data()));
  ExpectYException([&] { form_.Read(pixels.data()); }, kReadSource, form_.ReadName(),
                   "No more frames to read");
  YTX_EnableExceptions(false);
  EXPECT_FALSE(form_.Read(pixels.data()));
  YTX_EnableExceptions(true);
  form_.End();  // still open after the failures
  // The first end closed the read, so a second one counts as an end without a begin.
  ExpectYException([&] { form_.End(); }, kReadSource, form_.EndName(), form_.EndWithoutBegin());
}

// With exceptions on, a failed begin leaves the read open. A read after it must then report that
// there are no frames, and not decode from an info block that failed its check.
TEST_P(ReaderTest, FrameReadAfterFailedBeginFindsNoFrames) {
  Bytes image = TwoFrameFile(kRgba).Serialize();
  // The first byte after the header, so the header passes and the info check fails.
  image[37] ^= 0xFF;
  Bytes pixels = FrameBuffer(kRgba);
  EXPECT_THROW(form_.Begin(image.data(), image.size(), nullptr), YException);
  ExpectYException([&] { form_.Read(pixels.data()); }, kReadSource, form_.ReadName(),
                   "No more frames to read");
  // Needed to close the read that the failed begin left open.
  form_.End();
}

// Counts blocks through TestHeap to show that a frame read frees its temporaries on success and on
// a refused allocation, for the plain and the Ex calls.
TEST(ReaderMemory, EveryTemporaryIsGivenBackAndRefusalsAreReported) {
  const TextureParams& params = kOneBitLa;  // colour plane, alpha plane and bit buffer
  // This also switches exceptions on, through WriteTexture, which the ExpectYException calls below
  // need; no fixture does it for this test. It runs before TestHeap is installed, so the writer's
  // work is not counted.
  YtxFile file = TwoFrameFile(params);
  const Bytes image = file.Serialize();
  Bytes pixels = FrameBuffer(params);
  // Frame 0 is uncompressed, so this is 8 x 4 = 32 bytes, while the bit buffer below takes 32 / 8
  // = 4. The two sizes differ, so each can be refused by itself.
  const int32_t rgbLength = file.frames[0].record.rgbLength;
  const int32_t bitLength = params.width * params.height / 8;
  for (bool ex : {false, true}) {
    SCOPED_TRACE(ex ? "Ex" : "plain");
    TestHeap::Reset();
    YTX_Initialize(TestHeap::Alloc, TestHeap::Free);
    YTX_Internal* state = ex ? YTX_InitializeEx(TestHeap::Alloc, TestHeap::Free) : nullptr;
    // Taken after initialization, so that an Ex state, which lives until YTX_FinalizeEx, does not
    // count as a leak.
    const int base = TestHeap::outstanding;
    auto begin = [&] {
      return ex ? YTX_BeginReadEx(image.data(), nullptr, state)
                : YTX_BeginRead(image.data(), nullptr);
    };
    auto read = [&] {
      return ex ? YTX_ReadFrameEx(pixels.data(), state) : YTX_ReadFrame(pixels.data());
    };
    auto end = [&] { ex ? YTX_EndReadEx(state) : YTX_EndRead(); };
    const char* readName = ex ? "YTX_ReadFrameEx" : "YTX_ReadFrame";

    ASSERT_TRUE(begin());
    ASSERT_TRUE(read());
    ASSERT_TRUE(read());
    // Checked before the end call: the reads themselves must free their temporaries.
    EXPECT_EQ(TestHeap::outstanding, base);
    end();

    for (int32_t refused : {rgbLength, bitLength}) {
      // Set before begin, which must still succeed, so the refusal has to show up in the frame
      // read.
      TestHeap::refuseSize = refused;
      ASSERT_TRUE(begin());
      ExpectYException(read, kReadSource, readName,
                       "Memory allocation failed on " + std::to_string(refused) + " bytes");
      // Blocks obtained before the refused one must have been freed although the read threw.
      EXPECT_EQ(TestHeap::outstanding, base);
      end();
      // Lifts the refusal so that it does not reach the next pass or the clean-up.
      TestHeap::refuseSize = -1;
    }
    // In the plain pass state is null, which this call must accept.
    YTX_FinalizeEx(state);
    EXPECT_EQ(TestHeap::outstanding, 0);
  }
  // An allocator that refuses everything gives a null state and no exception.
  EXPECT_EQ(YTX_InitializeEx([](int32_t) -> void* { return nullptr; }, nullptr), nullptr);
  // Later tests must not go on allocating through TestHeap.
  YTX_Initialize(nullptr, nullptr);
}

TEST(ReaderEx, NullStateIsReportedByEveryCall) {
  YTX_EnableExceptions(true);
  const Bytes image = TwoFrameFile(kRgba).Serialize();
  // Far smaller than the 64 bytes of a decoded frame; enough only because each call must fail
  // before it writes pixels.
  uint8_t pixel[4];
  ExpectYException([&] { YTX_BeginReadEx(image.data(), nullptr, nullptr); }, kReadSource,
                   "YTX_BeginReadEx", "pInternal is NULL");
  // Ten bytes cannot hold the header either, so the expected message shows that the state is
  // checked before the size.
  ExpectYException([&] { YTX_BeginReadSizedEx(image.data(), 10, nullptr, nullptr); }, kReadSource,
                   "YTX_BeginReadSizedEx", "pInternal is NULL");
  ExpectYException([&] { YTX_ReadFrameEx(pixel, nullptr); }, kReadSource, "YTX_ReadFrameEx",
                   "pInternal is NULL");
  ExpectYException([&] { YTX_EndReadEx(nullptr); }, kReadSource, "YTX_EndReadEx",
                   "pInternal is NULL");
  YTX_EnableExceptions(false);
  EXPECT_FALSE(YTX_BeginReadEx(image.data(), nullptr, nullptr));
  EXPECT_FALSE(YTX_ReadFrameEx(pixel, nullptr));
  // Neither this call nor the next returns a result to check; the test is that they come back
  // without a crash or an exception.
  YTX_EndReadEx(nullptr);
  YTX_FinalizeEx(nullptr);
  YTX_EnableExceptions(true);
}

INSTANTIATE_TEST_SUITE_P(AllForms, ReaderTest,
                         testing::Values(ReaderForm::kPlain, ReaderForm::kEx, ReaderForm::kSized,
                                         ReaderForm::kSizedEx),
                         [](const testing::TestParamInfo<ReaderForm::Kind>& info) {
                           // gtest builds the test names from this, so the names must differ and
                           // hold only letters, digits and underscores.
                           return KindName(info.param);
                         });

// ---- Sized calls ----------------------------------------------------------

class SizedReaderTest : public testing::TestWithParam<ReaderForm::Kind> {
 protected:
  // No reset afterwards, because the tests of this suite leave the switch on.
  void SetUp() override { YTX_EnableExceptions(true); }
  ReaderForm form_{GetParam()};
};

// The message a file cut inside (or right before) a block must give.
std::string TruncationMessage(const YtxFile& file, const BlockSpan& block) {
  const std::string& name = block.name;
  // The two fixed names must be handled before the frame number is taken, since neither has digits
  // at position 6 for stoul to read.
  if (name == "header") return "Bad YTX header";
  if (name == "info") return "YTX info decryption failed";
  if (name.find("record") != std::string::npos) return "YTX frame decryption failed";
  // For "frame 12 alpha" the text from position 6 is "12 alpha", and stoul stops at the space and
  // gives 12.
  const StoredFrame& frame = file.frames[std::stoul(name.substr(6))];
  if (name.find("rgb") != std::string::npos)
    return "YTX rgb frame decompression failed (compression type " +
           std::to_string(frame.record.rgbCompression) + ")";
  // The type in the message comes from the frame's record, which is whole whenever the cut falls
  // in a plane behind it.
  const char* kind = file.info.flags & YTX_ONEBITALPHA ? "1-bit" : "8-bit";
  return std::string("YTX ") + kind + " alpha frame decompression failed (compression type " +
         std::to_string(frame.record.alphaCompression) + ")";
}

// Every prefix of a valid file, in a buffer of exactly its size, fails
// cleanly with the message of the block it cuts; the whole file reads.
TEST_P(SizedReaderTest, EveryTruncationFailsWithTheCutBlocksMessage) {
  for (const TextureParams& params : {kRgba, kOneBitLa}) {
    const YtxFile file = TwoFrameFile(params);
    const Bytes image = file.Serialize();
    const std::vector<BlockSpan> blocks = Blocks(file);
    Bytes pixels = FrameBuffer(params);
    // Goes up to and including the full size, the one length at which no failure is expected.
    for (size_t cut = 0; cut <= image.size(); ++cut) {
      SCOPED_TRACE(testing::Message() << "flags " << params.flags << ", cut at " << cut);
      // A block of exactly the cut's size puts a read past the end outside the allocation, where a
      // memory checker can report it. The one spare byte for cut 0 leaves length 0 as the thing
      // tested.
      std::unique_ptr<uint8_t[]> prefix(new uint8_t[cut > 0 ? cut : 1]);
      std::copy(image.begin(), image.begin() + static_cast<long>(cut), prefix.get());
      std::string message = "no failure";
      // Exceptions are on, so the first failure leaves the loop and its message is the one kept.
      try {
        if (form_.Begin(prefix.get(), cut, nullptr))
          for (int i = 0; i < file.info.frameCount; ++i) form_.Read(pixels.data());
      } catch (const YException& e) {
        message = e.message;
      }
      // Needed after success and failure alike, or the next begin would be refused because the
      // read is still open.
      form_.End();
      std::string expected = "no failure";
      // Picks the first block that the cut leaves incomplete. With a 37-byte header, cut 36
      // belongs to the header and cut 37, where nothing of the info block is left, to the info
      // block. At the full size no block matches.
      for (const BlockSpan& block : blocks)
        if (cut < block.offset + block.length) {
          expected = TruncationMessage(file, block);
          break;
        }
      ASSERT_EQ(message, expected);
    }
  }
}

// Writes the size fields straight into the info block and looks only at begin; the frames behind
// it still belong to a 4 x 4 picture and are not read.
TEST_P(SizedReaderTest, RefusesSizesThatAreNotPositiveOrOverflow) {
  struct Case {
    int32_t width, height;
    uint8_t bytes;
    bool accepted;
  };
  // The limit is 2147483647 bytes: 46341 x 46341 is 2147488281 and 32768 x 16384 x 4 is
  // 2147483648, one too many, while 32767 x 16384 x 4 is 2147418112 and fits. 65536 x 65536 x 0
  // has a product of zero yet must be refused, so width times height has to be checked by itself.
  const Case cases[] = {
      {0, 4, 4, false},         {4, 0, 4, false},         {-4, 4, 4, false},
      {4, -1, 4, false},        {46341, 46341, 1, false}, {32768, 16384, 4, false},
      {65536, 65536, 0, false}, {32767, 16384, 4, true},  {1, 1, 4, true},
  };
  for (const Case& c : cases) {
    // The cast is needed because a uint8_t would be streamed as a character.
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << int(c.bytes));
    YtxFile file = TwoFrameFile(kRgba);
    file.info.width = c.width;
    file.info.height = c.height;
    file.info.bytes = c.bytes;
    const Bytes image = file.Serialize();
    YTX_Info info{};
    if (c.accepted) {
      EXPECT_TRUE(form_.Begin(image.data(), image.size(), &info));
      // The info struct started out zeroed, so this shows that begin filled it in.
      EXPECT_EQ(info.width, c.width);
    } else {
      ExpectYException([&] { form_.Begin(image.data(), image.size(), &info); }, kReadSource,
                       form_.BeginName(),
                       "Bad YTX size (" + std::to_string(c.width) + " x " +
                           std::to_string(c.height) + " x " + std::to_string(c.bytes) + ")");
    }
    // Both branches leave the read open, the failed one because exceptions are on.
    form_.End();
  }
}

// Only the forms that take a length can notice a cut file, so the other two are left out.
INSTANTIATE_TEST_SUITE_P(SizedForms, SizedReaderTest,
                         testing::Values(ReaderForm::kSized, ReaderForm::kSizedEx),
                         [](const testing::TestParamInfo<ReaderForm::Kind>& info) {
                           return KindName(info.param);
                         });

}  // namespace
}  // namespace ytxtest
