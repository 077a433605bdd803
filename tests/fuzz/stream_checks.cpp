#include "tests/fuzz/stream_checks.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "readers/pmd_ecg.h"

namespace kep_fuzz {
namespace {

using kep::readers::DecodedPmdFrame;
using kep::readers::PmdEcgFrame;

void Require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "ECG frame: %s\n", what);
    std::abort();
  }
}

// The frame's bytes as the strap would send them, with `first` as its byte 0 (whose two high bits
// the decoder ignores).
std::vector<std::uint8_t> Encode(const PmdEcgFrame& frame, std::uint8_t first) {
  std::vector<std::uint8_t> bytes{first};
  for (int shift = 0; shift < 64; shift += 8) {
    bytes.push_back(static_cast<std::uint8_t>(frame.timeStampNs >> shift));
  }
  bytes.push_back(0);
  for (const std::int32_t sample : frame.samplesUv) {
    const auto bits = static_cast<std::uint32_t>(sample);
    for (int shift = 0; shift < 24; shift += 8) {
      bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
  }
  return bytes;
}

}  // namespace

void CheckPmdEcgFrame(const std::uint8_t* data, std::size_t size) {
  const DecodedPmdFrame decoded = kep::readers::DecodePmdEcgFrame(data, size);
  Require(decoded.frame.has_value() != decoded.problem.has_value(), "both or neither");
  if (decoded.frame) {
    for (const std::int32_t sample : decoded.frame->samplesUv) {
      Require(sample >= -(1 << 23) && sample < (1 << 23), "a sample beyond 24 bits");
    }
    Require(!decoded.frame->samplesUv.empty(), "a frame without samples");
    Require(Encode(*decoded.frame, data[0]) == std::vector<std::uint8_t>(data, data + size),
            "the frame re-encodes to other bytes");
    return;
  }
  const auto& problem = *decoded.problem;
  Require(problem.size == size && problem.offset <= size, "a problem outside the frame");
  const std::string message = kep::readers::DescribePmdFrameProblem(problem);
  Require(message.find("byte") != std::string::npos, "a problem without its byte");
}

}  // namespace kep_fuzz
