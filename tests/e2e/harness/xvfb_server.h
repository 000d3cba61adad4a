// A private X server for one test program: Xvfb on a display number nobody
// else uses, stopped again by the destructor.
#pragma once

#include <memory>
#include <string>

#include "harness/child_process.h"

namespace e2e {

class XvfbServer {
 public:
  // Starts `Xvfb :N -screen 0 <width>x<height>x24 -nolisten tcp -noreset`, returns
  // once clients can connect. Throws std::runtime_error with the server's
  // own messages when no server could be started.
  explicit XvfbServer(int width = 1024, int height = 768);
  // Stops the server (SIGTERM, then SIGKILL) and removes what it left.
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N", the value for DISPLAY.
  const std::string& DisplayName() const { return name_; }
  int Number() const { return number_; }
  pid_t Pid() const { return process_->Pid(); }

  // DISPLAY for this server and software GL: what every viewer run needs.
  // Sanitized builds also preload keep_modules_loaded (see there).
  Environment ViewerEnvironment() const;

 private:
  bool TryStart(int number, int width, int height, std::string& log);

  int number_ = -1;
  std::string name_;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace e2e
