/*
 * Recognises the viewer's loading and overlay screens by the shape of their opening characters,
 * and gives ViewerProcess the overlay check as the sign that a run is shown.
 */
#include "ytxview_driver.h"

namespace e2e {

bool ShowsLoading(const WindowImage& image) {
  return TextShape(image, kLoadingX, kLoadingY, 10, kViewerBackground) ==
         ExpectedShape("Loading...");
}

bool ShowsTextureLine(const WindowImage& image) {
  return TextShape(image, kTextX, kTextureLineY, 8, kViewerBackground) == ExpectedShape("Texture:");
}

ViewerRun::ViewerRun(const XvfbServer& server, const std::vector<std::string>& args,
                     const std::vector<std::string>& wrapper, const Environment& extraEnv)
    : ViewerProcess(server, YTXVIEW_PROGRAM, args, ShowsTextureLine, wrapper, extraEnv) {}

}  // namespace e2e
