#include "source_scene.h"

#include <assimp/postprocess.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "animation_merge.h"
#include "declared_motion.h"
#include "input_file.h"
#include "inward_normals.h"
#include "iqm_scene.h"
#include "tool_error.h"
#include "ymd_format.h"

namespace ymdconv {

namespace {

// Triangles only, with the tangent frame the streams need: smooth normals
// where the file has none, tangents and binormals from the texture mapping.
// Texture rows are stored top row first, so t runs down the image.
constexpr unsigned kImportSteps = aiProcess_Triangulate | aiProcess_SortByPType |
                                  aiProcess_GenSmoothNormals | aiProcess_CalcTangentSpace |
                                  aiProcess_JoinIdenticalVertices | aiProcess_FlipUVs;

// Far beyond any real model; keeps a hostile file from making the walks
// below run for ever.
constexpr size_t kMaxNodes = 1u << 20;

bool IsFinite(const aiVector3D& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsFinite(const aiMatrix4x4& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (!std::isfinite(m[r][c])) return false;
  return true;
}

// After triangulation a mesh made of polygons keeps the n-gon marker (and,
// from some importers, the polygon flag) beside the triangle flag; its faces
// are triangles all the same, which the face check below confirms. Only
// meshes that hold points or lines are dropped (sorting by primitive type
// has split them from the triangles).
bool IsTriangleMesh(const aiMesh& mesh) {
  constexpr unsigned kSurface = aiPrimitiveType_TRIANGLE | aiPrimitiveType_POLYGON;
  const unsigned types = mesh.mPrimitiveTypes & ~unsigned(aiPrimitiveType_NGONEncodingFlag);
  return (types & kSurface) != 0 && (types & ~kSurface) == 0;
}

std::string MeshLabel(const aiMesh& mesh, unsigned index) {
  return mesh.mName.length ? "\"" + std::string(mesh.mName.C_Str()) + "\""
                           : "mesh " + std::to_string(index);
}

// An OBJ with this many vertex lines (eight submodels' worth of positions)
// is far beyond game content; it is refused before its long import.
constexpr long kObjVertexLimit = 8L * YMD_MAX_STREAM_ENTRIES;

bool EndsWithObj(const std::string& path) {
  if (path.size() < 4) return false;
  std::string extension = path.substr(path.size() - 4);
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".obj";
}

// Vertex position lines ("v ...") of an OBJ file, counted up to `limit` + 1.
long CountObjVertices(const std::string& path, long limit) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return 0;
  long count = 0;
  long column = 0;  // of the character within its line
  int first = 0;    // the line's first character
  for (int c; count <= limit && (c = getc_unlocked(file)) != EOF; ++column) {
    if (c == '\n') {
      column = -1;
    } else if (column == 0) {
      first = c;
    } else if (column == 1 && first == 'v' && (c == ' ' || c == '\t')) {
      ++count;
    }
  }
  std::fclose(file);
  return count;
}

}  // namespace

bool IsIqmFile(const std::string& path) {
  uint8_t start[16];
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  const bool iqm =
      std::fread(start, 1, sizeof start, file) == sizeof start && IsIqm(start, sizeof start);
  std::fclose(file);
  return iqm;
}

SourceScene::SourceScene(const ConvertOptions& options, ConversionNotes& notes)
    : path_(options.input), importer_(std::make_unique<Assimp::Importer>()) {
  struct stat info;
  if (stat(path_.c_str(), &info) != 0) ToolFail("%s: %s", path_.c_str(), strerror(errno));
  if (!S_ISREG(info.st_mode)) ToolFail("%s: not a regular file", path_.c_str());

  if (EndsWithObj(path_) && CountObjVertices(path_, kObjVertexLimit) > kObjVertexLimit)
    Refuse("has more than %ld vertices, more than ymdconv takes from an OBJ", kObjVertexLimit);

  // The fix turns closed meshes that are inside out (Assimp's in-facing
  // fix), then makes every normal again from its faces.
  // NOTE: the vertices are left apart: once smooth normals have made two
  // vertices of different bones alike, Assimp's joining merges them and
  // keeps both weights.
  const std::vector<unsigned> passes =
      options.fixNormals
          ? std::vector<unsigned>{kImportSteps & ~unsigned(aiProcess_CalcTangentSpace |
                                                           aiProcess_JoinIdenticalVertices),
                                  aiProcess_FixInfacingNormals,
                                  aiProcess_ForceGenNormals | aiProcess_GenSmoothNormals |
                                      aiProcess_CalcTangentSpace}
          : std::vector<unsigned>{kImportSteps};
  if (IsIqmFile(path_)) {
    const FileBytes file = ReadInputFile(path_);
    const IqmModel iqm = ReadIqm(file.data.get(), file.size, path_);
    ownScene_ = BuildIqmScene(iqm, path_);
    iqmJoints_ = iqm.joints;
    scene_ = ownScene_.get();
    axes_.up = {2, 1};  // Quake's and Cube's worlds are z-up
  } else {
    const IsolatedScene imported =
        ImportIsolated(*importer_, path_, passes, options.importLimits, options.progress);
    scene_ = imported.scene;
    axes_ = imported.axes;
  }
  if ((scene_->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || !scene_->mRootNode)
    Refuse("holds no complete model");
  CheckNodes();
  CheckMeshes(notes);
  CheckAnimations(0, &notes);
  unsigned bones = 0;
  for (unsigned m = 0; m < scene_->mNumMeshes; ++m) bones += scene_->mMeshes[m]->mNumBones;
  NoteLostMotion(ReadDeclaredMotion(path_), bones, notes);
  const unsigned own = scene_->mNumAnimations;
  AppendAnimations(LoadAnimationFiles(*this, options, notes));
  // Their joints the model lacks have been named already.
  CheckAnimations(own, nullptr);
}

void SourceScene::Refuse(const char* format, ...) const {
  char message[768];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  ToolFail("%s: %s", path_.c_str(), message);
}

void SourceScene::CheckNodes() {
  std::vector<std::pair<const aiNode*, int>> pending{{scene_->mRootNode, 0}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (nodes_.size() >= kMaxNodes) Refuse("more than %zu nodes", kMaxNodes);
    nodes_.push_back(node);
    auto named = byName_.try_emplace(node->mName.C_Str(), node, depth).first;
    if (depth > named->second.second) named->second = {node, depth};
    if (!IsFinite(node->mTransformation))
      Refuse("node \"%s\" has a transform that is not finite", node->mName.C_Str());
    for (unsigned i = 0; i < node->mNumMeshes; ++i)
      if (node->mMeshes[i] >= scene_->mNumMeshes)
        Refuse("node \"%s\" names mesh %u of %u", node->mName.C_Str(), node->mMeshes[i],
               scene_->mNumMeshes);
    // Children in reverse so the walk visits them in file order.
    for (unsigned i = node->mNumChildren; i-- > 0;) {
      const aiNode* child = node->mChildren[i];
      if (!child || child->mParent != node)
        Refuse("node \"%s\" has a broken child list", node->mName.C_Str());
      pending.emplace_back(child, depth + 1);
    }
  }
}

const aiNode* SourceScene::FindNode(const aiString& name) const {
  const auto found = byName_.find(name.C_Str());
  return found == byName_.end() ? nullptr : found->second.first;
}

void SourceScene::CheckMeshes(ConversionNotes& notes) {
  std::string dropped, inward;
  unsigned droppedCount = 0;
  for (unsigned m = 0; m < scene_->mNumMeshes; ++m) {
    const aiMesh* mesh = scene_->mMeshes[m];
    if (!mesh) Refuse("mesh %u is missing", m);
    if (!IsTriangleMesh(*mesh)) {
      ++droppedCount;
      dropped += (dropped.empty() ? "" : ", ") + MeshLabel(*mesh, m);
      continue;
    }
    if (!mesh->mVertices || mesh->mNumVertices == 0 || mesh->mNumFaces == 0)
      Refuse("mesh %u has no vertices or faces", m);
    if (mesh->mMaterialIndex >= scene_->mNumMaterials)
      Refuse("mesh %u names material %u of %u", m, mesh->mMaterialIndex, scene_->mNumMaterials);
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
      if (!IsFinite(mesh->mVertices[v]) || (mesh->mNormals && !IsFinite(mesh->mNormals[v])))
        Refuse("mesh %u vertex %u is not finite", m, v);
    }
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      if (face.mNumIndices != 3) Refuse("mesh %u face %u is not a triangle", m, f);
      for (unsigned k = 0; k < 3; ++k)
        if (face.mIndices[k] >= mesh->mNumVertices)
          Refuse("mesh %u face %u names vertex %u of %u", m, f, face.mIndices[k],
                 mesh->mNumVertices);
    }
    for (unsigned b = 0; b < mesh->mNumBones; ++b) {
      const aiBone* bone = mesh->mBones[b];
      if (!FindNode(bone->mName))
        Refuse("mesh %u bone \"%s\" names no node", m, bone->mName.C_Str());
      if (!IsFinite(bone->mOffsetMatrix))
        Refuse("mesh %u bone \"%s\" has an offset matrix that is not finite", m,
               bone->mName.C_Str());
      for (unsigned w = 0; w < bone->mNumWeights; ++w) {
        const aiVertexWeight& weight = bone->mWeights[w];
        if (weight.mVertexId >= mesh->mNumVertices)
          Refuse("mesh %u bone \"%s\" weighs vertex %u of %u", m, bone->mName.C_Str(),
                 weight.mVertexId, mesh->mNumVertices);
        if (!std::isfinite(weight.mWeight) || weight.mWeight < 0)
          Refuse("mesh %u bone \"%s\" has a bad weight", m, bone->mName.C_Str());
      }
    }
    if (MostlyInward(*mesh)) inward += (inward.empty() ? "" : ", ") + MeshLabel(*mesh, m);
    triangleMeshes_.push_back(m);
  }
  if (!inward.empty())
    notes.Add("most normals of " + inward +
              " point inward (the mesh may show dark); --fix-normals turns them out");
  if (triangleMeshes_.empty()) Refuse("holds no triangle mesh");
  if (droppedCount)
    notes.Add(std::to_string(droppedCount) + " mesh(es) of points or lines dropped: " + dropped);
}

// NOTE: the scene is the importer's (or ours) and was made writable; only
// its list of animations grows, and the scene's destructor frees what the
// list holds.
void SourceScene::AppendAnimations(std::vector<MergedAnimation> added) {
  if (added.empty()) return;
  aiScene& scene = const_cast<aiScene&>(*scene_);
  const size_t count = scene.mNumAnimations + added.size();
  aiAnimation** list = new aiAnimation*[count];
  std::copy(scene.mAnimations, scene.mAnimations + scene.mNumAnimations, list);
  for (size_t a = 0; a < added.size(); ++a) {
    list[scene.mNumAnimations + a] = added[a].animation.release();
    animationFiles_.push_back(added[a].path);
  }
  delete[] scene.mAnimations;
  scene.mAnimations = list;
  scene.mNumAnimations = unsigned(count);
}

const std::string& SourceScene::FileOf(unsigned index) const {
  const size_t own = scene_->mNumAnimations - animationFiles_.size();
  return index < own ? path_ : animationFiles_[index - own];
}

void SourceScene::CheckAnimations(unsigned first, ConversionNotes* notes) {
  unsigned unknown = 0;
  for (unsigned a = first; a < scene_->mNumAnimations; ++a) {
    const aiAnimation* animation = scene_->mAnimations[a];
    const std::string label = animation->mName.length
                                  ? "\"" + std::string(animation->mName.C_Str()) + "\""
                                  : std::to_string(a);
    if (!std::isfinite(animation->mTicksPerSecond) || animation->mTicksPerSecond < 0)
      ToolFail("%s: animation %s has a bad tick rate", FileOf(a).c_str(), label.c_str());
    for (unsigned c = 0; c < animation->mNumChannels; ++c) {
      const aiNodeAnim* channel = animation->mChannels[c];
      if (!FindNode(channel->mNodeName)) ++unknown;
      // Sampling looks keys up by time, so times must be finite and in order.
      auto checkTimes = [&](auto* keys, unsigned count) {
        for (unsigned k = 0; k < count; ++k)
          if (!std::isfinite(keys[k].mTime) || (k > 0 && keys[k].mTime < keys[k - 1].mTime))
            ToolFail("%s: animation %s channel \"%s\" has key times out of order",
                     FileOf(a).c_str(), label.c_str(), channel->mNodeName.C_Str());
      };
      checkTimes(channel->mPositionKeys, channel->mNumPositionKeys);
      checkTimes(channel->mRotationKeys, channel->mNumRotationKeys);
      checkTimes(channel->mScalingKeys, channel->mNumScalingKeys);
      for (unsigned k = 0; k < channel->mNumPositionKeys; ++k)
        if (!IsFinite(channel->mPositionKeys[k].mValue))
          ToolFail("%s: animation %s channel \"%s\" has a position that is not finite",
                   FileOf(a).c_str(), label.c_str(), channel->mNodeName.C_Str());
      for (unsigned k = 0; k < channel->mNumRotationKeys; ++k) {
        const aiQuaternion& q = channel->mRotationKeys[k].mValue;
        const float length = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        if (!std::isfinite(length) || length < 1e-12f)
          ToolFail("%s: animation %s channel \"%s\" has a rotation that is not a rotation",
                   FileOf(a).c_str(), label.c_str(), channel->mNodeName.C_Str());
      }
    }
  }
  if (unknown && notes)
    notes->Add(std::to_string(unknown) + " animation channel(s) name no node; ignored");
}

}  // namespace ymdconv
