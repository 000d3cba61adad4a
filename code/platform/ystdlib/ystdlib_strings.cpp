// Bounded formatting and path splitting. Both '/' and '\' separate path
// components: asset names stored in model files may use either.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ystdlib.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Start of the last path component of `path`.
const char* LastComponent(const char* path) {
  const char* start = path;
  for (const char* p = path; *p; ++p) {
    if (IsSeparator(*p)) start = p + 1;
  }
  return start;
}

// The last '.' of the last component, or null when it has none.
const char* ExtensionDot(const char* path) { return strrchr(LastComponent(path), '.'); }

// Copies at most `length` bytes of `source` into `destination`, cut to fit
// `size` and always terminated.
void CopyCut(char* destination, int size, const char* source, size_t length) {
  if (!destination || size <= 0) return;
  size_t n = length < size_t(size - 1) ? length : size_t(size - 1);
  memmove(destination, source, n);
  destination[n] = '\0';
}

int FormatCut(char* destination, int size, const char* format, va_list args) {
  if (!destination || size <= 0) return 0;
  int n = vsnprintf(destination, size_t(size), format, args);
  if (n < 0) {
    destination[0] = '\0';
    return 0;
  }
  return n < size ? n : size - 1;
}

}  // namespace

int Y_Sprintf(char* destination, int size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = FormatCut(destination, size, format, args);
  va_end(args);
  return n;
}

char* va(const char* format, ...) {
  // A small ring, so a caller may hold a few results at once (e.g. as
  // arguments of one call).
  enum { kBuffers = 8, kBufferSize = 2048 };
  static thread_local char buffers[kBuffers][kBufferSize];
  static thread_local int next = 0;
  char* buffer = buffers[next];
  next = (next + 1) % kBuffers;
  va_list args;
  va_start(args, format);
  FormatCut(buffer, kBufferSize, format, args);
  va_end(args);
  return buffer;
}

void Y_ExtractFileName(const char* path, char* destination, int size) {
  const char* name = LastComponent(path);
  CopyCut(destination, size, name, strlen(name));
}

void Y_ExtractFileBase(const char* path, char* destination, int size) {
  const char* name = LastComponent(path);
  const char* dot = ExtensionDot(path);
  CopyCut(destination, size, name, dot ? size_t(dot - name) : strlen(name));
}

void Y_ExtractFilePath(const char* path, char* destination, int size) {
  const char* name = LastComponent(path);
  size_t length = size_t(name - path);
  if (length > 0) --length;  // drop the separator before the last component
  CopyCut(destination, size, path, length);
}

void Y_DefaultExtension(char* path, const char* extension, int size) {
  if (ExtensionDot(path) || size <= 0) return;
  // A cut extension would name another file, so it goes in whole or not at all.
  size_t used = strlen(path), added = strlen(extension);
  if (used >= size_t(size) || added >= size_t(size) - used) return;
  memcpy(path + used, extension, added + 1);
}

void Y_StripQuotes(char* string) {
  size_t length = strlen(string);
  if (length < 2 || string[0] != '"' || string[length - 1] != '"') return;
  memmove(string, string + 1, length - 2);
  string[length - 2] = '\0';
}
