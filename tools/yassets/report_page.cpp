#include "report_page.h"

#include <cstdio>

#include "tool_error.h"

// A plain page until the contact sheet lands: it points at the document.
void WriteReportPage(const std::string& reportJsonPath, const std::string& pagePath) {
  FILE* page = fopen(pagePath.c_str(), "wb");
  if (!page) ToolFail("%s: cannot be written", pagePath.c_str());
  fprintf(page,
          "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>yassets report</title>"
          "</head>\n<body><p>The report is in <a href=\"report.json\">report.json</a>.</p>"
          "</body></html>\n");
  (void)reportJsonPath;
  if (fclose(page) != 0) ToolFail("%s: write failure", pagePath.c_str());
}
