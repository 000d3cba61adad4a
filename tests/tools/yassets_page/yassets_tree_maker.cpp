// Writes yassets' test tree, for the browser test to check and report on.
#include <cstdio>
#include <exception>

#include "yassets_tree.h"
#include "program_args.h"

int main(int argc, char** argv) {
  const ProgramArguments arguments = ParseProgramArguments(
      argc, argv, "yassets_tree_maker",
      "usage: yassets_tree_maker TREE\n  writes yassets' test tree into TREE, which must not exist\n",
      1, 1);
  try {
    ytest::WriteYassetsTree(arguments.operands[0]);
  } catch (const std::exception& e) {
    fprintf(stderr, "yassets_tree_maker: %s\n", e.what());
    return 1;
  }
  return 0;
}
