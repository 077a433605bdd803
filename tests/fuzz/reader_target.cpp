// libFuzzer entry point of one reader's checks, chosen by KEP_FUZZ_CHECK at build time (one
// executable a reader, so that each explores its own format).
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/reader_checks.h"
#include "tests/fuzz/stream_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  kep_fuzz::KEP_FUZZ_CHECK(data, size);
  return 0;
}
