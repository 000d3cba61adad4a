// Block scrambling shared by the .ytx and .ymd formats. The key position
// restarts at 0 at the first byte of every block.
//   scramble:   stored = (plain XOR key[i % 32]) + 1
//   unscramble: plain  = (stored - 1) XOR key[i % 32]
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t Y_KEY_SIZE = 32;

void ScrambleBlock(uint8_t* data, size_t length, const uint8_t key[Y_KEY_SIZE]);
void UnscrambleBlock(uint8_t* data, size_t length, const uint8_t key[Y_KEY_SIZE]);
