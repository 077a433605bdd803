/*
 * Runs a real recording, altered to hold a gap, a step back in time and a flat line, through
 * TimedBeats and checks the events that come out. One test cuts the samples into random chunks and
 * demands the same results as from a single call. Another recomputes beat times and intervals from
 * the sample times, and the last checks the rounding from ns to ms.
 */
#include "stream/timed_beats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/stream/strap_recording.h"

namespace {

using kep::stream::BreakKind;
using kep::stream::TimedBeats;
using kep::stream::TimedEvents;
using kep_stream_test::Samples;
using kep_stream_test::StrapRecording;

// The rate is only the detector's setting; beat times are checked against the samples' own time
// stamps.
kep::beats::DetectorOptions At130Hz() {
  kep::beats::DetectorOptions options;
  options.rateHz = 130;
  return options;
}

// The recording with a gap of 3 s after sample 4,000, the time going back 2 s at 9,000 and a run
// of one value (a flat line) from 12,000.
Samples WithBreaksAndAFlatLine() {
  // Sample 4,000 is the first one shifted, so the gap lies between 3,999 and 4,000. The shifts add
  // up: from 9,000 on, times are 1 s later than recorded.
  Samples samples = StrapRecording();
  for (std::size_t i = 4'000; i < samples.timesNs.size(); ++i) {
    samples.timesNs[i] += 3'000'000'000;
  }
  for (std::size_t i = 9'000; i < samples.timesNs.size(); ++i) {
    samples.timesNs[i] -= 2'000'000'000;
  }
  for (std::size_t i = 12'000; i < 12'600; ++i) {
    samples.millivolts[i] = 0.25;
  }
  return samples;
}

// Seed 0 passes everything in one call. Other seeds draw sizes that may be 0, so empty calls are
// tried as well. One events object collects the output of each Add and of Finish, which brings in
// what was still pending at the end.
TimedEvents InChunks(const Samples& samples, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> size(0, 400);
  TimedBeats beats(At130Hz());
  TimedEvents events;
  for (std::size_t first = 0; first < samples.timesNs.size();) {
    const std::size_t count =
        seed == 0 ? samples.timesNs.size() : std::min(size(random), samples.timesNs.size() - first);
    beats.Add(samples.timesNs.data() + first, samples.millivolts.data() + first, count, events);
    first += count;
  }
  beats.Finish(events);
  return events;
}

// Stricter than ==, as 0.0 and -0.0 count as different.
bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(TimedBeats, EveryChunkingGivesTheSameBeatsIntervalsBreaksAndStretches) {
  const Samples samples = WithBreaksAndAFlatLine();
  const TimedEvents whole = InChunks(samples, 0);
  ASSERT_EQ(whole.breaks.size(), 2U);
  EXPECT_EQ(whole.breaks[0].kind, BreakKind::kGap);
  EXPECT_EQ(whole.breaks[0].sample, 4'000);
  EXPECT_EQ(whole.breaks[1].kind, BreakKind::kBackward);
  EXPECT_EQ(whole.breaks[1].sample, 9'000);
  // With the checks around it, this makes sure the reference holds every kind of event, so that
  // the comparisons below are not between empty lists.
  ASSERT_FALSE(whole.unusable.empty());
  EXPECT_GT(whole.beats.size(), 100U);
  for (const std::uint32_t seed : {1U, 2U, 3U, 4U}) {
    SCOPED_TRACE("chunks of 0..400 samples, seed " + std::to_string(seed));
    const TimedEvents chunked = InChunks(samples, seed);
    ASSERT_EQ(chunked.beats.size(), whole.beats.size());
    for (std::size_t i = 0; i < whole.beats.size(); ++i) {
      EXPECT_EQ(chunked.beats[i].sample, whole.beats[i].sample);
      EXPECT_TRUE(SameBits(chunked.beats[i].offset, whole.beats[i].offset));
      EXPECT_EQ(chunked.beats[i].timeNs, whole.beats[i].timeNs);
    }
    ASSERT_EQ(chunked.intervals.size(), whole.intervals.size());
    for (std::size_t i = 0; i < whole.intervals.size(); ++i) {
      EXPECT_EQ(chunked.intervals[i].ms, whole.intervals[i].ms);
      EXPECT_EQ(chunked.intervals[i].leftOutMs, whole.intervals[i].leftOutMs);
    }
    ASSERT_EQ(chunked.breaks.size(), whole.breaks.size());
    ASSERT_EQ(chunked.unusable.size(), whole.unusable.size());
    for (std::size_t i = 0; i < whole.unusable.size(); ++i) {
      EXPECT_EQ(chunked.unusable[i].stretch.begin, whole.unusable[i].stretch.begin);
      EXPECT_EQ(chunked.unusable[i].stretch.end, whole.unusable[i].stretch.end);
      EXPECT_EQ(chunked.unusable[i].lastNs, whole.unusable[i].lastNs);
    }
  }
}

// Each beat lies between its sample's time and its neighbour's, by its offset; intervals are the
// beats' differences in whole ms, within segments only.
TEST(TimedBeats, BeatsAreTimedFromTheirSamplesTimesAndIntervalsStayInSegments) {
  const Samples samples = WithBreaksAndAFlatLine();
  const TimedEvents events = InChunks(samples, 0);
  for (const auto& beat : events.beats) {
    const auto s = static_cast<std::size_t>(beat.sample);
    // A negative offset points to the sample before, which makes step negative too, hence the
    // absolute value below. With offset -0.25 and samples 7,683,000 ns apart, the beat is expected
    // 1,920,750 ns before its sample. The tolerance of 0.5 is the rounding to whole ns.
    const std::size_t neighbour = beat.offset > 0 ? s + 1 : s - 1;
    const double step = static_cast<double>(samples.timesNs[neighbour] - samples.timesNs[s]);
    EXPECT_NEAR(static_cast<double>(beat.timeNs - samples.timesNs[s]), std::abs(beat.offset) * step,
                0.5)
        << beat.sample;
  }
  // Moves only forward, which relies on intervals being in beat order and each ending at a listed
  // beat. The beat just before that one is the interval's start.
  std::size_t b = 0;
  for (const auto& interval : events.intervals) {
    while (events.beats[b].sample != interval.to.sample) {
      ++b;
    }
    ASSERT_GT(b, 0U);
    const auto& from = events.beats[b - 1];
    for (const auto& broken : events.breaks) {
      EXPECT_FALSE(from.sample < broken.sample && interval.to.sample >= broken.sample);
    }
    EXPECT_EQ(interval.ms, kep::stream::NsToMs(interval.to.timeNs - from.timeNs));
  }
}

// Halves go towards positive infinity, not away from zero: 812.5 ms becomes 813, but -0.5 becomes
// 0 and -1.5 becomes -1.
TEST(TimedBeats, MsAreToTheNearestHalvesUp) {
  const struct {
    std::int64_t ns;
    std::int64_t ms;
  } kCases[] = {{0, 0},
                {499'999, 0},
                {500'000, 1},
                {1'499'999, 1},
                {812'500'000, 813},
                {-499'999, 0},
                {-500'000, 0},
                {-500'001, -1},
                {-1'500'000, -1},
                {INT64_MAX, INT64_MAX / 1'000'000 + 1},
                {INT64_MIN, INT64_MIN / 1'000'000 - 1}};
  // The two extreme rows have remainders of about 0.776 ms, so both round away from zero. Adding
  // half a millisecond to INT64_MAX before dividing would overflow.
  for (const auto& row : kCases) {
    EXPECT_EQ(kep::stream::NsToMs(row.ns), row.ms) << row.ns;
  }
}

}  // namespace
