// What the checks know about ytxview's window: its size, colours and where
// its texts stand, and how to tell its loading frame from a real one.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness/processes.h"
#include "harness/viewer_run.h"
#include "harness/x_session.h"

namespace e2e {

const Rgb kBackdrop{255, 0, 255};
constexpr char kViewerTitleSuffix[] = " [Yorvane Texture Viewer]";
constexpr char kUsage[] = "Usage: ytxview <filename.ytx>\n";

// Top-left corners of the overlay lines.
constexpr int kTextX = 4;
constexpr int kPathY = 4;
constexpr int kTextureLineY = 26;
constexpr int kFrameLineY = 42;
constexpr int kHelpLineY = kViewerHeight - 22;

bool ShowsLoading(const WindowImage& image);
// The information overlay is drawn: the texture has been loaded.
bool ShowsTextureLine(const WindowImage& image);

// A ytxview run on the given arguments, under `server`; shown once the
// overlay's texture line is drawn.
class ViewerRun : public ViewerProcess {
 public:
  ViewerRun(const XvfbServer& server, const std::vector<std::string>& args,
            const std::vector<std::string>& wrapper = {}, const Environment& extraEnv = {});
};

}  // namespace e2e
