// Writes the fuzz seed corpus: plain images (unscrambled, check word filled
// in) of builder-made models, one file each, into the directory given.
#include <cstdio>
#include <string>

#include "ymd_builder.h"
#include "ymd_test_models.h"
#include "program_args.h"

namespace {

bool Write(const std::string& path, const std::vector<uint8_t>& image) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = fwrite(image.data(), 1, image.size(), file) == image.size();
  return fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir =
      ParseProgramArguments(argc, argv, "ymd_fuzz_seeds",
                            "usage: ymd_fuzz_seeds CORPUS\n  writes the seed models into CORPUS\n", 1, 1)
          .operands[0];
  ymdbuild::Model minimal = ymdbuild::MinimalModel();
  ymdbuild::Model lods = minimal;
  ymdbuild::Submodel level = lods.bodyParts[0].models[0].submodel;
  lods.bodyParts[0].models[0].lods = {{400, level}, {100, level}};
  ymdbuild::Model full = ymdtest::FullModel();
  full.collision.clear();  // opaque to ymdlib; keeps the seed small
  bool ok = Write(dir + "/seed_minimal", ymdbuild::BuildPlain(minimal).image) &&
            Write(dir + "/seed_lods", ymdbuild::BuildPlain(lods).image) &&
            Write(dir + "/seed_full", ymdbuild::BuildPlain(full).image);
  return ok ? 0 : 1;
}
