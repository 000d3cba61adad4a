#include <dlfcn.h>

#include "tool_error.h"
#include "worker_module.h"

MakeAssetCheckFunction LoadWorkerModule() {
  static MakeAssetCheckFunction loaded = nullptr;
  if (loaded) return loaded;
  // Found beside the program, or in its private library folder once
  // installed: the program's own library path, which dlopen searches.
  void* module = dlopen(YASSETS_CHECKS_MODULE, RTLD_NOW | RTLD_LOCAL);
  if (!module) ToolFail("cannot load its checks: %s", dlerror());
  loaded = reinterpret_cast<MakeAssetCheckFunction>(dlsym(module, YASSETS_MAKE_ASSET_CHECK));
  if (!loaded) ToolFail("cannot load its checks: %s", dlerror());
  return loaded;
}
