/*
 * Picks the texture path through the toolkit's file-argument chooser, passing ".ytx".
 */
#include "arguments.h"

#include "yw_app.h"

bool ChooseTexturePath(int argc, char* const* argv, char (&path)[260]) {
  return yWidgets::ChooseFileArgument(argc, argv, ".ytx", path);
}
