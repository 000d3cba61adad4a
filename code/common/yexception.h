// The one error type of the whole toolset. A plain struct of fixed arrays:
// it is thrown by value out of the shared libraries and caught by reference
// in the programs, so it must need no heap and no destructor work. Its type
// information is exported so a catch in another module matches it.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "yexport.h"

struct Y_EXPORT YException {
  char message[1024];
  char file[256];
  char function[256];
  int line;

  // format follows printf; every field is cut, never rejected.
  YException(const char* sourceFile, int sourceLine, const char* functionName,
             const char* format, ...) __attribute__((format(printf, 5, 6))) {
    line = sourceLine;
    CopyCut(file, sizeof file, sourceFile);
    CopyCut(function, sizeof function, functionName);
    va_list args;
    va_start(args, format);
    FormatCut(format, args);
    va_end(args);
  }

  YException(const char* sourceFile, int sourceLine, const char* functionName,
             const char* format, va_list args) {
    line = sourceLine;
    CopyCut(file, sizeof file, sourceFile);
    CopyCut(function, sizeof function, functionName);
    FormatCut(format, args);
  }

 private:
  static void CopyCut(char* dest, size_t size, const char* src) {
    if (!src) src = "";
    size_t n = strnlen(src, size - 1);
    memcpy(dest, src, n);
    dest[n] = '\0';
  }
  void FormatCut(const char* format, va_list args) {
    if (!format) format = "";
    // vsnprintf cuts at sizeof - 1 and always terminates.
    int n = vsnprintf(message, sizeof message, format, args);
    if (n < 0) message[0] = '\0';
  }
};

static_assert(sizeof(YException) == 1024 + 256 + 256 + 4, "YException layout");

// Throws from the current source line. Each throwing source file defines
// Y_SOURCE_FILE as its tree path without extension, e.g.
// "code/utils/ytxlib/ytx_read"; a helper that reports on behalf of its
// caller passes the caller's file and line to YException directly instead.
#define Y_THROW(functionName, ...) \
  throw YException(Y_SOURCE_FILE, __LINE__, functionName, __VA_ARGS__)
