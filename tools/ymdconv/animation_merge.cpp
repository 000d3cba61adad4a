/*
 * Loads animations from separate files and hands them over as Assimp animations, each with the
 * path it came from. The reader is picked per file, IQM first, then MD5 by its extension, and
 * Assimp for the rest. Each file's result is then checked for being empty, named, and compared
 * with the model's nodes, in that order. Ownership passes along in unique_ptrs from the readers to
 * the returned list.
 */
#include "animation_merge.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "convert.h"
#include "input_file.h"
#include "iqm_scene.h"
#include "isolated_import.h"
#include "md5_anim.h"
#include "source_scene.h"
#include "tool_error.h"

namespace ymdconv {

namespace {

constexpr size_t kListedJoints = 8;

// Only the path is lowered, so the extension must be given in lower case: "Run.MD5ANIM" matches
// ".md5anim".
bool HasExtension(const std::string& path, const std::string& extension) {
  if (path.size() < extension.size()) return false;
  std::string end = path.substr(path.size() - extension.size());
  for (char& c : end) c = char(std::tolower(static_cast<unsigned char>(c)));
  return end == extension;
}

// Cube 2's animation files carry poses but no joints: the engine applies
// them to its model's joints in order.
void NameJointsAfterModel(IqmModel& animations, const std::vector<IqmJoint>& joints,
                          const std::string& path) {
  // Poses and joints are paired by index alone, so the count and every parent must agree before
  // the joints are copied. Otherwise motion would land on the wrong bones without any error.
  const size_t poses = animations.poseParents.size();
  if (joints.size() != poses)
    ToolFail("%s: names no joints, and its %zu poses do not match the model's %zu IQM joints",
             path.c_str(), poses, joints.size());
  for (size_t p = 0; p < poses; ++p)
    if (animations.poseParents[p] != joints[p].parent)
      ToolFail("%s: names no joints, and pose %zu's parent %d is not the model's joint %zu's (%d)",
               path.c_str(), p, animations.poseParents[p], p, joints[p].parent);
  animations.joints = joints;
}

std::vector<std::unique_ptr<aiAnimation>> ReadIqmAnimations(const std::string& path,
                                                            const SourceScene& model) {
  const FileBytes file = ReadInputFile(path);
  IqmModel iqm = ReadIqm(file.data.get(), file.size, path);
  // A file with joints of its own keeps them, and one without poses or animations has nothing to
  // map, so the model's joints are asked for only when they are needed.
  if (iqm.joints.empty() && !iqm.poseParents.empty() && !iqm.animations.empty())
    NameJointsAfterModel(iqm, model.IqmJoints(), path);
  return BuildIqmAnimations(iqm, path);
}

std::vector<std::unique_ptr<aiAnimation>> ImportAnimations(const std::string& path,
                                                           const ConvertOptions& options) {
  Assimp::Importer importer;
  ImportIsolated(importer, path, {0u}, options.importLimits, options.progress);
  // The scene is taken from the importer and is destroyed when this function returns, along with
  // the animations it still holds. Clearing each pointer in the loop keeps the returned ones from
  // being deleted twice.
  std::unique_ptr<aiScene> scene(importer.GetOrphanedScene());
  std::vector<std::unique_ptr<aiAnimation>> animations;
  // A null scene gives an empty list, which LoadAnimationFiles reports as a file without
  // animations.
  for (unsigned a = 0; scene && a < scene->mNumAnimations; ++a) {
    animations.emplace_back(scene->mAnimations[a]);
    scene->mAnimations[a] = nullptr;  // now owned here
  }
  return animations;
}

std::vector<std::unique_ptr<aiAnimation>> ReadAnimations(const std::string& path,
                                                         const SourceScene& model,
                                                         const ConvertOptions& options) {
  if (IsIqmFile(path)) return ReadIqmAnimations(path, model);
  std::vector<std::unique_ptr<aiAnimation>> animations;
  if (HasExtension(path, ".md5anim")) {
    const FileBytes file = ReadInputFile(path);
    animations.push_back(
        ReadMd5Anim(reinterpret_cast<const char*>(file.data.get()), file.size, path));
    return animations;
  }
  return ImportAnimations(path, options);
}

void NameAnimations(const AnimationFile& source,
                    std::vector<std::unique_ptr<aiAnimation>>& animations) {
  // There must be at least one animation, as the first is used without a check. Without =NAME,
  // several animations keep their own names, even empty ones.
  if (!source.name.empty()) {
    if (animations.size() > 1)
      ToolFail("%s: holds %zu animations; =%s names a single one", source.path.c_str(),
               animations.size(), source.name.c_str());
    animations[0]->mName = source.name;
  } else if (animations.size() == 1 && animations[0]->mName.length == 0) {
    animations[0]->mName = BaseNameOf(source.path);
  }
}

void NoteMissingJoints(const std::string& path, const SourceScene& model,
                       const std::vector<std::unique_ptr<aiAnimation>>& animations,
                       ConversionNotes& notes) {
  std::vector<std::string> missing;
  // The set spans all animations of the file, so a joint missing from many of them is listed once,
  // at the place where it was first met.
  std::set<std::string> seen;
  for (const auto& animation : animations)
    for (unsigned c = 0; c < animation->mNumChannels; ++c) {
      const aiString& name = animation->mChannels[c]->mNodeName;
      if (!model.FindNode(name) && seen.insert(name.C_Str()).second)
        missing.push_back(name.C_Str());
    }
  if (missing.empty()) return;
  std::string listed;
  // Eleven missing joints are written as the first eight names followed by "and 3 more".
  for (size_t i = 0; i < std::min(missing.size(), kListedJoints); ++i)
    listed += (i ? ", " : "") + missing[i];
  if (missing.size() > kListedJoints)
    listed += " and " + std::to_string(missing.size() - kListedJoints) + " more";
  notes.Add(path + ": " + std::to_string(missing.size()) +
            " joint(s) the model lacks, their motion ignored: " + listed);
}

}  // namespace

std::vector<MergedAnimation> LoadAnimationFiles(const SourceScene& model,
                                                const ConvertOptions& options,
                                                ConversionNotes& notes) {
  std::vector<MergedAnimation> all;
  for (const AnimationFile& source : options.animations) {
    std::vector<std::unique_ptr<aiAnimation>> animations =
        ReadAnimations(source.path, model, options);
    // This has to come before the naming, which reads the first animation.
    if (animations.empty()) ToolFail("%s: holds no animation", source.path.c_str());
    NameAnimations(source, animations);
    NoteMissingJoints(source.path, model, animations, notes);
    for (auto& animation : animations) all.push_back({source.path, std::move(animation)});
  }
  return all;
}

}  // namespace ymdconv
