// One run of a viewer program under the private server, as a user runs it:
// started with its arguments, watched until its window shows what it
// loaded, closed the way a window manager closes it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "harness/processes.h"
#include "harness/x_session.h"

namespace e2e {

// Both viewers' windows: 800 x 600 on a grey background, "Loading..." at
// the same place until the file is loaded.
constexpr int kViewerWidth = 800;
constexpr int kViewerHeight = 600;
const Rgb kViewerBackground{70, 70, 70};
constexpr int kLoadingX = 350, kLoadingY = 296;

class ViewerProcess {
 public:
  using ShownTest = std::function<bool(const WindowImage&)>;

  // `wrapper` runs before the program (a tool such as valgrind); `extraEnv`
  // adds to the server's viewer environment. `shown` tells a frame with the
  // loaded file from the loading frame.
  ViewerProcess(const XvfbServer& server, const std::string& program,
                const std::vector<std::string>& args, ShownTest shown,
                const std::vector<std::string>& wrapper = {}, const Environment& extraEnv = {});
  ChildProcess& Process() { return *process_; }
  // Waits for the window and for the first frame that shows the loaded
  // file; 0 when that does not happen in time.
  Window WaitUntilShown(XSession& session, Milliseconds timeout = Milliseconds(20000));
  // Closes the window as a window manager does and waits for the end.
  ProcessResult CloseAndWait(XSession& session, Milliseconds timeout = Milliseconds(20000));
  Window GetWindow() const { return window_; }

 private:
  std::unique_ptr<ChildProcess> process_;
  ShownTest shown_;
  Window window_ = 0;
};

}  // namespace e2e
