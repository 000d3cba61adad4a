/*
 * Claims a new numbered file and fills it with a TGA image. ClaimScreenshotFile comes first and
 * hands over an open stream, which WriteTgaFile closes whether or not the writing succeeds. A
 * failure after the file has been created unlinks its name again.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "screenshot.h"
#include "ystdlib.h"

void ScreenshotName(int32_t number, char (&name)[260]) {
  Y_Sprintf(name, sizeof name, "ymdview%i%i%i%i%i.%s", number / 10000 % 10, number / 1000 % 10,
            number / 100 % 10, number / 10 % 10, number % 10, "tga");
}

ScreenshotClaim ClaimScreenshotFile(int32_t* number, char (&name)[260], FILE** file) {
  *file = nullptr;
  if (*number < 0) *number = 0;
  while (*number <= kLastScreenshotNumber) {
    ScreenshotName(*number, name);
    // Advanced before the attempt, so a name that is taken or cannot be created is not tried again
    // by the next call.
    ++*number;
    int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return ScreenshotClaim::CannotCreate;
    }
    *file = fdopen(fd, "wb");
    if (*file) return ScreenshotClaim::Created;
    // A failed fdopen leaves the descriptor open, so it is closed here.
    close(fd);
    unlink(name);
    return ScreenshotClaim::CannotCreate;
  }
  return ScreenshotClaim::SeriesFull;
}

void FillTgaHeader(uint16_t width, uint16_t height, uint8_t header[kTgaHeaderSize]) {
  memset(header, 0, kTgaHeaderSize);
  header[2] = 2;  // uncompressed true-colour
  header[12] = (uint8_t)(width & 0xff);
  header[13] = (uint8_t)(width >> 8);
  header[14] = (uint8_t)(height & 0xff);
  header[15] = (uint8_t)(height >> 8);
  header[16] = 24;
  // Descriptor 0: no alpha bits, the first row is the bottom one.
}

bool WriteTgaFile(const char* name, FILE* file, uint16_t width, uint16_t height, uint8_t* pixels) {
  const size_t bytes = (size_t)width * height * 3;
  for (size_t i = 0; i < bytes; i += 3) {
    uint8_t red = pixels[i];
    pixels[i] = pixels[i + 2];
    pixels[i + 2] = red;
  }
  uint8_t header[kTgaHeaderSize];
  FillTgaHeader(width, height, header);
  bool written = fwrite(header, 1, sizeof header, file) == sizeof header &&
                 fwrite(pixels, 1, bytes, file) == bytes;
  // Saved before fclose can overwrite errno. fclose also flushes buffered data, so a full disk may
  // first show up there.
  int error = written ? 0 : errno;
  if (fclose(file) != 0 && written) error = errno;
  if (written && !error) return true;
  unlink(name);
  fprintf(stderr, "TakeScreenshot: couldn't write %s: %s\n", name, strerror(error));
  return false;
}
