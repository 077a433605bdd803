/*
 * Assembles annotation bytes in memory so tests can state a recording in code instead of a file.
 * The calls append in the order they are chained, each returning the builder, and Bytes hands out
 * what has gathered; Raw adds bytes as they are, for content no word describes.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "readers/wfdb_reader.h"

namespace kep_readers_test {

// Builds a WFDB annotation file word by word: 16-bit words, least significant byte first.
class Annotations {
 public:
  Annotations& Word(int type, int value) {
    return Bits(static_cast<std::uint16_t>((type << kep::readers::kWordCodeShift) |
                                           (value & kep::readers::kWordDataMask)));
  }
  Annotations& Beat(int code, int step) { return Word(code, step); }
  // The 32-bit step follows its code word as two words, high half first, so 65537 goes out as 1
  // and 1. The unsigned cast gives a negative step its two's complement bits.
  Annotations& Skip(std::int32_t step) {
    const auto bits = static_cast<std::uint32_t>(step);
    Word(kep::readers::kSkipCode, 0);
    Bits(static_cast<std::uint16_t>(bits >> 16));
    return Bits(static_cast<std::uint16_t>(bits & 0xFFFF));
  }
  Annotations& Aux(std::string_view text) {
    Word(kep::readers::kAuxCode, static_cast<int>(text.size()));
    m_bytes += text;
    // Text of odd length gets one NUL so that the next word starts on an even offset; the length
    // word still holds the unpadded size.
    if (text.size() % 2 != 0) {
      m_bytes += '\0';
    }
    return *this;
  }
  Annotations& End() { return Word(0, 0); }
  Annotations& Raw(std::string_view bytes) {
    m_bytes += bytes;
    return *this;
  }
  [[nodiscard]] const std::string& Bytes() const { return m_bytes; }

 private:
  Annotations& Bits(std::uint16_t word) {
    m_bytes += static_cast<char>(word & 0xFF);
    m_bytes += static_cast<char>(word >> 8);
    return *this;
  }
  std::string m_bytes;
};

}  // namespace kep_readers_test
