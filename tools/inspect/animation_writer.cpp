/*
 * Encodes RGB frames, fetched one at a time from the caller's drawing function, as an animated
 * WebP or GIF. WriteAnimation checks the timing and picks the encoder. A WebP takes one pass,
 * while a GIF needs a palette made from all frames before the first can be encoded, so WriteGif
 * goes over the frames twice, from memory or by drawing them again. GifWriter has to be driven in
 * order: Start, AddFrame with k rising from 0, then Finish.
 */
#include "animation_writer.h"

#include <gif_lib.h>
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "colour_palette.h"
#include "tool_error.h"
#include "webp_animation.h"

namespace {

// Frames of a GIF up to this many bytes are kept between the palette pass
// and the encoding pass instead of being drawn again.
constexpr size_t kKeptGifBytes = size_t(64) << 20;
// Indices 0 to 254 are colours, which leaves 255 free to mark unchanged pixels.
constexpr int kGifColours = 255;
constexpr int kGifTransparent = 255;
constexpr int kGifMinimumDelay = 2;  // hundredths of a second
// At this rate a frame lasts 100 s, or 10000 hundredths, which still fits the 16 bits of a GIF
// delay.
constexpr double kMinimumFps = 0.01;

// Start of frame k in units of 1 / unitsPerSecond seconds.
long long FrameStart(int k, double fps, double unitsPerSecond) {
  // Callers take a frame's duration as the difference of two rounded starts, so rounding errors do
  // not add up. At 30 fps in hundredths the starts are 0, 3, 7, 10 and the delays 3, 4, 3.
  return std::llround(double(k) * unitsPerSecond / fps);
}

size_t FrameBytes(const AnimationSettings& s) { return size_t(s.width) * size_t(s.height) * 3; }

// Asked by both WriteGif and AnimationDrawCount, so that the announced number of draws is the
// number made. A 640 x 480 frame takes 921600 bytes, so up to 72 of them are kept.
bool KeepsGifFrames(const AnimationSettings& s) {
  return FrameBytes(s) * size_t(s.frameCount) <= kKeptGifBytes;
}

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

File OpenOutput(const std::string& path, const std::string& shownAs) {
  File file(fopen(path.c_str(), "wb"));
  if (!file) ToolFail("%s: cannot be written", shownAs.c_str());
  return file;
}

void CloseOutput(File file, const std::string& shownAs) {
  // The error flag has to be read while the stream is still open, and fclose can fail by itself
  // when it flushes the last buffered bytes. release() keeps FileCloser from closing the stream a
  // second time.
  const bool failed = ferror(file.get()) != 0;
  if (fclose(file.release()) != 0 || failed) ToolFail("%s: write failure", shownAs.c_str());
}

void WriteWebp(const std::string& path, const std::string& shownAs, const AnimationSettings& s,
               const FrameDrawer& draw) {
  WebpAnimationWriter writer(s.width, s.height, s.quality, shownAs);
  for (int k = 0; k < s.frameCount; ++k) {
    draw(k, writer.NextFrame());
    writer.AddFrame(int(FrameStart(k + 1, s.fps, 1000) - FrameStart(k, s.fps, 1000)));
  }
  const std::vector<uint8_t> bytes = writer.Finish();
  File file = OpenOutput(path, shownAs);
  fwrite(bytes.data(), 1, bytes.size(), file.get());
  CloseOutput(std::move(file), shownAs);
}

class GifWriter {
 public:
  GifWriter(const std::string& path, const std::string& shownAs, const AnimationSettings& s)
      : shownAs_(shownAs), s_(s), file_(OpenOutput(path, shownAs)) {
    int error = 0;
    // The stream travels as the library's user data, where Write finds it again.
    gif_ = EGifOpen(file_.get(), &GifWriter::Write, &error);
    if (!gif_) Fail(error);
  }
  // Closes the handle when an exception has skipped Finish. file_ is destroyed after this body, so
  // the stream is still open if the library writes to it here.
  ~GifWriter() {
    if (gif_) EGifCloseFile(gif_, nullptr);
  }

  void Start(const std::vector<std::array<uint8_t, 3>>& palette) {
    // A short palette is padded with its last colour, never with one that
    // no pixel was mapped to.
    GifColorType colours[256] = {};
    // The palette must not be empty. One of 3 colours fills entries 3 to 255 with entry 2.
    for (size_t i = 0; i < 256; ++i) {
      const std::array<uint8_t, 3>& c = palette[std::min(i, palette.size() - 1)];
      colours[i] = GifColorType{c[0], c[1], c[2]};
    }
    // GIF colour tables come in powers of two, hence 256 entries for at most 255 colours.
    ColorMapObject* map = GifMakeMapObject(256, colours);
    if (!map) ToolFail("%s: out of memory", shownAs_.c_str());
    // Selects GIF89a, the version that has the delay, transparency and looping extensions written
    // below.
    EGifSetGifVersion(gif_, true);
    // The status is kept until the map is freed, because Check may throw and the map would leak.
    const int screen = EGifPutScreenDesc(gif_, s_.width, s_.height, 8, 0, map);
    GifFreeMapObject(map);
    Check(screen);
    // The application extension that makes viewers loop forever.
    static const unsigned char kLoop[3] = {1, 0, 0};
    Check(EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE));
    Check(EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0"));
    Check(EGifPutExtensionBlock(gif_, 3, kLoop));
    Check(EGifPutExtensionTrailer(gif_));
    previous_.assign(size_t(s_.width) * size_t(s_.height), 0);
    rows_.resize(previous_.size());
  }

  // Frame k as palette indices: the first whole, the others as the box of
  // what changed, unchanged pixels inside it transparent.
  void AddFrame(int k, const std::vector<uint8_t>& indices) {
    const int w = s_.width;
    int left = 0, top = 0, right = w, bottom = s_.height;
    if (k > 0) {
      // The box starts inside out so that the first changed pixel sets all four sides; right and
      // bottom are exclusive. A single change at (5, 7) gives left 5, right 6, top 7, bottom 8.
      left = w, top = s_.height, right = 0, bottom = 0;
      for (int y = 0; y < s_.height; ++y)
        for (int x = 0; x < w; ++x)
          if (indices[size_t(y) * w + x] != previous_[size_t(y) * w + x]) {
            left = std::min(left, x), right = std::max(right, x + 1);
            top = std::min(top, y), bottom = std::max(bottom, y + 1);
          }
      // The frame still has to be stored for its delay, so it becomes one pixel, which comes out
      // transparent below.
      if (left >= right) left = top = 0, right = bottom = 1;  // nothing changed
    }
    const int delay = int(FrameStart(k + 1, s_.fps, 100) - FrameStart(k, s_.fps, 100));
    // Leaving the earlier image in place is what lets a later frame store only a box and show the
    // old pixels through its transparent ones.
    GraphicsControlBlock control = {DISPOSE_DO_NOT, false, std::max(delay, kGifMinimumDelay),
                                    k > 0 ? kGifTransparent : NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    Check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension));
    const int width = right - left;
    Check(EGifPutImageDesc(gif_, left, top, width, bottom - top, false, nullptr));
    for (int y = top; y < bottom; ++y) {
      const uint8_t* now = &indices[size_t(y) * w + left];
      uint8_t* before = &previous_[size_t(y) * w + left];
      GifPixelType* row = rows_.data();
      for (int x = 0; x < width; ++x) {
        // The old index must be compared before the next line overwrites it. Mapped indices stay
        // below 255, so no colour is mistaken for the transparent index.
        row[x] = k > 0 && now[x] == before[x] ? kGifTransparent : now[x];
        before[x] = now[x];
      }
      Check(EGifPutLine(gif_, row, width));
    }
  }

  void Finish() {
    int error = 0;
    const int closed = EGifCloseFile(gif_, &error);
    // Cleared before Fail can throw, so that the destructor does not close the same handle again.
    // The stream is closed last because closing the GIF still writes to it.
    gif_ = nullptr;
    if (closed != GIF_OK) Fail(error);
    CloseOutput(std::move(file_), shownAs_);
  }

 private:
  static int Write(GifFileType* gif, const GifByteType* bytes, int count) {
    return int(fwrite(bytes, 1, size_t(count), static_cast<FILE*>(gif->UserData)));
  }
  void Check(int status) {
    if (status != GIF_OK) Fail(gif_->Error);
  }
  [[noreturn]] void Fail(int error) {
    ToolFail("%s: cannot be written as GIF: %s", shownAs_.c_str(), GifErrorString(error));
  }

  std::string shownAs_;
  AnimationSettings s_;
  File file_;
  GifFileType* gif_ = nullptr;
  // Palette indices of the last frame added, at full size; AddFrame compares with them and updates
  // them row by row.
  std::vector<uint8_t> previous_;
  std::vector<GifPixelType> rows_;
};

void WriteGif(const std::string& path, const std::string& shownAs, const AnimationSettings& s,
              const FrameDrawer& draw) {
  const size_t bytes = FrameBytes(s), pixels = bytes / 3;
  const bool keep = KeepsGifFrames(s);
  // Either kept holds all the frames or rgb holds the one in hand; the other stays empty.
  std::vector<uint8_t> kept(keep ? bytes * size_t(s.frameCount) : 0);
  std::vector<uint8_t> rgb(keep ? 0 : bytes);
  ColourHistogram histogram;
  for (int k = 0; k < s.frameCount; ++k) {
    uint8_t* frame = keep ? &kept[bytes * size_t(k)] : rgb.data();
    draw(k, frame);
    histogram.Add(frame, pixels);
  }
  PaletteMapper mapper(histogram.MakePalette(kGifColours));

  GifWriter writer(path, shownAs, s);
  writer.Start(mapper.palette());
  std::vector<uint8_t> indices(pixels);
  for (int k = 0; k < s.frameCount; ++k) {
    const uint8_t* frame = &kept[bytes * size_t(k)];
    // The drawer must give the same pixels as in the first pass, since the palette was made from
    // those.
    if (!keep) {
      draw(k, rgb.data());
      frame = rgb.data();
    }
    mapper.Map(frame, pixels, indices.data());
    writer.AddFrame(k, indices);
  }
  writer.Finish();
}

}  // namespace

bool AnimationFormatOf(const std::string& name, AnimationFormat* format) {
  const auto endsWith = [&](const char* extension) {
    const size_t n = strlen(extension);
    // Something other than a slash must stand before the extension: "out/a.GIF" matches, while
    // ".gif" and "out/.gif" do not.
    return name.size() > n && name[name.size() - n - 1] != '/' &&
           strcasecmp(name.c_str() + name.size() - n, extension) == 0;
  };
  if (endsWith(".webp")) return *format = AnimationFormat::kWebp, true;
  if (endsWith(".gif")) return *format = AnimationFormat::kGif, true;
  return false;
}

int AnimationDrawCount(const AnimationSettings& settings) {
  const bool twice = settings.format == AnimationFormat::kGif && !KeepsGifFrames(settings);
  return settings.frameCount * (twice ? 2 : 1);
}

void WriteAnimation(const std::string& path, const std::string& shownAs,
                    const AnimationSettings& settings, const FrameDrawer& draw) {
  // WebP times are milliseconds in an int; a GIF delay is at most 655.35 s.
  if (!(settings.fps >= kMinimumFps) ||
      double(settings.frameCount) * 1000 / settings.fps > double(INT_MAX))
    ToolFail("%s: %d frames at %g a second are beyond what an animation can hold", shownAs.c_str(),
             settings.frameCount, settings.fps);
  if (settings.format == AnimationFormat::kWebp)
    WriteWebp(path, shownAs, settings, draw);
  else
    WriteGif(path, shownAs, settings, draw);
}
