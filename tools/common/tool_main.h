// The end of every tool's main: its failures as one line on standard error,
// "TOOL: cause", and the exit status.
#pragma once

#include <cstdio>
#include <exception>
#include <new>

#include "tool_error.h"
#include "yexception.h"

// Runs `run` (which returns the exit status of a success). A UsageError exits
// with `usageStatus`, its line followed by `usage` or, without one, pointing
// to --help; every other failure exits with `failureStatus`.
template <typename Run>
int RunTool(const char* tool, int usageStatus, Run run, int failureStatus = 1,
            const char* usage = nullptr) {
  try {
    return run();
  } catch (const UsageError& error) {
    if (usage)
      fprintf(stderr, "%s: %s\n%s", tool, error.what(), usage);
    else
      fprintf(stderr, "%s: %s (%s --help for usage)\n", tool, error.what(), tool);
    return usageStatus;
  } catch (const ToolError& error) {
    fprintf(stderr, "%s: %s\n", tool, error.what());
  } catch (const YException& error) {
    fprintf(stderr, "%s: %s\n", tool, error.message);
  } catch (const std::bad_alloc&) {
    fprintf(stderr, "%s: out of memory\n", tool);
  } catch (const std::exception& error) {
    fprintf(stderr, "%s: %s\n", tool, error.what());
  }
  return failureStatus;
}
