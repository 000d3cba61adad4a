/*
 * Starts a viewer, waits for its first loaded frame and closes it again. The constructor launches
 * the process, and WaitUntilShown remembers the window it finds. CloseAndWait closes that window,
 * or looks one up by pid if none is known yet.
 */
#include "harness/viewer_run.h"

#include <algorithm>

namespace e2e {

ViewerProcess::ViewerProcess(const XvfbServer& server, const std::string& program,
                             const std::vector<std::string>& args, ShownTest shown,
                             const std::vector<std::string>& wrapper, const Environment& extraEnv)
    : shown_(std::move(shown)) {
  std::vector<std::string> command = wrapper;
  command.push_back(program);
  command.insert(command.end(), args.begin(), args.end());
  Environment env = ViewerEnvironment(server);
  for (const auto& item : extraEnv) {
    // Preloads add up: sanitized builds already preload a library.
    auto same = std::find_if(env.begin(), env.end(),
                             [&](const auto& existing) { return existing.first == item.first; });
    // The search also sees items added earlier in this loop, so two LD_PRELOAD entries in extraEnv
    // end up as one "a.so:b.so".
    if (same != env.end() && item.first == "LD_PRELOAD")
      same->second += ":" + item.second;
    else
      env.push_back(item);
  }
  process_ = std::make_unique<ChildProcess>(command, env);
}

Window ViewerProcess::WaitUntilShown(XSession& session, Milliseconds timeout) {
  // One deadline covers both waits: a window that takes 3 s of 20 leaves 17 s for the image.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  window_ = session.WaitForWindow(*process_, timeout);
  if (!window_) return 0;
  auto left = std::chrono::duration_cast<Milliseconds>(deadline - std::chrono::steady_clock::now());
  // Even with 0 left, WaitForImage captures once before it gives up.
  auto image = session.WaitForImage(window_, shown_, std::max(left, Milliseconds(0)));
  return image ? window_ : 0;
}

ProcessResult ViewerProcess::CloseAndWait(XSession& session, Milliseconds timeout) {
  if (!window_) window_ = session.FindWindowByPid(process_->Pid());
  if (window_) session.Close(window_);
  return process_->Wait(timeout);
}

}  // namespace e2e
