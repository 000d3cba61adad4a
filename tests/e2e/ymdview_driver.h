// What the checks know about ymdview's window: where its HUD writes, and how
// to read it back.
#pragma once

#include <string>
#include <vector>

#include "harness/text_reader.h"
#include "harness/viewer_run.h"

namespace e2e {

constexpr char kYmdviewUsage[] = "Usage: ymdview <filename.ymd>\n";
constexpr char kModelTitleSuffix[] = " [Yorvane Model Viewer]";
// The viewer's alpha test drops fragments of alpha 0.25 or less.
const TextStyle kHudText{kViewerBackground, 0.25f};
const Rgb kHudWhite{255, 255, 255}, kHudYellow{255, 255, 64}, kHudGrey{128, 128, 128};

// The text of `cells` cells of a HUD line at (x, y) on the background.
std::string HudText(const WindowImage& image, int x, int y, int cells, float alpha = 1.0f);
bool ShowsLoading(const WindowImage& image);
bool ShowsHud(const WindowImage& image);

// A ymdview run; shown once the HUD is drawn. `directory`, when given, is
// its current directory (where screenshots go).
class ModelViewerRun : public ViewerProcess {
 public:
  ModelViewerRun(const XvfbServer& server, const std::vector<std::string>& args,
                 const std::string& directory = "", const std::vector<std::string>& wrapper = {},
                 const Environment& extraEnv = {});
};

// An F5 screenshot read back: an 18-byte header, then BGR rows from the
// bottom. An empty image when the file is not a whole window's shot.
WindowImage ReadScreenshot(const std::string& path);

// A run whose first swap ("Loading...") stops the process until SIGCONT.
Environment StopAfterFirstSwap();

}  // namespace e2e
