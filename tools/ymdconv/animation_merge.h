// Animations kept in files of their own (--animation FILE[=NAME]), for the
// model being converted: IQM animation files and MD5 .md5anim files are read
// by ymdconv itself, any other file through Assimp in its child process.
#pragma once

#include <assimp/anim.h>

#include <memory>
#include <string>
#include <vector>

#include "conversion_notes.h"
#include "convert_options.h"
#include "iqm_reader.h"

namespace ymdconv {

class SourceScene;

// Every animation of every file, in order, named by the file's =NAME (a
// single animation only), else its own name, else (a single unnamed one) the
// file's base name. Their channels name joints; those the model lacks are
// named in one note per file and ignored by the sampling. An IQM animation
// file without joint names (its poses only, as Cube 2's are) is mapped onto
// the joints of an IQM model in order, when their number and hierarchy
// agree. Throws ToolError naming the file: unreadable, damaged, without an
// animation, =NAME on several, poses that do not fit the model.
struct MergedAnimation {
  std::string path;  // the file it came from
  std::unique_ptr<aiAnimation> animation;
};

std::vector<MergedAnimation> LoadAnimationFiles(const SourceScene& model,
                                                const ConvertOptions& options,
                                                ConversionNotes& notes);

}  // namespace ymdconv
