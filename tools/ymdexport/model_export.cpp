/*
 * Converts one .ymd model into glTF file contents and, through ExportToFiles, into files on disk.
 * ExportModel loads and processes the image, runs an Exporter over it and takes the finished files
 * from the document. Exporter::Run fixes the order of the steps, because later ones read what
 * earlier ones leave in members: the rest pose feeds the meshes and the skin, and the node indexes
 * feed the skin and the animations. Meshes are bound with the rest pose, while animation keys are
 * sampled from the viewer's own model object. Both work on the same loaded image, which must
 * outlive the Exporter.
 */
#include "model_export.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "hud_layout.h"
#include "input_file.h"
#include "output_files.h"
#include "studio.h"
#include "studio_internal.h"
#include "texture_export.h"
#include "tool_error.h"
#include "yexception.h"
#include "ymdlib.h"
#include "ystdlib.h"

namespace ymdexport {

namespace {

// Influences of one stream entry that place it further apart than this
// fraction of the model's size are reported: glTF holds one bind vector.
constexpr double kDisagreementTolerance = 1e-4;
// The model's space (z up, facing +x towards the viewer's camera) turned to
// glTF's (y up, facing +z): glTF x = model y, y = model z, z = model x, a
// turn of -120 degrees about (1, 1, 1).
constexpr double kRootTurn[4] = {-0.5, -0.5, -0.5, 0.5};
// Stands in for a sequence rate that is zero, negative, NaN or infinite, since key times are found
// by dividing by the rate.
constexpr float kFallbackFrameRate = 30;

// A field filled to its last byte has no terminator, so the length is capped at N: a full 32-byte
// field gives 32 characters.
template <typename Char, size_t N>
std::string FieldText(const Char (&field)[N]) {
  const char* text = reinterpret_cast<const char*>(field);
  return std::string(text, strnlen(text, N));
}

// JSON has no NaN or infinity, so such values from the model are written as null.
Json Real(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

Json Vector(const float v[3]) { return Json::array({Real(v[0]), Real(v[1]), Real(v[2])}); }

// glTF's alphaMode for a base colour image: absent (opaque) when every
// alpha is 255 or there is none, MASK when alpha is only ever 0 or 255 (cut
// out, as the engine draws such textures), BLEND when it has other values.
const char* AlphaModeOf(const PngImage& image) {
  // Alpha is the last channel of a two- or four-channel image; other counts have none.
  if (image.channels != 2 && image.channels != 4) return nullptr;
  bool cut = false;
  // Visits one alpha per pixel: bytes 3, 7, 11 with four channels, or 1, 3, 5 with two.
  for (size_t i = size_t(image.channels) - 1; i < image.pixels.size();
       i += size_t(image.channels)) {
    const uint8_t alpha = image.pixels[i];
    // One partial alpha settles the answer, whereas MASK is known only after the whole image has
    // been seen.
    if (alpha != 0 && alpha != 255) return "BLEND";
    cut = cut || alpha == 0;
  }
  return cut ? "MASK" : nullptr;
}

// A rigid transform in double precision: rotation rows and translation.
struct Rigid {
  // A point p goes to r * p + t. Inverse and QuaternionOf rely on r being a pure rotation, without
  // scale or shear.
  double r[3][3];
  double t[3];
};

// The first three columns of a bone matrix are the rotation and the fourth is the translation.
Rigid FromBone(const float (&m)[3][4]) {
  Rigid x;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) x.r[i][j] = m[i][j];
    x.t[i] = m[i][3];
  }
  return x;
}

// Transposes the rotation, which inverts it only while its rows are unit length and perpendicular,
// then turns the negated translation by it. A quarter turn about z with translation (1, 0, 0)
// inverts to the opposite turn with translation (0, 1, 0).
Rigid Inverse(const Rigid& a) {
  Rigid x;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) x.r[i][j] = a.r[j][i];
  for (int i = 0; i < 3; ++i)
    x.t[i] = -(x.r[i][0] * a.t[0] + x.r[i][1] * a.t[1] + x.r[i][2] * a.t[2]);
  return x;
}

// The product applies b first and then a, so a parent's transform goes on the left.
Rigid Multiply(const Rigid& a, const Rigid& b) {
  Rigid x;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      x.r[i][j] = a.r[i][0] * b.r[0][j] + a.r[i][1] * b.r[1][j] + a.r[i][2] * b.r[2][j];
    x.t[i] = a.r[i][0] * b.t[0] + a.r[i][1] * b.t[1] + a.r[i][2] * b.t[2] + a.t[i];
  }
  return x;
}

// Unit quaternion (x, y, z, w) of a rotation matrix.
void QuaternionOf(const double r[3][3], double q[4]) {
  // Each branch divides by a component known to be large, so that rounding is not magnified by a
  // divisor near zero. A half turn about z has the diagonal (-1, -1, 1) and trace -1, which leads
  // to the last branch: s = 2 * sqrt(4) = 4 and the quaternion is (0, 0, 1, 0).
  const double trace = r[0][0] + r[1][1] + r[2][2];
  if (trace > 0) {
    const double s = 2 * std::sqrt(trace + 1);
    q[3] = s / 4;
    q[0] = (r[2][1] - r[1][2]) / s;
    q[1] = (r[0][2] - r[2][0]) / s;
    q[2] = (r[1][0] - r[0][1]) / s;
  } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
    const double s = 2 * std::sqrt(1 + r[0][0] - r[1][1] - r[2][2]);
    q[3] = (r[2][1] - r[1][2]) / s;
    q[0] = s / 4;
    q[1] = (r[0][1] + r[1][0]) / s;
    q[2] = (r[0][2] + r[2][0]) / s;
  } else if (r[1][1] > r[2][2]) {
    const double s = 2 * std::sqrt(1 + r[1][1] - r[0][0] - r[2][2]);
    q[3] = (r[0][2] - r[2][0]) / s;
    q[0] = (r[0][1] + r[1][0]) / s;
    q[1] = s / 4;
    q[2] = (r[1][2] + r[2][1]) / s;
  } else {
    const double s = 2 * std::sqrt(1 + r[2][2] - r[0][0] - r[1][1]);
    q[3] = (r[1][0] - r[0][1]) / s;
    q[0] = (r[0][2] + r[2][0]) / s;
    q[1] = (r[1][2] + r[2][1]) / s;
    q[2] = s / 4;
  }
  // Takes up the small error left when the matrix is not quite orthonormal, since glTF asks for
  // unit quaternions.
  const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (int i = 0; i < 4; ++i) q[i] /= length;
}

// The viewer's model object over the exporter's image, used for posing
// only: no materials, no collision, no OpenGL.
class ViewerPose {
 public:
  // Borrows the header: the image stays with the caller and must outlive this object.
  explicit ViewerPose(YMD_Header* header) : model_(new cStudioModel) {
    model_->header = header;
    model_->SelectSequence(0);
    // The viewer starts every controller at the setting of the value 0.
    for (int slot = 0; slot < YMD_CONTROLLER_SLOTS; ++slot) model_->SetControllerValue(slot, 0.0f);
  }
  // This body runs before model_ is destroyed, so the model is deleted with its header already
  // cleared.
  ~ViewerPose() { model_->header = nullptr; }  // the image is not the model's to free
  ViewerPose(const ViewerPose&) = delete;
  ViewerPose& operator=(const ViewerPose&) = delete;

  cStudioModel& Model() { return *model_; }

 private:
  std::unique_ptr<cStudioModel> model_;
};

// Wraps the array so that a std::vector can hold it; a bare float[3][4] cannot be an element.
struct BoneMatrix {
  float m[3][4];
};

// What the chosen body draws with one skin reference, gathered across body parts. The vertex
// arrays run in parallel: 3 floats of position, 3 of normal, 4 of tangent, 2 of texcoord, 4
// weights and 4 joints per vertex. Code that adds a vertex must extend each of them, because the
// vertex count is taken from the positions alone.
struct Primitive {
  int skinRef = 0;
  std::vector<float> positions, normals, tangents, texcoords, weights;
  std::vector<uint8_t> joints;
  std::vector<uint32_t> indices;
};

// The bind-pose vectors of one stream, one per entry.
struct BindStream {
  std::vector<float> vectors;  // 3 per entry
};

// Serves a single export: Run appends to the lists, the document and the result, so a second Run
// would add its output again. The options, document and result are held by reference and must
// outlive the object.
class Exporter {
 public:
  Exporter(const ExportOptions& options, YMD_Header* header, GltfDocument& document,
           ExportResult& result)
      : options_(options),
        header_(header),
        document_(document),
        result_(result),
        summary_(result.summary),
        pose_(header) {}

  void Run() {
    CheckChoices();
    RestPose();
    BuildMeshes();
    Nodes();
    // A body that draws nothing still yields a skeleton and its animations; meshNode_ then stays
    // -1 and is left out of the scene.
    if (!primitives_.empty()) MeshAndSkin();
    if (options_.animations) Animations();
    ModelExtras();
    Json& root = document_.Root();
    root["scene"] = 0;
    // The mesh node stands beside the root, not under it. glTF ignores the transform of a skinned
    // mesh's node and places the vertices through the joints alone.
    Json nodes = Json::array({rootNode_});
    if (meshNode_ >= 0) nodes.push_back(meshNode_);
    document_.Append("scenes", {{"name", modelName_}, {"nodes", nodes}, {"extras", extras_}});
  }

 private:
  template <typename T>
  const T& Record(int32_t offset, int32_t index = 0) const {
    return StudioRecord<T>(header_, offset, index);
  }
  const YMD_Bone& Bone(int i) const { return Record<YMD_Bone>(header_->boneOffset, i); }

  // Rejects a bad skin, level of detail or sequence before any part of the document is built, and
  // settles the lists that the later steps loop over.
  void CheckChoices() {
    modelName_ = FieldText(header_->unused0);
    if (modelName_.empty()) modelName_ = BaseName(options_.input);
    // Indexes start at 0, so a model with 3 families has 0 to 2 and a request for 3 fails.
    if (options_.skins == SkinChoice::kOne && options_.skin >= header_->skinFamilyCount)
      ToolFail("%s: no skin family %d (the model has %d)", options_.input.c_str(), options_.skin,
               header_->skinFamilyCount);
    // lodCount is read only after this call; keep the two in this order.
    pose_.Model().SelectLod(0);
    if (options_.lod >= pose_.Model().lodCount)
      ToolFail("%s: no level of detail %d (the model has %d)", options_.input.c_str(), options_.lod,
               pose_.Model().lodCount);
    if (options_.skins == SkinChoice::kOne) {
      families_.push_back(options_.skin);
    } else {
      for (int f = 0; f < header_->skinFamilyCount; ++f) families_.push_back(f);
    }
    // With animations off the requested sequences are not looked up, so an unknown label raises no
    // error.
    if (!options_.animations) return;
    if (options_.sequences.empty()) {
      for (int s = 0; s < header_->sequenceCount; ++s) sequences_.push_back(s);
      return;
    }
    // Keeps the order of the request, and a sequence named twice is exported twice.
    for (const std::string& wanted : options_.sequences) sequences_.push_back(FindSequence(wanted));
  }

  // Labels are tried before numbers, so a sequence labelled "3" wins over the one at index 3, and
  // the first of several equal labels is taken. A number must fill the whole text: "3x" is no
  // index, and an empty text fails unless a label is empty too.
  int FindSequence(const std::string& wanted) const {
    for (int s = 0; s < header_->sequenceCount; ++s)
      if (FieldText(Record<YMD_Sequence>(header_->sequenceOffset, s).label) == wanted) return s;
    char* end = nullptr;
    const long number = strtol(wanted.c_str(), &end, 10);
    if (!wanted.empty() && !*end && number >= 0 && number < header_->sequenceCount)
      return int(number);
    ToolFail("%s: no sequence \"%s\" (the model has %d)", options_.input.c_str(), wanted.c_str(),
             header_->sequenceCount);
  }

  // Each bone's base values, without animation or controllers, concatenated
  // from the roots down with the viewer's own matrix routines.
  void RestPose() {
    // Walks the bones in index order, which needs each parent to come before its children:
    // rest_[parent] is read as already finished.
    const int bones = header_->boneCount;
    rest_.resize(size_t(bones));
    restRotation_.resize(size_t(bones));
    for (int i = 0; i < bones; ++i) {
      const YMD_Bone& bone = Bone(i);
      float quaternion[4], local[3][4];
      // value[0] to value[2] hold the bone's position, and the angles start at value[3].
      Y_AngleQuaternion(&bone.value[3], quaternion);
      Y_QuaternionMatrix(quaternion, &local[0][0]);
      for (int r = 0; r < 3; ++r) local[r][3] = bone.value[r];
      if (bone.parent < 0)
        memcpy(rest_[size_t(i)].m, local, sizeof local);
      else
        Y_ConcatTransforms(&rest_[size_t(bone.parent)].m[0][0], &local[0][0],
                           &rest_[size_t(i)].m[0][0]);
      // Kept so that Nodes writes the same rotation from which the bind matrices are derived. If
      // the two differed, the skinned mesh would be distorted at rest.
      for (int c = 0; c < 4; ++c) restRotation_[size_t(i)][c] = quaternion[c];
    }
  }

  // Bind vectors of one stream: each entry's influences at the rest pose,
  // blended by their weights.
  BindStream Bind(const YMD_Submodel& submodel, int32_t count, int32_t weightsOffset,
                  int32_t vectorOffset, bool point) {
    BindStream stream;
    stream.vectors.resize(size_t(count) * 3);
    // The stream has no fixed stride: an entry owns one vector per influence, each in that bone's
    // space. Entries with 1, 3 and 2 influences start at vectors 0, 1 and 4, so they can only be
    // read in order, with `cursor` advanced past each.
    const YMD_Vector* cursor = &Record<YMD_Vector>(vectorOffset);
    for (int32_t i = 0; i < count; ++i) {
      // Two steps: the entry's 16-bit number selects a record in the submodel's shared weight
      // table.
      const YMD_Weights& w =
          Record<YMD_Weights>(submodel.weightsOffset, Record<YMD_UInt16>(weightsOffset, i).value);
      // Keeps k within `placed` whatever count the record holds.
      const int n = std::clamp(int(w.count), 0, YMD_MAX_INFLUENCES);
      double placed[YMD_MAX_INFLUENCES][3], sum = 0;
      for (int k = 0; k < n; ++k) {
        float out[3];
        const float* matrix = &rest_[w.bone[k]].m[0][0];
        // Points take the bone's rotation and translation; directions such as normals must not be
        // shifted, so they are only rotated.
        if (point)
          Y_VectorTransform(&cursor[k].x, matrix, out);
        else
          Y_VectorRotate(&cursor[k].x, matrix, out);
        for (int c = 0; c < 3; ++c) placed[k][c] = out[c];
        sum += w.weight[k];
      }
      double blended[3] = {0, 0, 0};
      for (int k = 0; k < n; ++k) {
        // Weights need not sum to one: 3 and 1 give shares of 0.75 and 0.25. When they sum to zero
        // the influences count equally, and with no influences the loop is skipped and the vector
        // stays zero.
        const double share = sum != 0 ? w.weight[k] / sum : 1.0 / n;
        for (int c = 0; c < 3; ++c) blended[c] += share * placed[k][c];
      }
      if (point) {
        for (int k = 0; k < n; ++k) {
          // An influence without positive weight is left out of the measure of disagreement.
          if (!(w.weight[k] > 0)) continue;
          const double dx = placed[k][0] - blended[0], dy = placed[k][1] - blended[1],
                       dz = placed[k][2] - blended[2];
          // The maximum is kept over the whole export; ExportModel later compares it with the
          // model's size to decide on a warning.
          summary_.largestDisagreement =
              std::max(summary_.largestDisagreement, float(std::sqrt(dx * dx + dy * dy + dz * dz)));
        }
      }
      for (int c = 0; c < 3; ++c) stream.vectors[size_t(i) * 3 + c] = float(blended[c]);
      cursor += n;
    }
    return stream;
  }

  // Up to four distinct joints with weights summing to one, unused slots on
  // joint 0 with weight 0.
  static void JointsOf(const YMD_Weights& w, uint8_t joints[4], float weights[4]) {
    // Influences on the same bone are merged, because glTF does not allow a joint to appear twice
    // with weight in one vertex. Bones 5, 5, 2 with weights 0.25, 0.25, 0.5 become joints 5 and 2
    // with 0.5 each.
    const int n = std::clamp(int(w.count), 0, YMD_MAX_INFLUENCES);
    double merged[4] = {0, 0, 0, 0};
    int used = 0;
    for (int k = 0; k < 4; ++k) joints[k] = 0;
    for (int k = 0; k < n; ++k) {
      // Negative weights and NaN count as zero, so the merged weights cannot cancel each other
      // out.
      const double weight = w.weight[k] > 0 ? w.weight[k] : 0;
      int slot = 0;
      while (slot < used && joints[slot] != w.bone[k]) ++slot;
      if (slot == used) joints[used++] = w.bone[k];
      merged[slot] += weight;
    }
    double sum = merged[0] + merged[1] + merged[2] + merged[3];
    if (!(sum > 0)) {
      // Nothing to weigh: the entry follows its first bone (or the root).
      for (int k = 1; k < 4; ++k) joints[k] = 0;
      merged[0] = sum = 1;
      used = 1;
    }
    int heaviest = 0;
    for (int k = 0; k < 4; ++k) {
      weights[k] = float(merged[k] / sum);
      if (weights[k] > weights[heaviest]) heaviest = k;
    }
    // What float rounding leaves over goes to the heaviest influence.
    weights[heaviest] += 1.0f - (weights[0] + weights[1] + weights[2] + weights[3]);
    // A bone that ended up with no weight gives up its slot: bones 7 and 9 weighted 1 and 0 become
    // joints 7 and 0.
    for (int k = 0; k < 4; ++k)
      if (weights[k] == 0) joints[k] = 0;
  }

  // The tangent made perpendicular to the unit normal `n`, with the side
  // the binormal lies on as glTF's handedness sign.
  static void AppendTangent(const float n[3], const float* tangent, const float* binormal,
                            std::vector<float>& out) {
    // Subtracts the part of the tangent that runs along the normal, leaving the part across it.
    const float along = tangent[0] * n[0] + tangent[1] * n[1] + tangent[2] * n[2];
    float t[3];
    for (int c = 0; c < 3; ++c) t[c] = tangent[c] - along * n[c];
    // Written as a negated comparison so that a NaN length also takes the fallback. The helper
    // axis is x unless the normal lies close to x, then y, so the cross product cannot vanish: the
    // normal (0, 0, 1) gives the tangent (0, 1, 0).
    if (!(Y_VectorNormalize(t) > 1e-6f)) {
      // No usable tangent: any direction across the normal.
      const float other[3] = {std::fabs(n[0]) < 0.9f ? 1.0f : 0.0f,
                              std::fabs(n[0]) < 0.9f ? 0.0f : 1.0f, 0};
      t[0] = n[1] * other[2] - n[2] * other[1];
      t[1] = n[2] * other[0] - n[0] * other[2];
      t[2] = n[0] * other[1] - n[1] * other[0];
      Y_VectorNormalize(t);
    }
    const float cross[3] = {n[1] * t[2] - n[2] * t[1], n[2] * t[0] - n[0] * t[2],
                            n[0] * t[1] - n[1] * t[0]};
    // A glTF reader rebuilds the binormal as cross(normal, tangent) times the fourth component, so
    // its sign must say whether the model's binormal lies on that side. A dot product of exactly
    // zero counts as +1.
    const float side = cross[0] * binormal[0] + cross[1] * binormal[1] + cross[2] * binormal[2];
    out.insert(out.end(), {t[0], t[1], t[2], side < 0 ? -1.0f : 1.0f});
  }

  // Finds or starts the primitive of a skin reference, so meshes that share one are drawn
  // together. The reference returned is good only until the next call, which may grow the vector
  // and move its elements.
  Primitive& PrimitiveFor(int skinRef) {
    for (Primitive& p : primitives_)
      if (p.skinRef == skinRef) return p;
    primitives_.emplace_back();
    primitives_.back().skinRef = skinRef;
    return primitives_.back();
  }

  void BuildMeshes() {
    for (int32_t b = 0; b < header_->bodyPartCount; ++b) {
      const YMD_BodyPart& part = Record<YMD_BodyPart>(header_->bodyPartOffset, b);
      // A negative result means that this body part draws nothing for the chosen body.
      const int32_t lodSet = StudioChooseModel(header_, part, options_.body);
      if (lodSet < 0) continue;
      const YMD_Submodel& submodel = *StudioLodSubmodel(header_, lodSet, options_.lod);
      if (submodel.positionCount <= 0 || submodel.meshCount <= 0) continue;
      const BindStream positions =
          Bind(submodel, submodel.positionCount, submodel.positionWeightsOffset,
               submodel.positionOffset, true);
      const BindStream normals = Bind(submodel, submodel.normalCount, submodel.normalWeightsOffset,
                                      submodel.normalOffset, false);
      const BindStream tangents =
          Bind(submodel, submodel.tangentCount, submodel.tangentWeightsOffset,
               submodel.tangentOffset, false);
      const BindStream binormals =
          Bind(submodel, submodel.binormalCount, submodel.binormalWeightsOffset,
               submodel.binormalOffset, false);
      for (int32_t m = 0; m < submodel.meshCount; ++m) {
        const YMD_Mesh& mesh = Record<YMD_Mesh>(submodel.meshOffset, m);
        // Tested before PrimitiveFor so that an empty mesh does not leave a primitive without
        // vertices.
        if (mesh.triangleCount <= 0) continue;
        Primitive& p = PrimitiveFor(mesh.skinRef);
        // Vertices already in the primitive from earlier meshes. The mesh's own indexes start at
        // 0, so they are shifted by this: after a mesh of 100 vertices, index 0 becomes 100.
        const uint32_t base = uint32_t(p.positions.size() / 3);
        for (int32_t v = 0; v < mesh.vertexCount; ++v) {
          // A vertex picks its position, normal, tangent and binormal independently from the four
          // streams. glTF has one index for all attributes, so the combination is written out as a
          // vertex of its own.
          const YMD_VertexRef& ref = Record<YMD_VertexRef>(mesh.vertexOffset, v);
          for (int c = 0; c < 3; ++c)
            p.positions.push_back(positions.vectors[size_t(ref.position) * 3 + c]);
          float n[3];
          for (int c = 0; c < 3; ++c) n[c] = normals.vectors[size_t(ref.normal) * 3 + c];
          // A normal of zero length, or with NaN in it, is replaced by +z, since glTF asks for
          // unit normals and AppendTangent relies on one.
          if (!(Y_VectorNormalize(n) > 0)) n[0] = n[1] = 0, n[2] = 1;
          p.normals.insert(p.normals.end(), n, n + 3);
          AppendTangent(n, &tangents.vectors[size_t(ref.tangent) * 3],
                        &binormals.vectors[size_t(ref.binormal) * 3], p.tangents);
          p.texcoords.push_back(ref.s);
          p.texcoords.push_back(ref.t);
          // glTF has one set of joints and weights per vertex, so the position's set is used for
          // the normal and tangent as well.
          const YMD_Weights& w = Record<YMD_Weights>(
              submodel.weightsOffset,
              Record<YMD_UInt16>(submodel.positionWeightsOffset, ref.position).value);
          uint8_t joints[4];
          float weights[4];
          JointsOf(w, joints, weights);
          p.joints.insert(p.joints.end(), joints, joints + 4);
          p.weights.insert(p.weights.end(), weights, weights + 4);
        }
        // This engine's visible faces run clockwise; glTF's counter-clockwise.
        for (int32_t t = 0; t < mesh.triangleCount; ++t) {
          const uint16_t a = Record<YMD_UInt16>(mesh.indexOffset, 3 * t).value;
          const uint16_t b = Record<YMD_UInt16>(mesh.indexOffset, 3 * t + 1).value;
          const uint16_t c = Record<YMD_UInt16>(mesh.indexOffset, 3 * t + 2).value;
          // Swapping the last two corners reverses the winding: corners 0, 1, 2 with a base of 100
          // become 100, 102, 101.
          p.indices.insert(p.indices.end(), {base + a, base + c, base + b});
        }
        summary_.triangles += mesh.triangleCount;
      }
    }
    for (const Primitive& p : primitives_) summary_.vertices += int(p.positions.size() / 3);
    if (primitives_.empty())
      summary_.warnings.push_back("body " + std::to_string(options_.body) +
                                  " draws no triangles: skeleton and animations only");
  }

  // Inserting into names_ both tests a name and reserves it. The set is shared by the root, bones
  // and attachments, so a second "arm" becomes "arm.1", and an unnamed bone 3 is called "bone3".
  std::string UniqueName(std::string name, const char* fallback, int index) {
    if (name.empty()) name = fallback + std::to_string(index);
    std::string unique = name;
    for (int n = 1; !names_.insert(unique).second; ++n) unique = name + "." + std::to_string(n);
    return unique;
  }

  void Nodes() {
    const int bones = header_->boneCount;
    // The root turns the model's space into glTF's, so that importers that
    // follow glTF's convention find the model upright and facing them.
    rootNode_ = document_.Append(
        "nodes",
        {{"name", UniqueName(modelName_, "model", 0)},
         {"rotation", {kRootTurn[0], kRootTurn[1], kRootTurn[2], kRootTurn[3]}},
         {"extras",
          {{"note", "turns the model's z-up, +x-facing space to glTF's y-up, +z-facing"}}}});
    boneNodes_.resize(size_t(bones));
    // Indexed by bone and holding node indexes. Children are collected here first because a node's
    // children are appended after the node itself.
    std::vector<Json> children(size_t(bones), Json::array());
    Json rootChildren = Json::array();
    for (int i = 0; i < bones; ++i) {
      const YMD_Bone& bone = Bone(i);
      Json node = {{"name", UniqueName(FieldText(bone.unused0), "bone", i)}};
      node["translation"] = {double(bone.value[0]), double(bone.value[1]), double(bone.value[2])};
      double q[4];
      // Normalised again in double, because the single-precision quaternion may be slightly off
      // unit length.
      for (int c = 0; c < 4; ++c) q[c] = restRotation_[size_t(i)][c];
      const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
      node["rotation"] = {q[0] / length, q[1] / length, q[2] / length, q[3] / length};
      Json controllers = Json::array();
      for (int c = 0; c < YMD_CHANNEL_COUNT; ++c) controllers.push_back(bone.controllers[c]);
      node["extras"] = {{"bone", i}, {"controllers", controllers}};
      boneNodes_[size_t(i)] = document_.Append("nodes", std::move(node));
      if (bone.parent < 0)
        rootChildren.push_back(boneNodes_[size_t(i)]);
      else
        children[size_t(bone.parent)].push_back(boneNodes_[size_t(i)]);
    }
    for (int32_t a = 0; a < header_->attachmentCount; ++a) {
      const YMD_Attachment& attachment = Record<YMD_Attachment>(header_->attachmentOffset, a);
      // The attachment's node carries only its position; the axes are kept as data in the extras,
      // not turned into a rotation.
      Json axes = Json::array();
      for (const float* axis : attachment.axes) axes.push_back(Vector(axis));
      const int node = document_.Append(
          "nodes", {{"name", UniqueName(FieldText(attachment.unused0), "attachment", a)},
                    {"translation", Vector(attachment.origin)},
                    {"extras", {{"attachment", a}, {"axes", axes}}}});
      children[size_t(attachment.bone)].push_back(node);
    }
    // Links are written once the nodes exist and their indexes are known. Bones without children
    // get no entry, as glTF does not allow an empty children array.
    Json& nodes = document_.Root()["nodes"];
    for (int i = 0; i < bones; ++i)
      if (!children[size_t(i)].empty())
        nodes[size_t(boneNodes_[size_t(i)])]["children"] = children[size_t(i)];
    if (!rootChildren.empty()) nodes[size_t(rootNode_)]["children"] = rootChildren;
  }

  // Samplers are made on first use and then shared, so a document has at most two: one clamping
  // and one repeating.
  int Sampler(bool clamp) {
    int& index = clamp ? clampSampler_ : repeatSampler_;
    if (index < 0) {
      const int wrap = clamp ? 33071 : 10497;
      index = document_.Append(
          "samplers", {{"magFilter", 9729}, {"minFilter", 9987}, {"wrapS", wrap}, {"wrapT", wrap}});
    }
    return index;
  }

  // OUT_<texture's base name>.png beside OUT.gltf, with only letters, digits,
  // '-' and '_' kept from the texture's name, and a number added when taken.
  std::string ImageFileName(const std::string& name) {
    // "textures/arm 01" with OUT.gltf gives OUT_arm_01.png. Different names can reduce to the same
    // text, as "a b" and "a_b" do, so the second one becomes OUT_a_b_1.png.
    const std::string stem = options_.output.substr(0, options_.output.rfind('.'));
    std::string base;
    for (char c : BaseName(name))
      base += isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_';
    std::string file = stem + "_" + base + ".png";
    for (int n = 1; !imageFiles_.insert(file).second; ++n)
      file = stem + "_" + base + "_" + std::to_string(n) + ".png";
    return file;
  }

  // The glTF texture of one map, or -1 when it has no file.
  int MapTexture(const ExportedMap& map, const std::string& name) {
    if (!map.found) return -1;
    auto known = textureOfFile_.find(map.path);
    // Keyed by the file's path, so textures that resolve to the same file share one image. The
    // first use decides its name and its clamping, and the file is counted and listed as an input
    // once.
    if (known != textureOfFile_.end()) return known->second;
    result_.inputs.push_back(map.path);
    ++summary_.images;
    const int image = document_.AddImage(EncodePng(map.image, map.path), name, ImageFileName(name));
    const int texture =
        document_.Append("textures", {{"source", image}, {"sampler", Sampler(map.clamp)}});
    textureOfFile_[map.path] = texture;
    return texture;
  }

  // Caches by texture index, so skins and primitives that use the same texture share a material.
  // The index -1 from SkinTexture is a valid key as well: it gives one plain material without
  // maps.
  int Material(int textureIndex) {
    auto known = materialOfTexture_.find(textureIndex);
    if (known != materialOfTexture_.end()) return known->second;
    const std::string name =
        textureIndex >= 0 && textureIndex < header_->textureCount
            ? FieldText(Record<YMD_Texture>(header_->textureOffset, textureIndex).name)
            : std::string();
    Json material = {{"name", name.empty() ? "texture" + std::to_string(textureIndex) : name}};
    // Spelled out because glTF takes both factors as 1 when they are absent, which would make the
    // surface metallic.
    Json pbr = {{"metallicFactor", 0.0}, {"roughnessFactor", 1.0}};
    Json extras = {{"texture", textureIndex}};
    if (options_.textures && !name.empty()) {
      // One byte longer than the field and zero-filled, so a name that uses the whole field still
      // ends in a terminator.
      char recordName[sizeof(YMD_Texture::name) + 1] = {};
      memcpy(recordName, name.data(), name.size());
      const ExportedMap diffuse = ReadMap(options_.input, recordName, STUDIO_MAP_DIFFUSE);
      const ExportedMap normal = ReadMap(options_.input, recordName, STUDIO_MAP_NORMAL);
      const ExportedMap gloss = ReadMap(options_.input, recordName, STUDIO_MAP_GLOSS);
      if (!diffuse.found)
        summary_.warnings.push_back("texture \"" + name +
                                    "\": no diffuse map found; exported without");
      const int base = MapTexture(diffuse, name);
      if (base >= 0) {
        pbr["baseColorTexture"] = {{"index", base}};
        if (const char* mode = AlphaModeOf(diffuse.image)) {
          material["alphaMode"] = mode;
          // Alpha here is only 0 or 255, so the halfway point separates the two.
          if (std::string(mode) == "MASK") material["alphaCutoff"] = 0.5;
        }
      }
      const int bump = MapTexture(normal, name + "_n");
      if (bump >= 0) material["normalTexture"] = {{"index", bump}};
      // Gloss has no faithful metallic-roughness counterpart: kept as it is.
      const int shine = MapTexture(gloss, name + "_g");
      if (shine >= 0) extras["glossTexture"] = {{"index", shine}};
      // Only the first frame becomes an image; the frame count and rate are recorded for importers
      // that want them.
      if (diffuse.found && diffuse.frames > 1)
        extras["textureAnimation"] = {{"frames", diffuse.frames},
                                      {"frameRate", Real(diffuse.frameRate)},
                                      {"exported", "frame 0"}};
    }
    material["pbrMetallicRoughness"] = pbr;
    material["extras"] = extras;
    const int index = document_.Append("materials", std::move(material));
    materialOfTexture_[textureIndex] = index;
    return index;
  }

  // The table holds one row per family: with 5 skin references, family 1 and reference 2 read
  // entry 1 * 5 + 2 = 7. A reference outside the row gives -1, which Material accepts.
  int SkinTexture(int family, int skinRef) const {
    if (skinRef < 0 || skinRef >= header_->skinRefCount) return -1;
    return Record<YMD_Int16>(header_->skinOffset, family * header_->skinRefCount + skinRef).value;
  }

  void MeshAndSkin() {
    // A single family needs no variants, so the extension is then left out of the document.
    const bool variants = families_.size() > 1;
    Json mesh = {{"name", modelName_}, {"primitives", Json::array()}};
    for (const Primitive& p : primitives_) {
      const size_t count = p.positions.size() / 3;
      Json attributes = {
          {"POSITION", document_.AddFloats(p.positions, "VEC3", 3, kArrayBuffer, true)},
          {"NORMAL", document_.AddFloats(p.normals, "VEC3", 3, kArrayBuffer, false)},
          {"TANGENT", document_.AddFloats(p.tangents, "VEC4", 4, kArrayBuffer, false)},
          {"TEXCOORD_0", document_.AddFloats(p.texcoords, "VEC2", 2, kArrayBuffer, false)},
          {"JOINTS_0",
           document_.AddUnsigned(p.joints.data(), count, kUnsignedByte, "VEC4", 4, kArrayBuffer)},
          {"WEIGHTS_0", document_.AddFloats(p.weights, "VEC4", 4, kArrayBuffer, false)}};
      int indices;
      // The highest index is count - 1, so 65535 itself is not used; glTF reserves it as the
      // restart value of 16-bit indexes.
      if (count <= 65535) {
        std::vector<uint16_t> narrow(p.indices.begin(), p.indices.end());
        indices = document_.AddUnsigned(narrow.data(), narrow.size(), kUnsignedShort, "SCALAR", 1,
                                        kElementArrayBuffer);
      } else {
        indices = document_.AddUnsigned(p.indices.data(), p.indices.size(), kUnsignedInt, "SCALAR",
                                        1, kElementArrayBuffer);
      }
      // The first family supplies the plain material, which is what an importer that ignores
      // variants will show.
      Json primitive = {{"attributes", attributes},
                        {"indices", indices},
                        {"mode", 4},
                        {"material", Material(SkinTexture(families_[0], p.skinRef))},
                        {"extras", {{"skinRef", p.skinRef}}}};
      if (variants) {
        // Groups variants by material so that each material is listed once per primitive: families
        // with materials 4, 7, 4 give material 4 for variants 0 and 2, and material 7 for variant
        // 1.
        std::map<int, Json> byMaterial;
        for (size_t v = 0; v < families_.size(); ++v) {
          const int material = Material(SkinTexture(families_[v], p.skinRef));
          byMaterial[material].push_back(int(v));
        }
        Json mappings = Json::array();
        for (auto& [material, list] : byMaterial)
          mappings.push_back({{"material", material}, {"variants", list}});
        primitive["extensions"] = {{"KHR_materials_variants", {{"mappings", mappings}}}};
      }
      mesh["primitives"].push_back(std::move(primitive));
      ++summary_.primitives;
    }
    if (variants) {
      Json list = Json::array();
      // The order must follow families_, because the mappings refer to variants by their position
      // in that list, not by family number.
      for (int f : families_) list.push_back({{"name", std::to_string(f)}});
      Json& root = document_.Root();
      root["extensionsUsed"] = Json::array({"KHR_materials_variants"});
      root["extensions"] = {{"KHR_materials_variants", {{"variants", list}}}};
      summary_.variants = int(families_.size());
    }
    const int meshIndex = document_.Append("meshes", std::move(mesh));

    // Inverse bind matrices, column-major, from the rest pose.
    std::vector<float> inverse;
    // Joint i must be bone i, since the vertex joints hold bone numbers.
    Json joints = Json::array();
    for (int i = 0; i < header_->boneCount; ++i) {
      // The rest pose is in the model's space, without the root's turn. At rest a joint's world
      // transform times its inverse bind matrix therefore leaves just that turn, which stands the
      // mesh upright.
      const Rigid x = Inverse(FromBone(rest_[size_t(i)].m));
      // Column by column: three rotation columns that end in 0, then the translation that ends in
      // 1.
      for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
          inverse.push_back(r == 3 ? (c == 3 ? 1.0f : 0.0f) : float(c == 3 ? x.t[r] : x.r[r][c]));
      joints.push_back(boneNodes_[size_t(i)]);
    }
    const int skin = document_.Append(
        "skins",
        {{"inverseBindMatrices", document_.AddFloats(inverse, "MAT4", 16, kNoTarget, false)},
         {"joints", joints},
         {"skeleton", rootNode_}});
    meshNode_ = document_.Append(
        "nodes", {{"name", modelName_ + " mesh"}, {"mesh", meshIndex}, {"skin", skin}});
    summary_.joints = header_->boneCount;
  }

  // Samples the viewer's model at whole frames and writes a translation and a rotation track for
  // each bone, so the keys already include blending and the controllers' settings.
  void Animations() {
    cStudioModel& model = pose_.Model();
    const int bones = header_->boneCount;
    for (int s : sequences_) {
      const YMD_Sequence& seq = Record<YMD_Sequence>(header_->sequenceOffset, s);
      const std::string label = FieldText(seq.label);
      model.SelectSequence(s);  // the viewer's default blend for this sequence
      float rate = seq.frameRate;
      if (!(rate > 0) || !std::isfinite(rate)) {
        summary_.warnings.push_back("sequence \"" + label + "\": frame rate " +
                                    std::to_string(rate) + " keyed at " +
                                    std::to_string(int(kFallbackFrameRate)) + " per second");
        rate = kFallbackFrameRate;
      }
      // Only one blend is exported per sequence, so the note tells the user which settings were
      // used.
      if (seq.blendCount > 1) {
        char note[160];
        snprintf(
            note, sizeof note,
            "sequence \"%s\": %d blend blocks exported at the viewer's default blend (settings "
            "%d, %d)",
            label.c_str(), seq.blendCount, model.blendSettings[0], model.blendSettings[1]);
        summary_.notes.push_back(note);
      }
      const int frames = seq.frameCount;
      std::vector<float> times(static_cast<size_t>(frames));
      std::vector<std::vector<float>> translations(static_cast<size_t>(bones));
      std::vector<std::vector<float>> rotations(static_cast<size_t>(bones));
      std::vector<Rigid> global(static_cast<size_t>(bones));
      for (int f = 0; f < frames; ++f) {
        // At 15 frames per second, frame 3 is keyed at 0.2 seconds.
        times[size_t(f)] = float(f) / rate;
        // The frame must be set before the transforms are built, as boneTransforms is read right
        // afterwards.
        model.frame = float(f);
        model.BuildBoneTransforms();
        for (int i = 0; i < bones; ++i) {
          global[size_t(i)] = FromBone(model.boneTransforms[i]);
          const int parent = Bone(i).parent;
          // The viewer gives bones in the model's space, while glTF nodes are relative to their
          // parent, so the parent's transform is taken off. Parents must come first here too, or
          // global[parent] would still hold the previous frame.
          const Rigid local = parent < 0
                                  ? global[size_t(i)]
                                  : Multiply(Inverse(global[size_t(parent)]), global[size_t(i)]);
          std::vector<float>& t = translations[size_t(i)];
          for (int c = 0; c < 3; ++c) t.push_back(float(local.t[c]));
          double q[4];
          QuaternionOf(local.r, q);
          std::vector<float>& r = rotations[size_t(i)];
          // Neighbouring keys on the same side, so interpolation takes the short way.
          if (f > 0) {
            // The bone's previous key, still the last four values because the new one has not been
            // added. q and -q are the same rotation, so flipping the sign changes only the path of
            // interpolation.
            const float* last = &r[r.size() - 4];
            if (last[0] * q[0] + last[1] * q[1] + last[2] * q[2] + last[3] * q[3] < 0)
              for (double& c : q) c = -c;
          }
          for (int c = 0; c < 4; ++c) r.push_back(float(q[c]));
        }
      }
      // The key times are shared by the sequence's samplers; glTF requires min and max on them.
      const int input = document_.AddFloats(times, "SCALAR", 1, kNoTarget, true);
      Json samplers = Json::array(), channels = Json::array();
      for (int i = 0; i < bones; ++i) {
        const int t = document_.AddFloats(translations[size_t(i)], "VEC3", 3, kNoTarget, false);
        const int r = document_.AddFloats(rotations[size_t(i)], "VEC4", 4, kNoTarget, false);
        samplers.push_back({{"input", input}, {"output", t}, {"interpolation", "LINEAR"}});
        // Refers to the sampler just pushed, so bone i uses sampler 2i for translation and 2i + 1
        // for rotation.
        channels.push_back(
            {{"sampler", int(samplers.size()) - 1},
             {"target", {{"node", boneNodes_[size_t(i)]}, {"path", "translation"}}}});
        samplers.push_back({{"input", input}, {"output", r}, {"interpolation", "LINEAR"}});
        channels.push_back({{"sampler", int(samplers.size()) - 1},
                            {"target", {{"node", boneNodes_[size_t(i)]}, {"path", "rotation"}}}});
      }
      Json motion = Json::array();
      if (seq.motionFlags & YMD_MOTION_ZERO_X) motion.push_back("x");
      if (seq.motionFlags & YMD_MOTION_ZERO_Y) motion.push_back("y");
      if (seq.motionFlags & YMD_MOTION_ZERO_Z) motion.push_back("z");
      // Read before the next SelectSequence, while the model still holds this sequence's settings.
      Json blends = Json::array();
      for (int b = 0; b < 2; ++b)
        if (seq.blendType[b] != 0)
          blends.push_back({{"blend", b},
                            {"type", seq.blendType[b]},
                            {"start", Real(seq.blendStart[b])},
                            {"end", Real(seq.blendEnd[b])},
                            {"setting", model.blendSettings[b]}});
      const char* activity = ActivityName(seq.activity);
      // frameRate is the sequence's own value, even when the keys were spaced by the fallback
      // rate.
      Json extras = {{"sequence", s},
                     {"frameRate", Real(seq.frameRate)},
                     {"frameCount", frames},
                     {"activity", seq.activity},
                     {"activityName", activity ? Json(activity) : Json(nullptr)},
                     {"motionRemoved", motion},
                     {"boundsMin", Vector(seq.boundsMin)},
                     {"boundsMax", Vector(seq.boundsMax)},
                     {"blendBlocks", seq.blendCount},
                     {"blends", blends}};
      document_.Append(
          "animations",
          {{"name", label}, {"samplers", samplers}, {"channels", channels}, {"extras", extras}});
      ++summary_.animations;
    }
  }

  // Gathers model data that has no glTF counterpart into extras_, which Run attaches to the scene,
  // so it has to run before the scene is appended.
  void ModelExtras() {
    Json controllers = Json::array();
    for (int32_t j = 0; j < header_->controllerCount; ++j) {
      const YMD_BoneController& c = Record<YMD_BoneController>(header_->controllerOffset, j);
      controllers.push_back(
          {{"index", j},
           {"type", c.type},
           {"start", Real(c.start)},
           {"end", Real(c.end)},
           {"slot", c.index},
           {"setting",
            c.index >= 0 && c.index < 8 ? pose_.Model().controllerSettings[c.index] : 0}});
    }
    Json hitboxes = Json::array();
    for (int32_t i = 0; i < header_->hitboxCount; ++i) {
      const YMD_Hitbox& h = Record<YMD_Hitbox>(header_->hitboxOffset, i);
      hitboxes.push_back({{"index", i},
                          {"bone", h.bone},
                          {"boundsMin", Vector(h.boundsMin)},
                          {"boundsMax", Vector(h.boundsMax)}});
    }
    Json ragdoll = Json::array();
    for (int32_t i = 0; i < header_->ragdollCount; ++i) {
      const YMD_RagdollBone& r = Record<YMD_RagdollBone>(header_->ragdollOffset, i);
      ragdoll.push_back({{"bone", r.bone},
                         {"boundsMin", Vector(r.boundsMin)},
                         {"boundsMax", Vector(r.boundsMax)},
                         {"axis", Vector(r.axis)},
                         {"swingLimit", Real(r.swingLimit)},
                         {"twistLimit", Real(r.twistLimit)}});
    }
    Json parts = Json::array();
    for (int32_t b = 0; b < header_->bodyPartCount; ++b) {
      const YMD_BodyPart& part = Record<YMD_BodyPart>(header_->bodyPartOffset, b);
      // The body number packs one choice per part, with `base` as the part's place value: body 4
      // with base 3 and 2 models gives (4 / 3) % 2 = 1.
      const int choice = options_.body > 0 ? (options_.body / part.base) % part.modelCount : 0;
      parts.push_back({{"name", FieldText(part.unused0)},
                       {"models", part.modelCount},
                       {"choice", choice},
                       {"drawn", StudioChooseModel(header_, part, options_.body) >= 0}});
    }
    Json families = Json::array();
    // Lists the whole skin table, even when only one family was exported.
    for (int f = 0; f < header_->skinFamilyCount; ++f) {
      Json row = Json::array();
      for (int r = 0; r < header_->skinRefCount; ++r) row.push_back(SkinTexture(f, r));
      families.push_back(row);
    }
    extras_ = {{"model", modelName_},
               {"flags", header_->flags},
               {"vertexWeights", (header_->flags & YMD_FLAG_WEIGHTED) != 0},
               {"boundsMin", Vector(header_->boundsMin)},
               {"boundsMax", Vector(header_->boundsMax)},
               {"body", options_.body},
               {"lod", options_.lod},
               {"bodyParts", parts},
               {"skinFamilies", families},
               {"boneControllers", controllers},
               {"hitboxes", hitboxes},
               {"ragdollJoints", ragdoll},
               {"collisionBytes", header_->collisionSize > 0 ? header_->collisionSize : 0}};
    if (header_->collisionSize > 0)
      summary_.notes.push_back("collision data (" + std::to_string(header_->collisionSize) +
                               " bytes) is not exported");
  }

  const ExportOptions& options_;
  YMD_Header* header_;
  GltfDocument& document_;
  ExportResult& result_;
  ExportSummary& summary_;
  ViewerPose pose_;
  std::string modelName_;
  // A family's position in families_ is its variant index.
  std::vector<int> families_, sequences_;
  // Indexed by bone: transforms from bone space to model space at rest.
  std::vector<BoneMatrix> rest_;
  std::vector<std::array<float, 4>> restRotation_;
  std::vector<Primitive> primitives_;
  // Maps a bone number to its node index; filled by Nodes and read by the skin and the animations.
  std::vector<int> boneNodes_;
  std::set<std::string> names_, imageFiles_;
  std::map<std::string, int> textureOfFile_;
  std::map<int, int> materialOfTexture_;
  // -1 means not created yet.
  int rootNode_ = -1, meshNode_ = -1, repeatSampler_ = -1, clampSampler_ = -1;
  Json extras_;
};

}  // namespace

// Builds the whole export in memory and writes nothing to disk. result.inputs ends up with the
// model and the texture files that were read.
ExportResult ExportModel(const ExportOptions& options) {
  ExportResult result;
  FileBytes file = ReadInputFile(options.input);
  // YMD_Process takes the size as an int.
  if (file.size > size_t(INT_MAX)) ToolFail("%s: too large for a model", options.input.c_str());
  result.inputs.push_back(options.input);
  // Points into file.data, so `file` must stay alive for as long as the header is used.
  YMD_Header* header = reinterpret_cast<YMD_Header*>(file.data.get());
  try {
    YMD_Process(header, int(file.size));
  } catch (const YException& error) {
    ToolFail("%s: %s", options.input.c_str(), error.message);
  }
  // The output's name decides here how images are stored, and Files later lays out the document by
  // the same choice.
  GltfDocument document(IsBinaryOutput(options.output));
  Exporter(options, header, document, result).Run();
  // The diagonal of the model's bounding box. It makes the tolerance relative: a diagonal of 100
  // units allows 0.01 units of disagreement.
  const double size = std::sqrt(double(header->boundsMax[0] - header->boundsMin[0]) *
                                    (header->boundsMax[0] - header->boundsMin[0]) +
                                double(header->boundsMax[1] - header->boundsMin[1]) *
                                    (header->boundsMax[1] - header->boundsMin[1]) +
                                double(header->boundsMax[2] - header->boundsMin[2]) *
                                    (header->boundsMax[2] - header->boundsMin[2]));
  if (result.summary.largestDisagreement > kDisagreementTolerance * size) {
    char warning[200];
    snprintf(
        warning, sizeof warning,
        "influences of one vertex disagree on its rest position by up to %.3g units (%.2g%% of "
        "the model's size); each is exported at their weighted mean",
        result.summary.largestDisagreement, 100.0 * result.summary.largestDisagreement / size);
    result.summary.warnings.push_back(warning);
  }
  result.files = document.Files(options.output);
  return result;
}

// The export is complete in memory before an output is opened, so a model that fails to convert
// stops before this function writes anything.
ExportSummary ExportToFiles(const ExportOptions& options) {
  ExportResult result = ExportModel(options);
  std::vector<std::string> paths;
  for (const OutputFile& f : result.files) paths.push_back(f.path);
  OutputFiles outputs;
  outputs.Prepare(paths, IdentifyInputs(result.inputs));
  for (size_t i = 0; i < result.files.size(); ++i) {
    const std::string& temporary = outputs.Temporary(i);
    FILE* out = fopen(temporary.c_str(), "wb");
    // Errors name the final path, which the user knows, not the temporary one.
    if (!out) ToolFail("%s: %s", result.files[i].path.c_str(), strerror(errno));
    const std::vector<uint8_t>& bytes = result.files[i].bytes;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // Buffered bytes may reach the disk only at fclose, so its result counts as much as that of
    // fwrite. The file is closed even after a short write.
    if ((fclose(out) != 0) | !written) ToolFail("%s: write failure", result.files[i].path.c_str());
  }
  // Reached only when each temporary has been written and closed without error, so a failed write
  // does not commit part of an export.
  outputs.Commit();
  return result.summary;
}

}  // namespace ymdexport
