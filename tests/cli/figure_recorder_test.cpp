// Which values the figure marks as rejected and removed, checked against the engine's own series.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "cli/figure_recorder.h"
#include "engine/stress_analyzer.h"
#include "readers/byte_source.h"
#include "readers/input_reader.h"
#include "readers/wfdb_reader.h"
#include "tests/readers/annotation_builder.h"

namespace kep::cli {
namespace {

using analysis::Segment;
using analysis::Settings;
using analysis::Source;
using analysis::Summary;
using analysis::ValueOutcome;
using readers::Reading;

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Recorded {
  kep::plot::FigureData figure;
  Summary summary;
  std::vector<unsigned> finalSeries;     // the engine's, fed directly
  std::vector<std::uint64_t> segmentOf;  // the segment the analysis put each value in
};

// Each measurement's final series, fed directly to fresh engines: one for the whole input, or one
// per segment (a value belongs to the segment in which it starts), joined in order.
std::vector<unsigned> FinalSeries(const std::vector<kep::readers::Reading>& readings,
                                  std::uint64_t segmentMs) {
  constexpr std::uint64_t kLatestMs = std::numeric_limits<std::uint64_t>::max();
  std::vector<unsigned> series;
  auto analyzer = std::make_unique<CKEPStressAnalyzer>();
  std::uint64_t startMs = 0;
  std::uint64_t segment = 0;
  for (const kep::readers::Reading& reading : readings) {
    if (segmentMs > 0 && startMs / segmentMs != segment) {
      series.insert(series.end(), analyzer->m_rris.begin(), analyzer->m_rris.end());
      analyzer = std::make_unique<CKEPStressAnalyzer>();
      segment = startMs / segmentMs;
    }
    if (reading.rri) {
      (void)analyzer->AddRRI(*reading.rri);
    }
    const std::uint64_t durationMs = reading.Value().Duration();
    startMs = startMs > kLatestMs - durationMs ? kLatestMs : startMs + durationMs;
  }
  series.insert(series.end(), analyzer->m_rris.begin(), analyzer->m_rris.end());
  return series;
}

Recorded RecordReadings(const std::vector<kep::readers::Reading>& values, const std::string& name,
                        std::uint64_t segmentMs) {
  Settings settings;
  settings.segmentMs = segmentMs;
  settings = FigureRecorder::SettingsFor(settings);
  FigureRecorder recorder;
  Recorded recorded;
  kep::readers::ReadingList readings(values);
  recorded.summary =
      Analyze(readings, settings,
              [&recorder, &recorded](const Reading& reading, const ValueOutcome& outcome) {
                recorder.Observe(reading, outcome);
                recorded.segmentOf.push_back(outcome.segment);
              });
  Source source;
  source.name = name;
  recorded.figure = recorder.Finish(source, settings, recorded.summary);
  recorded.finalSeries = FinalSeries(values, segmentMs);
  return recorded;
}

Recorded Record(const std::filesystem::path& path, std::uint64_t segmentMs = 0) {
  const kep::readers::ReadResult read =
      kep::readers::ReadIntervals(ReadText(path), kep::readers::ReadOptions{});
  EXPECT_FALSE(read.error) << path;
  return RecordReadings(read.readings, path.string(), segmentMs);
}

// The kept values, in order, are exactly the engine's final series, and the removed ones number
// what the analysis counted: no value is marked wrongly or lost.
void ExpectMarksMatchTheEngine(const Recorded& recorded) {
  std::vector<unsigned> kept;
  std::size_t removed = 0;
  std::size_t rejected = 0;
  for (const kep::plot::TachogramPoint& beat : recorded.figure.beats) {
    switch (beat.status) {
      case kep::plot::BeatStatus::kKept:
        kept.push_back(static_cast<unsigned>(beat.valueMs));
        break;
      case kep::plot::BeatStatus::kRemoved:
        ++removed;
        break;
      case kep::plot::BeatStatus::kRejected:
        ++rejected;
        break;
    }
  }
  EXPECT_EQ(kept, recorded.finalSeries);
  std::size_t removedInSegments = 0;
  for (const Segment& segment : recorded.summary.segments) {
    removedInSegments += segment.removed;
  }
  EXPECT_EQ(removed,
            recorded.summary.segments.empty() ? recorded.summary.removed : removedInSegments);
  EXPECT_EQ(rejected, recorded.summary.rejected);
  EXPECT_EQ(recorded.figure.beats.size(), recorded.summary.read);
}

TEST(FigureRecorder, HandMadeRecordingMarksTheKnownValues) {
  const Recorded recorded = Record(std::filesystem::path(KEP_CLI_FIXTURES_DIR) / "plot_marks.txt");
  ExpectMarksMatchTheEngine(recorded);
  const auto& beats = recorded.figure.beats;
  ASSERT_EQ(beats.size(), 240u);
  using kep::plot::BeatStatus;
  for (const std::size_t position : {10u, 180u, 200u}) {
    EXPECT_EQ(beats[position - 1].status, BeatStatus::kRemoved) << position;
  }
  for (const std::size_t position : {60u, 90u, 120u, 150u}) {
    EXPECT_EQ(beats[position - 1].status, BeatStatus::kRejected) << position;
  }
  // Times run on through rejected values: each value ends where the next begins.
  EXPECT_NEAR(beats[60].timeS - beats[59].timeS, beats[60].valueMs / 1000.0, 1e-9);
  EXPECT_NEAR(beats[59].timeS - beats[58].timeS, 2.0, 1e-9);
  EXPECT_DOUBLE_EQ(recorded.figure.durationS, beats.back().timeS);
  // The Poincaré plot takes every accepted interval, removed ones included.
  EXPECT_EQ(recorded.figure.poincare.intervalsMs.size(), 236u);
  EXPECT_NE(recorded.figure.title.find("plot_marks.txt"), std::string::npos);
}

TEST(FigureRecorder, RealRecordingsMarkWhatTheEngineRemoved) {
  std::size_t recordings = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KEP_RR_RECORDINGS_DIR)) {
    if (entry.path().extension() == ".txt") {
      for (const std::uint64_t segmentMs : {0u, 300000u}) {
        SCOPED_TRACE(entry.path().string() + ", segments of " + std::to_string(segmentMs) + " ms");
        ExpectMarksMatchTheEngine(Record(entry.path(), segmentMs));
      }
      ++recordings;
    }
  }
  EXPECT_GE(recordings, 5u);
}

TEST(FigureRecorder, WithSegmentsEachSegmentStartsItsOwnSeriesAndScoreStep) {
  // One-minute segments of the hand-made recording: the 1300 ms value 10 is removed by the
  // first segment's pass; the later segments are fresh measurements.
  const Recorded recorded =
      Record(std::filesystem::path(KEP_CLI_FIXTURES_DIR) / "plot_marks.txt", 60000);
  ExpectMarksMatchTheEngine(recorded);
  EXPECT_EQ(recorded.figure.beats[9].status, kep::plot::BeatStatus::kRemoved);
  const std::vector<kep::plot::ScoreStep>& steps = recorded.figure.scores;
  ASSERT_EQ(steps.size(), recorded.summary.segments.size());
  ASSERT_GE(steps.size(), 3u);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Segment& segment = recorded.summary.segments[i];
    EXPECT_DOUBLE_EQ(steps[i].startS, static_cast<double>(segment.startMs) / 1000.0);
    EXPECT_DOUBLE_EQ(steps[i].endS, static_cast<double>(segment.endMs) / 1000.0);
    ASSERT_EQ(steps[i].score.has_value(), segment.stress.hasScore);
    if (steps[i].score) {
      EXPECT_EQ(*steps[i].score, segment.stress.score);
    }
  }
  EXPECT_NE(recorded.figure.subtitle.find("segments of 1 min"), std::string::npos);
  EXPECT_EQ(recorded.figure.scoreCaption, "of each 1 min segment");
}

// Values whose time is easily got wrong: a decimal one (rounded to 813 ms), a rejected one (takes
// its time), a negative one (takes none), one far beyond any clock and one beyond 64 bits (the
// time saturates). The figure's times are the analysis's: the ends of the values and, with
// segments, a start in the segment the analysis assigned.
TEST(FigureRecorder, TimesAreThoseOfTheAnalysis) {
  const kep::readers::ReadResult read = kep::readers::ReadIntervals(
      "800\n812.6\n2000\n-800\n5000000000000000000\n790\n805\n99999999999999999999\n810\n",
      kep::readers::ReadOptions{});
  ASSERT_FALSE(read.error);
  constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();
  const std::vector<std::uint64_t> endsMs = {800,
                                             1613,
                                             3613,
                                             3613,
                                             5000000000000003613,
                                             5000000000000004403,
                                             5000000000000005208,
                                             kSaturated,
                                             kSaturated};
  ASSERT_EQ(read.readings.size(), endsMs.size());
  for (const std::uint64_t segmentMs : {0u, 60000u}) {
    SCOPED_TRACE("segments of " + std::to_string(segmentMs) + " ms");
    const Recorded recorded = RecordReadings(read.readings, "times.txt", segmentMs);
    const std::vector<kep::plot::TachogramPoint>& beats = recorded.figure.beats;
    ASSERT_EQ(beats.size(), endsMs.size());
    std::uint64_t startMs = 0;
    for (std::size_t i = 0; i < endsMs.size(); ++i) {
      EXPECT_EQ(beats[i].timeS, static_cast<double>(endsMs[i]) / 1000.0) << "value " << i;
      if (segmentMs > 0) {
        EXPECT_EQ(recorded.segmentOf[i], startMs / segmentMs) << "value " << i;
      }
      startMs = endsMs[i];
    }
    EXPECT_EQ(recorded.summary.durationMs, kSaturated);
    EXPECT_EQ(recorded.figure.durationS, static_cast<double>(kSaturated) / 1000.0);
  }
}

// Normal beats with a V beat after every 20th: with normal selection the figure's times, those of
// its tachogram and those its spectrum is formed at, are the recording's, as the analysis has them.
TEST(FigureRecorder, TimesRunOnThroughIntervalsTheReaderLeftOut) {
  constexpr int kNormal = 1;
  constexpr int kVentricular = 5;
  kep_readers_test::Annotations file;
  file.Beat(kNormal, 0);
  std::vector<std::uint64_t> endsMs;  // of the kept intervals, from the first beat
  std::uint64_t timeMs = 0;
  for (int i = 0; i < 200; ++i) {
    if (i % 20 == 19) {
      file.Beat(kVentricular, 500).Beat(kNormal, 1000);
      timeMs += 1500;
    }
    const int interval = 770 + (i * 37) % 80;
    file.Beat(kNormal, interval);
    timeMs += static_cast<std::uint64_t>(interval);
    endsMs.push_back(timeMs);
  }
  const std::string bytes = file.Bytes();
  kep::readers::MemorySource memory(bytes);
  kep::readers::WfdbReadings wfdb(memory, *kep::readers::ParseFrequency("1000").frequency,
                                  kep::readers::BeatSelection::kNormal);
  std::vector<kep::readers::Reading> values;
  for (kep::readers::Reading reading; wfdb.Next(reading);) {
    values.push_back(reading);
  }
  ASSERT_FALSE(wfdb.Error());
  const Recorded recorded = RecordReadings(values, "rec.atr", 0);
  const std::vector<kep::plot::TachogramPoint>& beats = recorded.figure.beats;
  ASSERT_EQ(beats.size(), endsMs.size());
  for (std::size_t i = 0; i < endsMs.size(); ++i) {
    EXPECT_EQ(beats[i].timeS, static_cast<double>(endsMs[i]) / 1000.0) << "value " << i;
  }
  EXPECT_EQ(recorded.figure.durationS, static_cast<double>(endsMs.back()) / 1000.0);
  const kep::hrv::Measures& hrv = recorded.summary.hrv;
  ASSERT_TRUE(hrv.lfMs2);
  const std::vector<kep::plot::Band>& bands = recorded.figure.spectrum.bands;
  ASSERT_EQ(bands.size(), 3u);
  EXPECT_EQ(bands[0].power, hrv.vlfMs2);
  EXPECT_EQ(bands[1].power, hrv.lfMs2);
  EXPECT_EQ(bands[2].power, hrv.hfMs2);
}

}  // namespace
}  // namespace kep::cli
