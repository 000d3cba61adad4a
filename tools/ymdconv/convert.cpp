#include "convert.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "animation_encoding.h"
#include "mesh_streams.h"
#include "pending_outputs.h"
#include "png_io.h"
#include "skeleton.h"
#include "source_scene.h"
#include "texture_plan.h"
#include "tool_error.h"
#include "yexception.h"
#include "ymd_builder.h"
#include "ytxlib.h"

namespace ymdconv {

namespace {

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// Outputs must never replace an input: compared by device and inode, so
// another spelling of the same file is caught too.
void RefuseOverwritingInputs(const std::vector<std::string>& outputs,
                             const std::vector<std::string>& inputs) {
  for (const std::string& output : outputs) {
    struct stat out;
    if (stat(output.c_str(), &out) != 0) continue;
    for (const std::string& input : inputs) {
      struct stat in;
      if (stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
        ToolFail("%s: is also an input (%s); refusing to overwrite it", output.c_str(),
                 input.c_str());
    }
  }
}

void WriteBytes(const std::string& path, const std::string& shownPath,
                const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) ToolFail("%s: %s", shownPath.c_str(), strerror(errno));
  const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
  if (std::fclose(file) != 0 || written != bytes.size())
    ToolFail("%s: write failure", shownPath.c_str());
}

void WriteTexture(const TextureFile& file, const std::string& temporary) {
  const PngImage image = ReadPng(file.image);
  int flags = file.flags;
  if (image.channels == 2 || image.channels == 4) flags |= YTX_EIGHTBITALPHA;
  try {
    YTX_BeginWrite(temporary.c_str(), flags, image.width, image.height, image.channels, 0);
    YTX_WriteFrame(image.pixels.data());
    YTX_EndWrite();
  } catch (const YException& error) {
    ToolFail("%s: %s", file.output.c_str(), error.message);
  }
}

}  // namespace

ConversionSummary Convert(const ConvertOptions& options) {
  ConversionNotes notes;
  const SourceScene source(options.input, notes);
  const Skeleton skeleton(source, options, notes);
  const std::vector<SequencePlan> plans = PlanSequences(source, options, notes);
  EncodedAnimation animation = EncodeAnimation(source, skeleton, plans, notes);
  ConvertedMeshes meshes = ConvertMeshes(source, skeleton, notes);
  const TexturePlan textures = PlanTextures(source, meshes.materials, options);

  ymdbuild::Model model;
  model.name = options.name.empty() ? BaseNameOf(options.input) : options.name;
  model.bones = std::move(animation.bones);
  model.sequences = std::move(animation.sequences);
  model.textures = textures.names;
  model.skinFamilies = textures.families;
  model.bodyParts.resize(1);
  model.bodyParts[0].name = model.name;
  model.bodyParts[0].models.resize(1);
  model.bodyParts[0].models[0].submodel = std::move(meshes.submodel);

  std::vector<uint8_t> image;
  try {
    image = ymdbuild::Build(model);
  } catch (const std::invalid_argument& error) {
    ToolFail("%s: %s", options.input.c_str(), error.what());
  }

  std::vector<std::string> outputs{options.output};
  for (const TextureFile& file : textures.files) outputs.push_back(file.output);
  std::vector<std::string> inputs{options.input};
  inputs.insert(inputs.end(), textures.images.begin(), textures.images.end());
  RefuseOverwritingInputs(outputs, inputs);

  PendingOutputs pending;
  WriteBytes(pending.Add(options.output), options.output, image);
  for (const TextureFile& file : textures.files) WriteTexture(file, pending.Add(file.output));
  pending.Commit();

  ConversionSummary summary;
  summary.bones = int(model.bones.size());
  summary.sequences = int(model.sequences.size());
  for (const ymdbuild::Mesh& mesh : model.bodyParts[0].models[0].submodel.meshes)
    summary.vertices += int(mesh.vertices.size());
  summary.textures = int(textures.files.size());
  summary.largestPositionError = animation.largestPositionError;
  summary.largestAngleError = animation.largestAngleError;
  summary.notes = notes.All();
  return summary;
}

}  // namespace ymdconv
