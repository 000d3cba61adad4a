#include "ytxview_driver.h"

#include <algorithm>

namespace e2e {

bool ShowsLoading(const WindowImage& image) {
  return TextShape(image, kLoadingX, kLoadingY, 10, kViewerBackground) ==
         ExpectedShape("Loading...");
}

bool ShowsTextureLine(const WindowImage& image) {
  return TextShape(image, kTextX, kTextureLineY, 8, kViewerBackground) == ExpectedShape("Texture:");
}

ViewerRun::ViewerRun(const XvfbServer& server, const std::vector<std::string>& args,
                     const std::vector<std::string>& wrapper, const Environment& extraEnv) {
  std::vector<std::string> command = wrapper;
  command.push_back(YTXVIEW_PROGRAM);
  command.insert(command.end(), args.begin(), args.end());
  Environment env = ViewerEnvironment(server);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  process_ = std::make_unique<ChildProcess>(command, env);
}

Window ViewerRun::WaitUntilShown(XSession& session, Milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  window_ = session.WaitForWindow(*process_, timeout);
  if (!window_) return 0;
  auto left = std::chrono::duration_cast<Milliseconds>(deadline - std::chrono::steady_clock::now());
  auto image = session.WaitForImage(window_, ShowsTextureLine, std::max(left, Milliseconds(0)));
  return image ? window_ : 0;
}

ProcessResult ViewerRun::CloseAndWait(XSession& session, Milliseconds timeout) {
  if (!window_) window_ = session.FindWindowByPid(process_->Pid());
  if (window_) session.Close(window_);
  return process_->Wait(timeout);
}

}  // namespace e2e
