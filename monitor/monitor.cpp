/*
 * Keeps accepted intervals in a sliding window and turns them into figures on request. Each value
 * first moves the clock, then evicts the intervals that have fallen out of the window, then joins
 * it if accepted. The spectrum sums follow each of these steps, so that they describe the same
 * intervals as the window. Reading starts from the window's running sums and scores them against
 * norms looked up at construction.
 */
#include "monitor/monitor.h"

#include <algorithm>

#include "engine/stress_analyzer.h"
#include "engine/stress_score.h"
#include "hrv/hrv.h"
#include "monitor/coherence.h"
#include "monitor/periodogram_sums.h"
#include "monitor/window.h"

namespace kep::monitor {
namespace {

constexpr double kMinimumCoherenceDurationS = 60;

std::int64_t WindowInRange(std::int64_t windowMs) {
  return std::clamp(windowMs, kMinWindowMs, kMaxWindowMs);
}

// End times of accepted intervals grow by at least the shortest accepted interval.
std::uint64_t MostIntervals(std::int64_t windowMs) {
  // For 10,000 ms and a shortest interval of 350 ms this is 28 + 1 = 29: that many end times, 350
  // ms apart, span 9,800 ms and still fit.
  return static_cast<std::uint64_t>(windowMs) / CKEPStressAnalyzer::kMinRRI + 1;
}

bool Accepted(std::uint32_t intervalMs) {
  return intervalMs >= CKEPStressAnalyzer::kMinRRI && intervalMs <= CKEPStressAnalyzer::kMaxRRI;
}

// Whether the clock at timeMs can move on by ms without passing lastMs.
bool Fits(std::uint64_t timeMs, std::uint64_t ms, std::uint64_t lastMs) {
  // The first test keeps the subtraction from wrapping: accepted intervals may carry the clock
  // past kLastGapTimeMs, and lastMs - timeMs would then be huge.
  return timeMs <= lastMs && ms <= lastMs - timeMs;
}

// A spectrum of the grid with its frequencies, whose PSD the spectrum sums fill in.
std::unique_ptr<hrv::Spectrum> EmptySpectrum() {
  auto spectrum = std::make_unique<hrv::Spectrum>();
  spectrum->frequencyHz.resize(hrv::kGridSize);
  spectrum->psdMs2PerHz.assign(hrv::kGridSize, 0);
  for (std::size_t k = 1; k <= hrv::kGridSize; ++k) {
    spectrum->frequencyHz[k - 1] = hrv::GridFrequencyHz(k);
  }
  return spectrum;
}

}  // namespace

SettingsError CheckSettings(const Settings& settings) {
  if (settings.windowMs < kMinWindowMs) {
    return SettingsError::kWindowTooShort;
  }
  if (settings.windowMs > kMaxWindowMs) {
    return SettingsError::kWindowTooLong;
  }
  return SettingsError::kNone;
}

std::array<NamedFigure, kFigureCount> NamedFigures(const Figures& f) {
  const auto whole = [](const char* name, std::uint64_t value) {
    return NamedFigure{name, static_cast<double>(value), value};
  };
  const auto measure = [](const char* name, std::optional<double> value) {
    return NamedFigure{name, value, std::nullopt};
  };
  // nativeRead hands these over by position, so the order is a contract. One entry too few would
  // still compile and leave a last element with a null name.
  return {whole("time_ms", f.timeMs),
          whole("count", f.count),
          whole("covered_ms", f.coveredMs),
          measure("coverage", f.coverage),
          measure("mean_rr_ms", f.hrv.meanRrMs),
          measure("sdnn_ms", f.hrv.sdnnMs),
          measure("rmssd_ms", f.hrv.rmssdMs),
          measure("sdsd_ms", f.hrv.sdsdMs),
          measure("pnn50_pct", f.hrv.pnn50Pct),
          measure("pnn20_pct", f.hrv.pnn20Pct),
          measure("mean_hr_bpm", f.hrv.meanHrBpm),
          measure("sd1_ms", f.hrv.sd1Ms),
          measure("sd2_ms", f.hrv.sd2Ms),
          measure("score", f.score),
          measure("raw_score", f.rawScore),
          measure("index", static_cast<double>(f.index)),
          measure("vlf_ms2", f.hrv.vlfMs2),
          measure("lf_ms2", f.hrv.lfMs2),
          measure("hf_ms2", f.hrv.hfMs2),
          measure("lf_nu", f.hrv.lfNu),
          measure("hf_nu", f.hrv.hfNu),
          measure("lf_hf", f.hrv.lfHf),
          measure("lf_peak_hz", f.hrv.lfPeakHz),
          measure("hf_peak_hz", f.hrv.hfPeakHz),
          measure("coherence", f.coherence)};
}

Monitor::Monitor(const Settings& settings) : m_settings(settings) {
  // Must precede the sizing of the storage below; GetSettings then reports the window in use, not
  // the one asked for.
  m_settings.windowMs = WindowInRange(settings.windowMs);
  engine::WithStressDB(settings.dbSelector, [&](CStressDB& db) {
    m_mu = db.GetAgeMu(settings.age);
    m_sd = db.GetAgeStd(settings.age);
  });
  m_window = std::make_unique<Window>(MostIntervals(m_settings.windowMs));
  if (settings.spectrum) {
    m_spectrum = std::make_unique<SpectrumSums>();
    m_scratch = EmptySpectrum();
  }
}

// Defined here because the header only declares Window and SpectrumSums, and unique_ptr needs
// their full types to delete them. A moved-from monitor has no window and must not be fed, read or
// reset.
Monitor::~Monitor() = default;
Monitor::Monitor(Monitor&&) noexcept = default;
Monitor& Monitor::operator=(Monitor&&) noexcept = default;

int Monitor::AddValue(std::int64_t valueMs) noexcept {
  if (valueMs < 0) {
    return kRejected;
  }
  const auto took = static_cast<std::uint64_t>(valueMs);
  // Capped rather than truncated: 4,294,968,096 cut to 32 bits would be 800 and pass as an
  // interval, whereas UINT32_MAX is rejected.
  return Add(static_cast<std::uint32_t>(std::min<std::uint64_t>(took, UINT32_MAX)), took);
}

int Monitor::Add(std::uint32_t intervalMs, std::uint64_t tookMs) noexcept {
  bool accepted = Accepted(intervalMs);
  // The time beyond an accepted interval's own length is a gap, as a rejected value is.
  const std::uint64_t gapMs =
      accepted ? tookMs - std::min<std::uint64_t>(tookMs, intervalMs) : tookMs;
  if (Fits(m_timeMs, gapMs, kLastGapTimeMs)) {
    m_timeMs += gapMs;
  }
  // An accepted interval takes its own length, so that end times stay 350 ms apart and the
  // window never holds more than its storage; only a clock at its very end refuses one.
  accepted = accepted && Fits(m_timeMs, intervalMs, kLastTimeMs);
  if (accepted) {
    m_timeMs += intervalMs;
  }
  bool entered = !accepted;  // whether the new interval, if any, is in the spectrum sums
  const auto windowMs = static_cast<std::uint64_t>(m_settings.windowMs);
  // With a 10,000 ms window at time 12,000, an interval ending at 2,000 leaves and one ending at
  // 2,001 stays. Comparing with windowMs first guards the unsigned subtraction early in a stream.
  // Evicting before the push keeps the count within the storage.
  while (m_window->Size() > 0 && m_timeMs >= windowMs &&
         m_window->Front().endMs <= m_timeMs - windowMs) {
    const Entry leaving = m_window->Front();
    m_window->PopFront();
    // The first interval to leave shares one pass over the frequencies with the newcomer; later
    // ones, and those pushed out by a rejected value, are removed singly.
    if (m_spectrum && !entered) {
      m_spectrum->Replace(intervalMs, m_timeMs, leaving.intervalMs, leaving.endMs);
      entered = true;
    } else if (m_spectrum) {
      m_spectrum->Remove(leaving.intervalMs, leaving.endMs);
    }
  }
  if (!accepted) {
    return kRejected;
  }
  m_window->PushBack({intervalMs, m_timeMs});
  if (m_spectrum && !entered) {
    m_spectrum->Add(intervalMs, m_timeMs);
  }
  // Fits an int: the intervals do not overlap, so even a 24 h window sums to less than 86,402,000
  // ms.
  return static_cast<int>(m_window->Moments().sum);
}

Figures Monitor::Current() const noexcept {
  Figures figures;
  const hrv::MomentSums& moments = m_window->Moments();
  figures.timeMs = m_timeMs;
  figures.count = m_window->Size();
  figures.coveredMs = moments.sum;
  figures.coverage = static_cast<double>(moments.sum) / static_cast<double>(m_settings.windowMs);
  hrv::AddMoments(moments, figures.hrv);

  const double rmssd = engine::RmssdOf(m_window->EngineSquaredDifferences(), figures.count);
  const engine::Score score = engine::ScoreOfRmssd(rmssd, m_mu, m_sd);
  if (score.valid) {
    figures.score = score.clamped;
    figures.rawScore = score.raw;
  }
  figures.index = engine::IndexOfScore(score.valid, score.clamped);

  // A mean implies at least 3 intervals, so AddSpectral can read the window's front and back.
  if (m_spectrum && figures.hrv.meanRrMs) {
    AddSpectral(*figures.hrv.meanRrMs, figures);
  }
  return figures;
}

void Monitor::AddSpectral(double meanMs, Figures& figures) const noexcept {
  const Entry& first = m_window->Front();
  const double durationS =
      hrv::SpectrumDurationS(first.intervalMs, first.endMs, m_window->Back().endMs);
  if (!(durationS >= kMinimumCoherenceDurationS)) {
    return;
  }
  m_spectrum->FillPsd(figures.count, meanMs, durationS, m_scratch->psdMs2PerHz);
  m_scratch->durationS = durationS;
  figures.coherence = Coherence(m_scratch->psdMs2PerHz);
  // At 90 s, for example, the coherence has been formed but the band measures stay empty.
  if (durationS >= hrv::kMinimumSpectrumDurationS) {
    hrv::AddSpectralMeasures(*m_scratch, figures.hrv);
  }
}

// Window and sums must be emptied together: a point left in the sums alone would never be removed,
// since removals follow from evictions.
void Monitor::Reset() noexcept {
  m_timeMs = 0;
  m_window->Clear();
  if (m_spectrum) {
    m_spectrum->Clear();
  }
}

}  // namespace kep::monitor
