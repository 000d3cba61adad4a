// "[n/N] rate, time left" on standard error while a long run goes on, when
// standard error is a terminal; nothing otherwise.
#pragma once

#include <chrono>

class ProgressLine {
 public:
  // `unit` names what is counted ("frames").
  ProgressLine(const char* unit, int total);
  // Clears the line, if one was shown.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // One more done. The line appears once the run has taken half a second
  // (a short run shows none) and is redrawn at most ten times a second.
  void Step();

 private:
  using Clock = std::chrono::steady_clock;
  const char* unit_;
  int total_;
  int done_ = 0;
  bool terminal_;
  bool shown_ = false;
  Clock::time_point start_, lastShown_;
};
