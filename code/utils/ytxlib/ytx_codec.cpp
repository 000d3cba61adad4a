#include "ytx_codec.h"

#include <cstring>

#include "ytx_internal.h"

namespace {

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
#define YTX_FIXED_COPY(u, s, d)                                                 \
  if (unit == (u) && sourceStride == (s) && destinationStride == (d)) {         \
    CopyUnitsFixed<u, s, d>(destination, source, count);                        \
    return;                                                                     \
  }
  // Reader: planes into frames; writer: components out of source pixels.
  YTX_FIXED_COPY(3, 3, 4)
  YTX_FIXED_COPY(1, 1, 4)
  YTX_FIXED_COPY(1, 1, 2)
  YTX_FIXED_COPY(1, 2, 2)
  YTX_FIXED_COPY(3, 4, 3)
  YTX_FIXED_COPY(1, 4, 1)
  YTX_FIXED_COPY(1, 2, 1)
#undef YTX_FIXED_COPY
  CopyUnitsAnyStride(destination, source, unit, count, sourceStride, destinationStride);
}

// ---- Run-length decoding --------------------------------------------------

// Repeats one unit `count` times, `stride` apart.
template <int Unit>
void FillUnits(uint8_t* out, const uint8_t* unitBytes, int32_t count, int32_t stride) {
  if (Unit == 1 && stride == 1) {
    memset(out, unitBytes[0], static_cast<size_t>(count));
    return;
  }
  uint8_t unit[Unit];
  memcpy(unit, unitBytes, Unit);
  for (int32_t i = 0; i < count; ++i, out += stride) memcpy(out, unit, Unit);
}

// Unit > 0: the unit size is fixed at compile time; 0: it is `unitSize`.
template <int Unit>
bool DecodeRuns(const uint8_t* in, int32_t inLength, uint8_t* out, int32_t unitSize,
                int32_t stride, int32_t expectedLength) {
  const int32_t unit = Unit > 0 ? Unit : unitSize;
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
      if constexpr (Unit > 0)
        FillUnits<Unit>(target, data, count, stride);
      else
        for (int32_t i = 0; i < count; ++i) memcpy(target + i * stride, data, unit);
      inPos += 1 + unit;
    } else {
      const int32_t dataLength = count * unit;
      if (dataLength > dataAvailable) return false;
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

constexpr int32_t kMaxPacketUnits = 128;

template <int Unit>
bool SameUnit(const uint8_t* a, const uint8_t* b, int32_t unitSize) {
  if constexpr (Unit > 0) return memcmp(a, b, Unit) == 0;
  return memcmp(a, b, static_cast<size_t>(unitSize)) == 0;
}

// Splits the units into runs of equal neighbours, at most 128 long. Returns
// the number of runs.
template <int Unit>
int32_t FindRuns(const uint8_t* units, int32_t count, int32_t unitSize, int32_t stride,
                 Run* runs) {
  int32_t runCount = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* unit = units + static_cast<int64_t>(i) * stride;
    Run* current = runCount > 0 ? &runs[runCount - 1] : nullptr;
    if (current && current->length < kMaxPacketUnits && SameUnit<Unit>(unit, unit - stride, unitSize)) {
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
  uint8_t* out = destination + destinationOffset;
  switch (unitSize) {
    case 1:
      return DecodeRuns<1>(source, sourceLength, out, 1, destinationStride, expectedLength);
    case 3:
      return DecodeRuns<3>(source, sourceLength, out, 3, destinationStride, expectedLength);
    default:
      return DecodeRuns<0>(source, sourceLength, out, unitSize, destinationStride,
                           expectedLength);
  }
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
