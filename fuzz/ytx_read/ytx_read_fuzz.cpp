// Feeds arbitrary bytes to the sized reader as a viewer would use it: begin,
// decode every frame into a buffer of exactly width x height x bytes, end.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "yexception.h"
#include "ytxlib.h"

namespace {

// Larger frames are valid but only cost memory and time per input.
constexpr int64_t kMaxFrameBytes = 64 << 20;

void ReadAllFrames(const uint8_t* data, size_t size) {
  YTX_Info info;
  if (!YTX_BeginReadSized(data, static_cast<int64_t>(size), &info)) return;
  const int64_t frameBytes = static_cast<int64_t>(info.width) * info.height * info.bytes;
  if (frameBytes <= kMaxFrameBytes) {
    // Left uninitialised: filling up to 64 MiB per input would dominate the run.
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[static_cast<size_t>(frameBytes)]);
    for (int i = 0; i < info.frameCount; ++i) YTX_ReadFrame(pixels.get());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialized = [] {
    YTX_Initialize(nullptr, nullptr);
    YTX_EnableExceptions(true);
    return true;
  }();
  (void)initialized;
  try {
    ReadAllFrames(data, size);
  } catch (const YException&) {
    // A refused file; the read stays open until the end call below.
  }
  YTX_EnableExceptions(false);
  YTX_EndRead();
  YTX_EnableExceptions(true);
  return 0;
}
