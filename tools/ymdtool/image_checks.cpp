#include "image_checks.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "offscreen_render.h"
#include "output_files.h"
#include "png_io.h"
#include "tool_error.h"

namespace {

// The text chunk a reference carries: which GL drew it.
const char kRendererKey[] = "GL renderer";

std::string RendererOf(const PngImage& image) {
  for (const auto& entry : image.text)
    if (entry.first == kRendererKey) return entry.second;
  return "";
}

PngImage ReadRgb(const std::string& path) { return FlattenToRgb(ReadPng(path)); }

bool SameSize(const PngImage& a, const PngImage& b) {
  return a.width == b.width && a.height == b.height;
}

[[noreturn]] void FailSizes(const std::string& a, const PngImage& imageA, const std::string& b,
                            const PngImage& imageB) {
  ToolFail("cannot compare images of different sizes: %s is %dx%d, %s is %dx%d", a.c_str(),
           imageA.width, imageA.height, b.c_str(), imageB.width, imageB.height);
}

// Renders from another GL give slightly different edges: worth saying when
// a comparison crosses them.
void NoteRenderers(const std::string& name, const std::string& drawnBy, const std::string& other,
                   const std::string& now) {
  if (!drawnBy.empty() && !now.empty() && drawnBy != now)
    fprintf(stderr, "ymdtool: note: %s was drawn by \"%s\", %s by \"%s\"\n", name.c_str(),
            drawnBy.c_str(), other.c_str(), now.c_str());
}

PngImage RgbImage(int width, int height, std::vector<uint8_t> pixels) {
  PngImage image;
  image.width = width;
  image.height = height;
  image.channels = 3;
  image.pixels = std::move(pixels);
  return image;
}

void PrintOrFail(const std::string& text) {
  fputs(text.c_str(), stdout);
  if (fflush(stdout) != 0) ToolFail("standard output: write failure");
}

}  // namespace

int RunCompare(const CompareOptions& options) {
  OutputFiles outputs;
  if (!options.diff.empty())
    outputs.Prepare({options.diff}, IdentifyInputs({options.reference, options.candidate}));
  const PngImage a = ReadRgb(options.reference);
  const PngImage b = ReadRgb(options.candidate);
  if (!SameSize(a, b)) FailSizes(options.reference, a, options.candidate, b);

  std::vector<uint8_t> diff;
  const ImageComparison comparison =
      CompareImages(a.pixels.data(), b.pixels.data(), a.width, a.height, options.compare,
                    options.diff.empty() ? nullptr : &diff);
  const std::string rendererA = RendererOf(a), rendererB = RendererOf(b);
  if (options.json) {
    InfoValue document = InfoValue::Object();
    document.Set("reference", InfoValue::String(options.reference));
    document.Set("candidate", InfoValue::String(options.candidate));
    const InfoValue figures = DescribeComparison(comparison);
    for (const auto& member : figures.members()) document.Set(member.first, member.second);
    InfoValue renderers = InfoValue::Object();
    renderers.Set("reference", rendererA.empty() ? InfoValue() : InfoValue::String(rendererA));
    renderers.Set("candidate", rendererB.empty() ? InfoValue() : InfoValue::String(rendererB));
    document.Set("renderers", renderers);
    document.Set("diff", options.diff.empty() ? InfoValue() : InfoValue::String(options.diff));
    PrintOrFail(FormatJson(document));
  } else {
    PrintOrFail(FormatComparisonLine(comparison) + "\n");
  }
  NoteRenderers(options.reference, rendererA, options.candidate, rendererB);
  if (!options.diff.empty()) {
    WritePng(outputs.Temporary(0), RgbImage(a.width, a.height, std::move(diff)), options.diff);
    outputs.Commit();
  }
  return comparison.pass ? 0 : kExitDiffers;
}

namespace {

// What became of one frame against its reference.
struct FrameCheck {
  std::string reference;
  bool missing = false;
  bool resized = false;  // the reference has another size
  ImageComparison comparison;
  std::string drawnBy;        // the reference's renderer, when it says
  PngImage render;            // kept only when the reference is to be written
  std::vector<uint8_t> diff;  // kept only when the frame differs
  bool Differs() const { return missing || resized || !comparison.pass; }
};

bool FileExists(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) == 0) return true;
  if (errno != ENOENT) ToolFail("%s: %s", path.c_str(), strerror(errno));
  return false;
}

void CheckFrame(const PngImage& image, const std::string& glRenderer,
                const ReferenceOptions& options, FrameCheck* check) {
  check->missing = !FileExists(check->reference);
  if (check->missing) {
    if (!options.update)
      ToolFail("%s: no such reference image (--update-reference writes it)",
               check->reference.c_str());
  } else {
    const PngImage reference = ReadRgb(check->reference);
    check->drawnBy = RendererOf(reference);
    check->resized = !SameSize(reference, image);
    if (check->resized && !options.update)
      FailSizes(check->reference, reference, "the render", image);
    if (!check->resized)
      check->comparison =
          CompareImages(reference.pixels.data(), image.pixels.data(), image.width, image.height,
                        options.compare, options.diff.empty() ? nullptr : &check->diff);
  }
  if (!check->Differs()) {
    check->diff.clear();
    check->diff.shrink_to_fit();
  } else if (options.update) {
    check->render = image;
    check->render.text = {{kRendererKey, glRenderer}};
  }
}

std::string SeriesOrSingle(const std::string& name, bool series, int index, int count) {
  return series ? SeriesName(name, index, count) : name;
}

}  // namespace

int RenderWithReference(const RenderOptions& render, const ReferenceOptions& options) {
  const int count = render.hasSeries ? render.series.Count() : 1;
  std::vector<FrameCheck> checks(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    checks[i].reference = SeriesOrSingle(options.reference, render.hasSeries, i, count);
  std::string glRenderer;
  RenderModel(render, [&](size_t index, const PngImage& image, const std::string& drawnBy) {
    glRenderer = drawnBy;
    CheckFrame(image, drawnBy, options, &checks[index]);
  });

  // The written files: a diff image per compared frame that differs, and
  // with `update` each missing or differing reference.
  std::vector<std::string> names;
  std::vector<PngImage> images;
  std::string report;
  int differing = 0;
  bool noted = false;
  for (int i = 0; i < count; ++i) {
    FrameCheck& check = checks[size_t(i)];
    if (!noted && !check.drawnBy.empty() && check.drawnBy != glRenderer) {
      NoteRenderers(check.reference, check.drawnBy, "this render", glRenderer);
      noted = true;
    }
    if (!check.Differs()) {
      if (count == 1)
        report += check.reference + ": " + FormatComparisonLine(check.comparison) + "\n";
      continue;
    }
    ++differing;
    std::string name = check.reference;
    if (render.hasSeries) {
      char frame[48];
      snprintf(frame, sizeof frame, " (frame %g)", double(render.series.Frame(i)));
      name += frame;
    }
    if (check.missing) {
      report += name + ": missing\n";
    } else if (check.resized) {
      report += name + ": another size\n";
    } else {
      report += name + ": " + FormatComparisonLine(check.comparison) + "\n";
      if (!options.diff.empty()) {
        names.push_back(SeriesOrSingle(options.diff, render.hasSeries, i, count));
        images.push_back(RgbImage(render.width, render.height, std::move(check.diff)));
      }
    }
    if (options.update) {
      names.push_back(check.reference);
      images.push_back(std::move(check.render));
    }
  }
  if (count > 1) {
    char summary[128];
    snprintf(summary, sizeof summary, "reference: %d of %d frames differ\n", differing, count);
    report += summary;
  }
  std::vector<std::string> inputs = {render.model};
  for (int i = 0; i < count; ++i)
    inputs.push_back(SeriesOrSingle(render.output, render.hasSeries, i, count));
  OutputFiles outputs;
  outputs.Prepare(names, IdentifyInputs(inputs));
  for (size_t i = 0; i < names.size(); ++i)
    WritePng(outputs.Temporary(i), images[i], names[i], PngCompression::kFastest);
  outputs.Commit();
  PrintOrFail(report);
  if (options.update) {
    std::string written;
    for (const FrameCheck& check : checks)
      if (check.Differs())
        written +=
            "wrote " + check.reference + (check.missing ? " (was missing)\n" : " (changed)\n");
    PrintOrFail(written);
    return 0;
  }
  return differing ? kExitDiffers : 0;
}
