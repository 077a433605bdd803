#pragma once

// The RR lists of tests/data/rr, read as the tool would accept them.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hrv/hrv.h"

namespace kep_hrv_test {

struct Recording {
  std::string name;
  kep::hrv::IntervalSeries series;
  std::size_t read = 0;
};

// A list of whole ms, one a line, as the tool would accept it: 350..1550 accepted, and every
// value taking its time.
inline Recording Load(const std::filesystem::path& path) {
  Recording recording{path.filename().string(), {}, 0};
  std::ifstream in(path);
  std::uint64_t endMs = 0;
  for (std::uint64_t value = 0; in >> value; ++recording.read) {
    endMs += value;
    if (value >= 350 && value <= 1550) {
      recording.series.Append(static_cast<std::uint32_t>(value), endMs);
    }
  }
  return recording;
}

// Every list of the folder, read once.
inline const std::vector<Recording>& Recordings() {
  static const std::vector<Recording> recordings = [] {
    std::vector<Recording> loaded;
    for (const auto& entry : std::filesystem::directory_iterator(KEP_TEST_DATA_DIR "/rr")) {
      if (entry.path().extension() == ".txt") {
        loaded.push_back(Load(entry.path()));
      }
    }
    return loaded;
  }();
  return recordings;
}

}  // namespace kep_hrv_test
