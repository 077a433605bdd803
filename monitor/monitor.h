#pragma once

// The live monitor: HRV measures, stress score and (optionally) spectrum over a sliding time
// window of the accepted intervals, updated with every value at a cost that does not depend on the
// window's length or the stream's. No I/O; one monitor must not be used from two threads at once.
//
// A value is accepted if it lies in the engine's plausible range (350..1550 ms); every value,
// rejected ones too, takes its time: the time t of a value is the sum of all values given so far
// (within the clock's range: see kLastGapTimeMs).
// After a value at time t the window holds the accepted intervals whose end time lies in
// (t - W, t], in order, and every figure is that of those intervals:
// - the time-domain and Poincaré measures bit for bit as kep::hrv::Analyze gives them;
// - score, raw score and index bit for bit as a fresh CKEPStressAnalyzer whose window is never
//   reached gives them after being fed the window's intervals and CalcStressScore(age, db);
// - with the spectrum on, the spectral measures of the Lomb-Scargle spectrum of the intervals at
//   their end times, within 1e-9 relative of kep::hrv::LombScargle on every band power of at
//   least 1e-6 of the total, whatever the length of the stream; and the coherence.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "hrv/hrv.h"

namespace kep::monitor {

inline constexpr std::int64_t kDefaultWindowMs = 300'000;  // 5 min
inline constexpr std::int64_t kMinWindowMs = 10'000;       // 10 s
inline constexpr std::int64_t kMaxWindowMs = 86'400'000;   // 24 h
inline constexpr int kRejected = -1;                       // as CKEPStressAnalyzer::AddRRI

// The clock counts whole ms up to kLastTimeMs (292 million years), the largest time every front
// end holds exactly as a signed 64-bit integer (a Java long, a NumPy int64 column).
inline constexpr std::uint64_t kLastTimeMs = INT64_MAX;
// Rejected values, and time a reader left out before an interval, move the clock only as far as
// kLastGapTimeMs: one that would carry it further takes no time, as does any value beyond 64
// bits (the front ends hand those over as UINT64_MAX). The clock's other half is left to the
// accepted intervals, at most 1550 ms each, so that the window goes on sliding whatever values
// come (filling that half takes 3 * 10^15 intervals; only then is an interval refused).
inline constexpr std::uint64_t kLastGapTimeMs = kLastTimeMs / 2;

struct Settings {
  std::int64_t windowMs = kDefaultWindowMs;
  int age = 35;          // years, any value
  int dbSelector = 0;    // norm database, as CalcStressScore: 1 HeartMath, any other value KEP
  bool spectrum = true;  // the spectral measures and the coherence, about 800 times the cost
};

enum class SettingsError {
  kNone,
  kWindowTooShort,  // below kMinWindowMs, zero and negative windows too
  kWindowTooLong,   // above kMaxWindowMs
};

[[nodiscard]] SettingsError CheckSettings(const Settings& settings);

// The figures over the window after the last value. Each optional is empty where the figure does
// not exist: the HRV measures by the null rules of kep::hrv (all of them below 3 intervals, the
// spectral ones below 120 s of T, vlf_ms2 below 300 s), the score below 3 intervals, the spectral
// ones and the coherence also when the spectrum is off.
struct Figures {
  std::uint64_t timeMs = 0;     // t: the sum of all values so far
  std::size_t count = 0;        // intervals in the window
  std::uint64_t coveredMs = 0;  // their sum
  double coverage = 0;          // coveredMs / W; slightly above 1 when the first began before t - W
  // The measures as kep::hrv forms them: mean_rr_ms .. sd1_sd2 and, with the spectrum on, the
  // spectral ones; the histogram measures (triangular index, Baevsky) are not formed.
  hrv::Measures hrv;
  std::optional<double> score;     // clamped to [-3, 3]
  std::optional<double> rawScore;  // before clamping
  int index = -3;                  // 1..5; -3 without a score, as GetStressIndex
  // (peak / (total - peak))² with the peak the band power within ±0.015 Hz of the largest PSD in
  // [0.04, 0.26] Hz and the total that of [0.0033, 0.4) Hz; none where the total is no more than
  // the peak or T < 60 s.
  std::optional<double> coherence;
};

// One figure under its report name (snake case with the unit, e.g. "rmssd_ms").
struct NamedFigure {
  const char* name;
  std::optional<double> value;
  // time_ms, count and covered_ms also as the exact integers they are, for writers that print
  // them: a time can pass 2^53, beyond which a double no longer holds every integer.
  std::optional<std::uint64_t> whole;
};
inline constexpr std::size_t kFigureCount = 25;
// Every figure in report order: time_ms, count, covered_ms, coverage, mean_rr_ms .. sd2_ms,
// score, raw_score, index, vlf_ms2 .. hf_peak_hz, coherence. Counts and times as doubles (exact
// up to 2^53) and as whole numbers.
[[nodiscard]] std::array<NamedFigure, kFigureCount> NamedFigures(const Figures& figures);

class Window;
class SpectrumSums;

class Monitor {
 public:
  // Settings that CheckSettings rejects have their window brought into range. Allocates the
  // window's storage and the spectrum's sums at once (std::bad_alloc if that fails); nothing
  // after construction allocates or throws.
  explicit Monitor(const Settings& settings);
  ~Monitor();
  Monitor(Monitor&&) noexcept;
  Monitor& operator=(Monitor&&) noexcept;

  // A value in ms: accepted in 350..1550. A negative value is rejected and takes no time, as the
  // tool's rule for values has it, and so does one that would carry the time past
  // kLastGapTimeMs. Returns the covered time of the window in ms after the value, or kRejected.
  int AddValue(std::int64_t valueMs) noexcept;
  // The general form: an interval as the engine takes it, which took tookMs of the recording
  // (its own length, plus any time a reader left out before it: a gap, under the rule of
  // kLastGapTimeMs).
  int Add(std::uint32_t intervalMs, std::uint64_t tookMs) noexcept;
  // The figures after the last value. Not safe to call from two threads at once: it forms the
  // spectrum in the monitor's own buffer.
  [[nodiscard]] Figures Current() const noexcept;
  // Empties the window and sets the time back to 0; the settings stay.
  void Reset() noexcept;

  [[nodiscard]] const Settings& GetSettings() const noexcept { return m_settings; }
  // t: the time of every value so far, in ms.
  [[nodiscard]] std::uint64_t TimeMs() const noexcept { return m_timeMs; }

 private:
  void AddSpectral(double meanMs, Figures& figures) const noexcept;

  Settings m_settings;
  double m_mu = 0;  // norms of the age band for the score
  double m_sd = 1;
  std::uint64_t m_timeMs = 0;
  std::unique_ptr<Window> m_window;
  std::unique_ptr<SpectrumSums> m_spectrum;  // null with the spectrum off
  std::unique_ptr<hrv::Spectrum> m_scratch;  // where Current forms the spectrum
};

}  // namespace kep::monitor
