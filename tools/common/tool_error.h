// The error type of the command-line tools: a single line for standard error.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <string>

class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A malformed command line; the tool adds a pointer to its --help.
class UsageError : public ToolError {
 public:
  using ToolError::ToolError;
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
