/*
 * Runs the detector on signals whose right answer is known or can be had a second way. Generated
 * ECGs come with their peak times, and Match() pairs detected beats with them and counts what is
 * left over on both sides. Spoilt stretches and a polarity flip are written into the samples
 * afterwards, and the time around them is left out of the count. The streaming tests feed one
 * awkward signal in pieces, or twice over, and demand the same result to the last bit through
 * ExpectSame(). The rest check beat spacing on noise, the options and tiny inputs.
 */
#include "beats/detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/beats/synthetic_ecg.h"

namespace kep::beats {
namespace {

using testing::MakeEcg;
using testing::SyntheticEcg;
using testing::SyntheticSignal;
using testing::Uniform;

// A detected beat matches a known one this close.
constexpr double kMatchToleranceS = 0.010;
// Sub-sample placement on a clean signal: well within a sample at 130 Hz (7.7 ms).
constexpr double kSubSampleToleranceS = 0.002;
// A stretch's reported edges lie this close to the true ones.
constexpr double kStretchEdgeToleranceS = 0.05;

struct Matching {
  std::size_t matched = 0;
  std::size_t missed = 0;  // known beats without a detected one
  std::size_t extra = 0;   // detected beats without a known one
  // Largest error among the matched pairs only, so it says nothing about missed beats and stays 0
  // when nothing matches.
  double worstErrorS = 0;
};

using Ranges = std::vector<std::pair<double, double>>;

// Ranges are half-open: a time equal to the end is outside.
bool In(const Ranges& ranges, double t) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [t](const auto& r) { return t >= r.first && t < r.second; });
}

// Matches detected beats to known times (each at most once), leaving out the known and detected
// beats that fall in `excluded` time ranges.
Matching Match(const std::vector<Beat>& beats, double rateHz, const std::vector<double>& known,
               const Ranges& excluded = {}) {
  Matching result;
  std::vector<bool> used(beats.size(), false);
  // Excluded beats start out as used, which keeps them from being matched and also from being
  // counted as extra at the end.
  for (std::size_t i = 0; i < beats.size(); ++i) {
    used[i] = In(excluded, BeatTimeSeconds(beats[i], rateHz));
  }
  for (double t : known) {
    if (In(excluded, t)) {
      continue;
    }
    std::size_t best = beats.size();
    // Starting from the tolerance means a beat farther off than 10 ms can never become the best
    // one. If none qualifies, `best` keeps its initial value of beats.size(), which marks the
    // known beat as missed.
    double bestError = kMatchToleranceS;
    for (std::size_t i = 0; i < beats.size(); ++i) {
      const double error = std::fabs(BeatTimeSeconds(beats[i], rateHz) - t);
      if (!used[i] && error <= bestError) {
        best = i;
        bestError = error;
      }
    }
    if (best == beats.size()) {
      ++result.missed;
    } else {
      // A beat is taken once, so a second known beat close by cannot claim it and hide a miss.
      used[best] = true;
      ++result.matched;
      result.worstErrorS = std::max(result.worstErrorS, bestError);
    }
  }
  for (std::size_t i = 0; i < beats.size(); ++i) {
    result.extra += used[i] ? 0 : 1;
  }
  return result;
}

// Sets the rate alone; the tests that use it run on the default values of the other options.
DetectorOptions At(double rateHz) {
  DetectorOptions options;
  options.rateHz = rateHz;
  return options;
}

TEST(DetectorTest, FindsEveryBeatOfSyntheticEcgAtItsPeak) {
  struct Case {
    const char* name;
    SyntheticEcg spec;
  };
  // Arguments are positional in the rows below: rate, R amplitude, noise, wander, mean interval.
  // The last row puts R at 1000 where the others have 0.5 to 1.5, so detection that relied on a
  // fixed amplitude would show up there.
  const auto spec = [](double rate, double amplitude, double noise, double wander, double mean) {
    SyntheticEcg s;
    s.rateHz = rate;
    s.rAmplitudeMv = amplitude;
    s.noiseMv = noise;
    s.wanderMv = wander;
    s.meanIntervalS = mean;
    return s;
  };
  const Case cases[] = {
      {"clean 360 Hz", spec(360, 1.0, 0, 0, 0.8)},
      {"clean 128 Hz", spec(128, 1.0, 0, 0, 0.8)},
      {"inverted lead", spec(360, -1.0, 0, 0, 0.8)},
      {"noise of a tenth of R", spec(250, 1.0, 0.1, 0, 0.8)},
      {"baseline wander of twice R", spec(500, 1.0, 0.02, 2.0, 0.8)},
      {"fast rhythm", spec(130, 1.5, 0.02, 0.3, 0.4)},
      {"slow rhythm", spec(360, 0.5, 0.01, 0.2, 1.6)},
      {"microvolt units", spec(200, 1000.0, 20, 300, 0.9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SyntheticSignal signal = MakeEcg(c.spec);
    const Decided decided = Detect(signal.samples, At(c.spec.rateHz));
    const Matching m = Match(decided.beats, c.spec.rateHz, signal.peakTimesS);
    EXPECT_EQ(m.missed, 0u);
    EXPECT_EQ(m.extra, 0u);
    // Guards against a signal with hardly any beats, for which the two zero counts would mean
    // little. The slow rhythm needs about 48 s of signal to pass 30 beats.
    EXPECT_GT(m.matched, 30u);
    EXPECT_TRUE(decided.unusable.empty());
  }
}

TEST(DetectorTest, PlacesBeatsBetweenSamplesAtLowRates) {
  SyntheticEcg spec;
  spec.rateHz = 130.16;
  spec.seconds = 120;
  const SyntheticSignal signal = MakeEcg(spec);
  const Decided decided = Detect(signal.samples, At(spec.rateHz));
  const Matching m = Match(decided.beats, spec.rateHz, signal.peakTimesS);
  EXPECT_EQ(m.missed, 0u);
  // At 130.16 Hz samples lie 7.68 ms apart, so rounding to the nearest one can be 3.84 ms off. The
  // 2 ms limit can therefore be held only by placing beats between samples.
  EXPECT_LE(m.worstErrorS, kSubSampleToleranceS);
  // Without the parabola the error would reach half a sample.
  for (const Beat& beat : decided.beats) {
    // The offset is a fraction of a sample. Beyond half a sample, a neighbour would be closer to
    // the peak than the sample the beat names.
    EXPECT_GE(beat.offset, -0.5);
    EXPECT_LE(beat.offset, 0.5);
  }
}

// A signal with an unusable stretch [from, to) seconds made by `spoil`.
struct StretchCase {
  const char* name;
  double fromS;
  double toS;
  StretchKind kind;
  // A plain function pointer, so the lambdas in the table cannot capture anything. They overwrite
  // the samples from `from` up to but not including `to`.
  void (*spoil)(std::vector<double>& samples, std::size_t from, std::size_t to);
};

TEST(DetectorTest, ReportsUnusableStretchesAndNoBeatsInThem) {
  const StretchCase cases[] = {
      {"flat line at zero", 20, 26, StretchKind::kFlat,
       [](std::vector<double>& s, std::size_t a, std::size_t b) {
         std::fill(s.begin() + a, s.begin() + b, 0.0);
       }},
      {"saturated at the top", 30, 33.5, StretchKind::kSaturated,
       [](std::vector<double>& s, std::size_t a, std::size_t b) {
         // Like the flat case this holds one constant, at 5 instead of 0, yet a different kind is
         // expected although the test names no saturation limits in the options.
         std::fill(s.begin() + a, s.begin() + b, 5.0);
       }},
      {"missing samples", 12, 14, StretchKind::kMissing,
       [](std::vector<double>& s, std::size_t a, std::size_t b) {
         std::fill(s.begin() + a, s.begin() + b, std::numeric_limits<double>::quiet_NaN());
       }},
  };
  for (const StretchCase& c : cases) {
    SCOPED_TRACE(c.name);
    SyntheticEcg spec;
    spec.noiseMv = 0.02;
    spec.wanderMv = 0.1;
    SyntheticSignal signal = MakeEcg(spec);
    const auto from = static_cast<std::size_t>(c.fromS * spec.rateHz);
    const auto to = static_cast<std::size_t>(c.toS * spec.rateHz);
    c.spoil(signal.samples, from, to);
    const Decided decided = Detect(signal.samples, At(spec.rateHz));
    // Must stop the test on failure, because the next line reads element 0.
    ASSERT_EQ(decided.unusable.size(), 1u);
    const Stretch& stretch = decided.unusable[0];
    EXPECT_EQ(stretch.kind, c.kind);
    EXPECT_NEAR(static_cast<double>(stretch.begin) / spec.rateHz, c.fromS, kStretchEdgeToleranceS);
    EXPECT_NEAR(static_cast<double>(stretch.end) / spec.rateHz, c.toS, kStretchEdgeToleranceS);
    // Known beats outside the stretch and its margins are all found, and nothing else.
    const double margin = kStretchMarginSeconds + kMatchToleranceS;
    // The match tolerance is added to the detector's own margin because a detection may lie 10 ms
    // from its known beat. A known beat that still counts is then far enough out that its
    // detection cannot fall where the detector drops beats.
    const Matching m =
        Match(decided.beats, spec.rateHz, signal.peakTimesS, {{c.fromS - margin, c.toS + margin}});
    EXPECT_EQ(m.missed, 0u);
    EXPECT_EQ(m.extra, 0u);
    // Match() ignores whatever lies in the excluded range, so beats inside the stretch or its
    // margins would go unnoticed without this separate check.
    for (const Beat& beat : decided.beats) {
      const double t = BeatTimeSeconds(beat, spec.rateHz);
      EXPECT_FALSE(t >= c.fromS - kStretchMarginSeconds && t < c.toS + kStretchMarginSeconds)
          << "beat at " << t << " s";
    }
  }
}

TEST(DetectorTest, KeepsFindingBeatsAfterThePolarityFlips) {
  SyntheticEcg spec;
  spec.rateHz = 250;
  spec.noiseMv = 0.02;
  SyntheticSignal signal = MakeEcg(spec);
  const std::size_t flip = signal.samples.size() / 2;
  for (std::size_t i = flip; i < signal.samples.size(); ++i) {
    // Negating the samples leaves the peaks where they were, so the generator's peak times still
    // hold for the second half.
    signal.samples[i] = -signal.samples[i];
  }
  const Decided decided = Detect(signal.samples, At(spec.rateHz));
  const double flipS = static_cast<double>(flip) / spec.rateHz;
  // One second on each side of the flip is left out, since the sign may change in the middle of a
  // beat.
  const Matching m = Match(decided.beats, spec.rateHz, signal.peakTimesS, {{flipS - 1, flipS + 1}});
  EXPECT_EQ(m.missed, 0u);
  EXPECT_EQ(m.extra, 0u);
}

// Stricter than ==: 0.0 and -0.0 differ here, while two NaNs with the same bits are equal.
bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void ExpectSame(const Decided& a, const Decided& b) {
  // A failed ASSERT leaves only this helper, not the calling test. It is needed before the loop,
  // which indexes both lists by the length of the first.
  ASSERT_EQ(a.beats.size(), b.beats.size());
  for (std::size_t i = 0; i < a.beats.size(); ++i) {
    EXPECT_EQ(a.beats[i].sample, b.beats[i].sample) << "beat " << i;
    EXPECT_TRUE(SameBits(a.beats[i].offset, b.beats[i].offset)) << "beat " << i;
  }
  ASSERT_EQ(a.unusable.size(), b.unusable.size());
  for (std::size_t i = 0; i < a.unusable.size(); ++i) {
    EXPECT_EQ(a.unusable[i].begin, b.unusable[i].begin);
    EXPECT_EQ(a.unusable[i].end, b.unusable[i].end);
    EXPECT_EQ(a.unusable[i].kind, b.unusable[i].kind);
  }
}

// A noisy signal with every kind of stretch, so that chunk edges fall on each rule.
std::vector<double> Awkward(double rateHz) {
  SyntheticEcg spec;
  spec.rateHz = rateHz;
  spec.seconds = 90;
  spec.noiseMv = 0.08;
  spec.wanderMv = 0.5;
  spec.intervalSpreadS = 0.3;
  std::vector<double> s = MakeEcg(spec).samples;
  const auto at = [rateHz](double t) { return static_cast<std::size_t>(t * rateHz); };
  std::fill(s.begin() + at(20), s.begin() + at(23), 0.0);
  std::fill(s.begin() + at(40), s.begin() + at(41.5), 4.0);
  // Only 0.2 s long, yet it has to count as a stretch, unlike the 0.9 s constant below. With the
  // zeros at 20 s and the plateau at 40 s it makes the three stretches the streaming test expects.
  std::fill(s.begin() + at(60), s.begin() + at(60.2), std::numeric_limits<double>::infinity());
  std::fill(s.begin() + at(70), s.begin() + at(70.9), 0.5);  // too short to be a stretch
  return s;
}

TEST(DetectorTest, StreamsTheBatchBeatsForEveryChunking) {
  for (double rate : {130.16, 360.0}) {
    SCOPED_TRACE(rate);
    const std::vector<double> samples = Awkward(rate);
    const Decided batch = Detect(samples, At(rate));
    // Two empty results would also compare equal, so the batch run must first be shown to contain
    // beats and all three stretches.
    ASSERT_FALSE(batch.beats.empty());
    ASSERT_EQ(batch.unusable.size(), 3u);
    // Seeded from the truncated rate, 130 or 360, so a failing chunk pattern comes back on the
    // next run.
    Uniform random(static_cast<std::uint64_t>(rate));
    for (int round = 0; round < 6; ++round) {
      // Chunks of 1 sample, of up to a few samples, and of up to several seconds.
      const double longest = round == 0 ? 1 : round < 3 ? 8 : 4 * rate;
      Detector detector(At(rate));
      Decided streamed;
      for (std::size_t at = 0; at < samples.size();) {
        // The leading 1 keeps a chunk from being empty, which would stall the loop, and the
        // minimum keeps the last one inside the signal. With Next() in [0, 1), round 0 gives
        // single samples, rounds 1 and 2 give 1 to 8, and later rounds at 360 Hz give up to 1440.
        const auto size = std::min<std::size_t>(
            samples.size() - at, 1 + static_cast<std::size_t>(random.Next() * longest));
        detector.Add(samples.data() + at, size, streamed);
        at += size;
      }
      detector.Finish(streamed);
      ExpectSame(batch, streamed);
    }
  }
}

TEST(DetectorTest, ReportsEachBeatWithinTheStatedDelay) {
  for (double rate : {130.16, 500.0}) {
    SCOPED_TRACE(rate);
    const std::vector<double> samples = Awkward(rate);
    Detector detector(At(rate));
    Decided decided;
    std::int64_t worst = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const std::size_t before = decided.beats.size();
      // Feeding single samples makes `i` the newest sample the detector has seen when a beat
      // appears. A beat at sample 1000 that is first reported at i = 1200 has a delay of 200.
      detector.Add(&samples[i], 1, decided);
      for (std::size_t k = before; k < decided.beats.size(); ++k) {
        worst = std::max(worst, static_cast<std::int64_t>(i) - decided.beats[k].sample);
      }
    }
    EXPECT_LE(worst, detector.MaxDelaySamples());
    EXPECT_LE(detector.MaxDelaySeconds(), 3.0);
    // Beats that appear only now are not in `worst`: the end of the stream released them, not the
    // detector's own delay.
    detector.Finish(decided);
    ExpectSame(Detect(samples, At(rate)), decided);
  }
}

TEST(DetectorTest, ResetStartsTheSameStreamAgain) {
  const std::vector<double> samples = Awkward(250);
  Detector detector(At(250));
  Decided first;
  detector.Add(samples.data(), samples.size(), first);
  detector.Finish(first);
  detector.Reset();
  Decided second;
  detector.Add(samples.data(), samples.size(), second);
  detector.Finish(second);
  ExpectSame(first, second);
  // Counts the second run alone; a count that survived Reset() would be twice this.
  EXPECT_EQ(detector.SampleCount(), static_cast<std::int64_t>(samples.size()));
}

// Noise alone still moves the thresholds and gives peaks: whatever is taken for beats comes in
// order of time, each once, never two within half the refractory time (one R peak found twice
// once gave two beats on the same sample).
TEST(DetectorTest, GivesBeatsInOrderEachOnceWhateverTheSignal) {
  constexpr double kClosestBeatsS = 0.1;
  struct Case {
    double rateHz;
    std::uint64_t seed;
  };
  const Case cases[] = {{992, 54}, {130, 1}, {360, 7}, {50, 3}, {5000, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rateHz);
    Uniform random(c.seed);
    std::vector<double> samples(static_cast<std::size_t>(20 * c.rateHz));
    for (double& v : samples) {
      // Maps [0, 1) to [-1, 1), noise centred on zero without any beats in it.
      v = 2 * random.Next() - 1;
    }
    const Decided decided = Detect(samples, At(c.rateHz));
    for (std::size_t i = 1; i < decided.beats.size(); ++i) {
      // Compares whole sample numbers, with one sample allowed for rounding: at 130 Hz beats must
      // be at least 12 samples apart, at 50 Hz at least 4. As the bound is positive at each rate
      // here, it also rules out duplicates and beats out of order.
      EXPECT_GE(static_cast<double>(decided.beats[i].sample - decided.beats[i - 1].sample),
                kClosestBeatsS * c.rateHz - 1)
          << "beat " << i;
    }
  }
}

TEST(DetectorTest, ChecksItsOptions) {
  struct Case {
    double rate;
    double flatRange;
    OptionsError expected;
  };
  // NaN compares false with every bound, so a range check written as "below the minimum or above
  // the maximum" would let it through.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {360, 0, OptionsError::kNone},
      {kMinRateHz, 0.01, OptionsError::kNone},
      {kMaxRateHz, 0, OptionsError::kNone},
      {kMinRateHz / 2, 0, OptionsError::kRateOutOfRange},
      {kMaxRateHz * 2, 0, OptionsError::kRateOutOfRange},
      {nan, 0, OptionsError::kRateOutOfRange},
      {0, 0, OptionsError::kRateOutOfRange},
      {360, -1, OptionsError::kFlatRangeInvalid},
      {360, nan, OptionsError::kFlatRangeInvalid},
  };
  for (const Case& c : cases) {
    DetectorOptions options;
    options.rateHz = c.rate;
    options.flatRange = c.flatRange;
    EXPECT_EQ(CheckOptions(options), c.expected) << c.rate << " " << c.flatRange;
    // Whatever the options, a detector is made and runs within its range.
    Detector detector(options);
    // Reads back the options the detector really runs with, which for the invalid rows cannot be
    // the ones passed in.
    EXPECT_EQ(CheckOptions(detector.Options()), OptionsError::kNone);
  }
}

TEST(DetectorTest, TakesEmptyAndTinyStreams) {
  // The longest, 100 samples at 360 Hz, is a constant 0.28 s, too short to be reported as a flat
  // stretch.
  for (std::size_t count : {0, 1, 2, 100}) {
    const std::vector<double> samples(count, 0.25);
    const Decided decided = Detect(samples, At(360));
    EXPECT_TRUE(decided.beats.empty()) << count;
    EXPECT_TRUE(decided.unusable.empty()) << count;
  }
}

}  // namespace
}  // namespace kep::beats
