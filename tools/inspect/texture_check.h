// Whether ymdview shows a texture file: the one check the tools make of a
// model's texture, so that they agree with the viewer file by file.
#pragma once

#include <string>

struct TextureCheck {
  // False when the viewer's whole-file read fails (missing, empty, not a
  // regular file, ...): the viewer passes over such a file to the next place
  // it searches. `problem` then says why it could not be read.
  bool readable = false;
  // Empty when the viewer loads the file; otherwise one line, to follow the
  // file's name, saying why it would end the viewer's load.
  std::string problem;
};

// Loads `path` exactly as ymdview loads a material's map, without OpenGL:
// the whole file read, ytxlib's sized begin call, the pixel size and format
// check, every frame's stored planes checked against what they must fill,
// then every frame decoded through ytxlib. What OpenGL itself may refuse
// (a side over the driver's limit) is not known here; the viewer draws the
// default map for such a texture.
TextureCheck CheckTextureAsViewerLoads(const std::string& path);
