/*
 * Checks the wording and exact figures of the analysis output by building summaries by hand and
 * passing them to the writers, without running an analysis. Scored and Unscored give the two basic
 * outcomes, and WithHrv adds heart rate variability measures to the first. The text report is
 * searched for expected fragments, while the JSON report is parsed back and compared by value. The
 * trace writer is tested through a temporary file read back whole. Expected strings depend on the
 * fixtures' figures, so changing a fixture means changing the tests that use it.
 */
#include "analysis/report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tests/analysis/summaries.h"

namespace kep::analysis {
namespace {

Source SourceOf(const std::string& name, bool seconds, bool unitDetected,
                const readers::ColumnChoice& column = {}) {
  Source source;
  source.name = name;
  source.seconds = seconds;
  source.unitDetected = unitDetected;
  source.column = column;
  return source;
}

Source SourceOf(const std::string& name) {
  return SourceOf(name, false, false);
}

// The tests below rely on its figures: 40 read, 38 accepted and 37 stored, an RMSSD of 0.1 + 0.2,
// and a raw score just above 3.
Summary Scored() {
  return test::ScoredSummary();
}

// Two accepted intervals are one short of the three a score needs, so RMSSD, score and index stay
// unset while the counts are filled in.
Summary Unscored() {
  Summary summary;
  summary.read = 2;
  summary.accepted = 2;
  summary.stress.storedCount = 2;
  summary.stress.storedTotalMs = 1610;
  summary.dbName = "KEP DB";
  return summary;
}

// Measures as a recording of some minutes has them, with SD2 and the VLF power missing.
Summary WithHrv() {
  Summary summary = Scored();
  kep::hrv::Measures& m = summary.hrv;
  // 812.25 is exact in binary and lies halfway between two one-decimal values, so the text shows
  // 812.2, the even neighbour. SDSD 30.125 and heart rate 74.25 round the same way, to 30.12 and
  // 74.2.
  m.meanRrMs = 812.25;
  m.sdnnMs = 45.5;
  // The sum is 0.30000000000000004 as a double, which separates a writer that keeps full precision
  // from one that rounds to 0.3.
  m.rmssdMs = 0.1 + 0.2;
  m.sdsdMs = 30.125;
  m.pairs = 7;
  m.pnn50Pct = 12.5;
  m.pnn20Pct = 40.0;
  m.meanHrBpm = 74.25;
  m.sd1Ms = 21.3;
  m.triangularIndex = 9.75;
  m.baevskySi = 150.5;
  m.baevskySiSqrt = 12.25;
  m.lfMs2 = 600.0;
  m.hfMs2 = 300.0;
  // Agrees with the powers above: 600 of 600 + 300 is two thirds, or 66.7 at one decimal, and HF
  // has the remaining 33.3.
  m.lfNu = 200.0 / 3;
  m.hfNu = 100.0 / 3;
  m.lfHf = 2.0;
  m.lfPeakHz = 0.1;
  m.hfPeakHz = 0.25;
  return summary;
}

TEST(SegmentLengthText, NamesTheLargestWholeUnitOrTheExactSeconds) {
  // A larger unit is used only if it divides the length exactly: 5400000 ms is 1.5 hours, so it
  // reads 90 min, and 90000 ms is 1.5 minutes, so it reads 90 s. Lengths with a part of a second
  // stay in seconds without trailing zeros, even above an hour, as 3600.5 s shows.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {3600000, "1 h"},    {7200000, "2 h"}, {300000, "5 min"}, {5400000, "90 min"},
      {90000, "90 s"},     {1000, "1 s"},    {1500, "1.5 s"},   {90250, "90.25 s"},
      {61001, "61.001 s"}, {1, "0.001 s"},   {999, "0.999 s"},  {3600500, "3600.5 s"}};
  for (const auto& [ms, text] : cases) {
    EXPECT_EQ(SegmentLengthText(ms), text) << ms << " ms";
  }
}

TEST(TextReport, NamesAFractionalSegmentLengthExactly) {
  Settings settings;
  settings.segmentMs = 1500;
  const std::string text =
      TextReport(Source{"a.txt", false, false, {}, std::nullopt, std::nullopt}, settings, Scored());
  // The length appears in two places, a sentence about the segments and the end of a line, and
  // both must keep the fraction.
  EXPECT_NE(text.find("Segments of 1.5 s, each"), std::string::npos) << text;
  EXPECT_NE(text.find(", segments of 1.5 s\n"), std::string::npos) << text;
}

TEST(TextReport, HrvBlockNamesEveryMeasureAndNone) {
  const std::string text = TextReport(SourceOf("a.txt", false, false), Settings{}, WithHrv());
  // A missing measure prints as none in its own place, so a missing SD2 or VLF power does not
  // remove the rest of its line.
  for (const char* part :
       {"HRV:           mean RR 812.2 ms, SDNN 45.50 ms, RMSSD 0.30 ms, SDSD 30.12 ms, pairs 7\n",
        "               pNN50 12.50 %, pNN20 40.00 %, mean HR 74.2 bpm\n",
        "SD2 none ms, SD1/SD2 none, triangular index 9.75, Baevsky SI 150.5\n",
        "VLF none ms^2, LF 600.0 ms^2, HF 300.0 ms^2, LF/HF 2.000, LF 66.7 nu, HF 33.3 nu\n",
        "               LF peak 0.1000 Hz, HF peak 0.2500 Hz\n"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << " missing from\n" << text;
  }
  Summary shortRecording = WithHrv();
  // Only the LF power is cleared; HF and the peaks are still set. Its absence alone replaces the
  // whole spectrum part, unlike the missing VLF power above.
  shortRecording.hrv.lfMs2.reset();
  EXPECT_NE(
      TextReport(SourceOf(""), Settings{}, shortRecording).find("spectrum none (under 120 s)\n"),
      std::string::npos);
  EXPECT_NE(TextReport(SourceOf(""), Settings{}, Unscored())
                .find("HRV:           none (fewer than 3 accepted intervals)\n"),
            std::string::npos);
}

TEST(JsonReport, HrvHoldsEveryMeasureInOrderWithNulls) {
  // ordered_json keeps the keys as written; plain json would sort them and hide a wrong order.
  const auto json = nlohmann::ordered_json::parse(
      JsonReport(SourceOf("a.txt", false, false), Settings{}, WithHrv()));
  const auto& hrv = json["hrv"];
  std::vector<std::string> keys;
  for (const auto& item : hrv.items()) {
    keys.push_back(item.key());
  }
  const auto named = kep::hrv::NamedMeasures(kep::hrv::Measures{});
  // Must stop the test on a mismatch, because the loop below indexes both lists by the same i.
  ASSERT_EQ(keys.size(), named.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i], named[i].name);
  }
  EXPECT_EQ(hrv["rmssd_ms"].get<double>(), 0.1 + 0.2);  // full precision
  EXPECT_EQ(hrv["lf_nu"].get<double>(), 200.0 / 3);
  for (const char* key : {"sd2_ms", "sd1_sd2", "vlf_ms2"}) {
    EXPECT_TRUE(hrv[key].is_null()) << key;
  }
  // The hrv member is copied out here; binding a reference instead would leave it pointing into a
  // parsed temporary that is already gone.
  const auto none = nlohmann::json::parse(JsonReport(SourceOf(""), Settings{}, Unscored()))["hrv"];
  // Without the size check an empty object would pass the loop below with nothing tested.
  ASSERT_EQ(none.size(), named.size());
  for (const auto& item : none.items()) {
    EXPECT_TRUE(item.value().is_null()) << item.key();
  }
}

TEST(TextReport, SaysPlainlyWhenThereIsNoScore) {
  const std::string text = TextReport(SourceOf("a.txt", false, false), Settings{}, Unscored());
  EXPECT_NE(text.find("RMSSD:         none (fewer than 3 intervals stored)"), std::string::npos);
  EXPECT_NE(text.find("Stress score:  none (fewer than 3 intervals stored)"), std::string::npos);
  EXPECT_NE(text.find("Stress index:  none"), std::string::npos);
  // These two searches cover the whole text, so a source name or setting containing either string
  // would also fail them.
  EXPECT_EQ(text.find("9999"), std::string::npos) << text;
  EXPECT_EQ(text.find("-3"), std::string::npos) << text;
}

TEST(TextReport, GivesEveryFigureWithAgeAndDatabase) {
  const std::string text =
      TextReport(SourceOf("a.txt", true, true), Settings{61, 0, 30000}, Scored());
  // The counts follow from each other: 40 - 38 = 2 rejected, and 38 - 1 = 37 stored. The raw score
  // 3.0000000000000004 exceeds 3 by one step of a double, so the clamp is reported although both
  // numbers print as 3.0000.
  for (const char* part :
       {"Source:        a.txt\n", "age 61, KEP DB (selector 0), window 30000 ms, values in s",
        "Intervals:     40 read, 38 accepted, 2 rejected as implausible\n",
        "Outliers:      1 removed by the three-sigma passes over the stored series\n",
        "Stored series: 37 intervals, 30123 ms\n",
        "RMSSD:         0.300 ms (below 1 ms, scored as 1 ms)\n",
        "Stress score:  3.0000 (clamped from 3.0000; age 61, KEP DB)\n", "Stress index:  5 "}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << " missing from\n" << text;
  }
}

TEST(JsonReport, HoldsExactFiguresTheUnclampedScoreAndTheSettings) {
  ColumnChoice column;
  column.kind = ColumnChoice::Kind::kName;
  column.name = "rr";
  const auto json = nlohmann::json::parse(
      JsonReport(SourceOf("a.txt", false, false, column), Settings{35, 7, -1}, Scored()));
  EXPECT_EQ(json["source"], "a.txt");
  // Object comparison ignores key order but needs the same set of keys, so adding a setting to the
  // report means adding it here.
  EXPECT_EQ(json["settings"],
            nlohmann::json::parse(R"({"age":35,"db":"KEP DB","db_selector":7,"window_ms":-1,
                                      "unit":"ms","unit_detected":false,"column":"rr"})"));
  EXPECT_EQ(json["intervals"], nlohmann::json::parse(
                                   R"({"read":40,"accepted":38,"rejected":2,
                                       "removed_as_outliers":1})"));
  EXPECT_EQ(json["stored"], nlohmann::json::parse(
                                R"({"count":37,"total_ms":30123,"rmssd_ms":0.30000000000000004})"));
  EXPECT_EQ(json["stored"]["rmssd_ms"].get<double>(), 0.1 + 0.2);  // not 0.3
  EXPECT_EQ(json["score"].get<double>(), 3.0);
  EXPECT_EQ(json["raw_score"].get<double>(), 3.0000000000000004);
  EXPECT_EQ(json["index"], 5);
}

TEST(JsonReport, IsOneLineWithNullsWithoutAScore) {
  // The byte 0xFF occurs in no valid UTF-8, and nlohmann's dump throws on such input by default,
  // so the writer has to handle the name itself.
  const std::string line = JsonReport(SourceOf("a\xff.txt", false, false), Settings{}, Unscored());
  EXPECT_EQ(line.find('\n'), std::string::npos);
  const auto json = nlohmann::json::parse(line);  // an invalid UTF-8 name does not break it
  // Indexing a const json requires the key to exist, so these must be written as null and not left
  // out.
  for (const char* key : {"score", "raw_score", "index"}) {
    EXPECT_TRUE(json[key].is_null()) << key;
  }
  EXPECT_TRUE(json["stored"]["rmssd_ms"].is_null());
  EXPECT_TRUE(json["settings"]["column"].is_null());
}

TEST(Reports, DescribeHowARecordingWasRead) {
  // The frequency source stays at its default, which reports the header path. The two WFDB
  // variants below are copies, so each differs from this one only in what it tests.
  RecordingInput all;
  all.format = readers::Format::kWfdb;
  all.frequency = *readers::ParseFrequency("360").frequency;
  all.headerPath = "100.hea";
  RecordingInput normal = all;
  normal.normalBeatsOnly = true;
  normal.leftOut = 5;
  RecordingInput cut = all;
  cut.endWordRead = false;
  // This format has no frequency or beat choice to report, so its JSON holds the format alone.
  RecordingInput hrm;
  hrm.format = readers::Format::kHrm;
  const struct {
    RecordingInput input;
    const char* line;
    const char* json;
  } cases[] = {
      {all, "Input:         WFDB annotations at 360 Hz (100.hea), every beat-to-beat interval\n",
       R"({"beats":"all","end_of_file_word":true,"format":"wfdb","frequency_from":"100.hea",)"
       R"("frequency_hz":360,"left_out":0})"},
      {cut,
       "Input:         WFDB annotations at 360 Hz (100.hea), every beat-to-beat interval; no "
       "end-of-file word: the file may be cut short\n",
       R"({"beats":"all","end_of_file_word":false,"format":"wfdb","frequency_from":"100.hea",)"
       R"("frequency_hz":360,"left_out":0})"},
      {normal,
       "Input:         WFDB annotations at 360 Hz (100.hea), normal-to-normal intervals only (5 "
       "others left out)\n",
       R"({"beats":"normal","end_of_file_word":true,"format":"wfdb","frequency_from":"100.hea",)"
       R"("frequency_hz":360,"left_out":5})"},
      {hrm, "Input:         Polar HRM R-R intervals\n", R"({"format":"hrm"})"},
  };
  for (const auto& c : cases) {
    const std::string text = TextReport(SourceOf("r"), Settings{}, Scored(), c.input);
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
    const auto json =
        nlohmann::json::parse(JsonReport(SourceOf("r"), Settings{}, Scored(), c.input));
    // Plain json sorts its keys, so the expected strings are alphabetical whatever order the
    // writer uses.
    EXPECT_EQ(json["input"].dump(), c.json);
  }
}

// Where the frequency came from is data; each front end words its own option.
TEST(Reports, WordTheFrequencysProvenanceInTheFrontEndsTerms) {
  using From = RecordingInput::FrequencySource;
  const struct {
    From from;
    const char* fsOption;
    const char* text;
  } cases[] = {
      {From::kOption, "--fs", "--fs"},
      {From::kOption, "fs", "fs"},
      {From::kHeader, "fs", "data/100.hea"},
      {From::kFileResolution, "--fs", "the file's time resolution"},
  };
  for (const auto& c : cases) {
    RecordingInput input;
    input.format = readers::Format::kWfdb;
    input.frequency = *readers::ParseFrequency("360").frequency;
    input.frequencyFrom = c.from;
    // Set in all cases, though only kHeader may show it; the other sources must ignore it.
    input.headerPath = "data/100.hea";
    const ReportWords words{c.fsOption};
    const auto json =
        nlohmann::json::parse(JsonReport(SourceOf("r"), Settings{}, Scored(), input, words));
    EXPECT_EQ(json["input"]["frequency_from"], c.text);
    EXPECT_NE(TextReport(SourceOf("r"), Settings{}, Scored(), input, words)
                  .find(std::string("360 Hz (") + c.text + ")"),
              std::string::npos);
  }
}

TEST(TraceWriter, WritesAHeaderAndOneRowPerValueWithEmptyFiguresBeforeAScore) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    // The inner scope ends the writer before the file is rewound; the writer leaves the file open,
    // and the test closes it.
    TraceWriter trace(file);
    // No RMSSD, score or index is set, so the row ends in three empty fields. The end time of 800
    // ms is written as 0.8 s.
    ValueOutcome early;
    early.accepted = true;
    early.after.storedCount = 1;
    early.after.storedTotalMs = 800;
    early.endMs = 800;
    trace.Row(Reading{kep::readers::Location::Line(4), "800", 800u}, early);
    ValueOutcome later;
    later.removed = 2;
    later.after = Scored().stress;
    later.endMs = 800;  // a negative value takes no time
    // The value has text but no parsed number, and the row shows the text as it was read.
    trace.Row(Reading{kep::readers::Location::Line(9), "-812", std::nullopt}, later);
    ASSERT_TRUE(trace.Flush());
  }
  std::rewind(file);
  std::string text(4096, '\0');
  // Shrinks the buffer to the bytes read; a trace longer than 4096 bytes would be cut off here.
  text.resize(std::fread(text.data(), 1, text.size(), file));
  std::fclose(file);
  EXPECT_EQ(text,
            "line,time_s,value_ms,status,removed,stored.count,stored.total_ms,stored.rmssd_ms,"
            "score,index\n"
            "4,0.8,800,accepted,0,1,800,,,\n"
            "9,0.8,-812,rejected,2,37,30123,0.30000000000000004,3.0,5\n");
}

}  // namespace
}  // namespace kep::analysis
