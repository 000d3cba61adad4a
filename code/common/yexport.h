/* Visibility of the symbols each shared library exports; everything else is
   built hidden. Valid C and C++: the public library headers include it. */
#pragma once

#define Y_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#define Y_EXTERN_C extern "C"
#define Y_EXTERN_C_BEGIN extern "C" {
#define Y_EXTERN_C_END }
#else
#define Y_EXTERN_C
#define Y_EXTERN_C_BEGIN
#define Y_EXTERN_C_END
#endif

/* A compile-time check of a record layout, at file scope. C99 has no
   static_assert: a false condition there gives an array of negative size,
   and a true one merely repeats a compatible declaration. */
#if defined(__cplusplus)
#define Y_STATIC_ASSERT(condition, message) static_assert(condition, message)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define Y_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#else
#define Y_STATIC_ASSERT(condition, message) extern int y_static_assert[(condition) ? 1 : -1]
#endif
