/*
 * Keeps one status line on standard error, overwritten through a carriage return and an
 * erase-to-end-of-line escape. Tick sets shown_ after drawing and Clear erases only while it is
 * set, so redirected output gets no escapes.
 */
#include "progress_line.h"

#include <unistd.h>

#include <cstdio>

ProgressLine::ProgressLine(std::string unit, int64_t total, double showAfter, bool enabled)
    : unit_(std::move(unit)),
      total_(total),
      showAfter_(showAfter),
      terminal_(enabled && isatty(STDERR_FILENO) != 0),
      start_(Clock::now()) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Step() {
  ++done_;
  Tick();
}

void ProgressLine::Tick() {
  if (!terminal_) return;
  const Clock::time_point now = Clock::now();
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  // After Clear, shown_ is false, so the next Tick redraws without waiting out the 100 ms.
  if (elapsed < showAfter_ || (shown_ && now - lastShown_ < std::chrono::milliseconds(100))) return;
  if (total_ <= 0) {
    fprintf(stderr, "\r\033[K%s ... %.0f s", unit_.c_str(), elapsed);
  } else {
    const int width = 30;
    // Capped because a count beyond the total would make the dots' length negative, hence huge as
    // size_t.
    const int64_t done = done_ < total_ ? done_ : total_;
    // Integer division rounds down: 50 of 200 gives 7 '#' and 23 '.'.
    const std::string bar = std::string(size_t(width * done / total_), '#') +
                            std::string(size_t(width - width * done / total_), '.');
    const double rate = double(done_) / elapsed;
    char left[32] = "?";
    // Before the first Step the rate is 0, and "?" stays.
    if (rate > 0) snprintf(left, sizeof left, "%.0f", double(total_ - done) / rate);
    fprintf(stderr, "\r\033[K[%lld/%lld] %s %.1f %s/s, %s s left", static_cast<long long>(done_),
            static_cast<long long>(total_), bar.c_str(), rate, unit_.c_str(), left);
  }
  fflush(stderr);
  shown_ = true;
  lastShown_ = now;
}

void ProgressLine::Print(const std::string& text) {
  Clear();
  fputs(text.c_str(), stdout);
  fflush(stdout);
}

void ProgressLine::Clear() {
  if (!shown_) return;
  fputs("\r\033[K", stderr);
  fflush(stderr);
  shown_ = false;
}
