// The bones of a converted model: the nodes of the source hierarchy that the
// skin and the animations use, parents first, and how a node's transform
// becomes a bone's in the viewer's axes and units.
#pragma once

#include <assimp/scene.h>

#include <map>
#include <string>
#include <vector>

#include "conversion_notes.h"
#include "convert_options.h"
#include "source_scene.h"

namespace ymdconv {

// A rotation and a position: the transforms bones can carry.
struct RigidTransform {
  aiQuaternion rotation;
  aiVector3D position;
};

struct SkeletonBone {
  std::string name;
  int parent = -1;
  const aiNode* node = nullptr;
  // Roots only: the static transform from the node's parent space into the
  // viewer's axes (the --up/--forward turn and every ancestor that is not a bone),
  // split into a rigid part and a uniform scale.
  RigidTransform prefix;
  // Multiplies this bone's own position: its parent's lengthScale, or for
  // a root --scale times the uniform scale of its prefix.
  float positionScale = 1;
  // Multiplies every length in this bone's space (its children's positions,
  // the vertices it carries): positionScale times the bone's own uniform
  // rest scale, since bones cannot scale.
  float lengthScale = 1;
};

// One use of a mesh: a skinned mesh once (its node does not move it), a
// rigid mesh once per node that holds it.
struct MeshInstance {
  unsigned mesh = 0;
  const aiNode* node = nullptr;  // null for a skinned mesh no node holds
};

class Skeleton {
 public:
  // Throws ToolError when the model needs more bones than a .ymd holds.
  Skeleton(const SourceScene& source, const ConvertOptions& options, ConversionNotes& notes);

  const std::vector<SkeletonBone>& Bones() const { return bones_; }
  const std::vector<MeshInstance>& Instances() const { return instances_; }
  // The bone made from `node`, or -1.
  int BoneOfNode(const aiNode* node) const;
  // The bone that geometry held by `node` without a skin follows: the
  // node's own bone or its nearest ancestor's (null: the root node's).
  int AnchorOf(const aiNode* node) const;
  // A bone's transform relative to its parent bone, in the viewer's axes
  // and units, from its node's local position and rotation.
  RigidTransform Local(int bone, const aiVector3D& position, const aiQuaternion& rotation) const;
  // Maps points of `node`'s space into `bone`'s space, both at rest (not
  // yet multiplied by the bone's lengthScale).
  aiMatrix4x4 NodeToBoneSpace(const aiNode* node, int bone) const;

 private:
  void FindInstances(const SourceScene& source);
  std::vector<const aiNode*> ChooseBoneNodes(const SourceScene& source) const;
  // `turn` takes the source's axes to the viewer's.
  void MakeBones(const std::vector<const aiNode*>& nodes, const aiQuaternion& turn,
                 const ConvertOptions& options, ConversionNotes& notes);

  const aiScene& scene_;
  std::vector<MeshInstance> instances_;
  std::vector<SkeletonBone> bones_;
  std::map<const aiNode*, int> boneOfNode_;
};

// True when some vertex of `mesh` has no skin weight (every vertex of a
// mesh without bones).
bool HasUnweightedVertices(const aiMesh& mesh);

// The transform from `node`'s space to the scene's, at rest.
aiMatrix4x4 GlobalTransform(const aiNode* node);

}  // namespace ymdconv
