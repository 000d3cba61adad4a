// ymdconv's textures: the names its outputs get, images it cannot find, and
// the image formats it reads. Models are OBJ files written by the tests, one
// triangle per material.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "conversion_checks.h"
#include "support/temp_dir.h"

namespace ymdconv_test {
namespace {

struct ObjMaterial {
  std::string name;
  std::string lines;  // of the material's entry in the .mtl
};

// `stem`.obj and `stem`.mtl in `directory`.
std::string WriteObj(const std::string& directory, const std::string& stem,
                     const std::vector<ObjMaterial>& materials) {
  std::ofstream obj(directory + "/" + stem + ".obj"), mtl(directory + "/" + stem + ".mtl");
  obj << "mtllib " << stem << ".mtl\nvt 0 0\nvt 1 0\nvt 0 1\n";
  for (size_t m = 0; m < materials.size(); ++m) {
    mtl << "newmtl " << materials[m].name << "\nKd 1 1 1\n" << materials[m].lines << "\n";
    obj << "v " << m << " 0 0\nv " << m + 1 << " 0 0\nv " << m << " 1 0\nusemtl "
        << materials[m].name << "\nf " << 3 * m + 1 << "/1 " << 3 * m + 2 << "/2 " << 3 * m + 3
        << "/3\n";
  }
  return directory + "/" + stem + ".obj";
}

// A 2 x 2 RGB image of one colour of its own for each `seed`.
Image Plain(int seed) {
  Image image{2, 2, 3, {}};
  for (int p = 0; p < 4; ++p)
    image.pixels.insert(image.pixels.end(), {uint8_t(40 * seed), uint8_t(255 - 30 * seed), 7});
  return image;
}

std::vector<std::string> TextureNames(const std::string& model) {
  const ProcessedModel processed(model);
  std::vector<std::string> names;
  for (int t = 0; t < processed.Header().textureCount; ++t)
    names.push_back(processed.TextureName(t));
  std::sort(names.begin(), names.end());
  return names;
}

// Colliding names: every output of a run is a file of its own, and each
// holds the image it was made from.
TEST(YmdconvTextureNamesTest, EveryOutputOfARunIsDistinctAndHoldsItsOwnImage) {
  struct Case {
    const char* what;
    std::vector<ObjMaterial> materials;
    bool textureOption;                           // --texture skin.png for every material
    std::string model;                            // the model's file name
    std::map<std::string, std::string> textures;  // .ytx written: image it holds
    std::vector<std::string> names;               // the model's texture records
  };
  const Case cases[] = {
      {"a texture named like the model's own file",
       {{"m", ""}},
       true,
       "skin.ytx",
       {{"skin_2.ytx", "skin.png"}},
       {"skin_2"}},
      {"one file name in two directories",
       {{"front", "map_Kd a/wood.png"}, {"back", "map_Kd b/wood.png"}},
       false,
       "m.ymd",
       {{"wood.ytx", "a/wood.png"}, {"wood_2.ytx", "b/wood.png"}},
       {"wood", "wood_2"}},
      {"a diffuse image named like another material's normal map",
       {{"front", "map_Kd wood.png\nnorm wood_normal.png"}, {"back", "map_Kd wood_n.png"}},
       false,
       "m.ymd",
       {{"wood.ytx", "wood.png"},
        {"wood_n.ytx", "wood_normal.png"},
        {"wood_n_2.ytx", "wood_n.png"}},
       {"wood", "wood_n_2"}},
      {"one image with two normal maps",
       {{"front", "map_Kd wood.png\nnorm wood_normal.png"},
        {"back", "map_Kd wood.png\nnorm skin.png"}},
       false,
       "m.ymd",
       {{"wood.ytx", "wood.png"},
        {"wood_n.ytx", "wood_normal.png"},
        {"wood_2.ytx", "wood.png"},
        {"wood_2_n.ytx", "skin.png"}},
       {"wood", "wood_2"}},
  };
  ytest::TempDir work;
  const std::vector<std::string> images = {"skin.png", "a/wood.png", "b/wood.png",
                                           "wood.png", "wood_n.png", "wood_normal.png"};
  for (const char* directory : {"a", "b"}) ASSERT_EQ(mkdir(work.File(directory).c_str(), 0755), 0);
  for (size_t i = 0; i < images.size(); ++i) WritePngImage(work.File(images[i]), Plain(int(i)));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = WriteObj(work.Path(), "model", c.materials);
    ytest::TempDir out;
    std::vector<std::string> args{source, out.File(c.model)};
    if (c.textureOption) args.insert(args.end(), {"--texture", work.File("skin.png")});
    const ToolRun run = RunYmdconv(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    std::vector<std::string> expected{c.model};
    for (const auto& [texture, image] : c.textures) expected.push_back(texture);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(DirectoryEntries(out.Path()), expected);
    for (const auto& [texture, image] : c.textures) {
      const Image written = ReadYtxImage(out.File(texture));
      const Image wanted = ReadPngImage(work.File(image));
      EXPECT_EQ(written.pixels, wanted.pixels) << texture << " should hold " << image;
    }
    EXPECT_EQ(TextureNames(out.File(c.model)), c.names);
  }
}

// Images named by the materials: looked for where game content keeps them
// (in any case when the exact name is not there), a warning (a refusal under
// --strict) naming every place searched when not found or saying why a found
// one cannot be read, and none read at all under --no-textures.
TEST(YmdconvTextureSearchTest, FindsImagesWhereContentKeepsThemAndWarnsOfTheRest) {
  ytest::TempDir work;
  for (const char* directory : {"models", "tex", "tex/sub"})
    ASSERT_EQ(mkdir(work.File(directory).c_str(), 0755), 0);
  WritePngImage(work.File("tex/sub/wood.png"), Plain(1));
  WritePngImage(work.File("models/bark.png"), Plain(2));
  // An SGI image: found, but in a format the tool does not read.
  ytest::WriteFileBytes(work.File("models/sky.rgb"), {0x01, 0xda, 0, 1, 0, 3, 0, 2, 0, 2, 0, 3});
  const std::string models = work.File("models"), tex = work.File("tex");
  struct Case {
    const char* what;
    std::string material;  // the material's .mtl lines
    std::vector<std::string> options;
    int exitCode;
    std::vector<std::string> messages;            // each on standard error
    std::map<std::string, std::string> textures;  // .ytx written: image it holds
  };
  const Case cases[] = {
      {"by the path as written under --textures",
       "map_Kd sub/wood.png",
       {"--textures", tex},
       0,
       {},
       {{"wood.ytx", "tex/sub/wood.png"}}},
      {"by the file name alone under --textures",
       "map_Kd C:\\game\\textures\\wood.png",
       {"--textures", tex + "/sub"},
       0,
       {},
       {{"wood.ytx", "tex/sub/wood.png"}}},
      {"beside the model, with another extension",
       "map_Kd bark.tga",
       {},
       0,
       {"warning: material \"m\" names \"bark.tga\", which is not there; using " + models +
        "/bark.png"},
       {{"bark.ytx", "models/bark.png"}}},
      {"by its path in another case, named in a warning",
       "map_Kd SUB/Wood.PNG",
       {"--textures", tex},
       0,
       {"warning: material \"m\" names \"SUB/Wood.PNG\", which is there in another case; using " +
        tex + "/sub/wood.png"},
       {{"wood.ytx", "tex/sub/wood.png"}}},
      {"found but not readable: a warning like a missing image",
       "map_Kd sky.rgb",
       {},
       0,
       {"warning: material \"m\": image \"sky.rgb\" cannot be read (" + models + "/sky.rgb: "},
       {}},
      {"--strict refuses an image it cannot read",
       "map_Kd sky.rgb",
       {"--strict"},
       1,
       {"cannot be read", "refused under --strict"},
       {}},
      {"not found: every place searched",
       "map_Kd textures/gone.png",
       {"--textures", tex},
       0,
       {"warning: material \"m\": image \"textures/gone.png\" not found as " + models +
        "/textures/gone.png, " + models + "/gone.png, " + tex + "/textures/gone.png, " + tex +
        "/gone.png or with another extension (.png .tga .jpg .jpeg .bmp); written without it"},
       {}},
      {"a missing normal map",
       "map_Kd bark.png\nnorm bark_normal.png",
       {},
       0,
       {"normal map \"bark_normal.png\" not found"},
       {{"bark.ytx", "models/bark.png"}}},
      {"no image named", "", {}, 0, {"warning: material \"m\" names no image"}, {}},
      {"--no-textures reads none, named or given",
       "map_Kd gone.png",
       {"--no-textures", "--texture", "m=" + work.File("absent.png")},
       0,
       {},
       {}},
      {"--strict refuses an image not found",
       "map_Kd gone.png",
       {"--strict"},
       1,
       {"image \"gone.png\" not found", "refused under --strict"},
       {}},
      {"--strict refuses a material without an image", "", {"--strict"}, 1, {"names no image"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = WriteObj(models, "model", {{"m", c.material}});
    ytest::TempDir out;
    std::vector<std::string> args{source, out.File("model.ymd")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun run = RunYmdconv(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(Lines(run.err).size(), c.messages.empty() ? 0u : 1u) << run.err;
    for (const std::string& message : c.messages)
      EXPECT_NE(run.err.find(message), std::string::npos) << run.err;

    std::vector<std::string> expected;
    if (c.exitCode == 0) expected.push_back("model.ymd");
    for (const auto& [texture, image] : c.textures) expected.push_back(texture);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(DirectoryEntries(out.Path()), expected);
    for (const auto& [texture, image] : c.textures)
      EXPECT_EQ(ReadYtxImage(out.File(texture)).pixels, ReadPngImage(work.File(image)).pixels);
  }
}

// Game content ships TGA, JPEG and BMP too; a frame ytxlib cannot write is
// refused from the image's header.
TEST(YmdconvTextureFormatTest, ReadsATgaAndRefusesAnImageTooLargeForAFrame) {
  ytest::TempDir work, out;
  // 1 x 1, uncompressed 24-bit: blue, green, red.
  ytest::WriteFileBytes(work.File("crate.tga"),
                        {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 30, 20, 10});
  // A PNG header of 16384 x 16384, one pixel over the frame limit, and no pixels.
  const uint8_t kHeader[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0,
                             13,   'I', 'H', 'D', 'R',  0,    0,    0x40, 0, 0, 0,
                             0x40, 0,   8,   2,   0,    0,    0,    0,    0, 0, 0};
  ytest::WriteFileBytes(work.File("huge.png"),
                        ytest::Bytes(std::begin(kHeader), std::end(kHeader)));
  const std::string source = WriteObj(work.Path(), "model", {{"m", "map_Kd crate.tga"}});

  const ToolRun run = RunYmdconv({source, out.File("model.ymd")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadYtxImage(out.File("crate.ytx")).pixels, (std::vector<uint8_t>{10, 20, 30}));

  const ToolRun huge =
      RunYmdconv({source, out.File("huge.ymd"), "--texture", "m=" + work.File("huge.png")});
  EXPECT_EQ(huge.exitCode, 1);
  EXPECT_NE(huge.err.find("16384 x 16384 pixels; a .ytx frame holds at most 268435455 pixels"),
            std::string::npos)
      << huge.err;
  EXPECT_EQ(DirectoryEntries(out.Path()), (std::vector<std::string>{"crate.ytx", "model.ymd"}));
}

}  // namespace
}  // namespace ymdconv_test
