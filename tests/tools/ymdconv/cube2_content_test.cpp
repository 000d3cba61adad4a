// ymdconv on Cube 2's models (Debian's cube2-data, fetched by the
// ymdconv_fetch_models fixture): IQM characters and weapons with the
// animations kept in files beside them, and an MD5 flag whose .md5anim
// Assimp reads too.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "conversion_checks.h"
#include "support/temp_dir.h"
#include "tools/ymdtool/ymdtool_runner.h"

namespace ymdconv_test {
namespace {

const std::string kModels = YMDCONV_CUBE2_DIR;

// Files of `directory` whose names contain `part` and end in `ending`, sorted.
std::vector<std::string> FilesIn(const std::string& directory, const std::string& part,
                                 const std::string& ending) {
  // An empty `part` matches every name. The length is tested before the ending, because the
  // subtraction would wrap around for a name shorter than `ending`. Tests rely on the sorted order
  // to match files to sequence numbers.
  std::vector<std::string> files;
  for (const std::string& name : DirectoryEntries(directory))
    if (name.find(part) != std::string::npos && name.size() >= ending.size() &&
        name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
      files.push_back(directory + "/" + name);
  std::sort(files.begin(), files.end());
  return files;
}

// A count of an IQM header, read here on its own: the little-endian word
// at `offset` (36: meshes, 68: joints, 76: poses).
uint32_t HeaderWord(const std::string& path, long offset) {
  uint8_t word[4] = {};
  FILE* file = fopen(path.c_str(), "rb");
  // A file that can't be opened counts as 0, so the search for files with meshes passes over it.
  if (!file) return 0;
  if (fseek(file, offset, SEEK_SET) != 0 || fread(word, 1, 4, file) != 4) word[0] = 0;
  fclose(file);
  // Putting the bytes together by shifts gives the same number on a host of either byte order:
  // 0x34, 0, 0, 0 is 52.
  return uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 |
         uint32_t(word[3]) << 24;
}

// Cuts at the first dot, so "Frankie_Turn.L.iqm" would become "Frankie_Turn". That suits the
// weapons' files; the test on Frankie drops the last four characters instead to keep the ".L".
std::string BaseName(const std::string& path) {
  std::string name = path.substr(path.rfind('/') + 1);
  return name.substr(0, name.find('.'));
}

std::vector<std::string> WithAnimations(std::vector<std::string> args,
                                        const std::vector<std::string>& files) {
  // The options go in at the end in the order of `files`, which is the order the tests expect the
  // sequences in. `args` is the function's own copy, so the caller's list stays as it was.
  for (const std::string& file : files) args.insert(args.end(), {"--animation", file});
  return args;
}

TEST(Cube2Test, FrankieWithItsTwelveAnimationFilesMovesInEachOne) {
  ytest::TempDir work;
  const std::string dir = kModels + "/frankie", model = work.File("frankie.ymd");
  // The underscore keeps Frankie.iqm, the mesh itself, out of the list of animations.
  const std::vector<std::string> animations = FilesIn(dir, "Frankie_", ".iqm");
  ASSERT_EQ(animations.size(), 12u);
  const ToolRun run = RunYmdconv(WithAnimations(
      {dir + "/Frankie.iqm", model, "--texture", "Body=" + dir + "/flyingsquirrel_skin_col.jpg",
       "--texture", "Tail=" + dir + "/frankie_tail2.png"},
      animations));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // No warning is accepted either: a joint that the model lacks would be reported here.
  EXPECT_EQ(run.err, "");
  const ProcessedModel converted(model);
  EXPECT_EQ(converted.Header().boneCount, 52);
  ASSERT_EQ(converted.Header().sequenceCount, 12);
  for (int s = 0; s < 12; ++s) {
    // Each file's animation is named like its file (Frankie_Turn.L.iqm's too).
    const std::string file = animations[size_t(s)].substr(dir.size() + 1);
    EXPECT_EQ(converted.Sequence(s).label, file.substr(0, file.size() - 4));
    EXPECT_EQ(converted.Sequence(s).frameRate, 24);
  }

  const std::string shot = work.File("run.png");
  // The range 0:9:9 renders frames 0 and 9, which are written as run0000.png and run0001.png: the
  // numbers count the pictures, not the frames.
  const ymdtool_test::Result render =
      ymdtool_test::RunTool({"render", model, shot, "--sequence", "Frankie_Run", "--frames",
                             "0:9:9", "--size", "200x150"});
  ASSERT_EQ(render.exitCode, 0) << render.err;
  const Image first = ReadPngImage(work.File("run0000.png"));
  const Image second = ReadPngImage(work.File("run0001.png"));
  ASSERT_EQ(first.pixels.size(), second.pixels.size());
  size_t differing = 0;
  // Steps a pixel at a time and compares its first three bytes, leaving out a fourth channel if
  // there is one. At 200x150 there are 30000 pixels, so more than 300 have to differ.
  for (size_t i = 0; i < first.pixels.size(); i += size_t(first.channels))
    differing += std::memcmp(&first.pixels[i], &second.pixels[i], 3) != 0;
  EXPECT_GT(differing, first.pixels.size() / size_t(first.channels) / 100)
      << "frames 0 and 9 of Frankie_Run look alike";
}

TEST(Cube2Test, EveryIqmMeshFileKeepsItsDeclaredJoints) {
  ytest::TempDir work;
  // Files with a mesh count of 0 in their header hold motion only and are left out, since these
  // conversions are given no other file to take a mesh from.
  std::vector<std::string> meshes;
  for (const char* dir :
       {"frankie", "hudguns/chaing", "hudguns/gl", "hudguns/rifle", "hudguns/rocket",
        "hudguns/shotg", "projectiles/rocket", "snoutx10k", "snoutx10k/hudguns", "vwep/chaing",
        "vwep/gl", "vwep/rifle", "vwep/rocket", "vwep/shotg"})
    for (const std::string& file : FilesIn(kModels + "/" + dir, "", ".iqm"))
      if (HeaderWord(file, 36) > 0) meshes.push_back(file);
  ASSERT_EQ(meshes.size(), 14u);
  for (const std::string& file : meshes) {
    const ToolRun run = RunYmdconv({file, work.File("out.ymd"), "--no-textures"});
    // Each round writes the same out.ymd, so a failed run has to stop the test here; otherwise the
    // check below could read the model of the file before.
    ASSERT_EQ(run.exitCode, 0) << file << ": " << run.err;
    EXPECT_EQ(ProcessedModel(work.File("out.ymd")).Header().boneCount, int(HeaderWord(file, 68)))
        << file;
  }
}

// Each weapon with its own animation files, and the hands that hold them
// (snout_hands.iqm) with every weapon's hands animations.
TEST(Cube2Test, HudgunsAndTheirHandsTakeTheirAnimationFiles) {
  ytest::TempDir work;
  std::vector<std::string> hands;
  for (const char* weapon :
       {"chaing/chaing", "gl/gl", "rifle/rifle", "rocket/rl", "shotg/shotgun"}) {
    const std::string mesh = kModels + "/hudguns/" + weapon + ".iqm";
    // The directory is taken from the mesh's path because the two names can differ, as in
    // rocket/rl.
    const std::string dir = mesh.substr(0, mesh.rfind('/'));
    std::vector<std::string> own;
    // A weapon's directory mixes three kinds of file: the mesh, its own animations, and those of
    // the hands, told apart by the "hands_" prefix. The hands' files pile up over the loop, weapon
    // by weapon, for one conversion at the end.
    for (const std::string& file : FilesIn(dir, "", ".iqm")) {
      if (file == mesh) continue;
      (BaseName(file).rfind("hands_", 0) == 0 ? hands : own).push_back(file);
    }
    const ToolRun run =
        RunYmdconv(WithAnimations({mesh, work.File("gun.ymd"), "--no-textures"}, own));
    ASSERT_EQ(run.exitCode, 0) << weapon << ": " << run.err;
    const ProcessedModel gun(work.File("gun.ymd"));
    EXPECT_EQ(gun.Header().boneCount, int(HeaderWord(mesh, 68))) << weapon;
    // The count matches the number of files because each one adds a single sequence.
    EXPECT_EQ(gun.Header().sequenceCount, int(own.size())) << weapon;
  }
  ASSERT_EQ(hands.size(), 10u);
  const ToolRun run = RunYmdconv(WithAnimations(
      {kModels + "/snoutx10k/hudguns/snout_hands.iqm", work.File("hands.ymd"), "--no-textures"},
      hands));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const ProcessedModel model(work.File("hands.ymd"));
  EXPECT_EQ(model.Header().boneCount, 33);
  ASSERT_EQ(model.Header().sequenceCount, 10);
  // `hands` was filled in the order its files were passed, so index s is the same animation on
  // both sides.
  for (int s = 0; s < 10; ++s) EXPECT_EQ(model.Sequence(s).label, BaseName(hands[size_t(s)])) << s;
}

// The flag's animation three ways: Assimp's own reading beside the mesh,
// ours of the .md5anim, and Assimp's of the mesh file given as --animation.
TEST(Cube2Test, AnMd5AnimReadByUsPosesAsAssimpReadsIt) {
  ytest::TempDir work;
  const std::string dir = kModels + "/ffflag/";
  // The mesh brings in sequence 0 by itself, and the two arguments add 1 and 2. Passing the mesh
  // file again as an animation takes the motion found with it under another label.
  const ToolRun run =
      RunYmdconv({dir + "ffflag.md5mesh", work.File("flag.ymd"), "--no-textures", "--animation",
                  dir + "ffflag.md5anim=ours", "--animation", dir + "ffflag.md5mesh=assimp"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const ProcessedModel model(work.File("flag.ymd"));
  ASSERT_EQ(model.Header().sequenceCount, 3);
  EXPECT_EQ(model.Sequence(1).label, std::string("ours"));
  const auto assimp = model.Pose(0);
  for (int s : {1, 2}) {
    // Pose() shows frame 0 only, so the frame count and the bounds are what is compared of the
    // rest of the sequence.
    EXPECT_EQ(model.Sequence(s).frameCount, model.Sequence(0).frameCount);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(model.Sequence(s).boundsMin[c], model.Sequence(0).boundsMin[c], 1e-3);
      EXPECT_NEAR(model.Sequence(s).boundsMax[c], model.Sequence(0).boundsMax[c], 1e-3);
    }
    const auto posed = model.Pose(s);
    // Has to hold before the loop below, which uses one index for both lists. Differing vertex
    // counts within a mesh are caught by LargestDistance().
    ASSERT_EQ(posed.size(), assimp.size());
    for (size_t m = 0; m < posed.size(); ++m)
      EXPECT_LT(LargestDistance(Positions(posed[m]), Positions(assimp[m])), 1e-3) << s;
  }
}

// --lods 3 on Frankie: three levels, each about half the one before and
// farther away, and every level moves with the skeleton: posed at frame 0
// of its run, a level's vertices are level 0's vertices there.
TEST(Cube2Test, FrankiesLevelsOfDetailMoveWithItsSkeleton) {
  ytest::TempDir work;
  const std::string dir = kModels + "/frankie", model = work.File("frankie.ymd");
  const ToolRun run = RunYmdconv({dir + "/Frankie.iqm", model, "--no-textures", "--lods", "3",
                                  "--animation", dir + "/Frankie_Run.iqm"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const ProcessedModel converted(model);
  // Points into the bytes owned by `converted`, which must outlive it.
  const uint8_t* image = &converted.At<uint8_t>(0);
  float distances[8];
  // Three levels asked for make four, as the full mesh is level 0. The loop below reads
  // distances[0] to distances[3], so a smaller count must stop the test.
  ASSERT_EQ(YMD_GetLodInfo(image, 0, distances, 8), 4);
  // Loads the level shown at `distance` and returns its distinct positions with its triangle
  // count. It uses EXPECT because googletest's ASSERT macros can't be used in a function that
  // returns a value.
  auto posed = [&](float distance) {
    float boundsMin[3], boundsMax[3];
    YMD_LoadedMesh* meshes = nullptr;
    int count = 0;
    EXPECT_TRUE(YMD_LoadMeshes(image, distance, 0, 0, 0, boundsMin, boundsMax, &meshes, &count));
    // A set drops the repeats of vertices that share a place and keeps the points sorted, as
    // std::includes requires.
    std::set<std::tuple<float, float, float>> points;
    size_t indices = 0;
    for (int m = 0; m < count; ++m) {
      indices += size_t(meshes[m].indexCount);
      for (int v = 0; v < meshes[m].vertexCount; ++v)
        points.emplace(meshes[m].vertices[v].position[0], meshes[m].vertices[v].position[1],
                       meshes[m].vertices[v].position[2]);
    }
    YMD_FreeMeshes(meshes, count);
    return std::make_pair(points, indices / 3);
  };
  const auto full = posed(0);
  size_t previous = full.second;
  for (int k = 1; k < 4; ++k) {
    const auto level = posed(distances[k]);
    // Half is the aim and 60 percent the limit, measured against the level before: after 1000
    // triangles at most 600 may follow, then at most 360.
    EXPECT_LE(level.second, previous * 6 / 10) << "level " << k;
    EXPECT_GT(distances[k], distances[k - 1]) << "level " << k;
    // The comparison is exact, with no tolerance: a vertex that was moved, or skinned even
    // slightly differently, would not be found among those of level 0.
    EXPECT_TRUE(std::includes(full.first.begin(), full.first.end(), level.first.begin(),
                              level.first.end()))
        << "level " << k;
    previous = level.second;
  }
}

}  // namespace
}  // namespace ymdconv_test
