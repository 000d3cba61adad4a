/*
 * Builds a new environment list on each call, so a caller can extend its own, as ViewerProcess
 * does.
 */
#include "harness/processes.h"

#include "support/sanitized_build.h"

namespace e2e {

Environment ViewerEnvironment(const XvfbServer& server) {
  Environment env = {{"DISPLAY", server.DisplayName()}, {"LIBGL_ALWAYS_SOFTWARE", "1"}};
  if (ytest::kAddressSanitized) env.push_back({"LD_PRELOAD", E2E_KEEP_MODULES_LIBRARY});
  return env;
}

}  // namespace e2e
