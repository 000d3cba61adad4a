// Animated WebP and GIF files read back into whole RGB frames with libwebp's
// animation decoder and giflib's reader, independent of the tool's writers.
#pragma once

#include <gif_lib.h>
#include <webp/demux.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ymdtool_test {

// Both readers fill the same struct with full-canvas RGB frames, so a test can compare a frame
// byte for byte with a still of the same size. ReadWebp loads the file through FileBytes and lets
// libwebp compose the frames; ReadGif lets giflib unpack the indices and composes them itself on
// one canvas. Failures are not thrown but land in `error`, which has to be looked at first: a
// failure partway through leaves the frames read before it in place.
struct DecodedAnimation {
  std::string error;  // empty when the file was read
  int width = 0, height = 0;
  int loopCount = -1;                        // 0: forever; -1: no loop record (GIF)
  std::vector<std::vector<uint8_t>> frames;  // width x height x 3, top row first
  std::vector<int> delaysMs;
  std::vector<std::array<uint8_t, 3>> palette;  // GIF: the global one
  int transparent = -1;                         // GIF: the index frames leave see-through
  bool localPalettes = false;                   // GIF: a frame brings its own
};

// A file that cannot be opened gives the same empty vector as an empty one; ReadWebp then reports
// it as no animated WebP.
inline std::vector<uint8_t> FileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* file = fopen(path.c_str(), "rb")) {
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
      bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(file);
  }
  return bytes;
}

inline DecodedAnimation ReadWebp(const std::string& path) {
  const std::vector<uint8_t> bytes = FileBytes(path);
  DecodedAnimation animation;
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  // WebPData only points into `bytes`, which is declared before the decoder and so outlives it.
  const WebPData data = {bytes.data(), bytes.size()};
  std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(
      WebPAnimDecoderNew(&data, &options), WebPAnimDecoderDelete);
  WebPAnimInfo info;
  if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info)) {
    animation.error = path + " is no animated WebP";
    return animation;
  }
  animation.width = int(info.canvas_width);
  animation.height = int(info.canvas_height);
  animation.loopCount = int(info.loop_count);
  int previous = 0;
  while (WebPAnimDecoderHasMoreFrames(decoder.get())) {
    uint8_t* rgba = nullptr;
    int end = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &rgba, &end)) {
      animation.error = path + ": a frame cannot be decoded";
      break;
    }
    std::vector<uint8_t> frame;
    // The decoder owns `rgba` and reuses it, so the pixels are copied out here. Alpha is dropped:
    // pixel 2 takes bytes 8 to 10 and skips 11.
    for (size_t i = 0; i < size_t(animation.width) * animation.height; ++i)
      frame.insert(frame.end(), rgba + i * 4, rgba + i * 4 + 3);
    animation.frames.push_back(std::move(frame));
    // libwebp gives the time at which a frame ends, counted from the start: ends of 42, 83 and 125
    // become delays of 42, 41 and 42.
    animation.delaysMs.push_back(end - previous);
    previous = end;
  }
  return animation;
}

// Frames composed as a viewer composes them when no frame disposes of
// itself: each one's opaque pixels over what the previous left.
inline DecodedAnimation ReadGif(const std::string& path) {
  DecodedAnimation animation;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1 || !gif->SColorMap) {
    animation.error = path + ": " + GifErrorString(gif ? gif->Error : error);
    if (gif) DGifCloseFile(gif, &error);
    return animation;
  }
  animation.width = gif->SWidth;
  animation.height = gif->SHeight;
  for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
    const GifColorType& c = gif->SColorMap->Colors[i];
    animation.palette.push_back({c.Red, c.Green, c.Blue});
  }
  const SavedImage& first = gif->SavedImages[0];
  for (int b = 0; b + 1 < first.ExtensionBlockCount; ++b) {
    const ExtensionBlock& block = first.ExtensionBlocks[b];
    const ExtensionBlock& next = first.ExtensionBlocks[b + 1];
    // The count is stored low byte first: bytes 1, 44, 1 mean 44 + 256 = 300 loops.
    if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
        memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && next.ByteCount == 3 && next.Bytes[0] == 1)
      animation.loopCount = next.Bytes[1] | next.Bytes[2] << 8;
  }
  // Black shows wherever no frame has drawn yet.
  std::vector<uint8_t> canvas(size_t(animation.width) * animation.height * 3, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& at = image.ImageDesc;
    animation.localPalettes |= at.ColorMap != nullptr;
    // These defaults stand when a frame has no graphics control block: no delay and no see-through
    // index.
    GraphicsControlBlock control = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    DGifSavedExtensionToGCB(gif, i, &control);
    // GIF delays are in hundredths of a second: 4 becomes 40 ms.
    animation.delaysMs.push_back(control.DelayTime * 10);
    if (control.TransparentColor != NO_TRANSPARENT_COLOR)
      animation.transparent = control.TransparentColor;
    const ColorMapObject* map = at.ColorMap ? at.ColorMap : gif->SColorMap;
    // Checked before drawing, because the writes into the canvas below are not bounds-checked.
    if (at.Left < 0 || at.Top < 0 || at.Left + at.Width > animation.width ||
        at.Top + at.Height > animation.height) {
      animation.error = path + ": frame " + std::to_string(i) + " lies outside the picture";
      break;
    }
    for (int y = 0; y < at.Height; ++y)
      for (int x = 0; x < at.Width; ++x) {
        const int index = image.RasterBits[y * at.Width + x];
        // A skipped pixel keeps the colour earlier frames left there.
        if (index == control.TransparentColor || index >= map->ColorCount) continue;
        const GifColorType& c = map->Colors[index];
        uint8_t* pixel = &canvas[(size_t(at.Top + y) * animation.width + at.Left + x) * 3];
        pixel[0] = c.Red, pixel[1] = c.Green, pixel[2] = c.Blue;
      }
    // Stores a copy; the canvas itself carries on into the next frame.
    animation.frames.push_back(canvas);
  }
  DGifCloseFile(gif, &error);
  return animation;
}

}  // namespace ymdtool_test
