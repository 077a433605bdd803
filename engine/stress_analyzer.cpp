#include "engine/stress_analyzer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "engine/demonstration_set.h"
#include "engine/stress_score.h"

namespace {

// Square of the true difference of two intervals, exact in 64 bits.
uint64_t SquaredDiff(unsigned previous, unsigned next) {
  const int64_t diff = static_cast<int64_t>(next) - static_cast<int64_t>(previous);
  return static_cast<uint64_t>(diff * diff);
}

int SaturateToInt(uint64_t total) {
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int>::max());
  return total > kMax ? std::numeric_limits<int>::max() : static_cast<int>(total);
}

}  // namespace

CKEPStressAnalyzer::CKEPStressAnalyzer() noexcept : CKEPStressAnalyzer(kDefaultWindowMs) {}

CKEPStressAnalyzer::CKEPStressAnalyzer(int windowMs) noexcept {
  Initialize(windowMs);
}

CKEPStressAnalyzer::~CKEPStressAnalyzer() = default;

void CKEPStressAnalyzer::Initialize(int windowMs) noexcept {
  m_rris.clear();  // keeps the capacity
  m_windowMs = windowMs;
  m_mean = -1.0;
  m_std = -1.0;
  m_stressScore = kNoScore;
  m_rawScore = kNoScore;
  m_scoreValid = false;
  m_dbType = 0;
  m_sum = 0;
  m_sumOfSquares = 0;
  m_sumOfSquaredDiffs = 0;
  m_minRRI = kMaxRRI;
  m_maxRRI = kMinRRI;
  m_countOf.fill(0);
}

bool CKEPStressAnalyzer::IsValideRRI(unsigned rri) noexcept {
  return rri >= kMinRRI && rri <= kMaxRRI;
}

int CKEPStressAnalyzer::AddRRI(unsigned rri) noexcept {
  if (!IsValideRRI(rri)) {
    return kRejected;
  }
  Append(rri);
  m_scoreValid = false;
  // Exact comparison: a total past 2^31 still counts as at or above any window.
  if (static_cast<int64_t>(m_sum) >= static_cast<int64_t>(m_windowMs)) {
    (void)RemoveOutlier();
  }
  return GetSumOfRRIs();
}

int CKEPStressAnalyzer::GetSumOfRRIs() noexcept {
  return SaturateToInt(m_sum);
}

bool CKEPStressAnalyzer::CalcMeanAndStd() noexcept {
  // Exact 64-bit totals: a 32-bit sum of squares would wrap after a few thousand intervals and
  // turn the variance into NaN. Below 2^53 the conversions to double are exact.
  const auto n = static_cast<int64_t>(m_rris.size());
  if (n < 3) {
    return false;
  }
  const double count = static_cast<double>(n);
  const double mean = static_cast<double>(m_sum) / count;
  const double m2 = static_cast<double>(m_sumOfSquares) / count;
  const double correction = count / static_cast<double>(n - 1);
  const double variance = (m2 - mean * mean) * correction;
  m_mean = mean;
  m_std = std::sqrt(variance);
  return true;
}

bool CKEPStressAnalyzer::IsBeyond(unsigned rri, double limit) const noexcept {
  return std::fabs(static_cast<double>(rri) - m_mean) > limit;  // false for a NaN limit
}

// The rounded deviation |x - mean| grows with the distance of x from the mean, so the smallest and
// the largest stored values are the first to fail: when both pass, nothing goes. Most passes that
// do remove something take only the interval just appended, which costs constant time too.
int CKEPStressAnalyzer::RemoveOutlier() noexcept {
  if (!CalcMeanAndStd()) {
    return 0;
  }
  const double limit = m_std * 3.0;
  if (!IsBeyond(m_minRRI, limit) && !IsBeyond(m_maxRRI, limit)) {
    return 0;
  }
  int removed = 0;
  if (IsBeyond(m_rris.back(), limit)) {
    DropNewest();
    removed = 1;
    if (!IsBeyond(m_minRRI, limit) && !IsBeyond(m_maxRRI, limit)) {
      return removed;
    }
  }
  return removed + RemoveAllBeyond(limit);
}

int CKEPStressAnalyzer::RemoveAllBeyond(double limit) noexcept {
  // One compacting sweep: every interval is judged against the same limit, so it removes exactly
  // what a back-to-front walk with erasure would, and the survivors keep their order.
  std::size_t kept = 0;
  uint64_t squaredDiffs = 0;
  for (unsigned rri : m_rris) {
    if (IsBeyond(rri, limit)) {
      m_sum -= rri;
      m_sumOfSquares -= static_cast<uint64_t>(rri) * rri;
      Uncount(rri);
      continue;
    }
    if (kept > 0) {
      squaredDiffs += SquaredDiff(m_rris[kept - 1], rri);
    }
    m_rris[kept++] = rri;
  }
  const auto removed = static_cast<int>(m_rris.size() - kept);
  m_rris.resize(kept);
  m_sumOfSquaredDiffs = squaredDiffs;
  return removed;
}

void CKEPStressAnalyzer::Append(unsigned rri) noexcept {
  if (!m_rris.empty()) {
    m_sumOfSquaredDiffs += SquaredDiff(m_rris.back(), rri);
  }
  m_rris.push_back(rri);
  m_sum += rri;
  m_sumOfSquares += static_cast<uint64_t>(rri) * rri;
  ++m_countOf[rri - kMinRRI];
  m_minRRI = std::min(m_minRRI, rri);
  m_maxRRI = std::max(m_maxRRI, rri);
}

void CKEPStressAnalyzer::DropNewest() noexcept {
  const unsigned rri = m_rris.back();
  m_rris.pop_back();
  if (!m_rris.empty()) {
    m_sumOfSquaredDiffs -= SquaredDiff(m_rris.back(), rri);
  }
  m_sum -= rri;
  m_sumOfSquares -= static_cast<uint64_t>(rri) * rri;
  Uncount(rri);
}

// Takes one interval of this value out of the counts and moves the extremes inward past values
// no longer stored: at most the width of the accepted range, whatever the length of the series.
void CKEPStressAnalyzer::Uncount(unsigned rri) noexcept {
  --m_countOf[rri - kMinRRI];
  // Callers lower m_sum first; it tells emptiness even mid-sweep, before m_rris is resized.
  if (m_sum == 0) {
    m_minRRI = kMaxRRI;
    m_maxRRI = kMinRRI;
    return;
  }
  while (m_countOf[m_minRRI - kMinRRI] == 0) {
    ++m_minRRI;
  }
  while (m_countOf[m_maxRRI - kMinRRI] == 0) {
    --m_maxRRI;
  }
}

CStressDB* CKEPStressAnalyzer::GetStressDB(int type) noexcept {
  return kep::engine::NewStressDB(type);
}

double CKEPStressAnalyzer::CalcRMSSD() noexcept {
  return kep::engine::RmssdOf(m_sumOfSquaredDiffs, m_rris.size());
}

double CKEPStressAnalyzer::CalcStressScore(int age, int type) noexcept {
  // The norms are read from a database on the stack, not one from GetStressDB: a failed
  // allocation in this noexcept call would end the process.
  const kep::engine::Score score = kep::engine::WithStressDB(type, [&](CStressDB& db) {
    m_dbType = db.m_type;
    return kep::engine::ScoreOfRmssd(CalcRMSSD(), db.GetAgeMu(age), db.GetAgeStd(age));
  });
  m_scoreValid = score.valid;
  m_rawScore = score.raw;
  m_stressScore = score.clamped;
  return m_stressScore;
}

int CKEPStressAnalyzer::GetStressScoreIndex(double score) noexcept {
  return kep::engine::IndexOfScore(m_scoreValid, score);
}

int CKEPStressAnalyzer::GetStressIndex() noexcept {
  return GetStressScoreIndex(m_stressScore);
}

int CKEPStressAnalyzer::AddDummyData(int set) noexcept {
  if (set != 0) {  // the only set there is
    return 0;
  }
  for (const unsigned rri : kep::engine::kDemonstrationSet) {
    (void)AddRRI(rri);
  }
  return 0;
}
