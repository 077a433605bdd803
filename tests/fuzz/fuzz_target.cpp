// libFuzzer entry point: every input is a sequence of analyzer operations (see fuzz_ops.h).
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  kep_fuzz::RunOperations(data, size);
  return 0;
}
