// Writes the fuzz seed corpus: IQM files of the tests' builder (a skinned,
// animated model in versions 2 and 1, an animation file of poses only, a
// mesh without animation), one file each, into the directory given.
#include <cstdio>
#include <string>

#include "iqm_fixture.h"
#include "program_args.h"

namespace {

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir =
      ParseProgramArguments(argc, argv, "iqm_fuzz_seeds",
                            "usage: iqm_fuzz_seeds CORPUS\n  writes the seed files into CORPUS\n", 1, 1)
          .operands[0];
  using namespace ymdconv_test;
  IqmFixture v1 = SmallIqm();
  v1.version = 1;
  IqmFixture poses = SmallIqm();
  poses.positions.clear();
  poses.jointNames = false;
  IqmFixture still = SmallIqm();
  still.animations.clear();
  const bool ok = Write(dir + "/seed_v2.iqm", WriteIqm(SmallIqm())) &&
                  Write(dir + "/seed_v1.iqm", WriteIqm(v1)) &&
                  Write(dir + "/seed_poses.iqm", WriteIqm(poses)) &&
                  Write(dir + "/seed_still.iqm", WriteIqm(still));
  return ok ? 0 : 1;
}
