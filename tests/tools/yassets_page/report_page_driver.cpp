// Writes the report page the way the tool does, for the browser test.
#include <cstdio>

#include "report_page.h"
#include "tool_error.h"
#include "program_args.h"

int main(int argc, char** argv) {
  const ProgramArguments arguments = ParseProgramArguments(
      argc, argv, "report_page_driver",
      "usage: report_page_driver REPORT.json PAGE.html\n  writes the report page of REPORT.json\n",
      2, 2);
  try {
    WriteReportPage(arguments.operands[0], arguments.operands[1]);
  } catch (const ToolError& e) {
    fprintf(stderr, "report_page_driver: %s\n", e.what());
    return 1;
  }
  return 0;
}
