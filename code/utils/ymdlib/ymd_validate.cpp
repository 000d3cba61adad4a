// Placeholder until the full model check lands.
#include "ymd_validate.h"

bool ymd_ValidateModel(const uint8_t*, size_t, char*, size_t) { return true; }
