// The report's page: a contact sheet of every asset, self-contained.
#pragma once

#include <string>

// Writes DIR's index.html from the report document at reportJsonPath (streamed; thumbnails are
// paths relative to the page)
void WriteReportPage(const std::string& reportJsonPath, const std::string& pagePath);
