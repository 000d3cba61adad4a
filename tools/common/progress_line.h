// The one progress line of the tools, on standard error while a long run
// goes on, when standard error is a terminal; nothing otherwise:
//   [done/total] ####...... rate unit/s, N s left
// or, when nothing is counted, "what ... N s".
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class ProgressLine {
 public:
  // `unit` names what is counted ("frames"); with `total` 0 nothing is, and
  // `unit` says what is going on ("importing x.glb"). The line appears once
  // the run has taken `showAfter` seconds (a short run shows none).
  // `enabled` false: never shown.
  ProgressLine(std::string unit, int64_t total, double showAfter = 0.5, bool enabled = true);
  // Clears the line, if one is shown.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // One more done; redraws as Tick does.
  void Step();
  // Redraws, at most ten times a second.
  void Tick();
  // Writes `text` (whole lines) to standard output above the line.
  void Print(const std::string& text);
  void Clear();

 private:
  using Clock = std::chrono::steady_clock;
  std::string unit_;
  int64_t total_;
  int64_t done_ = 0;
  double showAfter_;
  bool terminal_;
  bool shown_ = false;
  Clock::time_point start_, lastShown_;
};
