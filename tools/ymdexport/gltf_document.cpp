/*
 * Collects a glTF 2 document in memory and turns it into file contents, without touching the disk.
 * Append grows the arrays of the JSON tree; the Add methods copy data through AddView into one
 * shared byte buffer and return the index by which later elements refer to the new one. Files must
 * come last, since it completes the tree with the buffer's final size before laying out either one
 * .glb or a .gltf with its companions.
 */
#include "gltf_document.h"

#include <cctype>
#include <cstring>
#include <limits>

namespace ymdexport {

namespace {

// Each value spells its text because PutWord writes the lowest byte first: 0x46546C67 goes out as
// 67 6C 54 46, which is g, l, T, F.
constexpr uint32_t kGlbMagic = 0x46546C67;   // "glTF"
constexpr uint32_t kJsonChunk = 0x4E4F534A;  // "JSON"
constexpr uint32_t kBinChunk = 0x004E4942;   // "BIN\0"

void PutWord(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// A relative URI for a file name: unreserved characters kept, the rest
// percent-encoded.
std::string UriOf(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri;
  // Read as unsigned so that bytes above 127 stay valid for isalnum and as table indexes. A space,
  // 0x20, becomes %20.
  for (unsigned char c : name) {
    if (isalnum(c) || strchr("-._~", c)) {
      uri += char(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

}  // namespace

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

GltfDocument::GltfDocument(bool embedded) : embedded_(embedded), root_(Json::object()) {
  root_["asset"] = {{"version", "2.0"}, {"generator", "Yorvane ymdexport"}};
}

// The array is made with its first element, so an unused name leaves no empty array behind, which
// glTF forbids.
int GltfDocument::Append(const char* name, Json element) {
  Json& array = root_[name];
  if (!array.is_array()) array = Json::array();
  array.push_back(std::move(element));
  return int(array.size()) - 1;
}

// Padding goes in before the offset is read: with 6 bytes in the buffer, two zeros follow and the
// view starts at byte 8. `data` must not point into binary_, which may move as it grows.
int GltfDocument::AddView(const void* data, size_t size, ViewTarget target) {
  while (binary_.size() % 4) binary_.push_back(0);
  Json view = {{"buffer", 0}, {"byteOffset", binary_.size()}, {"byteLength", size}};
  if (target != kNoTarget) view["target"] = int(target);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  binary_.insert(binary_.end(), bytes, bytes + size);
  return Append("bufferViews", std::move(view));
}

int GltfDocument::AddFloats(const std::vector<float>& values, const char* type, int components,
                            ViewTarget target, bool bounds) {
  const size_t count = values.size() / size_t(components);
  const int view = AddView(values.data(), values.size() * sizeof(float), target);
  Json accessor = {
      {"bufferView", view}, {"componentType", int(kFloat)}, {"count", count}, {"type", type}};
  if (bounds) {
    // Seeded with the opposite extremes so that the first value replaces both; lowest() is needed
    // because min() is the smallest positive float.
    std::vector<float> low(size_t(components), std::numeric_limits<float>::max());
    std::vector<float> high(size_t(components), std::numeric_limits<float>::lowest());
    for (size_t i = 0; i < values.size(); ++i) {
      float& l = low[i % size_t(components)];
      float& h = high[i % size_t(components)];
      if (values[i] < l) l = values[i];
      if (values[i] > h) h = values[i];
    }
    // Stored as the floats themselves, so that they read back exactly.
    accessor["min"] = Json::array();
    accessor["max"] = Json::array();
    for (int c = 0; c < components; ++c) {
      accessor["min"].push_back(double(low[size_t(c)]));
      accessor["max"].push_back(double(high[size_t(c)]));
    }
  }
  return Append("accessors", std::move(accessor));
}

int GltfDocument::AddUnsigned(const void* data, size_t count, ComponentType componentType,
                              const char* type, int components, ViewTarget target) {
  // `count` is in elements, not numbers: 10 VEC4 elements of bytes take 10 * 1 * 4 = 40 bytes.
  const size_t size = componentType == kUnsignedByte ? 1 : componentType == kUnsignedShort ? 2 : 4;
  const int view = AddView(data, count * size * size_t(components), target);
  return Append("accessors", {{"bufferView", view},
                              {"componentType", int(componentType)},
                              {"count", count},
                              {"type", type}});
}

int GltfDocument::AddImage(std::vector<uint8_t> png, const std::string& name,
                           const std::string& fileName) {
  Json image = {{"name", name}, {"mimeType", "image/png"}};
  if (embedded_) {
    // glTF wants mimeType beside a bufferView, and either a bufferView or a uri, not both. The uri
    // drops the directory because it is relative to the document, while images_ keeps the full
    // path for writing.
    image["bufferView"] = AddView(png.data(), png.size(), kNoTarget);
  } else {
    image.erase("mimeType");
    image["uri"] = UriOf(BaseName(fileName));
    images_.push_back({fileName, std::move(png)});
  }
  return Append("images", std::move(image));
}

// Call it once: the images are moved out at the end, so a second call on a .gltf document would
// return none.
std::vector<OutputFile> GltfDocument::Files(const std::string& output) {
  std::vector<OutputFile> files;
  if (embedded_) {
    if (!binary_.empty()) root_["buffers"] = Json::array({{{"byteLength", binary_.size()}}});
    // Names come from the model and may hold any bytes; `replace` substitutes invalid UTF-8 where
    // dump would otherwise throw.
    std::string json = root_.dump(-1, ' ', false, Json::error_handler_t::replace);
    while (json.size() % 4) json += ' ';
    std::vector<uint8_t> bin = binary_;
    while (bin.size() % 4) bin.push_back(0);
    std::vector<uint8_t> glb;
    // File header, then chunk headers and padded chunks: 100 bytes of JSON and 40 of data give 12
    // + 8 + 100 + 8 + 40 = 168.
    const size_t total = 12 + 8 + json.size() + (bin.empty() ? 0 : 8 + bin.size());
    PutWord(glb, kGlbMagic);
    PutWord(glb, 2);
    PutWord(glb, uint32_t(total));
    PutWord(glb, uint32_t(json.size()));
    PutWord(glb, kJsonChunk);
    glb.insert(glb.end(), json.begin(), json.end());
    if (!bin.empty()) {
      PutWord(glb, uint32_t(bin.size()));
      PutWord(glb, kBinChunk);
      glb.insert(glb.end(), bin.begin(), bin.end());
    }
    files.push_back({output, std::move(glb)});
    return files;
  }
  // Relies on `output` ending in .gltf: "out/a.gltf" gives "out/a.bin", referred to as "a.bin".
  const std::string stem = output.substr(0, output.size() - strlen(".gltf"));
  const std::string binName = stem + ".bin";
  if (!binary_.empty())
    root_["buffers"] =
        Json::array({{{"byteLength", binary_.size()}, {"uri", UriOf(BaseName(binName))}}});
  const std::string json = root_.dump(1, ' ', false, Json::error_handler_t::replace);
  files.push_back({output, std::vector<uint8_t>(json.begin(), json.end())});
  if (!binary_.empty()) files.push_back({binName, binary_});
  for (OutputFile& image : images_) files.push_back(std::move(image));
  images_.clear();
  return files;
}

}  // namespace ymdexport
