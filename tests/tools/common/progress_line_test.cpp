// The progress line as a person sees it on a terminal, and as nothing at all
// when standard error is a pipe.
#include "progress_line.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

// What `body`, run in a child, writes to its standard error: a terminal's
// (a pseudo-terminal) or a pipe's.
std::string StandardError(bool terminal, const std::function<void()>& body) {
  int fd = -1;
  pid_t child;
  if (terminal) {
    child = forkpty(&fd, nullptr, nullptr, nullptr);
  } else {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    child = fork();
    if (child == 0) dup2(fds[1], STDERR_FILENO);
    close(fds[1]);
    fd = fds[0];
  }
  if (child == 0) {
    body();
    _exit(0);
  }
  std::string text;
  char buffer[256];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(got));
  close(fd);
  waitpid(child, nullptr, 0);
  return text;
}

TEST(ProgressLine, DrawnOnATerminalAndClearedAfter) {
  const struct {
    const char* name;
    std::function<void()> body;
    std::string shown;
  } cases[] = {
      {"counted",
       [] {
         ProgressLine line("things", 4, 0);
         for (int i = 0; i < 4; ++i) line.Step();  // one drawing: ten a second at most
       },
       "\r\033[K[1/4] " + std::string(7, '#') + std::string(23, '.') + " "},
      {"uncounted",
       [] {
         ProgressLine line("importing x.glb", 0, 0);
         line.Tick();
       },
       "\r\033[Kimporting x.glb ... 0 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = StandardError(true, c.body);
    EXPECT_EQ(text.rfind(c.shown, 0), 0u) << text;
    EXPECT_EQ(text.find("\r\033[K", 1), text.size() - 4) << "drawn once, then cleared: " << text;
    EXPECT_EQ(StandardError(false, c.body), "");
  }
}

}  // namespace
