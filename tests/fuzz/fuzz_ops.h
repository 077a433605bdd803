#pragma once

#include <cstddef>
#include <cstdint>

namespace kep_fuzz {

// Decodes the bytes as a sequence of operations on one analyzer, runs each on the engine and on
// the straightforward reference analyzer, and after every operation compares every result and
// every public field bit for bit and checks the documented invariants. Any difference prints
// what differed and aborts. Every byte string is a valid input; missing bytes read as zero.
void RunOperations(const uint8_t* data, std::size_t size);

}  // namespace kep_fuzz
