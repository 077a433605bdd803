/*
 * Keeps a series of beat intervals in milliseconds and derives a stress score from it. AddRRI
 * appends valid intervals and, once their total reaches the window, runs one outlier pass;
 * CalcStressScore turns the RMSSD of what is left into a score against age norms, and
 * GetStressScoreIndex sorts it into a class. Adding an interval makes the last score invalid until
 * CalcStressScore runs again.
 */
#pragma once

// The straightforward analyzer, kept only as a yardstick for tests, benchmarks and the fuzzer:
// every total is formed anew from the series on each call, and a pass walks the series from the
// back, erasing each outlier in place. Its results define what the engine must produce, bit for
// bit, with the engine's exact 64-bit totals.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/natural_log.h"
#include "engine/stress_db.h"

namespace kep_test {

// Demonstration set 0, written out independently of the engine's table.
inline const std::vector<unsigned> kDemoSet = {
    895, 841, 815, 848, 867, 823, 974, 974, 827, 820, 811, 766, 792, 757, 792, 830, 854, 800,
    843, 916, 849, 810, 820, 852, 866, 871, 877, 883, 845, 884, 926, 902, 896, 898, 887};

class ReferenceAnalyzer {
 public:
  ReferenceAnalyzer() { Initialize(30000); }
  explicit ReferenceAnalyzer(int windowMs) { Initialize(windowMs); }

  void Initialize(int windowMs) {
    m_rris.clear();
    m_dbType = 0;
    m_windowMs = windowMs;
    m_scoreValid = false;
    m_mean = -1.0;
    m_std = -1.0;
    m_stressScore = 9999.0;
    m_rawScore = 9999.0;
  }

  static bool IsValideRRI(unsigned rri) { return rri >= 350 && rri <= 1550; }

  int AddRRI(unsigned rri) {
    if (!IsValideRRI(rri)) {
      // A rejected interval leaves the series and the score's validity untouched.
      return -1;
    }
    m_rris.push_back(rri);
    m_scoreValid = false;
    // The total is tested before the pass but returned after it, so the result can be below the
    // window.
    if (static_cast<int64_t>(Sum()) >= m_windowMs) {
      (void)RemoveOutlier();
    }
    return GetSumOfRRIs();
  }

  int GetSumOfRRIs() const {
    // The 64-bit total is capped rather than wrapped when it exceeds an int.
    const uint64_t sum = Sum();
    return sum > static_cast<uint64_t>(std::numeric_limits<int>::max())
               ? std::numeric_limits<int>::max()
               : static_cast<int>(sum);
  }

  bool CalcMeanAndStd() {
    uint64_t s = 0;
    uint64_t q = 0;
    for (unsigned rri : m_rris) {
      s += rri;
      q += static_cast<uint64_t>(rri) * rri;
    }
    const auto n = static_cast<int64_t>(m_rris.size());
    // Too short a series leaves the previous mean and deviation in place.
    if (n < 3) {
      return false;
    }
    const double mean = static_cast<double>(s) / static_cast<double>(n);
    const double m2 = static_cast<double>(q) / static_cast<double>(n);
    const double c = static_cast<double>(n) / static_cast<double>(n - 1);
    // Scales the population variance to the sample variance. For 800, 900 and 1000: (816666.67 -
    // 810000) * 1.5 = 10000, a deviation of 100. Reordering these steps could change the last
    // bits.
    const double variance = (m2 - mean * mean) * c;
    m_mean = mean;
    m_std = std::sqrt(variance);
    return true;
  }

  int RemoveOutlier() {
    if (!CalcMeanAndStd()) {
      return 0;
    }
    // Mean and limit stay fixed for the whole pass, even as intervals are erased.
    const double limit = m_std * 3.0;
    int removed = 0;
    // Going backwards, an erase shifts only elements already checked.
    for (std::size_t i = m_rris.size(); i-- > 0;) {
      if (std::fabs(static_cast<double>(m_rris[i]) - m_mean) > limit) {
        m_rris.erase(m_rris.begin() + static_cast<std::ptrdiff_t>(i));
        ++removed;
      }
    }
    return removed;
  }

  double CalcRMSSD() const {
    const std::size_t n = m_rris.size();
    if (n < 3) {
      return -1.0;
    }
    uint64_t sum = 0;
    for (std::size_t i = 1; i < n; ++i) {
      // Signed, since the later interval may be shorter. After an erase, the former neighbours of
      // the outlier are compared with each other.
      const int64_t d = static_cast<int64_t>(m_rris[i]) - static_cast<int64_t>(m_rris[i - 1]);
      sum += static_cast<uint64_t>(d * d);
    }
    return std::sqrt(static_cast<double>(sum) / static_cast<double>(n - 1));
  }

  double CalcStressScore(int age, int type) {
    CStressDB* db = type == 1 ? static_cast<CStressDB*>(new CHeartMathStressDB())
                              : static_cast<CStressDB*>(new CKEPStressDB());
    m_dbType = db->m_type;
    double r = CalcRMSSD();
    // 9999 stands for no score, and stays when fewer than three intervals give an RMSSD of -1.
    m_stressScore = 9999.0;
    m_scoreValid = false;
    if (r >= 0.0) {
      const double mu = db->GetAgeMu(age);
      const double sd = db->GetAgeStd(age);
      // Equal intervals have an RMSSD of 0; the floor prevents a division by zero.
      if (r < 1.0) {
        r = 1.0;
      }
      // The engine's own log: the C library's differs between processors; MPFR checks this one.
      const double l = kep::engine::NaturalLog(1000.0 / r);
      m_scoreValid = true;
      m_stressScore = (l - mu) / sd;
    }
    delete db;
    // Saved before the clamp to -3..3 below.
    m_rawScore = m_stressScore;
    if (std::fabs(m_stressScore) < 9999.0) {
      if (m_stressScore > 3.0) {
        m_stressScore = 3.0;
      } else if (m_stressScore < -3.0) {
        m_stressScore = -3.0;
      }
    }
    return m_stressScore;
  }

  int GetStressScoreIndex(double score) const {
    if (!m_scoreValid) {
      return -3;
    }
    if (std::fabs(score) >= 9999.0) {
      return 0;
    }
    // Each class includes its lower bound: -2.0 gives 2, 1.0 gives 4.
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
    return 5;
  }

  int GetStressIndex() const { return GetStressScoreIndex(m_stressScore); }

  int AddDummyData(int set) {
    // Any other set adds nothing. Set 0 totals 29911 ms, so from empty it stays just under the
    // default window and triggers no pass.
    if (set == 0) {
      for (unsigned rri : kDemoSet) {
        (void)AddRRI(rri);
      }
    }
    return 0;
  }

  std::vector<unsigned> m_rris;
  int m_dbType;
  int m_windowMs;
  bool m_scoreValid;
  double m_mean;
  double m_std;
  double m_stressScore;
  double m_rawScore;

 private:
  uint64_t Sum() const {
    uint64_t sum = 0;
    for (unsigned rri : m_rris) {
      sum += rri;
    }
    return sum;
  }
};

}  // namespace kep_test
