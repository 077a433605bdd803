/*
 * Small builders and a feeder for interval series, so that engine tests can state their input as
 * lists of runs.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <numeric>
#include <vector>

#include "engine/stress_analyzer.h"
#include "tests/reference/reference_analyzer.h"  // kDemoSet

namespace kep_test {

// Feeds every value through AddRRI and returns the result of the last call.
inline int Feed(CKEPStressAnalyzer& analyzer, const std::vector<unsigned>& rris) {
  // An empty list never enters the loop, so the result is 0 without the analyzer being touched.
  int last = 0;
  for (unsigned rri : rris) {
    last = analyzer.AddRRI(rri);
  }
  return last;
}

inline std::vector<unsigned> Repeat(unsigned value, std::size_t count) {
  return std::vector<unsigned>(count, value);
}

inline std::vector<unsigned> Concat(std::initializer_list<std::vector<unsigned>> parts) {
  std::vector<unsigned> out;
  for (const auto& part : parts) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

// Sums in 64 bits so that the additions cannot wrap; the final total must still fit an int.
inline int Total(const std::vector<unsigned>& rris) {
  return static_cast<int>(std::accumulate(rris.begin(), rris.end(), int64_t{0}));
}

}  // namespace kep_test
