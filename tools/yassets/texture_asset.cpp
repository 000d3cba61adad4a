/*
 * Reads one texture file and gives two verdicts on it, a summary and a thumbnail of frame 0.
 * CheckTextureAsset works in stages, returning early with what is known so far: the bytes and
 * hash, the information record, the verdicts, the summary, then frame 0. A summary is made only
 * when asTexture comes out empty, and a thumbnail only after a summary. TextureThumbnail scales
 * the frame and flattens its alpha to RGB.
 */
#include "texture_asset.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "content_hash.h"
#include "input_file.h"
#include "texture_check.h"
#include "tool_error.h"
#include "yexception.h"
#include "ytx_showable.h"
#include "ytx_summary.h"
#include "ytxlib.h"

namespace {

Json SummaryObject(const std::string& path, uint64_t fileSize, const YtxSummary& summary) {
  const YTX_Info& info = summary.info;
  Json object = Json::object();
  object["file"] = PathText(path);
  object["bytes"] = fileSize;
  object["width"] = info.width;
  object["height"] = info.height;
  object["bytesPerPixel"] = info.bytes;
  object["glFormat"] = info.glFormat;
  // JSON has no NaN or infinity, so such a rate is given as null.
  object["frameRate"] = std::isfinite(info.frameRate) ? Json(info.frameRate) : Json(nullptr);
  Json flags = Json::array();
  for (const YtxFlagName& flag : kYtxFlagNames)
    if (info.flags & flag.bit) flags.push_back(flag.name);  // `bit` is the mask
  object["flags"] = flags;
  object["frames"] = info.frameCount;
  object["trailingBytes"] = summary.trailingBytes;
  return object;
}

}  // namespace

// Samples one source pixel per output pixel, without averaging. The smaller of the two ratios
// keeps the whole frame inside the box: 200 x 100 into 64 x 64 gives scale 0.32 and 64 x 32. `w`
// and `h` must be above 0, as they divide.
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
  // Nearest source column of each thumbnail column, found once.
  std::vector<size_t> columns(size_t(image.width));
  // Holds byte offsets, not column numbers: with w 200, a thumbnail width of 64 and 3 bytes, x 5
  // gives column 15 and offset 45.
  for (int x = 0; x < image.width; ++x)
    columns[size_t(x)] = size_t(int64_t(x) * w / image.width) * size_t(bytes);
  const bool hasAlpha = bytes == 2 || bytes == 4;
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* row = pixels + size_t(int64_t(y) * h / image.height) * size_t(w) * size_t(bytes);
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = row + columns[size_t(x)];
      const unsigned grey = ((x / 8) + (y / 8)) % 2 ? 0x99 : 0xCC;
      unsigned rgb[3];
      if (bytes <= 2) {
        rgb[0] = rgb[1] = rgb[2] = p[0];
      } else {
        rgb[0] = p[0], rgb[1] = p[1], rgb[2] = p[2];
      }
      const unsigned alpha = hasAlpha ? p[bytes - 1] : 255;
      // White at alpha 128 over 0xCC: v = 255 * 128 + 204 * 127 = 58548, and (58548 + 1 + 228) >>
      // 8 = 229.
      for (int c = 0; c < 3; ++c) {
        // v / 255 exactly for v up to 255 * 255, without a division.
        const unsigned v = rgb[c] * alpha + grey * (255 - alpha);
        *out++ = uint8_t((v + 1 + (v >> 8)) >> 8);
      }
    }
  }
  return image;
}

TextureAssetCheck CheckTextureAsset(const std::string& path, int width, int height, bool draw) {
  TextureAssetCheck check;
  FileBytes file;
  try {
    file = ReadInputFile(path);
  } catch (const ToolError& error) {
    // Both verdict codes stay empty here, so `read` has to be looked at before an empty code is
    // taken to mean fine.
    check.message = error.what();
    return check;
  }
  check.read = true;
  check.bytes = file.size;
  check.hash = HashBytes(file.data.get(), file.size);

  YTX_Info info;
  try {
    YtxReadState state = NewYtxReadState();
    YTX_BeginReadSizedEx(file.data.get(), int64_t(file.size), &info, state.get());
    YTX_EndReadEx(state.get());
  } catch (const YException& error) {
    check.asTexture = check.asMaterial = {"texture.refused", path + ": " + error.message};
    return check;
  }
  char why[192];
  const bool format = YtxFormatProblem(info, why, sizeof why);
  const TextureCheck loaded = CheckTextureAsViewerLoads(path);
  if (!loaded.problem.empty()) {
    check.asMaterial = {format ? "texture.unshowable" : "texture.refused",
                        path + (format ? " " : ": ") + loaded.problem};
  }
  if (YtxShowProblem(info, why, sizeof why))
    check.asTexture = {"texture.unshowable", path + " " + why};
  else
    check.asTexture = check.asMaterial;
  // Past this line asMaterial is empty too, since asTexture was copied from it.
  if (!check.asTexture.code.empty()) return check;

  YtxSummary summary;
  try {
    summary = SummarizeYtx(file.data.get(), file.size);
  } catch (const YException& error) {
    check.asTexture = {"texture.refused", path + ": " + error.message};
    return check;
  } catch (const ToolError& error) {
    check.asTexture = {"texture.refused", path + ": " + error.what()};
    return check;
  }
  check.summary = SummaryObject(path, file.size, summary);
  if (info.frameCount == 0 || width <= 0 || height <= 0) return check;
  // Every frame has been read already (the summary): frame 0 reads again.
  check.hasThumbnail = true;
  // Without drawing, the answer is that a thumbnail is expected; with it, a YException below takes
  // that back.
  if (!draw) return check;
  std::vector<uint8_t> frame(size_t(info.width) * size_t(info.height) * size_t(info.bytes));
  try {
    // A fresh state reads again from the file's start; the information record is known by now, so
    // no place for it is passed.
    YtxReadState state = NewYtxReadState();
    YTX_BeginReadSizedEx(file.data.get(), int64_t(file.size), nullptr, state.get());
    YTX_ReadFrameEx(frame.data(), state.get());
    YTX_EndReadEx(state.get());
    check.thumbnail =
        TextureThumbnail(frame.data(), info.width, info.height, info.bytes, width, height);
  } catch (const YException&) {
    check.hasThumbnail = false;
  }
  return check;
}
