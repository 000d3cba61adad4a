/*
 * Starts the viewer and turns its window or screenshot pixels into values that tests can compare.
 * Both readiness checks go through HudText, and ShowsHud is also handed to ViewerProcess as its
 * sign that the viewer is shown.
 */
#include "ymdview_driver.h"

#include <sys/stat.h>

#include "support/temp_dir.h"

namespace e2e {

namespace {

// The directory change goes before the wrapper, so the wrapper runs there too: "/d" and {"w"} give
// env -C /d w.
std::vector<std::string> InDirectory(const std::string& directory,
                                     const std::vector<std::string>& wrapper) {
  std::vector<std::string> command = wrapper;
  // env -C changes directory and execs: the viewer keeps the pid the
  // harness started.
  if (!directory.empty()) command.insert(command.begin(), {"env", "-C", directory});
  return command;
}

}  // namespace

std::string HudText(const WindowImage& image, int x, int y, int cells, float alpha) {
  TextStyle style = kHudText;
  style.alpha = alpha;
  return ReadText(image, x, y, cells, style);
}

bool ShowsLoading(const WindowImage& image) {
  return HudText(image, kLoadingX, kLoadingY, 10) == "Loading...";
}

bool ShowsHud(const WindowImage& image) { return HudText(image, 4, 26, 10) == "Triangles:"; }

ModelViewerRun::ModelViewerRun(const XvfbServer& server, const std::vector<std::string>& args,
                               const std::string& directory,
                               const std::vector<std::string>& wrapper, const Environment& extraEnv)
    : ViewerProcess(server, YMDVIEW_PROGRAM, args, ShowsHud, InDirectory(directory, wrapper),
                    extraEnv) {}

WindowImage ReadScreenshot(const std::string& path) {
  // At 800 x 600 this is 1440018 bytes. A missing or partly written file yields an empty image, so
  // callers can poll.
  const size_t size = 18 + size_t(kViewerWidth) * kViewerHeight * 3;
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || size_t(st.st_size) != size) return WindowImage(0, 0);
  const ytest::Bytes file = ytest::ReadFileBytes(path);
  // The size may change after stat; the indexing below relies on it.
  if (file.size() != size) return WindowImage(0, 0);
  WindowImage image(kViewerWidth, kViewerHeight);
  for (int y = 0; y < kViewerHeight; ++y)
    for (int x = 0; x < kViewerWidth; ++x) {
      // Row 0 comes from the file's last row, the bottom row from byte 18.
      const uint8_t* p = &file[18 + (size_t(kViewerHeight - 1 - y) * kViewerWidth + x) * 3];
      image.Set(x, y, Rgb{p[2], p[1], p[0]});
    }
  return image;
}

Environment StopAfterFirstSwap() { return {{"LD_PRELOAD", E2E_STOP_AFTER_FIRST_SWAP}}; }

}  // namespace e2e
