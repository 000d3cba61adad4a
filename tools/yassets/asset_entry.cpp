#include "asset_entry.h"

Json NewEntry(const std::string& path, const char* kind) {
  Json entry = Json::object();
  entry["path"] = path;
  entry["kind"] = kind;
  entry["bytes"] = nullptr;
  entry["hash"] = nullptr;
  entry["status"] = "ok";
  entry["findings"] = Json::array();
  entry["info"] = nullptr;
  entry["thumbnail"] = nullptr;
  entry["textures"] = Json::array();
  entry["seconds"] = 0.0;
  return entry;
}

void AddFinding(Json& entry, Level level, const std::string& code, const std::string& message) {
  Json finding = Json::object();
  finding["level"] = level == Level::kError ? "error" : "warning";
  finding["code"] = code;
  finding["message"] = message;
  entry["findings"].push_back(finding);
  if (level == Level::kError)
    entry["status"] = "error";
  else if (entry["status"] == "ok")
    entry["status"] = "warning";
}

bool HasErrorCode(const Json& entry, const std::string& prefix) {
  for (const Json& finding : entry["findings"])
    if (finding["level"] == "error" && finding["code"].get<std::string>().rfind(prefix, 0) == 0)
      return true;
  return false;
}

std::string DumpJson(const Json& value, int indent) {
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}
