// Band powers and the assembly of all measures.

#include <atomic>
#include <cstddef>
#include <new>
#include <vector>

#include "hrv/measures_internal.h"

namespace kep::hrv {
namespace {

using internal::IfFinite;

constexpr double kMinimumVlfDurationS = 300;

// Rectangle sum over the band with both end points included. Grid numbers k start at 1 while the
// arrays start at 0, hence the k - 1.
double BandPower(const Spectrum& spectrum, GridBand band) {
  double power = 0;
  for (std::size_t k = band.firstK; k <= band.lastK; ++k) {
    power += spectrum.psdMs2PerHz[k - 1] * kGridStepHz;
  }
  return power;
}

// Frequency of the largest PSD value in the band, the lowest on a tie; none for a flat zero band.
std::optional<double> PeakHz(const Spectrum& spectrum, GridBand band) {
  std::size_t peak = band.firstK;
  for (std::size_t k = band.firstK + 1; k <= band.lastK; ++k) {
    if (spectrum.psdMs2PerHz[k - 1] > spectrum.psdMs2PerHz[peak - 1]) {
      peak = k;
    }
  }
  // Written as a negated comparison so that a NaN at the peak also gives no frequency.
  if (!(spectrum.psdMs2PerHz[peak - 1] > 0)) {
    return std::nullopt;
  }
  return spectrum.frequencyHz[peak - 1];
}

}  // namespace

void AddSpectralMeasures(const Spectrum& spectrum, Measures& measures) {
  const double lf = BandPower(spectrum, kLfGrid);
  const double hf = BandPower(spectrum, kHfGrid);
  // A shorter recording leaves VLF empty rather than zero; exactly 300 s is enough.
  if (spectrum.durationS >= kMinimumVlfDurationS) {
    measures.vlfMs2 = IfFinite(BandPower(spectrum, kVlfGrid));
  }
  measures.lfMs2 = IfFinite(lf);
  measures.hfMs2 = IfFinite(hf);
  // Shares of LF and HF alone, VLF left out: lf = 300 and hf = 100 give 75 and 25, and a ratio of
  // 3 below. With no power in either band they stay empty instead of dividing by zero.
  if (lf + hf > 0) {
    measures.lfNu = IfFinite(100 * lf / (lf + hf));
    measures.hfNu = IfFinite(100 * hf / (lf + hf));
  }
  if (hf > 0) {
    measures.lfHf = IfFinite(lf / hf);
  }
  measures.lfPeakHz = PeakHz(spectrum, kLfGrid);
  measures.hfPeakHz = PeakHz(spectrum, kHfGrid);
}

Analysis Analyze(const IntervalSeries& series, const SpectrumOptions& options) {
  Analysis analysis;
  // AddTimeDomain needs at least 3 intervals, so this check has to come before it.
  if (series.Size() < kMinimumIntervals) {
    return analysis;
  }
  internal::AddTimeDomain(series.IntervalsMs(), series.FollowsDirectly(), analysis.measures);
  analysis.spectrum = LombScargle(series, options);
  // Without a spectrum the time-domain measures already filled in still stand.
  if (analysis.spectrum) {
    AddSpectralMeasures(*analysis.spectrum, analysis.measures);
  }
  return analysis;
}

namespace {

// Borrows the caller's vectors, which is sound because RunUnits returns only after every unit has
// run.
struct EachJob {
  const std::vector<const IntervalSeries*>* series;
  std::vector<Analysis>* results;
  std::atomic<bool> outOfMemory{false};
};

// A unit must not throw: a failed allocation is handed back to the caller's thread.
void AnalyzeOne(void* context, std::size_t unit) {
  EachJob& job = *static_cast<EachJob*>(context);
  // Each unit writes only its own element of a vector sized beforehand, so the results need no
  // lock.
  try {
    (*job.results)[unit] = Analyze(*(*job.series)[unit], SpectrumOptions{1});
  } catch (...) {  // std::bad_alloc, the only exception Analyze throws
    // Atomic because several units may fail at once; the remaining units still run.
    job.outOfMemory = true;
  }
}

}  // namespace

std::vector<Analysis> AnalyzeEach(const std::vector<const IntervalSeries*>& series,
                                  const SpectrumOptions& options) {
  std::vector<Analysis> results(series.size());
  EachJob job{&series, &results};
  internal::RunUnits(series.size(), options.threads, &AnalyzeOne, &job);
  // One failed series discards the whole batch.
  if (job.outOfMemory) {
    throw std::bad_alloc();
  }
  return results;
}

// An entry missing from this list would still compile, leaving a value-initialized element at the
// end, so keep it in step with kMeasureCount.
std::array<NamedMeasure, kMeasureCount> NamedMeasures(const Measures& m) {
  return {{{"mean_rr_ms", m.meanRrMs},  {"sdnn_ms", m.sdnnMs},
           {"rmssd_ms", m.rmssdMs},     {"sdsd_ms", m.sdsdMs},
           {"pairs", m.pairs, true},    {"pnn50_pct", m.pnn50Pct},
           {"pnn20_pct", m.pnn20Pct},   {"mean_hr_bpm", m.meanHrBpm},
           {"sd1_ms", m.sd1Ms},         {"sd2_ms", m.sd2Ms},
           {"sd1_sd2", m.sd1Sd2},       {"triangular_index", m.triangularIndex},
           {"baevsky_si", m.baevskySi}, {"baevsky_si_sqrt", m.baevskySiSqrt},
           {"vlf_ms2", m.vlfMs2},       {"lf_ms2", m.lfMs2},
           {"hf_ms2", m.hfMs2},         {"lf_nu", m.lfNu},
           {"hf_nu", m.hfNu},           {"lf_hf", m.lfHf},
           {"lf_peak_hz", m.lfPeakHz},  {"hf_peak_hz", m.hfPeakHz}}};
}

}  // namespace kep::hrv
