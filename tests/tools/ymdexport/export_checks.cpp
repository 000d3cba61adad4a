/*
 * Runs the exporter, the validator and the three.js script as child processes, and gathers the
 * points of a posed model under texture or material names. The points come by three separate
 * routes: the viewer's bone and skinning code, YMD_LoadMeshes, and an Assimp scene. Each route
 * fills a PosedModel by appending mesh after mesh, so tests can compare two of them group by group
 * and point by point. The two tool runners hand a failing exit code back to the caller, while the
 * helpers that must produce data throw std::runtime_error.
 */
#include "export_checks.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "studio.h"
#include "studio_internal.h"
#include "support/temp_dir.h"
#include "ystdlib.h"

namespace ymdexport_test {

namespace {

// Wrapped in a struct so that make_unique can put the whole array on the heap and sizeof of the
// member covers every bone.
struct Bones {
  float m[YMD_MAX_BONES][3][4];
};

// Each bone at its base values, concatenated from the roots down.
void RestBones(const YMD_Header* header, float (*bones)[3][4]) {
  // A parent's matrix is read as already finished, so parents must come before their children in
  // the bone table. A root has no parent and its local matrix is its model-space matrix.
  for (int i = 0; i < header->boneCount; ++i) {
    const YMD_Bone& bone = StudioRecord<YMD_Bone>(header, header->boneOffset, i);
    float quaternion[4], local[3][4];
    // value[0] to value[2] are the translation, which becomes the fourth column; the angles start
    // at value[3].
    Y_AngleQuaternion(&bone.value[3], quaternion);
    Y_QuaternionMatrix(quaternion, &local[0][0]);
    for (int r = 0; r < 3; ++r) local[r][3] = bone.value[r];
    if (bone.parent < 0)
      memcpy(bones[i], local, sizeof local);
    else
      Y_ConcatTransforms(&bones[bone.parent][0][0], &local[0][0], &bones[i][0][0]);
  }
}

}  // namespace

ToolRun RunYmdexport(const std::vector<std::string>& args) {
  std::vector<std::string> argv{YORVANE_BINARY_DIR "/bin/ymdexport"};
  argv.insert(argv.end(), args.begin(), args.end());
  return ymdconv_test::RunProgram(argv);
}

ToolRun RunValidator(const std::vector<std::string>& files) {
  std::vector<std::string> argv{NODE_PROGRAM, YMDEXPORT_TESTS_DIR "/validate_gltf.mjs",
                                YORVANE_SOURCE_DIR "/tests/node/node_modules"};
  argv.insert(argv.end(), files.begin(), files.end());
  return ymdconv_test::RunProgram(argv);
}

nlohmann::json PlayInThree(const std::string& glb) {
  const ToolRun run =
      ymdconv_test::RunProgram({NODE_PROGRAM, YMDEXPORT_TESTS_DIR "/three_play.mjs",
                                YORVANE_SOURCE_DIR "/tests/node/node_modules", glb});
  // Without a clean exit there may be no JSON to parse, so the script's own error text is passed
  // on instead.
  if (run.exitCode != 0) throw std::runtime_error("three_play.mjs failed: " + run.err);
  return nlohmann::json::parse(run.out);
}

nlohmann::json ReadGltfJson(const std::string& path) {
  const ytest::Bytes bytes = ytest::ReadFileBytes(path);
  // The size test comes first because size() - 4 would wrap round for a shorter path.
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".glb") == 0) {
    uint32_t length = 0;
    // A .glb opens with a 12-byte header and the first chunk's 8-byte header. The chunk's length
    // is therefore at byte 12 and its JSON begins at byte 20.
    if (bytes.size() < 20) throw std::runtime_error(path + ": too short for a .glb");
    memcpy(&length, bytes.data() + 12, 4);
    return nlohmann::json::parse(bytes.begin() + 20, bytes.begin() + 20 + length);
  }
  return nlohmann::json::parse(bytes.begin(), bytes.end());
}

PosedModel ViewerPose(const ymdconv_test::ProcessedModel& model, int sequence, float frame,
                      bool rest) {
  const YMD_Header* header = &model.Header();
  auto bones = std::make_unique<Bones>();
  if (rest) {
    RestBones(header, bones->m);
  } else {
    auto viewer = std::make_unique<cStudioModel>();
    viewer->header = const_cast<YMD_Header*>(header);  // posing only reads it
    viewer->SelectSequence(sequence);
    for (int slot = 0; slot < YMD_CONTROLLER_SLOTS; ++slot) viewer->SetControllerValue(slot, 0);
    viewer->frame = frame;
    viewer->BuildBoneTransforms();
    // Copied out because the viewer object ends with this block. Its header pointer is then
    // cleared, since the header belongs to `model` and not to the viewer.
    memcpy(bones->m, viewer->boneTransforms, sizeof bones->m);
    viewer->header = nullptr;
  }
  // Flat float vectors viewed as arrays of float[3]. They must not be resized once `streams`
  // points into them, and they are reused for each submodel, so points have to be copied out
  // before the next one is skinned.
  std::vector<float> buffers[YMD_STREAM_COUNT];
  float(*streams[YMD_STREAM_COUNT])[3];
  for (int s = 0; s < YMD_STREAM_COUNT; ++s) {
    buffers[s].resize(YMD_MAX_STREAM_ENTRIES * 3);
    streams[s] = reinterpret_cast<float(*)[3]>(buffers[s].data());
  }
  PosedModel posed;
  for (int b = 0; b < header->bodyPartCount; ++b) {
    const YMD_BodyPart& part = StudioRecord<YMD_BodyPart>(header, header->bodyPartOffset, b);
    const int32_t lodSet = StudioChooseModel(header, part, 0);
    if (lodSet < 0) continue;
    const YMD_Submodel& submodel = *StudioLodSubmodel(header, lodSet, 0);
    if (submodel.positionCount <= 0 || submodel.meshCount <= 0) continue;
    Studio_SkinSubmodel(header, submodel, bones->m, true, streams);
    for (int m = 0; m < submodel.meshCount; ++m) {
      const YMD_Mesh& mesh = StudioRecord<YMD_Mesh>(header, submodel.meshOffset, m);
      // Skipped before the map is touched: operator[] below would otherwise create an empty group
      // and upset the group counts that tests compare.
      if (mesh.triangleCount <= 0) continue;
      std::vector<aiVector3D>& out = posed[model.TextureName(model.SkinEntry(0, mesh.skinRef))];
      for (int v = 0; v < mesh.vertexCount; ++v) {
        // Vertices refer to skinned positions by index, so a position shared by two vertices is
        // appended twice and the count follows the vertices.
        const float* p =
            streams[0][StudioRecord<YMD_VertexRef>(header, mesh.vertexOffset, v).position];
        out.emplace_back(p[0], p[1], p[2]);
      }
    }
  }
  return posed;
}

PosedModel LoadedPose(const ymdconv_test::ProcessedModel& model, int sequence) {
  YMD_LoadedMesh* meshes = nullptr;
  int count = 0;
  float boundsMin[3], boundsMax[3];
  if (!YMD_LoadMeshes(&model.Header(), 0, 0, 0, sequence, boundsMin, boundsMax, &meshes, &count))
    throw std::runtime_error("YMD_LoadMeshes made no mesh");
  PosedModel posed;
  for (int m = 0; m < count; ++m)
    for (int v = 0; v < meshes[m].vertexCount; ++v) {
      const float* p = meshes[m].vertices[v].position;
      posed[meshes[m].name].emplace_back(p[0], p[1], p[2]);
    }
  YMD_FreeMeshes(meshes, count);
  return posed;
}

PosedModel ImportedPose(const aiScene& scene, const std::string& animation, double seconds) {
  const aiAnimation* chosen = nullptr;
  for (unsigned a = 0; a < scene.mNumAnimations && !animation.empty(); ++a)
    if (animation == scene.mAnimations[a]->mName.C_Str()) chosen = scene.mAnimations[a];
  // A null `chosen` means the rest pose, so a misspelt name has to stop here or it would be
  // compared as one.
  if (!animation.empty() && !chosen) throw std::runtime_error("no animation " + animation);
  // Assimp keys count in ticks: at 1000 ticks per second, 0.5 seconds is tick 500. A missing or
  // zero rate counts as one tick per second.
  const double ticks = chosen && chosen->mTicksPerSecond > 0 ? chosen->mTicksPerSecond : 1;
  PosedModel posed;
  for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
    const aiMesh& mesh = *scene.mMeshes[m];
    const std::string name = scene.mMaterials[mesh.mMaterialIndex]->GetName().C_Str();
    std::vector<aiVector3D>& out = posed[name];
    // The point (1, 2, 3) becomes (3, 1, 2), so the height 2 moves from y to z.
    for (const aiVector3D& v : ymdconv_test::PoseReference(scene, mesh, chosen, seconds * ticks))
      out.emplace_back(v.z, v.x, v.y);  // glTF's axes back to the model's
  }
  return posed;
}

// A box of 3 x 4 x 12 gives the square root of 9 + 16 + 144, which is 13. Tests scale their
// tolerances by this.
double ModelSize(const ymdconv_test::ProcessedModel& model) {
  const YMD_Header& h = model.Header();
  double sum = 0;
  for (int c = 0; c < 3; ++c)
    sum += double(h.boundsMax[c] - h.boundsMin[c]) * (h.boundsMax[c] - h.boundsMin[c]);
  return std::sqrt(sum);
}

}  // namespace ymdexport_test
