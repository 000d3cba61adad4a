#include "asset_entry.h"

namespace {

// The length of the well-formed UTF-8 sequence at `text` (of `left` bytes),
// or 0: overlong forms, surrogates and values past U+10FFFF are not.
size_t Utf8Length(const unsigned char* text, size_t left) {
  const unsigned char lead = text[0];
  size_t length;
  unsigned char low = 0x80, high = 0xbf;  // the allowed range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (left < length || text[1] < low || text[1] > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (text[i] < 0x80 || text[i] > 0xbf) return 0;
  return length;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// The escape for names, the one place it is made (README, "Names"): a file
// name's UTF-8 text is kept as it is, but for a backslash, written "\\",
// and every byte that is not part of well-formed UTF-8 or is a control
// character (below 0x20, and 0x7f), written "\xHH" with two lower-case
// hex digits. So n\xff.ytx and n\xfe.ytx stay two names, nothing a name
// holds can break a line, and PathFromText gives the bytes back.
std::string PathText(const std::string& path) {
  static const char kHex[] = "0123456789abcdef";
  const auto* bytes = reinterpret_cast<const unsigned char*>(path.data());
  std::string text;
  text.reserve(path.size());
  for (size_t i = 0; i < path.size();) {
    const unsigned char byte = bytes[i];
    if (byte == '\\') {
      text += "\\\\";
      ++i;
    } else if (byte >= 0x20 && byte < 0x7f) {
      text += char(byte);
      ++i;
    } else if (const size_t length = byte >= 0x80 ? Utf8Length(bytes + i, path.size() - i) : 0) {
      text.append(path, i, length);
      i += length;
    } else {
      text += "\\x";
      text += kHex[byte >> 4];
      text += kHex[byte & 15];
      ++i;
    }
  }
  return text;
}

std::string PathFromText(const std::string& text) {
  std::string path;
  path.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      path += '\\';
      ++i;
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
               HexValue(text[i + 2]) >= 0 && HexValue(text[i + 3]) >= 0) {
      path += char(HexValue(text[i + 2]) * 16 + HexValue(text[i + 3]));
      i += 3;
    } else {
      path += text[i];
    }
  }
  return path;
}

Json NewEntry(const std::string& path, const char* kind) {
  Json entry = Json::object();
  entry["path"] = PathText(path);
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
  finding["message"] = PathText(message);  // the names it holds as the paths are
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
