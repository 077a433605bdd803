#pragma once

#include <cstddef>
#include <cstdint>

namespace kep_fuzz {

// One ECG frame of a strap's measurement service, decoded: either a frame or a problem, never both;
// a frame re-encodes to exactly its bytes; a problem names a byte inside (or just past) the frame
// and is worded.
void CheckPmdEcgFrame(const std::uint8_t* data, std::size_t size);

// A strap's stream of frames (made from the input: see stream_checks.cpp) through the live path:
// no frame refused that decodes, every sample placed goes to the detector, beats in order and
// inside the samples, an interval only between two beats; and the saved stream read back gives
// the same beats, intervals and breaks, bit for bit.
void CheckEcgStream(const std::uint8_t* data, std::size_t size);

}  // namespace kep_fuzz
