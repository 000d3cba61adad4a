#include "declared_motion.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ymdconv {

namespace {

// Enough for every header read here and the first lines of an MD5 mesh.
constexpr size_t kHeadBytes = 4096;

std::vector<uint8_t> ReadHead(const std::string& path) {
  std::vector<uint8_t> head(kHeadBytes);
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return {};
  head.resize(std::fread(head.data(), 1, head.size(), file));
  std::fclose(file);
  return head;
}

// A little-endian 32-bit count at `offset`, or -1 past the end.
long CountAt(const std::vector<uint8_t>& head, size_t offset) {
  if (offset > head.size() || head.size() - offset < 4) return -1;
  const uint32_t value = uint32_t(head[offset]) | uint32_t(head[offset + 1]) << 8 |
                         uint32_t(head[offset + 2]) << 16 | uint32_t(head[offset + 3]) << 24;
  return value > 0x7fffffff ? -1 : long(value);
}

bool StartsWith(const std::vector<uint8_t>& head, const char* magic) {
  const size_t length = std::strlen(magic);
  return head.size() >= length && std::memcmp(head.data(), magic, length) == 0;
}

}  // namespace

DeclaredMotion ReadDeclaredMotion(const std::string& path) {
  const std::vector<uint8_t> head = ReadHead(path);
  DeclaredMotion declared;
  // Offsets of the counts in each format's header.
  if (StartsWith(head, "IDP2")) {
    declared.vertexFrames = CountAt(head, 40);
  } else if (StartsWith(head, "IDP3")) {
    declared.vertexFrames = CountAt(head, 76);
  } else if (StartsWith(head, "MD5Version")) {
    const std::string text(head.begin(), head.end());
    const size_t at = text.find("numJoints");
    if (at != std::string::npos) {
      const long joints = std::strtol(text.c_str() + at + 9, nullptr, 10);
      if (joints >= 0) declared.joints = joints;
    }
  }
  return declared;
}

void NoteLostMotion(const DeclaredMotion& declared, unsigned bones, ConversionNotes& notes) {
  // Joints that weigh no vertex may come through without a bone, so only a
  // skeleton that arrives with no bone at all counts as lost.
  if (declared.joints > 0 && bones == 0)
    notes.Add("the file declares " + std::to_string(declared.joints) +
              " joint(s) but the import delivered no bone: the skeleton is lost");
  if (declared.vertexFrames > 1)
    notes.Add("the file holds " + std::to_string(declared.vertexFrames) +
              " frames of vertex animation; only the first is converted");
}

}  // namespace ymdconv
