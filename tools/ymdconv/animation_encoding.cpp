/*
 * Turns the animations of an imported scene into frame-by-frame bone channels stored as a base
 * value and a scale. PlanSequences comes first: it measures each animation's key times and settles
 * which ticks become frames. EncodeAnimation then samples every plan at those ticks, carries each
 * pose into the skeleton's bone space as a position and three Euler angles, and fits one base and
 * scale per channel across all sequences. The plans point into the scene, so the scene must
 * outlive them.
 */
#include "animation_encoding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "euler_angles.h"
#include "tool_error.h"

namespace ymdconv {

namespace {

constexpr double kFramesPerTickLimit = 240;  // tick rates above this measure time
constexpr float kDefaultRate = 30;
constexpr int kMaxFrames = 1 << 20;

// --- timelines

struct Timeline {
  // The defaults describe an animation without keys: a single frame at tick 0.
  double firstTick = 0, lastTick = 0, ticksPerFrame = 1;
  int frameCount = 1;
  float fileRate = kDefaultRate;
};

void Widen(double& first, double& last, double time) {
  first = std::min(first, time);
  last = std::max(last, time);
}

Timeline TimelineOf(const aiAnimation& animation, const ConvertOptions& options) {
  Timeline timeline;
  // The range starts out inverted, so the first key time Widen sees becomes both ends. If there is
  // no key it stays inverted, which the test after the loops detects. Scale keys are not looked
  // at, so they cannot lengthen a timeline.
  double first = std::numeric_limits<double>::infinity(), last = -first;
  for (unsigned c = 0; c < animation.mNumChannels; ++c) {
    const aiNodeAnim& channel = *animation.mChannels[c];
    for (unsigned k = 0; k < channel.mNumPositionKeys; ++k)
      Widen(first, last, channel.mPositionKeys[k].mTime);
    for (unsigned k = 0; k < channel.mNumRotationKeys; ++k)
      Widen(first, last, channel.mRotationKeys[k].mTime);
  }
  if (!(first <= last)) return timeline;  // no keys: the rest pose
  const double ticksPerSecond = animation.mTicksPerSecond;
  if (ticksPerSecond > kFramesPerTickLimit) {
    // Ticks that measure time are resampled: at 1000 ticks per second and 30 frames per second a
    // frame spans 33.33 ticks. A rate of 240 or less keeps one tick per frame, and a rate of zero
    // or below also keeps the default of 30 frames per second.
    timeline.fileRate = options.fps > 0 ? options.fps : kDefaultRate;
    timeline.ticksPerFrame = ticksPerSecond / timeline.fileRate;
  } else if (ticksPerSecond > 0) {
    timeline.fileRate = float(ticksPerSecond);
  }
  timeline.firstTick = first;
  timeline.lastTick = last;
  // Both end keys count, hence the + 1: ticks 0 to 10 give 11 frames. The 1e-4 absorbs rounding,
  // so a length of 10.00005 frames still gives 11 and not 12. A single key gives ceil(-0.0001) + 1
  // = 1.
  const double frames = std::ceil((last - first) / timeline.ticksPerFrame - 1e-4) + 1;
  // The cap keeps the conversion to int in range for huge key times. It lies one above the limit,
  // so PlanSequences can still tell that the animation is too long.
  timeline.frameCount = int(std::min<double>(frames, kMaxFrames + 1.0));
  return timeline;
}

std::string AnimationLabel(const aiAnimation& animation, unsigned index) {
  std::string label = animation.mName.C_Str();
  // Exporters often prefix the armature ("Armature|Walk").
  const size_t bar = label.rfind('|');
  // A bar at the very end leaves the name whole, since cutting there would leave nothing.
  if (bar != std::string::npos && bar + 1 < label.size()) label.erase(0, bar + 1);
  if (label.empty()) label = "anim" + std::to_string(index);
  if (label.size() > 63) label.resize(63);
  return label;
}

SequencePlan PlanFromTimeline(const std::string& label, const aiAnimation& animation,
                              const Timeline& timeline, int first, int count, float rate) {
  SequencePlan plan;
  plan.label = label;
  plan.animation = &animation;
  plan.ticksPerFrame = timeline.ticksPerFrame;
  // A cut of frames 10 to 20 from a timeline that starts at tick 5, with one tick per frame,
  // starts at tick 15 and has 11 frames. The last tick stays that of the whole timeline, not of
  // the cut.
  plan.firstTick = timeline.firstTick + first * timeline.ticksPerFrame;
  plan.lastTick = timeline.lastTick;
  plan.frameCount = count;
  plan.frameRate = rate;
  return plan;
}

// --- sampling

template <typename Key>
size_t SegmentOf(const Key* keys, unsigned count, double time) {
  // The keys must be in ascending time. With keys at 0, 10 and 20, time -5 gives 0, time 10 gives
  // 2 and time 20 gives 3. Keys that share a time are passed together, so the two keys around the
  // result never have equal times and the samplers can divide by their difference.
  const Key* after = std::upper_bound(keys, keys + count, time,
                                      [](double t, const Key& key) { return t < key.mTime; });
  return size_t(after - keys);  // keys[result - 1] <= time < keys[result]
}

aiVector3D SamplePosition(const aiNodeAnim& channel, double time, const aiVector3D& rest) {
  const aiVectorKey* keys = channel.mPositionKeys;
  const unsigned count = channel.mNumPositionKeys;
  if (count == 0) return rest;
  const size_t next = SegmentOf(keys, count, time);
  // Times outside the keys hold the nearest end key; there is no extrapolation.
  if (next == 0) return keys[0].mValue;
  if (next == count) return keys[count - 1].mValue;
  const aiVectorKey& a = keys[next - 1];
  const aiVectorKey& b = keys[next];
  const float t = float((time - a.mTime) / (b.mTime - a.mTime));
  return a.mValue + (b.mValue - a.mValue) * t;
}

aiQuaternion SampleRotation(const aiNodeAnim& channel, double time, const aiQuaternion& rest) {
  const aiQuatKey* keys = channel.mRotationKeys;
  const unsigned count = channel.mNumRotationKeys;
  if (count == 0) return rest;
  const size_t next = SegmentOf(keys, count, time);
  if (next == 0) return keys[0].mValue;
  if (next == count) return keys[count - 1].mValue;
  const aiQuatKey& a = keys[next - 1];
  const aiQuatKey& b = keys[next];
  aiQuaternion result;
  aiQuaternion::Interpolate(result, a.mValue, b.mValue,
                            float((time - a.mTime) / (b.mTime - a.mTime)));
  // The interpolated quaternion is brought back to unit length, as rounding may move it slightly
  // off.
  return result.Normalize();
}

// Keys that hold the rest scale lose nothing: the skeleton has made that
// scale part of the bone's lengths.
bool HasScaling(const aiNodeAnim& channel, const aiVector3D& rest) {
  for (unsigned k = 0; k < channel.mNumScalingKeys; ++k) {
    const aiVector3D d = channel.mScalingKeys[k].mValue - rest;
    // The tolerance grows with the rest scale but never falls below 0.001: a rest scale of 1 on
    // each axis allows about 0.0017, and one of 100 allows about 0.17.
    const float tolerance = 1e-3f * std::max(1.0f, rest.Length());
    if (std::fabs(d.x) > tolerance || std::fabs(d.y) > tolerance || std::fabs(d.z) > tolerance)
      return true;
  }
  return false;
}

// Per plan, frame and bone: the six channel values (position x, y, z, then
// Euler angles x, y, z).
using ChannelValues = std::array<double, 6>;
using SampledFrames = std::vector<std::vector<std::vector<ChannelValues>>>;

SampledFrames SampleAll(const SourceScene& source, const Skeleton& skeleton,
                        const std::vector<SequencePlan>& plans, ConversionNotes& notes) {
  const std::vector<SkeletonBone>& bones = skeleton.Bones();
  std::vector<aiVector3D> restPosition(bones.size());
  std::vector<aiQuaternion> restRotation(bones.size());
  std::vector<aiVector3D> restScale(bones.size());
  for (size_t b = 0; b < bones.size(); ++b)
    bones[b].node->mTransformation.Decompose(restScale[b], restRotation[b], restPosition[b]);
  // Each bone's last angles guide the choice of its next ones. They carry over from frame to frame
  // and from one plan to the next, so plans and frames must be sampled in order.
  std::vector<EulerAngles> previous(bones.size(), EulerAngles{0, 0, 0});
  unsigned scaledChannels = 0;
  SampledFrames samples(plans.size());
  for (size_t p = 0; p < plans.size(); ++p) {
    const SequencePlan& plan = plans[p];
    std::vector<const aiNodeAnim*> channels(bones.size(), nullptr);
    if (plan.animation) {
      for (unsigned c = 0; c < plan.animation->mNumChannels; ++c) {
        const aiNodeAnim* channel = plan.animation->mChannels[c];
        const int bone = skeleton.BoneOfNode(source.FindNode(channel->mNodeName));
        if (bone < 0) continue;
        // If two channels drive the same bone, the later one wins. Bones that no channel reaches
        // stay null here and hold their rest transform.
        channels[bone] = channel;
        if (HasScaling(*channel, restScale[bone])) ++scaledChannels;
      }
    }
    samples[p].resize(plan.frameCount);
    for (int f = 0; f < plan.frameCount; ++f) {
      // The frame count is rounded up, so the last frame may fall past the last key. With 33.33
      // ticks per frame and keys up to tick 1010 there are 32 frames, and frame 31 is sampled at
      // 1010 instead of 1033.
      const double time = std::min(plan.firstTick + f * plan.ticksPerFrame, plan.lastTick);
      samples[p][f].resize(bones.size());
      for (size_t b = 0; b < bones.size(); ++b) {
        const aiNodeAnim* channel = channels[b];
        const aiVector3D position =
            channel ? SamplePosition(*channel, time, restPosition[b]) : restPosition[b];
        const aiQuaternion rotation =
            channel ? SampleRotation(*channel, time, restRotation[b]) : restRotation[b];
        const RigidTransform local = skeleton.Local(int(b), position, rotation);
        const aiQuaternion& q = local.rotation;
        // The same rotation can be written with many angle triples. Staying near the previous one
        // avoids jumps of a whole turn, which would widen the channel's range and make its steps
        // coarser.
        previous[b] = EulerFromQuaternion(q.x, q.y, q.z, q.w, previous[b]);
        samples[p][f][b] = {local.position.x, local.position.y, local.position.z,
                            previous[b][0],   previous[b][1],   previous[b][2]};
      }
    }
  }
  if (scaledChannels)
    notes.Add(std::to_string(scaledChannels) +
              " animation channel(s) with scale keys; bones cannot scale, the keys are ignored");
  return samples;
}

// --- quantisation

struct ChannelCoding {
  // A channel that is not animated is just its base in every frame, and its scale stays 1.
  bool animated = false;
  float base = 0;
  float scale = 1;
};

// The range is kept symmetric, so -32768 is not used.
constexpr int kLargestStep = 32767;

// The base is the bind value, so that the bones' base values (what
// exporters and modelling programs take as the rest pose) are the pose the
// mesh is skinned in; the steps span the frames' values on both sides of it.
ChannelCoding ChooseCoding(double lowest, double highest, double bind) {
  ChannelCoding coding;
  coding.base = float(bind);
  // One scale serves both directions, so the farther extreme decides: a bind value of 10 with
  // frames from 4 to 12 has a reach of 6 and a step of about 0.000183.
  const double reach = std::max(highest - coding.base, coding.base - lowest);
  // The negated comparison also treats a NaN reach as constant, as it does the negative infinity
  // left when no frame was seen.
  if (!(reach > 1e-7 * std::max(1.0, std::fabs(double(coding.base))))) return coding;
  coding.animated = true;
  // Steps finer than a float near the base would not be told apart by the
  // readers' base + step * scale.
  const double finest = std::fabs(double(coding.base)) * std::ldexp(1.0, -22);
  coding.scale = float(std::max(reach / kLargestStep, finest));
  // Rounding the scale down may push an extreme just past the int16 range.
  while (std::round((highest - coding.base) / coding.scale) > kLargestStep ||
         std::round((lowest - coding.base) / coding.scale) < -kLargestStep)
    coding.scale = std::nextafter(coding.scale, std::numeric_limits<float>::infinity());
  return coding;
}

// A bone's six channel values in the pose the mesh is skinned in (its
// node's rest transform), its angles the equivalent nearest the middle of
// the frames' (each angle may differ by whole turns, or the whole triple be
// the other solution of the same rotation).
ChannelValues BindValues(const Skeleton& skeleton, int bone,
                         const std::array<double, ymdbuild::kChannelCount>& lowest,
                         const std::array<double, ymdbuild::kChannelCount>& highest) {
  aiVector3D scaling, position;
  aiQuaternion rotation;
  skeleton.Bones()[size_t(bone)].node->mTransformation.Decompose(scaling, rotation, position);
  const RigidTransform local = skeleton.Local(bone, position, rotation);
  // If the frames turn between 5 and 7 radians about one axis and the rest angle is 0, the nearest
  // equivalent to the middle, 6, is 6.283. The reach is then about 1.28 instead of 7.
  const EulerAngles middle{(lowest[3] + highest[3]) / 2, (lowest[4] + highest[4]) / 2,
                           (lowest[5] + highest[5]) / 2};
  const aiQuaternion& q = local.rotation;
  const EulerAngles angles = EulerFromQuaternion(q.x, q.y, q.z, q.w, middle);
  return {local.position.x, local.position.y, local.position.z, angles[0], angles[1], angles[2]};
}

// The value the readers rebuild from the nearest step.
float Quantise(const ChannelCoding& coding, double value) {
  // With base 10 and scale 0.5, the value 11.3 is 2.6 steps away, rounds to 3 and comes back as
  // 11.5.
  const double step = std::round((value - coding.base) / coding.scale);
  const float raw = float(std::clamp(step, double(-kLargestStep), double(kLargestStep)));
  return coding.base + raw * coding.scale;
}

}  // namespace

std::vector<SequencePlan> PlanSequences(const SourceScene& source, const ConvertOptions& options,
                                        ConversionNotes& notes) {
  const aiScene& scene = source.Scene();
  std::vector<SequencePlan> plans;
  if (options.sequences.empty()) {
    for (unsigned a = 0; a < scene.mNumAnimations; ++a) {
      const aiAnimation& animation = *scene.mAnimations[a];
      const Timeline timeline = TimelineOf(animation, options);
      // TimelineOf caps its count at one more than the limit, so every animation that is too long
      // is caught here.
      if (timeline.frameCount > kMaxFrames)
        ToolFail("%s: animation %u has more than %d frames", source.Path().c_str(), a, kMaxFrames);
      // Where ticks are frames, --fps changes only the playback speed and not the number of
      // frames. Where ticks measure time, the file rate already equals --fps, so both agree.
      const float rate = options.fps > 0 ? options.fps : timeline.fileRate;
      plans.push_back(PlanFromTimeline(AnimationLabel(animation, a), animation, timeline, 0,
                                       timeline.frameCount, rate));
    }
    if (plans.empty()) {
      // A default plan has no animation and a single frame, which makes SampleAll fall back to
      // every bone's rest transform.
      plans.emplace_back();
      plans.back().label = "rest";
      plans.back().frameRate = options.fps > 0 ? options.fps : kDefaultRate;
    }
    return plans;
  }
  if (scene.mNumAnimations == 0)
    ToolFail("%s: has no animation to cut --sequence from", source.Path().c_str());
  if (scene.mNumAnimations > 1)
    notes.Add("--sequence cuts the first of " + std::to_string(scene.mNumAnimations) +
              " animations; the others are not converted");
  const aiAnimation& animation = *scene.mAnimations[0];
  const Timeline timeline = TimelineOf(animation, options);
  for (const SequenceCut& cut : options.sequences) {
    // Cut frames count from 0 and the last one is included, so a cut of 0-9 needs a timeline of at
    // least 10 frames.
    if (cut.last >= timeline.frameCount)
      ToolFail("%s: --sequence %s:%d-%d lies outside the animation's frames 0-%d",
               source.Path().c_str(), cut.label.c_str(), cut.first, cut.last,
               timeline.frameCount - 1);
    // The cut's own rate comes first, then --fps, then the rate of the file.
    const float rate = cut.fps > 0 ? cut.fps : options.fps > 0 ? options.fps : timeline.fileRate;
    plans.push_back(PlanFromTimeline(cut.label, animation, timeline, cut.first,
                                     cut.last - cut.first + 1, rate));
  }
  return plans;
}

EncodedAnimation EncodeAnimation(const SourceScene& source, const Skeleton& skeleton,
                                 const std::vector<SequencePlan>& plans, ConversionNotes& notes) {
  // All sequences are sampled before any channel is coded, because a bone has a single base and
  // scale per channel for all of them and needs the range over every frame.
  const SampledFrames samples = SampleAll(source, skeleton, plans, notes);
  const std::vector<SkeletonBone>& bones = skeleton.Bones();
  EncodedAnimation encoded;
  encoded.sequences.resize(plans.size());
  for (size_t p = 0; p < plans.size(); ++p) {
    ymdbuild::Sequence& sequence = encoded.sequences[p];
    sequence.label = plans[p].label;
    sequence.frameRate = plans[p].frameRate;
    sequence.frameCount = plans[p].frameCount;
    sequence.blocks.resize(1);
  }
  for (size_t b = 0; b < bones.size(); ++b) {
    ymdbuild::Bone bone;
    bone.name = bones[b].name;
    bone.parent = bones[b].parent;
    std::array<double, ymdbuild::kChannelCount> lowest, highest;
    lowest.fill(std::numeric_limits<double>::infinity());
    highest.fill(-std::numeric_limits<double>::infinity());
    for (const auto& sequence : samples)
      for (const auto& frame : sequence)
        for (int c = 0; c < ymdbuild::kChannelCount; ++c) Widen(lowest[c], highest[c], frame[b][c]);
    const ChannelValues bind = BindValues(skeleton, int(b), lowest, highest);
    for (int c = 0; c < ymdbuild::kChannelCount; ++c) {
      // Channels 0 to 2 are reached by indexing from position.x and channels 3 to 5 from
      // rotation.x, which relies on x, y and z lying next to each other as floats.
      const ChannelCoding coding = ChooseCoding(lowest[c], highest[c], bind[c]);
      (c < 3 ? (&bone.position.x)[c] : (&bone.rotation.x)[c - 3]) = coding.base;
      bone.scale[c] = coding.scale;
      double& largest = c < 3 ? encoded.largestPositionError : encoded.largestAngleError;
      // Angles are sampled in radians but their error is reported in degrees; positions stay in
      // model units.
      const double unit = c < 3 ? 1.0 : 180.0 / M_PI;
      for (size_t p = 0; p < plans.size(); ++p) {
        std::vector<float> frames;
        for (const auto& frame : samples[p]) {
          // The error of a constant channel is counted too, since tiny motion below the threshold
          // is dropped in favour of the base.
          const float stored = coding.animated ? Quantise(coding, frame[b][c]) : coding.base;
          largest = std::max(largest, std::fabs(stored - frame[b][c]) * unit);
          frames.push_back(stored);
        }
        // Constant channels get no keyframes; the bone's base value already says all there is.
        if (coding.animated) encoded.sequences[p].blocks[0].Set(int(b), c, std::move(frames));
      }
    }
    encoded.bones.push_back(bone);
  }
  return encoded;
}

}  // namespace ymdconv
