/*
 * Turns the settings and the assets of a run into strings and JSON entries. Names and keys come
 * from the arguments and constants alone, so separate processes arrive at the same ones without
 * exchanging them. Only UnfinishedEntry looks at the disk, and what it cannot read it leaves out
 * of the entry.
 */
#include "check_settings.h"

#include <sys/stat.h>

#include <cctype>

#include "content_hash.h"
#include "previews.h"
#include "tool_error.h"

std::string ThumbnailName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
  for (char& c : base)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') c = '_';
  if (base.size() > 48) base.resize(48);
  // The hash covers the whole path, so x/a.glb and y/a.glb get different names although both bases
  // are a.glb.
  return "thumbs/" + base + "-" + HashBytes(path.data(), path.size()).substr(0, 12) + ".png";
}

std::string CacheOptionsKey(const CheckSettings& settings) {
  std::string key = "yassets " + settings.version + "\ncache 3\nthumbnail " +
                    std::to_string(settings.width) + "x" + std::to_string(settings.height) +
                    "\nrender " + (settings.render ? "1" : "0") + "\nview " +
                    ViewName(settings.view) + "\n";
  if (settings.strict) key += "strict\n";
  // Without render this line is left out, so the previews flag alone does not change the key.
  if (settings.render && settings.previews)
    key += "preview webp " + std::to_string(kPreviewQuality) + " " +
           std::to_string(kPreviewMaxFrames) + "\n";
  return key;
}

Json UnreadableDirectoryEntry(const FoundAsset& asset) {
  Json entry = NewEntry(asset.path, "dir");
  AddFinding(entry, Level::kError, "walk.unreadable",
             asset.path + ": cannot be listed: " + asset.problem);
  return entry;
}

Json UnfinishedEntry(const FoundAsset& asset, const std::string& code, const std::string& message) {
  Json entry = NewEntry(asset.path, KindName(asset.kind));
  struct stat info;
  // Only a regular file is hashed: opening a FIFO for reading could block.
  if (stat(asset.path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    entry["bytes"] = uint64_t(info.st_size);
    try {
      // A file that cannot be hashed still gets its entry, with its size but no hash.
      entry["hash"] = HashFile(asset.path);
    } catch (const ToolError&) {
    }
  }
  AddFinding(entry, Level::kError, code, message);
  return entry;
}
