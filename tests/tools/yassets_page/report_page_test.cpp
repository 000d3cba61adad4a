// The report page writer: the page is one HTML document whose report data
// reads back as the report, whatever text the report carries, and a page
// that cannot be written is an error that leaves nothing behind.
#include "report_page.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/temp_dir.h"
#include "tool_error.h"

namespace {

using nlohmann::json;

std::string ReadText(const std::string& path) {
  const ytest::Bytes bytes = ytest::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
  ytest::WriteFileBytes(path, ytest::Bytes(text.begin(), text.end()));
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A report whose messages hold what could end or hide the end of a script
// element, many times over so that the text crosses the writer's pieces.
json HostileReport(int assets) {
  json report = {
      {"schema", 1},
      {"tool", {{"name", "yassets"}, {"version", "1.0.0"}}},
      {"options", {{"size", "160x120"}, {"render", true}, {"strict", false}}},
      {"roots", {"assets/</script>"}},
      {"summary",
       {{"assets", assets}, {"errors", assets}, {"warnings", 0}, {"ok", 0}, {"seconds", 1.5}}},
      {"assets", json::array()}};
  for (int i = 0; i < assets; ++i) {
    const std::string n = std::to_string(i);
    report["assets"].push_back(
        {{"path", "m/</SCRIPT ><" + n + ".ymd"},
         {"kind", "ymd"},
         {"bytes", i},
         {"hash", "00ff"},
         {"status", "error"},
         {"findings",
          {{{"level", "error"},
            {"code", "ymd.refused"},
            {"message",
             "bad </script><script>alert(1)</script> <!--<script> \u00e9\u2028 \\ \" " + n}}}},
         {"info", nullptr},
         {"thumbnail", nullptr},
         {"textures", json::array()},
         {"seconds", 0.25}});
  }
  return report;
}

TEST(WriteReportPage, EmbedsTheReportSoThatItReadsBackWhateverTextItHolds) {
  ytest::TempDir dir;
  const json report = HostileReport(2000);
  const std::string text = report.dump(2);
  ASSERT_GT(text.size(), 3u * 16 * 1024);
  WriteText(dir.File("report.json"), text);
  WriteReportPage(dir.File("report.json"), dir.File("index.html"));

  const std::string page = ReadText(dir.File("index.html"));
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
  const std::string open = "<script id=\"report\" type=\"application/json\">";
  const size_t start = page.find(open);
  ASSERT_NE(start, std::string::npos);
  EXPECT_EQ(page.find(open, start + 1), std::string::npos);
  // A browser ends the element at the first "</script" in any case; the
  // data must reach exactly there and no further.
  const size_t dataStart = start + open.size();
  const size_t end = page.find("</script", dataStart);
  ASSERT_NE(end, std::string::npos);
  const std::string data = page.substr(dataStart, end - dataStart);
  EXPECT_EQ(data.find('<'), std::string::npos);
  EXPECT_EQ(json::parse(data), report);
  // The page's own script follows, whole.
  EXPECT_NE(page.find("<script>", end), std::string::npos);
  EXPECT_NE(page.find("</script>\n</body>", end), std::string::npos);
}

TEST(WriteReportPage, RefusesWhatItCannotReadOrWrite) {
  ytest::TempDir dir;
  const std::string report = dir.File("report.json");
  const std::string reportText = HostileReport(1).dump();
  WriteText(report, reportText);
  WriteText(dir.File("file"), "x");
  ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("report.json", dir.File("link").c_str()), 0);
  const struct {
    const char* report;
    const char* page;
    const char* named;  // the path the message names
  } cases[] = {
      {"missing.json", "index.html", "missing.json"},
      {"folder", "index.html", "folder"},
      {"fifo", "index.html", "fifo"},
      {"report.json", "missing/index.html", "missing/index.html"},
      {"report.json", "file/index.html", "file/index.html"},
      {"report.json", "folder", "folder"},
      {"report.json", "fifo", "fifo"},
      {"report.json", "report.json", "report.json"},
      {"report.json", "link", "link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.report) + " -> " + c.page);
    try {
      WriteReportPage(dir.File(c.report), dir.File(c.page));
      ADD_FAILURE() << "no error";
    } catch (const ToolError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(dir.File(c.named) + ": ", 0), 0u) << e.what();
    }
    EXPECT_FALSE(Exists(dir.File("index.html")));
    EXPECT_FALSE(Exists(dir.File("missing")));
    EXPECT_EQ(ReadText(report), reportText);
  }
}

TEST(WriteReportPage, APageCutShortByAFullDiskIsRemoved) {
  ytest::TempDir dir;
  WriteText(dir.File("report.json"), HostileReport(200).dump());
  // Writes past the file size limit fail as on a full disk (EFBIG once the
  // signal is ignored).
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  struct rlimit small = before;
  small.rlim_cur = 8192;
  signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_THROW(WriteReportPage(dir.File("report.json"), dir.File("index.html")), ToolError);
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(Exists(dir.File("index.html")));
}

}  // namespace
