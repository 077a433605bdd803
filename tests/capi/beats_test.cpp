// The C detector handle against the C++ detector: the same beats and stretches, bit for bit,
// whatever the buffers given and the capacity read into; the handle's rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "beats/detector.h"
#include "kep/kep_stress.h"
#include "tests/beats/synthetic_ecg.h"

namespace {

using kep::beats::testing::MakeEcg;
using kep::beats::testing::SyntheticEcg;
using kep::beats::testing::Uniform;

// The default 60 s signal with 2.5 s of exact zeros from 20 s and half a second of NaN from 40 s.
// The seed stays fixed, so one rate always gives the same samples.
std::vector<double> Recording(double rateHz) {
  SyntheticEcg spec;
  spec.rateHz = rateHz;
  spec.noiseMv = 0.05;
  spec.wanderMv = 0.3;
  std::vector<double> samples = MakeEcg(spec).samples;
  // Truncates to an index: at 130.16 Hz the flat stretch covers samples 2603 up to, not including,
  // 2928.
  const auto at = [rateHz](double t) { return static_cast<std::size_t>(t * rateHz); };
  std::fill(samples.begin() + at(20), samples.begin() + at(22.5), 0.0);
  std::fill(samples.begin() + at(40), samples.begin() + at(40.5),
            std::numeric_limits<double>::quiet_NaN());
  return samples;
}

TEST(CBeatDetector, GivesTheCppDetectorsBeatsForAnyBuffers) {
  for (double rate : {130.16, 360.0}) {
    SCOPED_TRACE(rate);
    const std::vector<double> samples = Recording(rate);
    kep::beats::DetectorOptions options;
    options.rateHz = rate;
    const kep::beats::Decided expected = kep::beats::Detect(samples, options);
    // Both spoiled stretches must be found, or the comparison of stretches below would prove
    // little.
    ASSERT_EQ(expected.unusable.size(), 2u);
    Uniform random(7);
    int32_t error = -99;
    kep_beat_detector* detector = kep_beats_create(rate, &error);
    ASSERT_NE(detector, nullptr);
    EXPECT_EQ(error, KEP_BEATS_OK);
    std::vector<kep_beat> beats;
    std::vector<kep_unusable> stretches;
    // Takes three beats, then one stretch, at a time until nothing waits, so results are often
    // split over several reads.
    const auto drain = [&] {
      kep_beat beat[3];
      for (size_t got; (got = kep_beats_read(detector, beat, 3)) > 0;) {
        beats.insert(beats.end(), beat, beat + got);
      }
      kep_unusable stretch[1];
      while (kep_beats_read_unusable(detector, stretch, 1) == 1) {
        stretches.push_back(stretch[0]);
      }
    };
    // Pieces are shorter than two seconds (at most 719 samples at 360 Hz) and may be empty.
    // Draining after only about half of them leaves results waiting across adds.
    for (std::size_t at = 0; at < samples.size();) {
      const auto n = std::min<std::size_t>(samples.size() - at,
                                           static_cast<std::size_t>(random.Next() * 2 * rate));
      const int64_t waiting = kep_beats_add(detector, samples.data() + at, n);
      ASSERT_GE(waiting, 0);
      if (random.Next() < 0.5) {
        drain();
      }
      at += n;
    }
    // The last drain follows finish, which may still settle beats near the end, and precedes
    // destroy, which ends the handle.
    EXPECT_GE(kep_beats_finish(detector), 0);
    drain();
    kep_beats_destroy(detector);
    ASSERT_EQ(beats.size(), expected.beats.size());
    for (std::size_t i = 0; i < beats.size(); ++i) {
      EXPECT_EQ(beats[i].sample, expected.beats[i].sample);
      // Compares bits, so 0.0 and -0.0 would differ here though == calls them equal.
      EXPECT_EQ(std::memcmp(&beats[i].offset, &expected.beats[i].offset, sizeof(double)), 0);
    }
    ASSERT_EQ(stretches.size(), expected.unusable.size());
    for (std::size_t i = 0; i < stretches.size(); ++i) {
      EXPECT_EQ(stretches[i].begin, expected.unusable[i].begin);
      EXPECT_EQ(stretches[i].end, expected.unusable[i].end);
      EXPECT_EQ(stretches[i].kind, static_cast<int32_t>(expected.unusable[i].kind));
    }
  }
}

TEST(CBeatDetector, RefusesRatesOutOfRange) {
  // NaN needs its own case: it compares false with both limits, so a plain "below or above" test
  // would let it pass.
  const double cases[] = {0,
                          -130,
                          KEP_BEATS_MIN_RATE_HZ - 1,
                          KEP_BEATS_MAX_RATE_HZ * 2,
                          std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()};
  for (double rate : cases) {
    int32_t error = 0;
    EXPECT_EQ(kep_beats_create(rate, &error), nullptr) << rate;
    EXPECT_EQ(error, KEP_BEATS_BAD_RATE) << rate;
  }
  // The lower limit itself is accepted, and the error pointer may be NULL.
  kep_beat_detector* edge = kep_beats_create(KEP_BEATS_MIN_RATE_HZ, nullptr);
  EXPECT_NE(edge, nullptr);
  kep_beats_destroy(edge);
}

}  // namespace
