#include "webp_animation.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "tool_error.h"

namespace {

// A frame's duration is 24 bits of milliseconds in the file.
constexpr int kMaxDurationMs = (1 << 24) - 1;

struct Job {
  size_t index;
  int width, height;
  std::vector<uint32_t> argb;
};

const char* EncodingError(WebPEncodingError error) {
  switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
      return "a partition is too large";
    case VP8_ENC_ERROR_BAD_DIMENSION:
      return "bad dimensions";
    default:
      return "the encoder failed";
  }
}

}  // namespace

// The frame as the file places it; its bytes are the pool's.
struct WebpAnimationWriter::Shown {
  int x, y, durationMs;
  bool blend;
};

// Encodes jobs on one thread per core. Jobs wait in a short queue, so that
// drawing never runs far ahead of encoding (memory stays a few frames).
struct WebpAnimationWriter::Pool {
  explicit Pool(const WebPConfig& encoding) : config(encoding) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    limit = 2 * size_t(cores);
    for (unsigned i = 0; i < cores; ++i) threads.emplace_back([this] { Run(); });
  }
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      queue.clear();  // left early: what waits is not wanted
      stopping = true;
    }
    changed.notify_all();
    for (std::thread& thread : threads) thread.join();
  }

  // False once an encoding has failed.
  bool Submit(Job job) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return queue.size() < limit || failed; });
    if (failed) return false;
    if (encoded.size() <= job.index) encoded.resize(job.index + 1);
    queue.push_back(std::move(job));
    changed.notify_all();
    return true;
  }

  // Waits for every job; false if one failed.
  bool Drain() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return (queue.empty() && busy == 0) || failed; });
    return !failed;
  }

  void Run() {
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return stopping || !queue.empty(); });
      if (queue.empty()) return;
      Job job = std::move(queue.front());
      queue.pop_front();
      ++busy;
      changed.notify_all();
      lock.unlock();
      WebPEncodingError error = VP8_ENC_OK;
      std::vector<uint8_t> bytes = Encode(&job, &error);
      lock.lock();
      --busy;
      if (error != VP8_ENC_OK && !failed) {
        failed = true;
        failedIndex = job.index;
        failure = error;
      }
      encoded[job.index] = std::move(bytes);
      changed.notify_all();
    }
  }

  std::vector<uint8_t> Encode(Job* job, WebPEncodingError* error) const {
    WebPPicture picture;
    WebPMemoryWriter writer;
    if (!WebPPictureInit(&picture)) {
      *error = VP8_ENC_ERROR_OUT_OF_MEMORY;
      return {};
    }
    WebPMemoryWriterInit(&writer);
    picture.use_argb = 1;
    picture.width = job->width;
    picture.height = job->height;
    picture.argb = job->argb.data();
    picture.argb_stride = job->width;
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    const bool ok = WebPEncode(&config, &picture) != 0;
    *error = ok ? VP8_ENC_OK : picture.error_code;
    WebPPictureFree(&picture);
    std::vector<uint8_t> bytes(writer.mem, writer.mem + (ok ? writer.size : 0));
    WebPMemoryWriterClear(&writer);
    return bytes;
  }

  const WebPConfig config;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Job> queue;
  std::vector<std::vector<uint8_t>> encoded;  // by frame
  size_t limit = 0, busy = 0, failedIndex = 0;
  bool stopping = false, failed = false;
  WebPEncodingError failure = VP8_ENC_OK;
  std::vector<std::thread> threads;
};

WebpAnimationWriter::WebpAnimationWriter(int width, int height, int quality,
                                         const std::string& shownAs)
    : width_(width), height_(height), shownAs_(shownAs) {
  WebPConfig config;
  if (!WebPConfigInit(&config))
    ToolFail("%s: the WebP library is not the version built against", shownAs.c_str());
  if (quality < 0) {
    // Measured on a rendered walk of 40 frames (bench/ymdtool_animation):
    // method 3 at quality 30 encodes in half the time of method 4 at
    // quality 75, the usual default, into a file about as large.
    config.lossless = 1;
    config.method = 3;
    config.quality = 30;
  } else {
    config.quality = float(quality);
    config.method = 4;
    // The same figure as libwebp's own animation encoder: pixels this near
    // what the file already shows are not sent again, more as quality falls.
    const double q = std::sqrt(quality / 100.0);
    nearDiff_ = int(std::lround(31 * (1 - q) + q));
  }
  frame_.resize(size_t(width) * size_t(height) * 3);
  pool_ = std::make_unique<Pool>(config);
}

WebpAnimationWriter::~WebpAnimationWriter() = default;

uint8_t* WebpAnimationWriter::NextFrame() { return frame_.data(); }

bool WebpAnimationWriter::Near(size_t pixel) const {
  const uint8_t* a = &frame_[pixel * 3];
  const uint8_t* b = &canvas_[pixel * 3];
  return std::abs(a[0] - b[0]) <= nearDiff_ && std::abs(a[1] - b[1]) <= nearDiff_ &&
         std::abs(a[2] - b[2]) <= nearDiff_;
}

void WebpAnimationWriter::AddFrame(int durationMs) {
  if (first_) {
    first_ = false;
    canvas_ = frame_;
    shown_.push_back(Shown{0, 0, durationMs, false});
    Queue(Box{0, 0, width_, height_}, false);
    return;
  }
  Box box = ChangedBox();
  if (box.right == 0) {
    // Unchanged: the frame before lasts longer, up to what a frame holds.
    if (shown_.back().durationMs <= kMaxDurationMs - durationMs) {
      shown_.back().durationMs += durationMs;
      return;
    }
    box = Box{0, 0, 1, 1};
  }
  // Offsets are stored halved: the box starts on even pixels.
  box.left &= ~1;
  box.top &= ~1;
  shown_.push_back(Shown{box.left, box.top, durationMs, true});
  Queue(box, true);
}

WebpAnimationWriter::Box WebpAnimationWriter::ChangedBox() const {
  Box box{width_, height_, 0, 0};
  for (int y = 0; y < height_; ++y) {
    const size_t row = size_t(y) * size_t(width_);
    int x = 0;
    while (x < width_ && Near(row + size_t(x))) ++x;
    if (x == width_) continue;
    int end = width_;
    while (end > x && Near(row + size_t(end - 1))) --end;
    box.left = std::min(box.left, x);
    box.right = std::max(box.right, end);
    box.top = std::min(box.top, y);
    box.bottom = y + 1;
  }
  return box;
}

void WebpAnimationWriter::Queue(const Box& box, bool blend) {
  const int w = box.right - box.left, h = box.bottom - box.top;
  Job job{shown_.size() - 1, w, h, std::vector<uint32_t>(size_t(w) * size_t(h))};
  // Lossless frames leave each unchanged pixel transparent; lossy ones only
  // whole blocks of the encoder's 8 x 8 whose pixels all stay near, as
  // scattered see-through pixels cost a lossy frame more than they save.
  const int block = nearDiff_ == 0 ? 1 : 8;
  for (int by = 0; by < h; by += block) {
    for (int bx = 0; bx < w; bx += block) {
      const int bw = std::min(block, w - bx), bh = std::min(block, h - by);
      bool kept = blend;
      for (int y = 0; kept && y < bh; ++y)
        for (int x = 0; kept && x < bw; ++x)
          kept = Near(size_t(box.top + by + y) * size_t(width_) + size_t(box.left + bx + x));
      // A see-through block carries its average colour: a lossy frame then
      // spends nothing on what is under it, nor on edges around it.
      uint32_t seeThrough = 0;
      if (kept && block > 1) {
        uint32_t sum[3] = {0, 0, 0};
        for (int y = 0; y < bh; ++y) {
          const uint8_t* rgb =
              &frame_[(size_t(box.top + by + y) * size_t(width_) + size_t(box.left + bx)) * 3];
          for (int x = 0; x < bw * 3; ++x) sum[x % 3] += rgb[x];
        }
        const uint32_t n = uint32_t(bw * bh);
        seeThrough = (sum[0] + n / 2) / n << 16 | (sum[1] + n / 2) / n << 8 | (sum[2] + n / 2) / n;
      }
      for (int y = 0; y < bh; ++y) {
        const size_t pixel = size_t(box.top + by + y) * size_t(width_) + size_t(box.left + bx);
        uint32_t* out = &job.argb[size_t(by + y) * size_t(w) + size_t(bx)];
        const uint8_t* rgb = &frame_[pixel * 3];
        if (kept) {
          std::fill(out, out + bw, seeThrough);  // the frame before shows through
          continue;
        }
        for (int x = 0; x < bw; ++x, rgb += 3)
          out[x] = 0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
        memcpy(&canvas_[pixel * 3], &frame_[pixel * 3], size_t(bw) * 3);
      }
    }
  }
  if (!pool_->Submit(std::move(job)))
    ToolFail("%s: frame %zu cannot be encoded: %s", shownAs_.c_str(), pool_->failedIndex,
             EncodingError(pool_->failure));
}

std::vector<uint8_t> WebpAnimationWriter::Finish() {
  if (!pool_->Drain())
    ToolFail("%s: frame %zu cannot be encoded: %s", shownAs_.c_str(), pool_->failedIndex,
             EncodingError(pool_->failure));
  std::unique_ptr<WebPMux, void (*)(WebPMux*)> mux(WebPMuxNew(), WebPMuxDelete);
  if (!mux) ToolFail("%s: out of memory", shownAs_.c_str());
  bool ok = WebPMuxSetCanvasSize(mux.get(), width_, height_) == WEBP_MUX_OK;
  const WebPMuxAnimParams looping = {0xFFFFFFFFu, 0};  // white background, forever
  ok = ok && WebPMuxSetAnimationParams(mux.get(), &looping) == WEBP_MUX_OK;
  for (size_t k = 0; ok && k < shown_.size(); ++k) {
    const std::vector<uint8_t>& bytes = pool_->encoded[k];
    WebPMuxFrameInfo frame = {};
    frame.bitstream.bytes = bytes.data();
    frame.bitstream.size = bytes.size();
    frame.x_offset = shown_[k].x;
    frame.y_offset = shown_[k].y;
    frame.duration = shown_[k].durationMs;
    frame.id = WEBP_CHUNK_ANMF;
    frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
    frame.blend_method = shown_[k].blend ? WEBP_MUX_BLEND : WEBP_MUX_NO_BLEND;
    ok = WebPMuxPushFrame(mux.get(), &frame, 0) == WEBP_MUX_OK;
  }
  WebPData data;
  WebPDataInit(&data);
  if (!ok || WebPMuxAssemble(mux.get(), &data) != WEBP_MUX_OK)
    ToolFail("%s: cannot be assembled as an animated WebP", shownAs_.c_str());
  std::vector<uint8_t> file(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  return file;
}
