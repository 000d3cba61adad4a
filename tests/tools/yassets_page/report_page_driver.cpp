// Writes the report page the way the tool does, for the browser test.
#include <cstdio>

#include "report_page.h"
#include "tool_error.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: report_page_driver REPORT.json PAGE.html\n");
    return 2;
  }
  try {
    WriteReportPage(argv[1], argv[2]);
  } catch (const ToolError& e) {
    fprintf(stderr, "report_page_driver: %s\n", e.what());
    return 1;
  }
  return 0;
}
