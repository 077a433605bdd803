#pragma once

// Standard heart-rate-variability measures of a series of RR intervals: time domain, Poincaré,
// histogram (triangular index, Baevsky) and the Lomb-Scargle spectrum with its band powers. Pure
// functions without I/O; nothing throws but a failed allocation of their vectors (std::bad_alloc).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "hrv/uint128.h"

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

// Exact integer sums over the intervals x of a series and the successive differences d formed
// from them. The time-domain and Poincaré measures are formed from these alone, with one rounding
// where a formula needs it, so that a caller who keeps the sums up to date as intervals come and
// go (the live monitor) gets the bits of the batch measures. Exact for fewer than 2^32 intervals.
struct MomentSums {
  std::uint64_t count = 0;  // intervals
  std::uint64_t sum = 0;    // Σx
  Uint128 sumOfSquares;     // Σx²
  Uint128 heartRateUnits;   // Σ 60000 / x, each quotient as rounded to double, in units of 2^-69
  std::uint64_t zeroCount = 0;    // intervals of 0 ms, which have no rate
  std::uint64_t differences = 0;  // d
  Uint128 differenceSum;          // Σd, in two's complement
  Uint128 differenceSquares;      // Σd²
  std::uint64_t over50 = 0;       // |d| > 50 ms
  std::uint64_t over20 = 0;       // |d| > 20 ms

  void AddInterval(std::uint32_t intervalMs);
  void RemoveInterval(std::uint32_t intervalMs);
  // The difference d = to - from of an interval and the one before it.
  void AddDifference(std::uint32_t from, std::uint32_t to);
  void RemoveDifference(std::uint32_t from, std::uint32_t to);
};

// Fewer intervals have no measures at all.
inline constexpr std::size_t kMinimumIntervals = 3;

// Fills mean_rr_ms .. sd1_sd2 (all but the histogram measures) from the sums, each where it
// exists: none below kMinimumIntervals; RMSSD and pNNx need a difference, SDSD and the Poincaré
// measures two.
void AddMoments(const MomentSums& sums, Measures& measures);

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

// How the spectrum is computed; the result is the same bits whatever is chosen here.
struct SpectrumOptions {
  // Threads that compute it, the caller's included: 1 keeps to the caller's thread, 0 takes one a
  // core of the machine. The others come from a small pool of the library's own, started on first
  // use and shared by all callers.
  unsigned threads = 0;
};

// The spectrum the band powers are formed from; empty when there are fewer than 3 intervals or
// the series covers less than 120 s.
[[nodiscard]] std::optional<Spectrum> LombScargle(const IntervalSeries& series,
                                                  const SpectrumOptions& options = {});

// The building blocks of the spectrum, for a caller that keeps the Lomb-Scargle sums of a
// changing series itself (the live monitor) and forms its spectrum as LombScargle would.

// Grid points k with low <= k * 0.0005 Hz < high, decided exactly from the band's edges.
struct GridBand {
  std::size_t firstK;
  std::size_t lastK;
};
constexpr GridBand GridBandOf(const FrequencyBand& band) {
  constexpr std::size_t kStep = 5;  // 0.0005 Hz in units of 0.0001 Hz
  return {(band.lowTenthMilliHz + kStep - 1) / kStep,
          (band.highTenthMilliHz + kStep - 1) / kStep - 1};
}
inline constexpr GridBand kVlfGrid = GridBandOf(kVlfBand);  // k = 7..79
inline constexpr GridBand kLfGrid = GridBandOf(kLfBand);    // k = 80..299
inline constexpr GridBand kHfGrid = GridBandOf(kHfBand);    // k = 300..799
static_assert(kVlfGrid.firstK == 7 && kVlfGrid.lastK == 79 && kLfGrid.firstK == 80 &&
                  kLfGrid.lastK == 299 && kHfGrid.firstK == 300 && kHfGrid.lastK == 799,
              "the bands' grid points");

// A spectrum needs kMinimumIntervals and a series covering this long.
inline constexpr double kMinimumSpectrumDurationS = 120;

// f_k as a Spectrum holds it: the double nearest to k * 0.0005 Hz.
constexpr double GridFrequencyHz(std::size_t k) {
  return static_cast<double>(k) / 2000;
}

// T in s of intervals whose first is firstIntervalMs long and ends at firstEndMs, the last ending
// at lastEndMs: from the first one's start to the last one's end.
double SpectrumDurationS(std::uint32_t firstIntervalMs, std::uint64_t firstEndMs,
                         std::uint64_t lastEndMs);

// Per frequency, the sums its Lomb-Scargle power needs: Σ y cos ωt and Σ y sin ωt of the centred
// values y, Σ cos 2ωt and Σ sin 2ωt / 2; size frequencies, one entry each in every array.
struct PeriodogramSums {
  const double* yCos = nullptr;
  const double* ySin = nullptr;
  const double* cos2 = nullptr;
  const double* halfSin2 = nullptr;
  std::size_t size = 0;
};

// The one-sided PSD in ms²/Hz, 2 (T / n) P(f), of count points covering durationS at each of the
// sums' frequencies, into psd[0 .. sums.size). Several frequencies are computed at a time; each
// gets the bits it gets alone.
void LombScarglePsd(double durationS, double count, const PeriodogramSums& sums, double* psd);

// cos and sin of 2π steps / turn, for a turn divisible by 4; the same bits on every target.
void UnitPhasor(std::uint64_t steps, std::uint64_t turn, double& cosine, double& sine);

// The period of the grid's first frequency in ms: ω_1 t in turns is t / kGridTurnMs.
inline constexpr std::uint64_t kGridTurnMs = 2'000'000;

// e^{2πi r / kGridTurnMs} for a whole r in [0, kGridTurnMs), from the tables the spectrum's own
// sums use: the same bits as the phasors of LombScargle.
void GridPhasor(std::uint64_t turnFraction, double& cosine, double& sine);

// Fills the band powers, their ratios and the band peaks of a spectrum, as Analyze does.
void AddSpectralMeasures(const Spectrum& spectrum, Measures& measures);

struct Analysis {
  Measures measures;
  std::optional<Spectrum> spectrum;  // as LombScargle gives it
};

// All measures and the spectrum they come from.
[[nodiscard]] Analysis Analyze(const IntervalSeries& series, const SpectrumOptions& options = {});

// Analyze of each series, in their order: each series on one thread, the series shared out among
// up to options.threads threads (many short series, as the segments of a recording, gain more
// from this than from threads within each). The same results as Analyze gives each.
[[nodiscard]] std::vector<Analysis> AnalyzeEach(const std::vector<const IntervalSeries*>& series,
                                                const SpectrumOptions& options = {});

}  // namespace kep::hrv
