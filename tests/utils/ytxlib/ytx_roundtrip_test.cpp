// Every pixel layout written by the writer and read back by every form of
// the reader, with run-length and uncompressed planes, one and several frames.
#include <gtest/gtest.h>

#include "ytx_test_util.h"

namespace ytxtest {
namespace {

// Sends generated pixels through the ytxlib writer and then through the four reader forms,
// comparing each decoded frame with what ExpectedFrame derives from the source. RoundTripTest runs
// once per row of kLayouts: SetUp builds three frames of different character, each test turns them
// into a file image, and ExpectReadsBack checks the record and the frames. The order of the frames
// matters, because one test expects particular compression for the second and third. A separate
// test overlaps a plain and an Ex read to show that their state is kept apart.
struct Layout {
  const char* name;
  int flags;
  int bytes;
};

// The bytes column is the pixel size given to the writer, which can differ from the size read
// back: LumAlphaFromL goes in as one byte a pixel and is recorded as two. Names become test name
// suffixes, so GoogleTest needs them unique and free of spaces or punctuation.
const Layout kLayouts[] = {
    {"L", 0, 1},
    {"LumAlphaFromL", YTX_LUMINANCEALPHA, 1},
    {"LumAlphaFromBytes2", YTX_LUMINANCEALPHA, 2},
    {"LA8", YTX_EIGHTBITALPHA, 2},
    {"LA1", YTX_ONEBITALPHA, 2},
    {"RGB", YTX_CLAMP, 3},
    {"RGBA8", YTX_EIGHTBITALPHA, 4},
    {"RGBA1", YTX_ONEBITALPHA, 4},
    {"RGBABothAlphaFlags", YTX_ONEBITALPHA | YTX_EIGHTBITALPHA | YTX_NORMALMAP, 4},
};

// Odd sizes, so rows and the 1-bit plane do not line up with anything.
constexpr int kWidth = 33;
// 33 x 17 is 561 pixels, one more than 70 full bytes of single bits, so a 1-bit plane ends in a
// partly used byte.
constexpr int kHeight = 17;

class RoundTripTest : public testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    YTX_Initialize(nullptr, nullptr);
    YTX_EnableExceptions(true);
    // Must be set before the frames are made, because the source pixel size is computed from it.
    params_ = TextureParams{GetParam().flags, kWidth, kHeight, GetParam().bytes, 24.0f};
    const int pixelSize = params_.SourcePixelSize();
    // Mixed content, pure noise (stored uncompressed), one flat colour (run-length).
    frames_ = {MakePixels(kWidth, kHeight, pixelSize, 1),
               MakePixels(kWidth, kHeight, pixelSize, 2, 1.0),
               Bytes(static_cast<size_t>(kWidth) * kHeight * pixelSize, 77)};
  }

  // Reads `image` through `kind` and compares every frame and the record.
  void ExpectReadsBack(const Bytes& image, const std::vector<Bytes>& sources,
                       ReaderForm::Kind kind) {
    SCOPED_TRACE(KindName(kind));
    // Copied before the read so that the final comparison can tell whether decoding changed its
    // input.
    const Bytes untouched = image;
    ReaderForm reader(kind);
    YTX_Info info{};
    ASSERT_TRUE(reader.Begin(image.data(), image.size(), &info));
    EXPECT_EQ(info.width, kWidth);
    EXPECT_EQ(info.height, kHeight);
    // Compared with the decoded size, not with params_.bytes, because the two differ when
    // luminance alone is expanded to luminance-alpha.
    EXPECT_EQ(info.bytes, params_.DecodedPixelSize());
    EXPECT_EQ(info.flags, params_.flags);
    EXPECT_EQ(info.frameRate, 24.0f);
    ASSERT_EQ(info.frameCount, sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
      // The 0xCD fill makes a byte the reader leaves unwritten show up as a mismatch, unless 0xCD
      // happens to be the expected value.
      Bytes pixels(static_cast<size_t>(kWidth) * kHeight * info.bytes, 0xCD);
      // A fatal failure leaves this helper before End is called; the ReaderForm destructor then
      // closes the read, so the next form starts clean.
      ASSERT_TRUE(reader.Read(pixels.data()));
      ASSERT_EQ(pixels, ExpectedFrame(params_, sources[i])) << "frame " << i;
    }
    reader.End();
    EXPECT_EQ(image, untouched) << "the reader wrote into the image";
  }

  void ExpectEveryFormReadsBack(const Bytes& image, const std::vector<Bytes>& sources) {
    for (ReaderForm::Kind kind :
         {ReaderForm::kPlain, ReaderForm::kEx, ReaderForm::kSized, ReaderForm::kSizedEx})
      ExpectReadsBack(image, sources, kind);
  }

  TextureParams params_;
  std::vector<Bytes> frames_;
};

TEST_P(RoundTripTest, OneFrame) {
  ExpectEveryFormReadsBack(WriteTexture(params_, {frames_[0]}), {frames_[0]});
}

TEST_P(RoundTripTest, SeveralFramesWithBothPlaneTypes) {
  const Bytes image = WriteTexture(params_, frames_);
  const YtxFile file = YtxFile::Parse(image);
  // Noise has too few repeats for runs to be shorter, so the writer keeps it raw, while the flat
  // frame shrinks to runs. Without these checks a change in the test content could quietly leave
  // one plane type untested.
  EXPECT_EQ(file.frames[1].record.rgbCompression, YTX_COMPRESSION_NONE);
  EXPECT_EQ(file.frames[2].record.rgbCompression, YTX_COMPRESSION_RLE);
  // Layouts that store no alpha plane leave this empty, and their alpha fields are not compared.
  if (!file.frames[1].alpha.empty()) {
    EXPECT_EQ(file.frames[1].record.alphaCompression, YTX_COMPRESSION_NONE);
    EXPECT_EQ(file.frames[2].record.alphaCompression, YTX_COMPRESSION_RLE);
  }
  ExpectEveryFormReadsBack(image, frames_);
}

TEST_P(RoundTripTest, EveryPlaneStoredUncompressed) {
  YtxFile file = YtxFile::Parse(WriteTexture(params_, frames_));
  // The writer itself picks runs for the flat frame, so raw planes for it have to be put in
  // afterwards. Pixels must come back the same whichever way they are stored.
  for (size_t i = 0; i < frames_.size(); ++i) file.StoreUncompressed(i, params_, frames_[i]);
  ExpectEveryFormReadsBack(file.Serialize(), frames_);
}

// Nine layouts times three tests gives 27 cases.
INSTANTIATE_TEST_SUITE_P(AllLayouts, RoundTripTest, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<Layout>& info) {
                           return info.param.name;
                         });

// A plain read and an Ex read of two different files, call by call, give
// what two separate reads give.
TEST(InterleavedReads, PlainAndExDoNotShareState) {
  YTX_EnableExceptions(true);
  // The two textures differ in size, pixel size and kind of alpha, so a value leaking from one
  // read into the other would spoil the result.
  const TextureParams rgba = {YTX_EIGHTBITALPHA, 20, 9, 4, 1};
  const TextureParams la = {YTX_ONEBITALPHA, 7, 11, 2, 1};
  std::vector<Bytes> rgbaFrames, laFrames;
  for (uint32_t seed = 0; seed < 3; ++seed) {
    rgbaFrames.push_back(MakePixels(20, 9, 4, seed, 0.5));
    laFrames.push_back(MakePixels(7, 11, 2, seed + 10, 0.5));
  }
  const Bytes rgbaImage = WriteTexture(rgba, rgbaFrames);
  const Bytes laImage = WriteTexture(la, laFrames);

  // The plain form passes no state to the library, while the Ex form carries the one it got from
  // YTX_InitializeEx.
  ReaderForm plain(ReaderForm::kPlain);
  ReaderForm ex(ReaderForm::kEx);
  YTX_Info rgbaInfo{}, laInfo{};
  ASSERT_TRUE(plain.Begin(rgbaImage.data(), rgbaImage.size(), &rgbaInfo));
  ASSERT_TRUE(ex.Begin(laImage.data(), laImage.size(), &laInfo));
  for (size_t i = 0; i < 3; ++i) {
    Bytes rgbaPixels(20 * 9 * 4), laPixels(7 * 11 * 2);
    // Ex reads first here although plain began first, so neither call directly follows its own
    // Begin.
    ASSERT_TRUE(ex.Read(laPixels.data()));
    ASSERT_TRUE(plain.Read(rgbaPixels.data()));
    EXPECT_EQ(rgbaPixels, ExpectedFrame(rgba, rgbaFrames[i]));
    EXPECT_EQ(laPixels, ExpectedFrame(la, laFrames[i]));
  }
  plain.End();
  ex.End();
  EXPECT_EQ(rgbaInfo.bytes, 4);
  EXPECT_EQ(laInfo.bytes, 2);
}

}  // namespace
}  // namespace ytxtest
