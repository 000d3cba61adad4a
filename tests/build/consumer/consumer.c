/* A C99 program that uses both libraries through their installed headers
   only: reads every frame of a texture and processes a model, with the
   exception switches off as a C caller must.
     consumer TEXTURE.ytx MODEL.ymd */
#include <stdio.h>
#include <stdlib.h>

#include "ymdlib.h"
#include "ytxlib.h"

static unsigned char* ReadAll(const char* path, long* size) {
  unsigned char* data = NULL;
  FILE* file = fopen(path, "rb");
  if (!file) return NULL;
  if (fseek(file, 0, SEEK_END) == 0 && (*size = ftell(file)) > 0 && fseek(file, 0, SEEK_SET) == 0)
    data = (unsigned char*)malloc((size_t)*size);
  if (data && fread(data, 1, (size_t)*size, file) != (size_t)*size) {
    free(data);
    data = NULL;
  }
  fclose(file);
  return data;
}

static int ReadTexture(const char* path) {
  long size = 0;
  unsigned char* image = ReadAll(path, &size);
  YTX_Info info;
  unsigned char* pixels;
  int frame;
  if (!image || !YTX_BeginReadSized(image, size, &info)) return 0;
  pixels = (unsigned char*)malloc((size_t)info.width * (size_t)info.height * info.bytes);
  for (frame = 0; pixels && frame < info.frameCount; ++frame) {
    if (!YTX_ReadFrame(pixels)) break;
  }
  YTX_EndRead();
  printf("texture %d x %d x %d, %d of %d frames\n", info.width, info.height, info.bytes, frame,
         info.frameCount);
  free(pixels);
  free(image);
  return frame == info.frameCount;
}

static int ProcessModel(const char* path) {
  long size = 0;
  unsigned char* image = ReadAll(path, &size);
  int ok = image && YMD_Process(image, (int)size);
  if (ok) printf("model %d level(s) of detail\n", YMD_GetLodInfo(image, 0, NULL, 0));
  free(image);
  return ok;
}

int main(int argc, char** argv) {
  static const char notATexture[64] = "plain text";
  if (argc != 3) {
    fprintf(stderr, "usage: consumer TEXTURE.ytx MODEL.ymd\n");
    return 2;
  }
  YTX_Initialize(NULL, NULL);
  YTX_EnableExceptions(false);
  YMD_Initialize(NULL, NULL);
  YMD_EnableExceptions(false);
  /* With the switch off a damaged image is a plain 0, not an exception. */
  if (YTX_BeginReadSized(notATexture, sizeof notATexture, NULL)) return 1;
  YTX_EndRead();
  if (!ReadTexture(argv[1]) || !ProcessModel(argv[2])) return 1;
  return 0;
}
