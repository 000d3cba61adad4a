#include "ytx_codec.h"

#include <cstring>

#include "ytx_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

namespace {

// ---- Vector kernels for RGBA frames ----------------------------------------
// Colour components into 4-byte pixels and alpha bytes into every fourth
// byte are the hot loops of an RGBA frame, and compilers leave them scalar.
// These kernels read and write whole 16-byte blocks of the destination and
// put the bytes between the units back unchanged; each stops early enough
// that no block reaches past the last unit it may write. They return the
// number of units done; the caller finishes the rest.

#if defined(__SSE2__)

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

// Writes `pixels` (4 pixels of 4 bytes) over the block at `destination`,
// keeping the bytes that `keep` selects.
inline void MergeBlock(uint8_t* destination, __m128i pixels, __m128i keep) {
  __m128i* block = reinterpret_cast<__m128i*>(destination);
  const __m128i old = _mm_loadu_si128(block);
  _mm_storeu_si128(block, _mm_or_si128(pixels, _mm_and_si128(old, keep)));
}

// 3-byte units to a stride of 4. The 16-byte loads take 12 bytes of source
// plus 4 more, hence the two spare units at the end.
__attribute__((target("ssse3"))) int32_t SpreadRgbSsse3(uint8_t* destination, const uint8_t* source,
                                                        int32_t count) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int32_t i = 0;
  for (; i + 6 <= count; i += 4) {
    const __m128i rgb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 3 * i));
    MergeBlock(destination + 4 * i, _mm_shuffle_epi8(rgb, spread), keep);
  }
  return i;
}

int32_t SpreadRgb(uint8_t* destination, const uint8_t* source, int32_t count) {
  return HasSsse3() ? SpreadRgbSsse3(destination, source, count) : 0;
}

// Whole RGBA pixels from both planes: nothing of the destination is read.
__attribute__((target("ssse3"))) int32_t InterleaveSsse3(uint8_t* destination, const uint8_t* rgb,
                                                         const uint8_t* alpha, int32_t count) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i alphaTop =
      _mm_setr_epi8(-1, -1, -1, 0, -1, -1, -1, 1, -1, -1, -1, 2, -1, -1, -1, 3);
  int32_t i = 0;
  for (; i + 6 <= count; i += 4) {
    const __m128i colour = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 3 * i));
    int32_t fourAlphas;
    memcpy(&fourAlphas, alpha + i, 4);
    const __m128i alphas = _mm_cvtsi32_si128(fourAlphas);
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(destination + 4 * i),
        _mm_or_si128(_mm_shuffle_epi8(colour, spread), _mm_shuffle_epi8(alphas, alphaTop)));
  }
  return i;
}

int32_t Interleave(uint8_t* destination, const uint8_t* rgb, const uint8_t* alpha, int32_t count) {
  return HasSsse3() ? InterleaveSsse3(destination, rgb, alpha, count) : 0;
}

// 1-byte units to a stride of 4; the unit is the first byte of each block's
// 4-byte groups.
int32_t SpreadBytes(uint8_t* destination, const uint8_t* source, int32_t count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFFFFFF00u));
  int32_t i = 0;
  for (; i + 17 <= count; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    const __m128i low = _mm_unpacklo_epi8(bytes, zero);
    const __m128i high = _mm_unpackhi_epi8(bytes, zero);
    uint8_t* out = destination + 4 * i;
    MergeBlock(out, _mm_unpacklo_epi16(low, zero), keep);
    MergeBlock(out + 16, _mm_unpackhi_epi16(low, zero), keep);
    MergeBlock(out + 32, _mm_unpacklo_epi16(high, zero), keep);
    MergeBlock(out + 48, _mm_unpackhi_epi16(high, zero), keep);
  }
  return i;
}

// One unit of 1 or 3 bytes repeated `count` times at a stride of 4, in
// blocks of up to 4 pixels while a whole block fits before `end`. A last
// block of fewer pixels keeps the pixels after them as they were.
template <int Unit>
int32_t RepeatAtStride4(uint8_t* destination, const uint8_t* unit, int32_t count,
                        const uint8_t* end) {
  static_assert(Unit == 1 || Unit == 3, "units of 1 or 3 bytes");
  constexpr uint32_t kGap = Unit == 3 ? 0xFF000000u : 0xFFFFFF00u;
  // keep[n]: what a block that writes n pixels leaves alone.
  alignas(16) static const uint32_t keep[5][4] = {{},
                                                  {kGap, ~0u, ~0u, ~0u},
                                                  {kGap, kGap, ~0u, ~0u},
                                                  {kGap, kGap, kGap, ~0u},
                                                  {kGap, kGap, kGap, kGap}};
  uint32_t pixel = unit[0];
  if (Unit == 3)
    pixel |= static_cast<uint32_t>(unit[1]) << 8 | static_cast<uint32_t>(unit[2]) << 16;
  const __m128i pattern = _mm_set1_epi32(static_cast<int>(pixel));
  int32_t i = 0;
  while (i < count && end - (destination + 4 * i) >= 16) {
    const int32_t n = count - i < 4 ? count - i : 4;
    const __m128i kept = _mm_load_si128(reinterpret_cast<const __m128i*>(keep[n]));
    MergeBlock(destination + 4 * i, _mm_andnot_si128(kept, pattern), kept);
    i += n;
  }
  return i;
}

// `count` copies of one whole pixel.
int32_t FillPixels(uint8_t* destination, uint32_t pixel, int32_t count) {
  const __m128i pattern = _mm_set1_epi32(static_cast<int>(pixel));
  int32_t i = 0;
  for (; i + 4 <= count; i += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * i), pattern);
  return i;
}

// One colour under `count` alpha bytes.
int32_t ColourUnderAlphas(uint8_t* destination, uint32_t rgb, const uint8_t* alpha, int32_t count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i colour = _mm_set1_epi32(static_cast<int>(rgb));
  int32_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + i));
    const __m128i low = _mm_unpacklo_epi8(zero, bytes);  // alpha in the high byte of 16 bits
    const __m128i high = _mm_unpackhi_epi8(zero, bytes);
    __m128i* out = reinterpret_cast<__m128i*>(destination + 4 * i);
    _mm_storeu_si128(out, _mm_or_si128(colour, _mm_unpacklo_epi16(zero, low)));
    _mm_storeu_si128(out + 1, _mm_or_si128(colour, _mm_unpackhi_epi16(zero, low)));
    _mm_storeu_si128(out + 2, _mm_or_si128(colour, _mm_unpacklo_epi16(zero, high)));
    _mm_storeu_si128(out + 3, _mm_or_si128(colour, _mm_unpackhi_epi16(zero, high)));
  }
  return i;
}

#else

int32_t SpreadRgb(uint8_t*, const uint8_t*, int32_t) { return 0; }
int32_t Interleave(uint8_t*, const uint8_t*, const uint8_t*, int32_t) { return 0; }
int32_t FillPixels(uint8_t*, uint32_t, int32_t) { return 0; }
int32_t ColourUnderAlphas(uint8_t*, uint32_t, const uint8_t*, int32_t) { return 0; }
int32_t SpreadBytes(uint8_t*, const uint8_t*, int32_t) { return 0; }
template <int Unit>
int32_t RepeatAtStride4(uint8_t*, const uint8_t*, int32_t, const uint8_t*) {
  return 0;
}

#endif

// ---- Strided unit copies -------------------------------------------------
// The unit size and strides are template arguments wherever a caller uses a
// fixed combination, so the inner loop has constant offsets the compiler can
// unroll; a runtime loop serves every other combination.

template <int Unit, int SourceStride, int DestinationStride>
void CopyUnitsFixed(uint8_t* destination, const uint8_t* source, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    for (int k = 0; k < Unit; ++k) destination[k] = source[k];
    source += SourceStride;
    destination += DestinationStride;
  }
}

void CopyUnitsAnyStride(uint8_t* destination, const uint8_t* source, int32_t unit, int32_t count,
                        int32_t sourceStride, int32_t destinationStride) {
  for (int32_t i = 0; i < count; ++i) {
    memcpy(destination, source, static_cast<size_t>(unit));
    source += sourceStride;
    destination += destinationStride;
  }
}

void CopyUnits(uint8_t* destination, const uint8_t* source, int32_t unit, int32_t count,
               int32_t sourceStride, int32_t destinationStride) {
  if (count <= 0) return;
  if (sourceStride == unit && destinationStride == unit) {
    memcpy(destination, source, static_cast<size_t>(count) * static_cast<size_t>(unit));
    return;
  }
#define YTX_FIXED_COPY(u, s, d)                                         \
  if (unit == (u) && sourceStride == (s) && destinationStride == (d)) { \
    CopyUnitsFixed<u, s, d>(destination, source, count);                \
    return;                                                             \
  }
  if (unit == 3 && sourceStride == 3 && destinationStride == 4) {
    const int32_t done = SpreadRgb(destination, source, count);
    CopyUnitsFixed<3, 3, 4>(destination + 4 * done, source + 3 * done, count - done);
    return;
  }
  if (unit == 1 && sourceStride == 1 && destinationStride == 4) {
    const int32_t done = SpreadBytes(destination, source, count);
    CopyUnitsFixed<1, 1, 4>(destination + 4 * done, source + done, count - done);
    return;
  }
  // Reader: planes into frames; writer: components out of source pixels.
  YTX_FIXED_COPY(1, 1, 2)
  YTX_FIXED_COPY(1, 2, 2)
  YTX_FIXED_COPY(3, 4, 3)
  YTX_FIXED_COPY(1, 4, 1)
  YTX_FIXED_COPY(1, 2, 1)
#undef YTX_FIXED_COPY
  CopyUnitsAnyStride(destination, source, unit, count, sourceStride, destinationStride);
}

// ---- Run-length decoding --------------------------------------------------

// Unit or Stride 0: that size is only known at run time and comes from the
// arguments; otherwise the template argument fixes it, so the per-packet
// work of the common frame layouts compiles to straight-line code.

// Repeats one unit `count` times, `stride` apart.
template <int Unit, int Stride>
void RepeatUnit(uint8_t* out, const uint8_t* unitBytes, int32_t unit, int32_t count, int32_t stride,
                const uint8_t* end) {
  if constexpr (Unit == 1 && Stride == 1) {
    memset(out, unitBytes[0], static_cast<size_t>(count));
    return;
  }
  if constexpr ((Unit == 1 || Unit == 3) && Stride == 4) {
    const int32_t done = RepeatAtStride4<Unit>(out, unitBytes, count, end);
    out += 4 * done;
    count -= done;
  }
  if constexpr (Unit > 0 && Stride > 0) {
    uint8_t pattern[Unit];
    memcpy(pattern, unitBytes, Unit);
    for (int32_t i = 0; i < count; ++i) memcpy(out + i * Stride, pattern, Unit);
  } else {
    for (int32_t i = 0; i < count; ++i)
      memcpy(out + static_cast<int64_t>(i) * stride, unitBytes, static_cast<size_t>(unit));
  }
}

// `end` is one past the last byte a unit may occupy.
template <int Unit, int Stride>
bool DecodeRuns(const uint8_t* in, int32_t inLength, uint8_t* out, int32_t unitSize,
                int32_t strideSize, int32_t expectedLength, const uint8_t* end) {
  const int32_t unit = Unit > 0 ? Unit : unitSize;
  const int32_t stride = Stride > 0 ? Stride : strideSize;
  int32_t inPos = 0;
  int32_t outPos = 0;
  while (inPos < inLength) {
    const uint8_t control = in[inPos];
    const int32_t count = (control & 0x7F) + 1;
    const int32_t dataAvailable = inLength - inPos - 1;
    // Both checks come before any byte of the packet is written.
    if (static_cast<int64_t>(count) * stride > expectedLength - outPos) return false;
    const uint8_t* data = in + inPos + 1;
    uint8_t* target = out + outPos;
    if (control & 0x80) {
      if (unit > dataAvailable) return false;
      RepeatUnit<Unit, Stride>(target, data, unit, count, stride, end);
      inPos += 1 + unit;
    } else {
      const int32_t dataLength = count * unit;
      if (dataLength > dataAvailable) return false;
      if constexpr (Unit > 0 && Unit == Stride)
        memcpy(target, data, static_cast<size_t>(dataLength));
      else
        CopyUnits(target, data, unit, count, unit, stride);
      inPos += 1 + dataLength;
    }
    outPos += count * stride;
  }
  return outPos == expectedLength;
}

// ---- Run-length encoding --------------------------------------------------

struct Run {
  int32_t first;   // index of the run's first unit
  uint8_t length;  // 1 to 128 units
};

static_assert(YTX_MAX_WRITE_PIXELS == INT32_MAX / sizeof(Run),
              "the public frame limit is what one run table allocation holds");

constexpr int32_t kMaxPacketUnits = 128;

template <int Unit>
bool SameUnit(const uint8_t* a, const uint8_t* b, int32_t unitSize) {
  if constexpr (Unit > 0) return memcmp(a, b, Unit) == 0;
  return memcmp(a, b, static_cast<size_t>(unitSize)) == 0;
}

// Splits the units into runs of equal neighbours, at most 128 long. Returns
// the number of runs.
template <int Unit>
int32_t FindRuns(const uint8_t* units, int32_t count, int32_t unitSize, int32_t stride, Run* runs) {
  int32_t runCount = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* unit = units + static_cast<int64_t>(i) * stride;
    Run* current = runCount > 0 ? &runs[runCount - 1] : nullptr;
    if (current && current->length < kMaxPacketUnits &&
        SameUnit<Unit>(unit, unit - stride, unitSize)) {
      ++current->length;
    } else {
      runs[runCount++] = Run{i, 1};
    }
  }
  return runCount;
}

// Walks the runs as packets: single units gather into literal groups of up to
// 128, longer runs become repeat packets. With `out` null it only measures.
int64_t EmitPackets(const Run* runs, int32_t runCount, const uint8_t* units, int32_t unitSize,
                    int32_t stride, uint8_t* out) {
  int64_t size = 0;
  int64_t groupHeader = -1;  // position of the open literal group's control byte
  int32_t groupUnits = 0;
  for (int32_t r = 0; r < runCount; ++r) {
    const uint8_t* unit = units + static_cast<int64_t>(runs[r].first) * stride;
    if (runs[r].length == 1) {
      if (groupHeader < 0 || groupUnits == kMaxPacketUnits) {
        if (out && groupHeader >= 0) out[groupHeader] = static_cast<uint8_t>(groupUnits - 1);
        groupHeader = size++;
        groupUnits = 0;
      }
      if (out) memcpy(out + size, unit, static_cast<size_t>(unitSize));
      size += unitSize;
      ++groupUnits;
    } else {
      if (groupHeader >= 0) {
        if (out) out[groupHeader] = static_cast<uint8_t>(groupUnits - 1);
        groupHeader = -1;
        groupUnits = 0;
      }
      if (out) {
        out[size] = static_cast<uint8_t>(0x80 + (runs[r].length - 1));
        memcpy(out + size + 1, unit, static_cast<size_t>(unitSize));
      }
      size += 1 + unitSize;
    }
  }
  if (out && groupHeader >= 0) out[groupHeader] = static_cast<uint8_t>(groupUnits - 1);
  return size;
}

}  // namespace

void CopyComponents(uint8_t* destination, const uint8_t* source, int32_t ncomp,
                    int32_t sourceOffset, int32_t sourceLength, int32_t sourceStride,
                    int32_t destinationStride) {
  if (sourceStride <= 0 || sourceLength < sourceStride) return;
  CopyUnits(destination, source + sourceOffset, ncomp, sourceLength / sourceStride, sourceStride,
            destinationStride);
}

bool RleDecode(int type, int32_t unitSize, int32_t destinationOffset, int32_t sourceLength,
               int32_t destinationStride, const uint8_t* source, int32_t expectedLength,
               uint8_t* destination) {
  if (type != YTX_COMPRESSION_RLE) return false;
  if (expectedLength < destinationStride) return sourceLength <= 0 && expectedLength == 0;
  uint8_t* out = destination + destinationOffset;
  // Where the last possible unit ends; vector stores stay before it.
  const uint8_t* end = out + (expectedLength - destinationStride) + unitSize;
#define YTX_DECODE_FIXED(u, s)                                                      \
  if (unitSize == (u) && destinationStride == (s))                                  \
    return DecodeRuns<u, s>(source, sourceLength, out, unitSize, destinationStride, \
                            expectedLength, end);
  // Planes of L, LA, RGB and RGBA frames and of 1-bit alpha.
  YTX_DECODE_FIXED(1, 1)
  YTX_DECODE_FIXED(1, 2)
  YTX_DECODE_FIXED(1, 4)
  YTX_DECODE_FIXED(3, 3)
  YTX_DECODE_FIXED(3, 4)
#undef YTX_DECODE_FIXED
  return DecodeRuns<0, 0>(source, sourceLength, out, unitSize, destinationStride, expectedLength,
                          end);
}

bool RleEncode(int type, int32_t unitSize, int32_t sourceOffset, int32_t sourceLength,
               int32_t sourceStride, const uint8_t* source, int32_t* outLength,
               uint8_t** outBuffer) {
  if (type != YTX_COMPRESSION_RLE || sourceStride <= 0 || sourceLength < 0) return false;
  YTX_ScopedBuffer work(g_ytxAlloc, g_ytxFree, sourceLength);
  if (!work.get()) return false;
  if (sourceLength > 0) memcpy(work.get(), source, static_cast<size_t>(sourceLength));
  const int32_t count = sourceLength / sourceStride;
  YTX_ScopedBuffer runTable(g_ytxAlloc, g_ytxFree,
                            static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(Run)));
  if (!runTable.get()) return false;

  Run* runs = reinterpret_cast<Run*>(runTable.get());
  const uint8_t* units = work.get() + sourceOffset;
  int32_t runCount;
  switch (unitSize) {
    case 1:
      runCount = FindRuns<1>(units, count, 1, sourceStride, runs);
      break;
    case 3:
      runCount = FindRuns<3>(units, count, 3, sourceStride, runs);
      break;
    default:
      runCount = FindRuns<0>(units, count, unitSize, sourceStride, runs);
      break;
  }

  const int64_t size = EmitPackets(runs, runCount, units, unitSize, sourceStride, nullptr);
  YTX_ScopedBuffer stream(g_ytxAlloc, g_ytxFree, size);
  if (!stream.get()) return false;
  EmitPackets(runs, runCount, units, unitSize, sourceStride, stream.get());

  if (outLength) *outLength = static_cast<int32_t>(size);
  if (outBuffer) *outBuffer = stream.release();
  return true;
}

int32_t PackAlphaBits(uint8_t* destination, const uint8_t* source, int32_t sourceOffset,
                      int32_t sourceLength, int32_t sourceStride) {
  if (sourceStride <= 0) return 0;
  const int32_t count = sourceLength / sourceStride;
  const int32_t packed = YTX_BitPlaneSize(count);
  if (packed <= 0) return 0;
  memset(destination, 0, static_cast<size_t>(packed));
  const uint8_t* alpha = source + sourceOffset;
  for (int32_t i = 0; i < count; ++i) {
    if (alpha[static_cast<int64_t>(i) * sourceStride] >= 128)
      destination[i / 8] = static_cast<uint8_t>(destination[i / 8] | (1u << (i % 8)));
  }
  return packed;
}

void UnpackAlphaBits(uint8_t* destination, const uint8_t* source, int32_t destinationOffset,
                     int32_t destinationLength, int32_t destinationStride) {
  if (destinationStride <= 0 || destinationLength < destinationStride) return;
  const int32_t count = destinationLength / destinationStride;
  uint8_t* alpha = destination + destinationOffset;
  for (int32_t i = 0; i < count; ++i)
    alpha[static_cast<int64_t>(i) * destinationStride] = (source[i / 8] >> (i % 8)) & 1 ? 255 : 0;
}

void InterleaveRgbAlpha(uint8_t* destination, const uint8_t* rgb, const uint8_t* alpha,
                        int32_t count) {
  for (int32_t i = Interleave(destination, rgb, alpha, count); i < count; ++i) {
    memcpy(destination + 4 * i, rgb + 3 * i, 3);
    destination[4 * i + 3] = alpha[i];
  }
}

namespace {

// The packet being decoded in one of the two streams.
struct PacketCursor {
  const uint8_t* next;  // control byte of the following packet
  const uint8_t* end;
  int32_t unitSize;
  int32_t left = 0;  // units of the current packet not yet written
  bool repeat = false;
  const uint8_t* unit = nullptr;  // the repeated unit, or the next literal unit

  void Advance(int32_t units) {
    left -= units;
    if (!repeat) unit += units * unitSize;
  }
  // False when the next packet is cut short or holds more than `room` units.
  bool LoadIfDone(int32_t room) {
    if (left > 0) return true;
    if (next == end) return false;
    const uint8_t control = *next;
    const int32_t count = (control & 0x7F) + 1;
    const int32_t data = control & 0x80 ? unitSize : count * unitSize;
    if (count > room || data > end - next - 1) return false;
    left = count;
    repeat = (control & 0x80) != 0;
    unit = next + 1;
    next += 1 + data;
    return true;
  }
  bool Finished() const { return left == 0 && next == end; }
};

uint32_t Rgb(const uint8_t* unit) {
  return unit[0] | static_cast<uint32_t>(unit[1]) << 8 | static_cast<uint32_t>(unit[2]) << 16;
}

// `count` pixels, 1 to 128, from the current packets of both streams.
void WritePixels(uint8_t* out, const PacketCursor& colour, const PacketCursor& alpha,
                 int32_t count) {
  if (!colour.repeat) {
    if (alpha.repeat) {
      uint8_t alphas[128];
      memset(alphas, alpha.unit[0], static_cast<size_t>(count));
      InterleaveRgbAlpha(out, colour.unit, alphas, count);
    } else {
      InterleaveRgbAlpha(out, colour.unit, alpha.unit, count);
    }
    return;
  }
  const uint32_t rgb = Rgb(colour.unit);
  if (alpha.repeat) {
    const uint32_t pixel = rgb | static_cast<uint32_t>(alpha.unit[0]) << 24;
    for (int32_t i = FillPixels(out, pixel, count); i < count; ++i) memcpy(out + 4 * i, &pixel, 4);
  } else {
    for (int32_t i = ColourUnderAlphas(out, rgb, alpha.unit, count); i < count; ++i) {
      const uint32_t pixel = rgb | static_cast<uint32_t>(alpha.unit[i]) << 24;
      memcpy(out + 4 * i, &pixel, 4);
    }
  }
}

}  // namespace

bool RleStreamCovers(const uint8_t* stream, int32_t length, int32_t unitSize, int32_t units) {
  PacketCursor packets{stream, stream + length, unitSize};
  int32_t covered = 0;
  while (covered < units) {
    if (!packets.LoadIfDone(units - covered)) return false;
    covered += packets.left;
    packets.Advance(packets.left);
  }
  return covered == units && packets.Finished();
}

bool RleDecodeRgba(const uint8_t* rgbStream, int32_t rgbLength, const uint8_t* alphaStream,
                   int32_t alphaLength, int32_t pixelCount, uint8_t* destination) {
  PacketCursor colour{rgbStream, rgbStream + rgbLength, 3};
  PacketCursor alpha{alphaStream, alphaStream + alphaLength, 1};
  for (int32_t done = 0; done < pixelCount;) {
    if (!colour.LoadIfDone(pixelCount - done) || !alpha.LoadIfDone(pixelCount - done)) return false;
    const int32_t count = colour.left < alpha.left ? colour.left : alpha.left;
    WritePixels(destination + static_cast<int64_t>(done) * 4, colour, alpha, count);
    colour.Advance(count);
    alpha.Advance(count);
    done += count;
  }
  return colour.Finished() && alpha.Finished();
}
