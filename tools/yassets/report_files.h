// The report of one run, streamed: entries arrive in path order and go
// straight to disk, so memory does not grow with the tree. report.json and
// the JUnit document are put together from those streams at the end.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "asset_entry.h"

struct ReportHeader {
  std::string version;
  int width = 0, height = 0;
  bool render = true;
  bool strict = false;
  std::string shard;  // "K/N" for a partial report, else empty
  std::vector<std::string> roots;
};

struct ReportCounts {
  int64_t assets = 0, errors = 0, warnings = 0, ok = 0;
};

class cReportStreams {
 public:
  // Keeps its streams in `workDir`, which must exist.
  cReportStreams(const std::string& workDir, bool strict);
  ~cReportStreams();
  cReportStreams(const cReportStreams&) = delete;
  cReportStreams& operator=(const cReportStreams&) = delete;

  void Add(const Json& entry);
  const ReportCounts& counts() const { return counts_; }
  // Writes the whole documents; throws ToolError when one cannot be written.
  void WriteReport(const ReportHeader& header, double seconds, const std::string& path);
  void WriteJunit(double seconds, const std::string& path);

 private:
  std::string assetsPath_, junitPath_;
  FILE* assets_ = nullptr;
  FILE* junit_ = nullptr;
  bool strict_;
  ReportCounts counts_;
  int64_t failures_ = 0;
};

// Fails the run (counts as error) for status error, or warning with strict.
bool FailsRun(const Json& entry, bool strict);
