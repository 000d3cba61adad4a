// ymdconv on scenes the tests make themselves: a small smooth-skinned,
// animated scene written with Assimp's COLLADA exporter (up to 6 influences
// a vertex, known weights), and inputs the tool must refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <assimp/Exporter.hpp>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "conversion_checks.h"
#include "support/temp_dir.h"

namespace ymdconv_test {
namespace {

// Runs the ymdconv command line on inputs built in code, then checks its exit status, its messages
// and the converted model against results worked out here. The smooth-skin fixture exports one
// Assimp scene and shares it between its tests, which pose the output and compare it with a
// separate skinning of the same scene. The other tests write small OBJ, COLLADA or MD5 texts into
// a temporary directory of their own, convert them and count or match triangles, normals, bounds
// and levels. Output is read only after the run's exit status has been asserted, so a failed
// conversion stops the test first.
constexpr int kBones = 6;
constexpr int kVertices = 5;
using Influences = std::vector<std::pair<int, float>>;  // bone, weight

// Vertex v has the influences of row v; rows 0 and 1 have more than 4.
const Influences kWeights[kVertices] = {
    {{0, 0.05f}, {1, 0.10f}, {2, 0.15f}, {3, 0.20f}, {4, 0.22f}, {5, 0.28f}},
    {{0, 0.10f}, {1, 0.30f}, {2, 0.20f}, {3, 0.25f}, {4, 0.15f}},
    {{0, 0.40f}, {1, 0.30f}, {2, 0.20f}, {5, 0.10f}},
    {{3, 0.50f}, {4, 0.50f}},
    {{5, 1.00f}},
};
// What the converter must keep: the 4 heaviest, scaled back to a sum of 1.
const Influences kKept[kVertices] = {
    {{2, 0.15f / 0.85f}, {3, 0.20f / 0.85f}, {4, 0.22f / 0.85f}, {5, 0.28f / 0.85f}},
    {{1, 0.30f / 0.90f}, {2, 0.20f / 0.90f}, {3, 0.25f / 0.90f}, {4, 0.15f / 0.90f}},
    kWeights[2],
    kWeights[3],
    kWeights[4],
};

// The name is the only link between a scene node, its aiBone, its animation channel and the bone
// in the converted model, so all of them must take it from here.
std::string BoneName(int b) { return "bone" + std::to_string(b); }

// Both lists must have the same length, since the position count also sizes and indexes the
// rotations. The caller owns the returned channel until it is stored in an animation, which then
// frees it.
aiNodeAnim* Channel(const std::string& node, const std::vector<aiVector3D>& positions,
                    const std::vector<aiQuaternion>& rotations) {
  // COLLADA's exporter wants as many position, rotation and scale keys.
  auto* channel = new aiNodeAnim;
  channel->mNodeName = aiString(node);
  const unsigned count = unsigned(positions.size());
  channel->mNumPositionKeys = channel->mNumRotationKeys = channel->mNumScalingKeys = count;
  channel->mPositionKeys = new aiVectorKey[count];
  channel->mRotationKeys = new aiQuatKey[count];
  channel->mScalingKeys = new aiVectorKey[count];
  for (unsigned k = 0; k < count; ++k) {
    // Three keys fall at 0, 0.5 and 1 second, which fills the animation's duration of 1 at one
    // tick per second.
    const double seconds = 0.5 * k;  // the exporter writes key times as seconds
    channel->mPositionKeys[k] = aiVectorKey(seconds, positions[k]);
    channel->mRotationKeys[k] = aiQuatKey(seconds, rotations[k]);
    channel->mScalingKeys[k] = aiVectorKey(seconds, aiVector3D(1, 1, 1));
  }
  return channel;
}

// bone0 under the root, bones 1 to 5 under bone0, each placed and turned
// differently; bone0 turns about z and bone3 moves and turns about x over
// one second.
std::unique_ptr<aiScene> SmoothSkinnedScene() {
  auto scene = std::make_unique<aiScene>();
  scene->mRootNode = new aiNode("root");
  std::vector<aiNode*> bones;
  // bone0 has to be made first, because the later bones are attached to bones[0]. addChildren
  // hands each node to its parent, so deleting the scene frees them all.
  for (int b = 0; b < kBones; ++b) {
    aiNode* node = new aiNode(BoneName(b));
    // The arguments are scale, rotation and position. For bone 3 they give a turn of 0.6 radians
    // and the position (4.5, 1, 1.5); bone 0 gets no turn and (0, -1, 0).
    node->mTransformation = aiMatrix4x4(
        aiVector3D(1, 1, 1), aiQuaternion(aiVector3D(0.3f, 1, 0.2f).Normalize(), 0.2f * b),
        aiVector3D(b == 0 ? 0.f : 1.5f * b, b % 2 ? 1.f : -1.f, 0.5f * b));
    (b == 0 ? scene->mRootNode : bones[0])->addChildren(1, &node);
    bones.push_back(node);
  }
  // The mesh hangs on its own node with an identity transform, beside the bones rather than under
  // one, so mesh space and root space are the same.
  aiNode* holder = new aiNode("skin");
  holder->mNumMeshes = 1;
  holder->mMeshes = new unsigned[1]{0};
  scene->mRootNode->addChildren(1, &holder);

  scene->mNumMaterials = 1;
  // The scene's destructor releases these arrays and what they point to, so each must come from
  // new and none may be shared or placed on the stack.
  scene->mMaterials = new aiMaterial* [1] { new aiMaterial };
  aiString material("cloth");
  scene->mMaterials[0]->AddProperty(&material, AI_MATKEY_NAME);

  auto* mesh = new aiMesh;
  scene->mNumMeshes = 1;
  scene->mMeshes = new aiMesh* [1] { mesh };
  mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  mesh->mNumVertices = kVertices;
  mesh->mVertices =
      new aiVector3D[kVertices]{{0, 0, 0}, {2, 0, 0}, {2, 2, 1}, {0, 3, 0}, {-2, 1, 1}};
  mesh->mNormals = new aiVector3D[kVertices];
  mesh->mTextureCoords[0] = new aiVector3D[kVertices];
  mesh->mNumUVComponents[0] = 2;
  for (int v = 0; v < kVertices; ++v) {
    mesh->mNormals[v] = aiVector3D(0, 0, 1);
    // Multiples of 0.125 are exact in a float, so the coordinate survives the trip through text
    // and VertexOf can recover the index from it.
    mesh->mTextureCoords[0][v] = aiVector3D(0.125f * v, 0.5f, 0);  // s tells the vertices apart
  }
  mesh->mNumFaces = 3;
  mesh->mFaces = new aiFace[3];
  for (unsigned f = 0; f < 3; ++f) {
    mesh->mFaces[f].mNumIndices = 3;
    // A fan around vertex 0: (0, 1, 2), (0, 2, 3) and (0, 3, 4). Every vertex is used by a face,
    // so all five should reach the output.
    mesh->mFaces[f].mIndices = new unsigned[3]{0, f + 1, f + 2};
  }
  mesh->mNumBones = kBones;
  mesh->mBones = new aiBone*[kBones];
  for (int b = 0; b < kBones; ++b) {
    auto* bone = new aiBone;
    bone->mName = aiString(BoneName(b));
    // The offset matrix is the inverse of the bone's unanimated global matrix and takes a vertex
    // from mesh space to bone space. The node tree must be complete by now, since the parents'
    // transforms are part of it.
    bone->mOffsetMatrix = GlobalAt(bones[b], nullptr, 0).Inverse();
    // Assimp stores weights by bone while kWeights is ordered by vertex, so each bone gathers its
    // own entries from all rows. Bone 5, for example, gets vertex 0 at 0.28, vertex 2 at 0.10 and
    // vertex 4 at 1.00.
    std::vector<aiVertexWeight> weights;
    for (int v = 0; v < kVertices; ++v)
      for (const auto& [index, weight] : kWeights[v])
        if (index == b) weights.emplace_back(v, weight);
    bone->mNumWeights = unsigned(weights.size());
    bone->mWeights = new aiVertexWeight[weights.size()];
    std::copy(weights.begin(), weights.end(), bone->mWeights);
    mesh->mBones[b] = bone;
  }

  scene->mNumAnimations = 1;
  auto* animation = new aiAnimation;
  scene->mAnimations = new aiAnimation* [1] { animation };
  animation->mName = aiString("wave");
  animation->mTicksPerSecond = 1;
  animation->mDuration = 1;
  const aiVector3D axisZ(0, 0, 1), axisX(1, 0, 0);
  // These repeat the rest positions given to bone0 and bone3 above, so the movement starts from
  // where the bones stand. If the placement formula changes, these must change with it.
  const aiVector3D at0 = aiVector3D(0, -1, 0), at3(4.5f, 1, 1.5f);
  animation->mNumChannels = 2;
  animation->mChannels = new aiNodeAnim* [2] {
    // bone3 starts at 0.1 radians about x, not at its rest rotation, so even the pose at time 0
    // differs from the unposed mesh and a converter that ignored the animation would be noticed.
    Channel(BoneName(0), {at0, at0, at0},
            {aiQuaternion(axisZ, 0), aiQuaternion(axisZ, 0.8f), aiQuaternion(axisZ, 1.5f)}),
        Channel(BoneName(3), {at3, at3 + aiVector3D(0, 1, 0), at3 + aiVector3D(1, 2, -1)},
                {aiQuaternion(axisX, 0.1f), aiQuaternion(axisX, -0.9f), aiQuaternion(axisX, 0.4f)})
  };
  return scene;
}

// The kept influences of each vertex skinned straight from the scene
// description at `seconds`.
aiVector3D Expected(const aiScene& scene, int vertex, double seconds) {
  aiVector3D sum(0, 0, 0);
  // Linear blend skinning: each kept bone moves the vertex by its animated global matrix times its
  // offset matrix, and the results are added by weight. The kept weights sum to 1, so no division
  // follows.
  for (const auto& [bone, weight] : kKept[vertex]) {
    const aiNode* node = scene.mRootNode->FindNode(BoneName(bone).c_str());
    // Indexing mBones by bone number works because SmoothSkinnedScene fills that array in bone
    // order.
    const aiMatrix4x4 skin = GlobalAt(node, scene.mAnimations[0], seconds) *
                             scene.mMeshes[0]->mBones[bone]->mOffsetMatrix;
    sum += (skin * scene.mMeshes[0]->mVertices[vertex]) * weight;
  }
  return sum;
}

// Undoes the texture coordinate given to each vertex: 0.375 / 0.125 gives 3. Rounding absorbs
// small float errors, but the result is not range-checked here.
int VertexOf(float s) { return int(std::lround(s / 0.125f)); }

// The scene and its exported file are made once for the suite and only read by the tests. The
// scene stays alive after the export because Expected poses it for comparison.
class SmoothSkinTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The directory must exist before the export, because Source() builds its path from it.
    directory_ = new ytest::TempDir;
    scene_ = SmoothSkinnedScene().release();
    Assimp::Exporter exporter;
    // The result is only stored here; SetUp asserts it before each test, so a failed export is
    // reported by every test that needs the file.
    exported_ = exporter.Export(scene_, "collada", Source()) == AI_SUCCESS;
  }
  static void TearDownTestSuite() {
    delete scene_;
    delete directory_;
  }
  void SetUp() override { ASSERT_TRUE(exported_); }
  static std::string Source() { return directory_->File("smooth.dae"); }

  static ytest::TempDir* directory_;
  static aiScene* scene_;
  static bool exported_;
};
ytest::TempDir* SmoothSkinTest::directory_ = nullptr;
aiScene* SmoothSkinTest::scene_ = nullptr;
bool SmoothSkinTest::exported_ = false;

// Frames at 10 per second over the one-second timeline: frame 3 lies
// between keys, 5 and 10 on them. Each probed frame starts a sequence.
TEST_F(SmoothSkinTest, KeepsTheHeaviestInfluencesAndPosesThem) {
  const int kProbes[] = {0, 3, 5, 10};
  const std::string output = directory_->File("smooth.ymd");
  std::vector<std::string> args{Source(), output, "--up", "z", "--fps", "10", "--no-textures"};
  // Frame 3 becomes "f3:3-10", so the first frame of sequence number p is the frame kProbes[p].
  // The pose check below relies on this order.
  for (int frame : kProbes)
    args.insert(args.end(),
                {"--sequence", "f" + std::to_string(frame) + ":" + std::to_string(frame) + "-10"});
  const ToolRun run = RunYmdconv(args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("warning: 2 vertices had more than 4 influences"), std::string::npos)
      << run.err;

  const ProcessedModel model(output);
  EXPECT_EQ(model.Header().flags & 1, 1);  // weighted
  const YMD_Submodel& submodel = model.Submodel();
  const YMD_Mesh& mesh = model.At<YMD_Mesh>(submodel.meshOffset);
  // The converter may reorder or repeat vertices, so each one is identified by its s coordinate
  // and ticked off here.
  std::vector<bool> seen(kVertices, false);
  for (int r = 0; r < mesh.vertexCount; ++r) {
    const YMD_VertexRef& ref = model.At<YMD_VertexRef>(mesh.vertexOffset, r);
    const int vertex = VertexOf(ref.s);
    ASSERT_TRUE(vertex >= 0 && vertex < kVertices) << ref.s;
    seen[vertex] = true;
    // The weights are reached in two steps: the vertex's position index selects an entry in the
    // position weights, and that entry is the index of a YMD_Weights record.
    const uint16_t weightIndex = model.At<uint16_t>(submodel.positionWeightsOffset, ref.position);
    const YMD_Weights& weights = model.At<YMD_Weights>(submodel.weightsOffset, weightIndex);
    // Keyed by name, so the converted model may number its bones differently from the scene. A
    // bone listed twice would collapse into one entry and fail the size check.
    std::map<std::string, float> kept;
    for (int i = 0; i < weights.count; ++i)
      kept[model.BoneName(weights.bone[i])] = weights.weight[i];
    // With equal sizes, finding each expected bone below also proves that there is no extra one. A
    // missing bone reads as weight 0 from the map and fails the comparison.
    ASSERT_EQ(kept.size(), kKept[vertex].size()) << "vertex " << vertex;
    for (const auto& [bone, weight] : kKept[vertex])
      EXPECT_NEAR(kept[BoneName(bone)], weight, 1e-6)
          << "vertex " << vertex << " " << BoneName(bone);
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), kVertices);

  double largest = 0;
  for (size_t p = 0; p < std::size(kProbes); ++p) {
    const std::vector<std::vector<YMD_LoadedVertex>> posed = model.Pose(int(p));
    for (const YMD_LoadedVertex& v : posed[0]) {
      // Dividing the frame by 10 matches the --fps value above: frame 3 is posed at 0.3 seconds,
      // between the keys at 0 and 0.5.
      const aiVector3D expected = Expected(*scene_, VertexOf(v.s), kProbes[p] / 10.0);
      const double error =
          (aiVector3D(v.position[0], v.position[1], v.position[2]) - expected).Length();
      EXPECT_LT(error, 1e-3) << "frame " << kProbes[p] << " vertex " << VertexOf(v.s);
      largest = std::max(largest, error);
    }
  }
  printf("largest pose error of the smooth-skinned scene: %.3g units\n", largest);
}

// Every refusal is one line on standard error, a failing exit status and no
// file left in the output directory.
TEST_F(SmoothSkinTest, RefusesBadInputsWithOneLineAndNoOutput) {
  const ytest::Bytes dae = ytest::ReadFileBytes(Source());
  ytest::TempDir work;
  // Keeps only the first half of the bytes, so the XML breaks off before its closing tags.
  ytest::WriteFileBytes(work.File("truncated.dae"),
                        ytest::Bytes(dae.begin(), dae.begin() + long(dae.size() / 2)));
  ytest::WriteFileBytes(work.File("notes.txt"), ytest::Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
  // A copy in this directory lets the last case name its input as its output without pointing at
  // the export the fixture shares.
  ytest::WriteFileBytes(work.File("smooth.dae"), dae);
  // Listed after the inputs are written and before the first run. The directory is not cleaned
  // between cases, so a file left by one case makes the later ones fail too.
  const std::vector<std::string> inputs = DirectoryEntries(work.Path());
  const std::string out = work.File("out.ymd");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    // Text that must occur somewhere in the one error line.
    const char* message;
  };
  const Case cases[] = {
      {"missing file", {work.File("none.dae"), out}, "No such file"},
      {"unsupported format", {work.File("notes.txt"), out}, "cannot import"},
      {"truncated file", {work.File("truncated.dae"), out, "--no-textures"}, "cannot import"},
      {"range outside the timeline",
       {work.File("smooth.dae"), out, "--no-textures", "--sequence", "late:5-99"},
       "outside the animation"},
      {"no such material",
       {work.File("smooth.dae"), out, "--texture", "silk=" + work.File("notes.txt")},
       "no material \"silk\""},
      {"material without an image, under --strict",
       {work.File("smooth.dae"), out, "--strict"},
       "refused under --strict"},
      {"output onto the input",
       {work.File("smooth.dae"), work.File("smooth.dae"), "--no-textures"},
       "is the input"},
  };
  for (const Case& c : cases) {
    const ToolRun run = RunYmdconv(c.args);
    EXPECT_EQ(run.exitCode, 1) << c.what;
    EXPECT_EQ(Lines(run.err).size(), 1u) << c.what << ": " << run.err;
    // rfind with position 0 can match only at the start, so this tests that the line begins with
    // the tool's name.
    EXPECT_EQ(run.err.rfind("ymdconv: ", 0), 0u) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(DirectoryEntries(work.Path()), inputs) << c.what;
  }
}

// Every polygon arrives as triangles, however the file groups them; only
// meshes of points or lines are dropped, by name.
TEST(YmdconvPolygonTest, EveryPolygonArrivesAsTriangles) {
  // OBJ numbers vertices from 1 across the whole file: the quad owns 1 to 4, and a vertex appended
  // by a case becomes 5.
  const std::string kQuad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
  struct Case {
    const char* what;
    std::string obj;
    // A convex polygon with n corners yields n - 2 triangles: 2 for a quad, 3 for a pentagon, and
    // 1 + 2 for the triangle beside the quad.
    int triangles;
    const char* warning;  // null: none
  };
  const Case cases[] = {
      {"one quad", kQuad + "f 1 2 3 4\n", 2, nullptr},
      {"a triangle mesh and a quad mesh", kQuad + "v 2 0 0\no tri\nf 1 2 5\no quad\nf 1 2 3 4\n", 3,
       nullptr},
      {"a pentagon", kQuad + "v 0.5 1.5 0\nf 1 2 3 5 4\n", 3, nullptr},
      {"a quad beside a polyline", kQuad + "o wire\nl 1 2 3\no panel\nf 1 2 3 4\n", 2,
       "dropped: \"wire\""},
  };
  ytest::TempDir work;
  for (const Case& c : cases) {
    // All cases reuse the same two paths, so the exit status must be asserted before the output is
    // read; otherwise the previous case's model could be counted.
    const std::string source = work.File("in.obj"), output = work.File("out.ymd");
    ytest::WriteFileBytes(source, ytest::Bytes(c.obj.begin(), c.obj.end()));
    const ToolRun run = RunYmdconv({source, output, "--no-textures"});
    ASSERT_EQ(run.exitCode, 0) << c.what << ": " << run.err;
    EXPECT_EQ(ProcessedModel(output).TriangleCount(), c.triangles) << c.what;
    if (c.warning)
      EXPECT_NE(run.err.find(c.warning), std::string::npos) << c.what << ": " << run.err;
    else
      EXPECT_EQ(run.err, "") << c.what;
  }
}

// A cube of side 2 about the origin, its faces wound counter-clockwise seen
// from outside, with smooth normals along the corners' diagonals: outward,
// or inward as some exporters write them.
std::string CubeObj(bool inwardNormals) {
  std::string obj = "o box\n";
  // Only the normals are negated. The positions and the winding stay the same, so the faces still
  // turn outward while the normals disagree with them.
  const int sign = inwardNormals ? -1 : 1;
  for (int v = 0; v < 8; ++v) {
    // The three low bits of v choose the signs of x, y and z: corner 5 is binary 101 and lies at
    // (1, -1, 1).
    const int x = v & 1 ? 1 : -1, y = v & 2 ? 1 : -1, z = v & 4 ? 1 : -1;
    obj += "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + "\n";
    obj += "vn " + std::to_string(sign * x) + " " + std::to_string(sign * y) + " " +
           std::to_string(sign * z) + "\n";
  }
  // Zero-based corner numbers, one row per side in the order +x, -x, +y, -y, +z, -z. The first
  // row's edges (0, 2, 0) and (0, 0, 2) have a cross product along +x, which is outward.
  const int kFaces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3},
                            {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
  for (const auto& face : kFaces) {
    obj += "f";
    for (int k = 0; k < 4; ++k) {
      // Position and normal were written in pairs, so one number serves both: corner 5 becomes
      // "6//6", with the texture index left empty.
      const std::string corner = std::to_string(face[k] + 1);
      obj += " " + corner + "//" + corner;
    }
    obj += "\n";
  }
  return obj;
}

TEST(YmdconvNormalsTest, InwardNormalsAreNamedAndFixedOnRequest) {
  // Compared as the complete error output, so a change to the tool's wording has to be made here
  // too.
  const std::string kWarning =
      "ymdconv: warning: most normals of \"box\" point inward (the mesh may show dark); "
      "--fix-normals turns them out";
  struct Case {
    const char* what;
    bool inwardNormals;
    std::vector<std::string> options;
    bool warned, outward;
  };
  // The last case guards against a fix that flips blindly: normals that already point outward must
  // stay so.
  const Case cases[] = {
      {"outward cube", false, {}, false, true},
      {"cube with inward normals", true, {}, true, false},
      {"cube with inward normals, fixed", true, {"--fix-normals"}, false, true},
      {"outward cube, fixed", false, {"--fix-normals"}, false, true},
  };
  ytest::TempDir work;
  for (const Case& c : cases) {
    const std::string source = work.File("box.obj"), output = work.File("box.ymd");
    const std::string obj = CubeObj(c.inwardNormals);
    ytest::WriteFileBytes(source, ytest::Bytes(obj.begin(), obj.end()));
    std::vector<std::string> args{source, output, "--no-textures"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun run = RunYmdconv(args);
    ASSERT_EQ(run.exitCode, 0) << c.what << ": " << run.err;
    EXPECT_EQ(Lines(run.err),
              c.warned ? std::vector<std::string>{kWarning} : std::vector<std::string>{})
        << c.what;
    const ProcessedModel model(output);
    EXPECT_EQ(model.TriangleCount(), 12) << c.what;
    int outward = 0, inward = 0;
    const std::vector<std::vector<YMD_LoadedVertex>> posed = model.Pose(0);
    for (const YMD_LoadedVertex& v : posed[0]) {
      // The cube is centred on the origin, so a corner's position is itself an outward direction
      // and the sign of the dot product tells which way the normal points. This holds however the
      // converter turns the axes.
      const float along =
          v.normal[0] * v.position[0] + v.normal[1] * v.position[1] + v.normal[2] * v.position[2];
      ++(along > 0 ? outward : inward);
    }
    // Together the two checks demand all or nothing: a mixture of outward and inward normals fails
    // one of them whichever result is expected.
    EXPECT_EQ(inward == 0, c.outward) << c.what << ": " << inward << " inward, " << outward;
    EXPECT_EQ(outward == 0, !c.outward) << c.what << ": " << inward << " inward, " << outward;
  }
}

// Geometry beyond one submodel's streams is cut into body parts that ymdlib
// accepts, each within the limits, with every triangle kept exactly once: a
// 100 x 100 grid (10201 positions against 8192), alone and after a small
// mesh of its own.
TEST(YmdconvSplitTest, AGridOverTheStreamLimitIsCutKeepingEveryTriangleOnce) {
  constexpr int kSide = 100;
  std::string grid;
  for (int y = 0; y <= kSide; ++y)
    for (int x = 0; x <= kSide; ++x)
      grid += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
  using Corner = std::array<int, 3>;
  // Triangles as sorted corner triples of x, y and z. Sorting makes the starting corner and
  // winding irrelevant, and a multiset still counts a triangle that appears twice.
  std::multiset<std::array<Corner, 3>> expected;
  // One-based OBJ index, row by row: (0, 0) is 1, (0, 1) is 102 and (100, 100) is 10201.
  auto corner = [](int x, int y) { return y * (kSide + 1) + x + 1; };
  // Writes the face and records it in expected in one step, so the file and the list to compare
  // with cannot drift apart.
  auto face = [&](std::string& obj, std::vector<std::array<int, 2>> points, int offset = 0) {
    obj += "f";
    std::array<Corner, 3> triangle;
    for (size_t k = 0; k < 3; ++k) {
      obj += " " + std::to_string(corner(points[k][0], points[k][1]) + offset);
      triangle[k] = {points[k][0], points[k][1], offset ? 1 : 0};
    }
    std::sort(triangle.begin(), triangle.end());
    expected.insert(triangle);
    obj += "\n";
  };
  std::string gridFaces = "o grid\n";
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      // Each cell is cut along the diagonal from (x, y) to (x + 1, y + 1), which gives 2 x 100 x
      // 100 = 20000 triangles.
      face(gridFaces, {{x, y}, {x + 1, y}, {x + 1, y + 1}});
      face(gridFaces, {{x, y}, {x + 1, y + 1}, {x, y + 1}});
    }
  // This copy must be taken before the small triangle is added below, as the first case has only
  // the grid.
  const std::multiset<std::array<Corner, 3>> gridOnly = expected;
  // A one-triangle mesh at z = 1 before the grid fills some of the streams.
  std::string small = "v 0 0 1\nv 1 0 1\nv 1 1 1\no small\n";
  // The small mesh's vertices follow the grid's 10201 in the file, so its face uses 10202 to 10204
  // and the grid's own indices stay valid.
  const int smallOffset = (kSide + 1) * (kSide + 1);
  expected.insert({Corner{0, 0, 1}, Corner{1, 0, 1}, Corner{1, 1, 1}});
  small += "f " + std::to_string(smallOffset + 1) + " " + std::to_string(smallOffset + 2) + " " +
           std::to_string(smallOffset + 3) + "\n";

  const struct {
    const char* what;
    std::string obj;
    const std::multiset<std::array<Corner, 3>>& triangles;
  } cases[] = {
      {"the grid alone", grid + gridFaces, gridOnly},
      {"a small mesh, then the grid", grid + small + gridFaces, expected},
  };
  ytest::TempDir work;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = work.File("grid.obj"), output = work.File("grid.ymd");
    ytest::WriteFileBytes(source, ytest::Bytes(c.obj.begin(), c.obj.end()));
    // z up and facing +x: the grid keeps its coordinates.
    const ToolRun run =
        RunYmdconv({source, output, "--no-textures", "--up", "z", "--forward", "x", "--strict"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const ProcessedModel model(output);
    // 10201 positions cannot fit in one part of at most 8192, so fewer than two parts would mean
    // the cut did not happen.
    ASSERT_GE(model.Header().bodyPartCount, 2);
    for (int part = 0; part < model.Header().bodyPartCount; ++part) {
      const YMD_Submodel& submodel = model.Submodel(part);
      for (int count : {submodel.positionCount, submodel.normalCount, submodel.tangentCount,
                        submodel.binormalCount})
        EXPECT_LE(count, YMD_MAX_STREAM_ENTRIES) << "part " << part;
    }
    std::multiset<std::array<Corner, 3>> posed;
    // Rounding to whole numbers removes small float errors and makes the corners comparable with
    // the integer grid.
    for (const std::array<aiVector3D, 3>& triangle : model.PosedTriangles(0)) {
      std::array<Corner, 3> corners;
      for (int k = 0; k < 3; ++k)
        corners[k] = {int(std::lround(triangle[k].x)), int(std::lround(triangle[k].y)),
                      int(std::lround(triangle[k].z))};
      std::sort(corners.begin(), corners.end());
      posed.insert(corners);
    }
    // The size check reports the two counts. The comparison after it also catches a lost triangle
    // balanced by a repeated one, where the sizes agree.
    EXPECT_EQ(posed.size(), c.triangles.size());
    EXPECT_TRUE(posed == c.triangles);
  }
}

// A z-up COLLADA triangle 100 cm wide and 200 cm tall, as written in
// centimetres: Assimp turns the unit into its root node's scale.
const char kCentimetreDae[] = R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="centimeter" meter="0.01"/><up_axis>Z_UP</up_axis></asset>
  <library_geometries><geometry id="tri"><mesh>
    <source id="pos"><float_array id="pos-array" count="9">0 0 0 100 0 0 0 0 200</float_array>
      <technique_common><accessor source="#pos-array" count="3" stride="3">
        <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
      </accessor></technique_common></source>
    <vertices id="verts"><input semantic="POSITION" source="#pos"/></vertices>
    <triangles count="1"><input semantic="VERTEX" source="#verts" offset="0"/><p>0 1 2</p></triangles>
  </mesh></geometry></library_geometries>
  <library_visual_scenes><visual_scene id="scene">
    <node id="tri-node" name="tri-node"><instance_geometry url="#tri"/></node>
  </visual_scene></library_visual_scenes>
  <scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
)";

TEST(YmdconvUnitTest, TheFilesUnitGivesMetresAndScaleMultipliesThem) {
  ytest::TempDir work;
  const std::string source = work.File("tri.dae"), output = work.File("tri.ymd");
  // strlen leaves the terminating null out of the written file.
  ytest::WriteFileBytes(source,
                        ytest::Bytes(kCentimetreDae, kCentimetreDae + strlen(kCentimetreDae)));
  for (const float scale : {1.0f, 3.0f}) {
    const ToolRun run =
        RunYmdconv({source, output, "--no-textures", "--scale", std::to_string(scale)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const ProcessedModel model(output);
    const YMD_Header& header = model.Header();
    // Facing +x: the width lies along y, the height along z.
    EXPECT_NEAR(header.boundsMax[0] - header.boundsMin[0], 0, 1e-4) << scale;
    // Extents are compared, not positions: 100 cm becomes 1 m, or 3 m at scale 3, and the height
    // of 200 cm becomes 2 m or 6 m.
    EXPECT_NEAR(header.boundsMax[1] - header.boundsMin[1], 1 * scale, 1e-4) << scale;
    EXPECT_NEAR(header.boundsMax[2] - header.boundsMin[2], 2 * scale, 1e-4) << scale;
  }
}

// A malformed command line exits with 2, unlike the 1 of a refused input. The test creates no
// in.dae, so these refusals must come before the input is opened.
TEST(YmdconvCommandLineTest, RefusesMalformedOptionsWithTheUsageHint) {
  // Among the less obvious cases, "walk:9-3" runs backwards, "walk" has no range, a trailing --fps
  // has no value, and the name is 64 characters long.
  const std::vector<std::string> cases[] = {
      {"in.dae"},
      {"--frobnicate", "in.dae", "out.ymd"},
      {"--sequence", "walk:9-3", "in.dae", "out.ymd"},
      {"--sequence", "walk", "in.dae", "out.ymd"},
      {"--up", "w", "in.dae", "out.ymd"},
      {"--forward", "+q", "in.dae", "out.ymd"},
      {"--scale", "0", "in.dae", "out.ymd"},
      {"in.dae", "out.ymd", "--fps"},
      {"--name", std::string(64, 'n'), "in.dae", "out.ymd"},
  };
  for (const auto& args : cases) {
    const ToolRun run = RunYmdconv(args);
    EXPECT_EQ(run.exitCode, 2) << args[0];
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
  }
  // Asking for help is a success and prints to standard output, where the refusals above write to
  // standard error.
  const ToolRun help = RunYmdconv({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--sequence NAME:FIRST-LAST[@FPS]"), std::string::npos);
}

// --lod FILE@DISTANCE: a level made by hand (here: the cube without its
// arm) is converted like the model and used from its distance on; a level
// whose material the model lacks is refused by name (other bones: the real
// models' test).
TEST(YmdconvArtistLevelTest, AHandMadeLevelJoinsTheModelOnItsBones) {
  ytest::TempDir work;
  // The cube takes vertices 1 to 8, so the arm's box, which spans x from 2 to 4 beside it, is
  // built from 9 to 16.
  std::string withArm = CubeObj(false) + "o arm\n";
  for (int v = 0; v < 8; ++v)
    withArm += "v " + std::to_string(v & 1 ? 4 : 2) + " " + std::to_string(v & 2 ? 1 : -1) + " " +
               std::to_string(v & 4 ? 0.5 : -0.5) + "\n";
  for (const char* face : {"f 9 11 12 10\n", "f 13 14 16 15\n", "f 9 10 14 13\n",
                           "f 11 15 16 12\n", "f 9 13 15 11\n", "f 10 12 16 14\n"})
    withArm += face;
  const std::string model = work.File("model.obj"), level = work.File("level.obj"),
                    md5 = work.File("two.md5mesh"), output = work.File("out.ymd");
  ytest::WriteFileBytes(model, ytest::Bytes(withArm.begin(), withArm.end()));
  const std::string cube = CubeObj(false);
  ytest::WriteFileBytes(level, ytest::Bytes(cube.begin(), cube.end()));
  ytest::WriteFileBytes(md5, ytest::Bytes(kMd5Mesh, kMd5Mesh + strlen(kMd5Mesh)));

  const ToolRun run = RunYmdconv({model, output, "--no-textures", "--lod", level + "@25"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Cube and arm have 12 triangles each, hence 24 for the full model and 12 for the level that is
  // the cube alone.
  EXPECT_NE(run.out.find("2 level(s), 24 triangles > 12 (from 25)"), std::string::npos) << run.out;
  const ProcessedModel converted(output);
  float distances[4];
  // Level 0 is the model itself, so the distance given with --lod is expected at index 1.
  EXPECT_EQ(YMD_GetLodInfo(&converted.At<uint8_t>(0), 0, distances, 4), 2);
  EXPECT_EQ(distances[1], 25);

  // The OBJ level names no material, so Assimp gives it "DefaultMaterial", which the MD5 model
  // does not have.
  const ToolRun other = RunYmdconv({md5, work.File("md5.ymd"), "--no-textures", "--lod", level + "@25"});
  EXPECT_EQ(other.exitCode, 1);
  EXPECT_NE(other.err.find("material \"DefaultMaterial\" is not one of"), std::string::npos)
      << other.err;
  // The inputs and the first run's out.ymd belong in this directory, so only the refused run's
  // output is looked for.
  const std::vector<std::string> left = DirectoryEntries(work.Path());
  EXPECT_EQ(std::count(left.begin(), left.end(), "md5.ymd"), 0);
}

}  // namespace
}  // namespace ymdconv_test
