#pragma once

// The shared strap recording's first 3 minutes (tests/data/polar_h10), and the strap's frames made
// from it: each frame's time stamp that of its last sample, in ns since the strap's epoch.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "readers/pmd_ecg.h"

namespace kep_stream_test {

// The frame size the strap sends most: 73 samples, 229 bytes.
inline constexpr std::size_t kStrapFrame = 73;

struct Samples {
  std::vector<std::int64_t> timesNs;  // since 1970
  std::vector<double> millivolts;     // as a reader of the text gets them
  std::vector<std::int32_t> microvolts;
};

// A file of the saved-stream layout (time,ecg,hr,rr; ns and mV): its samples.
inline Samples ParseSavedStream(const std::string& text) {
  Samples samples;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  if (line != "time,ecg,hr,rr") {
    throw std::runtime_error("not the saved stream's header: " + line);
  }
  while (std::getline(lines, line)) {
    const std::size_t comma = line.find(',');
    const std::size_t end = line.find(',', comma + 1);
    const std::string value = line.substr(comma + 1, end - comma - 1);
    samples.timesNs.push_back(std::stoll(line.substr(0, comma)));
    samples.millivolts.push_back(std::strtod(value.c_str(), nullptr));
    // Whole µV from the three decimals' digits, not through the double.
    std::string digits = value;
    digits.erase(digits.find('.'), 1);
    samples.microvolts.push_back(static_cast<std::int32_t>(std::stol(digits)));
  }
  return samples;
}

inline Samples StrapRecording() {
  const std::string path =
      std::string(KEP_TEST_DATA_DIR) + "/polar_h10/polar_h10_ecg_first_3min.csv";
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("cannot open " + path);
  }
  std::ostringstream text;
  text << file.rdbuf();
  return ParseSavedStream(text.str());
}

// The frame of samples [first, first + count) as the strap sends it.
inline std::vector<std::uint8_t> FrameOf(const Samples& samples, std::size_t first,
                                         std::size_t count) {
  const auto stamp = static_cast<std::uint64_t>(samples.timesNs[first + count - 1]) -
                     kep::readers::kPmdEpochUnixNs;
  std::vector<std::uint8_t> frame{0};
  for (int shift = 0; shift < 64; shift += 8) {
    frame.push_back(static_cast<std::uint8_t>(stamp >> shift));
  }
  frame.push_back(0);
  for (std::size_t i = first; i < first + count; ++i) {
    const auto bits = static_cast<std::uint32_t>(samples.microvolts[i]);
    for (int shift = 0; shift < 24; shift += 8) {
      frame.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
  }
  return frame;
}

}  // namespace kep_stream_test
