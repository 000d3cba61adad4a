// Imports a model through Assimp's generic import API and checks, once, what
// the rest of the converter relies on. Assimp's own validation step is left
// out because it refuses real files (a key at t = duration, for one); the
// checks here replace it for the data the conversion reads.
#pragma once

#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "animation_merge.h"
#include "conversion_notes.h"
#include "convert_options.h"
#include "iqm_reader.h"
#include "isolated_import.h"

namespace ymdconv {

class SourceScene {
 public:
  // Reads an IQM file itself (see ReadIqm); imports any other in a child
  // process (see ImportIsolated). Then adds the animations of the
  // --animation files (see LoadAnimationFiles). Throws
  // ToolError naming the file when it cannot be read or imported, holds no
  // triangle mesh, or breaks one of the checks.
  SourceScene(const ConvertOptions& options, ConversionNotes& notes);

  const aiScene& Scene() const { return *scene_; }
  // The axes the file declares, where it does.
  const SourceAxes& Axes() const { return axes_; }
  const std::string& Path() const { return path_; }
  // Meshes made of triangles (points and lines are dropped with a note).
  const std::vector<unsigned>& TriangleMeshes() const { return triangleMeshes_; }
  // The node a bone or animation channel names. Where several nodes share
  // the name, the deepest is the one meant: the others hold meshes or
  // group the hierarchy. Null when no node has the name.
  const aiNode* FindNode(const aiString& name) const;
  // An IQM model's joints, in file order (empty for other files).
  const std::vector<IqmJoint>& IqmJoints() const { return iqmJoints_; }
  // Every node with its parent before it.
  const std::vector<const aiNode*>& NodesParentsFirst() const { return nodes_; }

 private:
  void CheckNodes();
  void CheckMeshes(ConversionNotes& notes);
  // From animation `first` on; `notes` (where given) counts channels that
  // name no node.
  void CheckAnimations(unsigned first, ConversionNotes* notes);
  void AppendAnimations(std::vector<MergedAnimation> added);
  // The file animation `index` came from: the model's or an --animation file.
  const std::string& FileOf(unsigned index) const;
  [[noreturn]] void Refuse(const char* format, ...) const __attribute__((format(printf, 2, 3)));

  std::string path_;
  std::unique_ptr<Assimp::Importer> importer_;
  std::unique_ptr<aiScene> ownScene_;  // read by the converter itself (IQM)
  std::vector<IqmJoint> iqmJoints_;
  std::vector<std::string> animationFiles_;  // of the animations after the model's own
  const aiScene* scene_ = nullptr;
  SourceAxes axes_;
  std::vector<unsigned> triangleMeshes_;
  std::vector<const aiNode*> nodes_;
  // Per name, the deepest node with it and its depth.
  std::unordered_map<std::string, std::pair<const aiNode*, int>> byName_;
};

// The file starts with IQM's magic (an unreadable file does not).
bool IsIqmFile(const std::string& path);

}  // namespace ymdconv
