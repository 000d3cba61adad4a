// Visibility of the symbols each shared library exports; everything else is
// built hidden.
#pragma once

#define Y_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#define Y_EXTERN_C extern "C"
#else
#define Y_EXTERN_C
#endif
