// Library-wide state of ymdlib and the one failure path every export uses.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ycheck.h"
#include "ymdlib.h"

struct YMD_State {
  YMD_AllocFunc alloc = nullptr;    // none until YMD_Initialize
  YMD_FreeFunc release = nullptr;
  bool exceptions = true;           // the exception switch, on at load
};

extern YMD_State g_ymd;

// Reports a failure through the exception switch: throws YException built
// from the arguments while the switch is on, returns false while it is off.
// `line` is the fixed line number the failure is known by.
bool ymd_Fail(const char* file, int line, const char* function, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
bool ymd_FailV(const char* file, int line, const char* function, const char* format,
               va_list args);

// Allocation through the installed functions. ymd_Alloc returns null when
// YMD_Initialize was never called or the allocator fails; ymd_Free ignores
// null.
void* ymd_Alloc(size_t size);
void ymd_Free(void* pointer);

// True when the word at YMD_CHECK_OFFSET holds the check constant, i.e. the
// image went through YMD_Process.
inline bool ymd_IsProcessed(const void* buffer) {
  uint32_t check;
  memcpy(&check, static_cast<const uint8_t*>(buffer) + YMD_CHECK_OFFSET, sizeof check);
  return check == Y_CHECK_CONSTANT;
}

// Record `index` of the array at byte `offset` of a processed image. Every
// record type is packed, so any offset is aligned for it.
template <typename T>
inline const T* ymd_Record(const void* image, int32_t offset, int32_t index = 0) {
  static_assert(alignof(T) == 1, "only packed file records are read in place");
  return reinterpret_cast<const T*>(static_cast<const uint8_t*>(image) + offset) + index;
}

// Entry (body / base) mod modelCount of a body part's model array: the
// YMD_LodSet offset chosen by `body`, negative for nothing. Negative body
// numbers are taken as 0.
inline int32_t ymd_ChooseModel(const void* image, const YMD_BodyPart& part, int body) {
  int32_t choice = body > 0 ? (body / part.base) % part.modelCount : 0;
  return ymd_Record<YMD_Int32>(image, part.modelOffset, choice)->value;
}
