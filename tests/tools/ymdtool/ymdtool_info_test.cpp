// ymdtool info on the bundled walker and on models the viewer cannot show.
// The JSON is read back with an independent parser.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ymdtool_runner.h"

namespace ymdtool_test {
namespace {

using nlohmann::json;
using testing::ElementsAre;
using testing::HasSubstr;

// The macro must expand to a string literal, as it is joined to the next literal when compiled.
const std::string kSampleDir = YORVANE_SOURCE_DIR "/samples/models";

// Also checks that the run succeeded and left standard error empty, so tests using this need not
// repeat it. The checks are EXPECTs, since an ASSERT cannot be used in a function that returns a
// value; parsing is tried even after a failed run.
json InfoJson(const std::string& model) {
  const Result result = RunTool({"info", "--json", model});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  return json::parse(result.out);  // throws, failing the test, on invalid JSON
}

// Collects one field from every record, in file order, so that a whole list can be matched at
// once. at() throws on a missing key and get() on a wrong type, which fails the test; operator[]
// on a const json has no defined result for a missing key.
template <typename T>
std::vector<T> Column(const json& records, const char* key) {
  std::vector<T> values;
  for (const json& record : records) values.push_back(record.at(key).get<T>());
  return values;
}

TEST(YmdToolInfo, WalkerJsonHasItsBonesSequencesLodsAndParts) {
  const json model = InfoJson(kWalker);
  EXPECT_EQ(model["header"]["name"], "walker");
  EXPECT_EQ(model["header"]["vertexWeights"], true);
  EXPECT_EQ(model["header"]["counts"]["bones"], 14);

  const json& bones = model["bones"];
  EXPECT_THAT(
      Column<std::string>(bones, "name"),
      ElementsAre("pelvis", "spine", "chest", "head", "thigh_l", "shin_l", "foot_l", "thigh_r",
                  "shin_r", "foot_r", "arm_l", "forearm_l", "arm_r", "forearm_r"));
  // The root has -1, and every other bone's parent has a lower index than the bone itself:
  // forearm_l is bone 11 and its parent arm_l is bone 10.
  EXPECT_THAT(Column<int>(bones, "parent"),
              ElementsAre(-1, 0, 1, 2, 0, 4, 5, 0, 7, 8, 2, 10, 2, 12));
  // Each bone lists six controller slots, with -1 for an unused one. The last slot of head names
  // controller 0 and that of chest controller 1, the two entries looked up next.
  EXPECT_THAT(bones[3]["controllers"].get<std::vector<int>>(), ElementsAre(-1, -1, -1, -1, -1, 0));
  EXPECT_THAT(bones[2]["controllers"].get<std::vector<int>>(), ElementsAre(-1, -1, -1, -1, -1, 1));
  EXPECT_EQ(model["boneControllers"][0]["motion"], "rotate z");
  EXPECT_EQ(model["boneControllers"][1]["start"], -30.0);

  const json& sequences = model["sequences"];
  EXPECT_THAT(Column<std::string>(sequences, "label"), ElementsAre("idle", "walk", "aim"));
  EXPECT_THAT(Column<int>(sequences, "frames"), ElementsAre(31, 25, 11));
  EXPECT_THAT(Column<double>(sequences, "rate"), ElementsAre(15, 24, 10));
  EXPECT_THAT(Column<std::string>(sequences, "activityName"),
              ElementsAre("ACT_V_DRAW", "ACT_V_HOLSTER", "ACT_V_ATTACK"));
  // Only aim has more than one block, and it is also the sequence whose two blends are checked
  // below.
  EXPECT_THAT(Column<int>(sequences, "blendBlocks"), ElementsAre(1, 1, 9));
  EXPECT_EQ(sequences[2]["blends"].size(), 2u);

  EXPECT_THAT(model["lodDistances"].get<std::vector<double>>(), ElementsAre(0, 300));
  const json& body = model["bodyParts"][0];
  EXPECT_EQ(body["name"], "body");
  const json& levels = body["models"][0]["levels"];
  // An ASSERT, because levels[1] is read next and indexing a const json array past its end is
  // undefined.
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[1]["distance"], 300.0);
  // Only the order of the triangle counts is checked, not the figures: the far level must be the
  // smaller one.
  EXPECT_GT(levels[0]["triangles"].get<int>(), levels[1]["triangles"].get<int>());
  EXPECT_GT(levels[0]["positions"].get<int>(), 0);
  const json& headgear = model["bodyParts"][1]["models"];
  // The first choice of this body part draws nothing, so it is listed with drawn false and an
  // empty list of levels instead of being left out.
  EXPECT_THAT(Column<bool>(headgear, "drawn"), ElementsAre(false, true));
  EXPECT_EQ(headgear[0]["levels"].size(), 0u);

  EXPECT_EQ(model["skinFamilies"], json::parse("[[0, 2], [1, 2]]"));
  EXPECT_THAT(Column<std::string>(model["attachments"], "name"),
              ElementsAre("hand_l", "hand_r", "eyes"));
  EXPECT_EQ(model["hitboxes"].size(), 12u);
  EXPECT_EQ(model["ragdollJoints"].size(), 12u);
  EXPECT_GT(model["collisionBytes"].get<int>(), 0);
}

TEST(YmdToolInfo, TexturesNameTheFilesTheViewerLoadsOrDefault) {
  const json textures = InfoJson(kWalker)["textures"];
  ASSERT_EQ(textures.size(), 3u);
  const std::string dir = kSampleDir + "/";
  EXPECT_EQ(textures[0]["name"], "walker_hide");
  EXPECT_EQ(textures[0]["diffuse"], dir + "walker_hide.ytx");
  EXPECT_EQ(textures[0]["normal"], dir + "walker_hide_n.ytx");
  EXPECT_EQ(textures[0]["gloss"], dir + "walker_hide_g.ytx");
  EXPECT_EQ(textures[1]["normal"], dir + "walker_plates_n.ytx");
  EXPECT_EQ(textures[1]["gloss"], "default");
  EXPECT_EQ(textures[2]["diffuse"], dir + "walker_face.ytx");
  EXPECT_EQ(textures[2]["normal"], "default");
  // Texture 1 has no gloss map and texture 2 no normal map, yet nothing is refused: a map that is
  // absent is not an error.
  for (const json& texture : textures) EXPECT_TRUE(texture["refused"].empty());

  // Alone in a directory, every map falls back to the generated defaults;
  // an empty file is skipped as the viewer skips it.
  ytest::TempDir alone;
  ytest::WriteFileBytes(alone.File("walker.ymd"), ytest::ReadFileBytes(kWalker));
  ytest::WriteFileBytes(alone.File("walker_hide.ytx"), {});
  // InfoJson expects exit 0 and no error output, so missing and empty textures must not fail the
  // run either.
  const json lone = InfoJson(alone.File("walker.ymd"));
  for (const json& texture : lone["textures"])
    for (const char* map : {"diffuse", "normal", "gloss"}) EXPECT_EQ(texture[map], "default");
}

// Takes the bytes by value, so the caller's copy stays whole for the other cases. The exclusive or
// changes just the top bit, 0x05 to 0x85 for example, and at() throws if the offset is past the
// end.
ytest::Bytes FlipHighBit(ytest::Bytes bytes, size_t offset) {
  bytes.at(offset) ^= 0x80;
  return bytes;
}

// The walker beside its own textures, one of them damaged: info still
// describes the model, names the texture the viewer would fail on with the
// reason, and exits 1; render names the texture too.
TEST(YmdToolInfo, ADamagedTextureIsNamedWithItsCauseAndFailsTheRun) {
  // Read once and used as the source of two cases; the cut case needs at least 100 bytes here.
  const ytest::Bytes hide = ytest::ReadFileBytes(kSampleDir + "/walker_hide.ytx");
  const struct {
    const char* what;
    ytest::Bytes bytes;
    const char* reason;
  } kCases[] = {
      {"cut in its first frame", ytest::Bytes(hide.begin(), hide.begin() + 100),
       "frame 0: colour plane of"},
      // Its planes are whole, but the first run-length packet header is
      // changed: only decoding the frame finds the fault.
      {"a frame that does not decode", FlipHighBit(hide, 78), "YTX rgb frame decompression failed"},
      {"not a texture", ytest::Bytes(40, 0x5A), "Bad YTX header"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // A new directory for each case, so damage from one case cannot reach the next.
    ytest::TempDir dir;
    for (const char* name : {"walker.ymd", "walker_hide.ytx", "walker_hide_n.ytx",
                             "walker_hide_g.ytx", "walker_plates.ytx", "walker_face.ytx"})
      ytest::WriteFileBytes(dir.File(name), ytest::ReadFileBytes(kSampleDir + "/" + name));
    const std::string bad = dir.File("walker_hide.ytx");
    // Written after the copies, so it replaces the good walker_hide.ytx while the other maps
    // remain as they were.
    ytest::WriteFileBytes(bad, c.bytes);

    // Unlike a model that cannot be read, this one still gives its full description on standard
    // output, with the failure reported beside it.
    const Result text = RunTool({"info", dir.File("walker.ymd")});
    ExpectOneLineFailure(text, "ymdtool: " + bad + ": " + c.reason);
    // The bad texture's line carries the reason; a good one's says nothing.
    EXPECT_THAT(text.out, HasSubstr("refused (\"" + bad + ": " + c.reason));
    // The newline straight after "default" shows that this texture's line ends there, with no
    // refusal added.
    EXPECT_THAT(text.out, HasSubstr("gloss default\n"));

    // This local hides the json alias for the rest of the block, which is why the type is spelt
    // nlohmann::json below.
    const Result json = RunTool({"info", "--json", dir.File("walker.ymd")});
    EXPECT_EQ(json.exitCode, 1);
    const nlohmann::json textures = nlohmann::json::parse(json.out)["textures"];
    // The path stays that of the damaged file. It does not fall back to "default", as an absent or
    // empty file would.
    EXPECT_EQ(textures[0]["diffuse"], bad);
    // An ASSERT, since element 0 is read next; one bad file must give exactly one reason.
    ASSERT_EQ(textures[0]["refused"].size(), 1u);
    EXPECT_THAT(textures[0]["refused"][0].get<std::string>(), HasSubstr(bad + ": " + c.reason));
    // walker_plates_n.ytx was not copied into this directory, and that gap must not be listed as a
    // refusal.
    EXPECT_TRUE(textures[1]["refused"].empty());

    // Render stops on the same texture; here only the quoted path is checked, not the reason.
    const Result render = RunTool({"render", dir.File("walker.ymd"), dir.File("out.png")});
    ExpectOneLineFailure(render, "\"" + bad + "\"");
  }
}

TEST(YmdToolInfo, TextSaysTheSameForPeople) {
  const Result result = RunTool({"info", kWalker});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("bones (14):\n"));
  // The same bone, parent and controller slots as in the JSON test, so the two output forms are
  // held to the same values.
  EXPECT_THAT(result.out,
              HasSubstr("- index 3  name head  parent 2  controllers (-1, -1, -1, -1, -1, 0)\n"));
  EXPECT_THAT(result.out,
              HasSubstr("label walk  activity 2  activityName ACT_V_HOLSTER  frames 25  rate 24"));
  EXPECT_THAT(result.out, HasSubstr("lodDistances: (0, 300)\n"));
  EXPECT_THAT(result.out, HasSubstr("gloss default"));
  EXPECT_THAT(result.out, HasSubstr("normal " + kSampleDir + "/walker_hide_n.ytx"));
}

TEST(YmdToolInfo, FilesThatCannotBeShownFailWithOneLine) {
  ytest::TempDir dir;
  // By the message expected below, this model fails because bone 0 names parent 5, and a parent
  // has to come before its child.
  WriteRefusedModel(dir.File("refused.ymd"));
  ytest::WriteFileBytes(dir.File("empty.ymd"), {});
  const struct {
    // An empty list, as in the last case, runs the tool with no arguments at all.
    std::vector<std::string> args;
    std::string message;
  } kCases[] = {
      {{"info", dir.File("refused.ymd")},
       dir.File("refused.ymd") + ": Bad YMD data (bone 0: parent 5 does not precede it)"},
      {{"info", "--json", dir.File("refused.ymd")}, "Bad YMD data"},
      {{"info", dir.File("missing.ymd")}, dir.File("missing.ymd") + ": No such file or directory"},
      {{"info", dir.Path()}, "not a regular file"},
      {{"info", dir.File("empty.ymd")}, "empty"},
      {{"info"}, "info takes one model"},
      {{"info", kWalker, kWalker}, "info takes one model"},
      {{"info", "--frame", "2", kWalker}, "unknown option \"--frame\" for info"},
      {{"inspect", kWalker}, "unknown command \"inspect\""},
      {{}, "no command given"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    const Result result = RunTool(c.args);
    ExpectOneLineFailure(result, c.message);
    // The JSON run of the refused model is among the cases, so a reader of standard output gets
    // nothing at all and not half a document.
    EXPECT_EQ(result.out, "");
  }
}

TEST(YmdToolInfo, HelpAndVersionGoToStandardOutput) {
  // The first list is spelt out because the loop takes its element type from it; the bare braces
  // after it have no type of their own. The last one shows that --help wins even after a complete
  // info command.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"render", "--help"}, {"info", kWalker, "--help"}}) {
    const Result help = RunTool(args);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.out, HasSubstr("ymdtool render MODEL.ymd OUT.png [options]"));
  }
  const Result version = RunTool({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // Only the prefix is fixed, so a new version number does not break the test.
  EXPECT_THAT(version.out, testing::StartsWith("ymdtool "));
}

}  // namespace
}  // namespace ymdtool_test
