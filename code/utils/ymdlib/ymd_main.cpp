// Library set-up, the exception switch and YMD_Process.
#define Y_SOURCE_FILE "code/utils/ymdlib/ymd_main"

#include <cstdarg>
#include <cstdlib>

#include "yexception.h"
#include "ymd_internal.h"
#include "ymd_validate.h"
#include "yscramble.h"

// Keeps the allocator pair and the exception switch that the functions here share, and turns a
// scrambled model image into a checked, readable one in place. YMD_Process tests the header,
// unscrambles the block from the check word on, and then validates the result. Failures end in
// ymd_FailV, which throws or returns false depending on the switch.
YMD_State g_ymd;

bool ymd_FailV(const char* file, int line, const char* function, const char* format,
               va_list args) {
  if (!g_ymd.exceptions) return false;
  throw YException(file, line, function, format, args);
}

// Returns false when it does not throw, so a caller can report and leave in one statement; in a
// function returning int, such as YMD_GetLodInfo, that becomes 0.
bool ymd_Fail(const char* file, int line, const char* function, const char* format, ...) {
  va_list args;
  va_start(args, format);
  bool result = ymd_FailV(file, line, function, format, args);
  va_end(args);
  return result;
}

void* ymd_Alloc(size_t size) { return g_ymd.alloc ? g_ymd.alloc(size) : nullptr; }

void ymd_Free(void* pointer) {
  if (pointer && g_ymd.release) g_ymd.release(pointer);
}

static void* CLibraryAlloc(size_t size) { return malloc(size); }
static void CLibraryFree(void* pointer) { free(pointer); }

void YMD_Initialize(YMD_AllocFunc alloc, YMD_FreeFunc release) {
  // Each null is replaced on its own, so a caller passing just one function must make it work with
  // malloc or free.
  g_ymd.alloc = alloc ? alloc : CLibraryAlloc;
  g_ymd.release = release ? release : CLibraryFree;
}

void YMD_EnableExceptions(bool enable) { g_ymd.exceptions = enable; }

static bool ProcessFail(int line, const char* format, ...) __attribute__((format(printf, 2, 3)));
static bool ProcessFail(int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  bool result = ymd_FailV(Y_SOURCE_FILE, line, "YMD_Process", format, args);
  va_end(args);
  return result;
}

bool YMD_Process(void* buffer, int size) {
  // The header and the check word are read below; a shorter image cannot
  // hold them.
  if (!buffer || size < YMD_MIN_IMAGE_SIZE) return ProcessFail(69, "Bad YMD header");
  uint8_t* image = static_cast<uint8_t*>(buffer);
  YMD_Header header;
  // The local copy keeps the key at hand for both unscrambling and scrambling back, and needs no
  // alignment from the buffer.
  memcpy(&header, image, sizeof header);
  if (header.magic != YMD_MAGIC) return ProcessFail(69, "Bad YMD header");
  if (header.version != YMD_VERSION)
    return ProcessFail(75, "Bad YMD version (%d should be %d)", header.version, YMD_VERSION);
  // Must come before the unscrambling, which would alter data that is already plain.
  if (ymd_IsProcessed(image)) return ProcessFail(83, "YMD alredy processed");

  uint8_t* block = image + YMD_CHECK_OFFSET;
  const size_t blockLength = static_cast<size_t>(size) - YMD_CHECK_OFFSET;
  UnscrambleBlock(block, blockLength, header.key);
  if (!ymd_IsProcessed(image)) return ProcessFail(93, "Decryption failed");

  char problem[256];
  // Counts and offsets are readable only once the block is plain, so this check has to follow the
  // unscrambling.
  if (!ymd_ValidateModel(image, static_cast<size_t>(size), problem, sizeof problem)) {
    // Scrambled back, so no later call takes the image for a processed one.
    ScrambleBlock(block, blockLength, header.key);
    return ProcessFail(__LINE__, "Bad YMD data (%s)", problem);
  }
  return true;
}
