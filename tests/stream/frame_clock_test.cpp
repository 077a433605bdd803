/*
 * Feeds frames, each a time stamp and a sample count, to a FrameClock and checks the sample times
 * it appends and the rate it estimates. A stamp belongs to its frame's last sample, so earlier
 * samples are spaced back from it. The table's frames go through one clock per row, because a
 * frame's times depend on the frames before it.
 */
#include "stream/frame_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "readers/pmd_ecg.h"

namespace {

using kep::stream::FrameClock;

// A frame's time stamp (ns after the first frame's) and sample count, and the times its samples
// get (ns after the first frame's time stamp).
struct Frame {
  std::int64_t stampNs;
  std::size_t count;
  std::vector<std::int64_t> timesNs;
};

// Frames are placed in order. In the second row, stamps 15,366,000 and 30,732,001 leave 15,366,001
// ns for two samples, so the first falls at 23,049,000.5 and becomes 23,049,001. In the last row,
// three samples in 4,634,000 ns would be far too close, so they go back from 20,000,000 in steps
// of 7,683,000, down to 4,634,000.
struct ClockCase {
  const char* what;
  std::vector<Frame> frames;
};

// At 130 Hz a period is 7,692,307.69 ns; the strap's real one about 7,683,000 ns.
const std::vector<ClockCase> kCases = {
    {"the first frame at the nominal rate back from its time stamp",
     {{0, 3, {-15'384'615, -7'692'308, 0}}}},
    {"later frames evenly back to the previous time stamp, to the nearest ns, halves up",
     {{0, 1, {0}},
      {15'366'000, 2, {7'683'000, 15'366'000}},
      {30'732'001, 2, {23'049'001, 30'732'001}},
      {53'781'002, 3, {38'415'001, 46'098'002, 53'781'002}}}},
    {"a frame lost: the next one at the estimated rate back from its own time stamp",
     {{0, 1, {0}},
      {15'366'000, 2, {7'683'000, 15'366'000}},
      {46'098'000, 2, {38'415'000, 46'098'000}},
      {61'464'000, 2, {53'781'000, 61'464'000}}}},
    {"a time stamp going back, and one too early for its samples",
     {{0, 1, {0}},
      {15'366'000, 2, {7'683'000, 15'366'000}},
      {15'366'000, 2, {7'683'000, 15'366'000}},
      {20'000'000, 3, {4'634'000, 12'317'000, 20'000'000}}}},
};

// This and the next constant are one instant, 946,684,800 s apart in epoch, so the expected times
// check the epoch shift too.
constexpr std::uint64_t kFirstStampNs = 768'235'800'006'020'096;  // since 2000
constexpr std::int64_t kFirstUnixNs = 1'714'920'600'006'020'096;  // the same since 1970

TEST(FrameClock, TimesEverySampleAsTheTimeStampsSay) {
  for (const ClockCase& row : kCases) {
    SCOPED_TRACE(row.what);
    FrameClock clock(kep::readers::kPmdNominalEcgRateHz);
    for (std::size_t f = 0; f < row.frames.size(); ++f) {
      const Frame& frame = row.frames[f];
      std::vector<std::int64_t> times{-1};  // appended to, not replaced
      ASSERT_TRUE(clock.Place(kFirstStampNs + frame.stampNs, frame.count, times));
      std::vector<std::int64_t> expected{-1};
      for (const std::int64_t at : frame.timesNs) {
        expected.push_back(kFirstUnixNs + at);
      }
      EXPECT_EQ(times, expected) << "frame " << f;
    }
  }
}

TEST(FrameClock, EstimatesTheRateFromTheTimeStampsSinceTheLastBreak) {
  constexpr double kTolerance = 1e-9;
  FrameClock clock(kep::readers::kPmdNominalEcgRateHz);
  std::vector<std::int64_t> times;
  ASSERT_TRUE(clock.Place(kFirstStampNs, 73, times));
  EXPECT_NEAR(clock.EstimatedRateHz(), 130.0, kTolerance);  // one frame: the nominal rate
  ASSERT_TRUE(clock.Place(kFirstStampNs + 73 * 7'683'000, 73, times));
  ASSERT_TRUE(clock.Place(kFirstStampNs + 146 * 7'683'000, 73, times));
  EXPECT_NEAR(clock.EstimatedRateHz(), 1e9 / 7'683'000, kTolerance);
  // After a gap the estimate holds until the next two frames show the rate again.
  ASSERT_TRUE(clock.Place(kFirstStampNs + 1'000LL * 7'683'000, 73, times));
  EXPECT_NEAR(clock.EstimatedRateHz(), 1e9 / 7'683'000, kTolerance);
  // The new estimate must come from these two frames alone: any weight left on the stamps before
  // the gap would pull it away from 7,700,000 ns. The LL matters, since 7,683,000,000 does not fit
  // a 32-bit int.
  ASSERT_TRUE(clock.Place(kFirstStampNs + 1'000LL * 7'683'000 + 73 * 7'700'000, 73, times));
  EXPECT_NEAR(clock.EstimatedRateHz(), 1e9 / 7'700'000, kTolerance);
}

TEST(FrameClock, RefusesATimeBeyondTheClocksRangeAndPlacesNothing) {
  const std::uint64_t last = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) -
                             kep::readers::kPmdEpochUnixNs;
  // The first stamp is one ns past the last that fits after the epoch shift. The second would wrap
  // round in unsigned arithmetic to a small, plausible time, so checking only the sum would miss
  // it.
  for (const std::uint64_t stamp : {last + 1, std::numeric_limits<std::uint64_t>::max()}) {
    FrameClock clock(kep::readers::kPmdNominalEcgRateHz);
    std::vector<std::int64_t> times;
    EXPECT_FALSE(clock.Place(stamp, 2, times)) << stamp;
    EXPECT_TRUE(times.empty());
  }
  FrameClock clock(kep::readers::kPmdNominalEcgRateHz);
  std::vector<std::int64_t> times;
  ASSERT_TRUE(clock.Place(last, 1, times));
  EXPECT_EQ(times.back(), std::numeric_limits<std::int64_t>::max());
  // The stamp was accepted just above; it is the count of zero that is refused.
  EXPECT_FALSE(clock.Place(last, 0, times));
}

}  // namespace
