/*
 * Fills a directory tree with sample models, generated models and textures, most of the generated
 * ones carrying one deliberate defect. Each model starts from the minimal one, is changed in a
 * single place and goes through the builder to disk; textures are written under the name their
 * model gives, in the same directory. WriteYassetsTree makes the directories first, as the writes
 * go into them, and sets up ytxlib before any texture is made.
 */
#include "yassets_tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "support/temp_dir.h"
#include "support/ytx_builder.h"
#include "ytxlib.h"

namespace ytest {

void WriteGoodTexture(const std::string& path, uint32_t seed) {
  TextureParams params;
  params.width = 16;
  params.height = 8;
  params.bytes = 4;
  params.flags = YTX_EIGHTBITALPHA;
  WriteTextureFile(path, {params, {MakePixels(16, 8, 4, seed)}});
}

void WriteModel(const std::string& path, const ymdbuild::Model& model) {
  WriteFileBytes(path, ymdbuild::Build(model));
}

ymdbuild::Model ModelWithTexture(const std::string& texture) {
  ymdbuild::Model model = ymdbuild::MinimalModel();
  model.textures = {texture};
  return model;
}

void WriteYassetsTree(const std::string& tree) {
  YTX_Initialize(nullptr, nullptr);
  YTX_EnableExceptions(true);
  const std::string samples = YORVANE_SOURCE_DIR "/samples/models";
  const std::string models = tree + "/models", shared = tree + "/shared";
  mkdir(tree.c_str(), 0755);
  mkdir(models.c_str(), 0755);
  mkdir(shared.c_str(), 0755);

  for (const std::string& name : FilesIn(samples))
    WriteFileBytes(models + "/" + name, ReadFileBytes(samples + "/" + name));
  // No nothere.ytx is written here, so this model's texture cannot be found beside it.
  WriteModel(models + "/missing.ymd", ModelWithTexture("nothere"));
  WriteModel(models + "/badtex.ymd", ModelWithTexture("broken"));
  CraftedTexture broken = MakeCraftedTexture(8, 8, 3, 2);
  // The length passed is ten bytes short of the image, so the texture ends before its data does.
  broken.Write(models + "/broken.ytx", broken.Image().size() - 10);
  WriteModel(models + "/dim.ymd", ModelWithTexture("dim"));
  CraftedTexture dim = MakeCraftedTexture(8, 8, 3, 2);
  dim.info.glFormat = 0x1908;  // RGBA for 3 bytes per pixel
  dim.Write(models + "/dim.ytx");
  // ytxview cannot step this one; ymdview shows its first frame.
  CraftedTexture rate = MakeCraftedTexture(8, 8, 3, 2);
  rate.info.frameRate = NAN;
  rate.Write(shared + "/rate.ytx");
  WriteModel(shared + "/rated.ymd", ModelWithTexture("rate"));

  ymdbuild::Model refused = ymdbuild::MinimalModel();
  // The minimal model has a single bone, so parent 5 names a bone that does not exist.
  refused.bones[0].parent = 5;
  WriteModel(models + "/refused.ymd", refused);
  std::vector<uint8_t> walker = ymdbuild::Build(ymdbuild::WalkerModel());
  walker.resize(walker.size() / 2);
  WriteFileBytes(models + "/truncated.ymd", walker);

  ymdbuild::Model outside = ModelWithTexture("shared");
  // The minimal triangle reaches 10 units along x and y, well outside this unit box.
  outside.sequences[0].bounds = {{0, 0, 0}, {1, 1, 1}};
  WriteModel(shared + "/outside.ymd", outside);
  ymdbuild::Model nonFinite = ModelWithTexture("shared");
  nonFinite.bodyParts[0].models[0].submodel.positions[1][0].vector.x = NAN;
  WriteModel(shared + "/nonfinite.ymd", nonFinite);
  WriteModel(shared + "/a.ymd", ModelWithTexture("shared"));
  WriteModel(shared + "/b.ymd", ModelWithTexture("shared"));
  WriteGoodTexture(shared + "/shared.ytx", 1);

  // Link targets resolve from the link's own directory, so "." leads from tree/loop back to the
  // tree itself.
  symlink(".", (tree + "/loop").c_str());
  symlink("nowhere.ymd", (tree + "/dangling.ymd").c_str());
}

}  // namespace ytest
