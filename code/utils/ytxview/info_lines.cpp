/*
 * Builds the overlay as a list of positioned strings and draws nothing itself. LayoutInfo empties
 * the caller's layout, then appends the path, the size, a frame line for animated textures, the
 * set flags and a centred key help. Each line goes through AddLine, which hands back the slot for
 * its text.
 */
#include "info_lines.h"

#include "font.h"
#include "ystdlib.h"

namespace {

constexpr int kLeft = 4;
constexpr int kLineHeight = 16;
constexpr float kWhite = 1.0f;
constexpr float kGrey = 0.5f;

// Flags in the order the overlay lists them.
constexpr struct {
  uint8_t bit;
  const char* name;
} kListedFlags[] = {
    {YTX_EIGHTBITALPHA, "EIGHTBITALPHA"},   {YTX_ONEBITALPHA, "ONEBITALPHA"},
    {YTX_LUMINANCEALPHA, "LUMINANCEALPHA"}, {YTX_NORMALMAP, "NORMALMAP"},
    {YTX_DETAILMAP, "DETAILMAP"},           {YTX_CUBEMAP, "CUBEMAP"},
    {YTX_NOCOMPRESSION, "NOCOMPRESSION"},   {YTX_CLAMP, "CLAMP"},
};

// Takes the next slot without a bounds check: at most 12 lines are added, exactly the array's
// size, so another kind of line needs a larger array.
InfoLine& AddLine(InfoLayout* layout, int x, int y, float grey) {
  InfoLine& line = layout->lines[layout->count++];
  line.x = x;
  line.y = y;
  line.grey = grey;
  return line;
}

// The key help, shortened to the keys that do something for this texture.
const char* HelpText(const YTX_Info& info) {
  // Matches cYtxTexture::ChangeScale, which refuses the first doubling when a side exceeds 511.
  bool scalable = info.width <= 511 && info.height <= 511;
  bool animated = info.frameCount > 1;
  if (scalable && animated)
    return "[SPACE] toggle animation   [ARROWS] cycle frames   [+/-] scale image";
  if (scalable) return "[+/-] scale image";
  if (animated) return "[SPACE] toggle animation   [ARROWS] cycle frames";
  return nullptr;
}

}  // namespace

void LayoutInfo(const YTX_Info& info, const char* path, int shownFrame, int scale, int windowWidth,
                int windowHeight, InfoLayout* layout) {
  layout->count = 0;
  InfoLine& name = AddLine(layout, kLeft, 4, kWhite);
  Y_Sprintf(name.text, sizeof name.text, "%s", path);

  InfoLine& size = AddLine(layout, kLeft, 26, kWhite);
  if (scale > 0)
    Y_Sprintf(size.text, sizeof size.text, "Texture: %d x %d x %d (%ix scale)", info.width,
              info.height, info.bytes, 1 << scale);
  else
    Y_Sprintf(size.text, sizeof size.text, "Texture: %d x %d x %d", info.width, info.height,
              info.bytes);

  int flagsY = 48;
  if (info.frameCount > 1) {
    InfoLine& frame = AddLine(layout, kLeft, 42, kWhite);
    // Pads the frame number so the text keeps its length during playback: frame 3 of 12 reads "
    // 3/12".
    const char* format = info.frameCount > 100  ? "Frame: %3i/%3i, framerate: %.0f"
                         : info.frameCount > 10 ? "Frame: %2i/%2i, framerate: %.0f"
                                                : "Frame: %i/%i, framerate: %.0f";
    Y_Sprintf(frame.text, sizeof frame.text, format, shownFrame + 1, info.frameCount,
              (double)info.frameRate);
    flagsY = 64;
  }

  for (const auto& flag : kListedFlags) {
    // Unset flags take no row: two set flags on a still texture sit at 48 and 64.
    if (!(info.flags & flag.bit)) continue;
    InfoLine& line = AddLine(layout, kLeft, flagsY, kWhite);
    Y_Sprintf(line.text, sizeof line.text, "%s", flag.name);
    flagsY += kLineHeight;
  }

  if (const char* help = HelpText(info)) {
    // Half the leftover width centres the text: 400 pixels in a 640-pixel window start at 120.
    InfoLine& line =
        AddLine(layout, (windowWidth - FontTextWidth(help)) >> 1, windowHeight - 22, kGrey);
    Y_Sprintf(line.text, sizeof line.text, "%s", help);
  }
}
