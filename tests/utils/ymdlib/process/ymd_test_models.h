// Fixtures shared by the processing and validation tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ymd_builder.h"
#include "ymdlib.h"

namespace ymdtest {

// A model that fills every section of the format: a three-bone chain with
// controllers on slots 0 and 7, attachments, hitboxes, sequences of 1, 2, 4
// and 9 blocks, two body parts (one with an undrawn choice and two LOD
// levels), streams with 0 to 4 influences, two skin families, ragdoll
// records and a collision block.
ymdbuild::Model FullModel();

// An exact-size heap copy of the first `length` bytes of an image, so that
// AddressSanitizer reports any read past its end.
class HeapImage {
 public:
  explicit HeapImage(const std::vector<uint8_t>& image, size_t length = SIZE_MAX);
  uint8_t* data() { return bytes_.get(); }
  size_t size() const { return size_; }
  bool Process() { return YMD_Process(bytes_.get(), static_cast<int>(size_)); }
  std::vector<uint8_t> Bytes() const { return {bytes_.get(), bytes_.get() + size_}; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_;
};

// Sets ymdlib's exception switch for one scope and turns it back on after.
class ExceptionSwitch {
 public:
  explicit ExceptionSwitch(bool on) { YMD_EnableExceptions(on); }
  ~ExceptionSwitch() { YMD_EnableExceptions(true); }
};

}  // namespace ymdtest
