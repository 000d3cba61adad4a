// Writes yassets' test tree, for the browser test to check and report on.
#include <cstdio>
#include <exception>

#include "yassets_tree.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: yassets_tree_maker TREE\n");
    return 2;
  }
  try {
    ytest::WriteYassetsTree(argv[1]);
  } catch (const std::exception& e) {
    fprintf(stderr, "yassets_tree_maker: %s\n", e.what());
    return 1;
  }
  return 0;
}
