// Fuzzes ymdconv's IQM reader: every input is read, and every file it
// accepts becomes the scene the converter would read, which must stay
// inside what the reader checked.
#include <cstddef>
#include <cstdint>

#include "iqm_reader.h"
#include "iqm_scene.h"
#include "tool_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const ymdconv::IqmModel model = ymdconv::ReadIqm(data, size, "fuzz.iqm");
    ymdconv::BuildIqmScene(model, "fuzz.iqm");
  } catch (const ToolError&) {
  }
  return 0;
}
