/*
 * Converts separately modelled levels of detail so that they can share the main model's skeleton
 * and skins. Each level's file goes through the same import, skeleton and mesh steps as a model of
 * its own, which leaves its bone and material numbers local to that file. Those numbers are then
 * translated to the main model's by name. A name without a counterpart, or a level cut into more
 * than one submodel, stops the conversion with an error.
 */
#include "artist_levels.h"

#include "mesh_streams.h"
#include "texture_plan.h"
#include "tool_error.h"

namespace ymdconv {

namespace {

// Per bone of `level`, the main skeleton's bone of the same name.
std::vector<int> MatchBones(const Skeleton& main, const Skeleton& level, const std::string& file,
                            const std::string& mainFile) {
  // Models without a skeleton get one root bone named after their file.
  if (main.Bones().size() == 1 && level.Bones().size() == 1) return {0};
  std::vector<int> match;
  for (const SkeletonBone& bone : level.Bones()) {
    int found = -1;
    // The search stops at the first match, so among bones of equal name the earliest is used.
    for (size_t b = 0; b < main.Bones().size() && found < 0; ++b)
      if (main.Bones()[b].name == bone.name) found = int(b);
    if (found < 0)
      ToolFail("%s: bone \"%s\" is not in the skeleton of %s", file.c_str(), bone.name.c_str(),
               mainFile.c_str());
    match.push_back(found);
  }
  return match;
}

// Per mesh of the level, the main model's skin column of the material with
// the same name.
std::vector<int> MatchMaterials(const SourceScene& main, const std::vector<unsigned>& mainMaterials,
                                const SourceScene& level,
                                const std::vector<unsigned>& levelMaterials) {
  std::vector<int> match;
  for (unsigned material : levelMaterials) {
    // Materials are compared by name because their indices differ between files. A level material
    // whose name stands third in the main list gets column 2, wherever its own file keeps it.
    const std::string name = MaterialName(*level.Scene().mMaterials[material], material);
    int found = -1;
    for (size_t c = 0; c < mainMaterials.size() && found < 0; ++c)
      if (MaterialName(*main.Scene().mMaterials[mainMaterials[c]], mainMaterials[c]) == name)
        found = int(c);
    if (found < 0)
      ToolFail("%s: material \"%s\" is not one of %s's", level.Path().c_str(), name.c_str(),
               main.Path().c_str());
    match.push_back(found);
  }
  return match;
}

}  // namespace

std::vector<ymdbuild::LodLevel> ConvertArtistLevels(const ConvertOptions& options,
                                                    const SourceScene& main,
                                                    const Skeleton& skeleton,
                                                    const std::vector<unsigned>& materials,
                                                    ConversionNotes& notes) {
  std::vector<ymdbuild::LodLevel> levels;
  for (const ArtistLevel& artist : options.artistLevels) {
    // Working on a copy gives the level the same settings as the main model, while the changes to
    // input and animations stay out of the next round.
    ConvertOptions levelOptions = options;
    levelOptions.input = artist.file;
    // A level brings meshes only: the animation files are the model's, read once.
    levelOptions.animations.clear();
    const SourceScene source(levelOptions, notes);
    const Skeleton levelSkeleton(source, levelOptions, notes);
    ConvertedMeshes meshes = ConvertMeshes(source, levelSkeleton, notes);
    const std::vector<int> bones = MatchBones(skeleton, levelSkeleton, artist.file, options.input);
    const std::vector<int> columns = MatchMaterials(main, materials, source, meshes.materials);
    if (meshes.submodels.size() != 1)
      ToolFail("%s: a level of detail must fit one submodel; this one is cut into %zu",
               artist.file.c_str(), meshes.submodels.size());
    ymdbuild::Submodel& submodel = meshes.submodels[0];
    // All four streams carry their own bone influences. One left out would keep the level's
    // numbering and follow the wrong bone of the main skeleton.
    for (auto* stream : {&submodel.positions, &submodel.normals, &submodel.tangents,
                         &submodel.binormals})
      for (ymdbuild::StreamEntry& entry : *stream)
        for (ymdbuild::Influence& influence : entry) influence.bone = bones[size_t(influence.bone)];
    // Until here skinRef indexes the level's own material list, and afterwards it is a skin column
    // of the main model. The translation must run exactly once per mesh, as a second pass would
    // look up an already translated number.
    for (ymdbuild::Mesh& mesh : submodel.meshes) mesh.skinRef = columns[size_t(mesh.skinRef)];
    // Levels keep the order in which the options list them; nothing here sorts them by distance.
    levels.push_back({artist.distance, std::move(submodel)});
  }
  return levels;
}

}  // namespace ymdconv
