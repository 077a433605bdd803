#pragma once

// Standard heart-rate-variability measures of a series of RR intervals: time domain, Poincaré,
// histogram (triangular index, Baevsky) and the Lomb-Scargle spectrum with its band powers. Pure
// functions without I/O; nothing throws but a failed allocation of their vectors (std::bad_alloc).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kep::hrv {

// The accepted intervals of a recording in order, each with the time at which it ended: the sum
// of all values read up to and including it, rejected ones too, since they still took time. Holds
// 4 bytes an interval: an end time is stored only where it is not the previous end plus the
// interval (the first interval, and after rejected values).
class IntervalSeries {
 public:
  IntervalSeries() = default;
  // Every value accepted: the end times are the running sum of the intervals.
  static IntervalSeries FromIntervals(const std::vector<std::uint32_t>& intervalsMs);

  void Reserve(std::size_t count);
  void Append(std::uint32_t intervalMs, std::uint64_t endMs);
  void Clear();

  [[nodiscard]] std::size_t Size() const { return m_intervalsMs.size(); }
  [[nodiscard]] const std::vector<std::uint32_t>& IntervalsMs() const { return m_intervalsMs; }
  // The end time of every interval, in order (formed on each call).
  [[nodiscard]] std::vector<std::uint64_t> EndTimesMs() const;
  // End times of the first and the last interval; 0 for an empty series.
  [[nodiscard]] std::uint64_t FirstEndMs() const { return m_jumps.empty() ? 0 : m_jumps[0].endMs; }
  [[nodiscard]] std::uint64_t LastEndMs() const { return m_lastEndMs; }

  // For each interval after the first, whether it follows the one before directly in the
  // recording: false where a value the analysis left out (rejected, or not selected) stood
  // between them, which shows as an end time that is not the previous end plus the interval.
  [[nodiscard]] std::vector<bool> FollowsDirectly() const;

  // Calls visit(intervalMs, endMs) for every interval in order.
  template <typename Visit>
  void ForEach(Visit visit) const {
    std::size_t jump = 0;
    std::uint64_t endMs = 0;
    for (std::size_t i = 0; i < m_intervalsMs.size(); ++i) {
      if (jump < m_jumps.size() && m_jumps[jump].index == i) {
        endMs = m_jumps[jump++].endMs;
      } else {
        endMs += m_intervalsMs[i];
      }
      visit(m_intervalsMs[i], endMs);
    }
  }

 private:
  struct Jump {
    std::size_t index;    // of the interval
    std::uint64_t endMs;  // its end time
  };
  std::vector<std::uint32_t> m_intervalsMs;
  std::vector<Jump> m_jumps;
  std::uint64_t m_lastEndMs = 0;
};

// The measures; each one is empty where it does not exist (too few intervals, too short a
// recording, a zero denominator), never NaN or infinite.
struct Measures {
  std::optional<double> meanRrMs;
  std::optional<double> sdnnMs;
  std::optional<double> rmssdMs;
  std::optional<double> sdsdMs;
  // The successive differences d behind RMSSD, SDSD, pNN50/pNN20 and SD1/SD2: only of pairs of
  // intervals that are neighbours in the recording, and this many of them.
  std::optional<double> pairs;
  std::optional<double> pnn50Pct;
  std::optional<double> pnn20Pct;
  std::optional<double> meanHrBpm;
  std::optional<double> sd1Ms;
  std::optional<double> sd2Ms;
  std::optional<double> sd1Sd2;
  std::optional<double> triangularIndex;
  std::optional<double> baevskySi;
  std::optional<double> baevskySiSqrt;
  std::optional<double> vlfMs2;
  std::optional<double> lfMs2;
  std::optional<double> hfMs2;
  std::optional<double> lfNu;
  std::optional<double> hfNu;
  std::optional<double> lfHf;
  std::optional<double> lfPeakHz;
  std::optional<double> hfPeakHz;
};

// One measure under its report name (snake case with the unit, e.g. "sdnn_ms").
struct NamedMeasure {
  const char* name;
  std::optional<double> value;
  bool count = false;  // a whole number, written without decimals
};
inline constexpr std::size_t kMeasureCount = 22;
// Every measure in report order.
[[nodiscard]] std::array<NamedMeasure, kMeasureCount> NamedMeasures(const Measures& measures);

// The frequency grid of the spectrum: f_k = k * 0.0005 Hz, k = 1..1000.
inline constexpr std::size_t kGridSize = 1000;
inline constexpr double kGridStepHz = 0.0005;

// A band of the spectrum, from its lower edge (included) to its upper edge. The edges are kept in
// units of 0.0001 Hz, so that which grid points lie in a band is decided exactly.
struct FrequencyBand {
  const char* name;
  std::size_t lowTenthMilliHz;
  std::size_t highTenthMilliHz;

  [[nodiscard]] constexpr double LowHz() const {
    return static_cast<double>(lowTenthMilliHz) / 10000.0;
  }
  [[nodiscard]] constexpr double HighHz() const {
    return static_cast<double>(highTenthMilliHz) / 10000.0;
  }
};
inline constexpr FrequencyBand kVlfBand{"VLF", 33, 400};   // [0.0033, 0.04) Hz
inline constexpr FrequencyBand kLfBand{"LF", 400, 1500};   // [0.04, 0.15) Hz
inline constexpr FrequencyBand kHfBand{"HF", 1500, 4000};  // [0.15, 0.4) Hz

// Lomb-Scargle power spectral density on the grid, one-sided, in ms²/Hz.
struct Spectrum {
  std::vector<double> frequencyHz;  // f_1 .. f_1000
  std::vector<double> psdMs2PerHz;  // PSD(f_k), same order
  double durationS = 0;             // T, the time the series covers
};

// The spectrum the band powers are formed from; empty when there are fewer than 3 intervals or
// the series covers less than 120 s.
[[nodiscard]] std::optional<Spectrum> LombScargle(const IntervalSeries& series);

struct Analysis {
  Measures measures;
  std::optional<Spectrum> spectrum;  // as LombScargle gives it
};

// All measures and the spectrum they come from.
[[nodiscard]] Analysis Analyze(const IntervalSeries& series);

}  // namespace kep::hrv
