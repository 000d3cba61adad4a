/*
 * Runs a program as a child process and gathers its exit code and output, then loads converted
 * files into memory so that tests can look at them. ProcessedModel owns the bytes of one model,
 * and its accessors follow offsets from the header through the bounds-checked At(). Expected poses
 * come from a separate path: PoseReference() asks GlobalAt() for each bone's transform, which
 * multiplies the LocalAt() results up the parents, and these interpolate the animation's keys.
 * Files that can't be read or decoded end in a std::runtime_error.
 */
#include "conversion_checks.h"

#include <assimp/postprocess.h>
#include <dirent.h>
#include <png.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <chrono>
#include <cmath>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "ymdlib.h"
#include "ytxlib.h"

namespace ymdconv_test {

// Each vertex has a single weight of 1, so its place is that weight's offset from its joint.
// Vertex 1 hangs on the child at (0, 0, 1) with offset (1, 0, 0) and rests at (1, 0, 1). The
// extern declaration in the header gives this const array external linkage.
const char kMd5Mesh[] = R"(MD5Version 10
commandline ""
numJoints 2
numMeshes 1
joints {
	"root"	-1 ( 0 0 0 ) ( 0 0 0 )
	"child"	0 ( 0 0 1 ) ( 0 0 0 )
}
mesh {
	shader ""
	numverts 3
	vert 0 ( 0 0 ) 0 1
	vert 1 ( 1 0 ) 1 1
	vert 2 ( 0 1 ) 2 1
	numtris 1
	tri 0 0 1 2
	numweights 3
	weight 0 0 1.0 ( 0 0 0 )
	weight 1 1 1.0 ( 1 0 0 )
	weight 2 0 1.0 ( 0 1 0 )
}
)";

ToolRun RunYmdconv(const std::vector<std::string>& args) {
  std::vector<std::string> argv{YMDCONV_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

ToolRun RunProgram(const std::vector<std::string>& argv) {
  ytest::ChildProcess child(argv);
  const ytest::ProcessResult result = child.Wait(std::chrono::seconds(60));
  ToolRun run;
  // -1 stands for a program that did not end by exiting, so a test for exit code 0 fails on it as
  // on an error.
  run.exitCode = result.exited ? result.status : -1;
  run.out = child.Stdout();
  run.err = child.Stderr();
  return run;
}

// A newline ends a line and does not start another: "a\nb\n" gives two lines, and empty text gives
// none. Text after the last newline still counts as a line, and blank lines in between are kept as
// empty strings.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> DirectoryEntries(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (!dir) throw std::runtime_error("cannot list " + directory);
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  // readdir promises no order, and callers compare lists and sequence numbers, so the names are
  // sorted.
  std::sort(names.begin(), names.end());
  return names;
}

// The file is read into image_ before the body runs, and YMD_Process then works on that copy. A
// refusal is taken from its return value and thrown, so a ProcessedModel that exists has passed
// it.
ProcessedModel::ProcessedModel(const std::string& path) : image_(ytest::ReadFileBytes(path)) {
  YMD_Initialize(nullptr, nullptr);
  YMD_EnableExceptions(false);
  if (!YMD_Process(image_.data(), int(image_.size())))
    throw std::runtime_error("YMD_Process refuses " + path);
}

// The name is read from the record's unused0 bytes. strnlen stops at the end of the field, so a
// name that fills it without a terminator is still read within bounds.
std::string ProcessedModel::BoneName(int index) const {
  const YMD_Bone& bone = At<YMD_Bone>(Header().boneOffset, index);
  const char* name = reinterpret_cast<const char*>(bone.unused0);
  return std::string(name, strnlen(name, sizeof bone.unused0));
}

std::string ProcessedModel::TextureName(int index) const {
  const YMD_Texture& texture = At<YMD_Texture>(Header().textureOffset, index);
  return std::string(texture.name, strnlen(texture.name, sizeof texture.name));
}

// The table holds one row of skinRefCount entries per family. With 3 refs, family 1 and ref 2 give
// entry 1 * 3 + 2 = 5.
int16_t ProcessedModel::SkinEntry(int family, int ref) const {
  return At<int16_t>(Header().skinOffset, size_t(family) * Header().skinRefCount + ref);
}

const YMD_Submodel& ProcessedModel::Submodel(int part) const {
  const YMD_BodyPart& record = At<YMD_BodyPart>(Header().bodyPartOffset, size_t(part));
  // Two steps: modelOffset leads to an int32 that is itself the offset of the YMD_LodSet, and that
  // set holds the submodel's offset. Each step goes through At(), so a bad offset throws.
  const YMD_LodSet& set = At<YMD_LodSet>(At<int32_t>(record.modelOffset));
  return At<YMD_Submodel>(set.submodel);
}

int ProcessedModel::TriangleCount() const {
  int triangles = 0;
  for (int part = 0; part < Header().bodyPartCount; ++part) {
    const YMD_Submodel& submodel = Submodel(part);
    for (int m = 0; m < submodel.meshCount; ++m)
      triangles += At<YMD_Mesh>(submodel.meshOffset, m).triangleCount;
  }
  return triangles;
}

std::vector<std::vector<YMD_LoadedVertex>> ProcessedModel::Pose(int sequence) const {
  YMD_LoadedMesh* meshes = nullptr;
  int count = 0;
  float boundsMin[3], boundsMax[3];
  std::vector<std::vector<YMD_LoadedVertex>> posed;
  if (!YMD_LoadMeshes(image_.data(), 0, 0, 0, sequence, boundsMin, boundsMax, &meshes, &count))
    throw std::runtime_error("YMD_LoadMeshes made no mesh");
  // The vertices are copied out because YMD_FreeMeshes releases the originals before the return.
  for (int m = 0; m < count; ++m)
    posed.emplace_back(meshes[m].vertices, meshes[m].vertices + meshes[m].vertexCount);
  YMD_FreeMeshes(meshes, count);
  return posed;
}

std::vector<std::array<aiVector3D, 3>> ProcessedModel::PosedTriangles(int sequence) const {
  YMD_LoadedMesh* meshes = nullptr;
  int count = 0;
  float boundsMin[3], boundsMax[3];
  if (!YMD_LoadMeshes(image_.data(), 0, 0, 0, sequence, boundsMin, boundsMax, &meshes, &count))
    throw std::runtime_error("YMD_LoadMeshes made no mesh");
  std::vector<std::array<aiVector3D, 3>> triangles;
  for (int m = 0; m < count; ++m)
    for (int i = 0; i + 2 < meshes[m].indexCount; i += 3) {
      std::array<aiVector3D, 3> corners;
      for (int k = 0; k < 3; ++k) {
        // Indices count within their own mesh, so they are looked up in that mesh's vertices.
        const float* p = meshes[m].vertices[meshes[m].indices[i + k]].position;
        corners[k] = aiVector3D(p[0], p[1], p[2]);
      }
      triangles.push_back(corners);
    }
  YMD_FreeMeshes(meshes, count);
  return triangles;
}

Image ReadPngImage(const std::string& path) {
  png_image png = {};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str()))
    throw std::runtime_error("cannot read " + path);
  png.format &= PNG_FORMAT_FLAG_ALPHA | PNG_FORMAT_FLAG_COLOR;  // 8 bits, channels as stored
  Image image;
  image.width = int(png.width);
  image.height = int(png.height);
  image.channels = int(PNG_IMAGE_SAMPLE_CHANNELS(png.format));
  // The size depends on png.format, so this has to come after the format has been masked.
  image.pixels.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr))
    throw std::runtime_error("cannot decode " + path);
  return image;
}

void WritePngImage(const std::string& path, const Image& image) {
  png_image png = {};
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(image.width);
  png.height = png_uint_32(image.height);
  static const png_uint_32 kFormats[] = {PNG_FORMAT_GRAY, PNG_FORMAT_GA, PNG_FORMAT_RGB,
                                         PNG_FORMAT_RGBA};
  // Channels must be 1 to 4, as the count picks the format: 3 channels take entry 2,
  // PNG_FORMAT_RGB.
  png.format = kFormats[image.channels - 1];
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr))
    throw std::runtime_error("cannot write " + path);
}

Image ReadYtxImage(const std::string& path) {
  const ytest::Bytes file = ytest::ReadFileBytes(path);
  YTX_Initialize(nullptr, nullptr);
  YTX_EnableExceptions(false);
  YTX_Info info;
  if (!YTX_BeginReadSized(file.data(), int64_t(file.size()), &info))
    throw std::runtime_error("ytxlib refuses " + path);
  Image image;
  image.width = info.width;
  image.height = info.height;
  image.channels = info.bytes;
  image.pixels.resize(size_t(info.width) * info.height * info.bytes);
  const bool read = YTX_ReadFrame(image.pixels.data());
  // The reader is closed before the result is looked at, so a failed frame does not leave it open
  // when the exception is thrown.
  YTX_EndRead();
  if (!read) throw std::runtime_error("cannot decode " + path);
  return image;
}

// The scene belongs to `importer` and is gone once that is destroyed or reads another file. A
// failed import returns null, which the caller has to check.
const aiScene* ImportLikeYmdconv(Assimp::Importer& importer, const std::string& path) {
  return importer.ReadFile(path, aiProcess_Triangulate | aiProcess_SortByPType |
                                     aiProcess_GenSmoothNormals | aiProcess_CalcTangentSpace |
                                     aiProcess_JoinIdenticalVertices | aiProcess_FlipUVs);
}

namespace {

// Keys must be in order of time. Before the first key and after the last the end values hold, and
// a track without keys gives `rest`. With keys at 0 and 10, tick 2.5 blends with factor 0.25. The
// pair chosen has its earlier key at or before the tick and its later key after it, so the divisor
// is above zero even when two keys share a time.
template <typename Key, typename Value, typename Blend>
Value Interpolate(const Key* keys, unsigned count, double tick, Value rest, Blend blend) {
  if (count == 0) return rest;
  if (tick <= keys[0].mTime) return keys[0].mValue;
  for (unsigned k = 1; k < count; ++k)
    if (tick < keys[k].mTime)
      return blend(keys[k - 1].mValue, keys[k].mValue,
                   float((tick - keys[k - 1].mTime) / (keys[k].mTime - keys[k - 1].mTime)));
  return keys[count - 1].mValue;
}

aiMatrix4x4 LocalAt(const aiNode& node, const aiAnimation* animation, double tick) {
  const aiNodeAnim* channel = nullptr;
  for (unsigned c = 0; animation && c < animation->mNumChannels; ++c)
    if (animation->mChannels[c]->mNodeName == node.mName) channel = animation->mChannels[c];
  // Also the way out for a null animation, since the search loop then never runs: the node keeps
  // its own transform.
  if (!channel) return node.mTransformation;
  aiVector3D restScale, restPosition;
  aiQuaternion restRotation;
  // The parts of the rest transform stand in for tracks without keys, so a channel that only
  // rotates keeps the node's position and scale.
  node.mTransformation.Decompose(restScale, restRotation, restPosition);
  auto lerp = [](const aiVector3D& a, const aiVector3D& b, float t) { return a + (b - a) * t; };
  auto slerp = [](const aiQuaternion& a, const aiQuaternion& b, float t) {
    aiQuaternion q;
    aiQuaternion::Interpolate(q, a, b, t);
    return q.Normalize();
  };
  const aiVector3D position =
      Interpolate(channel->mPositionKeys, channel->mNumPositionKeys, tick, restPosition, lerp);
  const aiQuaternion rotation =
      Interpolate(channel->mRotationKeys, channel->mNumRotationKeys, tick, restRotation, slerp);
  const aiVector3D scale =
      Interpolate(channel->mScalingKeys, channel->mNumScalingKeys, tick, restScale, lerp);
  return aiMatrix4x4(scale, rotation, position);
}

}  // namespace

aiMatrix4x4 GlobalAt(const aiNode* node, const aiAnimation* animation, double tick) {
  aiMatrix4x4 global;
  // Each parent goes on the left, so the product reads root * ... * parent * node and applies the
  // node's own transform first. It starts from the identity, which is also the result for a null
  // node.
  for (; node; node = node->mParent) global = LocalAt(*node, animation, tick) * global;
  return global;
}

std::vector<aiVector3D> Positions(const std::vector<YMD_LoadedVertex>& vertices) {
  std::vector<aiVector3D> positions;
  for (const YMD_LoadedVertex& v : vertices)
    positions.emplace_back(v.position[0], v.position[1], v.position[2]);
  return positions;
}

std::vector<aiVector3D> PoseReference(const aiScene& scene, const aiMesh& mesh,
                                      const aiAnimation* animation, double tick) {
  std::vector<aiVector3D> posed(mesh.mNumVertices, aiVector3D(0, 0, 0));
  for (unsigned b = 0; b < mesh.mNumBones; ++b) {
    const aiBone& bone = *mesh.mBones[b];
    const aiNode* node = scene.mRootNode->FindNode(bone.mName);
    if (!node) throw std::runtime_error(std::string("no node for bone ") + bone.mName.C_Str());
    // The offset matrix takes a vertex from the mesh's space to the bone's at rest, and the global
    // transform takes it from there to its posed place in the scene.
    const aiMatrix4x4 skin = GlobalAt(node, animation, tick) * bone.mOffsetMatrix;
    for (unsigned w = 0; w < bone.mNumWeights; ++w) {
      const aiVertexWeight& weight = bone.mWeights[w];
      posed[weight.mVertexId] += (skin * mesh.mVertices[weight.mVertexId]) * weight.mWeight;
    }
  }
  return posed;
}

double LargestDistance(const std::vector<aiVector3D>& a, const std::vector<aiVector3D>& b) {
  // An infinite distance fails whatever upper limit a test sets, so differing vertex counts need
  // no check of their own.
  if (a.size() != b.size()) return INFINITY;
  double largest = 0;
  for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, double((a[i] - b[i]).Length()));
  return largest;
}

}  // namespace ymdconv_test
