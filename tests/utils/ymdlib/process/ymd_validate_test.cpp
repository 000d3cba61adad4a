// The whole-model check of YMD_Process: every truncated prefix and every
// field pushed out of range is refused without reading outside the image
// (these run under AddressSanitizer with exact-size buffers), the refused
// image is left as given, and the layouts the format allows pass.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "yexception.h"
#include "ymd_test_models.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;
using ymdbuild::BuiltModel;
using ymdbuild::Layout;
using ymdbuild::Peek;
using ymdbuild::Poke;
using ymdtest::ExceptionSwitch;
using ymdtest::HeapImage;

using Image = std::vector<uint8_t>;

// Stays unscrambled so that fields can be patched at their layout offsets; callers scramble the
// result before processing it.
BuiltModel BuildFull() { return ymdbuild::BuildPlain(ymdtest::FullModel()); }

// Makes channel `channel` of `bone` in block 0 of `sequence` point at
// `slots` appended to the end of the image, so its data ends where the
// image does.
void ChannelAtEnd(BuiltModel& built, int sequence, int bone, int channel,
                  const std::vector<uint16_t>& slots) {
  Image& image = built.image;
  const size_t record = built.layout.sequence[sequence].anim + bone * sizeof(YMD_AnimChannels);
  // Rounds the end up to an even offset, 1001 to 1002 for example, so the 16-bit slots start on a
  // two-byte boundary.
  image.resize((image.size() + 1) & ~size_t{1});
  // A channel's offset counts from its bone's own channel record, not from the start of the image.
  const size_t relative = image.size() - record;
  // The channel field has only 16 bits. A failed ASSERT returns from this helper alone, so the
  // caller would go on with an image whose channel was not redirected.
  ASSERT_LT(relative, 65536u);
  Poke<uint16_t>(image, record + 2 * channel, static_cast<uint16_t>(relative));
  for (uint16_t slot : slots) {
    // Slots are stored low byte first.
    image.push_back(slot & 0xFF);
    image.push_back(slot >> 8);
  }
}

// The low byte holds how many values the run stores and the high byte how many frames it spans, so
// RunHeader(3, 12) is 0x0C03. Nothing makes the slots that follow agree with it: RunValuesPastEnd
// announces three values and supplies two.
uint16_t RunHeader(int stored, int span) { return static_cast<uint16_t>(stored | span << 8); }

// Changes only the declared count; the animation data keeps the runs it was built with, so the two
// can be made to disagree.
void SetFrameCount(BuiltModel& built, int sequence, int32_t frames) {
  Poke(built.image, built.layout.sequence[sequence].record + offsetof(YMD_Sequence, frameCount),
       frames);
}

// Processes the scrambled form of a patched plain image; expects success.
void ExpectAccepted(BuiltModel built) {
  // The model was taken by value, so scrambling here leaves the caller's plain image as it was.
  ymdbuild::Scramble(built.image);
  HeapImage image(built.image);
  EXPECT_TRUE(image.Process());
}

// The baseline for the corruption cases: the unpatched full model has to pass, or a refusal there
// would say nothing about the patched field.
TEST(YmdValidate, BuilderModelsPass) {
  ExpectAccepted(ymdbuild::BuildPlain(ymdbuild::MinimalModel()));
  ExpectAccepted(BuildFull());
  ExpectAccepted(ymdbuild::BuildPlain(ymdbuild::WalkerModel(), ymdbuild::WalkerBuildOptions()));
}

// Lengths run from 0 to one byte short of the whole image, since the complete image is valid. Each
// prefix gets its own allocation, so a read past the cut is a read past the heap block. The
// assertions stop at the first bad length instead of reporting thousands.
TEST(YmdValidate, EveryTruncatedPrefixIsRefusedAndLeftAsGiven) {
  const Image whole = ymdbuild::Build(ymdtest::FullModel());
  ExceptionSwitch off(false);
  for (size_t length = 0; length < whole.size(); ++length) {
    HeapImage image(whole, length);
    ASSERT_FALSE(image.Process()) << "prefix of " << length << " bytes accepted";
    ASSERT_TRUE(std::equal(whole.begin(), whole.begin() + length, image.data()))
        << "prefix of " << length << " bytes changed";
  }
}

// One corruption of a valid model: a field pushed out of range, and a piece
// of the message that names it.
struct Corruption {
  const char* name;
  // Runs on the plain image before scrambling, so it can read and write fields directly.
  std::function<void(BuiltModel&)> patch;
  const char* names;
};

// Lets googletest print the case by name, as the struct holds a std::function with no readable
// form.
void PrintTo(const Corruption& c, std::ostream* os) { *os << c.name; }

// Makes a patch that writes one fixed value. The position is a function because it depends on the
// layout, which exists only once the model is built. T sets the width of the write, so it has to
// match the field: uint16_t for a channel offset, uint8_t for a weight's bone.
template <typename T>
std::function<void(BuiltModel&)> Set(std::function<size_t(const BuiltModel&)> where, T value) {
  return [where, value](BuiltModel& built) { Poke<T>(built.image, where(built), value); };
}

// Offsets of the fields the table below patches.
const ymdbuild::SubmodelLayout& Torso(const BuiltModel& b, int level = 0) {
  // Level 0 is the set's own submodel; levels 1 and 2 belong to its LOD entries at distances 100
  // and 400.
  return b.layout.bodyPart[0].model[0].levels[level];
}
// `field` is a byte offset within the record and may reach into an array: the controllers offset
// plus 5 * 4 is the sixth 32-bit controller entry.
size_t Bone(const BuiltModel& b, int i, size_t field) {
  return b.layout.bones + i * sizeof(YMD_Bone) + field;
}
size_t Sequence(const BuiltModel& b, int i, size_t field) {
  return b.layout.sequence[i].record + field;
}
size_t BodyPart(const BuiltModel& b, int i, size_t field) {
  return b.layout.bodyPart[i].record + field;
}
size_t LodSet(const BuiltModel& b, size_t field) {
  return b.layout.bodyPart[0].model[0].lodSet + field;
}
size_t Submodel(const BuiltModel& b, size_t field) { return Torso(b).record + field; }
size_t Mesh(const BuiltModel& b, int i, size_t field) { return Torso(b).mesh[i].record + field; }
// The weights record of the first position entry of the torso.
size_t FirstWeights(const BuiltModel& b, size_t field) {
  // Weights records are reached through an index table, so the index is read from the image first.
  // That way the patched record is the one position 0 really uses.
  const uint16_t w = Peek<uint16_t>(b.image, Torso(b).weightIndices[ymdbuild::kPositions]);
  return Torso(b).weights + w * sizeof(YMD_Weights) + field;
}
// Offset fields are 32-bit, hence the cast. End(b) - n places a table so that exactly n bytes of
// the image remain for it.
int32_t End(const BuiltModel& b) { return static_cast<int32_t>(b.image.size()); }

// Wraps an offset expression in a lambda so that it is evaluated on the built model, under the
// name b. The cast to void covers expressions that do not mention b, such as plain header offsets.
// A comma in the expression must stand inside parentheses, or the preprocessor takes it as a
// second argument.
#define AT(expression) [](const BuiltModel& b) -> size_t { (void)b; return expression; }

std::vector<Corruption> Corruptions() {
  using H = YMD_Header;
  // Expected numbers follow from FullModel: with 3 bones, 2 controllers, 3 textures and 2 skin
  // references, the indices 3, 2, 3 and 2 are the first ones out of range. Other values aim at
  // arithmetic: 0x40000000 families of 2 two-byte references make 2^32 bytes, which is 0 in a
  // 32-bit product, and offsets near INT32_MAX overflow when a size is added.
  return {
      // Header counts and offsets.
      {"BoneCountAboveLimit", Set<int32_t>(AT(offsetof(H, boneCount)), 129), "bone count 129"},
      {"BonesPastEnd", Set<int32_t>(AT(offsetof(H, boneOffset)), 0x7FFFFFF0), "bones"},
      {"ControllerCountAboveLimit", Set<int32_t>(AT(offsetof(H, controllerCount)), 129),
       "controller count 129"},
      {"ControllersInHeader", Set<int32_t>(AT(offsetof(H, controllerOffset)), 300),
       "controllers"},
      {"AttachmentCountNegative", Set<int32_t>(AT(offsetof(H, attachmentCount)), -1),
       "attachment count -1"},
      {"AttachmentsPastEnd", Set<int32_t>(AT(offsetof(H, attachmentCount)), 100000000),
       "attachment"},
      {"HitboxesPastEnd",
       [](BuiltModel& b) { Poke<int32_t>(b.image, offsetof(H, hitboxOffset), End(b) - 63); },
       "hitbox"},
      {"NoSequence", Set<int32_t>(AT(offsetof(H, sequenceCount)), 0), "no sequence"},
      {"SequencesPastEnd", Set<int32_t>(AT(offsetof(H, sequenceCount)), 1000), "sequences"},
      {"BodyPartsPastEnd",
       [](BuiltModel& b) { Poke<int32_t>(b.image, offsetof(H, bodyPartOffset), End(b)); },
       "body parts"},
      {"TexturesPastEnd", Set<int32_t>(AT(offsetof(H, textureOffset)), INT32_MIN), "textures"},
      {"SkinRefCountNegative", Set<int32_t>(AT(offsetof(H, skinRefCount)), -2),
       "skin reference count -2"},
      {"NoSkinFamily", Set<int32_t>(AT(offsetof(H, skinFamilyCount)), 0), "no skin family"},
      {"SkinTableSizeWraps", Set<int32_t>(AT(offsetof(H, skinFamilyCount)), 0x40000000),
       "skin table"},
      {"RagdollsPastEnd", Set<int32_t>(AT(offsetof(H, ragdollCount)), 1000), "ragdoll"},
      {"CollisionPastEnd",
       [](BuiltModel& b) {
         // Grows the stored size by one instead of setting a fixed number, so the case does not
         // depend on how large the serialised block is.
         Poke<int32_t>(b.image, offsetof(H, collisionSize),
                       Peek<int32_t>(b.image, offsetof(H, collisionSize)) + 1);
       },
       "collision data"},
      {"CollisionOffsetWraps", Set<int32_t>(AT(offsetof(H, collisionOffset)), INT32_MAX),
       "collision data"},
      // Bone and controller indices.
      {"BoneParentIsItself", Set<int32_t>(AT(Bone(b, 1, offsetof(YMD_Bone, parent))), 1),
       "bone 1: parent 1"},
      {"BoneParentFollows", Set<int32_t>(AT(Bone(b, 0, offsetof(YMD_Bone, parent))), 2),
       "bone 0: parent 2"},
      {"BoneControllerOutOfRange",
       Set<int32_t>(AT(Bone(b, 1, offsetof(YMD_Bone, controllers) + 5 * 4)), 2),
       "bone 1: controller 2"},
      {"ControllerSlot8",
       Set<int32_t>(AT(b.layout.controllers + offsetof(YMD_BoneController, index)), 8),
       "controller 0: slot 8"},
      {"AttachmentBone", Set<int32_t>(AT(b.layout.attachments + offsetof(YMD_Attachment, bone)), 3),
       "attachment 0: bone 3"},
      {"HitboxBone", Set<int32_t>(AT(b.layout.hitboxes + sizeof(YMD_Hitbox)), -1),
       "hitbox 1: bone -1"},
      {"RagdollBone", Set<int32_t>(AT(b.layout.ragdolls), 3), "ragdoll 0: bone 3"},
      // Sequences and their animation.
      {"SequenceLabelUnterminated",
       [](BuiltModel& b) {
         // The label starts the record, so this fills its 64 bytes and leaves no terminator among
         // them.
         for (int i = 0; i < 64; ++i) b.image[Sequence(b, 2, i)] = 'a';
       },
       "sequence 2: label"},
      {"BlendCount3", Set<int32_t>(AT(Sequence(b, 1, offsetof(YMD_Sequence, blendCount))), 3),
       "sequence 1: blend count 3"},
      {"AnimBlocksPastEnd",
       [](BuiltModel& b) {
         // Twelve bytes remain, while sequence 4 needs channel records for nine blocks of three
         // bones.
         Poke<int32_t>(b.image, Sequence(b, 4, offsetof(YMD_Sequence, animOffset)), End(b) - 12);
       },
       "sequence 4: animation blocks"},
      {"ChannelOffsetPastEnd",
       Set<uint16_t>(AT(b.layout.sequence[3].anim + 2 * sizeof(YMD_AnimChannels) +
                        2 * YMD_CHANNEL_ROT_Z),
                     0xFFFF),
       "sequence 3 block 0 bone 2 channel 5: run at byte"},
      {"RunValuesPastEnd",
       [](BuiltModel& b) { ChannelAtEnd(b, 1, 0, 0, {RunHeader(3, 12), 1, 2}); },
       "sequence 1 block 0 bone 0 channel 0: run at byte"},
      {"ZeroSpanWalksPastData",
       [](BuiltModel& b) { ChannelAtEnd(b, 0, 0, 0, {RunHeader(2, 0), 1, 2}); },
       "sequence 0 block 0 bone 0 channel 0: run at byte"},
      {"NextRunMissingBeforeTheLastFrame",
       [](BuiltModel& b) {
         // The run covers frame 0 only. With the count raised to 2, frame 0 is no longer the last
         // one, so it needs the first value of a following run, and the image ends before that.
         // With the count left at 1 the same data is accepted, as
         // NextRunLookupPastTheDataAtTheLastFramePasses shows.
         ChannelAtEnd(b, 0, 0, 0, {RunHeader(1, 1), 7});
         SetFrameCount(b, 0, 2);
       },
       "next run's first value"},
      // Body parts, LOD sets and entries.
      {"ModelCountZero", Set<int32_t>(AT(BodyPart(b, 0, offsetof(YMD_BodyPart, modelCount))), 0),
       "body part 0: model count 0"},
      {"BaseZero", Set<int32_t>(AT(BodyPart(b, 1, offsetof(YMD_BodyPart, base))), 0),
       "body part 1: model count 1 or base 0"},
      {"ModelArrayPastEnd",
       [](BuiltModel& b) {
         // Body part 0 has two models with a four-byte offset each, so the four bytes left hold
         // only the first.
         Poke<int32_t>(b.image, BodyPart(b, 0, offsetof(YMD_BodyPart, modelOffset)), End(b) - 4);
       },
       "body part 0: model array"},
      {"LodSetPastEnd",
       [](BuiltModel& b) { Poke<int32_t>(b.image, b.layout.bodyPart[1].models, End(b) - 8); },
       "body part 1 model 0: LOD set"},
      {"LodCountNegative", Set<int32_t>(AT(LodSet(b, offsetof(YMD_LodSet, lodCount))), -1),
       "body part 0 model 0: -1 LOD entries"},
      {"LodEntriesPastEnd",
       [](BuiltModel& b) {
         // An entry takes 8 bytes and the torso has two, so only one fits in front of the end.
         Poke<int32_t>(b.image, LodSet(b, offsetof(YMD_LodSet, lodOffset)), End(b) - 8);
       },
       "body part 0 model 0: 2 LOD entries"},
      {"LodEntrySubmodelPastEnd",
       [](BuiltModel& b) {
         // 8 steps over the first entry and 4 reaches the submodel offset inside the second. The
         // message calls it LOD 2 because LOD 0 is the set's own submodel.
         Poke<int32_t>(b.image, b.layout.bodyPart[0].model[0].lodEntries + 8 + 4, End(b) - 63);
       },
       "body part 0 model 0 LOD 2: submodel"},
      {"LodSetSubmodelNegative", Set<int32_t>(AT(LodSet(b, offsetof(YMD_LodSet, submodel))), -64),
       "body part 0 model 0 LOD 0: submodel"},
      // Submodels: streams and weights.
      {"MeshesPastEnd", Set<int32_t>(AT(Submodel(b, offsetof(YMD_Submodel, meshCount))), 1000),
       "LOD 0: 1000 meshes"},
      {"StreamCountAboveLimit",
       Set<int32_t>(AT(Submodel(b, offsetof(YMD_Submodel, positionCount))), 8193),
       "LOD 0: position count 8193"},
      {"WeightIndicesPastEnd",
       [](BuiltModel& b) {
         // The quad has two normals with a two-byte index each, so the second index would lie past
         // the end.
         Poke<int32_t>(b.image, Submodel(b, offsetof(YMD_Submodel, normalWeightsOffset)),
                       End(b) - 2);
       },
       "LOD 0: normal weight indices"},
      {"WeightIndexPastEnd",
       Set<uint16_t>(AT(Torso(b).weightIndices[ymdbuild::kBinormals] + 2), 0xFFFF),
       "LOD 0: binormal 1: weights 65535"},
      {"WeightsOffsetPastEnd",
       Set<int32_t>(AT(Submodel(b, offsetof(YMD_Submodel, weightsOffset))), INT32_MAX - 8),
       "LOD 0: position 0: weights"},
      {"InfluenceCount5", Set<int32_t>(AT(FirstWeights(b, offsetof(YMD_Weights, count))), 5),
       "influence count 5"},
      {"InfluenceCountNegative",
       Set<int32_t>(AT(FirstWeights(b, offsetof(YMD_Weights, count))), -1),
       "influence count -1"},
      {"WeightBoneOutOfRange", Set<uint8_t>(AT(FirstWeights(b, offsetof(YMD_Weights, bone))), 3),
       "position 0: bone 3"},
      {"VectorsPastEnd",
       [](BuiltModel& b) {
         // One vector of three floats needs 12 bytes, so 11 is a single byte too few.
         Poke<int32_t>(b.image, Submodel(b, offsetof(YMD_Submodel, tangentOffset)), End(b) - 11);
       },
       "LOD 0: 1 tangent vectors"},
      // Meshes, vertex references, triangles, skins, textures.
      {"SkinRefOutOfRange", Set<int32_t>(AT(Mesh(b, 1, offsetof(YMD_Mesh, skinRef))), 2),
       "mesh 1: skin reference 2"},
      {"VertexRefsPastEnd",
       [](BuiltModel& b) {
         Poke<int32_t>(b.image, Mesh(b, 0, offsetof(YMD_Mesh, vertexOffset)), End(b) - 24);
       },
       "mesh 0: 4 vertices"},
      {"VertexRefStreamEntry",
       Set<int32_t>(AT(Torso(b).mesh[0].vertices + 3 * sizeof(YMD_VertexRef) +
                       offsetof(YMD_VertexRef, tangent)),
                    1),
       "mesh 0: vertex 3: stream entry 1"},
      {"TrianglesPastEnd", Set<int32_t>(AT(Mesh(b, 1, offsetof(YMD_Mesh, triangleCount))), 30000),
       "mesh 1: 30000 triangles"},
      {"TriangleIndexOutOfRange", Set<uint16_t>(AT(Torso(b, 2).mesh[1].indices + 4), 4),
       "LOD 2: mesh 1: index 4 out of range"},
      {"SkinTableTexture", Set<int16_t>(AT(b.layout.skin + 2 * 2), 3),
       "skin family 1 entry 0: texture 3"},
      {"TextureNameUnterminated",
       [](BuiltModel& b) {
         // Fills all 64 bytes of the second texture's name, again leaving no terminator.
         for (int i = 0; i < 64; ++i) b.image[b.layout.textures + sizeof(YMD_Texture) + i] = 'x';
       },
       "texture 1: name"},
  };
}

class YmdValidateCorruption : public testing::TestWithParam<Corruption> {};

// Runs each case twice on fresh copies: with the switch off to compare the bytes left behind, then
// with it on to read the message.
TEST_P(YmdValidateCorruption, IsRefusedAndLeftAsGiven) {
  BuiltModel built = BuildFull();
  GetParam().patch(built);
  // Scrambling comes after the patch, so the image unscrambles properly and the refusal comes from
  // the data check, not from an earlier one such as "Decryption failed".
  ymdbuild::Scramble(built.image);
  {
    // The inner scope ends the switch's lifetime, which turns exceptions back on for the second
    // half.
    ExceptionSwitch off(false);
    HeapImage image(built.image);
    EXPECT_FALSE(image.Process());
    // Compares with the scrambled input: a refused image must not be left unscrambled, unlike one
    // that fails the decryption check.
    EXPECT_EQ(image.Bytes(), built.image);
  }
  HeapImage image(built.image);
  try {
    image.Process();
    FAIL() << "accepted";
  } catch (const YException& e) {
    // Only the prefix and the naming piece are compared, so details such as the byte position of a
    // run are free to change.
    EXPECT_THAT(e.message, StartsWith("Bad YMD data ("));
    EXPECT_THAT(e.message, HasSubstr(GetParam().names));
    EXPECT_STREQ(e.function, "YMD_Process");
  }
}

INSTANTIATE_TEST_SUITE_P(Fields, YmdValidateCorruption, testing::ValuesIn(Corruptions()),
                         [](const testing::TestParamInfo<Corruption>& info) {
                           // Becomes part of the test's name, so each case name must be unique and
                           // hold only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

// Layouts the format allows that a stricter check could wrongly refuse.
TEST(YmdValidate, LodEntriesOutOfOrderPass) {
  ymdbuild::Model model = ymdbuild::MinimalModel();
  // A copy, taken before the list is replaced, so the three entries repeat the full-detail
  // submodel and differ only in distance.
  ymdbuild::Submodel level = model.bodyParts[0].models[0].submodel;
  model.bodyParts[0].models[0].lods = {{400, level}, {100, level}, {250, level}};
  ExpectAccepted(ymdbuild::BuildPlain(model));
}

TEST(YmdValidate, NextRunLookupPastTheDataAtTheLastFramePasses) {
  // The sequence has one frame; its run's last frame would interpolate
  // toward a next run that is not there (the data ends with the image).
  BuiltModel built = BuildFull();
  // The accepted counterpart of NextRunMissingBeforeTheLastFrame: the same two slots, but sequence
  // 0 keeps its single frame, so the missing next run is never needed.
  ChannelAtEnd(built, 0, 1, YMD_CHANNEL_ROT_X, {RunHeader(1, 1), 7});
  ExpectAccepted(built);

  // Runs spanning no frame are passed over as long as the walk stays in the
  // data; a run storing more than it spans sends every frame to its start.
  BuiltModel skipping = BuildFull();
  // The first run spans nothing, so the walk steps over its header and two values, three slots, to
  // the second header. That run stores 3 values for a span of 2. Sequence 2 has five frames, more
  // than this span, yet no further run has to follow.
  ChannelAtEnd(skipping, 2, 0, YMD_CHANNEL_POS_X, {RunHeader(2, 0), 1, 2, RunHeader(3, 2), 4, 5, 6});
  ExpectAccepted(skipping);
}

}  // namespace
