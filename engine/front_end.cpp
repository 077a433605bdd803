#include "engine/front_end.h"

#include <algorithm>
#include <climits>
#include <numeric>
#include <vector>

namespace kep::engine {

std::uint64_t StoredTotalMs(const CKEPStressAnalyzer& analyzer) noexcept {
  // GetSumOfRRIs only reads, though it is not declared const.
  const int total = const_cast<CKEPStressAnalyzer&>(analyzer).GetSumOfRRIs();
  if (total < INT_MAX) {
    return static_cast<std::uint64_t>(total);
  }
  const std::vector<unsigned>& series = analyzer.m_rris;
  return std::accumulate(series.begin(), series.end(), std::uint64_t{0});
}

int StoredTotal::Add(CKEPStressAnalyzer& analyzer, unsigned rri) noexcept {
  const std::vector<unsigned>& series = analyzer.m_rris;
  const std::size_t before = series.size();
  const int result = analyzer.AddRRI(rri);
  if (result == CKEPStressAnalyzer::kRejected) {
    return result;
  }
  if (series.size() == before + 1) {
    m_ms += rri;  // nothing removed
  } else if (series.size() == before && (series.empty() || series.back() != rri)) {
    // One interval went and the newest is not last, where the survivors' order would keep it:
    // the pass took only the new interval, and the series is the one before it.
  } else {
    m_ms = StoredTotalMs(analyzer);  // older intervals went
  }
  return result;
}

bool ReserveFor(CKEPStressAnalyzer& analyzer, std::size_t more) noexcept {
  std::vector<unsigned>& series = analyzer.m_rris;
  if (series.capacity() - series.size() >= more) {
    return true;
  }
  if (more > series.max_size() - series.size()) {
    return false;
  }
  try {
    series.reserve(std::max(series.size() + more, series.capacity() * 2));
  } catch (...) {  // std::bad_alloc or std::length_error
    return false;
  }
  return true;
}

}  // namespace kep::engine
