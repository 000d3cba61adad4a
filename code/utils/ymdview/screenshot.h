// F5's screenshots: uncompressed 24-bit TGA files ymdview00000.tga to
// ymdview99998.tga in the current directory, each under the next free name.
#pragma once

#include <cstdint>
#include <cstdio>

// The number to try first on the next screenshot; -1 before the first.
extern int32_t screenshotNumber;

// Saves the viewer window's current view under the next free name.
void TakeScreenshot();

// --- the pieces, for TakeScreenshot and its tests

constexpr int32_t kLastScreenshotNumber = 99998;
constexpr int kTgaHeaderSize = 18;

// "ymdview%05i.tga" for numbers 0..99999.
void ScreenshotName(int32_t number, char (&name)[260]);

enum class ScreenshotClaim {
  Created,       // *file is open on a new, empty file called `name`
  SeriesFull,    // every name up to the last one is taken
  CannotCreate,  // the free name could not be created (its number is used up)
};

// Creates the first free file of the series from *number on, exclusively:
// a name that exists (a file, a directory or a symbolic link, dangling or
// not) is taken, and nothing that appears between looking and writing is
// ever overwritten. Leaves *number at the number after the one it used.
ScreenshotClaim ClaimScreenshotFile(int32_t* number, char (&name)[260], FILE** file);

// The 18-byte header of a width x height 24-bit image, rows bottom-up.
void FillTgaHeader(uint16_t width, uint16_t height, uint8_t header[kTgaHeaderSize]);

// Writes the header and `pixels` (width x height RGB triples, rows from the
// bottom up, as OpenGL reads them) into the claimed file `name`, turning
// them into BGR in place, and closes it. When a write or the close fails the
// partial file is removed and one line saying why goes to standard error.
bool WriteTgaFile(const char* name, FILE* file, uint16_t width, uint16_t height, uint8_t* pixels);
