#include "image_checks.h"

#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "offscreen_render.h"
#include "output_files.h"
#include "png_io.h"
#include "tool_error.h"

namespace {

// The text chunk a reference carries: which GL drew it.
const char kRendererKey[] = "GL renderer";

std::string RendererOf(const std::vector<std::pair<std::string, std::string>>& text) {
  for (const auto& entry : text)
    if (entry.first == kRendererKey) return entry.second;
  return "";
}

PngImage ReadRgb(const std::string& path) {
  PngImage image = ReadPng(path);
  FlattenToRgb(&image);
  return image;
}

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
  const std::string rendererA = RendererOf(a.text), rendererB = RendererOf(b.text);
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
  std::string drawnBy;  // the reference's renderer, when it says
  // PNG files made on the checking thread, while the next frame renders:
  // the render when the reference is to be written, the diff image when
  // the frame differs.
  std::vector<uint8_t> renderPng, diffPng;
  bool Differs() const { return missing || resized || !comparison.pass; }
};

bool FileExists(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) == 0) return true;
  if (errno != ENOENT) ToolFail("%s: %s", path.c_str(), strerror(errno));
  return false;
}

// Scratch space for one frame's check, reused frame after frame.
struct CheckBuffers {
  PngImage reference, diff;
  PngStoredImage storedReference, storedRender;
};

// Whether the reference file stores the render's pixels in the very bytes
// the render was just written in: the same renderer and PNG writer give
// that, and it spares decoding the reference.
bool StoredAlike(const std::string& reference, const std::string& writtenTo,
                 CheckBuffers* buffers) {
  return ReadPngStored(reference, &buffers->storedReference) &&
         ReadPngStored(writtenTo, &buffers->storedRender) &&
         buffers->storedReference.imageChunks == buffers->storedRender.imageChunks;
}

void CheckFrame(const PngImage& image, const std::string& writtenTo, const std::string& glRenderer,
                const ReferenceOptions& options, CheckBuffers* buffers, FrameCheck* check) {
  check->missing = !FileExists(check->reference);
  if (check->missing) {
    if (!options.update)
      ToolFail("%s: no such reference image (--update-reference writes it)",
               check->reference.c_str());
  } else if (StoredAlike(check->reference, writtenTo, buffers)) {
    check->drawnBy = RendererOf(buffers->storedReference.text);
    check->comparison = CompareImages(image.pixels.data(), image.pixels.data(), image.width,
                                      image.height, options.compare);
  } else {
    PngImage* reference = &buffers->reference;
    ReadPng(check->reference, reference);
    FlattenToRgb(reference);
    check->drawnBy = RendererOf(reference->text);
    check->resized = !SameSize(*reference, image);
    if (check->resized && !options.update)
      FailSizes(check->reference, *reference, "the render", image);
    if (!check->resized) {
      PngImage* diff = &buffers->diff;
      check->comparison =
          CompareImages(reference->pixels.data(), image.pixels.data(), image.width, image.height,
                        options.compare, options.diff.empty() ? nullptr : &diff->pixels);
      if (!check->comparison.pass && !options.diff.empty()) {
        diff->width = image.width;
        diff->height = image.height;
        diff->channels = 3;
        check->diffPng = EncodePng(*diff, options.diff, PngCompression::kFastest);
      }
    }
  }
  if (check->Differs() && options.update) {
    PngImage render = image;
    render.text = {{kRendererKey, glRenderer}};
    check->renderPng = EncodePng(render, check->reference, PngCompression::kFastest);
  }
}

// Checks frames on a second thread while the next one renders: reading a
// reference costs about as much as drawing and writing the frame.
class BackgroundChecks {
 public:
  struct Frame {
    size_t index = 0;
    PngImage image;
    std::string writtenTo;
  };
  using Check = std::function<void(const Frame& frame)>;
  explicit BackgroundChecks(Check check) : check_(std::move(check)) {}
  ~BackgroundChecks() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  BackgroundChecks(const BackgroundChecks&) = delete;
  BackgroundChecks& operator=(const BackgroundChecks&) = delete;

  // Queues a copy of the image, waiting while two are queued already;
  // rethrows what an earlier check threw.
  void Add(size_t index, const PngImage& image, const std::string& writtenTo) {
    // NOTE: started with the first frame, once the GL driver is loaded: a
    // thread made before the driver's libraries are opened leaves
    // LeakSanitizer a dynamic TLS record of the main thread it faults on
    // (signal 11 in its tracer at exit).
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < 2 || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    // A checked frame's buffer is reused: fresh ones cost page faults.
    Frame frame;
    if (!spare_.empty()) {
      frame.image = std::move(spare_.back());
      spare_.pop_back();
    }
    frame.index = index;
    frame.image.pixels.assign(image.pixels.begin(), image.pixels.end());
    frame.image.width = image.width;
    frame.image.height = image.height;
    frame.image.channels = image.channels;
    frame.writtenTo = writtenTo;
    queue_.push_back(std::move(frame));
    changed_.notify_all();
  }
  // Waits for every queued check; rethrows the first failure.
  void Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return (queue_.empty() && !busy_) || failure_; });
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
      if (stopping_) return;
      Frame frame = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      lock.unlock();
      std::exception_ptr failure;
      try {
        check_(frame);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      spare_.push_back(std::move(frame.image));
      busy_ = false;
      if (failure && !failure_) failure_ = failure;
      changed_.notify_all();
    }
  }

  Check check_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Frame> queue_;
  std::vector<PngImage> spare_;
  bool busy_ = false;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::thread thread_;  // started by the first Add
};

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
  {
    CheckBuffers buffers;
    BackgroundChecks background([&](const BackgroundChecks::Frame& frame) {
      CheckFrame(frame.image, frame.writtenTo, glRenderer, options, &buffers, &checks[frame.index]);
    });
    RenderModel(render, [&](size_t index, const PngImage& image, const std::string& drawnBy,
                            const std::string& writtenTo) {
      // The same for every frame; written once, before the first check
      // reads it, and never while one runs.
      if (glRenderer.empty()) glRenderer = drawnBy;
      background.Add(index, image, writtenTo);
      // Before RenderModel puts its images in place: a reference that
      // cannot be compared leaves nothing behind.
      if (index + 1 == checks.size()) background.Finish();
    });
  }

  // The written files: a diff image per compared frame that differs, and
  // with `update` each missing or differing reference.
  std::vector<std::string> names;
  std::vector<std::vector<uint8_t>*> files;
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
        files.push_back(&check.diffPng);
      }
    }
    if (options.update) {
      names.push_back(check.reference);
      files.push_back(&check.renderPng);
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
    WriteWholeFile(outputs.Temporary(i), names[i], files[i]->data(), files[i]->size());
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
