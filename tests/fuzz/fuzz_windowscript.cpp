// Fuzz target: arbitrary bytes as a window script of the framework alone (its window types and
// functions), run as the screen script and as a dialog and driven by input and frames.
#include <cstddef>
#include <cstdint>

#include "fuzz_windowdriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 16 * 1024) return 0;
  fuzzwindows::RunWindowScript(data, size, nullptr);
  return 0;
}
