// Sequences of a converted model: which stretch of which animation each one
// samples, frame by frame, and the bone channels that hold the samples as
// the .ymd stores them (a base value and a scale per channel, int16 steps).
#pragma once

#include <string>
#include <vector>

#include "conversion_notes.h"
#include "convert_options.h"
#include "skeleton.h"
#include "source_scene.h"
#include "ymd_builder.h"

namespace ymdconv {

struct SequencePlan {
  std::string label;
  const aiAnimation* animation = nullptr;  // null: the rest pose
  double firstTick = 0;                    // the sequence's frame 0
  double lastTick = 0;                     // later samples hold the last key
  double ticksPerFrame = 1;
  int frameCount = 1;
  float frameRate = 30;
};

// One sequence per animation, or the --sequence cuts of the first one, or
// the rest pose when the file has no animation. Frame 0 of an animation's
// timeline is its earliest key. Where an animation's ticks are frames (a
// tick rate up to 240 per second) the timeline has one frame per tick;
// where they measure time (milliseconds and the like) it is sampled at
// --fps, or 30 frames per second. Throws ToolError for a cut outside the
// timeline or a file without animations to cut.
std::vector<SequencePlan> PlanSequences(const SourceScene& source, const ConvertOptions& options,
                                        ConversionNotes& notes);

struct EncodedAnimation {
  std::vector<ymdbuild::Bone> bones;
  std::vector<ymdbuild::Sequence> sequences;
  double largestPositionError = 0;  // model units
  double largestAngleError = 0;     // degrees
};

// Samples every bone in every frame of every plan and chooses each
// channel's base value and scale so the int16 steps are as fine as the
// channel's range allows. The keyframes handed to the builder are the
// values the steps give back, so bounds computed from them hold the poses
// the readers make.
EncodedAnimation EncodeAnimation(const SourceScene& source, const Skeleton& skeleton,
                                 const std::vector<SequencePlan>& plans, ConversionNotes& notes);

}  // namespace ymdconv
