#include "skeleton.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "tool_error.h"
#include "ymd_format.h"

namespace ymdconv {

namespace {

// The average of `scaling` in `uniform`; false when the three differ (and 1
// where the average is no length). A negative average, a mirroring file's,
// is kept: with the decomposed rotation it makes the same reflection.
bool UniformScale(const aiVector3D& scaling, float& uniform) {
  uniform = (scaling.x + scaling.y + scaling.z) / 3;
  const bool even = std::fabs(scaling.x - uniform) <= 1e-3f * std::fabs(uniform) &&
                    std::fabs(scaling.y - uniform) <= 1e-3f * std::fabs(uniform) &&
                    std::fabs(scaling.z - uniform) <= 1e-3f * std::fabs(uniform);
  if (!(std::fabs(uniform) > 0) || !std::isfinite(uniform)) {
    uniform = 1;
    return false;
  }
  return even;
}

aiVector3D Direction(const SignedAxis& axis) {
  aiVector3D direction(0, 0, 0);
  direction[unsigned(axis.axis)] = float(axis.sign);
  return direction;
}

const char* AxisName(const SignedAxis& axis) {
  static const char* const kNames[2][3] = {{"-x", "-y", "-z"}, {"+x", "+y", "+z"}};
  return kNames[axis.sign > 0][axis.axis];
}

std::string LowerExtension(const std::string& path) {
  const size_t dot = path.rfind('.');
  std::string extension = dot == std::string::npos ? "" : path.substr(dot);
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

// The up direction of a format whose files do not say: Blender's own files
// are z-up (Assimp reads them unturned); everything else is taken as y-up.
SignedAxis ConventionalUp(const std::string& path) {
  return LowerExtension(path) == ".blend" ? SignedAxis{2, 1} : SignedAxis{1, 1};
}

// The way characters face in a format, where its files do not say: glTF's
// face +z; Blitz3D's (Minetest's characters) face -z once Assimp has read
// them; Blender's (Minetest's again, and the camera their files hold) face
// +y; other y-up sources are taken as glTF's, z-up ones as the viewer's.
SignedAxis ConventionalForward(const std::string& path, const SignedAxis& up) {
  static const struct {
    const char* extension;
    SignedAxis up, forward;
  } kConventions[] = {{".gltf", {1, 1}, {2, 1}},
                      {".glb", {1, 1}, {2, 1}},
                      {".b3d", {1, 1}, {2, -1}},
                      {".blend", {2, 1}, {1, 1}}};
  const std::string extension = LowerExtension(path);
  for (const auto& convention : kConventions)
    if (extension == convention.extension && up.axis == convention.up.axis)
      return convention.forward;
  return up.axis == 2 ? SignedAxis{0, 1} : SignedAxis{2, 1};
}

// Turns the source so that its up direction becomes the viewer's +z and the
// way its characters face becomes +x, where the viewer's camera looks from
// (as the sample walker faces).
aiQuaternion AxisTurn(const ConvertOptions& options, const SourceAxes& declared) {
  SignedAxis up = options.up.axis >= 0 ? options.up : declared.up;
  if (up.axis < 0) up = ConventionalUp(options.input);
  SignedAxis forward = options.forward;
  if (forward.axis < 0 && declared.front.axis >= 0 && declared.front.axis != up.axis)
    forward = declared.front;
  if (forward.axis < 0) forward = ConventionalForward(options.input, up);
  if (forward.axis == up.axis)
    ToolFail("%s: the forward direction %s lies along the up direction %s", options.input.c_str(),
             AxisName(forward), AxisName(up));
  const aiVector3D f = Direction(forward), u = Direction(up), side = u ^ f;
  // Rows: the source directions that become x, y and z.
  const aiMatrix3x3 turn(f.x, f.y, f.z, side.x, side.y, side.z, u.x, u.y, u.z);
  return aiQuaternion(turn);
}

}  // namespace

bool HasUnweightedVertices(const aiMesh& mesh) {
  if (mesh.mNumBones == 0) return true;
  std::vector<bool> weighted(mesh.mNumVertices, false);
  for (unsigned b = 0; b < mesh.mNumBones; ++b)
    for (unsigned w = 0; w < mesh.mBones[b]->mNumWeights; ++w)
      if (mesh.mBones[b]->mWeights[w].mWeight > 0)
        weighted[mesh.mBones[b]->mWeights[w].mVertexId] = true;
  return std::find(weighted.begin(), weighted.end(), false) != weighted.end();
}

aiMatrix4x4 GlobalTransform(const aiNode* node) {
  aiMatrix4x4 global;
  for (; node; node = node->mParent) global = node->mTransformation * global;
  return global;
}

Skeleton::Skeleton(const SourceScene& source, const ConvertOptions& options, ConversionNotes& notes)
    : scene_(source.Scene()) {
  FindInstances(source);
  MakeBones(ChooseBoneNodes(source), AxisTurn(options, source.Axes()), options, notes);
  if (bones_.size() > size_t(YMD_MAX_BONES))
    ToolFail("%s: needs %zu bones; a .ymd holds at most %d", options.input.c_str(), bones_.size(),
             YMD_MAX_BONES);
}

void Skeleton::FindInstances(const SourceScene& source) {
  std::set<unsigned> placed;
  for (const aiNode* node : source.NodesParentsFirst()) {
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
      const unsigned mesh = node->mMeshes[i];
      const bool skinned = scene_.mMeshes[mesh]->mNumBones > 0;
      if (skinned && placed.count(mesh)) continue;
      placed.insert(mesh);
      instances_.push_back({mesh, node});
    }
  }
  for (unsigned mesh : source.TriangleMeshes())
    if (scene_.mMeshes[mesh]->mNumBones > 0 && !placed.count(mesh))
      instances_.push_back({mesh, nullptr});
  // Points and lines were dropped when the scene was checked.
  const std::set<unsigned> triangles(source.TriangleMeshes().begin(),
                                     source.TriangleMeshes().end());
  std::vector<MeshInstance> kept;
  for (const MeshInstance& instance : instances_)
    if (triangles.count(instance.mesh)) kept.push_back(instance);
  instances_.swap(kept);
  if (instances_.empty())
    ToolFail("%s: holds no mesh that is placed in the scene", source.Path().c_str());
}

// Skin bones, the nodes that carry rigid meshes (or their nearest animated
// ancestor), the animated nodes above those, and every node between two of
// them so that the hierarchy stays whole. A mesh that no such node moves
// hangs on the root node.
std::vector<const aiNode*> Skeleton::ChooseBoneNodes(const SourceScene& source) const {
  std::set<const aiNode*> skin, animated, marked;
  for (const MeshInstance& instance : instances_) {
    const aiMesh* mesh = scene_.mMeshes[instance.mesh];
    for (unsigned b = 0; b < mesh->mNumBones; ++b)
      skin.insert(source.FindNode(mesh->mBones[b]->mName));
  }
  for (unsigned a = 0; a < scene_.mNumAnimations; ++a)
    for (unsigned c = 0; c < scene_.mAnimations[a]->mNumChannels; ++c)
      if (const aiNode* node = source.FindNode(scene_.mAnimations[a]->mChannels[c]->mNodeName))
        animated.insert(node);
  marked = skin;
  for (const MeshInstance& instance : instances_) {
    // A skinned mesh's vertices without weights follow its node like a rigid mesh.
    if (!HasUnweightedVertices(*scene_.mMeshes[instance.mesh])) continue;
    const aiNode* anchor = instance.node;
    while (anchor && !skin.count(anchor) && !animated.count(anchor)) anchor = anchor->mParent;
    marked.insert(anchor ? anchor : scene_.mRootNode);
  }
  for (const aiNode* node : animated) {
    bool above = false;
    for (const aiNode* m : marked)
      for (const aiNode* up = m->mParent; up && !above; up = up->mParent) above = up == node;
    if (above) marked.insert(node);
  }
  // Close the gaps: every node between a marked node and a marked ancestor.
  for (const aiNode* node : std::vector<const aiNode*>(marked.begin(), marked.end())) {
    std::vector<const aiNode*> path;
    for (const aiNode* up = node->mParent; up; up = up->mParent) {
      if (marked.count(up)) {
        marked.insert(path.begin(), path.end());
        break;
      }
      path.push_back(up);
    }
  }
  std::vector<const aiNode*> ordered;
  for (const aiNode* node : source.NodesParentsFirst())
    if (marked.count(node)) ordered.push_back(node);
  return ordered;
}

void Skeleton::MakeBones(const std::vector<const aiNode*>& nodes, const aiQuaternion& turn,
                         const ConvertOptions& options, ConversionNotes& notes) {
  std::vector<std::string> uneven;
  for (const aiNode* node : nodes) {
    SkeletonBone bone;
    bone.node = node;
    bone.name = node->mName.length ? node->mName.C_Str() : "bone" + std::to_string(bones_.size());
    const auto parent = node->mParent ? boneOfNode_.find(node->mParent) : boneOfNode_.end();
    if (parent != boneOfNode_.end()) {
      bone.parent = parent->second;
      bone.positionScale = bones_[parent->second].lengthScale;
    } else {
      aiMatrix4x4 prefix = aiMatrix4x4(turn.GetMatrix()) *
                           (node->mParent ? GlobalTransform(node->mParent) : aiMatrix4x4());
      aiVector3D scaling;
      prefix.Decompose(scaling, bone.prefix.rotation, bone.prefix.position);
      float uniform = 1;
      if (!UniformScale(scaling, uniform)) uneven.push_back("above " + bone.name);
      bone.positionScale = options.scale * uniform;
      bone.prefix.position *= options.scale;
    }
    // A bone's rest scale (a Blitz3D root's 1/16, COLLADA's unit) becomes
    // part of the lengths in its space: the model keeps its true size.
    aiVector3D scaling, position;
    aiQuaternion rotation;
    node->mTransformation.Decompose(scaling, rotation, position);
    float own = 1;
    if (!UniformScale(scaling, own)) uneven.push_back("of " + bone.name);
    bone.lengthScale = bone.positionScale * own;
    boneOfNode_[node] = int(bones_.size());
    bones_.push_back(bone);
  }
  if (!uneven.empty()) {
    std::string list;
    for (const std::string& place : uneven) list += (list.empty() ? "" : ", ") + place;
    notes.Add("bones cannot scale unevenly; the average of the scale " + list + " is used");
  }
}

int Skeleton::BoneOfNode(const aiNode* node) const {
  const auto found = boneOfNode_.find(node);
  return found == boneOfNode_.end() ? -1 : found->second;
}

int Skeleton::AnchorOf(const aiNode* node) const {
  for (; node; node = node->mParent)
    if (int bone = BoneOfNode(node); bone >= 0) return bone;
  return BoneOfNode(scene_.mRootNode);
}

RigidTransform Skeleton::Local(int index, const aiVector3D& position,
                               const aiQuaternion& rotation) const {
  const SkeletonBone& bone = bones_[index];
  if (bone.parent >= 0) return {rotation, position * bone.positionScale};
  RigidTransform local;
  local.rotation = bone.prefix.rotation * rotation;
  local.position =
      bone.prefix.position + bone.prefix.rotation.Rotate(position * bone.positionScale);
  return local;
}

aiMatrix4x4 Skeleton::NodeToBoneSpace(const aiNode* node, int bone) const {
  aiMatrix4x4 toBone = GlobalTransform(bones_[bone].node);
  toBone.Inverse();
  return node ? toBone * GlobalTransform(node) : toBone;
}

}  // namespace ymdconv
