// What a program that shows a texture needs of a file beyond what the reader
// checks: a pixel size OpenGL can upload, the OpenGL format that matches it,
// a frame rate that playback can step by, and stored planes that can fill
// the frames they claim. ytxview, ymdview and the tools refuse such files in
// the same words, so that all agree about which files are good. Not part of
// the shared library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ytxlib.h"

// False when the pixel size and OpenGL format of this record can be
// uploaded; otherwise true, with the reason in `why`, worded to follow the
// file's name ("has 5 bytes per pixel; only 1 to 4 can be shown").
bool YtxFormatProblem(const YTX_Info& info, char* why, size_t size);

// YtxFormatProblem, and a frame rate playback can step by (finite, 0 or
// more, for an animated texture).
bool YtxShowProblem(const YTX_Info& info, char* why, size_t size);

// One frame's record as stored.
struct YtxStoredFrame {
  int32_t rgbLength;
  int32_t alphaLength;
  int rgbCompression;
  int alphaCompression;
};

// Walks every frame record of `file` (`size` bytes) as the reader will (alpha
// planes only where the layout has them) and checks each plane before
// anything is decoded or allocated: within the file, of a compression type
// that exists, and able to produce a whole frame (a raw plane exactly its
// size, a run-length plane long enough for its packets to cover the frame).
// So a frame buffer sized from the record is only allocated for a file that
// could fill it. `info` must come from YTX_BeginReadSized on the same image
// and pass YtxFormatProblem. False when every frame can be filled; otherwise
// true, with the reason in `why` ("frame 2: ..."). `frames` (may be null)
// receives the records walked; `end` (may be null) the offset after the
// last frame.
bool YtxFrameDataProblem(const void* file, size_t size, const YTX_Info& info, char* why,
                         size_t whySize, std::vector<YtxStoredFrame>* frames, size_t* end);
