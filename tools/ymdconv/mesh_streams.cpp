/*
 * Turns each mesh instance into engine submodels. For every source vertex it collects the bones
 * that pull it, expresses position, normal, tangent and binormal in each of those bones' spaces,
 * and stores equal results once per stream. Vertex records then refer to stream entries by index,
 * and triangles to vertex records. Instances are added in order to the last piece; when a limit
 * would be exceeded a new piece is started, or the mesh is cut between triangles. Run moves the
 * finished submodels out, so a converter serves one conversion.
 */
#include "mesh_streams.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>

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

// Gives an entry an ordering for use in maps and sets. Two entries match only with the same
// influences in the same order and equal floats; there is no tolerance.
Key KeyOf(const ymdbuild::StreamEntry& entry) {
  Key key;
  for (const ymdbuild::Influence& i : entry)
    key.emplace_back(i.bone, i.weight, i.vector.x, i.vector.y, i.vector.z);
  return key;
}

// One vector stream, each distinct entry stored once.
class StreamWriter {
 public:
  // Holds a reference, so the vector must stay where it is for as long as the writer is used.
  explicit StreamWriter(std::vector<ymdbuild::StreamEntry>& entries) : entries_(entries) {}

  // `key` is KeyOf(entry).
  int Add(const ymdbuild::StreamEntry& entry, const Key& key) {
    // The current size is the index a new entry will get. With 3 entries stored, an unknown key
    // gets 3 and its entry is appended; the same key later gives 3 again and stores nothing.
    const auto [found, isNew] = known_.try_emplace(key, int(entries_.size()));
    if (isNew) entries_.push_back(entry);
    return found->second;
  }
  bool Knows(const Key& key) const { return known_.count(key) > 0; }
  size_t Size() const { return entries_.size(); }

 private:
  std::vector<ymdbuild::StreamEntry>& entries_;
  std::map<Key, int> known_;
};

// A source vertex as the streams take it.
struct VertexEntries {
  std::array<ymdbuild::StreamEntry, ymdbuild::kStreamCount> entries;
  // Worked out once per vertex, since Takes and AddVertex both look entries up by key, possibly
  // for several pieces.
  std::array<Key, ymdbuild::kStreamCount> keys;
  float s = 0, t = 0;
  bool trimmed = false;  // lost influences
};

// One submodel being filled, with its streams and a mesh per skin column.
struct Piece {
  ymdbuild::Submodel submodel;
  std::vector<StreamWriter> streams;
  std::map<size_t, size_t> meshOfColumn;

  // Creates the writers in the order of the stream constants, so that streams[kNormals] fills the
  // normals. They refer to vectors inside this very object.
  Piece() {
    for (int s = 0; s < ymdbuild::kStreamCount; ++s)
      streams.emplace_back(s == ymdbuild::kPositions  ? submodel.positions
                           : s == ymdbuild::kNormals  ? submodel.normals
                           : s == ymdbuild::kTangents ? submodel.tangents
                                                      : submodel.binormals);
  }
  // A copy's writers would still fill the original's submodel. Pieces therefore live behind
  // unique_ptr and keep their address when the list grows.
  Piece(const Piece&) = delete;
  Piece& operator=(const Piece&) = delete;
};

// A mesh's vertex records are indexed by uint16.
constexpr size_t kMaxMeshVertices = 65536;

ymdbuild::Vec3 ToVec3(const aiVector3D& v) { return {v.x, v.y, v.z}; }

// Rejects vectors with NaN or infinity and those no longer than about 1e-6, which have no
// dependable direction. EntriesOf then uses a substitute.
bool IsUsable(const aiVector3D& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) &&
         v.SquareLength() > 1e-12f;
}

// Some unit vector at right angles to `normal`, for vertices without a
// texture mapping to derive a tangent from.
aiVector3D AnyPerpendicular(const aiVector3D& normal) {
  // The axis must not be nearly parallel to the normal, or the cross product would shrink towards
  // zero. A normal of (0, 0, 1) takes the x axis and gives (0, -1, 0); one with x at 0.9 or more
  // takes the y axis.
  const aiVector3D axis = std::fabs(normal.x) < 0.9f ? aiVector3D(1, 0, 0) : aiVector3D(0, 1, 0);
  aiVector3D tangent = axis ^ normal;
  return tangent.Normalize();
}

class MeshConverter {
 public:
  MeshConverter(const SourceScene& source, const Skeleton& skeleton)
      : scene_(source.Scene()), source_(source), skeleton_(skeleton) {
    // There is always a last piece to fill. A source with no instances yields one submodel without
    // meshes.
    pieces_.push_back(std::make_unique<Piece>());
  }

  ConvertedMeshes Run(ConversionNotes& notes) {
    for (const MeshInstance& instance : skeleton_.Instances()) AddInstance(instance);
    if (!trimmedPositions_.empty())
      notes.Add(std::to_string(trimmedPositions_.size()) +
                " vertices had more than 4 influences; the 4 heaviest were kept and renormalised");
    if (unweighted_)
      notes.Add(std::to_string(unweighted_) +
                " skinned vertices had no weights; they follow their mesh's node");
    ConvertedMeshes result;
    result.materials = std::move(materials_);
    // Leaves the pieces empty, which is why nothing may be added after this point.
    for (const auto& piece : pieces_) result.submodels.push_back(std::move(piece->submodel));
    return result;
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
        // Weights of zero or less do not count, so a vertex that has no others is treated as
        // unweighted.
        if (weight.mWeight <= 0) continue;
        std::vector<Pull>& list = pulls[weight.mVertexId];
        auto same =
            std::find_if(list.begin(), list.end(), [&](const Pull& p) { return p.bone == index; });
        // Weights that lead to the same bone are added up, so that a bone appears once in a
        // vertex's list and takes one of the limited places.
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
        // Counted for the note only in a mesh with bones; in a mesh without any, following the
        // node is the normal case.
        if (mesh.mNumBones > 0) ++unweighted_;
        // After this, every vertex has at least one pull.
        list.push_back(rigid);
      } else if (list.size() > size_t(YMD_MAX_INFLUENCES)) {
        trimmed[v] = true;
        float total = 0, kept = 0;
        for (const Pull& p : list) total += p.weight;
        // A stable sort keeps bones of equal weight in the order they were read, so the choice
        // among them is repeatable.
        std::stable_sort(list.begin(), list.end(),
                         [](const Pull& a, const Pull& b) { return a.weight > b.weight; });
        list.resize(YMD_MAX_INFLUENCES);
        for (const Pull& p : list) kept += p.weight;
        // Restores the sum the weights had before the cut. From 0.4, 0.3, 0.15, 0.1 and 0.05 the
        // last is dropped, the other four are multiplied by 1 / 0.95, and 0.4 becomes about 0.421.
        for (Pull& p : list) p.weight *= total / kept;
      }
    }
    return pulls;
  }

  // Gives one influence per pull, each with the same point as seen from that bone.
  ymdbuild::StreamEntry Point(const std::vector<Pull>& pulls, const aiVector3D& point) const {
    ymdbuild::StreamEntry entry;
    for (const Pull& p : pulls) {
      // The scale applies to positions only; Direction has no use for it, as its results are
      // normalised.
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
      // Taking the 3 x 3 part drops the translation, which must not move a direction.
      aiMatrix3x3 turn(p.toBone);
      // Both calls change `turn` in place. If the map stretches x by 2, the normal (1, 1, 0)
      // becomes (0.5, 1, 0) before normalising, still at right angles to the surface direction (1,
      // -1, 0), which becomes (2, -1, 0).
      if (isNormal) turn.Inverse().Transpose();
      aiVector3D v = turn * d;
      entry.push_back({p.bone, p.weight, ToVec3(v.Normalize())});
    }
    return entry;
  }

  // Columns are numbered in the order materials first appear: materials 4, 1, 4 give columns 0, 1,
  // 0. The list itself becomes the result's map from column back to material.
  size_t ColumnOf(unsigned material) {
    const auto found = std::find(materials_.begin(), materials_.end(), material);
    if (found != materials_.end()) return size_t(found - materials_.begin());
    materials_.push_back(material);
    return materials_.size() - 1;
  }

  // Creates the mesh on first use. The reference points into a vector, so a later call that adds a
  // mesh to the same piece invalidates it.
  ymdbuild::Mesh& MeshOf(Piece& piece, size_t column) {
    const auto found = piece.meshOfColumn.find(column);
    if (found != piece.meshOfColumn.end()) return piece.submodel.meshes[found->second];
    piece.meshOfColumn[column] = piece.submodel.meshes.size();
    piece.submodel.meshes.emplace_back();
    piece.submodel.meshes.back().skinRef = int(column);
    return piece.submodel.meshes.back();
  }

  std::vector<VertexEntries> EntriesOf(const MeshInstance& instance) {
    const aiMesh& mesh = *scene_.mMeshes[instance.mesh];
    std::vector<bool> trimmed;
    const std::vector<std::vector<Pull>> pulls = PullsOf(instance, trimmed);
    std::vector<VertexEntries> vertices(mesh.mNumVertices);
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
      aiVector3D normal =
          mesh.mNormals && IsUsable(mesh.mNormals[v]) ? mesh.mNormals[v] : aiVector3D(0, 0, 1);
      normal.Normalize();
      // Tangent and binormal are taken from the source only as a pair. If either is missing or
      // unusable both are derived from the normal, so that the two belong together.
      const bool framed = mesh.mTangents && mesh.mBitangents && IsUsable(mesh.mTangents[v]) &&
                          IsUsable(mesh.mBitangents[v]);
      const aiVector3D tangent = framed ? mesh.mTangents[v] : AnyPerpendicular(normal);
      const aiVector3D binormal = framed ? mesh.mBitangents[v] : normal ^ tangent;
      VertexEntries& out = vertices[v];
      out.entries[ymdbuild::kPositions] = Point(pulls[v], mesh.mVertices[v]);
      out.entries[ymdbuild::kNormals] = Direction(pulls[v], normal, true);
      out.entries[ymdbuild::kTangents] = Direction(pulls[v], tangent, false);
      out.entries[ymdbuild::kBinormals] = Direction(pulls[v], binormal, false);
      for (int s = 0; s < ymdbuild::kStreamCount; ++s) out.keys[s] = KeyOf(out.entries[s]);
      // Without texture coordinates s and t stay 0.
      if (mesh.mTextureCoords[0]) {
        out.s = mesh.mTextureCoords[0][v].x;
        out.t = mesh.mTextureCoords[0][v].y;
      }
      out.trimmed = trimmed[v];
    }
    return vertices;
  }

  // Whether `piece` takes `vertices` (indices into `entries`) as new vertex
  // records of the mesh of `column`, with `triangles` more triangles.
  bool Takes(Piece& piece, size_t column, const std::vector<VertexEntries>& entries,
             const std::vector<unsigned>& vertices, size_t triangles) {
    // Looks the mesh up without MeshOf, so that a refused trial leaves no empty mesh behind.
    const auto found = piece.meshOfColumn.find(column);
    const ymdbuild::Mesh* mesh =
        found == piece.meshOfColumn.end() ? nullptr : &piece.submodel.meshes[found->second];
    // A mesh holding 65000 records refuses 600 more, since 65600 is over 65536. This limit keeps
    // the uint16 indices from wrapping.
    if ((mesh ? mesh->vertices.size() : 0) + vertices.size() > kMaxMeshVertices ||
        (mesh ? mesh->indices.size() : 0) + 3 * triangles > size_t(YMD_MAX_MESH_INDICES))
      return false;
    for (int s = 0; s < ymdbuild::kStreamCount; ++s) {
      // Compares the keys behind the pointers, so equal new entries count once without being
      // copied. Three vertices that share one unknown normal add 1 to that stream.
      std::set<const Key*, bool (*)(const Key*, const Key*)> added(
          [](const Key* a, const Key* b) { return *a < *b; });
      for (unsigned v : vertices)
        if (!piece.streams[s].Knows(entries[v].keys[s])) added.insert(&entries[v].keys[s]);
      if (piece.streams[s].Size() + added.size() > size_t(YMD_MAX_STREAM_ENTRIES)) return false;
    }
    return true;
  }

  // Always appends a new record, even for an equal vertex; only the stream entries are shared.
  // Callers ask Takes first, so the returned index is at most 65535.
  uint16_t AddVertex(Piece& piece, ymdbuild::Mesh& mesh, const VertexEntries& vertex) {
    ymdbuild::VertexRef ref;
    ref.position = piece.streams[ymdbuild::kPositions].Add(vertex.entries[ymdbuild::kPositions],
                                                           vertex.keys[ymdbuild::kPositions]);
    // Importers split a vertex where its faces differ; counted once.
    if (vertex.trimmed) trimmedPositions_.emplace(pieces_.size(), ref.position);
    ref.normal = piece.streams[ymdbuild::kNormals].Add(vertex.entries[ymdbuild::kNormals],
                                                       vertex.keys[ymdbuild::kNormals]);
    ref.tangent = piece.streams[ymdbuild::kTangents].Add(vertex.entries[ymdbuild::kTangents],
                                                         vertex.keys[ymdbuild::kTangents]);
    ref.binormal = piece.streams[ymdbuild::kBinormals].Add(vertex.entries[ymdbuild::kBinormals],
                                                           vertex.keys[ymdbuild::kBinormals]);
    ref.s = vertex.s;
    ref.t = vertex.t;
    mesh.vertices.push_back(ref);
    return uint16_t(mesh.vertices.size() - 1);
  }

  // Assimp's front faces are counter-clockwise; the engine shows clockwise
  // triangles and culls the others, so every face is written reversed.
  static void AddTriangle(ymdbuild::Mesh& mesh, const std::array<uint16_t, 3>& corners) {
    // Swaps the last two corners: 5, 6, 7 is written as 5, 7, 6.
    for (int k : {0, 2, 1}) mesh.indices.push_back(corners[k]);
  }

  void AddInstance(const MeshInstance& instance) {
    const aiMesh& mesh = *scene_.mMeshes[instance.mesh];
    const size_t column = ColumnOf(mesh.mMaterialIndex);
    const std::vector<VertexEntries> entries = EntriesOf(instance);
    std::vector<unsigned> all(mesh.mNumVertices);
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) all[v] = v;
    // The instance is tried as a whole first, so that it stays in one submodel wherever it fits.
    if (!Takes(*pieces_.back(), column, entries, all, mesh.mNumFaces)) {
      auto fresh = std::make_unique<Piece>();
      // A fresh piece helps only if the current one already holds something and the empty one can
      // take the whole instance. Otherwise the mesh is cut, beginning in the current piece.
      if (!pieces_.back()->submodel.meshes.empty() &&
          Takes(*fresh, column, entries, all, mesh.mNumFaces))
        pieces_.push_back(std::move(fresh));
      else
        return AddCut(column, mesh, entries);
    }
    Piece& piece = *pieces_.back();
    ymdbuild::Mesh& out = MeshOf(piece, column);
    // Instances with the same column share a mesh, so the source indices are shifted by the
    // records already there: with 100 present, corner 2 becomes 102.
    const size_t first = out.vertices.size();
    for (const VertexEntries& vertex : entries) AddVertex(piece, out, vertex);
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      // Reads three corners from each face, so the scene must hold triangles only.
      const unsigned* corners = mesh.mFaces[f].mIndices;
      AddTriangle(out, {uint16_t(first + corners[0]), uint16_t(first + corners[1]),
                        uint16_t(first + corners[2])});
    }
  }

  // A mesh too large for any one submodel, added triangle by triangle: a
  // triangle that the submodel being filled cannot take starts the next.
  void AddCut(size_t column, const aiMesh& mesh, const std::vector<VertexEntries>& entries) {
    std::map<unsigned, uint16_t> refOf;  // source vertex: its record in the current piece
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const unsigned* corners = mesh.mFaces[f].mIndices;
      // Lists the triangle's corners that have no record in the current piece yet, each once even
      // if the triangle repeats a corner.
      auto unplaced = [&] {
        std::vector<unsigned> fresh;
        for (int k = 0; k < 3; ++k)
          if (!refOf.count(corners[k]) &&
              std::find(fresh.begin(), fresh.end(), corners[k]) == fresh.end())
            fresh.push_back(corners[k]);
        return fresh;
      };
      std::vector<unsigned> fresh = unplaced();
      if (!Takes(*pieces_.back(), column, entries, fresh, 1)) {
        pieces_.push_back(std::make_unique<Piece>());
        // The stored indices belong to the piece just left. All the corners need new records, so a
        // vertex used on both sides of the cut is written to both pieces.
        refOf.clear();
        fresh = unplaced();
      }
      Piece& piece = *pieces_.back();
      // Fetched anew for each triangle, because the piece may have changed; the column stays the
      // same, so each part keeps its material.
      ymdbuild::Mesh& out = MeshOf(piece, column);
      for (unsigned v : fresh)
        if (!refOf.count(v)) refOf[v] = AddVertex(piece, out, entries[v]);
      AddTriangle(out, {refOf[corners[0]], refOf[corners[1]], refOf[corners[2]]});
    }
  }

  const aiScene& scene_;
  const SourceScene& source_;
  const Skeleton& skeleton_;
  std::vector<std::unique_ptr<Piece>> pieces_;  // the last is being filled
  std::vector<unsigned> materials_;             // per skin column
  std::set<std::pair<size_t, int>>
      trimmedPositions_;  // piece and position entry that lost influences
  unsigned unweighted_ = 0;
};

}  // namespace

// The converter holds references to both arguments and lives only for this call.
ConvertedMeshes ConvertMeshes(const SourceScene& source, const Skeleton& skeleton,
                              ConversionNotes& notes) {
  return MeshConverter(source, skeleton).Run(notes);
}

}  // namespace ymdconv
