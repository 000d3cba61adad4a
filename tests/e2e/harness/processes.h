// The shared child-process and Xvfb helpers under the harness's names, and
// the environment every program run under the private server needs.
#pragma once

#include "support/child_process.h"
#include "support/xvfb_server.h"

namespace e2e {

using ytest::ChildProcess;
using ytest::Environment;
using ytest::ProcessResult;
using ytest::XvfbServer;

// DISPLAY for `server` and software GL: what every viewer run needs.
// Sanitized builds also preload keep_modules_loaded (see there).
Environment ViewerEnvironment(const XvfbServer& server);

}  // namespace e2e
