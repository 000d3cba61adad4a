// Finding the assets under the roots: every .ytx and .ymd, sorted by path.
#pragma once

#include <string>
#include <vector>

enum class AssetKind { kTexture, kModel, kDirectory };

struct FoundAsset {
  std::string path;
  AssetKind kind;
  std::string problem;  // a directory: why it could not be read
};

const char* KindName(AssetKind kind);  // "ytx", "ymd", "dir"

// Walks each root recursively. Symbolic links to directories are not
// followed (whatever they lead to inside the roots is reached by its own
// path, and nothing outside is); a directory reached twice (bind mounts,
// overlapping roots) is walked once. A directory that cannot be listed is
// returned as a kDirectory entry with its cause. A file given as a root is
// that asset. Throws ToolError for a missing root, a root that is a file
// other than a .ytx or .ymd, and a folder without assets ("no assets under
// ROOT"). Sorted by path, each path once.
std::vector<FoundAsset> WalkRoots(const std::vector<std::string>& roots);

// `path` with repeated and trailing separators and "." components removed.
std::string NormalizePath(const std::string& path);
