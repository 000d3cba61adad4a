/*
 * Decides whether a texture file can be shown by decoding it to the last frame. CheckTextureFile
 * reads the bytes into memory, tests the information record, has SummarizeYtx go over the
 * contents, then decodes the frames, drawing the first as a thumbnail when a size is given. A
 * failure ends the check with its cause in the message; the size and hash, once taken, are kept.
 */
#include "texture_check.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "content_hash.h"
#include "input_file.h"
#include "tool_error.h"
#include "yexception.h"
#include "ytx_showable.h"
#include "ytx_summary.h"
#include "ytxlib.h"

namespace {

Json SummaryObject(const std::string& path, uint64_t fileSize, const YtxSummary& summary) {
  const YTX_Info& info = summary.info;
  Json object = Json::object();
  object["file"] = path;
  object["bytes"] = fileSize;
  object["width"] = info.width;
  object["height"] = info.height;
  object["bytesPerPixel"] = info.bytes;
  object["glFormat"] = info.glFormat;
  object["frameRate"] = std::isfinite(info.frameRate) ? Json(info.frameRate) : Json(nullptr);
  Json flags = Json::array();
  for (const YtxFlagName& flag : kYtxFlagNames)
    if (info.flags & (1 << flag.bit)) flags.push_back(flag.name);
  object["flags"] = flags;
  object["frames"] = info.frameCount;
  object["trailingBytes"] = summary.trailingBytes;
  return object;
}

// Leaves the other fields as they are, so a caller that has already filled the summary or
// thumbnail clears them itself.
void Refused(TextureCheck& check, const std::string& path, const std::string& cause) {
  check.code = "texture.refused";
  check.message = path + ": " + cause;
}

}  // namespace

// Output size first, then one source pixel per output pixel. The lower bound of 1 matters for thin
// frames: 1000 x 1 into 64 x 64 has scale 0.064, and the height would round to 0.
PngImage TextureThumbnail(const uint8_t* pixels, int w, int h, int bytes, int width, int height) {
  const double scale = std::min(double(width) / w, double(height) / h);
  PngImage image;
  image.width = std::max(1, int(std::lround(w * scale)));
  image.height = std::max(1, int(std::lround(h * scale)));
  image.width = std::min(image.width, width);
  image.height = std::min(image.height, height);
  image.channels = 3;
  image.pixels.resize(size_t(image.width) * size_t(image.height) * 3);
  uint8_t* out = image.pixels.data();
  for (int y = 0; y < image.height; ++y) {
    const int sy = int(int64_t(y) * h / image.height);
    for (int x = 0; x < image.width; ++x) {
      const int sx = int(int64_t(x) * w / image.width);
      const uint8_t* p = pixels + (size_t(sy) * size_t(w) + size_t(sx)) * size_t(bytes);
      // Squares of 8 thumbnail pixels, whatever the scale: (9, 3) gives 1 + 0, odd, so the darker
      // grey.
      const int grey = ((x / 8) + (y / 8)) % 2 ? 0x99 : 0xCC;
      int rgb[3], alpha = 255;
      if (bytes <= 2) {
        rgb[0] = rgb[1] = rgb[2] = p[0];
        if (bytes == 2) alpha = p[1];
      } else {
        rgb[0] = p[0];
        rgb[1] = p[1];
        rgb[2] = p[2];
        if (bytes == 4) alpha = p[3];
      }
      // Alpha 255 gives the colour, 0 the grey. Black at alpha 64 over 0x99 gives 153 * 191 / 255
      // = 114, rounded down.
      for (int c = 0; c < 3; ++c) *out++ = uint8_t((rgb[c] * alpha + grey * (255 - alpha)) / 255);
    }
  }
  return image;
}

TextureCheck CheckTextureFile(const std::string& path, int width, int height) {
  TextureCheck check;
  FileBytes file;
  try {
    file = ReadInputFile(path);
  } catch (const ToolError& error) {
    check.message = error.what();
    return check;
  }
  check.read = true;
  check.bytes = file.size;
  check.hash = HashBytes(file.data.get(), file.size);

  YtxSummary summary;
  try {
    YtxReadState state = NewYtxReadState();
    YTX_Info info;
    YTX_BeginReadSizedEx(file.data.get(), int64_t(file.size), &info, state.get());
    YTX_EndReadEx(state.get());
    char why[128];
    if (YtxShowProblem(info, why, sizeof why)) {
      check.code = "texture.unshowable";
      check.message = path + " " + why;
      return check;
    }
    summary = SummarizeYtx(file.data.get(), file.size);
  } catch (const YException& error) {
    Refused(check, path, error.message);
    return check;
  } catch (const ToolError& error) {
    Refused(check, path, error.what());
    return check;
  }
  check.summary = SummaryObject(path, file.size, summary);

  const YTX_Info& info = summary.info;
  if (info.frameCount == 0) return check;
  // SummarizeYtx has checked that the planes can fill a frame of this size.
  std::vector<uint8_t> frame(size_t(info.width) * size_t(info.height) * size_t(info.bytes));
  int f = 0;
  try {
    YtxReadState state = NewYtxReadState();
    YTX_BeginReadSizedEx(file.data.get(), int64_t(file.size), nullptr, state.get());
    // Runs to the last frame even when no thumbnail is wanted, since a frame that fails to decode
    // refuses the file. The buffer is reused, so frame 0 has to be drawn before the next read
    // overwrites it.
    for (; f < info.frameCount; ++f) {
      YTX_ReadFrameEx(frame.data(), state.get());
      if (f == 0 && width > 0 && height > 0)
        check.thumbnail =
            TextureThumbnail(frame.data(), info.width, info.height, info.bytes, width, height);
    }
    YTX_EndReadEx(state.get());
  } catch (const YException& error) {
    // Frame 0 may have been drawn before a later one failed: a refused file keeps neither picture
    // nor summary.
    check.thumbnail = PngImage();
    check.summary = nullptr;
    Refused(check, path, "frame " + std::to_string(f) + ": " + error.message);
  }
  return check;
}
