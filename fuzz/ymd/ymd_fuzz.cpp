// Fuzzes ymdlib with model images. Inputs are plain images (check word
// filled in, nothing scrambled): the harness scrambles each with the key in
// its own header, so mutations reach the model check instead of dying at
// "Decryption failed". Images YMD_Process accepts are then read by
// YMD_LoadMeshes and YMD_GetLodInfo, which must stay inside them.
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

#include "ymdlib.h"
#include "yscramble.h"

namespace {

bool Setup() {
  YMD_Initialize(nullptr, nullptr);
  YMD_EnableExceptions(false);
  return true;
}

void ReadAccepted(const uint8_t* image) {
  // A few choices of body, skin, sequence and distance, so that other models
  // of a body part, other skin rows and LOD levels are reached too.
  static const struct {
    float distance;
    int body, skin, sequence;
  } kCalls[] = {{0, 0, 0, 0}, {1e9f, 1, 1, 1}, {150, 5, -1, 1000}};
  for (const auto& call : kCalls) {
    YMD_LoadedMesh* meshes = nullptr;
    int count = 0;
    float boundsMin[3], boundsMax[3];
    if (YMD_LoadMeshes(image, call.distance, call.body, call.skin, call.sequence, boundsMin,
                       boundsMax, &meshes, &count))
      YMD_FreeMeshes(meshes, count);
  }
  float distances[16];
  YMD_GetLodInfo(image, 0, distances, 16);
  YMD_GetLodInfo(image, 3, nullptr, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Setup();
  (void)ready;
  if (size > INT_MAX) return 0;
  // An exact-size copy: the sanitizer reports any read past the image.
  std::unique_ptr<uint8_t[]> image(new uint8_t[size ? size : 1]);
  if (size) memcpy(image.get(), data, size);
  if (size > YMD_CHECK_OFFSET) {
    YMD_Header header;
    memcpy(&header, image.get(), sizeof header);
    ScrambleBlock(image.get() + YMD_CHECK_OFFSET, size - YMD_CHECK_OFFSET, header.key);
  }
  if (YMD_Process(image.get(), static_cast<int>(size))) ReadAccepted(image.get());
  return 0;
}
