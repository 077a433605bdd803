/*
 * Checks the correction of interval readings, on made-up rhythms and on recordings of the test
 * data. A list of values becomes readings, these go into CorrectReadings, and the result is
 * compared with what was read: texts, places, origins and total time. Later tests take that result
 * as the reference for the other ways to the same correction, namely Analyze and Slide with
 * `correct` set and the compact CorrectedSeries. Indexes count from 0 and lines from 1, and an
 * interval split in two moves the later indexes up by one. Each pass over the values gets a new
 * source.
 */
#include "analysis/correction.h"

#include "analysis/recording.h"
#include "analysis/sliding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kep::analysis {
namespace {

using readers::Reading;

// Resting rhythm, one reading a line, with `leftOutMs` of time the reader left out before some.
std::vector<Reading> Readings(const std::vector<std::int64_t>& values,
                              const std::vector<std::pair<std::size_t, std::uint64_t>>& leftOut) {
  std::vector<Reading> readings;
  for (std::size_t i = 0; i < values.size(); ++i) {
    Reading reading;
    reading.at = readers::Location::Line(i + 1);
    readers::SetMilliseconds(reading, std::to_string(values[i]));
    readings.push_back(reading);
  }
  for (const auto& [at, ms] : leftOut) {
    readings[at].leftOutMs = ms;
  }
  return readings;
}

// Values stay between 795 and 805 in a fixed pattern: index 0 gives 795, index 1 gives 802, and
// index 2 gives 795 + 14 % 11 = 798. The spread is small, so a value planted by a test, such as
// 1601, stands out.
std::vector<std::int64_t> Rhythm(std::size_t count) {
  std::vector<std::int64_t> values;
  for (std::size_t i = 0; i < count; ++i) {
    values.push_back(795 + static_cast<std::int64_t>((i * 7) % 11));
  }
  return values;
}

// The total that a correction must keep: interval texts plus left-out time. std::stoll throws on a
// text beyond 64 bits and the cast would wrap a negative one, so this is for plain positive texts.
std::uint64_t TimeOf(const std::vector<Reading>& readings) {
  std::uint64_t ms = 0;
  for (const Reading& reading : readings) {
    ms += static_cast<std::uint64_t>(std::stoll(reading.ms)) + reading.leftOutMs;
  }
  return ms;
}

TEST(CorrectReadings, MendsTheValuesAndPassesTheOthersOnAsRead) {
  std::vector<std::int64_t> values = Rhythm(120);
  // About twice the 800 that the rhythm has here, as if one beat had gone undetected. The
  // correction splits it into 801 + 800 = 1601, so 120 values become 121.
  values[40] = 1601;
  readers::ReadingList source(Readings(values, {}));
  const CorrectedReadings corrected = CorrectReadings(source);
  ASSERT_FALSE(corrected.error);
  ASSERT_EQ(corrected.read.size(), values.size());
  ASSERT_EQ(corrected.readings.size(), values.size() + 1);
  EXPECT_EQ(corrected.counts[static_cast<std::size_t>(artefacts::Kind::kMissed)].corrected, 1u);
  EXPECT_EQ(corrected.readings[40].ms, "801");
  EXPECT_EQ(corrected.readings[41].ms, "800");
  EXPECT_EQ(corrected.readings[40].rri, 801u);
  // Both halves carry the place of the value read; the others are the readings as read.
  EXPECT_EQ(corrected.readings[41].at.line, 41u);
  EXPECT_EQ(corrected.readings[42].ms, corrected.read[41].ms);
  EXPECT_EQ(corrected.readings[42].at.line, 42u);
  EXPECT_TRUE(Mended(corrected, 40));
  EXPECT_FALSE(Mended(corrected, 42));
  // The second half reports the value it was cut from, 1601, and not its own 800.
  EXPECT_EQ(ArtefactColumns(corrected, 41), "missed,1601");
  EXPECT_EQ(ArtefactColumns(corrected, 42), "normal," + corrected.read[41].ms);
  EXPECT_EQ(TimeOf(corrected.readings), TimeOf(corrected.read));
}

// Two values on either side of time the reader left out are no neighbours: no correction joins
// them (400 + 400 would otherwise be merged as one interval cut by an extra detection), and the
// left-out time stays before the stretch after it.
TEST(CorrectReadings, JoinsNoValuesAcrossTimeLeftOut) {
  std::vector<std::int64_t> values = Rhythm(200);
  values[99] = 400;
  values[100] = 400;
  readers::ReadingList source(Readings(values, {{100, 5000}}));
  const CorrectedReadings corrected = CorrectReadings(source);
  ASSERT_FALSE(corrected.error);
  for (std::size_t k = 0; k < corrected.origins.size(); ++k) {
    const artefacts::Origin& origin = corrected.origins[k];
    // An origin covers the values from `first` up to but not including first + count. With first
    // 99 and count 2 the end is 101 > 100, which fails; with count 1 the end is 100, which passes.
    EXPECT_FALSE(origin.first <= 99 && origin.first + origin.count > 100) << "interval " << k;
  }
  EXPECT_EQ(TimeOf(corrected.readings), TimeOf(corrected.read));
  // The 5000 ms must sit on exactly one interval, the one that starts with value 100. On a second
  // one the gap would count twice in the total.
  std::size_t carrying = 0;
  for (std::size_t k = 0; k < corrected.readings.size(); ++k) {
    if (corrected.readings[k].leftOutMs > 0) {
      ++carrying;
      EXPECT_EQ(corrected.origins[k].first, 100u);
      EXPECT_EQ(corrected.readings[k].leftOutMs, 5000u);
    }
  }
  EXPECT_EQ(carrying, 1u);
}

// Every recording of the test data, in every format, opened as the front ends open it: the
// corrected readings take exactly the time the readings read took.
TEST(CorrectReadings, KeepsTheTimeOfEveryRecording) {
  const std::string data = KEP_TEST_DATA_DIR;
  for (const char* path :
       {"rr/nsr2db_nsr001.txt", "rr/mitdb_100.txt", "rr/polar_s810_exercise_ectopic_40min.txt",
        "rr/polar_s810_seated_rest_6min.txt", "rr/supine_rest_15min.txt",
        "polar_hrm/exercise_rri.hrm", "polar_hrm/noisy_rri.hrm", "wfdb/100.atr", "mitdb/106.atr",
        "mitdb/201.atr"}) {
    SCOPED_TRACE(path);
    for (const readers::BeatSelection beats :
         {readers::BeatSelection::kAll, readers::BeatSelection::kNormal}) {
      OpenOptions options;
      // The beat selection is varied for annotation files alone; files of the other formats are
      // read with kAll in both rounds.
      options.beats = std::string(path).find(".atr") != std::string::npos
                          ? beats
                          : readers::BeatSelection::kAll;
      Opened opened = OpenRecording(data + "/" + path, path, options);
      ASSERT_TRUE(opened.recording) << "cannot open";
      const CorrectedReadings corrected = CorrectReadings(opened.recording->Readings());
      ASSERT_FALSE(corrected.error);
      // Keeps the comparison of times from passing on an empty or nearly empty recording.
      ASSERT_GT(corrected.read.size(), 100u);
      EXPECT_EQ(TimeOf(corrected.readings), TimeOf(corrected.read));
      // There is one finding for each value read, however many intervals the correction forms from
      // them.
      EXPECT_EQ(corrected.findings.size(), corrected.read.size());
    }
  }
}

// With Settings::correct the analysis corrects the values itself: the same result as the
// corrected series analysed as read, the artefacts attached, and each value observed with its
// place in the correction; the sliding rows likewise.
TEST(CorrectedAnalysis, AnalysesTheCorrectedSeriesAndAttachesWhatWasFound) {
  std::vector<std::int64_t> values = Rhythm(300);
  // 1601 is one interval of double length. 550 and 1050 are a short and a long one side by side
  // that add up to 1600, the time of two ordinary intervals.
  values[40] = 1601;
  values[200] = 550;
  values[201] = 1050;
  readers::ReadingList forCorrection(Readings(values, {}));
  const CorrectedReadings corrected = CorrectReadings(forCorrection);
  Settings settings;
  settings.segmentMs = 60000;
  readers::ReadingList asRead(corrected.readings);
  // The reference run gets values corrected beforehand and leaves `correct` untouched. It has to
  // come before the switch below, because both runs use the same `settings`.
  const Summary expected = Analyze(asRead, settings);

  settings.correct = true;
  readers::ReadingList source(Readings(values, {}));
  std::vector<std::string> observed;
  const Summary summary = Analyze(source, settings, [&](const Reading&, const ValueOutcome& v) {
    // A fatal assertion in a lambda leaves this call and not the whole test; here it keeps the
    // next line from using a null pointer.
    ASSERT_NE(v.correction, nullptr);
    // `number` is the index in the corrected series, the same count as `k` in the loop that builds
    // `columns`.
    observed.push_back(ArtefactColumns(*v.correction, v.number));
  });
  EXPECT_EQ(summary.accepted, expected.accepted);
  EXPECT_EQ(summary.rejected, expected.rejected);
  EXPECT_EQ(summary.stress.score, expected.stress.score);
  EXPECT_EQ(summary.hrv.rmssdMs, expected.hrv.rmssdMs);
  ASSERT_EQ(summary.segments.size(), expected.segments.size());
  ASSERT_TRUE(summary.artefacts);
  EXPECT_EQ(summary.artefacts->valuesRead, values.size());
  for (std::size_t kind = 0; kind < artefacts::kKindCount; ++kind) {
    EXPECT_EQ(summary.artefacts->counts[kind].found, corrected.counts[kind].found);
    EXPECT_EQ(summary.artefacts->counts[kind].corrected, corrected.counts[kind].corrected);
  }
  std::vector<std::string> columns;
  for (std::size_t k = 0; k < corrected.readings.size(); ++k) {
    columns.push_back(ArtefactColumns(corrected, k));
  }
  // Comparing whole vectors also checks that the observer ran once for each corrected interval, in
  // order.
  EXPECT_EQ(observed, columns);

  SlidingSettings sliding;
  sliding.monitor.windowMs = 60000;
  sliding.correct = true;
  readers::ReadingList slid(Readings(values, {}));
  std::vector<std::string> rows;
  // `read` counts the values taken from the source, 300 here, and not the rows formed after the
  // split.
  EXPECT_EQ(Slide(slid, sliding,
                  [&](const SlidingRow& row) {
                    ASSERT_NE(row.correction, nullptr);
                    rows.push_back(ArtefactColumns(*row.correction, row.number));
                  })
                .read,
            values.size());
  EXPECT_EQ(rows, columns);
}

}  // namespace
}  // namespace kep::analysis

namespace kep::analysis {
namespace {

// Compares the text `ms` as well as the value `rri`, so another spelling of the same number does
// not pass as the same reading.
bool SameReading(const Reading& a, const Reading& b) {
  return a.at.kind == b.at.kind && a.at.line == b.at.line && a.at.annotation == b.at.annotation &&
         a.at.timeMs == b.at.timeMs && a.ms == b.ms && a.rri == b.rri && a.leftOutMs == b.leftOutMs;
}

struct CompactCase {
  std::string name;
  std::vector<Reading> readings;
};

// The compact series forms every reading again exactly as read: lines and annotations, places
// of any shape, texts that are not a 64-bit value's digits, and time left out.
TEST(CorrectedSeries, FormsEveryReadingAgainAsRead) {
  std::vector<std::int64_t> values = Rhythm(150);
  values[40] = 1601;
  std::vector<Reading> lines = Readings(values, {{90, 2500}});
  // Two of the texts are above INT64_MAX: the twenty nines, and 9223372036854775808, which exceeds
  // it by exactly one. The indexes avoid 40, the value to be mended, and 90, which carries
  // left-out time.
  for (const auto& [at, text] : std::vector<std::pair<std::size_t, std::string>>{
           {10, "99999999999999999999"}, {20, "-4"}, {30, "0"}, {60, "9223372036854775808"}}) {
    readers::SetMilliseconds(lines[at], text);
  }
  std::vector<Reading> annotations = lines;
  for (std::size_t i = 0; i < annotations.size(); ++i) {
    // Annotation numbers start at 3 and times grow by an even 800 ms, whatever the values are:
    // index 2 gets annotation 5 at 1600 ms.
    annotations[i].at = {readers::Location::Kind::kAnnotation, 0, i + 3,
                         static_cast<std::int64_t>(800 * i)};
  }
  std::vector<Reading> mixed = lines;
  mixed[70].at = annotations[70].at;  // a place of another shape from here on
  // This place keeps its line number, 72, and has an annotation number besides, so a line count
  // alone cannot give it back.
  mixed[71].at.annotation = 5;
  std::vector<Reading> oddFirst = lines;
  oddFirst[0].at.timeMs = 12;
  const std::vector<CompactCase> cases = {{"lines", lines},
                                          {"annotations", annotations},
                                          {"mixed places", mixed},
                                          {"an odd place first", oddFirst}};
  for (const CompactCase& c : cases) {
    SCOPED_TRACE(c.name);
    readers::ReadingList source(c.readings);
    const CorrectedSeries series(source);
    ASSERT_EQ(series.ReadCount(), c.readings.size());
    for (std::size_t i = 0; i < c.readings.size(); ++i) {
      EXPECT_TRUE(SameReading(series.Read(i), c.readings[i])) << "reading " << i;
      EXPECT_EQ(series.ReadText(i), c.readings[i].ms) << "reading " << i;
    }
    readers::ReadingList again(c.readings);
    const CorrectedReadings corrected = CorrectReadings(again);
    ASSERT_EQ(series.Size(), corrected.readings.size());
    EXPECT_TRUE(Mended(series, 40));
    // Forms the corrected readings one by one from the compact series. `k` counts them, so the
    // check after the loop shows that the source did not end early.
    CorrectedSource formed(series);
    std::size_t k = 0;
    for (Reading reading; formed.Next(reading); ++k) {
      EXPECT_TRUE(SameReading(reading, corrected.readings[k])) << "corrected reading " << k;
      EXPECT_EQ(ArtefactColumns(series, k), ArtefactColumns(corrected, k));
    }
    EXPECT_EQ(k, series.Size());
  }
}

}  // namespace
}  // namespace kep::analysis
