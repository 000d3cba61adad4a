// What `ytxtool info` reports about a .ytx file, and the names it uses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ytx_showable.h"
#include "ytxlib.h"

// A caller-owned ytxlib read state, finalised on every path.
struct YtxStateDeleter {
  void operator()(YTX_Internal* state) const { YTX_FinalizeEx(state); }
};
using YtxReadState = std::unique_ptr<YTX_Internal, YtxStateDeleter>;
// Throws ToolError when the state block cannot be had.
YtxReadState NewYtxReadState();

struct YtxSummary {
  YTX_Info info;
  std::vector<YtxStoredFrame> frames;
  bool alphaPlanes;        // the layout stores an alpha plane per frame
  uint64_t trailingBytes;  // after the last frame
};

// Reads the information record through ytxlib's sized reader, refuses one a
// viewer could not show and checks that every frame's stored planes can fill
// it (ytx_showable.h). Throws YException or ToolError for a damaged file.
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
