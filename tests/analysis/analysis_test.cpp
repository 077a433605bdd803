#include "analysis/analysis.h"
#include "readers/byte_source.h"
#include "readers/input_reader.h"
#include "readers/wfdb_reader.h"
#include "tests/readers/annotation_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "engine/stress_analyzer.h"

namespace kep::analysis {
namespace {

ReadingList ReadingsOf(const std::vector<std::string>& values) {
  const kep::readers::ReadResult result = kep::readers::ReadIntervals(
      [&values] {
        std::string content;
        for (const std::string& value : values) {
          content += value + "\n";
        }
        return content;
      }(),
      {});
  EXPECT_FALSE(result.error);
  return ReadingList(result.readings);
}

std::vector<std::string> Repeated(const std::string& value, std::size_t count) {
  return std::vector<std::string>(count, value);
}

// Everything the engine holds after the values, fed directly.
struct EngineState {
  std::vector<unsigned> series;
  int total;
  double rmssd, score, rawScore;
  int index;
};

EngineState FeedEngine(const std::vector<unsigned>& values, const Settings& settings) {
  CKEPStressAnalyzer analyzer;
  analyzer.Initialize(settings.windowMs);
  for (unsigned value : values) {
    (void)analyzer.AddRRI(value);
  }
  const double score = analyzer.CalcStressScore(settings.age, settings.dbSelector);
  return {analyzer.m_rris, analyzer.GetSumOfRRIs(), analyzer.CalcRMSSD(),
          score,           analyzer.m_rawScore,     analyzer.GetStressIndex()};
}

// Window 0 filters after every value: ten 800s keep an 1550 at the eleventh place out, but not
// at the tenth. Implausible values, including one that is 350 modulo 2^32, change nothing.
class AnalyzeTest : public ::testing::Test {
 protected:
  const std::vector<std::string> m_values = [] {
    std::vector<std::string> values = Repeated("800", 9);
    values.insert(values.end(), {"1550", "4294967646", "-812", "349", "800", "1550", "790"});
    return values;
  }();
  const std::vector<unsigned> m_plausible = [] {
    std::vector<unsigned> values(9, 800);
    values.insert(values.end(), {1550, 800, 1550, 790});
    return values;
  }();
  const Settings m_settings{52, 1, 0};
};

TEST_F(AnalyzeTest, FiguresEqualThoseOfFeedingTheEngineDirectly) {
  ReadingList readings = ReadingsOf(m_values);
  const Summary summary = Analyze(readings, m_settings);
  const EngineState engine = FeedEngine(m_plausible, m_settings);
  EXPECT_EQ(summary.read, m_values.size());
  EXPECT_EQ(summary.rejected, 3u);
  EXPECT_EQ(summary.accepted, m_plausible.size());
  EXPECT_EQ(summary.removed, m_plausible.size() - engine.series.size());
  EXPECT_EQ(summary.stress.storedCount, engine.series.size());
  EXPECT_EQ(summary.stress.storedTotalMs, static_cast<std::uint64_t>(engine.total));
  EXPECT_EQ(summary.stress.rmssd, engine.rmssd);
  EXPECT_EQ(summary.stress.score, engine.score);
  EXPECT_EQ(summary.stress.rawScore, engine.rawScore);
  EXPECT_EQ(summary.stress.index, engine.index);
  EXPECT_TRUE(summary.stress.hasScore);
  EXPECT_EQ(summary.dbName, "HEARTMATH DB");
}

TEST_F(AnalyzeTest, ObserverSeesEveryValueWithTheStateAfterIt) {
  std::vector<ValueOutcome> beats;
  ReadingList readings = ReadingsOf(m_values);
  const Summary summary =
      Analyze(readings, m_settings,
              [&beats](const Reading&, const ValueOutcome& outcome) { beats.push_back(outcome); });
  ASSERT_EQ(beats.size(), m_values.size());
  EXPECT_FALSE(beats[1].after.hasScore);
  EXPECT_TRUE(beats[2].after.hasScore);
  EXPECT_EQ(beats[9].removed, 0u);  // 1550 after nine 800s stays
  EXPECT_EQ(beats[9].after.storedCount, 10u);
  for (std::size_t i = 10; i < 13; ++i) {
    EXPECT_FALSE(beats[i].accepted) << m_values[i];
    EXPECT_EQ(beats[i].after.storedCount, 10u) << m_values[i];
  }
  EXPECT_EQ(beats[13].removed, 1u);  // the next 800 takes the earlier 1550 out
  EXPECT_EQ(beats[14].removed, 1u);  // 1550 after ten 800s goes at once
  EXPECT_EQ(beats[14].after.storedCount, 10u);
  std::size_t removed = 0;
  for (const ValueOutcome& outcome : beats) {
    removed += outcome.removed;
  }
  EXPECT_EQ(removed, summary.removed);
  EXPECT_EQ(beats.back().after.score, summary.stress.score);
  EXPECT_EQ(beats.back().after.storedTotalMs, summary.stress.storedTotalMs);
}

TEST(Analyze, CountsEveryIntervalOnePassRemoves) {
  // The first pass runs at the 22nd value and takes both early 1500s: two removed by one beat.
  std::vector<std::string> values{"1500", "1500"};
  const std::vector<std::string> flat = Repeated("800", 20);
  values.insert(values.end(), flat.begin(), flat.end());
  std::vector<ValueOutcome> beats;
  ReadingList readings = ReadingsOf(values);
  const Summary summary =
      Analyze(readings, Settings{35, 0, 19000},
              [&beats](const Reading&, const ValueOutcome& outcome) { beats.push_back(outcome); });
  EXPECT_EQ(beats.back().removed, 2u);
  EXPECT_EQ(summary.removed, 2u);
  EXPECT_EQ(summary.stress.storedCount, 20u);
}

// What a trace and a figure need is formed only when asked for, and then once, here.
TEST(Analyze, NamesTheRemovedValuesAndKeepsTheAcceptedSeriesWhenAsked) {
  std::vector<std::string> values{"1500", "1500"};
  const std::vector<std::string> flat = Repeated("800", 20);
  values.insert(values.end(), flat.begin(), flat.end());
  values.insert(values.begin(), "200");  // rejected: still numbered
  const auto removedBy = [&values](const Settings& settings, Summary& summary) {
    std::vector<std::vector<std::size_t>> named;
    ReadingList readings = ReadingsOf(values);
    summary = Analyze(readings, settings, [&named](const Reading&, const ValueOutcome& outcome) {
      named.push_back(outcome.removedValues);
    });
    return named;
  };
  Settings asked{35, 0, 19000};
  asked.nameRemovals = true;
  asked.keepAccepted = true;
  asked.hrv = false;
  Summary summary;
  const auto named = removedBy(asked, summary);
  EXPECT_EQ(named.back(), (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(summary.acceptedSeries.Size(), summary.accepted);
  const kep::hrv::Analysis direct = kep::hrv::Analyze(summary.acceptedSeries);
  EXPECT_EQ(summary.hrv.meanRrMs, direct.measures.meanRrMs);
  EXPECT_EQ(summary.spectrum.has_value(), direct.spectrum.has_value());

  Summary plain;
  for (const auto& removed : removedBy(Settings{35, 0, 19000}, plain)) {
    EXPECT_TRUE(removed.empty());
  }
  EXPECT_EQ(plain.acceptedSeries.Size(), 0u);
  EXPECT_EQ(plain.removed, summary.removed);
}

TEST(Analyze, EmptyInputHasNoScore) {
  ReadingList none({});
  const Summary summary = Analyze(none, Settings{});
  EXPECT_EQ(summary.read, 0u);
  EXPECT_FALSE(summary.stress.hasScore);
  EXPECT_EQ(summary.stress.index, CKEPStressAnalyzer::kNoValidScore);
  EXPECT_EQ(summary.dbName, "KEP DB");
}

void ExpectSameMeasures(const kep::hrv::Measures& got, const kep::hrv::Measures& want) {
  const auto gotNamed = kep::hrv::NamedMeasures(got);
  const auto wantNamed = kep::hrv::NamedMeasures(want);
  for (std::size_t i = 0; i < gotNamed.size(); ++i) {
    EXPECT_EQ(gotNamed[i].value, wantNamed[i].value) << gotNamed[i].name;
  }
}

// 400 intervals with a rejected 5000 ms at the 250th place, a negative value and one beyond 32
// bits: values, and the accepted intervals at the times they ended, in (endMs) order.
struct GappedRecording {
  std::vector<std::string> values;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> accepted;
};

GappedRecording Gapped() {
  GappedRecording recording;
  std::uint64_t elapsedMs = 0;
  for (std::uint32_t i = 0; i < 400; ++i) {
    const std::uint32_t interval = 760 + (i * 37) % 90;
    if (i == 250) {
      recording.values.insert(recording.values.end(), {"5000", "-800", "99999999999"});
      elapsedMs += 5000 + 99999999999;
    }
    recording.values.push_back(std::to_string(interval));
    elapsedMs += interval;
    recording.accepted.emplace_back(interval, elapsedMs);
  }
  return recording;
}

// The measures are those of the accepted intervals, each at the time that every value up to it
// took: rejected values move the later intervals (a negative one takes no time).
TEST(Analyze, HrvTakesAcceptedIntervalsAtTheTimeEveryValueTook) {
  const GappedRecording recording = Gapped();
  kep::hrv::IntervalSeries expected;
  for (const auto& [interval, endMs] : recording.accepted) {
    expected.Append(interval, endMs);
  }
  ReadingList readings = ReadingsOf(recording.values);
  const Summary summary = Analyze(readings, Settings{});
  const kep::hrv::Measures direct = kep::hrv::Analyze(expected).measures;
  ASSERT_TRUE(direct.vlfMs2 && direct.hfPeakHz);
  ExpectSameMeasures(summary.hrv, direct);
  const auto gapless =
      kep::hrv::Analyze(kep::hrv::IntervalSeries::FromIntervals(expected.IntervalsMs())).measures;
  EXPECT_NE(summary.hrv.hfMs2, gapless.hfMs2);
}

// Each segment's measures are those of its own accepted intervals.
TEST(Analyze, HrvOfEverySegment) {
  const GappedRecording recording = Gapped();
  constexpr std::uint64_t kSegmentMs = 150'000;
  std::vector<kep::hrv::IntervalSeries> expected;
  std::uint64_t previousStart = 0;
  for (const auto& [interval, endMs] : recording.accepted) {
    const std::uint64_t segment = (endMs - interval) / kSegmentMs;
    if (expected.empty() || segment != previousStart / kSegmentMs) {
      expected.emplace_back();
    }
    expected.back().Append(interval, endMs);
    previousStart = endMs - interval;
  }
  ReadingList readings = ReadingsOf(recording.values);
  Settings settings;
  settings.segmentMs = kSegmentMs;
  const Summary summary = Analyze(readings, settings);
  ASSERT_EQ(summary.segments.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectSameMeasures(summary.segments[i].hrv, kep::hrv::Analyze(expected[i]).measures);
  }
  EXPECT_TRUE(summary.segments[0].hrv.lfMs2);
}

TEST(Analyze, HrvNeedsThreeAcceptedIntervals) {
  ReadingList readings = ReadingsOf({"800", "2000", "810"});
  const Summary summary = Analyze(readings, Settings{});
  for (const kep::hrv::NamedMeasure& measure : kep::hrv::NamedMeasures(summary.hrv)) {
    EXPECT_FALSE(measure.value) << measure.name;
  }
}

// Readings made up on the fly, so that a long recording needs no memory in the test either.
class GeneratedReadings final : public ReadingSource {
 public:
  GeneratedReadings(std::size_t count, std::function<std::string(std::size_t)> value)
      : m_count(count), m_value(std::move(value)) {}
  bool Next(Reading& reading) override {
    if (m_next == m_count) {
      return false;
    }
    reading.at = kep::readers::Location::Line(m_next + 1);
    kep::readers::SetMilliseconds(reading, m_value(m_next++));
    return true;
  }
  [[nodiscard]] const std::optional<kep::readers::ReadError>& Error() const override {
    return m_error;
  }

 private:
  std::size_t m_count;
  std::function<std::string(std::size_t)> m_value;
  std::size_t m_next = 0;
  std::optional<kep::readers::ReadError> m_error;
};

// A resting series with an ectopic beat now and then, an implausible value that still took its
// time, a negative one that took none, and a 200 s gap that leaves three segments empty.
std::string RestingValue(std::size_t i) {
  if (i == 150) {
    return "200000";
  }
  if (i == 151) {
    return "-812";
  }
  if (i % 37 == 36) {
    return "1400";
  }
  return std::to_string(780 + (i * 7919) % 61);
}

TEST(Analyze, SegmentsAreFreshAnalyzersOverTheValuesThatStartInThem) {
  constexpr std::size_t kCount = 400;
  const Settings settings{35, 0, 30000, 60000};
  // The expected cut, made independently: each value goes to the segment its start lies in.
  std::map<std::uint64_t, std::vector<unsigned>> plausibleBySegment;
  std::map<std::uint64_t, std::size_t> readBySegment;
  std::vector<std::uint64_t> segmentOf;
  std::uint64_t startMs = 0;
  for (std::size_t i = 0; i < kCount; ++i) {
    const long long value = std::stoll(RestingValue(i));
    const std::uint64_t segment = startMs / settings.segmentMs;
    segmentOf.push_back(segment);
    ++readBySegment[segment];
    if (value >= 350 && value <= 1550) {
      plausibleBySegment[segment].push_back(static_cast<unsigned>(value));
    }
    startMs += value > 0 ? static_cast<std::uint64_t>(value) : 0;
  }
  std::vector<ValueOutcome> beats;
  GeneratedReadings readings(kCount, RestingValue);
  const Summary summary =
      Analyze(readings, settings,
              [&beats](const Reading&, const ValueOutcome& outcome) { beats.push_back(outcome); });

  ASSERT_EQ(summary.segments.size(), readBySegment.size());
  EXPECT_GT(summary.segments.back().number + 1, summary.segments.size()) << "no empty segments";
  EXPECT_EQ(summary.durationMs, startMs);
  for (const Segment& segment : summary.segments) {
    SCOPED_TRACE("segment " + std::to_string(segment.number));
    const EngineState engine = FeedEngine(plausibleBySegment[segment.number], settings);
    EXPECT_EQ(segment.read, readBySegment[segment.number]);
    EXPECT_EQ(segment.accepted, plausibleBySegment[segment.number].size());
    EXPECT_EQ(segment.removed, segment.accepted - engine.series.size());
    EXPECT_EQ(segment.stress.storedCount, engine.series.size());
    EXPECT_EQ(segment.stress.storedTotalMs, static_cast<std::uint64_t>(engine.total));
    EXPECT_EQ(segment.stress.rmssd, engine.rmssd);
    EXPECT_EQ(segment.stress.score, engine.score);
    EXPECT_EQ(segment.startMs, segment.number * settings.segmentMs);
    EXPECT_EQ(segment.endMs, std::min(segment.startMs + settings.segmentMs, startMs));
  }
  ASSERT_EQ(beats.size(), kCount);
  for (std::size_t i = 0; i < kCount; ++i) {
    EXPECT_EQ(beats[i].segment, segmentOf[i]) << "value " << i;
  }
  EXPECT_EQ(beats.back().after.rmssd, summary.segments.back().stress.rmssd);
  // The whole file is still one analyzer over everything.
  std::vector<unsigned> plausible;
  for (const auto& [segment, values] : plausibleBySegment) {
    plausible.insert(plausible.end(), values.begin(), values.end());
  }
  EXPECT_EQ(summary.stress.score, FeedEngine(plausible, settings).score);
  EXPECT_EQ(summary.read, kCount);
}

TEST(Analyze, StoredTotalIsExactBeyondTheEnginesIntRange) {
  // 2.8 million beats total about 26 days; the ectopic 1400s are removed by the passes, early
  // ones together with the newest, so the exact total must follow every removal.
  constexpr std::size_t kCount = 2800000;
  CKEPStressAnalyzer engine;
  for (std::size_t i = 0; i < kCount; ++i) {
    (void)engine.AddRRI(static_cast<unsigned>(std::stoul(RestingValue(i + 152))));
  }
  const std::uint64_t exact =
      std::accumulate(engine.m_rris.begin(), engine.m_rris.end(), std::uint64_t{0});
  ASSERT_GT(exact, static_cast<std::uint64_t>(std::numeric_limits<int>::max()));
  ASSERT_LT(engine.m_rris.size(), kCount) << "the series must lose intervals on the way";

  GeneratedReadings readings(kCount, [](std::size_t i) { return RestingValue(i + 152); });
  const Summary summary = Analyze(readings, Settings{});
  EXPECT_EQ(summary.stress.storedCount, engine.m_rris.size());
  EXPECT_EQ(summary.stress.storedTotalMs, exact);
}

// Normal beats at 1000 Hz, each from 760 to 849 ms apart, and now and then an ectopic (V) beat
// 600 ms after a normal one, followed by the next normal beat after a compensatory pause: normal
// selection leaves out the two intervals around it. Every boundary of a segment of `segmentMs`
// falls inside such a pair, and more come in between. The kept intervals with the times they
// end, counted from the first beat as the recording's own clock has them.
struct EctopicRecord {
  kep_readers_test::Annotations file;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> kept;
  std::size_t leftOut = 0;
};

EctopicRecord Ectopic(std::uint64_t segmentMs) {
  constexpr int kNormal = 1;
  constexpr int kVentricular = 5;
  constexpr int kCouplingMs = 600;  // to the V beat; steps of an annotation are below 1024
  constexpr int kPauseMs = 1000;    // from the V beat to the next normal beat
  constexpr std::uint64_t kPairMs = kCouplingMs + kPauseMs;
  EctopicRecord record;
  record.file.Beat(kNormal, 0);
  std::uint64_t timeMs = 0;
  for (std::uint32_t i = 0; i < 480; ++i) {
    if ((timeMs + kPairMs) / segmentMs != timeMs / segmentMs || i % 45 == 20) {
      record.file.Beat(kVentricular, kCouplingMs).Beat(kNormal, kPauseMs);
      timeMs += kPairMs;
      record.leftOut += 2;
    }
    const std::uint32_t interval = 760 + (i * 37) % 90;
    record.file.Beat(kNormal, static_cast<int>(interval));
    timeMs += interval;
    record.kept.emplace_back(interval, timeMs);
  }
  return record;
}

// With normal selection, the time of the intervals left out still passes: each kept value lies in
// the segment its start in the recording falls in, and the HRV measures take it at the time it
// ended, as they would among all beats; the left-out intervals are fed to no analyzer.
TEST(Analyze, TimeLeftOutByTheReaderPassesForSegmentsAndSpectrum) {
  Settings settings;
  settings.segmentMs = 150000;
  const EctopicRecord record = Ectopic(settings.segmentMs);
  ASSERT_GT(record.kept.back().second, 2 * settings.segmentMs);
  const std::string bytes = record.file.Bytes();
  kep::readers::MemorySource memory(bytes);
  kep::readers::WfdbReadings readings(memory, *kep::readers::ParseFrequency("1000").frequency,
                                      kep::readers::BeatSelection::kNormal);
  std::vector<ValueOutcome> beats;
  const Summary summary =
      Analyze(readings, settings,
              [&beats](const Reading&, const ValueOutcome& outcome) { beats.push_back(outcome); });
  ASSERT_FALSE(readings.Error());
  EXPECT_EQ(readings.Decoder().LeftOut(), record.leftOut);
  ASSERT_EQ(beats.size(), record.kept.size());
  EXPECT_EQ(summary.read, record.kept.size());
  EXPECT_EQ(summary.accepted, record.kept.size());

  kep::hrv::IntervalSeries whole;
  std::map<std::uint64_t, kep::hrv::IntervalSeries> bySegment;
  for (std::size_t i = 0; i < beats.size(); ++i) {
    const auto [interval, endMs] = record.kept[i];
    EXPECT_EQ(beats[i].startMs, endMs - interval) << "value " << i;
    EXPECT_EQ(beats[i].endMs, endMs) << "value " << i;
    EXPECT_EQ(beats[i].segment, (endMs - interval) / settings.segmentMs) << "value " << i;
    whole.Append(interval, endMs);
    bySegment[(endMs - interval) / settings.segmentMs].Append(interval, endMs);
  }
  EXPECT_EQ(summary.durationMs, record.kept.back().second);
  ASSERT_TRUE(summary.hrv.vlfMs2);
  ExpectSameMeasures(summary.hrv, kep::hrv::Analyze(whole).measures);
  ASSERT_EQ(summary.segments.size(), bySegment.size());
  ASSERT_TRUE(summary.segments[1].hrv.hfMs2) << "a spectrum in a segment after a boundary";
  for (const Segment& segment : summary.segments) {
    SCOPED_TRACE("segment " + std::to_string(segment.number));
    ASSERT_EQ(bySegment.count(segment.number), 1u);
    EXPECT_EQ(segment.read, bySegment[segment.number].Size());
    ExpectSameMeasures(segment.hrv, kep::hrv::Analyze(bySegment[segment.number]).measures);
  }
}

TEST(DemonstrationReadings, AreTheSetTheEngineFeeds) {
  CKEPStressAnalyzer engine;
  (void)engine.AddDummyData(0);
  const std::vector<Reading> readings = DemonstrationReadings();
  ASSERT_EQ(readings.size(), engine.m_rris.size());
  for (std::size_t i = 0; i < readings.size(); ++i) {
    EXPECT_EQ(readings[i].at.line, i + 1);
    EXPECT_EQ(readings[i].rri, engine.m_rris[i]);
  }
}

}  // namespace
}  // namespace kep::analysis
