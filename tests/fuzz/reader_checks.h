#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kep_fuzz {

// A fuzz input: its option byte and the file after it; nothing for an empty input.
struct Input {
  std::uint8_t options = 0;
  std::string_view bytes;
};
std::optional<Input> Split(const std::uint8_t* data, std::size_t size);

// How many bytes a read of the second pass gets, from the option bits above `shift` choices:
// 1 + options / shift % 8.
inline std::size_t PieceOf(std::uint8_t options, std::size_t shift = 1) {
  return 1 + options / shift % 8;
}

// Aborts, naming the reader and the broken invariant, unless `holds`.
void Require(bool holds, const char* reader, const char* what);

// Equal bit for bit, so that NaN equals NaN.
bool SameBits(double a, double b);

// Each reads one input with one reader, as the tool's two passes do, and aborts on a broken
// invariant: both passes hand out the same values, a prefix of a well-formed input yields no more
// readings than the whole, a reading's engine value is exactly its text where that fits 32 bits
// and absent otherwise, and every error says where it is.
//
// The first byte chooses the reader's options (unit, column and comma for text; the frequency and
// the beat selection for WFDB annotations) and how many bytes a read of the second pass gets; the
// rest is the file.
void CheckTextReader(const std::uint8_t* data, std::size_t size);
void CheckWfdbReader(const std::uint8_t* data, std::size_t size);
void CheckHrmReader(const std::uint8_t* data, std::size_t size);
// A FIT file: the first byte's lowest bit reads past a CRC that does not match. Besides the
// above: each reading's time is the running sum of the intervals, and no CRC that does not match
// is read past unless asked.
void CheckFitReader(const std::uint8_t* data, std::size_t size);
// The record header of a WFDB annotation file: never a frequency without a line, never an error
// without a message.
void CheckWfdbHeader(const std::uint8_t* data, std::size_t size);

// A WFDB signal record: the header runs to the first 0 byte after the option byte, the rest is the
// bytes of each signal file it names. Both passes hand out the same samples and problems, cut
// files the first samples of the whole, every problem located.
void CheckWfdbSignals(const std::uint8_t* data, std::size_t size);
// An EDF or BDF file after the option byte (bytes a read of the second pass = 1 + b % 8): both
// passes equal, a cut file the first samples of the whole, every problem at a byte of the file.
void CheckEdfReader(const std::uint8_t* data, std::size_t size);
// Delimited text with an ECG column after the option byte (bytes a read = 1 + b % 8): both passes
// equal, one signal with its unit unless stopped, every problem in the file at one of its lines,
// the first lines of a file that reads the first samples of the whole (and their times, where
// each sample has its own: one a value, in every chunk or in none).
void CheckEcgText(const std::uint8_t* data, std::size_t size);

}  // namespace kep_fuzz
