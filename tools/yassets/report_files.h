// The report of one run, streamed: entries arrive in path order and go
// straight to disk, so memory does not grow with the tree. report.json and
// the JUnit document are put together from those streams at the end.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "asset_entry.h"

struct ReportHeader {
  std::string version;
  int width = 0, height = 0;
  bool render = true;
  bool strict = false;
  bool previews = false;
  std::string view;  // "fit" or "viewer": the camera of the renders
  std::string shard;  // "K/N" for a partial report, else empty
  std::vector<std::string> roots;
  // A merged report: the shares ("K/N") whose partial reports were missing or
  // incomplete, so their assets are not in it.
  std::vector<std::string> missingShards;
  bool sequences = false;  // sequence frames drawn (--sequences)
  Json baseline;           // the comparison with a previous report, or null
};

struct ReportCounts {
  int64_t assets = 0, errors = 0, warnings = 0, ok = 0;
};

class cReportStreams {
 public:
  // Keeps its streams in `workDir`, which must exist; the JUnit document's
  // only when it is asked for (`junit`).
  cReportStreams(const std::string& workDir, bool strict, bool junit);
  ~cReportStreams();
  cReportStreams(const cReportStreams&) = delete;
  cReportStreams& operator=(const cReportStreams&) = delete;

  // `brief` holds the entry's path, kind, status, findings and seconds;
  // `entryText` is the whole entry as JSON, copied as it is.
  void Add(const Json& brief, const std::string& entryText);
  const ReportCounts& counts() const { return counts_; }
  // Writes the whole documents; throws ToolError when one cannot be written.
  void WriteReport(const ReportHeader& header, double seconds, const std::string& path);
  void WriteJunit(double seconds, const std::string& path);

 private:
  static constexpr size_t kStreamBuffer = 65536;
  std::string assetsPath_, junitPath_;
  // The entries run to megabytes: written in 64 KiB pieces, not per 4 KiB
  // (left uninitialised: untouched pages cost nothing).
  std::unique_ptr<char[]> assetsBuffer_{new char[kStreamBuffer]},
      junitBuffer_{new char[kStreamBuffer]};
  FILE* assets_ = nullptr;
  FILE* junit_ = nullptr;
  bool strict_;
  ReportCounts counts_;
  int64_t failures_ = 0;
};

// An entry as a worker hands it over: its brief on the first line (all the
// coordinator reads), then the whole entry, so that the coordinator never
// parses the large information documents.
std::string ResultText(const Json& entry);

// Fails the run (counts as error) for status error, or warning with strict.
bool FailsRun(const Json& entry, bool strict);
