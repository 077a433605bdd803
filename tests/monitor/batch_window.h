#pragma once

// Test-only: the window of the live monitor kept the plain way, by its definition, and the batch
// functions (kep::hrv, a fresh CKEPStressAnalyzer) applied to it, to compare the monitor with.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/stress_analyzer.h"
#include "hrv/hrv.h"
#include "hrv/measures_internal.h"
#include "monitor/coherence.h"
#include "monitor/monitor.h"

namespace kep_monitor_test {

// Spectral measures against the batch spectrum: every band power of at least kBandFloor of the
// total within kSpectralTolerance of it.
constexpr double kSpectralTolerance = 1e-9;
constexpr double kBandFloor = 1e-6;

// Every accepted interval (350..1550 ms) with the time it ended, the sum of all values so far
// (a negative value takes none); after each value the window keeps those ending in (t - W, t].
class ReferenceWindow {
 public:
  explicit ReferenceWindow(std::uint64_t windowMs) : m_windowMs(windowMs) {}

  void Add(std::int64_t valueMs) {
    if (valueMs < 0) {
      return;
    }
    m_timeMs += static_cast<std::uint64_t>(valueMs);
    if (valueMs >= 350 && valueMs <= 1550) {
      m_entries.push_back({static_cast<std::uint32_t>(valueMs), m_timeMs});
    }
    while (!m_entries.empty() && m_entries.front().endMs + m_windowMs <= m_timeMs) {
      m_entries.pop_front();
    }
  }

  [[nodiscard]] std::vector<std::uint32_t> Intervals() const {
    std::vector<std::uint32_t> intervals;
    for (const Entry& entry : m_entries) {
      intervals.push_back(entry.intervalMs);
    }
    return intervals;
  }

  [[nodiscard]] kep::hrv::IntervalSeries Series() const {
    kep::hrv::IntervalSeries series;
    for (const Entry& entry : m_entries) {
      series.Append(entry.intervalMs, entry.endMs);
    }
    return series;
  }

  [[nodiscard]] std::uint64_t TimeMs() const { return m_timeMs; }
  [[nodiscard]] std::size_t Size() const { return m_entries.size(); }

 private:
  struct Entry {
    std::uint32_t intervalMs;
    std::uint64_t endMs;
  };
  std::uint64_t m_windowMs;
  std::uint64_t m_timeMs = 0;
  std::deque<Entry> m_entries;
};

// The time-domain measures as kep::hrv::Analyze forms them, without the spectrum, which costs
// a thousand times more.
inline kep::hrv::Measures BatchTimeDomain(const kep::hrv::IntervalSeries& series) {
  kep::hrv::Measures measures;
  if (series.Size() >= kep::hrv::kMinimumIntervals) {
    kep::hrv::internal::AddTimeDomain(series.IntervalsMs(), series.FollowsDirectly(), measures);
  }
  return measures;
}

struct BatchScore {
  std::optional<double> score, rawScore;
  int index;
};

// A fresh analyzer whose window is never reached, fed the intervals, scored.
inline BatchScore BatchScoreOf(const std::vector<std::uint32_t>& intervals, int age, int db) {
  CKEPStressAnalyzer analyzer(INT_MAX);
  for (const std::uint32_t interval : intervals) {
    (void)analyzer.AddRRI(interval);
  }
  const double score = analyzer.CalcStressScore(age, db);
  BatchScore batch{std::nullopt, std::nullopt, analyzer.GetStressIndex()};
  if (score != CKEPStressAnalyzer::kNoScore) {
    batch.score = score;
    batch.rawScore = analyzer.m_rawScore;
  }
  return batch;
}

inline bool SameBits(const std::optional<double>& a, const std::optional<double>& b) {
  if (a.has_value() != b.has_value()) {
    return false;
  }
  return !a || std::memcmp(&*a, &*b, sizeof(double)) == 0;
}

inline std::string Text(const std::optional<double>& value) {
  if (!value) {
    return "null";
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.17g (%a)", *value, *value);
  return text;
}

// Time domain and score bit for bit. Returns false (after reporting) on the first difference, so
// that a caller looping over a recording stops there.
inline bool ExpectTimeDomainAndScore(const kep::monitor::Figures& f,
                                     const kep::hrv::IntervalSeries& series, int age, int db) {
  const std::vector<std::uint32_t>& intervals = series.IntervalsMs();
  const kep::hrv::Measures m = BatchTimeDomain(series);
  const BatchScore batch = BatchScoreOf(intervals, age, db);
  const struct {
    const char* name;
    std::optional<double> monitor, batch;
  } pairs[] = {{"mean_rr_ms", f.hrv.meanRrMs, m.meanRrMs},
               {"sdnn_ms", f.hrv.sdnnMs, m.sdnnMs},
               {"rmssd_ms", f.hrv.rmssdMs, m.rmssdMs},
               {"sdsd_ms", f.hrv.sdsdMs, m.sdsdMs},
               {"pnn50_pct", f.hrv.pnn50Pct, m.pnn50Pct},
               {"pnn20_pct", f.hrv.pnn20Pct, m.pnn20Pct},
               {"mean_hr_bpm", f.hrv.meanHrBpm, m.meanHrBpm},
               {"sd1_ms", f.hrv.sd1Ms, m.sd1Ms},
               {"sd2_ms", f.hrv.sd2Ms, m.sd2Ms},
               {"score", f.score, batch.score},
               {"raw_score", f.rawScore, batch.rawScore}};
  bool same = f.count == intervals.size() && f.index == batch.index;
  EXPECT_EQ(f.count, intervals.size());
  EXPECT_EQ(f.index, batch.index);
  for (const auto& pair : pairs) {
    if (!SameBits(pair.monitor, pair.batch)) {
      ADD_FAILURE() << pair.name << ": monitor " << Text(pair.monitor) << ", batch "
                    << Text(pair.batch) << " over " << intervals.size() << " intervals";
      same = false;
    }
  }
  return same;
}

// How the spectral figures compared over a stream.
struct SpectralComparison {
  std::size_t spectra = 0;  // values after which the batch had a spectrum
  std::size_t nearTies =
      0;                 // a peak elsewhere than the batch's, on a PSD as large within tolerance
  double worstBand = 0;  // largest relative difference of a band power above the floor
  double worstCoherence = 0;  // of the coherence where the peaks agree
};

// The largest PSD in grid points first..last (1-based), the lowest on a tie, as the batch finds it.
inline std::size_t PeakK(const std::vector<double>& psd, std::size_t first, std::size_t last) {
  std::size_t peak = first;
  for (std::size_t k = first + 1; k <= last; ++k) {
    if (psd[k - 1] > psd[peak - 1]) {
      peak = k;
    }
  }
  return peak;
}

// Whether a peak frequency the monitor found is the batch's, or one whose batch PSD is as large as
// the batch's peak within the tolerance (the two spectra may then rank them either way).
inline bool SamePeak(const std::optional<double>& monitorHz, const std::optional<double>& batchHz,
                     const std::vector<double>& psd, SpectralComparison& comparison) {
  if (monitorHz.has_value() != batchHz.has_value()) {
    return false;
  }
  if (!monitorHz || *monitorHz == *batchHz) {
    return true;
  }
  const auto monitorK = static_cast<std::size_t>(std::lround(*monitorHz / kep::hrv::kGridStepHz));
  const auto batchK = static_cast<std::size_t>(std::lround(*batchHz / kep::hrv::kGridStepHz));
  ++comparison.nearTies;
  return psd[monitorK - 1] >= psd[batchK - 1] * (1 - kSpectralTolerance);
}

// Whether the largest PSD of [0.04, 0.26] Hz has a rival within the tolerance, so that the
// monitor may centre the coherence's peak band elsewhere.
inline bool NearTieInCoherenceSearch(const std::vector<double>& psd) {
  constexpr std::size_t kFirst = 80;
  constexpr std::size_t kLast = 520;
  const std::size_t peak = PeakK(psd, kFirst, kLast);
  for (std::size_t k = kFirst; k <= kLast; ++k) {
    if (k != peak && psd[k - 1] >= psd[peak - 1] * (1 - kSpectralTolerance)) {
      return true;
    }
  }
  return false;
}

inline double RelativeDifference(double a, double b) {
  return std::fabs(a - b) / std::fabs(b);
}

// The spectral figures against the batch spectrum of the same intervals (Analyze of the window's
// series, times included). Returns false after reporting the first difference.
inline bool ExpectSpectrum(const kep::monitor::Figures& f, const kep::hrv::Analysis& batch,
                           SpectralComparison& comparison) {
  const kep::hrv::Measures& m = batch.measures;
  const struct {
    const char* name;
    std::optional<double> monitor, batch;
  } bands[] = {{"vlf_ms2", f.hrv.vlfMs2, m.vlfMs2},
               {"lf_ms2", f.hrv.lfMs2, m.lfMs2},
               {"hf_ms2", f.hrv.hfMs2, m.hfMs2}},
    ratios[] = {{"lf_nu", f.hrv.lfNu, m.lfNu},
                {"hf_nu", f.hrv.hfNu, m.hfNu},
                {"lf_hf", f.hrv.lfHf, m.lfHf}};
  double total = 0;
  for (const auto& band : bands) {
    total += band.batch.value_or(0);
  }
  for (const auto& figure : {bands[0], bands[1], bands[2], ratios[0], ratios[1], ratios[2]}) {
    if (figure.monitor.has_value() != figure.batch.has_value()) {
      ADD_FAILURE() << figure.name << ": monitor " << Text(figure.monitor) << ", batch "
                    << Text(figure.batch);
      return false;
    }
  }
  if (!batch.spectrum) {
    return !f.hrv.lfMs2;
  }
  ++comparison.spectra;
  for (const auto& band : bands) {
    if (band.batch && *band.batch >= kBandFloor * total) {
      const double difference = RelativeDifference(*band.monitor, *band.batch);
      comparison.worstBand = std::max(comparison.worstBand, difference);
      if (difference > kSpectralTolerance) {
        ADD_FAILURE() << band.name << ": monitor " << Text(band.monitor) << ", batch "
                      << Text(band.batch) << ", relative difference " << difference;
        return false;
      }
    }
  }
  const std::vector<double>& psd = batch.spectrum->psdMs2PerHz;
  if (!SamePeak(f.hrv.lfPeakHz, m.lfPeakHz, psd, comparison) ||
      !SamePeak(f.hrv.hfPeakHz, m.hfPeakHz, psd, comparison)) {
    ADD_FAILURE() << "band peaks: monitor " << Text(f.hrv.lfPeakHz) << " " << Text(f.hrv.hfPeakHz)
                  << ", batch " << Text(m.lfPeakHz) << " " << Text(m.hfPeakHz);
    return false;
  }
  const std::optional<double> coherence = kep::monitor::Coherence(psd);
  if (f.coherence.has_value() != coherence.has_value()) {
    ADD_FAILURE() << "coherence: monitor " << Text(f.coherence) << ", batch " << Text(coherence);
    return false;
  }
  if (coherence && RelativeDifference(*f.coherence, *coherence) > kSpectralTolerance) {
    if (!NearTieInCoherenceSearch(psd)) {
      ADD_FAILURE() << "coherence: monitor " << Text(f.coherence) << ", batch " << Text(coherence);
      return false;
    }
    ++comparison.nearTies;
  } else if (coherence) {
    comparison.worstCoherence =
        std::max(comparison.worstCoherence, RelativeDifference(*f.coherence, *coherence));
  }
  return true;
}

// The values of a recording, one whole number a line.
inline std::vector<std::int64_t> LoadValues(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::int64_t> values;
  for (std::int64_t value = 0; in >> value;) {
    values.push_back(value);
  }
  return values;
}

inline std::vector<std::filesystem::path> Recordings() {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(KEP_TEST_DATA_DIR "/rr")) {
    if (entry.path().extension() == ".txt") {
      paths.push_back(entry.path());
    }
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

inline std::filesystem::path Recording(const std::string& name) {
  return std::filesystem::path(KEP_TEST_DATA_DIR "/rr") / name;
}

}  // namespace kep_monitor_test
