#include "stress_analyzer.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace {

constexpr int kDummySetCount = 1;
constexpr int kDummySlots = 50;
constexpr int kDummyFed = 35;

// Demonstration sets, one row per set number; only the first 35 slots of a row are fed.
constexpr unsigned kDummyData[kDummySetCount][kDummySlots] = {
    {895, 841, 815, 848, 867, 823, 974, 974, 827, 820, 811, 766, 792, 757, 792, 830, 854, 800,
     843, 916, 849, 810, 820, 852, 866, 871, 877, 883, 845, 884, 926, 902, 896, 898, 887},
};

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
}

bool CKEPStressAnalyzer::IsValideRRI(unsigned rri) noexcept {
  return rri >= kMinRRI && rri <= kMaxRRI;
}

int CKEPStressAnalyzer::AddRRI(unsigned rri) noexcept {
  if (!IsValideRRI(rri)) {
    return kRejected;
  }
  m_rris.push_back(rri);
  m_scoreValid = false;
  // Exact comparison: a total past 2^31 still counts as at or above any window.
  if (static_cast<int64_t>(SumOfRRIs()) >= static_cast<int64_t>(m_windowMs)) {
    (void)RemoveOutlier();
  }
  return GetSumOfRRIs();
}

uint64_t CKEPStressAnalyzer::SumOfRRIs() const noexcept {
  uint64_t total = 0;
  for (unsigned rri : m_rris) {
    total += rri;
  }
  return total;
}

int CKEPStressAnalyzer::GetSumOfRRIs() noexcept {
  return SaturateToInt(SumOfRRIs());
}

bool CKEPStressAnalyzer::CalcMeanAndStd() noexcept {
  // Exact 64-bit totals: a 32-bit sum of squares would wrap after a few thousand intervals and
  // turn the variance into NaN. Below 2^53 the conversions to double are exact.
  uint64_t sum = 0;
  uint64_t sumOfSquares = 0;
  for (unsigned rri : m_rris) {
    sum += rri;
    sumOfSquares += static_cast<uint64_t>(rri) * rri;
  }
  const auto n = static_cast<int64_t>(m_rris.size());
  if (n < 3) {
    return false;
  }
  const double count = static_cast<double>(n);
  const double mean = static_cast<double>(sum) / count;
  const double m2 = static_cast<double>(sumOfSquares) / count;
  const double correction = count / static_cast<double>(n - 1);
  const double variance = (m2 - mean * mean) * correction;
  m_mean = mean;
  m_std = std::sqrt(variance);
  return true;
}

int CKEPStressAnalyzer::RemoveOutlier() noexcept {
  if (!CalcMeanAndStd()) {
    return 0;
  }
  const double limit = m_std * 3.0;
  // Every interval is judged against the same limit, so one compacting sweep removes exactly the
  // intervals that a back-to-front walk with erasure would, and keeps the survivors' order.
  std::size_t kept = 0;
  for (unsigned rri : m_rris) {
    const double deviation = std::fabs(static_cast<double>(rri) - m_mean);
    if (!(deviation > limit)) {
      m_rris[kept++] = rri;
    }
  }
  const auto removed = static_cast<int>(m_rris.size() - kept);
  m_rris.resize(kept);
  return removed;
}

CStressDB* CKEPStressAnalyzer::GetStressDB(int type) noexcept {
  if (type == 1) {
    return new CHeartMathStressDB();
  }
  return new CKEPStressDB();
}

double CKEPStressAnalyzer::CalcRMSSD() noexcept {
  const std::size_t n = m_rris.size();
  if (n < 3) {
    return kNoRMSSD;
  }
  // Exact 64-bit total of the squares of the true (signed) differences.
  uint64_t sumOfSquares = 0;
  for (std::size_t i = 1; i < n; ++i) {
    const int64_t diff = static_cast<int64_t>(m_rris[i]) - static_cast<int64_t>(m_rris[i - 1]);
    sumOfSquares += static_cast<uint64_t>(diff * diff);
  }
  return std::sqrt(static_cast<double>(sumOfSquares) / static_cast<double>(n - 1));
}

double CKEPStressAnalyzer::CalcStressScore(int age, int type) noexcept {
  CStressDB* db = GetStressDB(type);
  m_dbType = db->m_type;
  double rmssd = CalcRMSSD();
  m_stressScore = kNoScore;
  m_scoreValid = false;
  if (rmssd >= 0.0) {
    const double mu = db->GetAgeMu(age);
    const double sd = db->GetAgeStd(age);
    if (rmssd < 1.0) {
      rmssd = 1.0;  // a flat series counts as 1 ms
    }
    const double lnInverse = std::log(1000.0 / rmssd);
    m_scoreValid = true;
    m_stressScore = (lnInverse - mu) / sd;
  }
  delete db;
  m_rawScore = m_stressScore;
  if (std::fabs(m_stressScore) < kNoScore) {
    if (m_stressScore > 3.0) {
      m_stressScore = 3.0;
    } else if (m_stressScore < -3.0) {
      m_stressScore = -3.0;
    }
  }
  return m_stressScore;
}

int CKEPStressAnalyzer::GetStressScoreIndex(double score) noexcept {
  if (!m_scoreValid) {
    return kNoValidScore;
  }
  if (std::fabs(score) >= kNoScore) {
    return kScoreOutOfRange;
  }
  if (score < -2.0) {
    return 1;
  }
  if (score < -1.0) {
    return 2;
  }
  if (score < 1.0) {
    return 3;
  }
  if (score < 2.0) {
    return 4;
  }
  return 5;  // also a NaN, which fails every test
}

int CKEPStressAnalyzer::GetStressIndex() noexcept {
  return GetStressScoreIndex(m_stressScore);
}

int CKEPStressAnalyzer::AddDummyData(int set) noexcept {
  if (set < 0 || set >= kDummySetCount) {
    return 0;
  }
  for (int i = 0; i < kDummyFed; ++i) {
    (void)AddRRI(kDummyData[set][i]);
  }
  return 0;
}
