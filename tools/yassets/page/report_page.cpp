#include "report_page.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cstring>
#include <memory>

#include "report_page_html.h"
#include "tool_error.h"
#include "write_all.h"

namespace {

// Where the report goes in the page: the text of its JSON script element.
constexpr const char kReportMarker[] = "{{report}}";

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now, so that a failure of the final write-back is seen.
  int Close() {
    int result = close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

[[noreturn]] void FailErrno(const std::string& path, int error) {
  ToolFail("%s: %s", path.c_str(), strerror(error));
}

void WriteOrFail(int fd, const std::string& path, const char* data, size_t size) {
  if (const int error = WriteAll(fd, data, size)) FailErrno(path, error);
}

// Copies the report into the page 64 KiB at a time, its text written
// from where it was read: escapes are rare. A "<" can only stand inside a
// JSON string, where \u003c reads back as the same text, and without any
// "<" the data can neither close its element ("</script") nor start the
// comment state ("<!--") that would hide the real close.
void CopyEscaped(int in, const std::string& inPath, int out, const std::string& outPath) {
  static constexpr size_t kPiece = 64 * 1024;
  static constexpr char kEscape[] = "\\u003c";
  std::unique_ptr<char[]> block(new char[kPiece]);
  char* const input = block.get();
  for (;;) {
    ssize_t got = read(in, input, kPiece);
    if (got < 0) {
      if (errno == EINTR) continue;
      FailErrno(inPath, errno);
    }
    if (got == 0) return;
    const char* from = input;
    const char* const end = input + got;
    while (from < end) {
      const char* angle = static_cast<const char*>(memchr(from, '<', size_t(end - from)));
      WriteOrFail(out, outPath, from, size_t((angle ? angle : end) - from));
      if (!angle) break;
      WriteOrFail(out, outPath, kEscape, sizeof kEscape - 1);
      from = angle + 1;
    }
  }
}

}  // namespace

void WriteReportPage(const std::string& reportJsonPath, const std::string& pagePath) {
  const char* marker = strstr(kReportPageHtml, kReportMarker);
  assert(marker != nullptr);
  const size_t headSize = static_cast<size_t>(marker - kReportPageHtml);
  const char* tail = marker + strlen(kReportMarker);

  Fd in{open(reportJsonPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (in.get() < 0) FailErrno(reportJsonPath, errno);
  struct stat report;
  if (fstat(in.get(), &report) != 0) FailErrno(reportJsonPath, errno);
  if (!S_ISREG(report.st_mode)) ToolFail("%s: not a regular file", reportJsonPath.c_str());
  // Opening the page would empty the report it is made from; and a device or
  // FIFO is no place for a page (nor one to remove when writing fails).
  struct stat existing;
  if (stat(pagePath.c_str(), &existing) == 0) {
    if (existing.st_dev == report.st_dev && existing.st_ino == report.st_ino)
      ToolFail("%s: is the report itself", pagePath.c_str());
    if (!S_ISREG(existing.st_mode)) ToolFail("%s: not a regular file", pagePath.c_str());
  }

  Fd out{open(pagePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
  if (out.get() < 0) FailErrno(pagePath, errno);
  try {
    WriteOrFail(out.get(), pagePath, kReportPageHtml, headSize);
    CopyEscaped(in.get(), reportJsonPath, out.get(), pagePath);
    WriteOrFail(out.get(), pagePath, tail, strlen(tail));
    if (out.Close() != 0) FailErrno(pagePath, errno);
  } catch (...) {
    unlink(pagePath.c_str());
    throw;
  }
}
