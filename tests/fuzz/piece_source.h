#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "readers/byte_source.h"

namespace kep_fuzz {

// Hands out at most `piece` bytes a read, so that every line, word and AUX text of a small input
// straddles the readers' buffer refills, which a file of the same bytes read whole never does.
class PieceSource final : public kep::readers::ByteSource {
 public:
  PieceSource(std::string_view bytes, std::size_t piece) : m_bytes(bytes), m_piece(piece) {}
  std::size_t Read(char* into, std::size_t capacity) override {
    const std::size_t count = std::min({capacity, m_piece, m_bytes.size()});
    std::copy_n(m_bytes.data(), count, into);
    m_bytes.remove_prefix(count);
    return count;
  }
  [[nodiscard]] bool Failed() const override { return false; }
  [[nodiscard]] std::string FailureReason() const override { return {}; }

 private:
  std::string_view m_bytes;
  std::size_t m_piece;
};

}  // namespace kep_fuzz
