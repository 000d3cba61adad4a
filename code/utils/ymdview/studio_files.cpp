// The viewer's whole-file read, shared by the model and its textures, which
// both account their blocks to the platform allocator under their own tags.
#include "studio_internal.h"
#include "sysbase.h"
#include "yfile.h"

namespace {

struct FileAllocation {
  int tag;
  size_t asked;
};

void* AllocateFile(size_t bytes, void* context) {
  FileAllocation& allocation = *static_cast<FileAllocation*>(context);
  allocation.asked = bytes;
  return Plat_Alloc(bytes, allocation.tag);
}

void ReleaseFile(void* block, void*) { Plat_Free(block); }

}  // namespace

yfile::WholeFile StudioReadFile(const char* path, size_t maxSize, int tag, size_t* asked) {
  FileAllocation allocation{tag, 0};
  yfile::WholeFile file =
      yfile::ReadWholeFile(path, maxSize, 1, AllocateFile, ReleaseFile, &allocation);
  *asked = allocation.asked;
  return file;
}
