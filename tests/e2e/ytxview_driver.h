// What the checks know about ytxview's window: its size, colours and where
// its texts stand, and how to tell its loading frame from a real one.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness/processes.h"
#include "harness/x_session.h"

namespace e2e {

constexpr int kViewerWidth = 800;
constexpr int kViewerHeight = 600;
const Rgb kViewerBackground{70, 70, 70};
const Rgb kBackdrop{255, 0, 255};
constexpr char kViewerTitleSuffix[] = " [Yorvane Texture Viewer]";
constexpr char kUsage[] = "Usage: ytxview <filename.ytx>\n";

// Top-left corners of the overlay lines.
constexpr int kTextX = 4;
constexpr int kPathY = 4;
constexpr int kTextureLineY = 26;
constexpr int kFrameLineY = 42;
constexpr int kLoadingX = 350, kLoadingY = 296;
constexpr int kHelpLineY = kViewerHeight - 22;

bool ShowsLoading(const WindowImage& image);
// The information overlay is drawn: the texture has been loaded.
bool ShowsTextureLine(const WindowImage& image);

// A ytxview run on the given arguments, under `server`.
class ViewerRun {
 public:
  // `wrapper` runs before the program (a tool such as valgrind); `extraEnv`
  // adds to the server's viewer environment.
  ViewerRun(const XvfbServer& server, const std::vector<std::string>& args,
            const std::vector<std::string>& wrapper = {}, const Environment& extraEnv = {});
  ChildProcess& Process() { return *process_; }
  // Waits for the window and for the first frame that shows the loaded
  // texture's overlay; 0 when that does not happen in time.
  Window WaitUntilShown(XSession& session, Milliseconds timeout = Milliseconds(20000));
  // Closes the window as a window manager does and waits for the end.
  ProcessResult CloseAndWait(XSession& session, Milliseconds timeout = Milliseconds(20000));
  Window GetWindow() const { return window_; }

 private:
  std::unique_ptr<ChildProcess> process_;
  Window window_ = 0;
};

}  // namespace e2e
