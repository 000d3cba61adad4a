#include "arguments.h"

#include <cstring>

#include "ystdlib.h"

namespace {
constexpr int kMaxArguments = 32;
}

bool ChooseTexturePath(int argc, char* const* argv, char (&path)[260]) {
  if (argc <= 0 || !argv) return false;
  // Only the first 32 arguments count; the last of them names the texture
  // (the program name itself when there are no others).
  const char* candidate = argv[(argc < kMaxArguments ? argc : kMaxArguments) - 1];
  if (!candidate || !strstr(candidate, ".ytx")) return false;
  Y_Sprintf(path, sizeof path, "%s", candidate);
  return true;
}
