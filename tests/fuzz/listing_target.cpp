// libFuzzer entry point of the folder listing's checks.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/listing_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  kep_fuzz::CheckFolderListing(data, size);
  return 0;
}
