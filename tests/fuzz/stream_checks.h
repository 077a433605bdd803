#pragma once

#include <cstddef>
#include <cstdint>

namespace kep_fuzz {

// One ECG frame of a strap's measurement service, decoded: either a frame or a problem, never both;
// a frame re-encodes to exactly its bytes; a problem names a byte inside (or just past) the frame
// and is worded.
void CheckPmdEcgFrame(const std::uint8_t* data, std::size_t size);

}  // namespace kep_fuzz
