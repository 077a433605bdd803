#include "beats/detector.h"

#include <algorithm>
#include <array>
#include <cmath>

// The steps taken on every sample are inlined into the loop over the samples, and those taken
// once a peak, a beat or a stretch are kept out of it, so that the loop is compiled as one piece.
#if defined(__GNUC__)
#define KEP_BEATS_HOT [[gnu::always_inline]] inline
#define KEP_BEATS_COLD [[gnu::noinline]]
#else
#define KEP_BEATS_HOT inline
#define KEP_BEATS_COLD
#endif

namespace kep::beats {
namespace {

// Band-pass, derivative and integration lengths, in seconds (each rounded to whole samples).
constexpr double kSmoothingSeconds = 0.03;  // each of the two moving sums of the low-pass
constexpr double kBaselineHalfSeconds =
    0.08;  // half the centred moving mean the high-pass takes off
constexpr double kDerivativeStepSeconds = 0.005;
constexpr double kIntegrationSeconds = 0.15;
// Decision rules.
constexpr double kLearningSeconds = 2.0;    // the levels' first estimate, from the signal itself
constexpr double kThresholdShare = 0.2;     // of the way from the noise level to the signal level
constexpr double kRefractorySeconds = 0.2;  // no second beat this close
constexpr double kTWaveSeconds = 0.36;      // a peak this close must be about as steep
constexpr double kTWaveSlopeRatio = 0.75;   // ... as the beat before it, or it is a T wave
constexpr double kPeakWaitSeconds = 0.15;   // a peak of the integration is taken after this at most
constexpr double kInitialIntervalSeconds = 1.0;  // the mean interval before any was measured
constexpr double kSearchBackIntervals = 1.66;
constexpr double kLongestSearchBackSeconds = 2.0;  // bounds the delay at slow rates
constexpr double kPlacementMarginSeconds = 0.05;   // the QRS window widened each side for the peak
constexpr double kPeakReachSeconds = 0.1;  // from the band-passed swing to the peak in the signal
constexpr double kNegativeDominance = 3;   // how much deeper a negative peak must be to be the R
constexpr int kIntervalCount = 8;          // intervals in the mean interval
// The largest magnitude taken from a sample: beyond it, squares of the filtered signal would no
// longer be finite.
constexpr double kLargestSample = 1e100;
// Where the moving sums are formed afresh from their samples, so that rounding cannot build up.
constexpr std::int64_t kRefreshSamples = 1 << 12;

std::int64_t Samples(double seconds, double rateHz) {
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(seconds * rateHz + 0.5));
}

double RateInRange(double rateHz) {
  if (!(rateHz >= kMinRateHz)) {  // NaN too
    return kMinRateHz;
  }
  return std::min(rateHz, kMaxRateHz);
}

DetectorOptions OptionsInRange(DetectorOptions options) {
  options.rateHz = RateInRange(options.rateHz);
  if (!(options.flatRange >= 0) || !std::isfinite(options.flatRange)) {
    options.flatRange = 0;
  }
  return options;
}

std::size_t PowerOfTwoAtLeast(std::int64_t n) {
  std::size_t size = 1;
  while (static_cast<std::int64_t>(size) < n) {
    size <<= 1;
  }
  return size;
}

}  // namespace

OptionsError CheckOptions(const DetectorOptions& options) {
  if (!(options.rateHz >= kMinRateHz && options.rateHz <= kMaxRateHz)) {
    return OptionsError::kRateOutOfRange;
  }
  if (!(options.flatRange >= 0) || !std::isfinite(options.flatRange)) {
    return OptionsError::kFlatRangeInvalid;
  }
  return OptionsError::kNone;
}

double BeatTimeSeconds(const Beat& beat, double rateHz) {
  return (static_cast<double>(beat.sample) + beat.offset) / rateHz;
}

const char* StretchName(StretchKind kind) {
  switch (kind) {
    case StretchKind::kMissing:
      return "missing";
    case StretchKind::kSaturated:
      return "saturated";
    case StretchKind::kFlat:
      break;
  }
  return "flat";
}

// The whole state of a stream. Every filter is a moving sum over a ring of rows that holds, per
// sample, the signal and each stage's output; a row's index is the sample's, masked.
class Detector::State {
 public:
  explicit State(const DetectorOptions& options);
  void Add(const double* samples, std::size_t count, Decided& decided);
  void Finish(Decided& decided);

  DetectorOptions options;
  std::int64_t maxDelay = 0;
  std::int64_t n = 0;  // samples taken

 private:
  struct Row {
    double x = 0;   // the sample (held over missing ones, limited to kLargestSample)
    double y1 = 0;  // first moving sum of x
    double y = 0;   // second: the low-passed signal, a² times x's scale
    double z = 0;   // band-passed: b·y centred minus the moving sum of y
    double d = 0;   // derivative of z
    double e = 0;   // d²
  };
  // A peak of the integration. Its slope and its beat's place are formed only for the few peaks
  // that need them, from the rows, which reach back over the longest a decision takes.
  struct Peak {
    std::int64_t at = 0;  // row of the peak
    double value = 0;
    double slope = 0;  // largest |d| over the integration window, once formed (of the last beat)
  };

  Row& At(std::int64_t i) { return m_rows[static_cast<std::size_t>(i) & m_mask]; }
  void Start(double x);
  void Take(double x, Decided& decided);
  void Filter(double x);
  void Refresh();
  void TrackPeak(double m);
  void DeclarePeak();
  double Slope(std::int64_t at);
  Beat Place(std::int64_t at);
  void Learn(double m);
  void EndLearning();
  void Classify(const Peak& peak);
  void Accept(const Peak& peak, double weight);
  double Threshold() const;
  void SearchBack();
  void TrackQuality(double raw, double x, Decided& decided);
  void EndFlatRun(Decided& decided);
  void EndMissingRun(Decided& decided);
  void Confirm(const Stretch& stretch, Decided& decided);
  bool Dropped(const Beat& beat) const;
  void Release(std::int64_t before, Decided& decided);

  // Lengths in samples.
  std::int64_t m_a, m_h, m_b, m_s, m_w, m_delay, m_learn, m_refractory, m_tWave, m_peakWait,
      m_longestSearchBack, m_placementMargin, m_peakReach, m_minStretch, m_margin;
  std::vector<Row> m_rows;
  std::size_t m_mask = 0;
  std::int64_t m_newest = -1;  // the last row filled
  double m_sumX = 0, m_sumY1 = 0, m_sumY = 0, m_sumE = 0;

  // The peak of the integration being followed.
  double m_peakValue = 0;
  std::int64_t m_peakAt = -1;  // -1 while none is followed
  double m_floor = 0;          // the integration's last value before a rise

  // Levels and the last beat.
  bool m_learning = true;
  double m_learnMax = 0, m_learnSum = 0;
  std::vector<Peak> m_learnPeaks;  // peaks seen while learning, classified after
  double m_signalLevel = 0, m_noiseLevel = 0;
  bool m_haveLast = false;
  Peak m_last;
  bool m_haveCandidate = false;
  Peak m_candidate;  // the largest peak since the last beat (or the levels came down) if any
  std::int64_t m_lowered = std::numeric_limits<std::int64_t>::min() / 2;  // when they did
  std::array<std::int64_t, kIntervalCount> m_intervals{};
  int m_intervalCount = 0, m_intervalNext = 0;
  std::int64_t m_intervalSum = 0;
  std::int64_t m_searchBack = 0;
  std::int64_t m_lastPlaced =
      std::numeric_limits<std::int64_t>::min() / 2;  // the last beat's sample

  // Signal quality.
  double m_runValue = 0;
  std::int64_t m_runStart = -1;
  bool m_runSaturated = false;
  bool m_seen = false;
  double m_low = 0, m_high = 0;  // extremes of the finite samples so far
  std::int64_t m_missingStart = -1;
  std::int64_t m_lastStretchEnd = std::numeric_limits<std::int64_t>::min() / 2;
  bool m_inStretch = false;
  std::int64_t m_stretchBegin = 0;

  // Beats decided but not yet safe from a stretch still forming.
  std::vector<Beat> m_pending;
  std::size_t m_pendingFirst = 0;
};

Detector::State::State(const DetectorOptions& given) : options(OptionsInRange(given)) {
  const double rate = options.rateHz;
  m_a = Samples(kSmoothingSeconds, rate);
  m_h = Samples(kBaselineHalfSeconds, rate);
  m_b = 2 * m_h + 1;
  m_s = Samples(kDerivativeStepSeconds, rate);
  m_w = Samples(kIntegrationSeconds, rate);
  m_delay = (m_a - 1) + m_h + 2 * m_s;
  m_learn = Samples(kLearningSeconds, rate);
  m_refractory = Samples(kRefractorySeconds, rate);
  m_tWave = Samples(kTWaveSeconds, rate);
  m_peakWait = Samples(kPeakWaitSeconds, rate);
  m_longestSearchBack = Samples(kLongestSearchBackSeconds, rate);
  m_placementMargin = Samples(kPlacementMarginSeconds, rate);
  m_peakReach = Samples(kPeakReachSeconds, rate);
  m_minStretch = Samples(kMinStretchSeconds, rate);
  m_margin = Samples(kStretchMarginSeconds, rate);
  m_searchBack =
      std::min(m_longestSearchBack, Samples(kSearchBackIntervals * kInitialIntervalSeconds, rate));
  // A beat waits for its decision (a search back or the end of learning at the latest), and for
  // a flat run that may begin within the margin after it to prove too short.
  const std::int64_t decision = std::max(m_longestSearchBack, m_learn) + m_peakWait + m_w +
                                m_delay + m_placementMargin + m_peakReach;
  maxDelay = std::max(decision, m_margin + m_minStretch) + 2;
  // The rows reach back over the placement window of a peak decided that late, and over the
  // filters' own lengths.
  const std::int64_t back = decision + 4 * m_s + m_b + 2;
  m_rows.assign(std::max<std::size_t>(PowerOfTwoAtLeast(back + 1), kRefreshSamples), Row{});
  m_mask = m_rows.size() - 1;
  m_learnPeaks.reserve(static_cast<std::size_t>(m_learn / 2 + 2));
  m_pending.reserve(64);
}

// The stream as if its first sample had always been: every filter at rest.
KEP_BEATS_COLD void Detector::State::Start(double x) {
  for (auto& row : m_rows) {
    row.x = x;
    row.y1 = static_cast<double>(m_a) * x;
    row.y = static_cast<double>(m_a) * row.y1;
    row.z = row.d = row.e = 0;
  }
  m_sumX = At(0).y1;
  m_sumY1 = At(0).y;
  m_sumY = static_cast<double>(m_b) * At(0).y;
  m_sumE = 0;
}

KEP_BEATS_HOT void Detector::State::Filter(double x) {
  Row& row = At(n);
  m_sumX += x - At(n - m_a).x;
  row.x = x;
  row.y1 = m_sumX;
  m_sumY1 += row.y1 - At(n - m_a).y1;
  row.y = m_sumY1;
  m_sumY += row.y - At(n - m_b).y;
  row.z = static_cast<double>(m_b) * At(n - m_h).y - m_sumY;
  row.d = 2 * row.z + At(n - m_s).z - At(n - 3 * m_s).z - 2 * At(n - 4 * m_s).z;
  row.e = row.d * row.d;
  m_sumE += row.e - At(n - m_w).e;
  m_newest = n;
}

// Each moving sum formed again from the rows it covers.
KEP_BEATS_COLD void Detector::State::Refresh() {
  const auto sum = [this](double Row::*field, std::int64_t length) {
    double total = 0;
    for (std::int64_t i = n - length + 1; i <= n; ++i) {
      total += At(i).*field;
    }
    return total;
  };
  m_sumX = sum(&Row::x, m_a);
  m_sumY1 = sum(&Row::y1, m_a);
  m_sumY = sum(&Row::y, m_b);
  m_sumE = sum(&Row::e, m_w);
}

void Detector::State::Add(const double* samples, std::size_t count, Decided& decided) {
  for (std::size_t i = 0; i < count; ++i) {
    Take(samples[i], decided);
  }
  // A beat is safe once no stretch can begin within the margin after it: before any run of
  // missing or equal samples still open.
  std::int64_t guard = n;
  if (m_missingStart >= 0) {
    guard = std::min(guard, m_missingStart);
  }
  if (m_runStart >= 0) {
    guard = std::min(guard, m_inStretch ? m_stretchBegin : m_runStart);
  }
  Release(guard - m_margin, decided);
}

KEP_BEATS_HOT void Detector::State::Take(double raw, Decided& decided) {
  double x = raw;
  if (!std::isfinite(raw)) {
    x = m_seen ? At(n - 1).x : 0;
  }
  x = std::clamp(x, -kLargestSample, kLargestSample);
  x = std::clamp(x, options.saturationLow, options.saturationHigh);
  if (n == 0) {
    Start(x);
  }
  TrackQuality(raw, x, decided);
  Filter(x);
  if ((n & (kRefreshSamples - 1)) == 0) {
    Refresh();
  }
  const double m = m_sumE;
  if (m_learning) {
    Learn(m);
  }
  TrackPeak(m);
  if (!m_learning && m_haveLast) {
    SearchBack();
  }
  ++n;
}

// A peak of the integration starts with any rise and is taken once the integration has fallen
// to half of it or m_peakWait after it.
// (The updates are written as selections: which way they go is as random as the noise.)
KEP_BEATS_HOT void Detector::State::TrackPeak(double m) {
  if (m_peakAt < 0) {
    const bool rise = m > m_floor;
    m_peakAt = rise ? n : m_peakAt;
    m_peakValue = rise ? m : m_peakValue;
    m_floor = rise ? m_floor : m;
    return;
  }
  const bool higher = m > m_peakValue;
  m_peakAt = higher ? n : m_peakAt;
  m_peakValue = higher ? m : m_peakValue;
  if (!higher && (m < 0.5 * m_peakValue || n - m_peakAt >= m_peakWait)) {
    DeclarePeak();
    m_floor = m;
  }
}

KEP_BEATS_COLD void Detector::State::DeclarePeak() {
  const Peak peak{m_peakAt, m_peakValue, 0};
  m_peakAt = -1;
  if (m_learning) {
    if (m_learnPeaks.size() < m_learnPeaks.capacity()) {
      m_learnPeaks.push_back(peak);
    }
    return;
  }
  Classify(peak);
}

double Detector::State::Slope(std::int64_t at) {
  double slope = 0;
  for (std::int64_t i = std::max<std::int64_t>(0, at - m_w + 1); i <= at; ++i) {
    slope = std::max(slope, std::fabs(At(i).d));
  }
  return slope;
}

// The QRS whose energy the integration ends at `at` lies in rows (at - w, at] of d, i.e. samples
// m_delay earlier; the band-passed signal's largest swing there (free of baseline wander and of
// the T wave) is its rough place. The R peak is the highest sample near it, unless the lowest
// lies more than kNegativeDominance times as far below the baseline (an inverted lead, a QS
// complex): references and devices alike mark the R wave of an RS complex even where the S wave
// is deeper.
Beat Detector::State::Place(std::int64_t at) {
  const std::int64_t lag = m_delay - 2 * m_s;  // of z behind x
  const std::int64_t lo = std::max<std::int64_t>(0, at - m_w + 1 - m_delay - m_placementMargin);
  const std::int64_t hi = std::min(m_newest - lag, at - m_delay + m_placementMargin);
  std::int64_t rough = lo;
  double swing = -1;
  for (std::int64_t i = lo; i <= hi; ++i) {
    const double z = std::fabs(At(i + lag).z);
    if (z > swing) {
      swing = z;
      rough = i;
    }
  }
  const std::int64_t from = std::max<std::int64_t>(0, rough - m_peakReach);
  const std::int64_t to = std::min(m_newest, rough + m_peakReach);
  std::int64_t top = from;
  std::int64_t bottom = from;
  for (std::int64_t i = from; i <= to; ++i) {
    top = At(i).x > At(top).x ? i : top;
    bottom = At(i).x < At(bottom).x ? i : bottom;
  }
  const double base = 0.5 * (At(from).x + At(to).x);
  const bool inverted = base - At(bottom).x > kNegativeDominance * (At(top).x - base);
  const std::int64_t best = inverted ? bottom : top;
  Beat beat;
  beat.sample = best;
  if (best > 0 && best < m_newest) {
    const double before = At(best - 1).x;
    const double peak = At(best).x;
    const double after = At(best + 1).x;
    const double curvature = before - 2 * peak + after;
    if (curvature != 0) {
      beat.offset = std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5);
    }
  }
  return beat;
}

KEP_BEATS_HOT void Detector::State::Learn(double m) {
  m_learnMax = std::max(m_learnMax, m);
  m_learnSum += m;
  if (n + 1 >= m_learn) {
    EndLearning();
  }
}

KEP_BEATS_COLD void Detector::State::EndLearning() {
  m_learning = false;
  const double count = static_cast<double>(std::min(n + 1, m_learn));
  m_signalLevel = 0.25 * m_learnMax;
  m_noiseLevel = 0.5 * (m_learnSum / count);
  for (const Peak& peak : m_learnPeaks) {
    Classify(peak);
  }
  m_learnPeaks.clear();
}

void Detector::State::Classify(const Peak& peak) {
  const std::int64_t since = m_haveLast ? peak.at - m_last.at : m_refractory + m_tWave;
  if (since < m_refractory) {
    return;
  }
  const bool tWave = since < m_tWave && Slope(peak.at) < kTWaveSlopeRatio * m_last.slope;
  if (peak.value > Threshold() && !tWave) {
    Accept(peak, 0.125);
    return;
  }
  m_noiseLevel = 0.125 * peak.value + 0.875 * m_noiseLevel;
  if (!tWave && (!m_haveCandidate || peak.value > m_candidate.value)) {
    m_candidate = peak;
    m_haveCandidate = true;
  }
}

KEP_BEATS_COLD void Detector::State::Accept(const Peak& peak, double weight) {
  m_signalLevel = weight * peak.value + (1 - weight) * m_signalLevel;
  if (m_haveLast) {
    const std::int64_t interval = peak.at - m_last.at;
    if (m_intervalCount == kIntervalCount) {
      m_intervalSum -= m_intervals[static_cast<std::size_t>(m_intervalNext)];
    } else {
      ++m_intervalCount;
    }
    m_intervals[static_cast<std::size_t>(m_intervalNext)] = interval;
    m_intervalSum += interval;
    m_intervalNext = (m_intervalNext + 1) % kIntervalCount;
    const double mean = static_cast<double>(m_intervalSum) / m_intervalCount;
    m_searchBack =
        std::min(m_longestSearchBack, static_cast<std::int64_t>(kSearchBackIntervals * mean + 0.5));
  }
  m_last = peak;
  m_last.slope = Slope(peak.at);
  m_haveLast = true;
  m_haveCandidate = false;
  // Two beats closer than half the refractory time are one R peak found twice (the energy of
  // one QRS split over two peaks of the integration): it is reported once.
  const Beat beat = Place(peak.at);
  if (beat.sample - m_lastPlaced >= m_refractory / 2 && !Dropped(beat)) {
    m_pending.push_back(beat);
  }
  m_lastPlaced = std::max(m_lastPlaced, beat.sample);
}

double Detector::State::Threshold() const {
  return m_noiseLevel + kThresholdShare * (m_signalLevel - m_noiseLevel);
}

// Long after the last beat, the largest peak since then is a beat if it reaches half the
// threshold. If none does, the levels come down (an outsized beat or artefact may have raised
// them above every beat that follows) and the search starts again from here.
KEP_BEATS_HOT void Detector::State::SearchBack() {
  if (!m_haveLast || n - std::max(m_last.at, m_lowered) <= m_searchBack) {
    return;
  }
  if (m_haveCandidate && m_candidate.value > 0.5 * Threshold()) {
    Accept(m_candidate, 0.25);
    return;
  }
  m_signalLevel *= 0.5;
  m_noiseLevel = std::min(m_noiseLevel, m_signalLevel);
  m_lowered = n;
  m_haveCandidate = false;
}

KEP_BEATS_HOT void Detector::State::TrackQuality(double raw, double x, Decided& decided) {
  if (!std::isfinite(raw)) {
    if (m_missingStart < 0) {
      EndFlatRun(decided);
      m_missingStart = n;
    }
    return;
  }
  if (m_missingStart >= 0) {
    EndMissingRun(decided);
  }
  const bool extreme = m_seen && (x >= m_high || x <= m_low);
  if (!m_seen) {
    m_low = m_high = x;
    m_seen = true;
  }
  if (!(std::fabs(x - m_runValue) <= options.flatRange) || m_runStart < 0) {
    if (m_inStretch) {
      EndFlatRun(decided);
    }
    m_runStart = n;
    m_runValue = x;
    m_runSaturated = extreme || x <= options.saturationLow || x >= options.saturationHigh;
  } else if (!m_inStretch && n - m_runStart + 1 >= m_minStretch) {
    m_inStretch = true;
    m_stretchBegin = m_runStart;
    // Beats decided in the run or within the margin before it were the filters' answer to it.
    const std::int64_t from = m_runStart - m_margin;
    while (m_pending.size() > m_pendingFirst && m_pending.back().sample >= from) {
      m_pending.pop_back();
    }
  }
  m_low = std::min(m_low, x);
  m_high = std::max(m_high, x);
}

KEP_BEATS_COLD void Detector::State::EndFlatRun(Decided& decided) {
  if (m_inStretch) {
    Confirm({m_stretchBegin, n, m_runSaturated ? StretchKind::kSaturated : StretchKind::kFlat},
            decided);
    m_inStretch = false;
  }
  m_runStart = -1;
}

KEP_BEATS_COLD void Detector::State::EndMissingRun(Decided& decided) {
  const Stretch stretch{m_missingStart, n, StretchKind::kMissing};
  m_missingStart = -1;
  const std::int64_t from = stretch.begin - m_margin;
  while (m_pending.size() > m_pendingFirst && m_pending.back().sample >= from) {
    m_pending.pop_back();
  }
  Confirm(stretch, decided);
}

// A stretch ends: the beats before it are safe, and the levels learnt before it stand.
void Detector::State::Confirm(const Stretch& stretch, Decided& decided) {
  Release(stretch.begin - m_margin, decided);
  decided.unusable.push_back(stretch);
  m_lastStretchEnd = stretch.end;
  m_haveLast = false;
  m_haveCandidate = false;
}

bool Detector::State::Dropped(const Beat& beat) const {
  if (m_inStretch && beat.sample >= m_stretchBegin - m_margin) {
    return true;
  }
  if (m_missingStart >= 0 && beat.sample >= m_missingStart - m_margin) {
    return true;
  }
  return beat.sample < m_lastStretchEnd + m_margin;
}

void Detector::State::Release(std::int64_t before, Decided& decided) {
  while (m_pendingFirst < m_pending.size() && m_pending[m_pendingFirst].sample < before) {
    decided.beats.push_back(m_pending[m_pendingFirst]);
    ++m_pendingFirst;
  }
  if (m_pendingFirst == m_pending.size()) {
    m_pending.clear();
    m_pendingFirst = 0;
  }
}

void Detector::State::Finish(Decided& decided) {
  if (n == 0) {
    return;
  }
  if (m_peakAt >= 0) {
    DeclarePeak();
  }
  if (m_learning) {
    EndLearning();
  }
  if (m_missingStart >= 0) {
    EndMissingRun(decided);
  }
  EndFlatRun(decided);
  Release(std::numeric_limits<std::int64_t>::max(), decided);
}

Detector::Detector(const DetectorOptions& options) : m_state(std::make_unique<State>(options)) {}
Detector::~Detector() = default;
Detector::Detector(Detector&&) noexcept = default;
Detector& Detector::operator=(Detector&&) noexcept = default;

void Detector::Add(const double* samples, std::size_t count, Decided& decided) {
  m_state->Add(samples, count, decided);
}

void Detector::Finish(Decided& decided) {
  m_state->Finish(decided);
}

void Detector::Reset() {
  m_state = std::make_unique<State>(m_state->options);
}

const DetectorOptions& Detector::Options() const {
  return m_state->options;
}

std::int64_t Detector::SampleCount() const {
  return m_state->n;
}

std::int64_t Detector::MaxDelaySamples() const {
  return m_state->maxDelay;
}

double Detector::MaxDelaySeconds() const {
  return static_cast<double>(m_state->maxDelay) / m_state->options.rateHz;
}

namespace {

// Moves up to `capacity` items from `from[taken]` on into `out`; empties `from` once all are
// taken, so that a caller who takes them keeps the memory bounded.
template <typename Item>
std::size_t MoveOut(std::vector<Item>& from, std::size_t& taken, Item* out, std::size_t capacity) {
  if (out == nullptr) {
    return 0;
  }
  const std::size_t moved = std::min(capacity, from.size() - taken);
  std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(taken), moved, out);
  taken += moved;
  if (taken == from.size()) {
    from.clear();
    taken = 0;
  }
  return moved;
}

}  // namespace

bool QueuedDetector::Add(const double* samples, std::size_t count) {
  if (m_finished) {
    return false;
  }
  m_detector.Add(samples, count, m_decided);
  return true;
}

void QueuedDetector::Finish() {
  if (!m_finished) {
    m_detector.Finish(m_decided);
    m_finished = true;
  }
}

void QueuedDetector::Reset() {
  m_detector.Reset();
  m_decided.Clear();
  m_beatsTaken = m_stretchesTaken = 0;
  m_finished = false;
}

std::size_t QueuedDetector::TakeBeats(Beat* out, std::size_t capacity) {
  return MoveOut(m_decided.beats, m_beatsTaken, out, capacity);
}

std::size_t QueuedDetector::TakeStretches(Stretch* out, std::size_t capacity) {
  return MoveOut(m_decided.unusable, m_stretchesTaken, out, capacity);
}

Decided Detect(const double* samples, std::size_t count, const DetectorOptions& options) {
  Decided decided;
  Detector detector(options);
  detector.Add(samples, count, decided);
  detector.Finish(decided);
  return decided;
}

Decided Detect(const std::vector<double>& samples, const DetectorOptions& options) {
  return Detect(samples.data(), samples.size(), options);
}

}  // namespace kep::beats
