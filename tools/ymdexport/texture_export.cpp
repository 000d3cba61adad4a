/*
 * Takes the first readable candidate path for a map and decodes one frame of it into an image,
 * keeping the frame count, rate and clamp flag beside it. Each ytxlib read that is begun is also
 * ended, on failure too.
 */
#include "texture_export.h"

#include <cstring>

#include "input_file.h"
#include "model_info.h"
#include "tool_error.h"
#include "yexception.h"
#include "ytxlib.h"

namespace ymdexport {

namespace {

bool Readable(const char* path) {
  FILE* file = fopen(path, "rb");
  if (!file) return false;
  fclose(file);
  return true;
}

}  // namespace

ExportedMap ReadMap(const std::string& modelPath, const char* name, int map) {
  ExportedMap result;
  for (const std::string& candidate : ViewerMapCandidates(modelPath, name, map)) {
    // The first readable candidate is final: if ytxlib then refuses it, the call throws and no
    // later candidate is tried.
    if (!Readable(candidate.c_str())) continue;
    result.found = true;
    result.path = candidate;
    break;
  }
  if (!result.found) return result;

  FileBytes file = ReadInputFile(result.path);
  YTX_Info info;
  try {
    YTX_BeginReadSized(file.data.get(), int64_t(file.size), &info);
    PngImage& image = result.image;
    image.width = info.width;
    image.height = info.height;
    image.channels = info.bytes;
    if (image.channels < 1 || image.channels > 4)
      ToolFail("%s: %d bytes per pixel cannot be a PNG", result.path.c_str(), image.channels);
    // Room for one frame only: 256 x 128 at 3 bytes gives 98304. Widening before multiplying
    // avoids int overflow.
    image.pixels.resize(size_t(info.width) * size_t(info.height) * size_t(info.bytes));
    YTX_ReadFrame(image.pixels.data());
    YTX_EndRead();
  } catch (const YException& error) {
    // Exceptions are off during the cleanup so that ending the read cannot throw in place of the
    // error being reported.
    YTX_EnableExceptions(false);
    YTX_EndRead();
    YTX_EnableExceptions(true);
    ToolFail("%s: %s", result.path.c_str(), error.message);
  } catch (...) {
    YTX_EnableExceptions(false);
    YTX_EndRead();
    YTX_EnableExceptions(true);
    throw;
  }
  result.frames = info.frameCount;
  result.frameRate = info.frameRate;
  result.clamp = (info.flags & YTX_CLAMP) != 0;
  return result;
}

}  // namespace ymdexport
