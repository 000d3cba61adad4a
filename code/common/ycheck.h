// The check value stored in every scrambled record of both file formats. A
// reader unscrambles a record and compares this field to learn whether the
// key and the block belong together.
#pragma once

#include <cstdint>

constexpr uint32_t Y_CHECK_CONSTANT = 0x59524F56u;  // "VORY" little-endian
