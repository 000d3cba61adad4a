// ymdbuild: writes the bundled sample model and its textures.
//
//   ymdbuild sample OUTDIR   writes OUTDIR/walker.ymd and its .ytx textures
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "sample_textures.h"
#include "yexception.h"
#include "ymd_builder.h"
#include "program_args.h"

namespace {

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot open " + path + " for writing");
  // A short count can mean a full disk, but buffered bytes may also fail only when fclose flushes
  // them, so both results are tested. The close stands first in the condition, so the file is
  // closed even when the count is wrong.
  const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
  if (std::fclose(file) != 0 || written != bytes.size())
    throw std::runtime_error("cannot write " + path);
}

int WriteSample(const std::string& directory) {
  // Missing parent directories are made too, and a directory that already exists is no error, so
  // the sample can be written again over an older one.
  std::filesystem::create_directories(directory);
  WriteFile(directory + "/walker.ymd",
            ymdbuild::Build(ymdbuild::WalkerModel(), ymdbuild::WalkerBuildOptions()));
  ymdbuild::WriteWalkerTextures(directory);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char kUsage[] = "usage: ymdbuild sample OUTDIR\n  writes the sample walker and its textures\n";
  // Both operands are indexed below with no check here, so the parse has to yield two of them.
  const ProgramArguments arguments = ParseProgramArguments(argc, argv, "ymdbuild", kUsage, 2, 2);
  if (arguments.operands[0] != "sample") {
    std::fprintf(stderr, "ymdbuild: unknown command \"%s\" (ymdbuild --help for usage)\n",
                 arguments.operands[0].c_str());
    // An unknown command exits with 2, while a failure during the writing exits with 1.
    return 2;
  }
  try {
    return WriteSample(arguments.operands[1]);
  } catch (const YException& e) {
    std::fprintf(stderr, "ERROR: %s\n", e.message);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ERROR: %s\n", e.what());
  }
  return 1;
}
