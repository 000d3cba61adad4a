// The command-line conventions of every program we build, helpers and
// benchmarks included: "--help" prints the usage on standard output and
// exits 0; "--" ends the options; any other argument that starts with '-'
// (but "-" alone) and is not one of the program's flags is refused, as is a
// wrong number of operands: one line on standard error, exit 2, before the
// program has done anything.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

struct ProgramArguments {
  std::vector<std::string> operands;
  std::vector<std::string> flags;  // those given, of the program's `flags`
  bool Has(const char* flag) const {
    for (const std::string& given : flags)
      if (given == flag) return true;
    return false;
  }
};

// `usage` is the whole usage text ("usage: NAME ...\n"); `flags` the
// options without a value the program takes.
inline ProgramArguments ParseProgramArguments(int argc, char** argv, const char* name,
                                              const char* usage, size_t fewest, size_t most,
                                              std::initializer_list<const char*> flags = {}) {
  ProgramArguments arguments;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (options && strcmp(argument, "--") == 0) {
      options = false;
    } else if (options && strcmp(argument, "--help") == 0) {
      fputs(usage, stdout);
      exit(0);
    } else if (options && argument[0] == '-' && argument[1] != '\0') {
      bool known = false;
      for (const char* flag : flags) known = known || strcmp(argument, flag) == 0;
      if (!known) {
        fprintf(stderr, "%s: unknown option \"%s\" (%s --help for usage)\n", name, argument, name);
        exit(2);
      }
      arguments.flags.push_back(argument);
    } else {
      arguments.operands.push_back(argument);
    }
  }
  if (arguments.operands.size() < fewest || arguments.operands.size() > most) {
    fprintf(stderr, "%s: %s operands (%s --help for usage)\n", name,
            arguments.operands.size() < fewest ? "too few" : "too many", name);
    exit(2);
  }
  return arguments;
}
