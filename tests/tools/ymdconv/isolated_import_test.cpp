// ymdconv on damaged or huge sources: whatever the importer does with them
// (a crash, a hang, a runaway allocation), the tool ends with one line, exit
// status 1 and nothing written, or converts what it was given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion_checks.h"
#include "support/sanitized_build.h"
#include "support/temp_dir.h"

namespace ymdconv_test {
namespace {

const char kAse[] = R"(*3DSMAX_ASCIIEXPORT	200
*SCENE {
	*SCENE_FIRSTFRAME 0
	*SCENE_LASTFRAME 100
	*SCENE_FRAMESPEED 30
	*SCENE_TICKSPERFRAME 160
}
*MATERIAL_LIST {
	*MATERIAL_COUNT 1
	*MATERIAL 0 {
		*MATERIAL_NAME "mat"
		*MATERIAL_DIFFUSE 0.5 0.5 0.5
	}
}
*GEOMOBJECT {
	*NODE_NAME "box"
	*MESH {
		*TIMEVALUE 0
		*MESH_NUMVERTEX 3
		*MESH_NUMFACES 1
		*MESH_VERTEX_LIST {
			*MESH_VERTEX 0 0 0 0
			*MESH_VERTEX 1 1 0 0
			*MESH_VERTEX 2 0 1 0
		}
		*MESH_FACE_LIST {
			*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1 *MESH_SMOOTHING 1 *MESH_MTLID 0
		}
		*MESH_NUMTVERTEX 3
		*MESH_TVERTLIST {
			*MESH_TVERT 0 0 0 0
			*MESH_TVERT 1 1 0 0
			*MESH_TVERT 2 0 1 0
		}
		*MESH_NUMTVFACES 1
		*MESH_TFACELIST {
			*MESH_TFACE 0 0 1 2
		}
	}
	*MATERIAL_REF 0
}
)";

// A flat grid of n x n quads. At n = 250 its import takes far longer than
// 0.1 s and adds far more than 16 MB; at n = 300 its 90601 vertices are
// more than a .ymd could hold eight times over.
std::string GridObj(int n) {
  std::string obj;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) obj += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int a = y * (n + 1) + x + 1;
      obj += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " +
             std::to_string(a + n + 2) + " " + std::to_string(a + n + 1) + "\n";
    }
  return obj;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at == std::string::npos) throw std::logic_error("no \"" + from + "\" in the fixture");
  return text.replace(at, from.size(), to);
}

TEST(IsolatedImportTest, AnImporterFailureIsOneLineAndNothingWritten) {
  const std::string kSignal11 = "the importer failed (signal 11) reading this file";
  struct Case {
    const char* what;
    const char* extension;
    std::string source;
    std::vector<std::string> options;
    std::string message;  // empty: converts
    // Reads past the end of the importer's own arrays: whether that faults
    // depends on the heap's layout (a sanitized build's differs), so either
    // outcome is right as long as it is one of the two.
    bool mayConvert = false;
  };
  const Case cases[] = {
      {"intact md5mesh", "md5mesh", kMd5Mesh, {}, ""},
      {"md5mesh vertex weighing past the weight list",
       "md5mesh",
       Replaced(kMd5Mesh, "vert 1 ( 1 0 ) 1 1", "vert 1 ( 1 0 ) 1 900"),
       {},
       kSignal11,
       true},
      {"md5mesh with more triangles counted than given",
       "md5mesh",
       Replaced(kMd5Mesh, "numtris 1", "numtris 5"),
       {},
       kSignal11},
      {"md5mesh weight on a joint it lacks",
       "md5mesh",
       Replaced(kMd5Mesh, "weight 1 1 1.0", "weight 1 9 1.0"),
       {},
       ""},
      {"intact ase", "ase", kAse, {}, ""},
      {"ase texture face past the face list",
       "ase",
       Replaced(kAse, "*MESH_TFACE 0 0 1 2", "*MESH_TFACE 3 0 1 2"),
       {},
       kSignal11},
      {"ase face naming a missing vertex", "ase", Replaced(kAse, "C: 2 AB", "C: 9 AB"), {}, ""},
      {"import over the time limit",
       "obj",
       GridObj(250),
       {"--time-limit", "0.1"},
       "the importer took longer than 0.1 s reading this file"},
      {"OBJ too big to import", "obj", GridObj(300), {}, "has more than 65536 vertices"},
      {"import over the memory limit",
       "obj",
       GridObj(250),
       {"--memory-limit", "16"},
       "the importer needed more than 16 MB reading this file"},
  };
  for (const Case& c : cases) {
    // NOTE: AddressSanitizer cannot run under an address-space limit, so
    // the tool sets none in a sanitized build.
    if (ytest::kAddressSanitized && c.options.size() && c.options[0] == "--memory-limit") continue;
    ytest::TempDir work;
    const std::string source = work.File(std::string("in.") + c.extension);
    ytest::WriteFileBytes(source, ytest::Bytes(c.source.begin(), c.source.end()));
    std::vector<std::string> args{source, work.File("out.ymd"), "--no-textures"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun run = RunYmdconv(args);
    if (c.message.empty() || (c.mayConvert && run.exitCode == 0)) {
      EXPECT_EQ(run.exitCode, 0) << c.what << ": " << run.err;
      continue;
    }
    EXPECT_EQ(run.exitCode, 1) << c.what;
    EXPECT_EQ(Lines(run.err).size(), 1u) << c.what << ": " << run.err;
    EXPECT_EQ(run.err.rfind("ymdconv: " + source + ": ", 0), 0u) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(DirectoryEntries(work.Path()),
              std::vector<std::string>{source.substr(work.Path().size() + 1)})
        << c.what;
  }
}

}  // namespace
}  // namespace ymdconv_test
