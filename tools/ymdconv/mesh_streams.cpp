#include "mesh_streams.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "tool_error.h"
#include "ymd_format.h"

namespace ymdconv {

namespace {

// One bone's pull on a vertex and the map from the mesh's space into that
// bone's space.
struct Pull {
  int bone = 0;
  float weight = 0;
  aiMatrix4x4 toBone;
};

using Key = std::vector<std::tuple<int, float, float, float, float>>;

// One vector stream, each distinct entry stored once.
class StreamWriter {
 public:
  explicit StreamWriter(std::vector<ymdbuild::StreamEntry>& entries) : entries_(entries) {}

  int Add(const ymdbuild::StreamEntry& entry) {
    Key key;
    for (const ymdbuild::Influence& i : entry)
      key.emplace_back(i.bone, i.weight, i.vector.x, i.vector.y, i.vector.z);
    const auto found = known_.find(key);
    if (found != known_.end()) return found->second;
    const int index = int(entries_.size());
    known_.emplace(std::move(key), index);
    entries_.push_back(entry);
    return index;
  }

 private:
  std::vector<ymdbuild::StreamEntry>& entries_;
  std::map<Key, int> known_;
};

ymdbuild::Vec3 ToVec3(const aiVector3D& v) { return {v.x, v.y, v.z}; }

bool IsUsable(const aiVector3D& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) &&
         v.SquareLength() > 1e-12f;
}

// Some unit vector at right angles to `normal`, for vertices without a
// texture mapping to derive a tangent from.
aiVector3D AnyPerpendicular(const aiVector3D& normal) {
  const aiVector3D axis = std::fabs(normal.x) < 0.9f ? aiVector3D(1, 0, 0) : aiVector3D(0, 1, 0);
  aiVector3D tangent = axis ^ normal;
  return tangent.Normalize();
}

class MeshConverter {
 public:
  MeshConverter(const SourceScene& source, const Skeleton& skeleton)
      : scene_(source.Scene()), source_(source), skeleton_(skeleton) {
    for (int s = 0; s < ymdbuild::kStreamCount; ++s) {
      auto* entries = s == ymdbuild::kPositions  ? &result_.submodel.positions
                      : s == ymdbuild::kNormals  ? &result_.submodel.normals
                      : s == ymdbuild::kTangents ? &result_.submodel.tangents
                                                 : &result_.submodel.binormals;
      streams_.emplace_back(*entries);
    }
  }

  ConvertedMeshes Run(ConversionNotes& notes) {
    for (const MeshInstance& instance : skeleton_.Instances()) AddInstance(instance);
    CheckLimits();
    if (!trimmedPositions_.empty())
      notes.Add(std::to_string(trimmedPositions_.size()) +
                " vertices had more than 4 influences; the 4 heaviest were kept and renormalised");
    if (unweighted_)
      notes.Add(std::to_string(unweighted_) +
                " skinned vertices had no weights; they follow their mesh's node");
    return std::move(result_);
  }

 private:
  // Per vertex, the bones that pull it; `trimmed` marks the vertices that
  // lost influences.
  std::vector<std::vector<Pull>> PullsOf(const MeshInstance& instance, std::vector<bool>& trimmed) {
    const aiMesh& mesh = *scene_.mMeshes[instance.mesh];
    std::vector<std::vector<Pull>> pulls(mesh.mNumVertices);
    for (unsigned b = 0; b < mesh.mNumBones; ++b) {
      const aiBone& bone = *mesh.mBones[b];
      const int index = skeleton_.BoneOfNode(source_.FindNode(bone.mName));
      for (unsigned w = 0; w < bone.mNumWeights; ++w) {
        const aiVertexWeight& weight = bone.mWeights[w];
        if (weight.mWeight <= 0) continue;
        std::vector<Pull>& list = pulls[weight.mVertexId];
        auto same =
            std::find_if(list.begin(), list.end(), [&](const Pull& p) { return p.bone == index; });
        if (same != list.end())
          same->weight += weight.mWeight;
        else
          list.push_back({index, weight.mWeight, bone.mOffsetMatrix});
      }
    }
    // The skeleton gave every mesh with unweighted vertices an anchor bone.
    Pull rigid;
    if (HasUnweightedVertices(mesh)) {
      rigid.bone = skeleton_.AnchorOf(instance.node);
      rigid.weight = 1;
      rigid.toBone = skeleton_.NodeToBoneSpace(instance.node, rigid.bone);
    }
    trimmed.assign(pulls.size(), false);
    for (size_t v = 0; v < pulls.size(); ++v) {
      std::vector<Pull>& list = pulls[v];
      if (list.empty()) {
        if (mesh.mNumBones > 0) ++unweighted_;
        list.push_back(rigid);
      } else if (list.size() > size_t(YMD_MAX_INFLUENCES)) {
        trimmed[v] = true;
        float total = 0, kept = 0;
        for (const Pull& p : list) total += p.weight;
        std::stable_sort(list.begin(), list.end(),
                         [](const Pull& a, const Pull& b) { return a.weight > b.weight; });
        list.resize(YMD_MAX_INFLUENCES);
        for (const Pull& p : list) kept += p.weight;
        for (Pull& p : list) p.weight *= total / kept;
      }
    }
    return pulls;
  }

  ymdbuild::StreamEntry Point(const std::vector<Pull>& pulls, const aiVector3D& point) const {
    ymdbuild::StreamEntry entry;
    for (const Pull& p : pulls) {
      const float scale = skeleton_.Bones()[p.bone].lengthScale;
      entry.push_back({p.bone, p.weight, ToVec3((p.toBone * point) * scale)});
    }
    return entry;
  }

  // Directions turn with the bone-space map's 3 x 3 part (its inverse
  // transpose for normals) and stay unit length.
  static ymdbuild::StreamEntry Direction(const std::vector<Pull>& pulls, const aiVector3D& d,
                                         bool isNormal) {
    ymdbuild::StreamEntry entry;
    for (const Pull& p : pulls) {
      aiMatrix3x3 turn(p.toBone);
      if (isNormal) turn.Inverse().Transpose();
      aiVector3D v = turn * d;
      entry.push_back({p.bone, p.weight, ToVec3(v.Normalize())});
    }
    return entry;
  }

  size_t MeshOfMaterial(unsigned material) {
    const auto found = std::find(result_.materials.begin(), result_.materials.end(), material);
    if (found != result_.materials.end()) return size_t(found - result_.materials.begin());
    result_.materials.push_back(material);
    result_.submodel.meshes.emplace_back();
    result_.submodel.meshes.back().skinRef = int(result_.materials.size() - 1);
    return result_.materials.size() - 1;
  }

  void AddInstance(const MeshInstance& instance) {
    const aiMesh& mesh = *scene_.mMeshes[instance.mesh];
    std::vector<bool> trimmed;
    const std::vector<std::vector<Pull>> pulls = PullsOf(instance, trimmed);
    ymdbuild::Mesh& out = result_.submodel.meshes[MeshOfMaterial(mesh.mMaterialIndex)];
    const size_t firstRef = out.vertices.size();
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
      aiVector3D normal =
          mesh.mNormals && IsUsable(mesh.mNormals[v]) ? mesh.mNormals[v] : aiVector3D(0, 0, 1);
      normal.Normalize();
      const bool framed = mesh.mTangents && mesh.mBitangents && IsUsable(mesh.mTangents[v]) &&
                          IsUsable(mesh.mBitangents[v]);
      const aiVector3D tangent = framed ? mesh.mTangents[v] : AnyPerpendicular(normal);
      const aiVector3D binormal = framed ? mesh.mBitangents[v] : normal ^ tangent;
      ymdbuild::VertexRef ref;
      ref.position = streams_[ymdbuild::kPositions].Add(Point(pulls[v], mesh.mVertices[v]));
      // Importers split a vertex where its faces differ; counted once.
      if (trimmed[v]) trimmedPositions_.insert(ref.position);
      ref.normal = streams_[ymdbuild::kNormals].Add(Direction(pulls[v], normal, true));
      ref.tangent = streams_[ymdbuild::kTangents].Add(Direction(pulls[v], tangent, false));
      ref.binormal = streams_[ymdbuild::kBinormals].Add(Direction(pulls[v], binormal, false));
      if (mesh.mTextureCoords[0]) {
        ref.s = mesh.mTextureCoords[0][v].x;
        ref.t = mesh.mTextureCoords[0][v].y;
      }
      out.vertices.push_back(ref);
    }
    if (out.vertices.size() > 65536)
      ToolFail("%s: material %u has more than 65536 vertices in one mesh", source_.Path().c_str(),
               mesh.mMaterialIndex);
    // Assimp's front faces are counter-clockwise; the engine shows clockwise
    // triangles and culls the others, so every face is written reversed.
    for (unsigned f = 0; f < mesh.mNumFaces; ++f)
      for (unsigned k : {0u, 2u, 1u})
        out.indices.push_back(uint16_t(firstRef + mesh.mFaces[f].mIndices[k]));
  }

  void CheckLimits() const {
    const ymdbuild::Submodel& s = result_.submodel;
    const size_t largest =
        std::max({s.positions.size(), s.normals.size(), s.tangents.size(), s.binormals.size()});
    if (largest > size_t(YMD_MAX_STREAM_ENTRIES))
      ToolFail("%s: needs %zu entries in one vertex stream; a submodel holds at most %d",
               source_.Path().c_str(), largest, YMD_MAX_STREAM_ENTRIES);
    for (size_t m = 0; m < s.meshes.size(); ++m)
      if (s.meshes[m].indices.size() > size_t(YMD_MAX_MESH_INDICES))
        ToolFail("%s: material %u has %zu triangles; a mesh holds at most %d",
                 source_.Path().c_str(), result_.materials[m], s.meshes[m].indices.size() / 3,
                 YMD_MAX_MESH_INDICES / 3);
  }

  const aiScene& scene_;
  const SourceScene& source_;
  const Skeleton& skeleton_;
  ConvertedMeshes result_;
  std::vector<StreamWriter> streams_;
  std::set<int> trimmedPositions_;  // position entries that lost influences
  unsigned unweighted_ = 0;
};

}  // namespace

ConvertedMeshes ConvertMeshes(const SourceScene& source, const Skeleton& skeleton,
                              ConversionNotes& notes) {
  return MeshConverter(source, skeleton).Run(notes);
}

}  // namespace ymdconv
