/*
 * Parses the text in one forward pass, in the fixed order of the format's sections, and builds an
 * Assimp animation from it. Each section method pulls tokens through Next and its typed wrappers,
 * and the first mismatch throws with the current line number. The order matters for the data too:
 * the component count bounds the hierarchy's offsets, the hierarchy creates the joints the base
 * frame fills, and both must be complete before Key can turn a frame's numbers into keys. Reading
 * stops after the last frame.
 */
#include "md5_anim.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tool_error.h"

namespace ymdconv {

namespace {

// Frames x joints: the same bound as IQM's decoded frames.
constexpr long long kMaxKeys = 1LL << 22;
constexpr long kMaxJoints = 1 << 16;

// `flags` says which of the six components a frame supplies; the others keep their value from
// `base`.
struct Md5Joint {
  std::string name;
  int parent = -1;
  unsigned flags = 0;  // 1, 2, 4: position x, y, z; 8, 16, 32: rotation x, y, z
  long start = 0;      // its first animated component
  float base[6] = {};  // position, then rotation x, y, z
};

// Keeps a reference to the label and pointers into the text, so both must outlive the parser. One
// parser reads one text.
class Md5AnimParser {
 public:
  Md5AnimParser(const char* text, size_t size, const std::string& label)
      : at_(text), end_(text + size), label_(label) {}

  std::unique_ptr<aiAnimation> Parse() {
    Expect("MD5Version");
    const long version = Integer(0, 1 << 30);
    if (version != 10) Fail("MD5Version %ld (only 10 is read)", version);
    Expect("commandline");
    Quoted();
    Expect("numFrames");
    const long frames = Integer(1, 1 << 20);
    Expect("numJoints");
    const long joints = Integer(1, kMaxJoints);
    // Refused before anything is allocated per joint or per frame. 64 frames of 65536 joints are
    // exactly 4194304 keys and still pass.
    if (frames * joints > kMaxKeys)
      Fail("%ld frames of %ld joints: more than %lld keys", frames, joints, kMaxKeys);
    Expect("frameRate");
    const float rate = Number();
    if (!(rate > 0)) Fail("the frame rate is not positive");
    Expect("numAnimatedComponents");
    components_ = Integer(0, joints * 6);
    ReadHierarchy(joints);
    ReadBounds(frames);
    ReadBaseFrame();
    auto animation = std::make_unique<aiAnimation>();
    animation->mTicksPerSecond = rate;
    // Keys sit at ticks 0 to frames - 1: 25 frames at a rate of 24 last 24 ticks, one second. A
    // single frame has duration 0.
    animation->mDuration = double(frames - 1);
    animation->mNumChannels = unsigned(joints);
    // The trailing () fills the array with null, so an animation destroyed after a failed
    // allocation holds no stray channel pointers.
    animation->mChannels = new aiNodeAnim*[size_t(joints)]();
    for (long j = 0; j < joints; ++j) {
      aiNodeAnim* channel = animation->mChannels[j] = new aiNodeAnim;
      channel->mNodeName = joints_[size_t(j)].name;
      channel->mNumPositionKeys = channel->mNumRotationKeys = unsigned(frames);
      channel->mPositionKeys = new aiVectorKey[size_t(frames)];
      channel->mRotationKeys = new aiQuatKey[size_t(frames)];
    }
    // One buffer serves all the frames, because Key copies what it needs before the next frame
    // overwrites it.
    std::vector<float> values(static_cast<size_t>(components_));
    for (long f = 0; f < frames; ++f) {
      Expect("frame");
      // Requiring the number to equal the loop's count rejects skipped, repeated and swapped
      // frames.
      if (Integer(0, frames - 1) != f) Fail("frame %ld is not the next frame", f);
      Expect("{");
      // Reads exactly the declared count. A frame with too few numbers fails here on its brace,
      // one with too many fails at the Expect below.
      for (float& value : values) value = Number();
      Expect("}");
      for (long j = 0; j < joints; ++j)
        Key(*animation->mChannels[j], joints_[size_t(j)], values, f);
    }
    return animation;
  }

 private:
  [[noreturn]] void Fail(const char* format, ...) const __attribute__((format(printf, 2, 3))) {
    char message[512];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    ToolFail("%s: line %d: %s", label_.c_str(), line_, message);
  }

  // The next token: a quoted string's contents, a brace or parenthesis, or
  // a run of other characters. Comments (// to the line's end) are skipped.
  std::string Next() {
    while (at_ < end_) {
      if (*at_ == '\n') ++line_;
      // Stops at the line's end without consuming it, so the next round counts the newline. A "//"
      // inside a run of characters stays part of that token.
      if (*at_ == '/' && end_ - at_ > 1 && at_[1] == '/') {
        while (at_ < end_ && *at_ != '\n') ++at_;
      } else if (std::isspace(static_cast<unsigned char>(*at_))) {
        ++at_;
      } else {
        break;
      }
    }
    if (at_ == end_) Fail("the file ends too soon");
    const char* start = at_;
    if (*at_ == '"') {
      quoted_ = true;
      ++start;
      do ++at_;
      while (at_ < end_ && *at_ != '"' && *at_ != '\n');
      if (at_ == end_ || *at_ != '"') Fail("a quoted name does not end on its line");
      // Returns the text between the quotes and steps past the closing one. An empty name is
      // allowed; `quoted_` tells it, and a quoted brace, from plain tokens.
      return std::string(start, at_++);
    }
    quoted_ = false;
    if (std::strchr("{}()", *at_)) return std::string(1, *at_++);
    while (at_ < end_ && !std::isspace(static_cast<unsigned char>(*at_)) &&
           !std::strchr("{}()\"", *at_))
      ++at_;
    return std::string(start, at_);
  }

  void Expect(const char* wanted) {
    const std::string token = Next();
    if (quoted_ || token != wanted) Fail("\"%s\" where \"%s\" belongs", token.c_str(), wanted);
  }

  std::string Quoted() {
    std::string token = Next();
    if (!quoted_) Fail("\"%s\" where a quoted name belongs", token.c_str());
    return token;
  }

  // The whole token must be the number: "12x" leaves `end` at the x and fails, and a value too
  // large for long sets errno.
  long Integer(long lowest, long highest) {
    const std::string token = Next();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(token.c_str(), &end, 10);
    if (quoted_ || token.empty() || *end || errno || value < lowest || value > highest)
      Fail("\"%s\" where a whole number from %ld to %ld belongs", token.c_str(), lowest, highest);
    return value;
  }

  float Number() {
    const std::string token = Next();
    char* end = nullptr;
    const float value = std::strtof(token.c_str(), &end);
    // The finite test also turns away "nan", "inf" and numbers too large for a float.
    if (quoted_ || token.empty() || *end || !std::isfinite(value))
      Fail("\"%s\" where a number belongs", token.c_str());
    return value;
  }

  void ReadHierarchy(long joints) {
    Expect("hierarchy");
    Expect("{");
    for (long j = 0; j < joints; ++j) {
      Md5Joint joint;
      joint.name = Quoted();
      joint.parent = int(Integer(-1, kMaxJoints));
      // Parents have to come first, which rules out cycles; joint 0 can only have -1.
      if (joint.parent >= j)
        Fail("joint %ld (\"%s\") has parent %d, not an earlier joint", j, joint.name.c_str(),
             joint.parent);
      joint.flags = unsigned(Integer(0, 63));
      joint.start = Integer(0, components_);
      // Guarantees that Key stays inside the frame's values. With 8 components, a joint with flags
      // 56 starting at 6 needs three but finds two, and is refused.
      if (__builtin_popcount(joint.flags) > components_ - joint.start)
        Fail("joint %ld (\"%s\") animates components past the %ld the frames hold", j,
             joint.name.c_str(), components_);
      joints_.push_back(std::move(joint));
    }
    Expect("}");
  }

  void Vector(float* out) {
    Expect("(");
    for (int c = 0; c < 3; ++c) out[c] = Number();
    Expect(")");
  }

  void ReadBounds(long frames) {
    Expect("bounds");
    Expect("{");
    float ignored[3];
    // Two corners per frame, read only to reach the next section.
    for (long f = 0; f < 2 * frames; ++f) Vector(ignored);
    Expect("}");
  }

  void ReadBaseFrame() {
    Expect("baseframe");
    Expect("{");
    for (Md5Joint& joint : joints_) {
      Vector(joint.base);
      Vector(joint.base + 3);
    }
    Expect("}");
  }

  static void Key(aiNodeAnim& channel, const Md5Joint& joint, const std::vector<float>& values,
                  long frame) {
    float v[6];
    long next = joint.start;
    for (int c = 0; c < 6; ++c)
      v[c] = (joint.flags & (1u << c)) ? values[size_t(next++)] : joint.base[c];
    // Unit quaternions with w <= 0; w is left out.
    const float rest = 1 - v[3] * v[3] - v[4] * v[4] - v[5] * v[5];
    // A rotation of (0.6, 0, 0) leaves 0.64, so w is -0.8. Where rounding makes the remainder
    // negative w is 0, and Normalize brings the other three back to unit length.
    const float w = rest > 0 ? -std::sqrt(rest) : 0;
    channel.mPositionKeys[frame] = aiVectorKey(double(frame), aiVector3D(v[0], v[1], v[2]));
    channel.mRotationKeys[frame] =
        aiQuatKey(double(frame), aiQuaternion(w, v[3], v[4], v[5]).Normalize());
  }

  const char* at_;
  const char* end_;
  const std::string& label_;
  int line_ = 1;
  bool quoted_ = false;
  long components_ = 0;
  std::vector<Md5Joint> joints_;
};

}  // namespace

std::unique_ptr<aiAnimation> ReadMd5Anim(const char* text, size_t size, const std::string& label) {
  return Md5AnimParser(text, size, label).Parse();
}

}  // namespace ymdconv
