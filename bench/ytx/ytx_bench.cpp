// Decodes a 1024 x 1024 RGBA texture (flat areas, gradients, noise) stored
// raw and stored run-length compressed, encodes it, copies its decoded size
// with memcpy and decodes the same pixels from an RLE TGA with stb_image.
// Each benchmark reports decoded bytes per second; the ratios printed at the
// end compare medians of the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#include "stb_image.h"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"
#include "support/ytx_builder.h"

namespace {

using ytest::Bytes;

constexpr int kSize = 1024;
// Widening kSize to int64_t first makes the whole product 64-bit: 1024 * 1024 * 4 = 4,194,304
// bytes, the size of every decoded frame here.
constexpr int64_t kFrameBytes = int64_t{kSize} * kSize * 4;
const ytest::TextureParams kSpec = {YTX_EIGHTBITALPHA, kSize, kSize, 4, 1.0f};

// One picture in four forms: plain pixels, texture file with RLE, texture file with the frame
// stored raw, and RLE TGA. Sharing the pixels is what makes the throughputs comparable.
struct Inputs {
  Bytes pixels;
  Bytes rleFile;
  Bytes rawFile;
  Bytes tga;
};

// Built once, on the first call; later calls return the same object. main calls it before any
// benchmark runs, so the preparation is never inside a timed loop.
const Inputs& TheInputs() {
  static const Inputs inputs = [] {
    Inputs in;
    in.pixels = ytest::MakePixels(kSize, kSize, 4, 7);
    YTX_Initialize(nullptr, nullptr);
    in.rleFile = ytest::WriteTexture(kSpec, {in.pixels});
    // The raw variant starts as a parse of the RLE file and has frame 0 replaced, so both files
    // come from the same parameters and pixels.
    ytest::YtxFile file = ytest::YtxFile::Parse(in.rleFile);
    file.StoreUncompressed(0, kSpec, in.pixels);
    in.rawFile = file.Serialize();
    // A global switch of stb_image_write, read during the write call, so it has to be set before
    // it.
    stbi_write_tga_with_rle = 1;
    stbi_write_tga_to_func(
        [](void* context, void* data, int size) {
          // stb hands over the encoded file in pieces, so each call appends to the vector passed
          // as context.
          auto* out = static_cast<Bytes*>(context);
          out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &in.tga, kSize, kSize, 4, in.pixels.data());
    return in;
  }();
  return inputs;
}

// Shared body of both decode benchmarks. The reader and the frame buffer are created outside the
// loop, so an iteration covers only begin, read and end.
void DecodeFile(benchmark::State& state, const Bytes& image) {
  YTX_Internal* reader = YTX_InitializeEx(nullptr, nullptr);
  YTX_EnableExceptions(true);
  Bytes frame(kFrameBytes);
  for (auto _ : state) {
    YTX_BeginReadSizedEx(image.data(), static_cast<int64_t>(image.size()), nullptr, reader);
    YTX_ReadFrameEx(frame.data(), reader);
    YTX_EndReadEx(reader);
    // Makes the compiler treat the frame as observed, so the decoder's stores cannot be dropped as
    // unused.
    benchmark::ClobberMemory();
  }
  YTX_FinalizeEx(reader);
  // Checked once, after timing, so the comparison costs no measured time; it sees the frame left
  // by the last iteration. A mismatch marks the run as failed, and RatioReporter then leaves it
  // out of the medians.
  if (frame != ytest::ExpectedFrame(kSpec, TheInputs().pixels)) state.SkipWithError("bad frame");
  // Counts decoded bytes rather than stored ones, so RLE and raw input are rated on the same
  // scale.
  state.SetBytesProcessed(state.iterations() * kFrameBytes);
}

void BM_DecodeRaw(benchmark::State& state) { DecodeFile(state, TheInputs().rawFile); }
void BM_DecodeRle(benchmark::State& state) { DecodeFile(state, TheInputs().rleFile); }

void BM_Encode(benchmark::State& state) {
  // Fetching the inputs first also guarantees that YTX_Initialize has run before the first write.
  const Bytes& pixels = TheInputs().pixels;
  for (auto _ : state) {
    // Writing to /dev/null keeps storage speed out of the figure, while the library still goes
    // through its file output.
    YTX_BeginWrite("/dev/null", kSpec.flags, kSize, kSize, 4, 1.0f);
    YTX_WriteFrame(pixels.data());
    YTX_EndWrite();
  }
  state.SetBytesProcessed(state.iterations() * kFrameBytes);
}

void BM_Memcpy(benchmark::State& state) {
  const Bytes& source = TheInputs().pixels;
  Bytes destination(kFrameBytes);
  for (auto _ : state) {
    memcpy(destination.data(), source.data(), kFrameBytes);
    // Exposing the pointer and then clobbering memory forces each copy to happen; otherwise the
    // compiler could remove it, as nothing reads the destination.
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kFrameBytes);
}

void BM_StbRleTga(benchmark::State& state) {
  const Bytes& tga = TheInputs().tga;
  for (auto _ : state) {
    int width, height, channels;
    // The last argument asks for four channels, matching the RGBA frame of the other decoders. stb
    // allocates the result on each call, so allocation and release are part of this time, unlike
    // in DecodeFile.
    stbi_uc* pixels = stbi_load_from_memory(tga.data(), static_cast<int>(tga.size()), &width,
                                            &height, &channels, 4);
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
  }
  state.SetBytesProcessed(state.iterations() * kFrameBytes);
}

// The registered function names are the keys under which RatioReporter files its samples, so
// renaming a benchmark means changing the strings in main too.
BENCHMARK(BM_DecodeRaw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeRle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Encode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StbRleTga)->Unit(benchmark::kMicrosecond);

// Keeps every repetition's throughput so the ratios can use medians.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Prints through the base class first, then collects samples from the same runs.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Aggregate rows such as mean and standard deviation also arrive here; counting them as
      // samples would distort the median.
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      auto rate = run.counters.find("bytes_per_second");
      if (rate != run.counters.end())
        throughput_[run.run_name.function_name].push_back(rate->second.value);
    }
  }

  // Sorts a copy, so the stored samples keep their order. An unknown name or one without valid
  // runs gives 0, which callers treat as no data.
  double Median(const std::string& name) {
    std::vector<double> values = throughput_[name];
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    // Seven samples give index 3; four give the mean of indexes 1 and 2.
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
  }

 private:
  std::map<std::string, std::vector<double>> throughput_;
};

void PrintRatio(RatioReporter& reporter, const char* label, const char* numerator,
                const char* denominator, double goal) {
  const double top = reporter.Median(numerator);
  const double bottom = reporter.Median(denominator);
  // A benchmark filtered out on the command line has no median, so its ratio is left out instead
  // of dividing by zero.
  if (top <= 0 || bottom <= 0) return;
  printf("%-36s %6.2f  (goal >= %.1f)  %s %.0f MB/s, %s %.0f MB/s\n", label, top / bottom, goal,
         numerator, top / 1e6, denominator, bottom / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  // Several interleaved repetitions by default, so a slow phase of the
  // machine hits every benchmark alike; the command line can override.
  std::vector<char*> args(argv, argv + argc);
  // These strings must outlive Initialize, because args holds pointers into them rather than
  // copies.
  std::string repetitions = "--benchmark_repetitions=7";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  // Placed right after the program name, ahead of the user's flags, because the later of two equal
  // flags wins.
  args.insert(args.begin() + 1, {repetitions.data(), interleave.data()});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  // Initialize has removed the flags it knows and lowered count; anything left beyond the program
  // name is an error.
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;
  TheInputs();
  printf("texture: 1024 x 1024 RGBA, %zu bytes stored RLE, %zu stored raw, %zu as RLE TGA\n",
         TheInputs().rleFile.size(), TheInputs().rawFile.size(), TheInputs().tga.size());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printf("\nratios of median throughput (decoded bytes per second):\n");
  // The goals are only printed; missing one does not change the exit status.
  PrintRatio(reporter, "raw-plane decode / memcpy", "BM_DecodeRaw", "BM_Memcpy", 0.3);
  PrintRatio(reporter, "RLE decode / stb_image RLE-TGA decode", "BM_DecodeRle", "BM_StbRleTga",
             5.0);
  printf("%-36s %6.0f MB/s (no goal)\n", "encode (compress, scramble, write)",
         reporter.Median("BM_Encode") / 1e6);
  benchmark::Shutdown();
  return 0;
}
