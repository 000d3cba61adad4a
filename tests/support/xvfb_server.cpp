#include "support/xvfb_server.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

namespace ytest {
namespace {

std::string SocketPath(int number) { return "/tmp/.X11-unix/X" + std::to_string(number); }
std::string LockPath(int number) { return "/tmp/.X" + std::to_string(number) + "-lock"; }

bool DisplayLooksFree(int number) {
  return access(SocketPath(number).c_str(), F_OK) != 0 &&
         access(LockPath(number).c_str(), F_OK) != 0;
}

// Xvfb writes its pid into the lock file; a server that lost the race for
// the number to another one exits, and the socket there is not ours.
bool LockHeldBy(int number, pid_t pid) {
  std::ifstream lock(LockPath(number));
  long owner = 0;
  return lock >> owner && owner == pid;
}

bool CanConnect(const std::string& name) {
  Display* display = XOpenDisplay(name.c_str());
  if (!display) return false;
  XCloseDisplay(display);
  return true;
}

}  // namespace

int FreeDisplayNumber() {
  std::mt19937 pick(
      static_cast<unsigned>(getpid()) ^
      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::uniform_int_distribution<int> numbers(50, 250);
  for (int attempt = 0; attempt < 200; ++attempt) {
    int number = numbers(pick);
    if (DisplayLooksFree(number)) return number;
  }
  return -1;
}

XvfbServer::XvfbServer(int width, int height) {
  // Other test programs start servers at the same moment: if another server
  // won the race for a number, try the next free one.
  std::string log = "no free display number";
  for (int attempt = 0; attempt < 10; ++attempt) {
    int number = FreeDisplayNumber();
    if (number >= 0 && TryStart(number, width, height, log)) return;
  }
  throw std::runtime_error("could not start Xvfb: " + log);
}

bool XvfbServer::TryStart(int number, int width, int height, std::string& log) {
  std::string name = ":" + std::to_string(number);
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  auto process = std::make_unique<ChildProcess>(
      // -noreset: without it the server resets whenever its last client
      // leaves, and a connection attempted meanwhile is refused.
      std::vector<std::string>{"Xvfb", name, "-screen", "0", screen, "-nolisten", "tcp",
                               "-noreset"},
      Environment{},
      // SIGTERM rather than SIGKILL when the test program dies: the server
      // then removes its own lock file and socket.
      SIGTERM);
  // Generous: sanitized test programs start many servers on a loaded machine.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!process->Running()) {
      log = process->Stderr();
      return false;
    }
    if (LockHeldBy(number, process->Pid()) && access(SocketPath(number).c_str(), F_OK) == 0 &&
        CanConnect(name)) {
      number_ = number;
      name_ = name;
      process_ = std::move(process);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  log = "Xvfb " + name + " did not accept connections within 20 s";
  process->Terminate(std::chrono::seconds(2));
  return false;
}

XvfbServer::~XvfbServer() {
  ProcessResult result = process_->Terminate(std::chrono::seconds(3));
  // NOTE: a killed server leaves its lock file and socket behind, and a
  // later run would then take the number for a live server.
  if (result.timedOut) {
    unlink(LockPath(number_).c_str());
    unlink(SocketPath(number_).c_str());
  }
}

}  // namespace ytest
