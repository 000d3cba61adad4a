// A model made by ymdconv from Minetest's player, opened in ymdview as an
// artist would: the skin the converter wrote beside the model must be the
// one drawn, not the viewer's magenta and black stand-in.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>
#include <tuple>

#include "harness/x_session.h"
#include "support/temp_dir.h"
#include "tools/ymdconv/conversion_checks.h"
#include "ymdview_driver.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

const std::string kPlayerDir =
    std::string(YMDCONV_MODELS_DIR) + "/games/minetest_game/mods/player_api/models/";

// Where the model stands, clear of the HUD's columns of text on the left,
// its switches at the top right and its key help at the bottom.
const Box kModelArea{300, 60, 620, 570};

std::vector<Rgb> SkinColours(const std::string& png) {
  const ymdconv_test::Image skin = ymdconv_test::ReadPngImage(png);
  std::set<std::tuple<int, int, int>> distinct;
  for (size_t i = 0; i + 2 < skin.pixels.size(); i += size_t(skin.channels))
    if (skin.channels < 4 || skin.pixels[i + 3] > 64)
      distinct.insert({skin.pixels[i], skin.pixels[i + 1], skin.pixels[i + 2]});
  std::vector<Rgb> colours;
  for (const auto& [r, g, b] : distinct) colours.push_back(Rgb{uint8_t(r), uint8_t(g), uint8_t(b)});
  return colours;
}

// `pixel` is some skin colour, give or take filtering between neighbouring
// texels, times a brightness should the drawing shade it.
bool HasSkinColour(Rgb pixel, const std::vector<Rgb>& skin) {
  for (Rgb c : skin) {
    const double dot = double(pixel.r) * c.r + double(pixel.g) * c.g + double(pixel.b) * c.b;
    const double norm = double(c.r) * c.r + double(c.g) * c.g + double(c.b) * c.b;
    if (norm == 0) continue;
    const double k = dot / norm;
    if (k < 0.2 || k > 1.5) continue;
    if (std::abs(k * c.r - pixel.r) <= 10 && std::abs(k * c.g - pixel.g) <= 10 &&
        std::abs(k * c.b - pixel.b) <= 10)
      return true;
  }
  return false;
}

// The stand-in map's lit squares; its black ones cannot be told from the
// player's dark shoes.
bool IsMagenta(Rgb c) { return c.r > 96 && c.g < 48 && c.b > 96; }

TEST(ConvertedModelTest, PlayerShowsItsSkinInAnF5Screenshot) {
  ytest::TempDir files;
  const std::string model = files.File("character.ymd");
  std::vector<std::string> args{kPlayerDir + "character.b3d", model, "--texture",
                                kPlayerDir + "character.png"};
  for (const char* cut : {"stand:0-79@30", "sit:81-160@30", "lay:162-166@30", "walk:168-187@30",
                          "mine:189-198@30", "walk_mine:200-219@30"})
    args.insert(args.end(), {"--sequence", cut});
  const ymdconv_test::ToolRun converted = ymdconv_test::RunYmdconv(args);
  ASSERT_EQ(converted.exitCode, 0) << converted.err;

  XvfbServer server;
  XSession session(server.DisplayName());
  ModelViewerRun run(server, {model}, files.Path());
  const Window window = run.WaitUntilShown(session);
  ASSERT_NE(window, 0u) << run.Process().Stderr();
  ASSERT_TRUE(session.PressKey(window, XK_Pause));
  // Under the viewer's fixed light the sides the camera sees first are in
  // shadow with bump mapping on; off, the diffuse map is drawn as stored.
  ASSERT_TRUE(session.PressKey(window, XK_u));
  ASSERT_TRUE(session.PressKey(window, XK_F5));
  const std::string shot = files.File("ymdview00000.tga");
  WindowImage image(0, 0);
  for (int i = 0; i < 1000 && image.Width() == 0; ++i) {
    std::this_thread::sleep_for(milliseconds(10));
    image = ReadScreenshot(shot);
  }
  ASSERT_NE(image.Width(), 0) << "no screenshot; viewer stderr: " << run.Process().Stderr();

  const std::vector<Rgb> skin = SkinColours(kPlayerDir + "character.png");
  int modelPixels = 0, skinPixels = 0, magentaPixels = 0;
  for (int y = kModelArea.y0; y < kModelArea.y1; ++y)
    for (int x = kModelArea.x0; x < kModelArea.x1; ++x) {
      const Rgb c = image.At(x, y);
      if (Near(c, kViewerBackground, 3)) continue;
      ++modelPixels;
      skinPixels += HasSkinColour(c, skin);
      magentaPixels += IsMagenta(c);
    }
  // The player stands about a third of the window high.
  EXPECT_GT(modelPixels, 5000);
  EXPECT_GT(skinPixels, modelPixels * 8 / 10)
      << skinPixels << " of " << modelPixels << " model pixels have a skin colour";
  EXPECT_LT(magentaPixels, modelPixels / 100);

  const ProcessResult closed = run.CloseAndWait(session);
  EXPECT_TRUE(closed.exited && closed.status == 0) << run.Process().Stderr();
}

}  // namespace
}  // namespace e2e
