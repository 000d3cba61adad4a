#include "screenshot.h"

#include <GL/gl.h>

#include "sysbase.h"
#include "viewer_window.h"
#include "ymdview.h"

int32_t screenshotNumber = -1;

namespace {
constexpr int kTagPixels = 16;
}

void TakeScreenshot() {
  if (!viewerWindow) return;
  const uint16_t width = (uint16_t)viewerWindow->width;
  const uint16_t height = (uint16_t)viewerWindow->height;
  // Allocated before a name is claimed, so that a failure leaves no file.
  const size_t bytes = (size_t)width * height * 3;
  uint8_t* pixels = (uint8_t*)Plat_Alloc(bytes, kTagPixels);
  if (!pixels) {
    fprintf(stderr, "TakeScreenshot: no memory for a %u x %u image\n", width, height);
    return;
  }

  char name[260];
  FILE* file = nullptr;
  switch (ClaimScreenshotFile(&screenshotNumber, name, &file)) {
    case ScreenshotClaim::Created:
      break;
    case ScreenshotClaim::SeriesFull:
      fputs("TakeScreenshot: couldn't create a file\n", stderr);
      Plat_Free(pixels);
      return;
    case ScreenshotClaim::CannotCreate:
      Plat_Free(pixels);
      return;
  }

  // A fresh frame, read back from the context's default read buffer.
  viewerWindow->Render();
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
  WriteTgaFile(name, file, width, height, pixels);
  Plat_Free(pixels);
}
