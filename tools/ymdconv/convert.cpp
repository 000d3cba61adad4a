/*
 * Runs the stages of a conversion in sequence: the source scene gives a skeleton, the two give
 * encoded animation and meshes, and the meshes' materials shape the texture plan. The results are
 * gathered into one ymdbuild::Model, levels of detail are added to it, and Build turns it into the
 * bytes of the model file. Only then are output files prepared, written under temporary names and
 * committed, so a failure in an earlier stage comes before any output is touched. One
 * ConversionNotes object is handed through the stages and can refuse the result under --strict.
 */
#include "convert.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "animation_encoding.h"
#include "artist_levels.h"
#include "bone_hitboxes.h"
#include "mesh_streams.h"
#include "model_levels.h"
#include "output_files.h"
#include "skeleton.h"
#include "source_scene.h"
#include "texture_plan.h"
#include "tool_error.h"
#include "yexception.h"
#include "ymd_builder.h"
#include "ytxlib.h"

namespace ymdconv {

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A dot at position 0 counts as part of the name, so ".ogre" stays whole while "a/ogre.old.iqm"
  // gives "ogre.old".
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

namespace {

void WriteTexture(const TextureFile& file, const std::string& temporary) {
  const PngImage& image = *file.pixels;
  int flags = file.flags;
  if (image.channels == 2 || image.channels == 4) flags |= YTX_EIGHTBITALPHA;
  // Cleared so that the errno handed to FailWrite comes from this write and not from an earlier
  // call.
  errno = 0;
  try {
    YTX_BeginWrite(temporary.c_str(), flags, image.width, image.height, image.channels, 0);
    YTX_WriteFrame(image.pixels.data());
    YTX_EndWrite();
  } catch (const YException& error) {
    FailWrite(file.output, error.message, errno);  // ytxlib says only "File write failure"
  }
}

}  // namespace

ConversionSummary Convert(const ConvertOptions& options) {
  ConversionNotes notes;
  const SourceScene source(options, notes);
  const Skeleton skeleton(source, options, notes);
  const std::vector<SequencePlan> plans = PlanSequences(source, options, notes);
  EncodedAnimation animation = EncodeAnimation(source, skeleton, plans, notes);
  // The material list made here is an input of PlanTextures and of ConvertArtistLevels, so meshes
  // come before both.
  ConvertedMeshes meshes = ConvertMeshes(source, skeleton, notes);
  const TexturePlan textures = PlanTextures(source, meshes.materials, options, notes);

  ymdbuild::Model model;
  model.name = options.name.empty() ? BaseNameOf(options.input) : options.name;
  model.bones = std::move(animation.bones);
  model.sequences = std::move(animation.sequences);
  model.textures = textures.names;
  model.skinFamilies = textures.families;
  // BoneHitboxes reads the submodels, so it has to run before the loop below moves them out of
  // meshes.
  if (options.hitboxes) model.hitboxes = BoneHitboxes(meshes.submodels);
  // Geometry cut for the stream limit: one body part per piece, all drawn.
  for (ymdbuild::Submodel& submodel : meshes.submodels) {
    ymdbuild::BodyPart part;
    // bodyParts.size() is the number of parts already added, so a model "ogre" in three pieces has
    // the parts ogre, ogre_2 and ogre_3.
    part.name = model.bodyParts.empty()
                    ? model.name
                    : model.name + "_" + std::to_string(model.bodyParts.size() + 1);
    part.models.resize(1);
    part.models[0].submodel = std::move(submodel);
    model.bodyParts.push_back(std::move(part));
  }
  std::vector<lod::ChoiceLevels> levels = lod::AddLevels(model, options.levels);
  if (!options.artistLevels.empty()) {
    // A level made by hand is one whole model: it stands for one body part.
    if (model.bodyParts.size() != 1)
      ToolFail("%s: --lod needs a model of one body part; this one is cut into %zu",
               options.input.c_str(), model.bodyParts.size());
    // levels[0] is passed on below, so an empty result from AddLevels needs an entry first.
    if (levels.empty()) levels.emplace_back();
    lod::AddMadeLevels(model.bodyParts[0].models[0],
                       ConvertArtistLevels(options, source, skeleton, meshes.materials, notes),
                       options.levels.reorder, levels[0]);
  }

  std::vector<uint8_t> image;
  try {
    image = ymdbuild::Build(model);
  } catch (const std::invalid_argument& error) {
    ToolFail("%s: %s", options.input.c_str(), error.what());
  }

  // The model is output 0 and texture i is output i + 1; the Temporary calls below rely on this
  // order.
  std::vector<std::string> outputs{options.output};
  for (const TextureFile& file : textures.files) outputs.push_back(file.output);
  std::vector<std::string> inputs{options.input};
  for (const ArtistLevel& level : options.artistLevels) inputs.push_back(level.file);
  inputs.insert(inputs.end(), textures.images.begin(), textures.images.end());

  // Every output name is checked (never an input, never a device) before
  // anything is written, and the outputs appear together or not at all.
  OutputFiles files;
  files.Prepare(outputs, IdentifyInputs(inputs));
  WriteWholeFile(files.Temporary(0), options.output, image.data(), image.size());
  for (size_t i = 0; i < textures.files.size(); ++i)
    WriteTexture(textures.files[i], files.Temporary(i + 1));
  // --strict: a warning refuses the conversion before any output appears.
  if (options.strict && !notes.All().empty())
    ToolFail("%s: %s (the first of %zu warning(s); refused under --strict)", options.input.c_str(),
             notes.All().front().c_str(), notes.All().size());
  files.Commit();

  ConversionSummary summary;
  // Counts are read from model because the bones, sequences and submodels were moved out of
  // animation and meshes above.
  summary.bones = int(model.bones.size());
  summary.sequences = int(model.sequences.size());
  summary.bodyParts = int(model.bodyParts.size());
  for (const ymdbuild::BodyPart& part : model.bodyParts) {
    const ymdbuild::Submodel& submodel = part.models[0].submodel;
    summary.positions += int(submodel.positions.size());
    for (const ymdbuild::Mesh& mesh : submodel.meshes)
      summary.vertices += int(mesh.vertices.size());
  }
  summary.textures = int(textures.files.size());
  summary.largestPositionError = animation.largestPositionError;
  summary.largestAngleError = animation.largestAngleError;
  summary.notes = notes.All();
  summary.levels = levels;
  return summary;
}

}  // namespace ymdconv
