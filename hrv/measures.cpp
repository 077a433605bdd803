// Band powers and the assembly of all measures.

#include <cstddef>

#include "hrv/measures_internal.h"

namespace kep::hrv {
namespace internal {
namespace {

constexpr double kMinimumVlfDurationS = 300;

// Grid points k with lo <= k * 0.0005 Hz < hi, the edges given in units of 0.0001 Hz so that the
// membership is decided exactly.
struct Band {
  std::size_t firstK;
  std::size_t lastK;
};

constexpr Band BandOf(std::size_t loTenthMilliHz, std::size_t hiTenthMilliHz) {
  constexpr std::size_t kStep = 5;  // 0.0005 Hz
  return {(loTenthMilliHz + kStep - 1) / kStep, (hiTenthMilliHz + kStep - 1) / kStep - 1};
}

constexpr Band kVlf = BandOf(33, 400);    // [0.0033, 0.04) Hz: k = 7..79
constexpr Band kLf = BandOf(400, 1500);   // [0.04, 0.15) Hz: k = 80..299
constexpr Band kHf = BandOf(1500, 4000);  // [0.15, 0.4) Hz: k = 300..799

double BandPower(const Spectrum& spectrum, Band band) {
  double power = 0;
  for (std::size_t k = band.firstK; k <= band.lastK; ++k) {
    power += spectrum.psdMs2PerHz[k - 1] * kGridStepHz;
  }
  return power;
}

// Frequency of the largest PSD value in the band, the lowest on a tie; none for a flat zero band.
std::optional<double> PeakHz(const Spectrum& spectrum, Band band) {
  std::size_t peak = band.firstK;
  for (std::size_t k = band.firstK + 1; k <= band.lastK; ++k) {
    if (spectrum.psdMs2PerHz[k - 1] > spectrum.psdMs2PerHz[peak - 1]) {
      peak = k;
    }
  }
  if (!(spectrum.psdMs2PerHz[peak - 1] > 0)) {
    return std::nullopt;
  }
  return spectrum.frequencyHz[peak - 1];
}

}  // namespace

void AddSpectral(const Spectrum& spectrum, Measures& measures) {
  const double lf = BandPower(spectrum, kLf);
  const double hf = BandPower(spectrum, kHf);
  if (spectrum.durationS >= kMinimumVlfDurationS) {
    measures.vlfMs2 = IfFinite(BandPower(spectrum, kVlf));
  }
  measures.lfMs2 = IfFinite(lf);
  measures.hfMs2 = IfFinite(hf);
  if (lf + hf > 0) {
    measures.lfNu = IfFinite(100 * lf / (lf + hf));
    measures.hfNu = IfFinite(100 * hf / (lf + hf));
  }
  if (hf > 0) {
    measures.lfHf = IfFinite(lf / hf);
  }
  measures.lfPeakHz = PeakHz(spectrum, kLf);
  measures.hfPeakHz = PeakHz(spectrum, kHf);
}

}  // namespace internal

Analysis Analyze(const IntervalSeries& series) {
  Analysis analysis;
  if (series.Size() < kMinimumIntervals) {
    return analysis;
  }
  internal::AddTimeDomain(series.IntervalsMs(), analysis.measures);
  analysis.spectrum = LombScargle(series);
  if (analysis.spectrum) {
    internal::AddSpectral(*analysis.spectrum, analysis.measures);
  }
  return analysis;
}

std::array<NamedMeasure, kMeasureCount> NamedMeasures(const Measures& m) {
  return {{{"mean_rr_ms", m.meanRrMs},
           {"sdnn_ms", m.sdnnMs},
           {"rmssd_ms", m.rmssdMs},
           {"sdsd_ms", m.sdsdMs},
           {"pnn50_pct", m.pnn50Pct},
           {"pnn20_pct", m.pnn20Pct},
           {"mean_hr_bpm", m.meanHrBpm},
           {"sd1_ms", m.sd1Ms},
           {"sd2_ms", m.sd2Ms},
           {"sd1_sd2", m.sd1Sd2},
           {"triangular_index", m.triangularIndex},
           {"baevsky_si", m.baevskySi},
           {"baevsky_si_sqrt", m.baevskySiSqrt},
           {"vlf_ms2", m.vlfMs2},
           {"lf_ms2", m.lfMs2},
           {"hf_ms2", m.hfMs2},
           {"lf_nu", m.lfNu},
           {"hf_nu", m.hfNu},
           {"lf_hf", m.lfHf},
           {"lf_peak_hz", m.lfPeakHz},
           {"hf_peak_hz", m.hfPeakHz}}};
}

}  // namespace kep::hrv
