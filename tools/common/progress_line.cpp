#include "progress_line.h"

#include <unistd.h>

#include <cstdio>

ProgressLine::ProgressLine(const char* unit, int total)
    : unit_(unit), total_(total), terminal_(isatty(STDERR_FILENO) != 0), start_(Clock::now()) {}

ProgressLine::~ProgressLine() {
  if (shown_) fputs("\r\033[K", stderr);
}

void ProgressLine::Step() {
  ++done_;
  if (!terminal_) return;
  const Clock::time_point now = Clock::now();
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  if (elapsed < 0.5 || (shown_ && now - lastShown_ < std::chrono::milliseconds(100))) return;
  const double rate = done_ / elapsed;
  fprintf(stderr, "\r\033[K[%d/%d] %.1f %s/s, %.0f s left", done_, total_, rate, unit_,
          (total_ - done_) / rate);
  fflush(stderr);
  shown_ = true;
  lastShown_ = now;
}
