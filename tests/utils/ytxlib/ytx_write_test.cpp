// The writer: its messages, the information record it builds, its choice
// between stored and run-length planes, its limits and its file writing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

#include "ytx_test_util.h"

namespace ytxtest {
namespace {

// Drives the writer through YTX_BeginWrite, YTX_WriteFrame and YTX_EndWrite, then examines the
// result either as parsed records or as pixels decoded by ReadBack. The writer is one shared
// object in the library, so a test that leaves it open would disturb the next; TearDown guards
// against that. The exception switch changes more than reporting: with it on, a failing
// YTX_EndWrite throws and leaves the writer open, and with it off, it returns false and closes.
// Many tests use that second form to get rid of a writer they made fail on purpose.
class WriterTest : public testing::Test {
 protected:
  void SetUp() override {
    YTX_Initialize(nullptr, nullptr);
    YTX_EnableExceptions(true);
  }
  void TearDown() override {
    // Close whatever a failed test left open.
    YTX_EnableExceptions(false);
    // With the switch off this closes even when it fails, and merely returns false if nothing is
    // open. It runs before the allocators are replaced, so that frames a failed test took from
    // TestHeap also go back to it.
    YTX_EndWrite();
    YTX_EnableExceptions(true);
    YTX_Initialize(nullptr, nullptr);
  }

  // Reads every frame back through the sized reader.
  static std::vector<Bytes> ReadBack(const Bytes& image, YTX_Info* info) {
    ReaderForm reader(ReaderForm::kSized);
    std::vector<Bytes> frames;
    // Non-fatal checks, because GoogleTest's ASSERT macros can only be used in functions returning
    // void. The frame count and buffer sizes below come from the info this call fills in. The
    // destructor ends the read.
    EXPECT_TRUE(reader.Begin(image.data(), image.size(), info));
    for (int i = 0; i < info->frameCount; ++i) {
      frames.emplace_back(static_cast<size_t>(info->width) * info->height * info->bytes);
      EXPECT_TRUE(reader.Read(frames.back().data()));
    }
    return frames;
  }

  const std::string path_ = TempPath("writer.ytx");
};

TEST_F(WriterTest, BeginWriteMessages) {
  ExpectYException([] { YTX_BeginWrite(nullptr, 0, 1, 1, 1, 1.0f); }, kWriteSource,
                   "YTX_BeginWrite", "Filename is NULL");
  ExpectYException([] { YTX_BeginWrite("/nonexistent-dir/t.ytx", 0, 1, 1, 1, 1.0f); }, kWriteSource,
                   "YTX_BeginWrite", "Couldn't open file \"/nonexistent-dir/t.ytx\" for writing");
  // Opens a file and leaves it open, which is what makes the next begin fail.
  ASSERT_TRUE(YTX_BeginWrite(path_.c_str(), 0, 1, 1, 1, 1.0f));
  ExpectYException([&] { YTX_BeginWrite(path_.c_str(), 0, 1, 1, 1, 1.0f); }, kWriteSource,
                   "YTX_BeginWrite", "YTX_EndWrite was not called");

  YTX_EnableExceptions(false);
  EXPECT_FALSE(YTX_BeginWrite(path_.c_str(), 0, 1, 1, 1, 1.0f));
  EXPECT_FALSE(YTX_EndWrite());  // no frames: closes, leaving the header alone
  // 37 bytes are the 5 of the signature and the 32 of the key; with no frames, no information
  // record follows.
  EXPECT_EQ(ReadFileBytes(path_).size(), 37u);
  // The writer is closed by now, so a false result here cannot come from the previous file still
  // being open.
  EXPECT_FALSE(YTX_BeginWrite(nullptr, 0, 1, 1, 1, 1.0f));
  EXPECT_FALSE(YTX_BeginWrite("/nonexistent-dir/t.ytx", 0, 1, 1, 1, 1.0f));
}

TEST_F(WriterTest, InformationRecordFollowsTheGivenLayout) {
  struct Case {
    int bytes;
    int flags;
    // Differs from bytes in the second row, where one-byte luminance with YTX_LUMINANCEALPHA is
    // recorded as two bytes. Both format columns follow the stored size, so that row has the same
    // pair as the two-byte rows.
    uint8_t storedBytes;
    int32_t glFormat;
    int32_t glCompressedFormat;
  };
  const Case cases[] = {
      {1, 0, 1, 0x1909, 0x84EA},
      {1, YTX_LUMINANCEALPHA, 2, 0x190A, 0x84EB},
      {2, YTX_LUMINANCEALPHA, 2, 0x190A, 0x84EB},
      {2, YTX_EIGHTBITALPHA, 2, 0x190A, 0x84EB},
      {3, YTX_CLAMP, 3, 0x1907, 0x84ED},
      {4, YTX_ONEBITALPHA | YTX_CUBEMAP | 0x300, 4, 0x1908, 0x84EE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bytes " << c.bytes << " flags " << c.flags);
    const TextureParams params = {c.flags, 3, 2, c.bytes, 12.5f};
    // The source pixel size comes from params, as the frame handed over must match what the writer
    // will read.
    const Bytes image = WriteTexture(params, {MakePixels(3, 2, params.SourcePixelSize(), 1)});
    const YTX_Info info = YtxFile::Parse(image).info;
    // Checked on the raw image, since the signature comes before the key.
    EXPECT_EQ(memcmp(image.data(), "YTEX\x01", 5), 0);
    EXPECT_EQ(info.check, Y_CHECK_CONSTANT);
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.height, 2);
    EXPECT_EQ(info.frameRate, 12.5f);
    // The record keeps only the low eight bits of the flags: the 0x300 in the last row must
    // disappear and leave the alpha and cube map bits.
    EXPECT_EQ(info.flags, c.flags & 0xFF);
    EXPECT_EQ(info.bytes, c.storedBytes);
    EXPECT_EQ(info.glFormat, c.glFormat);
    EXPECT_EQ(info.glCompressedFormat, c.glCompressedFormat);
    EXPECT_EQ(info.frameCount, 1);
  }
}

TEST_F(WriterTest, RefusesFramesItCannotLayOut) {
  // Enough for 2 x 2 pixels of four bytes. Sizes 5 and 7 would need 20 and 28, so the writer has
  // to refuse them before it touches the pixels.
  const uint8_t pixels[16] = {};
  for (int bytes : {0, 5, 7}) {
    // Beginning succeeds even with an impossible pixel size; the refusal comes with the first
    // frame.
    ASSERT_TRUE(YTX_BeginWrite(path_.c_str(), 0, 2, 2, bytes, 1.0f));
    ExpectYException([&] { YTX_WriteFrame(pixels); }, kWriteSource, "YTX_WriteFrame",
                     "Bad current info bytes (" + std::to_string(bytes) + ")");
    // The refused frame was not kept, so ending finds none. This throw leaves the writer open, and
    // the call with the switch off closes it for the next round of the loop.
    ExpectYException([] { YTX_EndWrite(); }, kWriteSource, "YTX_EndWrite", "No frames to write");
    YTX_EnableExceptions(false);
    EXPECT_FALSE(YTX_EndWrite());
    YTX_EnableExceptions(true);
  }
  // Two and four bytes a pixel include alpha, and YTX_CLAMP says nothing about how to store it.
  for (int bytes : {2, 4}) {
    ASSERT_TRUE(YTX_BeginWrite(path_.c_str(), YTX_CLAMP, 2, 2, bytes, 1.0f));
    ExpectYException([&] { YTX_WriteFrame(pixels); }, kWriteSource, "YTX_WriteFrame",
                     "Alpha flag was not set for alpha-texture");
    YTX_EnableExceptions(false);
    EXPECT_FALSE(YTX_WriteFrame(pixels));
    // False because there are still no frames, but it closes the writer.
    EXPECT_FALSE(YTX_EndWrite());
    YTX_EnableExceptions(true);
  }
}

TEST_F(WriterTest, StoresAPlaneCompressedOnlyWhenStrictlyShorter) {
  struct Case {
    const char* name;
    TextureParams params;
    Bytes pixels;
    int rgbCompression;
    int32_t rgbLength;
    int alphaCompression;
    int32_t alphaLength;
  };
  // A run costs one byte more than the pixel it repeats. Four equal RGB pixels take 4 bytes
  // instead of 12, so runs win; one RGB pixel would take 4 instead of 3, and two equal luminance
  // bytes tie at 2, so both stay raw. With both alpha flags, eight pixels fit in one byte of bits,
  // which a two-byte run cannot beat; treated as 8-bit alpha the same pixels would have been
  // compressed. With 24 pixels the bits fill 3 bytes and the run wins again.
  const Case cases[] = {
      {"2 x 2 equal RGB", {0, 2, 2, 3, 1}, Bytes(12, 9), 1, 4, 0, 0},
      {"1 x 1 RGB", {0, 1, 1, 3, 1}, {1, 2, 3}, 0, 3, 0, 0},
      {"2 x 1 equal luminance ties", {0, 2, 1, 1, 1}, {7, 7}, 0, 2, 0, 0},
      {"luminance-alpha from luminance", {YTX_LUMINANCEALPHA, 3, 1, 1, 1}, {1, 2, 3}, 0, 3, 0, 0},
      {"8-bit alpha runs",
       {YTX_EIGHTBITALPHA, 4, 1, 4, 1},
       {1, 2, 3, 9, 4, 5, 6, 9, 7, 8, 9, 9, 1, 1, 1, 9},
       0,
       12,
       1,
       2},
      {"both alpha flags: 1-bit wins",
       {YTX_ONEBITALPHA | YTX_EIGHTBITALPHA, 8, 1, 2, 1},
       {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255},
       1,
       2,
       0,
       1},
      {"1-bit alpha runs", {YTX_ONEBITALPHA, 24, 1, 2, 1}, Bytes(48, 200), 1, 2, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is a single frame, so only the first record matters.
    const YTX_FrameInfo record = YtxFile::Parse(WriteTexture(c.params, {c.pixels})).frames[0].record;
    EXPECT_EQ(record.check, Y_CHECK_CONSTANT);
    EXPECT_EQ(record.rgbCompression, c.rgbCompression);
    EXPECT_EQ(record.rgbLength, c.rgbLength);
    EXPECT_EQ(record.alphaCompression, c.alphaCompression);
    EXPECT_EQ(record.alphaLength, c.alphaLength);
  }
}

TEST_F(WriterTest, KeepsAtMost255Frames) {
  ASSERT_TRUE(YTX_BeginWrite(path_.c_str(), 0, 1, 1, 1, 1.0f));
  for (int i = 0; i < 255; ++i) {
    // Each frame holds its own index, so a lost or reordered frame shows up on reading back.
    const uint8_t pixel = static_cast<uint8_t>(i);
    ASSERT_TRUE(YTX_WriteFrame(&pixel));
  }
  const uint8_t pixel = 0;
  ExpectYException([&] { YTX_WriteFrame(&pixel); }, kWriteSource, "YTX_WriteFrame",
                   "Too many frames (max. 255)");
  // Refusing the 256th frame does no harm to the 255 already taken, and the file can still be
  // finished.
  ASSERT_TRUE(YTX_EndWrite());
  YTX_Info info{};
  const std::vector<Bytes> frames = ReadBack(ReadFileBytes(path_), &info);
  // Fatal, because the loop below indexes frames up to this count.
  ASSERT_EQ(info.frameCount, 255);
  // Braces make a vector holding one byte of value i; parentheses would make one of i zero bytes.
  for (int i = 0; i < 255; ++i) ASSERT_EQ(frames[i], Bytes{static_cast<uint8_t>(i)});
}

TEST_F(WriterTest, EndWriteWithoutWriterOrFrames) {
  // Relies on SetUp and the previous TearDown leaving no writer open.
  ExpectYException([] { YTX_EndWrite(); }, kWriteSource, "YTX_EndWrite",
                   "YTX_EndWrite was called without corresponding YTX_BeginWrite call");
  YTX_EnableExceptions(false);
  EXPECT_FALSE(YTX_EndWrite());
  YTX_EnableExceptions(true);

  // Switch on: the writer stays open, takes frames and ends again.
  ASSERT_TRUE(YTX_BeginWrite(path_.c_str(), 0, 2, 1, 1, 3.0f));
  ExpectYException([] { YTX_EndWrite(); }, kWriteSource, "YTX_EndWrite", "No frames to write");
  const uint8_t pixels[2] = {10, 20};
  ASSERT_TRUE(YTX_WriteFrame(pixels));
  ASSERT_TRUE(YTX_EndWrite());
  YTX_Info info{};
  // The outer parentheses keep the macro from splitting its argument at the comma. The value is
  // one frame of two pixels.
  EXPECT_EQ(ReadBack(ReadFileBytes(path_), &info), (std::vector<Bytes>{{10, 20}}));
}

TEST_F(WriterTest, FreshKeyPerFileSameFrames) {
  const TextureParams params = {YTX_EIGHTBITALPHA, 16, 8, 4, 1};
  const Bytes pixels = MakePixels(16, 8, 4, 5);
  const Bytes first = WriteTexture(params, {pixels});
  const Bytes second = WriteTexture(params, {pixels});
  ASSERT_EQ(first.size(), second.size());
  // Bytes 5 to 36 hold the key, directly after the signature.
  EXPECT_NE(Bytes(first.begin() + 5, first.begin() + 37),
            Bytes(second.begin() + 5, second.begin() + 37));
  // The contents behind the key differ too, although sizes and pixels are equal, because they
  // depend on the key.
  EXPECT_NE(Bytes(first.begin() + 37, first.end()), Bytes(second.begin() + 37, second.end()));
  YTX_Info info{};
  // Both calls fill the same info, which is fine as nobody reads it afterwards.
  EXPECT_EQ(ReadBack(first, &info), ReadBack(second, &info));
}

// A device that takes nothing: the stream buffers the whole small file, so
// the failure shows only when it is flushed, and must not pass as success.
TEST_F(WriterTest, WriteFailureOnFlushIsReported) {
  const uint8_t pixels[4] = {1, 2, 3, 4};
  // On Linux this device opens normally but fails writes with a "no space" error.
  ASSERT_TRUE(YTX_BeginWrite("/dev/full", 0, 2, 2, 1, 1.0f));
  ASSERT_TRUE(YTX_WriteFrame(pixels));
  ExpectYException([] { YTX_EndWrite(); }, kWriteSource, "YTX_EndWrite", "File write failure");
  // Proves that the failed end kept the writer open: a begin on a perfectly usable target is still
  // refused.
  ExpectYException([] { YTX_BeginWrite("/dev/null", 0, 1, 1, 1, 1.0f); }, kWriteSource,
                   "YTX_BeginWrite", "YTX_EndWrite was not called");
  YTX_EnableExceptions(false);
  EXPECT_FALSE(YTX_EndWrite());  // fails again, and closes
  EXPECT_FALSE(YTX_EndWrite());  // nothing open any more
}

// A file-size limit makes the first YTX_EndWrite fail part-way, after the
// header and the information record reached the file. With the switch on the
// writer stays open; once the limit is lifted a second YTX_EndWrite must
// write a file that reads back whole.
TEST_F(WriterTest, RetryAfterAFailedEndWriteWritesACorrectFile) {
  const TextureParams params = {YTX_EIGHTBITALPHA, 64, 64, 4, 1};
  // 64 x 64 x 4 is 16384 bytes, far above the limit set below, and noise keeps runs from shrinking
  // it.
  const Bytes pixels = MakePixels(64, 64, 4, 9, 1.0);  // noise: 16 KiB stored
  ASSERT_TRUE(YTX_BeginWrite(path_.c_str(), params.flags, params.width, params.height, params.bytes, 1));
  ASSERT_TRUE(YTX_WriteFrame(pixels.data()));

  struct rlimit original;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
  // Going over the limit raises SIGXFSZ, which kills the process by default. Ignored, it lets the
  // write fail with an error instead, so this must come before the limit is set.
  void (*previousHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = original;
  // Only the soft limit is lowered. Keeping the hard limit lets an ordinary process raise it again
  // afterwards.
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string message;
  // Caught by hand instead of with ExpectYException, because the limit applies to the whole
  // process and should be lifted before GoogleTest reports anything.
  try {
    YTX_EndWrite();
  } catch (const YException& e) {
    message = e.message;
  }
  setrlimit(RLIMIT_FSIZE, &original);
  signal(SIGXFSZ, previousHandler);
  // Also fails if nothing was thrown, as message is then empty.
  ASSERT_EQ(message, "File write failure");
  ASSERT_LE(ReadFileBytes(path_).size(), 100u);

  // Needs no new frame: the one given before the failure is still held by the open writer.
  ASSERT_TRUE(YTX_EndWrite());
  YTX_Info info{};
  const Bytes image = ReadFileBytes(path_);
  EXPECT_EQ(ReadBack(image, &info), std::vector<Bytes>{ExpectedFrame(params, pixels)});
  // The end of the last block must be the end of the file, so nothing from the first attempt may
  // remain behind the second.
  const BlockSpan last = Blocks(YtxFile::Parse(image)).back();
  EXPECT_EQ(image.size(), last.offset + last.length);
}

// Each allocation of a frame may fail; the failed frame is not kept, gives
// back what it took, and the next frame still goes in.
TEST_F(WriterTest, AllocationFailuresLeaveTheFrameOut) {
  struct Case {
    const char* name;
    TextureParams params;
    int refuseCall;  // colour: work copy, run table, stream, raw plane; then alpha
    std::string message;
  };
  const TextureParams rgba8 = {YTX_EIGHTBITALPHA, 8, 8, 4, 1};
  const TextureParams rgba1 = {YTX_ONEBITALPHA, 8, 8, 4, 1};
  // Calls are counted within one frame. Colour uses 1 to 4, and 8-bit alpha repeats the same four
  // steps as 5 to 8. 1-bit alpha first takes its bit buffer as call 5, which moves its stream to
  // 8. The sizes in the messages are for 8 x 8 pixels: 192 bytes of colour, 64 of 8-bit alpha and
  // 8 of single bits.
  const Case cases[] = {
      {"colour work copy", rgba8, 1, "YTX rgb frame compression failed (compression type 1)"},
      {"colour run table", rgba8, 2, "YTX rgb frame compression failed (compression type 1)"},
      {"colour stream", rgba8, 3, "YTX rgb frame compression failed (compression type 1)"},
      {"colour raw plane", rgba8, 4, "Memory allocation failed on 192 bytes"},
      {"8-bit alpha work copy", rgba8, 5,
       "YTX 8-bit alpha frame compression failed (compression type 1)"},
      {"8-bit alpha raw plane", rgba8, 8, "Memory allocation failed on 64 bytes"},
      {"1-bit bit buffer", rgba1, 5, "Memory allocation failed on 8 bytes"},
      {"1-bit alpha stream", rgba1, 8,
       "YTX 1-bit alpha frame compression failed (compression type 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Noise makes runs longer than the raw plane, so the raw plane allocations are reached.
    const Bytes noise = MakePixels(8, 8, 4, 2, 1.0);
    YTX_Initialize(TestHeap::Alloc, TestHeap::Free);
    TestHeap::Reset();
    ASSERT_TRUE(YTX_BeginWrite(path_.c_str(), c.params.flags, 8, 8, 4, 1));
    // Restarted after YTX_BeginWrite, so that refuseCall counts from the frame's first allocation
    // whatever beginning needed.
    TestHeap::calls = 0;
    TestHeap::refuseCall = c.refuseCall;
    ExpectYException([&] { YTX_WriteFrame(noise.data()); }, kWriteSource, "YTX_WriteFrame",
                     c.message);
    // The writer is still open here, so zero means the failed frame gave back everything it had
    // taken.
    EXPECT_EQ(TestHeap::outstanding, 0);
    TestHeap::refuseCall = 0;
    // The same pixels are accepted once nothing is refused, without opening the file again.
    ASSERT_TRUE(YTX_WriteFrame(noise.data()));
    ASSERT_TRUE(YTX_EndWrite());
    EXPECT_EQ(TestHeap::outstanding, 0);
    // Takes TestHeap out before reading back, so the reader does not run on the counting
    // allocator.
    YTX_Initialize(nullptr, nullptr);
    YTX_Info info{};
    // Exactly one frame is expected, which shows the failed one left no trace in the file.
    EXPECT_EQ(ReadBack(ReadFileBytes(path_), &info),
              std::vector<Bytes>{ExpectedFrame(c.params, noise)});
  }
}

}  // namespace
}  // namespace ytxtest
