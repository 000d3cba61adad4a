// The plane codecs, linked from the library's objects because they are not
// exported. Expected streams are written out by hand.
#include "ytx_codec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "ytx_internal.h"
#include "ytx_test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Buffers are filled with this value before a call, so a byte that still holds it afterwards was
// not written, and one that lost it where it should not have was.
constexpr uint8_t kPoison = 0xCD;

Bytes Repeat(size_t count, const Bytes& unit) {
  Bytes out;
  for (size_t i = 0; i < count; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// from, from + 1, ... to - 1: no two neighbours equal.
Bytes Range(size_t from, size_t to) {
  Bytes out;
  // Values wrap from 255 to 0, which still leaves neighbours different, and the encoder's runs
  // depend on neighbours only.
  for (size_t i = from; i < to; ++i) out.push_back(static_cast<uint8_t>(i));
  return out;
}

Bytes Counting(size_t count) { return Range(0, count); }

// Encodes one plane of the source: unitSize bytes at the given offset within each stride. The
// length passed on is that of the whole source in bytes, not the number of units.
Bytes Encode(int unitSize, int offset, int stride, const Bytes& source) {
  int32_t length = -1;
  uint8_t* buffer = nullptr;
  EXPECT_TRUE(RleEncode(YTX_COMPRESSION_RLE, unitSize, offset, static_cast<int32_t>(source.size()),
                        stride, source.data(), &length, &buffer));
  // The encoder allocates the stream with the library's allocator and hands it over, so it is
  // copied first and then released with g_ytxFree, not with delete or free.
  Bytes stream(buffer, buffer + length);
  g_ytxFree(buffer);
  return stream;
}

struct EncodeCase {
  const char* name;
  int unitSize;
  Bytes source;
  Bytes stream;
};

// The low seven bits of a control byte hold the number of units minus one. With the high bit set,
// one unit follows and is repeated; with it clear, that many different units follow. A packet
// holds at most 128 units, so 300 equal ones become 128 + 128 + 44, and 44 is written as 0x80 + 43
// = 0xAB. A single unit left over, as with 129, is written as a literal 0x00, not as a run of one.
TEST(RleEncode, ProducesTheDocumentedPackets) {
  const EncodeCase cases[] = {
      {"300 equal RGB units",
       3,
       Repeat(300, {9, 8, 7}),
       {0xFF, 9, 8, 7, 0xFF, 9, 8, 7, 0xAB, 9, 8, 7}},
      {"200 distinct units", 1, Counting(200),
       Concat({{0x7F}, Range(0, 128), {0x47}, Range(128, 200)})},
      {"129 equal units", 1, Repeat(129, {4}), {0xFF, 4, 0x00, 4}},
      {"130 equal units", 1, Repeat(130, {4}), {0xFF, 4, 0x81, 4}},
      {"alternating units", 1, {1, 2, 1, 2}, {0x03, 1, 2, 1, 2}},
      {"runs and a single", 1, {5, 5, 5, 7, 8, 8}, {0x82, 5, 0x00, 7, 0x81, 8}},
      {"one literal group", 1, {1, 2, 3}, {0x02, 1, 2, 3}},
      {"literal group closed by a run",
       3,
       {1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 4, 5},
       {0x00, 1, 1, 1, 0x81, 2, 2, 2, 0x00, 3, 4, 5}},
      {"units equal in part only", 3, {1, 2, 3, 1, 2, 4}, {0x01, 1, 2, 3, 1, 2, 4}},
      {"empty", 1, {}, {}},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Encode(c.unitSize, 0, c.unitSize, c.source), c.stream);
  }
}

TEST(RleEncode, TakesUnitsAtOffsetAndStride) {
  // Alpha of RGBA pixels: 200, 200, 200, 9.
  const Bytes rgba = {1, 2, 3, 200, 4, 5, 6, 200, 7, 8, 9, 200, 1, 1, 1, 9};
  // The first three alphas form a run, 0x80 + 2, and the 9 that is left over becomes a literal of
  // one unit.
  EXPECT_EQ(Encode(1, 3, 4, rgba), (Bytes{0x82, 200, 0x00, 9}));
  // Colour of the same pixels: all different.
  EXPECT_EQ(Encode(3, 0, 4, rgba), (Bytes{0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 1, 1}));
}

TEST(RleEncode, RefusesOtherTypesAndReportsExhaustedMemory) {
  const Bytes source = {1, 1, 1};
  int32_t length = 0;
  uint8_t* buffer = nullptr;
  // The encoder accepts only the RLE type, so the values on either side of it, 0 and 2, are
  // refused.
  EXPECT_FALSE(RleEncode(0, 1, 0, 3, 1, source.data(), &length, &buffer));
  EXPECT_FALSE(RleEncode(2, 1, 0, 3, 1, source.data(), &length, &buffer));

  // Each of the three allocations (work copy, run table, stream) may fail;
  // whatever was obtained before is given back.
  using ytxtest::TestHeap;
  // The library now allocates through a heap that counts what is outstanding and can refuse a
  // chosen call. It is a setting of the whole library, so the last line of the test puts the
  // default back; otherwise later tests would go on using this heap.
  YTX_Initialize(TestHeap::Alloc, TestHeap::Free);
  // The bound is tied to the encoder's number of allocations. With fewer, the last round would
  // succeed and fail the test; a fourth one would go untested until the bound is raised.
  for (int refuse = 1; refuse <= 3; ++refuse) {
    TestHeap::Reset();
    TestHeap::refuseCall = refuse;
    EXPECT_FALSE(RleEncode(YTX_COMPRESSION_RLE, 1, 0, 3, 1, source.data(), &length, &buffer))
        << "allocation " << refuse;
    EXPECT_EQ(TestHeap::outstanding, 0) << "allocation " << refuse;
  }
  TestHeap::Reset();
  // The length is optional: with a null pointer the encoder still succeeds. The buffer it returns
  // is then the only block outstanding, and freeing it brings the count to 0.
  ASSERT_TRUE(RleEncode(YTX_COMPRESSION_RLE, 1, 0, 3, 1, source.data(), nullptr, &buffer));
  g_ytxFree(buffer);
  EXPECT_EQ(TestHeap::outstanding, 0);
  YTX_Initialize(nullptr, nullptr);
}

struct DecodeCase {
  const char* name;
  int type;
  int unitSize;
  int offset;
  int stride;
  Bytes stream;
  int expectedLength;
  bool result;
  Bytes destination;  // after the call, from a buffer filled with kPoison
};

// A packet is checked as a whole before any of it is written. A run of three into two bytes
// therefore writes nothing, while packets before a bad one keep their output: {0x80, 9, 0x02, 1,
// 2} leaves the 9 and stops at the literal that lacks its third byte. Success needs the output
// filled and the stream used up at the same moment.
TEST(RleDecode, DecodesWithinBothBounds) {
  constexpr uint8_t P = kPoison;
  const DecodeCase cases[] = {
      {"repeat fills exactly", 1, 1, 0, 1, {0x82, 5}, 3, true, {5, 5, 5}},
      {"stream ends short of the output", 1, 1, 0, 1, {0x82, 5}, 4, false, {5, 5, 5, P}},
      {"packet longer than the output", 1, 1, 0, 1, {0x82, 5}, 2, false, {P, P}},
      {"type 0 is not a stream", 0, 1, 0, 1, {0x82, 5}, 3, false, {P, P, P}},
      {"type 2 is unknown", 2, 1, 0, 1, {0x82, 5}, 3, false, {P, P, P}},
      {"control 0x80 is one unit", 1, 1, 0, 1, {0x80, 6, 0x80, 7}, 2, true, {6, 7}},
      {"literal", 1, 1, 0, 1, {0x02, 1, 2, 3}, 3, true, {1, 2, 3}},
      {"literal cut short", 1, 1, 0, 1, {0x80, 9, 0x02, 1, 2}, 4, false, {9, P, P, P}},
      {"repeat unit cut short", 1, 3, 0, 3, {0x81, 1, 2}, 6, false, {P, P, P, P, P, P}},
      {"empty stream, empty output", 1, 1, 0, 1, {}, 0, true, {}},
      {"RGB into RGBA",
       1,
       3,
       0,
       4,
       {0x81, 1, 2, 3, 0x00, 4, 5, 6},
       12,
       true,
       {1, 2, 3, P, 1, 2, 3, P, 4, 5, 6, P}},
      {"alpha into RGBA",
       1,
       1,
       3,
       4,
       {0x01, 10, 20, 0x81, 30},
       16,
       true,
       {P, P, P, 10, P, P, P, 20, P, P, P, 30, P, P, P, 30}},
      {"alpha past the RGBA frame",
       1,
       1,
       3,
       4,
       {0x81, 10, 0x81, 20},
       12,
       false,
       {P, P, P, 10, P, P, P, 10, P, P, P, P}},
      {"luminance into LA", 1, 1, 0, 2, {0x82, 8}, 6, true, {8, P, 8, P, 8, P}},
      {"unit of 2", 1, 2, 0, 2, {0x81, 1, 2, 0x00, 3, 4}, 6, true, {1, 2, 1, 2, 3, 4}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The buffer is exactly as large as the expected result, and bytes that a stride skips have to
    // keep the poison, as do those after a failure.
    Bytes destination(c.destination.size(), kPoison);
    EXPECT_EQ(RleDecode(c.type, c.unitSize, c.offset, static_cast<int32_t>(c.stream.size()),
                        c.stride, c.stream.data(), c.expectedLength, destination.data()),
              c.result);
    EXPECT_EQ(destination, c.destination);
    // RleStreamCovers answers the same question without producing output, so the two must agree on
    // each stream. It counts units instead of bytes, which is why the length is divided by the
    // stride: 16 bytes of RGBA are 4 units.
    if (c.type == YTX_COMPRESSION_RLE && c.expectedLength % c.stride == 0) {
      EXPECT_EQ(RleStreamCovers(c.stream.data(), static_cast<int32_t>(c.stream.size()), c.unitSize,
                                c.expectedLength / c.stride),
                c.result);
    }
  }
}

// Encode then decode over the unit sizes and strides the reader and writer
// use, on data with long runs, short runs and noise, so every packet kind and
// every fast path meets every other.
TEST(RleCodec, RoundTripsEveryLayout) {
  struct Layout {
    int unit, offset, stride;
  };
  const Layout layouts[] = {{1, 0, 1}, {3, 0, 3}, {1, 0, 2}, {1, 1, 2},
                            {3, 0, 4}, {1, 3, 4}, {2, 0, 2}, {2, 1, 3}};
  // A fixed seed keeps the data the same from run to run, so a failure can be repeated.
  srand(11);
  for (const Layout& layout : layouts) {
    // The counts 127, 128 and 129 surround the 128 units that fit in one packet, where an
    // off-by-one in splitting would show.
    for (int pixels : {1, 2, 127, 128, 129, 1000}) {
      SCOPED_TRACE(testing::Message() << "unit " << layout.unit << " stride " << layout.stride
                                      << " pixels " << pixels);
      Bytes source(static_cast<size_t>(pixels) * layout.stride);
      // The data changes character every 37 pixels. One block in three is noise from only four
      // values, which also yields short runs, and the others hold i / 300, which stays equal for
      // 300 bytes at a time.
      for (size_t i = 0; i < source.size(); ++i)
        source[i] =
            static_cast<uint8_t>((i / (layout.stride * 37)) % 3 == 0 ? rand() % 4 : i / 300);
      const Bytes stream = Encode(layout.unit, layout.offset, layout.stride, source);

      Bytes decoded(source.size(), kPoison);
      ASSERT_TRUE(RleDecode(YTX_COMPRESSION_RLE, layout.unit, layout.offset,
                            static_cast<int32_t>(stream.size()), layout.stride, stream.data(),
                            static_cast<int32_t>(decoded.size()), decoded.data()));
      for (size_t i = 0; i < decoded.size(); ++i) {
        const size_t inPixel = i % layout.stride;
        const bool inUnit = inPixel >= static_cast<size_t>(layout.offset) &&
                            inPixel < static_cast<size_t>(layout.offset + layout.unit);
        // Bytes outside the unit must keep the poison. The colour and alpha planes of one frame
        // are decoded into the same buffer in turn, so either call would destroy the other's work
        // if it wrote into the gaps.
        ASSERT_EQ(decoded[i], inUnit ? source[i] : kPoison) << "byte " << i;
      }
    }
  }
}

// The offset applies to the source only, and the components land at the start of each destination
// pixel. {1, 3, 4, 1} thus collects the alphas of RGBA pixels into a dense plane: destination[i] =
// source[i * 4 + 3].
TEST(CopyComponents, MovesOnlyTheNamedBytes) {
  struct Case {
    int ncomp, sourceOffset, sourceStride, destinationStride;
  };
  // Every combination the reader and the writer use, plus an unusual one.
  const Case cases[] = {{1, 0, 1, 1}, {3, 0, 3, 3}, {3, 0, 3, 4}, {1, 0, 1, 4}, {1, 0, 1, 2},
                        {1, 0, 2, 2}, {3, 0, 4, 3}, {1, 3, 4, 1}, {1, 1, 2, 1}, {2, 1, 5, 3}};
  for (const Case& c : cases) {
    // Zero pixels is a valid count and must leave the destination as it is.
    for (int pixels : {0, 1, 7, 100}) {
      SCOPED_TRACE(testing::Message()
                   << c.ncomp << " from " << c.sourceOffset << "/" << c.sourceStride
                   << " to stride " << c.destinationStride << ", " << pixels << " pixels");
      Bytes source = Counting(static_cast<size_t>(pixels) * c.sourceStride);
      Bytes destination(static_cast<size_t>(pixels) * c.destinationStride, kPoison);
      CopyComponents(destination.data(), source.data(), c.ncomp, c.sourceOffset,
                     static_cast<int32_t>(source.size()), c.sourceStride, c.destinationStride);
      // The expected buffer starts as poison too, so the comparison covers the bytes between the
      // copied components as well as the components.
      Bytes expected(destination.size(), kPoison);
      for (int i = 0; i < pixels; ++i)
        for (int k = 0; k < c.ncomp; ++k)
          expected[i * c.destinationStride + k] = source[i * c.sourceStride + c.sourceOffset + k];
      EXPECT_EQ(destination, expected);
    }
  }
}

TEST(AlphaBits, PackLeastSignificantBitFirstFromThreshold128) {
  const Bytes alpha = {255, 0, 0, 0, 0, 0, 0, 0, 200};
  Bytes packed(2, kPoison);
  // Nine alphas need two bytes, and the return value is that number. The first alpha goes to bit 0
  // of byte 0 and the ninth to bit 0 of byte 1. The buffer was full of poison, so the result also
  // shows that the bytes are set as a whole and not merged with what they held.
  EXPECT_EQ(PackAlphaBits(packed.data(), alpha.data(), 0, 9, 1), 2);
  EXPECT_EQ(packed, (Bytes{0x01, 0x01}));

  // 3 x 3 pixels, all opaque: the unused high bits of byte 2 stay clear.
  const Bytes opaque(9, 255);
  EXPECT_EQ(PackAlphaBits(packed.data(), opaque.data(), 0, 9, 1), 2);
  EXPECT_EQ(packed, (Bytes{0xFF, 0x01}));

  // Threshold, read at offset and stride as from LA pixels.
  const Bytes la = {0, 127, 0, 128, 0, 0, 0, 255};
  Bytes one(1, kPoison);
  // The alphas at the odd positions are 127, 128, 0 and 255. Only 128 and 255 reach the threshold,
  // so bits 1 and 3 are set.
  EXPECT_EQ(PackAlphaBits(one.data(), la.data(), 1, 8, 2), 1);
  EXPECT_EQ(one[0], 0b1010);
}

TEST(AlphaBits, UnpackWritesOnlyAlphaBytes) {
  const Bytes bits = {0x01, 0x01};
  Bytes rgba(9 * 4, kPoison);
  // The length counts the bytes of the destination, 9 pixels of 4, not the packed bits. The 3 is
  // the position of alpha within a pixel.
  UnpackAlphaBits(rgba.data(), bits.data(), 3, 36, 4);
  for (size_t i = 0; i < rgba.size(); ++i) {
    const size_t pixel = i / 4;
    // A set bit becomes 255 and a clear one 0, so clear bits are written as well. The colour bytes
    // must stay untouched, which allows unpacking into a frame whose colour is already in place.
    const uint8_t expected = i % 4 != 3 ? kPoison : (pixel == 0 || pixel == 8 ? 255 : 0);
    ASSERT_EQ(rgba[i], expected) << "byte " << i;
  }
}

TEST(InterleaveRgbAlpha, BuildsWholePixelsForEveryTailLength) {
  for (int pixels = 0; pixels <= 21; ++pixels) {
    SCOPED_TRACE(testing::Message() << pixels << " pixels");
    const Bytes rgb = Range(0, static_cast<size_t>(pixels) * 3);
    // Colours stay below 63 and alphas start at 200, so the two ranges do not meet and a byte
    // taken from the wrong plane is noticed.
    const Bytes alpha = Range(200, 200 + static_cast<size_t>(pixels));
    // The 4 extra bytes must still be poison afterwards. They catch a version that handles several
    // pixels at once and writes one pixel too many at the end.
    Bytes rgba(static_cast<size_t>(pixels) * 4 + 4, kPoison);
    InterleaveRgbAlpha(rgba.data(), rgb.data(), alpha.data(), pixels);
    Bytes expected(rgba.size(), kPoison);
    for (int i = 0; i < pixels; ++i) {
      for (int c = 0; c < 3; ++c) expected[i * 4 + c] = rgb[i * 3 + c];
      expected[i * 4 + 3] = alpha[i];
    }
    EXPECT_EQ(rgba, expected);
  }
}

// Decoding the colour and alpha streams of an RGBA frame together gives what
// decoding them one after the other gives, whichever packets line up.
TEST(RleDecodeRgba, MatchesPlaneByPlaneDecoding) {
  srand(5);
  for (int pixels : {1, 3, 4, 5, 17, 129, 700}) {
    SCOPED_TRACE(testing::Message() << pixels << " pixels");
    Bytes rgba(static_cast<size_t>(pixels) * 4);
    // The colour changes between plain and noisy every 6 pixels and the alpha takes a new value
    // every 10, so the packets of the two streams start and end at different pixels.
    for (size_t i = 0; i < rgba.size(); ++i)
      rgba[i] = static_cast<uint8_t>(i % 4 == 3 ? (i / 40) % 3 * 50 : ((i / 24) % 2 ? rand() : 9));
    const Bytes colour = Encode(3, 0, 4, rgba);
    const Bytes alpha = Encode(1, 3, 4, rgba);
    ASSERT_TRUE(RleStreamCovers(colour.data(), static_cast<int32_t>(colour.size()), 3, pixels));
    ASSERT_TRUE(RleStreamCovers(alpha.data(), static_cast<int32_t>(alpha.size()), 1, pixels));
    Bytes together(rgba.size() + 4, kPoison);
    ASSERT_TRUE(RleDecodeRgba(colour.data(), static_cast<int32_t>(colour.size()), alpha.data(),
                              static_cast<int32_t>(alpha.size()), pixels, together.data()));
    Bytes separately(rgba.size() + 4, kPoison);
    const int32_t frameLength = static_cast<int32_t>(rgba.size());
    // The colour goes in first and leaves the alpha bytes as poison; the second call fills just
    // those. Either plane may come first, because neither call touches the other's bytes.
    ASSERT_TRUE(RleDecode(1, 3, 0, static_cast<int32_t>(colour.size()), 4, colour.data(),
                          frameLength, separately.data()));
    ASSERT_TRUE(RleDecode(1, 1, 3, static_cast<int32_t>(alpha.size()), 4, alpha.data(), frameLength,
                          separately.data()));
    // This comparison includes the 4 spare bytes, so it also fails if the combined decoder writes
    // past the frame.
    EXPECT_EQ(together, separately);
    EXPECT_EQ(Bytes(together.begin(), together.begin() + frameLength), rgba);

    // A stream one byte short, or one pixel too short or too long, fails.
    const int32_t colourLength = static_cast<int32_t>(colour.size());
    const int32_t alphaLength = static_cast<int32_t>(alpha.size());
    // Without its last byte, the final packet lacks part of a unit. The failing calls reuse the
    // buffer, and its contents no longer matter from here on.
    EXPECT_FALSE(RleDecodeRgba(colour.data(), colourLength - 1, alpha.data(), alphaLength, pixels,
                               together.data()));
    EXPECT_FALSE(RleDecodeRgba(colour.data(), colourLength, alpha.data(), alphaLength - 1, pixels,
                               together.data()));
    // Both streams end one pixel early here. The 4 spare bytes are exactly the room for that extra
    // pixel.
    EXPECT_FALSE(RleDecodeRgba(colour.data(), colourLength, alpha.data(), alphaLength, pixels + 1,
                               together.data()));
    // A single pixel is left out because one fewer would ask for an empty frame, which is a
    // different case from a stream that is too long.
    if (pixels > 1) {
      EXPECT_FALSE(RleDecodeRgba(colour.data(), colourLength, alpha.data(), alphaLength, pixels - 1,
                                 together.data()));
    }
  }
}

}  // namespace
