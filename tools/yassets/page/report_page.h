// The report page of yassets: one index.html that shows a report.json as a
// contact sheet (cards with thumbnails and status colours, counts, filters by
// status and kind, search by path, a details panel per asset) with its style
// and script inline, so it works from file:// with no network.
#pragma once

#include <string>

// Writes the page at pagePath from the report document at reportJsonPath,
// streamed (memory does not grow with the report); thumbnails are paths
// relative to the page's directory. The report is embedded as given, with
// every "<" written as its JSON escape so that no text in it can end or
// reopen the script element that holds it; it must be a JSON document of
// the report schema (the page reads it, this function does not).
// pagePath is written directly, not through a temporary: the caller builds
// the report directory aside and puts it in place whole. Throws ToolError
// ("path: cause") when the report cannot be read, when pagePath is the
// report itself or exists but is not a regular file, or when the page cannot
// be written; a partly written page is then removed.
void WriteReportPage(const std::string& reportJsonPath, const std::string& pagePath);
