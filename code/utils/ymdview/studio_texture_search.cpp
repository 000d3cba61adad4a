// Where a material's maps are looked for: next to the model, then in the
// asset tree's textures directory. No OpenGL here: tools that only need to
// know which files a model would load (and not draw it) use this alone.
#include <strings.h>

#include <cstring>

#include "studio.h"
#include "ystdlib.h"

namespace {

constexpr int kPathSize = 260;

// Path length without one trailing separator.
void DropTrailingSeparator(char* path) {
  size_t length = strlen(path);
  if (length > 0 && (path[length - 1] == '/' || path[length - 1] == '\\')) path[length - 1] = '\0';
}

// Cuts `path` back, component by component, to the nearest directory whose
// base name starts with `prefix` (any case). False when there is none.
bool CutToDirectory(char* path, const char* prefix) {
  const size_t prefixLength = strlen(prefix);
  for (;;) {
    char base[kPathSize];
    Y_ExtractFileBase(path, base, sizeof base);
    if (strncasecmp(base, prefix, prefixLength) == 0) return true;
    const long remaining = long(strlen(path)) - long(strlen(base)) - 1;
    if (remaining < 0) return false;
    path[remaining] = '\0';
  }
}

}  // namespace

void Studio_FindTextureRoot(const char* cwd, char root[260]) {
  char path[kPathSize];
  Y_Sprintf(path, sizeof path, "%s", cwd);
  DropTrailingSeparator(path);
  if (CutToDirectory(path, "system")) {
    char parent[kPathSize];
    Y_ExtractFilePath(path, parent, sizeof parent);
    Y_Sprintf(root, kPathSize, "%s/base", parent);
    return;
  }
  Y_Sprintf(path, sizeof path, "%s", cwd);
  DropTrailingSeparator(path);
  if (CutToDirectory(path, "models")) {
    Y_ExtractFilePath(path, root, kPathSize);
    return;
  }
  root[0] = '\0';
}

int Studio_TextureCandidates(const char* modelPath, const char* root, const char* name, int map,
                             char paths[2][260]) {
  static const char* const kSuffix[STUDIO_MAPS] = {"", "_n", "_g", ""};
  const char* suffix = map >= 0 && map < STUDIO_MAPS ? kSuffix[map] : "";
  char modelDir[kPathSize], file[kPathSize];
  Y_ExtractFilePath(modelPath, modelDir, sizeof modelDir);
  Y_ExtractFileName(name, file, sizeof file);
  // A model named without a directory lies in the current one, not in "/".
  Y_Sprintf(paths[0], kPathSize, "%s/%s%s", modelDir[0] ? modelDir : ".", file, suffix);
  Y_DefaultExtension(paths[0], ".ytx", kPathSize - 1);
  // Without a root there is no asset tree to look in (not "/textures").
  if (!root[0]) return 1;
  Y_Sprintf(paths[1], kPathSize, "%s/textures/%s%s", root, name, suffix);
  Y_DefaultExtension(paths[1], ".ytx", kPathSize - 1);
  return 2;
}
