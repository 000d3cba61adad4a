// What the ymdconv tests share: running the tool, reading what it wrote back
// through ymdlib and ytxlib, and posing an Assimp scene with a small plain
// skinning of its own, independent of the converter.
#pragma once

#include <assimp/scene.h>

#include <array>
#include <assimp/Importer.hpp>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ymd_format.h"
#include "ymdlib.h"

namespace ymdconv_test {

struct ToolRun {
  int exitCode = -1;
  std::string out, err;
};

// A small MD5 mesh: two joints, one triangle weighted to them.
extern const char kMd5Mesh[];

// Runs the built ymdconv with `args` and waits for it.
ToolRun RunYmdconv(const std::vector<std::string>& args);
// Runs `argv` (argv[0] searched in PATH) for at most a minute.
ToolRun RunProgram(const std::vector<std::string>& argv);

// Lines of `text`, without their line ends.
std::vector<std::string> Lines(const std::string& text);

// Names in `directory`, hidden ones included ("." and ".." left out).
std::vector<std::string> DirectoryEntries(const std::string& directory);

// A converted model read whole and processed by YMD_Process.
class ProcessedModel {
 public:
  explicit ProcessedModel(const std::string& path);

  const YMD_Header& Header() const { return At<YMD_Header>(0); }
  const YMD_Sequence& Sequence(int index) const {
    return At<YMD_Sequence>(Header().sequenceOffset, index);
  }
  std::string BoneName(int index) const;
  std::string TextureName(int index) const;
  int16_t SkinEntry(int family, int ref) const;
  // The first model of body part `part` (one model each, as ymdconv writes).
  const YMD_Submodel& Submodel(int part = 0) const;
  // Triangles of all the meshes of every body part.
  int TriangleCount() const;

  // The meshes YMD_LoadMeshes makes for frame 0 of `sequence`.
  std::vector<std::vector<YMD_LoadedVertex>> Pose(int sequence) const;
  // Every triangle of those meshes, as its three corners' positions.
  std::vector<std::array<aiVector3D, 3>> PosedTriangles(int sequence) const;

  template <typename T>
  const T& At(int32_t offset, size_t index = 0) const {
    if (offset < 0 || size_t(offset) + (index + 1) * sizeof(T) > image_.size())
      throw std::out_of_range("record outside the model image");
    return *reinterpret_cast<const T*>(image_.data() + offset + index * sizeof(T));
  }

 private:
  std::vector<uint8_t> image_;
};

struct Image {
  int width = 0, height = 0, channels = 0;
  std::vector<uint8_t> pixels;
};

// A PNG as stored (8 bits per channel), through libpng's simplified API.
Image ReadPngImage(const std::string& path);
void WritePngImage(const std::string& path, const Image& image);
// The first frame of a .ytx file, through ytxlib's reader.
Image ReadYtxImage(const std::string& path);

// The Assimp import the converter makes (same steps, so the same vertices
// in the same order).
const aiScene* ImportLikeYmdconv(Assimp::Importer& importer, const std::string& path);

// Every vertex of `mesh` skinned at `tick` of `animation` (the rest pose
// when null): node keys interpolated (positions and scales linearly,
// rotations by slerp), node transforms multiplied up to the root, then the
// sum of weight x (bone's global transform x offset matrix x vertex).
std::vector<aiVector3D> PoseReference(const aiScene& scene, const aiMesh& mesh,
                                      const aiAnimation* animation, double tick);

// The transform from `node`'s space to the scene's at `tick` of `animation`.
aiMatrix4x4 GlobalAt(const aiNode* node, const aiAnimation* animation, double tick);

std::vector<aiVector3D> Positions(const std::vector<YMD_LoadedVertex>& vertices);

// Largest distance between matching points; the sizes must agree.
double LargestDistance(const std::vector<aiVector3D>& a, const std::vector<aiVector3D>& b);

}  // namespace ymdconv_test
