/*
 * Turns the bytes of a .ytx file into a checked summary, and that summary into aligned lines of
 * text. SummarizeYtx reads the information record first, then judges it, then checks the stored
 * frames, and a problem found by either check ends in ToolFail. FormatSummary works from the
 * finished summary alone and needs no file bytes. The name helpers turn stored numbers into words
 * and fall back to "unknown" or "none" instead of failing.
 */
#include "ytx_summary.h"

#include <cstdio>
#include <cstring>

#include "tool_error.h"
#include "ytx_internal.h"
#include "ytx_showable.h"

// FlagNames walks the rows from first to last, so their order is the order of the printed names.
// The count 8 also stands in the header's declaration, and both have to change together.
const YtxFlagName kYtxFlagNames[8] = {
    {YTX_NORMALMAP, "NORMALMAP"},           {YTX_NOCOMPRESSION, "NOCOMPRESSION"},
    {YTX_ONEBITALPHA, "ONEBITALPHA"},       {YTX_EIGHTBITALPHA, "EIGHTBITALPHA"},
    {YTX_LUMINANCEALPHA, "LUMINANCEALPHA"}, {YTX_CLAMP, "CLAMP"},
    {YTX_DETAILMAP, "DETAILMAP"},           {YTX_CUBEMAP, "CUBEMAP"},
};

namespace {

// The state is held by a smart pointer, so it is finalised even when one of the ytxlib calls
// throws. The record is returned as read; SummarizeYtx judges it.
YTX_Info ReadInfoRecord(const uint8_t* file, size_t size) {
  YtxReadState state = NewYtxReadState();
  YTX_Info info;
  YTX_BeginReadSizedEx(file, int64_t(size), &info, state.get());
  YTX_EndReadEx(state.get());
  return info;
}

const char* CompressionName(int type) {
  switch (type) {
    case YTX_COMPRESSION_NONE:
      return "raw";
    case YTX_COMPRESSION_RLE:
      return "RLE";
    default:
      return "unknown";
  }
}

// Serves both glFormat and glCompressedFormat, hence the mix of plain and compressed names.
// FormatSummary prints the hex value beside the name, so an "unknown" can still be identified.
const char* GLFormatName(int32_t format) {
  switch (format) {
    case YTX_GL_RGB:
      return "GL_RGB";
    case YTX_GL_RGBA:
      return "GL_RGBA";
    case YTX_GL_LUMINANCE:
      return "GL_LUMINANCE";
    case YTX_GL_LUMINANCE_ALPHA:
      return "GL_LUMINANCE_ALPHA";
    case YTX_GL_COMPRESSED_LUMINANCE:
      return "GL_COMPRESSED_LUMINANCE_ARB";
    case YTX_GL_COMPRESSED_LUMINANCE_ALPHA:
      return "GL_COMPRESSED_LUMINANCE_ALPHA_ARB";
    case YTX_GL_COMPRESSED_RGB:
      return "GL_COMPRESSED_RGB_ARB";
    case YTX_GL_COMPRESSED_RGBA:
      return "GL_COMPRESSED_RGBA_ARB";
    default:
      return "unknown";
  }
}

// The byte count picks the layout and the flags only refine it. Alpha counts as 8-bit whenever
// YTX_ONEBITALPHA is clear, so 4 bytes with flags 0 gives "RGBA, 8-bit alpha". Returning the local
// buffer is fine because it is copied into the std::string.
std::string LayoutName(const YTX_Info& info) {
  const char* alpha = (info.flags & YTX_ONEBITALPHA) ? "1-bit alpha" : "8-bit alpha";
  char text[96];
  switch (info.bytes) {
    case 1:
      return "luminance";
    case 2:
      if (info.flags & YTX_LUMINANCEALPHA) return "luminance, alpha = luminance";
      snprintf(text, sizeof text, "luminance + %s", alpha);
      return text;
    case 3:
      return "RGB";
    case 4:
      snprintf(text, sizeof text, "RGBA, %s", alpha);
      return text;
    default:
      return "unknown";
  }
}

// Declared apart from its definition to carry the attribute, which lets the compiler check the
// arguments from the third on against the format in the second.
void AppendLine(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendLine(std::string* out, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  // Writes at most 511 characters and a terminator; a longer line, for instance one with a very
  // long path, is cut there and still gets its newline.
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  *out += line;
  *out += '\n';
}

}  // namespace

YtxReadState NewYtxReadState() {
  YtxReadState state(YTX_InitializeEx(nullptr, nullptr));
  if (!state) ToolFail("out of memory");
  return state;
}

YtxSummary SummarizeYtx(const uint8_t* file, size_t size) {
  YtxSummary summary;
  summary.info = ReadInfoRecord(file, size);
  const YTX_Info& info = summary.info;
  char why[192];
  // The frame check below works from info, so the record has to pass first. The reason goes
  // through "%s" so that a percent sign in it is not taken as a format.
  if (YtxShowProblem(info, why, sizeof why)) ToolFail("%s", why);

  // Receives the offset just past the last frame. It must not exceed size, or the unsigned
  // subtraction for trailingBytes would wrap; size 1000 and end 990 give 10.
  size_t end = 0;
  if (YtxFrameDataProblem(file, size, info, why, sizeof why, &summary.frames, &end))
    ToolFail("%s", why);
  YTX_Layout layout = {1, false};
  YTX_GetLayout(info.bytes, info.flags, &layout);  // 1 to 4: YtxShowProblem passed
  summary.alphaPlanes = layout.alphaPlane;
  summary.trailingBytes = size - end;
  return summary;
}

std::string FormatSummary(const std::string& path, uint64_t fileSize, const YtxSummary& summary) {
  const YTX_Info& info = summary.info;
  std::string out;
  // Labels are padded so that values start in column 23, in the frame lines too. The cast matches
  // %llu on platforms where uint64_t is another type.
  AppendLine(&out, "file:                 %s (%llu bytes)", path.c_str(),
             static_cast<unsigned long long>(fileSize));
  AppendLine(&out, "size:                 %d x %d", info.width, info.height);
  AppendLine(&out, "layout:               %s, %d bytes per pixel", LayoutName(info).c_str(),
             info.bytes);
  AppendLine(&out, "glFormat:             0x%04X %s", unsigned(info.glFormat),
             GLFormatName(info.glFormat));
  AppendLine(&out, "glCompressedFormat:   0x%04X %s", unsigned(info.glCompressedFormat),
             GLFormatName(info.glCompressedFormat));
  AppendLine(&out, "frame rate:           %g fps", double(info.frameRate));
  AppendLine(&out, "flags:                0x%02X %s", info.flags, FlagNames(info.flags).c_str());
  AppendLine(&out, "frames:               %d", info.frameCount);
  for (size_t f = 0; f < summary.frames.size(); ++f) {
    const YtxStoredFrame& frame = summary.frames[f];
    // The layout decides whether an alpha plane is reported, not the stored length. A nonzero
    // length without a plane is still shown, marked as ignored.
    if (summary.alphaPlanes) {
      AppendLine(&out, "frame %3zu:            colour %d bytes %s, alpha %d bytes %s", f,
                 frame.rgbLength, CompressionName(frame.rgbCompression), frame.alphaLength,
                 CompressionName(frame.alphaCompression));
    } else if (frame.alphaLength != 0) {
      AppendLine(
          &out,
          "frame %3zu:            colour %d bytes %s (alpha length %d ignored: no alpha plane)", f,
          frame.rgbLength, CompressionName(frame.rgbCompression), frame.alphaLength);
    } else {
      AppendLine(&out, "frame %3zu:            colour %d bytes %s", f, frame.rgbLength,
                 CompressionName(frame.rgbCompression));
    }
  }
  if (summary.trailingBytes > 0) {
    AppendLine(&out, "trailing bytes:       %llu",
               static_cast<unsigned long long>(summary.trailingBytes));
  }
  return out;
}

// Bits without a row in kYtxFlagNames add nothing, so a value made only of such bits also reads
// "none". YTX_CLAMP and YTX_CUBEMAP together give "CLAMP|CUBEMAP".
std::string FlagNames(int flags) {
  std::string names;
  for (const YtxFlagName& flag : kYtxFlagNames) {
    if (!(flags & flag.bit)) continue;
    if (!names.empty()) names += '|';
    names += flag.name;
  }
  return names.empty() ? "none" : names;
}
