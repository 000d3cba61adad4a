#include "texture_check.h"

#include <cstdint>
#include <cstdlib>

#include "yexception.h"
#include "yfile.h"
#include "ytx_showable.h"
#include "ytx_summary.h"
#include "ytxlib.h"

namespace {

void* AllocateBlock(size_t bytes, void*) { return malloc(bytes); }
void ReleaseBlock(void* block, void*) { free(block); }

struct MallocBlock {
  void* data;
  ~MallocBlock() { free(data); }
};

std::string Problem(const void* image, size_t size) {
  YtxReadState state = NewYtxReadState();
  struct ReadCloser {
    YTX_Internal* state;
    ~ReadCloser() { YTX_EndReadEx(state); }
  } closer{state.get()};
  char why[192];
  try {
    YTX_Info info;
    YTX_BeginReadSizedEx(image, int64_t(size), &info, state.get());
    if (info.frameCount == 0) return "";  // the viewer leaves the map empty
    if (YtxFormatProblem(info, why, sizeof why)) return why;
    if (YtxFrameDataProblem(image, size, info, why, sizeof why, nullptr, nullptr)) return why;
    // The sized begin call checked that width x height x bytes fits an int.
    MallocBlock pixels{malloc(size_t(info.width) * size_t(info.height) * info.bytes)};
    if (!pixels.data) return "out of memory for one frame";
    for (int f = 0; f < info.frameCount; ++f) YTX_ReadFrameEx(pixels.data, state.get());
  } catch (const YException& error) {
    return error.message;
  }
  return "";
}

}  // namespace

TextureCheck CheckTextureAsViewerLoads(const std::string& path) {
  TextureCheck check;
  // As the viewer reads it: any size ytxlib can take, one zero byte after.
  yfile::WholeFile file =
      yfile::ReadWholeFile(path.c_str(), INT64_MAX, 1, AllocateBlock, ReleaseBlock, nullptr);
  MallocBlock image{file.data};
  check.readable = file.error == yfile::ReadError::kNone;
  if (file.error == yfile::ReadError::kNoMemory) {
    // The viewer ends its load here rather than passing over the file.
    check.readable = true;
    check.problem = yfile::DescribeReadError(file);
  } else if (!check.readable) {
    check.problem = yfile::DescribeReadError(file);
  } else {
    check.problem = Problem(image.data, file.size);
  }
  return check;
}
