// Fuzzes ymdlib with model images. Inputs are plain images (check word
// filled in, nothing scrambled): the harness scrambles each with the key in
// its own header, so mutations reach the model check instead of dying at
// "Decryption failed". Images YMD_Process accepts are then read by
// YMD_LoadMeshes and YMD_GetLodInfo, which must stay inside them, and their
// animation channels are sampled at many frames the way the model viewer
// samples them (ymd_anim.h). Last, every accepted image is posed as the
// viewer poses it, for several sequences, frames and blend and controller
// settings, and each reachable submodel is skinned into the viewer's fixed
// buffers with vertex weighting on and off.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "studio.h"
#include "studio_internal.h"
#include "ymd_anim.h"
#include "ymdlib.h"
#include "yscramble.h"

namespace {

bool Setup() {
  YMD_Initialize(nullptr, nullptr);
  YMD_EnableExceptions(false);
  return true;
}

template <typename T>
const T* At(const uint8_t* image, int64_t offset, int64_t index = 0) {
  return reinterpret_cast<const T*>(image + offset) + index;
}

// Frames 0 to 63 and the last frame of every animated channel of every
// block of every sequence, bounded in total so one input stays fast.
void SampleChannels(const uint8_t* image) {
  const YMD_Header& header = *At<YMD_Header>(image, 0);
  int64_t budget = 200000;
  volatile float sink = 0;
  for (int32_t q = 0; q < header.sequenceCount; ++q) {
    const YMD_Sequence& sequence = *At<YMD_Sequence>(image, header.sequenceOffset, q);
    const int64_t records = int64_t(sequence.blendCount) * header.boneCount;
    for (int64_t r = 0; r < records; ++r) {
      const YMD_AnimChannels* record = At<YMD_AnimChannels>(image, sequence.animOffset, r);
      for (int c = 0; c < YMD_CHANNEL_COUNT; ++c) {
        const YMD_AnimValue* data = YMD_ChannelData(record, c);
        if (!data) continue;
        const int last = sequence.frameCount > 1 ? sequence.frameCount - 1 : 0;
        for (int f = 0; budget > 0; f = f < 63 ? f + 1 : last) {
          int a, b;
          YMD_SampleRotationRaw(data, f, sequence.frameCount, a, b);
          sink = sink + float(a + b) + YMD_SamplePositionRaw(data, f, 0.5f, sequence.frameCount);
          --budget;
          if (f == last) break;
        }
      }
    }
  }
}

// The viewer's fixed buffers, as large as in the model object.
float g_bones[YMD_MAX_BONES][3][4];
float g_streams[YMD_STREAM_COUNT][YMD_MAX_STREAM_ENTRIES][3];

void PoseAndSkin(const uint8_t* image) {
  const YMD_Header* header = reinterpret_cast<const YMD_Header*>(image);
  static const struct {
    uint8_t blend[2];
    uint8_t controllers[8];
  } kSettings[] = {{{0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
                   {{255, 255}, {255, 255, 255, 255, 255, 255, 255, 255}},
                   {{128, 60}, {127, 3, 200, 64, 128, 1, 90, 33}}};
  const int32_t sequences[] = {0, 1, header->sequenceCount - 1, 1000};
  for (int32_t wanted : sequences) {
    int32_t sequence = wanted;
    const int32_t index = wanted >= 0 && wanted < header->sequenceCount ? wanted : 0;
    const YMD_Sequence& seq = StudioRecord<YMD_Sequence>(header, header->sequenceOffset, index);
    const float last = float(seq.frameCount - 1);
    const float frames[] = {0.0f, 0.5f, last - 0.25f, last, last + 0.5f, -0.5f, 1e30f, NAN};
    for (float frame : frames)
      for (const auto& settings : kSettings)
        Studio_PoseModel(header, &sequence, frame, settings.blend, settings.controllers, g_bones);
  }
  float(*const streams[YMD_STREAM_COUNT])[3] = {g_streams[0], g_streams[1], g_streams[2],
                                                g_streams[3]};
  int budget = 64;  // submodels per input
  for (int32_t p = 0; p < header->bodyPartCount; ++p) {
    const YMD_BodyPart& part = StudioRecord<YMD_BodyPart>(header, header->bodyPartOffset, p);
    for (int32_t body : {0, 1, 7, -3}) {
      const int32_t lodSet = StudioChooseModel(header, part, body);
      if (lodSet < 0) continue;
      for (int32_t lod = 0; lod <= StudioRecord<YMD_LodSet>(header, lodSet).lodCount + 1; ++lod) {
        if (budget-- <= 0) return;
        const YMD_Submodel& submodel = *StudioLodSubmodel(header, lodSet, lod);
        Studio_SkinSubmodel(header, submodel, g_bones, (lod & 1) == 0, streams);
      }
    }
  }
}

void ReadAccepted(const uint8_t* image) {
  SampleChannels(image);
  PoseAndSkin(image);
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
