/*
 * Gathers a run's entries in part files under a work directory, then wraps them into report.json
 * and a JUnit document. Add appends each entry's text and test case and keeps the counts.
 * WriteReport and WriteJunit build a head from those counts, copy the part file after it and close
 * the document, so they belong after the last Add. A failed open, write or close throws through
 * ToolFail with a path.
 */
#include "report_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tool_error.h"

namespace {

// `buffer`, when given, becomes the stream's (`size` bytes; it must outlive
// the stream).
FILE* OpenStream(const std::string& path, const char* mode, char* buffer = nullptr,
                 size_t size = 0) {
  FILE* file = fopen(path.c_str(), mode);
  if (!file) ToolFail("%s: %s", path.c_str(), strerror(errno));
  // setvbuf has to come before the first read or write on the stream.
  if (buffer) setvbuf(file, buffer, _IOFBF, size);
  return file;
}

[[noreturn]] void FailWriting(const std::string& path, int cause) {
  ToolFail("%s: %s", path.c_str(), strerror(cause));
}

void Put(FILE* file, const char* text, size_t size, const std::string& path) {
  if (fwrite(text, 1, size, file) != size) FailWriting(path, errno);
}

void Put(FILE* file, const std::string& text, const std::string& path) {
  Put(file, text.data(), text.size(), path);
}

void Put(FILE* file, const char* text, const std::string& path) {
  Put(file, text, strlen(text), path);
}

// Text for an XML attribute or element: the five specials escaped, control
// characters XML cannot carry replaced.
std::string Xml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and
        // turn into '?'. A carriage return does become '?'.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t')
          out += '?';
        else
          out += c;
    }
  }
  return out;
}

std::string Seconds(double seconds) {
  char text[32];
  snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

// Appends the stream at `from` to `to`: copied by the kernel where it can
// (megabytes of entries), else through a buffer.
void Append(FILE* to, const std::string& from, const std::string& toPath) {
  // This stream only supplies its descriptor. Nothing is read through it, so copy_file_range and
  // read go on from the same kernel offset.
  FILE* in = OpenStream(from, "rb");
  const int fd = fileno(in);
  // The kernel copy bypasses the buffer of `to`; text still held there would otherwise land after
  // the copied entries.
  if (fflush(to) != 0) {
    const int cause = errno;
    fclose(in);
    FailWriting(toPath, cause);
  }
  // Each call copies up to 1 GiB and moves both offsets. It stops at 0 for the end or -1 for an
  // error, and the read loop below finds out whether anything is left.
  while (copy_file_range(fd, nullptr, fileno(to), nullptr, 1 << 30, 0) > 0) {
  }
  // What the kernel did not copy (another file system, an old kernel) goes
  // through the buffer, from where the kernel stopped on both sides.
  fseeko(to, 0, SEEK_END);
  char buffer[65536];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || fwrite(buffer, 1, size_t(got), to) != size_t(got)) {
      const int cause = errno;
      fclose(in);
      FailWriting(toPath, cause);
    }
  }
  fclose(in);
}

// fclose writes out what is still buffered, so a full disk may show only here.
void Close(FILE* file, const std::string& path) {
  if (fclose(file) != 0) FailWriting(path, errno);
}

}  // namespace

bool FailsRun(const Json& entry, bool strict) {
  return entry["status"] == "error" || (strict && entry["status"] == "warning");
}

cReportStreams::cReportStreams(const std::string& workDir, bool strict, bool junit)
    : assetsPath_(workDir + "/assets.part"), junitPath_(workDir + "/junit.part"), strict_(strict) {
  assets_ = OpenStream(assetsPath_, "wb", assetsBuffer_.get(), kStreamBuffer);
  if (junit) junit_ = OpenStream(junitPath_, "wb", junitBuffer_.get(), kStreamBuffer);
}

// This body runs before the members are destroyed, so the buffers given to setvbuf still exist
// while fclose flushes them.
cReportStreams::~cReportStreams() {
  if (assets_) fclose(assets_);
  if (junit_) fclose(junit_);
}

// The first newline separates the two parts, so the brief's dump has to stay on one line. The five
// keys must be present, as operator[] on a const Json does not add missing ones.
std::string ResultText(const Json& entry) {
  Json brief = Json::object();
  for (const char* key : {"path", "kind", "status", "findings", "seconds"}) brief[key] = entry[key];
  return DumpJson(brief) + "\n" + DumpJson(entry);
}

void cReportStreams::Add(const Json& brief, const std::string& entryText) {
  const Json& entry = brief;
  // The comma goes before an entry and is left out for the first, so the list does not end in one:
  // A and B give "    A,\n    B".
  Put(assets_, counts_.assets ? ",\n    " : "    ", assetsPath_);
  Put(assets_, entryText, assetsPath_);
  ++counts_.assets;
  const std::string status = entry["status"];
  if (status == "error")
    ++counts_.errors;
  else if (status == "warning")
    ++counts_.warnings;
  else
    ++counts_.ok;
  if (!junit_) return;

  std::string lines;
  for (const Json& finding : entry["findings"])
    lines += finding["level"].get<std::string>() + " " + finding["code"].get<std::string>() + ": " +
             finding["message"].get<std::string>() + "\n";
  std::string testCase = "    <testcase classname=\"yassets." + entry["kind"].get<std::string>() +
                         "\" name=\"" + Xml(entry["path"]) + "\" time=\"" +
                         Seconds(entry["seconds"].get<double>()) + "\"";
  if (FailsRun(entry, strict_)) {
    // A strict warning is counted here and in counts_.warnings but not in counts_.errors, so the
    // JUnit failures can exceed the errors in report.json.
    ++failures_;
    // A failing entry needs at least one finding; at(0) throws on an empty list.
    const Json& first = entry["findings"].at(0);
    testCase += ">\n      <failure type=\"" + Xml(first["code"]) + "\" message=\"" +
                Xml(first["message"]) + "\">" + Xml(lines) + "</failure>\n    </testcase>\n";
  } else if (!lines.empty()) {
    testCase += ">\n      <system-out>" + Xml(lines) + "</system-out>\n    </testcase>\n";
  } else {
    testCase += "/>\n";
  }
  Put(junit_, testCase, junitPath_);
}

void cReportStreams::WriteReport(const ReportHeader& header, double seconds,
                                 const std::string& path) {
  // Append reopens the part file by path, so what this stream still buffers must reach the file
  // first.
  if (fflush(assets_) != 0) FailWriting(assetsPath_, errno);
  Json document = Json::object();
  document["schema"] = 1;
  document["tool"] = Json{{"name", "yassets"}, {"version", header.version}};
  Json options = Json::object();
  options["size"] = std::to_string(header.width) + "x" + std::to_string(header.height);
  options["render"] = header.render;
  options["strict"] = header.strict;
  options["previews"] = header.previews;
  if (header.render && !header.view.empty()) options["view"] = header.view;
  if (!header.shard.empty()) options["shard"] = header.shard;
  if (header.sequences) options["sequences"] = true;
  document["options"] = options;
  document["roots"] = header.roots;
  if (!header.missingShards.empty()) document["missingShards"] = header.missingShards;
  if (!header.baseline.is_null()) document["baseline"] = header.baseline;
  document["summary"] = Json{{"assets", counts_.assets},
                             {"errors", counts_.errors},
                             {"warnings", counts_.warnings},
                             {"ok", counts_.ok},
                             {"seconds", seconds}};
  // The dump ends in "\n}". Taking off that brace and the space before it leaves the object open
  // for the "assets" key; the tail then closes both.
  std::string head = DumpJson(document, 2);
  head.erase(head.rfind('}'));  // reopened for the assets
  while (!head.empty() && (head.back() == '\n' || head.back() == ' ')) head.pop_back();
  FILE* out = OpenStream(path, "wb");
  try {
    Put(out, head + ",\n  \"assets\": [\n", path);
    Append(out, assetsPath_, path);
    // The last entry has no newline of its own, so one is added; with no entries the array is just
    // "[\n  ]".
    Put(out, std::string(counts_.assets ? "\n" : "") + "  ]\n}\n", path);
  } catch (...) {
    fclose(out);
    throw;
  }
  // Kept outside the try: fclose releases the stream even when it fails, so the handler must not
  // close it again.
  Close(out, path);
}

void cReportStreams::WriteJunit(double seconds, const std::string& path) {
  // When the constructor was not asked for `junit` there is no stream, and this fails with EBADF.
  if (!junit_ || fflush(junit_) != 0) FailWriting(junitPath_, junit_ ? errno : EBADF);
  FILE* out = OpenStream(path, "wb");
  try {
    Put(out,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n  <testsuite name=\"yassets\" "
        "tests=\"" +
            std::to_string(counts_.assets) + "\" failures=\"" + std::to_string(failures_) +
            "\" errors=\"0\" time=\"" + Seconds(seconds) + "\">\n",
        path);
    // Each test case ends in its own newline, so none is added before the tail, unlike in
    // WriteReport.
    Append(out, junitPath_, path);
    Put(out, "  </testsuite>\n</testsuites>\n", path);
  } catch (...) {
    fclose(out);
    throw;
  }
  Close(out, path);
}
