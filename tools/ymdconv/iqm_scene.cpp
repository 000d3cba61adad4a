/*
 * Builds an Assimp scene from a parsed IqmModel, leaning on what ReadIqm has checked: parents
 * precede their children and indexes stay in range. BuildIqmScene first turns away rest rotations
 * that cannot be normalised, then works out the bind matrices that the meshes share, and only then
 * makes meshes, nodes, materials and animations. Bones, joint nodes and animation channels are
 * tied together by joint name alone. Arrays and objects made with new pass to the Assimp
 * structures, whose destructors free them.
 */
#include "iqm_scene.h"

#include <cmath>
#include <map>

#include "tool_error.h"

namespace ymdconv {

namespace {

aiVector3D Vector(const float* v) { return aiVector3D(v[0], v[1], v[2]); }

aiQuaternion Rotation(const std::array<float, 4>& q) {
  return aiQuaternion(q[3], q[0], q[1], q[2]);  // Assimp's order is w, x, y, z
}

// Scales first, then rotates, then translates. The rotation is normalised because a quaternion of
// another length would distort the matrix; BuildIqmScene has already refused those too short for
// it.
aiMatrix4x4 LocalMatrix(const IqmTransform& transform) {
  aiQuaternion rotation = Rotation(transform.rotate);
  rotation.Normalize();
  return aiMatrix4x4(Vector(transform.scale.data()), rotation, Vector(transform.translate.data()));
}

template <typename T>
T** NewArray(const std::vector<T*>& items) {
  T** array = new T*[items.size()];
  std::copy(items.begin(), items.end(), array);
  return array;
}

aiNode* NewNode(const std::string& name, aiNode* parent) {
  aiNode* node = new aiNode(name);
  node->mParent = parent;
  return node;
}

void SetChildren(aiNode* node, const std::vector<aiNode*>& children) {
  if (children.empty()) return;
  node->mNumChildren = unsigned(children.size());
  node->mChildren = NewArray(children);
}

// Makes the joints' nodes in file order, so a parent's node exists when its child needs it.
// Children are gathered in vectors because Assimp takes an array of known length: parents -1, 0, 0
// put joint 0 in `top` and joints 1 and 2 in children[0].
aiNode* BuildNodes(const IqmModel& model, const std::vector<unsigned>& meshes) {
  aiNode* root = NewNode("IQM", nullptr);
  std::vector<aiNode*> joints;
  std::vector<std::vector<aiNode*>> children(model.joints.size());
  std::vector<aiNode*> top;
  for (const IqmJoint& joint : model.joints) {
    aiNode* parent = joint.parent < 0 ? root : joints[size_t(joint.parent)];
    aiNode* node = NewNode(joint.name, parent);
    node->mTransformation = LocalMatrix(joint.rest);
    (joint.parent < 0 ? top : children[size_t(joint.parent)]).push_back(node);
    joints.push_back(node);
  }
  for (size_t j = 0; j < joints.size(); ++j) SetChildren(joints[j], children[j]);
  // Joints come before the meshes' nodes, so that a mesh named like a root
  // joint does not take the joint's name.
  for (unsigned m : meshes) {
    const std::string& name = model.meshes[m].name;
    aiNode* node = NewNode(name.empty() ? "mesh " + std::to_string(m) : name, root);
    node->mNumMeshes = 1;
    node->mMeshes = new unsigned[1]{m};
    top.push_back(node);
  }
  SetChildren(root, top);
  return root;
}

// Rest pose, joint space to model space.
std::vector<aiMatrix4x4> BindMatrices(const IqmModel& model) {
  // The parent's matrix stands on the left, so a point goes through the joint's own transform
  // first. With a root moved by (0, 0, 2) and a child by (1, 0, 0), the child's origin lands at
  // (1, 0, 2).
  std::vector<aiMatrix4x4> global;
  for (const IqmJoint& joint : model.joints)
    global.push_back(joint.parent < 0 ? LocalMatrix(joint.rest)
                                      : global[size_t(joint.parent)] * LocalMatrix(joint.rest));
  return global;
}

// One mesh's bones: every joint of the file, so that the skeleton keeps
// each one, with the weights of this mesh's vertices.
void AddBones(const IqmModel& model, const IqmMesh& source, const std::vector<aiMatrix4x4>& bind,
              aiMesh& mesh) {
  const IqmVertices& vertices = model.vertices;
  // One map per joint, from the vertex's number within the mesh to its weight. The map merges
  // repeats: a vertex that names joint 3 twice, with 0.25 and 0.5, gets a single weight of 0.75.
  // Slots that are not positive are skipped before their index is used, since it may name no
  // joint.
  std::vector<std::map<unsigned, float>> weights(model.joints.size());
  if (!vertices.blendWeights.empty()) {
    for (uint32_t v = 0; v < source.vertexCount; ++v) {
      const size_t at = (size_t(source.firstVertex) + v) * 4;
      for (size_t k = 0; k < 4; ++k)
        if (vertices.blendWeights[at + k] > 0)
          weights[vertices.blendIndexes[at + k]][v] += vertices.blendWeights[at + k];
    }
  }
  std::vector<aiBone*> bones;
  for (size_t j = 0; j < model.joints.size(); ++j) {
    aiBone* bone = new aiBone;
    bone->mName = model.joints[j].name;
    // The offset matrix takes a vertex from model space into the joint's space, so it is the
    // inverse of the bind matrix. Inverse changes its object in place, hence the copy of the
    // shared `bind`.
    bone->mOffsetMatrix = aiMatrix4x4(bind[j]).Inverse();
    bone->mNumWeights = unsigned(weights[j].size());
    bone->mWeights = new aiVertexWeight[weights[j].size()];
    size_t w = 0;
    for (const auto& [vertex, weight] : weights[j]) bone->mWeights[w++] = {vertex, weight};
    bones.push_back(bone);
  }
  mesh.mNumBones = unsigned(bones.size());
  mesh.mBones = NewArray(bones);
}

// Copies one mesh's share of the file-wide arrays. Vertex v here is vertex first + v there, so the
// triangles' indexes are lowered by firstVertex. Positions are read without a test, while the
// other arrays are left out where the file has none.
aiMesh* BuildMesh(const IqmModel& model, const IqmMesh& source, unsigned material,
                  const std::vector<aiMatrix4x4>& bind) {
  const IqmVertices& vertices = model.vertices;
  aiMesh* mesh = new aiMesh;
  mesh->mName = source.name;
  mesh->mMaterialIndex = material;
  mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  const uint32_t count = source.vertexCount;
  mesh->mNumVertices = count;
  mesh->mVertices = new aiVector3D[count];
  const size_t first = source.firstVertex;
  for (uint32_t v = 0; v < count; ++v)
    mesh->mVertices[v] = Vector(&vertices.positions[(first + v) * 3]);
  if (!vertices.normals.empty()) {
    mesh->mNormals = new aiVector3D[count];
    for (uint32_t v = 0; v < count; ++v)
      mesh->mNormals[v] = Vector(&vertices.normals[(first + v) * 3]);
  }
  if (!vertices.normals.empty() && !vertices.tangents.empty()) {
    // The bitangent points where the texture's t grows: tangent x normal
    // with the file's handedness (its triangles are clockwise).
    mesh->mTangents = new aiVector3D[count];
    mesh->mBitangents = new aiVector3D[count];
    for (uint32_t v = 0; v < count; ++v) {
      const float* t = &vertices.tangents[(first + v) * 4];
      // A tangent of (1, 0, 0) and a normal of (0, 0, 1) give a cross product of (0, -1, 0), which
      // a negative w turns into (0, 1, 0). The normals must be filled by now.
      mesh->mTangents[v] = Vector(t);
      mesh->mBitangents[v] = (Vector(t) ^ mesh->mNormals[v]) * (t[3] < 0 ? -1.0f : 1.0f);
    }
  }
  if (!vertices.texCoords.empty()) {
    mesh->mNumUVComponents[0] = 2;
    mesh->mTextureCoords[0] = new aiVector3D[count];
    for (uint32_t v = 0; v < count; ++v) {
      const float* uv = &vertices.texCoords[(first + v) * 2];
      mesh->mTextureCoords[0][v] = aiVector3D(uv[0], uv[1], 0);
    }
  }
  if (!vertices.colors.empty()) {
    mesh->mColors[0] = new aiColor4D[count];
    for (uint32_t v = 0; v < count; ++v) {
      const float* c = &vertices.colors[(first + v) * 4];
      mesh->mColors[0][v] = aiColor4D(c[0], c[1], c[2], c[3]);
    }
  }
  mesh->mNumFaces = source.triangleCount;
  mesh->mFaces = new aiFace[source.triangleCount];
  // With firstVertex 100, the file's triangle 100, 101, 102 becomes 0, 2, 1: swapping the last two
  // corners reverses the winding.
  for (uint32_t t = 0; t < source.triangleCount; ++t) {
    const auto& triangle = model.triangles[source.firstTriangle + t];
    aiFace& face = mesh->mFaces[t];
    face.mNumIndices = 3;
    // IQM's front faces are clockwise, Assimp's counter-clockwise.
    face.mIndices =
        new unsigned[3]{triangle[0] - source.firstVertex, triangle[2] - source.firstVertex,
                        triangle[1] - source.firstVertex};
  }
  // AddBones reads `bind` and the blend indexes for each joint and vertex, so it runs only with
  // both joints and weights. A skeleton without weights shows up in the nodes alone.
  if (!model.joints.empty() && !vertices.blendWeights.empty()) AddBones(model, source, bind, *mesh);
  return mesh;
}

aiMaterial* BuildMaterial(const std::string& name) {
  aiMaterial* material = new aiMaterial;
  const aiString text(name);
  material->AddProperty(&text, AI_MATKEY_NAME);
  // IQM's material is a name the engine's own configuration gives images
  // to; where it is an image's file name, it is the diffuse image.
  if (name.find('.') != std::string::npos)
    material->AddProperty(&text, AI_MATKEY_TEXTURE_DIFFUSE(0));
  return material;
}

}  // namespace

std::unique_ptr<aiScene> BuildIqmScene(const IqmModel& model, const std::string& label) {
  for (size_t j = 0; j < model.joints.size(); ++j) {
    const auto& q = model.joints[j].rest.rotate;
    // This is the squared length, so the limit of 1e-12 stands for a length of 1e-6. The isfinite
    // test also catches a NaN, which the comparison would let pass.
    const float length = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    if (!std::isfinite(length) || length < 1e-12f)
      ToolFail("%s: joint %zu (\"%s\") has a rest rotation that is not a rotation", label.c_str(),
               j, model.joints[j].name.c_str());
  }
  auto scene = std::make_unique<aiScene>();
  std::vector<std::string> materialNames;
  std::vector<aiMesh*> meshes;
  std::vector<unsigned> meshIndexes;
  const std::vector<aiMatrix4x4> bind = BindMatrices(model);
  for (size_t m = 0; m < model.meshes.size(); ++m) {
    const IqmMesh& mesh = model.meshes[m];
    if (mesh.vertexCount == 0 || mesh.triangleCount == 0) continue;
    // Without a material of its own, a mesh is its own material: the engine
    // gives images to meshes by name.
    const std::string& name = mesh.material.empty() ? mesh.name : mesh.material;
    // A name's place in materialNames is its material index, so meshes using "a", "b", "a" get 0,
    // 1, 0. The materials below must be built in this same order.
    size_t material = 0;
    while (material < materialNames.size() && materialNames[material] != name) ++material;
    if (material == materialNames.size()) materialNames.push_back(name);
    meshIndexes.push_back(unsigned(meshes.size()));
    meshes.push_back(BuildMesh(model, mesh, unsigned(material), bind));
  }
  scene->mRootNode = BuildNodes(model, meshIndexes);
  if (!meshes.empty()) {
    scene->mNumMeshes = unsigned(meshes.size());
    scene->mMeshes = NewArray(meshes);
  }
  std::vector<aiMaterial*> materials;
  for (const std::string& name : materialNames) materials.push_back(BuildMaterial(name));
  // With no mesh built there are no names, and one nameless material keeps the list from being
  // empty.
  if (materials.empty()) materials.push_back(BuildMaterial(""));
  scene->mNumMaterials = unsigned(materials.size());
  scene->mMaterials = NewArray(materials);
  // This can still throw. Nodes, meshes and materials are attached to `scene` by now, so its
  // unique_ptr frees them on the way out.
  std::vector<std::unique_ptr<aiAnimation>> animations = BuildIqmAnimations(model, label);
  if (!animations.empty()) {
    scene->mNumAnimations = unsigned(animations.size());
    scene->mAnimations = new aiAnimation*[animations.size()];
    for (size_t a = 0; a < animations.size(); ++a) scene->mAnimations[a] = animations[a].release();
  }
  return scene;
}

std::vector<std::unique_ptr<aiAnimation>> BuildIqmAnimations(const IqmModel& model,
                                                             const std::string& label) {
  std::vector<std::unique_ptr<aiAnimation>> animations;
  if (model.animations.empty()) return animations;
  const size_t poses = model.poseParents.size();
  // Channels take their names from the joints by index. ReadIqm lets the counts differ only where
  // one of them is 0, so this catches frames without a skeleton.
  if (poses && model.joints.size() != poses)
    ToolFail("%s: has poses but no joints to name them", label.c_str());
  for (const IqmAnimation& source : model.animations) {
    auto animation = std::make_unique<aiAnimation>();
    animation->mName = source.name;
    animation->mTicksPerSecond = source.frameRate;
    // One tick is one frame and keys start at 0, so 10 frames end at tick 9. The test keeps an
    // unsigned 0 - 1 from becoming a huge duration.
    animation->mDuration = source.frameCount ? source.frameCount - 1 : 0;
    std::vector<aiNodeAnim*> channels;
    for (size_t p = 0; source.frameCount && p < poses; ++p) {
      aiNodeAnim* channel = new aiNodeAnim;
      channel->mNodeName = model.joints[p].name;
      const unsigned keys = source.frameCount;
      channel->mNumPositionKeys = channel->mNumRotationKeys = channel->mNumScalingKeys = keys;
      channel->mPositionKeys = new aiVectorKey[keys];
      channel->mRotationKeys = new aiQuatKey[keys];
      channel->mScalingKeys = new aiVectorKey[keys];
      for (unsigned f = 0; f < keys; ++f) {
        // Frames lie one after another, each with all its poses: firstFrame 5, f 2 and pose 1 of 3
        // give 7 x 3 + 1 = 22.
        const IqmTransform& pose = model.frames[size_t(source.firstFrame + f) * poses + p];
        channel->mPositionKeys[f] = aiVectorKey(f, Vector(pose.translate.data()));
        aiQuaternion rotation = Rotation(pose.rotate);
        channel->mRotationKeys[f] = aiQuatKey(f, rotation.Normalize());
        channel->mScalingKeys[f] = aiVectorKey(f, Vector(pose.scale.data()));
      }
      channels.push_back(channel);
    }
    if (!channels.empty()) {
      animation->mNumChannels = unsigned(channels.size());
      animation->mChannels = NewArray(channels);
    }
    animations.push_back(std::move(animation));
  }
  return animations;
}

}  // namespace ymdconv
