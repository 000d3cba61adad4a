#include "texture_plan.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>

#include "image_io.h"
#include "tool_error.h"
#include "ytx_frame_limit.h"
#include "ytxlib.h"

namespace ymdconv {

std::string MaterialName(const aiMaterial& material, unsigned index) {
  aiString name;
  if (material.Get(AI_MATKEY_NAME, name) == AI_SUCCESS && name.length) return name.C_Str();
  return "material" + std::to_string(index);
}

namespace {

constexpr size_t kMaxNameLength = 63;  // a texture record's name field holds 64 bytes

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string BaseNameOf(const std::string& path) {
  std::string name = FileNameOf(path);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// `path` with its extension (if any) replaced by `extension`.
std::string WithExtension(const std::string& path, const char* extension) {
  const size_t slash = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
  const size_t dot = path.rfind('.');
  const size_t end = dot != std::string::npos && dot > slash ? dot : path.size();
  return path.substr(0, end) + extension;
}

std::string ExtensionList() {
  std::string list;
  for (const char* extension : kImageExtensions)
    list += (list.empty() ? "" : " ") + std::string(extension);
  return list;
}

const char* RoleOf(aiTextureType type) {
  if (type == aiTextureType_NORMALS) return "normal map";
  if (type == aiTextureType_SPECULAR) return "specular map";
  return "image";
}

bool IsFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The entry of `directory` named `name` in any case, "" when none; the
// exact name first, then the first match in name order, so a run is
// repeatable.
std::string EntryIgnoringCase(const std::string& directory, const std::string& name) {
  if (name == "." || name == "..") return name;
  std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(directory.empty() ? "/" : directory.c_str()),
                                              closedir);
  if (!listing) return "";
  std::string found;
  while (const dirent* entry = readdir(listing.get())) {
    if (strcasecmp(entry->d_name, name.c_str()) != 0) continue;
    if (entry->d_name == name) return name;
    if (found.empty() || entry->d_name < found) found = entry->d_name;
  }
  return found;
}

// The file `relative` names under `directory`, each of its parts matched in
// any case (content written on one system names "GL-16_C2.TGA" where another
// ships "gl-16_c2.tga"); "" when there is none.
std::string FindIgnoringCase(const std::string& directory, const std::string& relative) {
  std::string path = directory;
  size_t start = 0;
  while (start <= relative.size()) {
    const size_t slash = std::min(relative.find('/', start), relative.size());
    const std::string part = relative.substr(start, slash - start);
    start = slash + 1;
    if (part.empty()) continue;
    const std::string entry = EntryIgnoringCase(path, part);
    if (entry.empty()) return "";
    path += "/" + entry;
  }
  return IsFile(path) ? path : "";
}

// An image the model carries inside itself: compressed as a file would be
// (GLB, FBX), or as Assimp's raw BGRA texels.
PngImage DecodeEmbedded(const aiTexture& texture, const std::string& label) {
  const auto checkSize = [&](int width, int height) { CheckWritableFrame(label, width, height); };
  if (texture.mHeight == 0)
    return DecodeImage(reinterpret_cast<const uint8_t*>(texture.pcData), texture.mWidth, label,
                       checkSize);
  if (texture.mWidth > unsigned(kMaxImageSide) || texture.mHeight > unsigned(kMaxImageSide))
    ToolFail("%s: %u x %u pixels is too large", label.c_str(), texture.mWidth, texture.mHeight);
  checkSize(int(texture.mWidth), int(texture.mHeight));
  PngImage image;
  image.width = int(texture.mWidth);
  image.height = int(texture.mHeight);
  image.channels = 4;
  const size_t count = size_t(texture.mWidth) * texture.mHeight;
  image.pixels.reserve(count * 4);
  for (size_t i = 0; i < count; ++i) {
    const aiTexel& texel = texture.pcData[i];
    image.pixels.insert(image.pixels.end(), {texel.r, texel.g, texel.b, texel.a});
  }
  return image;
}

// The image a material names for `type`, as written in the file ("" when none).
std::string MaterialImage(const aiMaterial& material, aiTextureType type) {
  aiString path;
  if (material.GetTextureCount(type) == 0 || material.GetTexture(type, 0, &path) != AI_SUCCESS)
    return "";
  std::string image = path.C_Str();
  std::replace(image.begin(), image.end(), '\\', '/');
  return image;
}

class Planner {
 public:
  Planner(const SourceScene& source, const std::vector<unsigned>& materials,
          const ConvertOptions& options, ConversionNotes& notes)
      : source_(source),
        scene_(source.Scene()),
        materials_(materials),
        options_(options),
        notes_(notes) {}

  TexturePlan Run() {
    CheckAssignments();
    std::vector<bool> missing;
    std::vector<std::string> defaults = DefaultImages(&missing);
    std::vector<std::vector<std::string>> skins = options_.skins;
    const bool noneNamed = std::all_of(defaults.begin(), defaults.end(),
                                       [](const std::string& image) { return image.empty(); });
    if (noneNamed && !skins.empty()) {
      // The first family stands in for materials that name no image.
      std::copy(skins[0].begin(),
                std::min(skins[0].end(), skins[0].begin() + long(defaults.size())),
                defaults.begin());
      CheckFamilySize(skins[0]);
      skins.erase(skins.begin());
    }
    std::vector<int16_t> row;
    for (size_t column = 0; column < materials_.size(); ++column) {
      if (defaults[column].empty() && !missing[column] && options_.writeTextures) {
        const std::string name =
            MaterialName(*scene_.mMaterials[materials_[column]], materials_[column]);
        notes_.Add("material \"" + name +
                   "\" names no image; written without one (give one with --texture " + name +
                   "=IMAGE)");
      }
      row.push_back(RecordFor(defaults[column], column, true));
    }
    plan_.families.push_back(row);
    for (const std::vector<std::string>& family : skins) {
      CheckFamilySize(family);
      std::vector<int16_t> replaced = plan_.families[0];
      for (size_t column = 0; column < family.size(); ++column)
        replaced[column] = RecordFor(family[column], column, false);
      plan_.families.push_back(replaced);
    }
    return std::move(plan_);
  }

 private:
  void CheckAssignments() const {
    int bare = 0;
    for (const TextureAssignment& assignment : options_.textures) {
      if (assignment.material.empty()) {
        if (++bare > 1) ToolFail("--texture without MATERIAL= may be given once");
        continue;
      }
      bool found = false;
      for (unsigned m = 0; m < scene_.mNumMaterials && !found; ++m)
        found = MaterialName(*scene_.mMaterials[m], m) == assignment.material;
      if (!found)
        ToolFail("%s: --texture %s=%s: the model has no material \"%s\"", source_.Path().c_str(),
                 assignment.material.c_str(), assignment.image.c_str(),
                 assignment.material.c_str());
    }
  }

  // Per column: the image given for the material on the command line, else
  // its own diffuse image, else the bare --texture; "" when there is none.
  // `missing` marks the columns whose own image was noted as not found.
  std::vector<std::string> DefaultImages(std::vector<bool>* missing) {
    std::vector<std::string> images;
    for (unsigned material : materials_) {
      const std::string name = MaterialName(*scene_.mMaterials[material], material);
      std::string image, bare;
      for (const TextureAssignment& assignment : options_.textures) {
        if (assignment.material == name) image = assignment.image;
        if (assignment.material.empty()) bare = assignment.image;
      }
      const std::string instead = bare.empty() ? "written without it" : "using " + bare;
      bool notFound = false;
      if (image.empty()) image = OwnImage(material, aiTextureType_DIFFUSE, instead, &notFound);
      if (image.empty() && !notFound)
        image = OwnImage(material, aiTextureType_BASE_COLOR, instead, &notFound);
      images.push_back(image.empty() ? bare : image);
      missing->push_back(notFound);
    }
    return images;
  }

  // A material's own image for `type`: the image the model carries inside
  // itself where it names one, else looked for beside the model and under
  // --textures, by its path as written and by its file name alone, then by
  // the same names in any case, then by those names with the other image
  // extensions (content names skin.tga where skin.png is shipped). With
  // --no-textures nothing is looked for: the name as written is kept. ""
  // when the material names none, or, with a note ending in `instead` and
  // *notFound set, when the image is not found or cannot be read.
  std::string OwnImage(unsigned material, aiTextureType type, const std::string& instead,
                       bool* notFound = nullptr) {
    const std::string written = MaterialImage(*scene_.mMaterials[material], type);
    if (written.empty()) return written;
    const std::string materialName = MaterialName(*scene_.mMaterials[material], material);
    auto refuse = [&](const std::string& why) {
      notes_.Add("material \"" + materialName + "\": " + RoleOf(type) + " \"" + written + "\" " +
                 why + "; " + instead);
      if (notFound) *notFound = true;
      return std::string();
    };
    const int embedded = scene_.GetEmbeddedTextureAndIndex(written.c_str()).second;
    if (embedded >= 0) {
      const std::string key = "*" + std::to_string(embedded);
      if (!options_.writeTextures || Decoded(key)) return key;
      return refuse("inside the model cannot be read (" + failure_ + ")");
    }
    if (!options_.writeTextures) return written;
    std::vector<std::pair<std::string, std::string>> places;  // directory, name
    if (written[0] == '/') places.emplace_back("", written.substr(1));
    for (const std::string& directory : {DirectoryOf(source_.Path()), options_.textureDirectory}) {
      if (directory.empty()) continue;
      for (const std::string& name : {written, FileNameOf(written)})
        if (std::find(places.begin(), places.end(), std::make_pair(directory, name)) ==
            places.end())
          places.emplace_back(directory, name);
    }
    std::string found, how;
    for (const auto& [directory, name] : places)
      if (found.empty() && IsFile(directory + "/" + name)) found = directory + "/" + name;
    for (const auto& [directory, name] : places)
      if (found.empty() && !(found = FindIgnoringCase(directory, name)).empty())
        how = ", which is there in another case";
    for (const auto& [directory, name] : places) {
      for (const char* extension : kImageExtensions) {
        const std::string other = WithExtension(name, extension);
        if (!found.empty() || other == name) continue;
        found = IsFile(directory + "/" + other) ? directory + "/" + other
                                                : FindIgnoringCase(directory, other);
        if (!found.empty()) how = ", which is not there";
      }
    }
    if (found.empty()) {
      std::string searched;
      for (const auto& [directory, name] : places)
        searched += (searched.empty() ? "" : ", ") + directory + "/" + name;
      return refuse("not found as " + searched + " or with another extension (" + ExtensionList() +
                    ")");
    }
    if (!how.empty())
      notes_.Add("material \"" + materialName + "\" names \"" + written + "\"" + how + "; using " +
                 found);
    if (!Decoded(found)) return refuse("cannot be read (" + failure_ + ")");
    return found;
  }

  // Decodes `image` (a file, or "*N" for one inside the model) once; false,
  // with the reason in failure_, when it is no image this tool reads. An
  // image too large for a .ytx frame is refused outright, as the frame
  // limit is the format's, not the image's.
  bool Decoded(const std::string& image) {
    if (decoded_.count(image)) return true;
    bool tooLarge = false;
    const auto checkSize = [&](int width, int height) {
      tooLarge = true;
      CheckWritableFrame(image, width, height);
      tooLarge = false;
    };
    try {
      decoded_[image] = std::make_shared<const PngImage>(
          image[0] == '*' ? DecodeEmbedded(*scene_.mTextures[std::stoi(image.substr(1))],
                                           source_.Path() + " (image " + image + " inside)")
                          : ReadImage(image, checkSize));
      return true;
    } catch (const ToolError& error) {
      if (tooLarge) throw;
      failure_ = error.what();
      return false;
    }
  }

  void CheckFamilySize(const std::vector<std::string>& family) const {
    if (family.size() > materials_.size())
      ToolFail("--skin gives %zu images; the model has %zu material(s)", family.size(),
               materials_.size());
  }

  // The texture record for `image` in skin column `column`, made on first use.
  int16_t RecordFor(const std::string& image, size_t column, bool withMaps) {
    const unsigned material = materials_[column];
    const std::string materialName = MaterialName(*scene_.mMaterials[material], material);
    // One record per image and maps (per material when it has no image); a
    // skin takes the first record of its image, whatever its maps.
    const std::string source = image.empty() ? "\n" + materialName : image;
    const Maps maps = withMaps && !image.empty() ? MapsOf(material) : Maps{};
    for (size_t index = 0; index < records_.size(); ++index) {
      const Record& record = records_[index];
      if (record.source == source &&
          (!withMaps || (record.maps.normal == maps.normal && record.maps.gloss == maps.gloss)))
        return int16_t(index);
    }

    const std::string name =
        FreeName(image.empty() ? materialName : RecordName(image, materialName));
    plan_.names.push_back(name);
    records_.push_back({source, maps});
    if (!image.empty()) {
      const std::string stem = DirectoryOf(options_.output) + "/" + name;
      AddFile(image, stem + ".ytx", 0);
      if (!maps.normal.empty()) AddFile(maps.normal, stem + "_n.ytx", YTX_NORMALMAP);
      if (!maps.gloss.empty()) AddFile(maps.gloss, stem + "_g.ytx", 0);
    }
    return int16_t(plan_.names.size() - 1);
  }

  struct Maps {
    std::string normal, gloss;
  };
  struct Record {
    std::string source;  // its image, or "\n" and its material's name
    Maps maps;
  };

  Maps MapsOf(unsigned material) {
    return {OwnImage(material, aiTextureType_NORMALS, "written without it"),
            OwnImage(material, aiTextureType_SPECULAR, "written without it")};
  }

  // An image given on the command line is read here; one that cannot be
  // read refuses the conversion.
  void AddFile(const std::string& image, const std::string& output, int flags) {
    if (!options_.writeTextures) return;
    if (!Decoded(image)) throw ToolError(failure_);
    if (image[0] != '*') plan_.images.push_back(image);
    plan_.files.push_back({image, output, flags, decoded_[image]});
  }

  // A texture is named after its image's file name; one inside the model
  // after the name it was stored under, else after its material.
  std::string RecordName(const std::string& image, const std::string& materialName) const {
    if (image[0] != '*') return BaseNameOf(image);
    const aiTexture* texture = scene_.GetEmbeddedTexture(image.c_str());
    std::string stored = texture ? texture->mFilename.C_Str() : "";
    std::replace(stored.begin(), stored.end(), '\\', '/');
    const std::string name = BaseNameOf(stored).empty() ? materialName : BaseNameOf(stored);
    return name.substr(0, kMaxNameLength - 2);
  }

  // `wanted`, or the first of wanted_2, wanted_3, ... whose files (the
  // texture and the _n and _g maps the viewer looks for beside it) are none
  // of the files an earlier record may have, nor the model's own file.
  std::string FreeName(const std::string& wanted) const {
    if (wanted.size() > kMaxNameLength - 2)  // room for the _n and _g suffixes
      ToolFail("texture name \"%s\" is longer than %zu characters", wanted.c_str(),
               kMaxNameLength - 2);
    for (int number = 1;; ++number) {
      std::string name = wanted;
      if (number > 1) {
        const std::string suffix = "_" + std::to_string(number);
        name = wanted.substr(0, kMaxNameLength - 2 - suffix.size()) + suffix;
      }
      if (NameIsFree(name)) return name;
    }
  }

  bool NameIsFree(const std::string& name) const {
    static const char* const kMapSuffixes[] = {"", "_n", "_g"};
    const std::string model = FileNameOf(options_.output);
    for (const char* suffix : kMapSuffixes) {
      const std::string file = name + suffix;
      if (file + ".ytx" == model) return false;
      for (const std::string& taken : plan_.names)
        for (const char* takenSuffix : kMapSuffixes)
          if (file == taken + takenSuffix) return false;
    }
    return true;
  }

  const SourceScene& source_;
  const aiScene& scene_;
  const std::vector<unsigned>& materials_;
  const ConvertOptions& options_;
  ConversionNotes& notes_;
  TexturePlan plan_;
  std::vector<Record> records_;                                     // beside plan_.names
  std::map<std::string, std::shared_ptr<const PngImage>> decoded_;  // per image read
  std::string failure_;  // why the last image could not be read
};

}  // namespace

TexturePlan PlanTextures(const SourceScene& source, const std::vector<unsigned>& materials,
                         const ConvertOptions& options, ConversionNotes& notes) {
  return Planner(source, materials, options, notes).Run();
}

}  // namespace ymdconv
