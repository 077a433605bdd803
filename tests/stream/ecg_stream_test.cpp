#include "stream/ecg_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "stream/saved_stream.h"
#include "tests/stream/strap_recording.h"

namespace {

using kep::stream::AnalyseTimedSignal;
using kep::stream::BreakKind;
using kep::stream::EcgStream;
using kep::stream::StreamSettings;
using kep::stream::StreamUpdate;
using kep_stream_test::FrameOf;
using kep_stream_test::kStrapFrame;
using kep_stream_test::ParseSavedStream;
using kep_stream_test::Samples;
using kep_stream_test::StrapRecording;

// The strap's real rate over the recording (78,095 steps in 599.989 s) and how close the stream's
// estimate comes to it over the first 3 minutes.
constexpr double kStrapRateHz = 130.16;
constexpr double kRateToleranceHz = 0.01;
// A window the 3 minutes fill, so that the spectral figures are formed too.
constexpr std::int64_t kWindowMs = 120'000;
// The range of random frame sizes.
constexpr std::size_t kSmallestFrame = 1;
constexpr std::size_t kLargestFrame = 160;

StreamSettings Settings() {
  StreamSettings settings;
  settings.monitor.windowMs = kWindowMs;
  return settings;
}

// Everything a stream gave, as one update, and the saved stream's text.
struct Streamed {
  StreamUpdate all;
  std::string saved = kep::stream::kSavedStreamHeader;
  double rateHz = 0;
};

void Append(const StreamUpdate& update, Streamed& streamed) {
  auto& events = streamed.all.events;
  events.breaks.insert(events.breaks.end(), update.events.breaks.begin(),
                       update.events.breaks.end());
  events.beats.insert(events.beats.end(), update.events.beats.begin(), update.events.beats.end());
  events.intervals.insert(events.intervals.end(), update.events.intervals.begin(),
                          update.events.intervals.end());
  events.unusable.insert(events.unusable.end(), update.events.unusable.begin(),
                         update.events.unusable.end());
  streamed.all.accepted.insert(streamed.all.accepted.end(), update.accepted.begin(),
                               update.accepted.end());
  streamed.all.figures.insert(streamed.all.figures.end(), update.figures.begin(),
                              update.figures.end());
  update.AppendSavedRows(streamed.saved);
}

Streamed StreamFrames(const std::vector<std::vector<std::uint8_t>>& frames) {
  EcgStream stream(Settings());
  Streamed streamed;
  StreamUpdate update;
  for (const auto& frame : frames) {
    stream.AddFrame(frame.data(), frame.size(), update);
    EXPECT_FALSE(update.refused);
    Append(update, streamed);
  }
  stream.Finish(update);
  Append(update, streamed);
  streamed.rateHz = stream.EstimatedRateHz();
  return streamed;
}

// The recording in frames of the strap's size, or of random sizes.
std::vector<std::vector<std::uint8_t>> Frames(const Samples& samples, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> size(kSmallestFrame, kLargestFrame);
  std::vector<std::vector<std::uint8_t>> frames;
  for (std::size_t first = 0; first < samples.timesNs.size();) {
    const std::size_t count =
        std::min(seed == 0 ? kStrapFrame : size(random), samples.timesNs.size() - first);
    frames.push_back(FrameOf(samples, first, count));
    first += count;
  }
  return frames;
}

bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameFigures(const kep::monitor::Figures& a, const kep::monitor::Figures& b) {
  const auto x = kep::monitor::NamedFigures(a);
  const auto y = kep::monitor::NamedFigures(b);
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i].value.has_value() != y[i].value.has_value() ||
        (x[i].value && !SameBits(*x[i].value, *y[i].value)) || x[i].whole != y[i].whole) {
      return false;
    }
  }
  return true;
}

// The beats, intervals, breaks and figures of `result` are those the live stream gave.
void ExpectTheSame(const Streamed& streamed, const StreamUpdate& result);

// The live stream's beats, intervals, breaks and figures are the saved stream's read back, and
// those of its samples replayed with their times.
void ExpectSavedStreamGivesTheSame(const Streamed& streamed) {
  const Samples saved = ParseSavedStream(streamed.saved);
  const auto batch = AnalyseTimedSignal(saved.timesNs, saved.millivolts, Settings().monitor);
  EXPECT_EQ(batch.rateHz, kep::readers::kPmdNominalEcgRateHz);
  {
    SCOPED_TRACE("read back");
    ExpectTheSame(streamed, batch.result);
  }
  constexpr std::size_t kReplayChunk = 1000;
  EcgStream replay(Settings());
  Streamed replayed;
  StreamUpdate update;
  for (std::size_t first = 0; first < saved.timesNs.size(); first += kReplayChunk) {
    const std::size_t count = std::min(kReplayChunk, saved.timesNs.size() - first);
    replay.AddTimedSamples(saved.timesNs.data() + first, saved.microvolts.data() + first, count,
                           update);
    Append(update, replayed);
  }
  replay.Finish(update);
  Append(update, replayed);
  SCOPED_TRACE("replayed");
  ExpectTheSame(streamed, replayed.all);
  EXPECT_EQ(replayed.saved, streamed.saved);
}

void ExpectTheSame(const Streamed& streamed, const StreamUpdate& result) {
  const auto& live = streamed.all.events;
  const auto& read = result.events;
  ASSERT_EQ(live.beats.size(), read.beats.size());
  for (std::size_t i = 0; i < live.beats.size(); ++i) {
    EXPECT_EQ(live.beats[i].sample, read.beats[i].sample) << i;
    EXPECT_TRUE(SameBits(live.beats[i].offset, read.beats[i].offset)) << i;
    EXPECT_EQ(live.beats[i].timeNs, read.beats[i].timeNs) << i;
  }
  ASSERT_EQ(live.intervals.size(), read.intervals.size());
  ASSERT_EQ(streamed.all.figures.size(), result.figures.size());
  for (std::size_t i = 0; i < live.intervals.size(); ++i) {
    EXPECT_EQ(live.intervals[i].ms, read.intervals[i].ms) << i;
    EXPECT_EQ(live.intervals[i].leftOutMs, read.intervals[i].leftOutMs) << i;
    EXPECT_EQ(streamed.all.accepted[i], result.accepted[i]) << i;
    EXPECT_TRUE(SameFigures(streamed.all.figures[i], result.figures[i])) << i;
  }
  ASSERT_EQ(live.breaks.size(), read.breaks.size());
  for (std::size_t i = 0; i < live.breaks.size(); ++i) {
    EXPECT_EQ(live.breaks[i].kind, read.breaks[i].kind);
    EXPECT_EQ(live.breaks[i].sample, read.breaks[i].sample);
    EXPECT_EQ(live.breaks[i].beforeNs, read.breaks[i].beforeNs);
    EXPECT_EQ(live.breaks[i].afterNs, read.breaks[i].afterNs);
  }
}

TEST(EcgStream, StrapRecordingLiveGivesTheSavedStreamsBeatsAndFiguresBitForBit) {
  const Samples recording = StrapRecording();
  for (const std::uint32_t seed : {0U, 1U, 2U}) {
    SCOPED_TRACE(seed == 0 ? "frames of 73 samples"
                           : "frames of random sizes, seed " + std::to_string(seed));
    const Streamed streamed = StreamFrames(Frames(recording, seed));
    EXPECT_TRUE(streamed.all.events.breaks.empty());
    EXPECT_NEAR(streamed.rateHz, kStrapRateHz, kRateToleranceHz);
    // A beat every 0.4 to 1.5 s over 180 s, each figure set formed.
    EXPECT_GT(streamed.all.events.beats.size(), 180 / 1.5);
    EXPECT_LT(streamed.all.events.beats.size(), 180 / 0.4);
    EXPECT_TRUE(streamed.all.figures.back().hrv.lfMs2.has_value());
    ExpectSavedStreamGivesTheSame(streamed);
  }
}

// The recording in strap frames with frame `changed` dropped, or with its time stamp moved.
std::vector<std::vector<std::uint8_t>> FramesWith(const Samples& samples, std::size_t changed,
                                                  std::optional<std::int64_t> moveNs) {
  std::vector<std::vector<std::uint8_t>> frames = Frames(samples, 0);
  if (!moveNs) {
    frames.erase(frames.begin() + static_cast<std::ptrdiff_t>(changed));
    return frames;
  }
  std::uint64_t stamp = 0;
  std::memcpy(&stamp, frames[changed].data() + 1, sizeof stamp);  // little-endian here as there
  stamp += static_cast<std::uint64_t>(*moveNs);
  std::memcpy(frames[changed].data() + 1, &stamp, sizeof stamp);
  return frames;
}

// Nothing is invented in a break: no beat between its two samples, no interval across it; the
// time it took is left out before the next interval.
void ExpectNothingInTheBreak(const Streamed& streamed, const kep::stream::StreamBreak& broken) {
  const auto& events = streamed.all.events;
  std::size_t before = 0;  // beats before the break
  for (const auto& beat : events.beats) {
    EXPECT_FALSE(beat.sample >= broken.sample && beat.timeNs < broken.afterNs &&
                 beat.timeNs > broken.beforeNs)
        << "a beat at " << beat.timeNs << " inside the break";
    before += beat.sample < broken.sample ? 1 : 0;
  }
  ASSERT_GT(before, 1U);
  ASSERT_LT(before + 1, events.beats.size());
  // Intervals end at every beat but the first of each segment: the one after the break ends at
  // the second beat after it and leaves out the time from the end of the interval before.
  std::size_t first = 0;
  while (events.intervals[first].to.sample < broken.sample) {
    ++first;
  }
  ASSERT_GT(first, 0U);
  EXPECT_EQ(events.intervals[first].to.timeNs, events.beats[before + 1].timeNs);
  EXPECT_EQ(
      static_cast<std::int64_t>(events.intervals[first].leftOutMs),
      kep::stream::NsToMs(events.beats[before].timeNs - events.intervals[first - 1].to.timeNs));
}

TEST(EcgStream, DroppedFrameIsAGapWithNothingInventedInIt) {
  const Samples recording = StrapRecording();
  constexpr std::size_t kDropped = 100;  // 73 s in
  const Streamed streamed = StreamFrames(FramesWith(recording, kDropped, std::nullopt));
  ASSERT_EQ(streamed.all.events.breaks.size(), 1U);
  const auto& gap = streamed.all.events.breaks[0];
  EXPECT_EQ(gap.kind, BreakKind::kGap);
  EXPECT_EQ(gap.sample, static_cast<std::int64_t>(kDropped * kStrapFrame));
  EXPECT_EQ(gap.beforeNs, recording.timesNs[kDropped * kStrapFrame - 1]);
  // The first sample after it spaced back from its frame's time stamp at the estimated rate:
  // within a sample's jitter of where the strap took it.
  constexpr std::int64_t kJitterNs = 100'000;
  EXPECT_NEAR(static_cast<double>(gap.afterNs),
              static_cast<double>(recording.timesNs[(kDropped + 1) * kStrapFrame]), kJitterNs);
  ExpectNothingInTheBreak(streamed, gap);
  ExpectSavedStreamGivesTheSame(streamed);
}

TEST(EcgStream, TimeStampGoingBackIsABreakAndSoIsTheReturn) {
  const Samples recording = StrapRecording();
  constexpr std::size_t kMoved = 60;
  constexpr std::int64_t kBackNs = -2'000'000'000;
  const Streamed streamed = StreamFrames(FramesWith(recording, kMoved, kBackNs));
  const auto& breaks = streamed.all.events.breaks;
  ASSERT_EQ(breaks.size(), 2U);
  EXPECT_EQ(breaks[0].kind, BreakKind::kBackward);
  EXPECT_EQ(breaks[0].sample, static_cast<std::int64_t>(kMoved * kStrapFrame));
  EXPECT_LT(breaks[0].afterNs, breaks[0].beforeNs);
  // The next frame's time stamp is right again: its samples are 2 s after the moved frame's.
  EXPECT_EQ(breaks[1].kind, BreakKind::kGap);
  EXPECT_EQ(breaks[1].sample, static_cast<std::int64_t>((kMoved + 1) * kStrapFrame));
  ExpectNothingInTheBreak(streamed, breaks[1]);
  ExpectSavedStreamGivesTheSame(streamed);
}

}  // namespace
