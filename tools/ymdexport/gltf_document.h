// A glTF 2 document under construction: the JSON tree and the one binary
// buffer that its accessors and (in a .glb) its images point into, written
// out either as one .glb or as the .gltf text with its .bin and PNG files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace ymdexport {

using Json = nlohmann::json;

enum ComponentType : int {
  kUnsignedByte = 5121,
  kUnsignedShort = 5123,
  kUnsignedInt = 5125,
  kFloat = 5126,
};

enum ViewTarget : int { kNoTarget = 0, kArrayBuffer = 34962, kElementArrayBuffer = 34963 };

// One file the export writes: its name and its whole contents.
struct OutputFile {
  std::string path;
  std::vector<uint8_t> bytes;
};

class GltfDocument {
 public:
  // `embedded`: images go into the binary buffer (.glb) instead of files.
  explicit GltfDocument(bool embedded);

  Json& Root() { return root_; }

  // Appends a new element to the root array `name` and returns its index.
  int Append(const char* name, Json element);

  // A buffer view of `size` bytes copied from `data`, 4-byte aligned.
  int AddView(const void* data, size_t size, ViewTarget target);
  // `count` elements of `type` ("SCALAR", "VEC3", ...) with `components`
  // floats each; min and max are written when `bounds`, as glTF asks of
  // positions and animation inputs.
  int AddFloats(const std::vector<float>& values, const char* type, int components,
                ViewTarget target, bool bounds);
  int AddUnsigned(const void* data, size_t count, ComponentType componentType, const char* type,
                  int components, ViewTarget target);
  // A PNG image named `name`; its file (for a .gltf) is `fileName` beside
  // the document.
  int AddImage(std::vector<uint8_t> png, const std::string& name, const std::string& fileName);

  // The files of the document: OUT.glb alone, or OUT.gltf with OUT.bin and
  // the images. `output` ends in .glb or .gltf.
  std::vector<OutputFile> Files(const std::string& output);

 private:
  bool embedded_;
  Json root_;
  std::vector<uint8_t> binary_;
  std::vector<OutputFile> images_;  // files beside a .gltf
};

// The last component of `path`.
std::string BaseName(const std::string& path);

}  // namespace ymdexport
