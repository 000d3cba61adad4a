// ymdtool render against ymdview itself: for several states the viewer's F5
// screenshot, taken under a private Xvfb while paused at frame 0 after the
// same keys, and the tool's PNG must be the same image.
//
// The sample's face texture is animated, and how far it has played when
// Pause is pressed depends on timing, so the fixture is the walker with its
// textures except that one: the face then shows the generated default map.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "harness/processes.h"
#include "harness/x_session.h"
#include "rgb_png.h"
#include "ymdtool_runner.h"

namespace ymdtool_test {
namespace {

using std::chrono::milliseconds;

// The viewer's screenshot: an 18-byte header, then BGR rows from the bottom.
RgbImage ReadScreenshot(const std::string& path) {
  const ytest::Bytes file = ytest::ReadFileBytes(path);
  RgbImage image;
  image.width = file[12] | file[13] << 8;
  image.height = file[14] | file[15] << 8;
  const size_t stride = size_t(image.width) * 3;
  EXPECT_EQ(file.size(), 18 + stride * image.height);
  image.rgb.resize(stride * image.height);
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* row = &file[18 + (image.height - 1 - y) * stride];
    for (size_t x = 0; x < stride; x += 3) {
      image.rgb[y * stride + x] = row[x + 2];
      image.rgb[y * stride + x + 1] = row[x + 1];
      image.rgb[y * stride + x + 2] = row[x];
    }
  }
  return image;
}

// Runs `command` in `directory` through the shell, as a user would there.
std::vector<std::string> InDirectory(const std::string& directory, const std::string& command) {
  return {"/bin/sh", "-c", "cd '" + directory + "' && exec " + command};
}

bool WaitForFile(const std::string& path, size_t size, milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (FILE* file = fopen(path.c_str(), "rb")) {
      fseek(file, 0, SEEK_END);
      const long length = ftell(file);
      fclose(file);
      if (length >= 0 && size_t(length) == size) return true;
    }
    std::this_thread::sleep_for(milliseconds(50));
  }
  return false;
}

TEST(YmdToolMatchesViewer, RenderIsTheViewersScreenshotForEveryState) {
  ytest::TempDir dir;
  const std::string samples = YORVANE_SOURCE_DIR "/samples/models/";
  for (const char* name : {"walker.ymd", "walker_hide.ytx", "walker_hide_n.ytx",
                           "walker_hide_g.ytx", "walker_plates.ytx", "walker_plates_n.ytx"})
    ytest::WriteFileBytes(dir.File(name), ytest::ReadFileBytes(samples + name));

  e2e::XvfbServer server;
  e2e::XSession session(server.DisplayName());
  ytest::ChildProcess viewer(InDirectory(dir.Path(), YMDVIEW_PROGRAM " walker.ymd"),
                             e2e::ViewerEnvironment(server));
  const Window window = session.WaitForWindow(viewer, milliseconds(60000));
  ASSERT_NE(window, 0u) << viewer.Stderr();
  // The title names the model once it is loaded and drawn.
  for (int i = 0; i < 600 && session.Title(window).find("walker.ymd [") != 0; ++i)
    std::this_thread::sleep_for(milliseconds(50));
  ASSERT_EQ(session.Title(window).find("walker.ymd ["), 0u) << session.Title(window);
  // Paused, then back to frame 0 of the sequence: every later state is still.
  ASSERT_TRUE(session.PressKey(window, XK_Pause));
  ASSERT_TRUE(session.PressKey(window, XK_Return));

  // Keys pressed since the previous state, and every option the tool needs
  // to show the same (the viewer always draws its HUD).
  const struct {
    std::vector<KeySym> keys;
    std::vector<std::string> options;
  } kStates[] = {
      {{}, {}},
      {{XK_space, XK_s}, {"--sequence", "walk", "--skin", "1"}},
      {{XK_l, XK_m, XK_m}, {"--sequence", "walk", "--skin", "1", "--lod", "1", "--map", "gloss"}},
      {{XK_m, XK_m, XK_l, XK_u}, {"--sequence", "walk", "--skin", "1", "--bump", "off"}},
      {{XK_u, XK_k, XK_w, XK_F4, XK_v},
       {"--sequence", "1", "--skin", "1", "--overlays", "skeleton,wireframe", "--bone", "0",
        "--weights", "off"}},
      // Every other overlay, on the blended aim sequence; the ragdoll
      // replaces the skeleton.
      {{XK_space, XK_k, XK_w, XK_v, XK_r, XK_h, XK_b, XK_a, XK_t, XK_c},
       {"--sequence", "aim", "--skin", "1", "--bone", "0", "--overlays",
        "ragdoll,hitboxes,bbox,attachments,tbn,collision"}},
  };
  int number = 0;
  for (const auto& state : kStates) {
    SCOPED_TRACE("state " + std::to_string(number));
    for (KeySym key : state.keys) ASSERT_TRUE(session.PressKey(window, key));
    ASSERT_TRUE(session.PressKey(window, XK_F5));
    char shot[32];
    snprintf(shot, sizeof shot, "ymdview%05d.tga", number++);
    ASSERT_TRUE(WaitForFile(dir.File(shot), 18 + 800 * 600 * 3, milliseconds(60000)))
        << shot << "; viewer stderr: " << viewer.Stderr();

    std::string command = kTool + " render walker.ymd tool.png --hud";
    for (const std::string& option : state.options) command += " " + option;
    ytest::ChildProcess tool(InDirectory(dir.Path(), command), ToolEnvironment({{"DISPLAY", ""}}));
    const ytest::ProcessResult ended = tool.Wait(std::chrono::minutes(2));
    ASSERT_TRUE(ended.exited && ended.status == 0) << tool.Stderr();

    const RgbImage expected = ReadScreenshot(dir.File(shot));
    const RgbImage actual = ReadRgbPng(dir.File("tool.png"));
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    size_t differing = 0;
    int largest = 0, firstX = -1, firstY = -1;
    for (size_t i = 0; i < expected.rgb.size(); ++i) {
      const int difference = std::abs(int(expected.rgb[i]) - int(actual.rgb[i]));
      if (difference != 0 && differing++ == 0) {
        firstX = int(i / 3 % size_t(expected.width));
        firstY = int(i / 3 / size_t(expected.width));
      }
      largest = std::max(largest, difference);
    }
    EXPECT_EQ(differing, 0u) << "largest difference " << largest << ", first at (" << firstX << ", "
                             << firstY << ")";
  }
  session.Close(window);
  const ytest::ProcessResult closed = viewer.Wait(milliseconds(30000));
  EXPECT_TRUE(closed.exited && closed.status == 0);
}

}  // namespace
}  // namespace ymdtool_test
