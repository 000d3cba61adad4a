#include "ytx_showable.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ytx_gl.h"
#include "ytx_internal.h"

namespace {

// What one stored plane must produce.
struct PlaneNeed {
  const char* name;
  int32_t unitSize;  // bytes per unit of its run-length packets
  int64_t units;     // units of a whole frame
};

// A raw plane holds exactly its units; a run-length packet of 1 + unitSize
// bytes gives at most 128 units, so a shorter stream cannot cover the frame
// however its packets are made.
bool PlaneProblem(size_t* offset, size_t size, int32_t length, int type, const PlaneNeed& need,
                  int frame, char* why, size_t whySize) {
  if (length < 0 || size_t(length) > size - *offset) {
    snprintf(why, whySize,
             "frame %d: %s plane of %d bytes at offset %zu runs past the end of the file (%zu "
             "bytes)",
             frame, need.name, length, *offset, size);
    return true;
  }
  if (type != YTX_COMPRESSION_NONE && type != YTX_COMPRESSION_RLE) {
    snprintf(why, whySize,
             "frame %d: %s plane has compression type %d; only 0 (raw) and 1 (run-length) exist",
             frame, need.name, type);
    return true;
  }
  const int64_t needed = need.units * need.unitSize;
  if (type == YTX_COMPRESSION_NONE && length != needed) {
    snprintf(why, whySize, "frame %d: raw %s plane holds %d bytes; the frame needs exactly %lld",
             frame, need.name, length, static_cast<long long>(needed));
    return true;
  }
  if (type == YTX_COMPRESSION_RLE) {
    const int64_t mostUnits = int64_t(length) / (1 + need.unitSize) * 128;
    if (mostUnits < need.units) {
      snprintf(why, whySize,
               "frame %d: run-length %s plane of %d bytes decodes to at most %lld bytes; the "
               "frame needs %lld",
               frame, need.name, length, static_cast<long long>(mostUnits * need.unitSize),
               static_cast<long long>(needed));
      return true;
    }
  }
  *offset += size_t(length);
  return false;
}

}  // namespace

bool YtxFormatProblem(const YTX_Info& info, char* why, size_t size) {
  if (info.bytes < 1 || info.bytes > 4) {
    snprintf(why, size, "has %d bytes per pixel; only 1 to 4 can be shown", info.bytes);
    return true;
  }
  // The upload reads width x height x bytes bytes in the stored format.
  if (info.glFormat != YTX_GLFormatForBytes(info.bytes)) {
    snprintf(why, size, "has pixel format 0x%X, which does not match %d bytes per pixel",
             static_cast<unsigned>(info.glFormat), info.bytes);
    return true;
  }
  return false;
}

bool YtxShowProblem(const YTX_Info& info, char* why, size_t size) {
  if (YtxFormatProblem(info, why, size)) return true;
  // The frame shown is found from the frame rate.
  if (info.frameCount > 1 && (!std::isfinite(info.frameRate) || info.frameRate < 0)) {
    snprintf(why, size, "has frame rate %g; it must be a finite number, 0 or more",
             static_cast<double>(info.frameRate));
    return true;
  }
  return false;
}

bool YtxFrameDataProblem(const void* image, size_t size, const YTX_Info& info, char* why,
                         size_t whySize, std::vector<YtxStoredFrame>* frames, size_t* end) {
  const uint8_t* file = static_cast<const uint8_t*>(image);
  // The sized reader has checked that header and information record are
  // there, and that width x height x bytes is a positive 32-bit count.
  YTX_Layout layout = {1, false};
  YTX_GetLayout(info.bytes, info.flags, &layout);
  const int64_t pixels = int64_t(info.width) * info.height;
  const PlaneNeed colour = {"colour", layout.ncomp, pixels};
  const PlaneNeed alpha = (info.flags & YTX_ONEBITALPHA)
                              ? PlaneNeed{"1-bit alpha", 1, (pixels + 7) / 8}
                              : PlaneNeed{"8-bit alpha", 1, pixels};
  YTX_Header header;
  memcpy(&header, file, sizeof header);
  size_t offset = sizeof(YTX_Header) + sizeof(YTX_Info);
  for (int f = 0; f < info.frameCount; ++f) {
    if (sizeof(YTX_FrameInfo) > size - offset) {
      snprintf(why, whySize,
               "frame %d: record at offset %zu runs past the end of the file (%zu bytes)", f,
               offset, size);
      return true;
    }
    YTX_FrameInfo record;
    memcpy(&record, file + offset, sizeof record);
    UnscrambleBlock(reinterpret_cast<uint8_t*>(&record), sizeof record, header.key);
    if (record.check != Y_CHECK_CONSTANT) {
      snprintf(why, whySize, "frame %d: record at offset %zu does not decrypt (bad check value)", f,
               offset);
      return true;
    }
    offset += sizeof record;
    if (PlaneProblem(&offset, size, record.rgbLength, record.rgbCompression, colour, f, why,
                     whySize))
      return true;
    // Readers take an alpha plane only where the layout has one, whatever
    // the record says.
    if (layout.alphaPlane && PlaneProblem(&offset, size, record.alphaLength,
                                          record.alphaCompression, alpha, f, why, whySize))
      return true;
    if (frames)
      frames->push_back(
          {record.rgbLength, record.alphaLength, record.rgbCompression, record.alphaCompression});
  }
  if (end) *end = offset;
  return false;
}
