#include "ymdview_driver.h"

namespace e2e {

namespace {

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

Environment StopAfterFirstSwap() { return {{"LD_PRELOAD", E2E_STOP_AFTER_FIRST_SWAP}}; }

}  // namespace e2e
