// The one error type of ytxtool: a single line for standard error.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <string>

class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] inline void ToolFail(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void ToolFail(const char* format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  throw ToolError(message);
}
