// Sampling of run-length encoded animation channels, shared by every reader
// of a processed image (ymdlib's first-frame posing and the model viewer).
//
// A processed image guarantees that, for every whole frame k from 0 to
// frameCount - 1, finding k and reading the values below stays inside the
// image, with one exception the format allows: at the last frame of a
// sequence, the "next run's first value" may lie past the channel's data.
// That value only ever carries a weight of 0 there (a slerp at 0, or the
// exact last frame), so these helpers take the current value instead of
// reading it.
#pragma once

#include "ymd_format.h"

// First slot of channel `channel` of an animation-block record, or null when
// the channel is not animated.
inline const YMD_AnimValue* YMD_ChannelData(const YMD_AnimChannels* record, int channel) {
  uint16_t offset = record->offset[channel];
  if (offset == 0) return nullptr;
  return reinterpret_cast<const YMD_AnimValue*>(reinterpret_cast<const uint8_t*>(record) +
                                                offset);
}

// Walks to the run holding frame `k` and leaves `k` relative to that run.
// A run storing more values than it spans restarts the search at its own
// first frame; runs spanning no frame are passed over.
inline const YMD_AnimValue* YMD_FindRun(const YMD_AnimValue* run, int& k) {
  for (;;) {
    if (run->run.span < run->run.stored) k = 0;
    if (k < run->run.span) return run;
    k -= run->run.span;
    run += run->run.stored + 1;
  }
}

// Raw values of a channel for the rotation sampler: `a` at whole frame
// `frame`, `b` at the frame after it (the next run's first value at a run's
// last frame, unless `frame` is the sequence's last frame).
inline void YMD_SampleRotationRaw(const YMD_AnimValue* channel, int frame, int frameCount,
                                  int& a, int& b) {
  const bool lastFrame = frame >= frameCount - 1;
  int k = frame;
  const YMD_AnimValue* run = YMD_FindRun(channel, k);
  const int stored = run->run.stored;
  const int span = run->run.span;
  if (stored > k) {
    a = run[k + 1].value;
    if (stored > k + 1)
      b = run[k + 2].value;
    else if (span > k + 1 || lastFrame)
      b = a;
    else
      b = run[stored + 2].value;
  } else {
    a = run[stored].value;
    b = (span > k + 1 || lastFrame) ? a : run[stored + 2].value;
  }
}

// Raw value of a channel for the position sampler at frame `frame` + `s`
// (0 <= s < 1): interpolated only between values a run stores for
// consecutive frames, and from a run's repeated last value into the next
// run's first value.
inline float YMD_SamplePositionRaw(const YMD_AnimValue* channel, int frame, float s,
                                   int frameCount) {
  const bool lastFrame = frame >= frameCount - 1;
  int k = frame;
  const YMD_AnimValue* run = YMD_FindRun(channel, k);
  const int stored = run->run.stored;
  const int span = run->run.span;
  if (stored > k) {
    if (stored > k + 1) return (1 - s) * run[k + 1].value + s * run[k + 2].value;
    return run[k + 1].value;
  }
  if (span > k + 1 || lastFrame) return run[stored].value;
  return (1 - s) * run[stored].value + s * run[stored + 2].value;
}
