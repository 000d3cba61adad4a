// One asset's entry of the report document: path, kind, size, content hash,
// status, findings, information document, thumbnail, textures, time taken.
#pragma once

#include <string>

#include "nlohmann/json.hpp"

using Json = nlohmann::ordered_json;

enum class Level { kWarning, kError };

// A file name as the report writes it, in report.json and on the terminal
// alike: reversible, one line, and two names that differ on disk differ
// here (see PathText in asset_entry.cpp for the escape).
std::string PathText(const std::string& path);
// The name on disk again: PathText undone.
std::string PathFromText(const std::string& text);

// A fresh entry with every key present: status "ok", no findings, info,
// thumbnail and textures empty, seconds 0.
// `path` is the name on disk; the entry holds its PathText.
Json NewEntry(const std::string& path, const char* kind);
// Adds a finding and raises the status to match its level. The message is
// written as PathText, so the names in it read as the entries' paths do.
void AddFinding(Json& entry, Level level, const std::string& code, const std::string& message);
bool HasErrorCode(const Json& entry, const std::string& prefix);

// Text for files: invalid UTF-8 replaced, never thrown on.
std::string DumpJson(const Json& value, int indent = -1);
