#include "yscramble.h"

#include <cstring>

// Whole 32-byte blocks line up with the key, so the inner loop has a fixed
// trip count and no modulo; compilers turn it into vector code. Indexing the
// key with i % 32 byte by byte runs an order of magnitude slower.
// NOTE: the key is copied to a local first: the caller's key could alias the
// data, and GCC at -O2 will not vectorise a loop that needs an overlap check.
void ScrambleBlock(uint8_t* data, size_t length, const uint8_t keyBytes[Y_KEY_SIZE]) {
  uint8_t key[Y_KEY_SIZE];
  memcpy(key, keyBytes, Y_KEY_SIZE);
  size_t whole = length - length % Y_KEY_SIZE;
  for (size_t base = 0; base < whole; base += Y_KEY_SIZE) {
    uint8_t* p = data + base;
    for (size_t j = 0; j < Y_KEY_SIZE; ++j) p[j] = static_cast<uint8_t>((p[j] ^ key[j]) + 1);
  }
  for (size_t j = 0; whole + j < length; ++j)
    data[whole + j] = static_cast<uint8_t>((data[whole + j] ^ key[j]) + 1);
}

void UnscrambleBlock(uint8_t* data, size_t length, const uint8_t keyBytes[Y_KEY_SIZE]) {
  uint8_t key[Y_KEY_SIZE];
  memcpy(key, keyBytes, Y_KEY_SIZE);
  size_t whole = length - length % Y_KEY_SIZE;
  for (size_t base = 0; base < whole; base += Y_KEY_SIZE) {
    uint8_t* p = data + base;
    for (size_t j = 0; j < Y_KEY_SIZE; ++j) p[j] = static_cast<uint8_t>((p[j] - 1) ^ key[j]);
  }
  for (size_t j = 0; whole + j < length; ++j)
    data[whole + j] = static_cast<uint8_t>((data[whole + j] - 1) ^ key[j]);
}
