// What `ytxtool info` reports about a .ytx file, and the names it uses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ytxlib.h"

// A caller-owned ytxlib read state, finalised on every path.
struct YtxStateDeleter {
  void operator()(YTX_Internal* state) const { YTX_FinalizeEx(state); }
};
using YtxReadState = std::unique_ptr<YTX_Internal, YtxStateDeleter>;
// Throws ToolError when the state block cannot be had.
YtxReadState NewYtxReadState();

struct YtxFrameSummary {
  int32_t rgbLength;
  int32_t alphaLength;
  int rgbCompression;
  int alphaCompression;
};

struct YtxSummary {
  YTX_Info info;
  std::vector<YtxFrameSummary> frames;
  bool alphaPlanes;        // the layout stores an alpha plane per frame
  uint64_t trailingBytes;  // after the last frame
};

// Reads the information record through ytxlib's sized reader and refuses one
// a viewer could not show (ytx_showable.h). Then walks every frame record as
// the reader will (alpha planes only where the layout has them) and checks
// each plane before anything is decoded: within the file, of a compression
// type that exists, and able to produce a whole frame (a raw plane exactly
// its size, a run-length plane long enough for its packets to cover the
// frame). So a frame buffer sized from the record is only allocated for a
// file that could fill it. Throws YException or ToolError for a damaged file.
YtxSummary SummarizeYtx(const uint8_t* file, size_t size);

// The summary as `ytxtool info` prints it.
std::string FormatSummary(const std::string& path, uint64_t fileSize, const YtxSummary& summary);

// One entry per flag bit, in bit order.
struct YtxFlagName {
  int bit;
  const char* name;
};
extern const YtxFlagName kYtxFlagNames[8];

// "NAME|NAME" for the set bits of `flags`, "none" for 0.
std::string FlagNames(int flags);
