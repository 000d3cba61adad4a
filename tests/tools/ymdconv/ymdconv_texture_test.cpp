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

}  // namespace
}  // namespace ymdconv_test
