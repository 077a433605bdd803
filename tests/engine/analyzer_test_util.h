#pragma once

#include <cstdint>
#include <initializer_list>
#include <numeric>
#include <vector>

#include "stress_analyzer.h"

namespace kep_test {

// Feeds every value through AddRRI and returns the result of the last call.
inline int Feed(CKEPStressAnalyzer& analyzer, const std::vector<unsigned>& rris) {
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

inline int Total(const std::vector<unsigned>& rris) {
  return static_cast<int>(std::accumulate(rris.begin(), rris.end(), int64_t{0}));
}

// Demonstration set 0, as documented for AddDummyData.
inline const std::vector<unsigned> kDemoSet = {
    895, 841, 815, 848, 867, 823, 974, 974, 827, 820, 811, 766, 792, 757, 792, 830, 854, 800,
    843, 916, 849, 810, 820, 852, 866, 871, 877, 883, 845, 884, 926, 902, 896, 898, 887};

}  // namespace kep_test
