// A private X server for one test program: Xvfb on a display number nobody
// else uses, stopped again by the destructor.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "support/child_process.h"

namespace ytest {

// A display number in 50..250 with neither a socket nor a lock file, or -1
// when none was found.
int FreeDisplayNumber();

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

 private:
  bool TryStart(int number, int width, int height, std::string& log);

  int number_ = -1;
  std::string name_;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace ytest
