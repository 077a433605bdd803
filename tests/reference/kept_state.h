#pragma once

// Reads the totals, value counts and extremes that CKEPStressAnalyzer keeps alongside its series
// and checks them against the series itself. A fault there may cost only time (extremes that are
// too wide send every pass through the whole series) or change results later, so the tests check
// the kept state directly.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/stress_analyzer.h"

struct CKEPStressAnalyzerKeptState {
  // Empty if the kept state describes the series; otherwise what differs.
  static std::string Mismatch(const CKEPStressAnalyzer& a) {
    const std::vector<unsigned>& series = a.m_rris;
    std::string out;
    uint64_t sum = 0, squares = 0, squaredDiffs = 0;
    std::vector<uint32_t> counts(CKEPStressAnalyzer::kValueCount, 0);
    for (std::size_t i = 0; i < series.size(); ++i) {
      sum += series[i];
      squares += uint64_t{series[i]} * series[i];
      if (i > 0) {
        const int64_t diff = int64_t{series[i]} - int64_t{series[i - 1]};
        squaredDiffs += static_cast<uint64_t>(diff * diff);
      }
      ++counts[series[i] - CKEPStressAnalyzer::kMinRRI];
    }
    Compare(out, "sum", a.m_sum, sum);
    Compare(out, "sum of squares", a.m_sumOfSquares, squares);
    Compare(out, "sum of squared differences", a.m_sumOfSquaredDiffs, squaredDiffs);
    if (!series.empty()) {
      Compare(out, "smallest", a.m_minRRI, *std::min_element(series.begin(), series.end()));
      Compare(out, "largest", a.m_maxRRI, *std::max_element(series.begin(), series.end()));
    }
    for (std::size_t v = 0; v < counts.size(); ++v) {
      if (a.m_countOf[v] != counts[v]) {
        Compare(out, "count of " + std::to_string(v + CKEPStressAnalyzer::kMinRRI) + " ms",
                a.m_countOf[v], counts[v]);
      }
    }
    return out;
  }

 private:
  static void Compare(std::string& out, const std::string& what, uint64_t kept, uint64_t actual) {
    if (kept != actual) {
      out += what + ": kept " + std::to_string(kept) + ", series " + std::to_string(actual) + "; ";
    }
  }
};
