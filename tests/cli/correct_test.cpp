// Runs the built stressanalyzer with --correct: the corrected series is what the reports
// describe, and without the option nothing changes.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/tool_runner.h"

namespace kep::cli::test {
namespace {

using nlohmann::json;

// How far the screen's share of flagged values may lie from the correction's count of found ones.
constexpr double kScreenTolerance = 0.01;

// Resting rhythm around 800 ms with a missed beat (1,601 ms, which the range test rejects) and a
// premature beat with its compensatory pause.
std::string WithArtefacts() {
  std::string text;
  for (int i = 0; i < 200; ++i) {
    int value = 795 + (i * 7) % 11;
    if (i == 60) {
      value = 1601;
    } else if (i == 120) {
      value = 550;
    } else if (i == 121) {
      value = 1050;
    }
    text += std::to_string(value) + "\n";
  }
  return text;
}

json Json(const ToolRun& run) {
  EXPECT_EQ(run.status, 0) << run.err;
  return json::parse(run.out);
}

TEST(ToolCorrect, ReportsTheCorrectedSeriesAndWhatWasFound) {
  ScratchDir dir;
  const std::string file = dir.Write("rr.txt", WithArtefacts());
  const json plain = Json(RunTool(dir, {"--json", file}));
  const json corrected = Json(RunTool(dir, {"--json", "--correct", file}));
  EXPECT_FALSE(plain.contains("artefacts"));
  EXPECT_EQ(plain["intervals"]["rejected"], 1);
  // The missed beat split in two: one interval more than values read, none rejected.
  EXPECT_EQ(corrected["intervals"]["read"], 200);
  EXPECT_EQ(corrected["intervals"]["accepted"], 201);
  EXPECT_EQ(corrected["intervals"]["rejected"], 0);
  const json& artefacts = corrected["artefacts"];
  EXPECT_EQ(artefacts["intervals"], 201);
  EXPECT_EQ(artefacts["missed"]["found"], 1);
  EXPECT_EQ(artefacts["missed"]["corrected"], 1);
  EXPECT_EQ(artefacts["ectopic"]["found"], 1);
  EXPECT_EQ(artefacts["ectopic"]["corrected"], 1);
  EXPECT_LT(corrected["hrv"]["rmssd_ms"].get<double>(), plain["hrv"]["rmssd_ms"].get<double>());

  const ToolRun text = RunTool(dir, {"--correct", file});
  EXPECT_NE(text.out.find("Corrected:     201 intervals; 1 ectopic (1 corrected), 1 missed (1 "
                          "corrected), 0 extra"),
            std::string::npos)
      << text.out;
  EXPECT_EQ(RunTool(dir, {file}).out.find("Corrected:"), std::string::npos);
}

constexpr std::size_t kTraceValueColumn = 2;  // after the line and time_s

TEST(ToolCorrect, TraceGivesEachIntervalsKindAndTheValuesReadItCameFrom) {
  ScratchDir dir;
  const std::string file = dir.Write("rr.txt", WithArtefacts());
  const ToolRun run = RunTool(dir, {"--trace", "--correct", file});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> rows = Lines(run.out);
  ASSERT_EQ(rows.size(), 202u);
  EXPECT_EQ(Fields(rows[0]).back(), "read_ms");
  std::int64_t readTotal = 0;
  std::int64_t correctedTotal = 0;
  std::vector<std::string> marked;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string> fields = Fields(rows[i]);
    correctedTotal += std::stoll(fields[kTraceValueColumn]);
    if (fields[fields.size() - 2] != "normal") {
      marked.push_back(fields[0] + "," + fields[kTraceValueColumn] + "," +
                       fields[fields.size() - 2] + "," + fields.back());
    }
  }
  for (const std::string& value : Lines(WithArtefacts())) {
    readTotal += std::stoll(value);
  }
  EXPECT_EQ(correctedTotal, readTotal);
  // Line 61's 1,601 ms into 801 and 800; lines 121 and 122 moved to their mean.
  EXPECT_EQ(marked,
            (std::vector<std::string>{"61,801,missed,1601", "61,800,missed,1601",
                                      "121,800,ectopic,550 1050", "121,800,ectopic,550 1050"}));
  // Without the option the trace keeps its columns.
  EXPECT_EQ(Lines(RunTool(dir, {"--trace", file}).out).front(),
            "line,time_s,value_ms,status,removed,stored.count,stored.total_ms,stored.rmssd_ms,"
            "score,index");
}

TEST(ToolCorrect, FigureMarksTheCorrectedIntervals) {
  ScratchDir dir;
  const std::string file = dir.Write("rr.txt", WithArtefacts());
  const ToolRun corrected = RunTool(dir, {"--plot", "-", "--correct", file});
  ASSERT_EQ(corrected.status, 0) << corrected.err;
  // The missed beat's two halves and the premature beat's two intervals.
  EXPECT_NE(corrected.out.find(">corrected (4)<"), std::string::npos);
  EXPECT_NE(corrected.out.find("class=\"corrected\""), std::string::npos);
  const ToolRun plain = RunTool(dir, {"--plot", "-", file});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out.find("corrected"), std::string::npos);
}

// The value of a report's field named by its path ("intervals.read"), if the report has it.
std::optional<std::int64_t> JsonField(const json& report, const std::string& path) {
  const json* at = &report;
  std::size_t from = 0;
  for (std::size_t dot = 0; dot != std::string::npos; from = dot + 1) {
    dot = path.find('.', from);
    const std::string key = path.substr(from, dot == std::string::npos ? dot : dot - from);
    if (!at->is_object() || !at->contains(key)) {
      return std::nullopt;
    }
    at = &(*at)[key];
  }
  return at->get<std::int64_t>();
}

// The value of a one-row table's column, if the table has it.
std::optional<std::int64_t> TableField(const std::string& table, const std::string& column) {
  const std::vector<std::string> lines = Lines(table);
  const std::vector<std::string> names = Fields(lines.at(0));
  const auto found = std::find(names.begin(), names.end(), column);
  if (found == names.end()) {
    return std::nullopt;
  }
  return std::stoll(Fields(lines.at(1)).at(static_cast<std::size_t>(found - names.begin())));
}

// The number before `word` on the text report's line that begins with `label`, if there is one.
std::optional<std::int64_t> TextField(const std::string& text, const std::string& label,
                                      const std::string& word) {
  for (const std::string& line : Lines(text)) {
    if (line.rfind(label, 0) != 0) {
      continue;
    }
    const std::size_t at = line.find(" " + word);
    if (at == std::string::npos) {
      return std::nullopt;
    }
    const std::size_t start = line.find_last_of(" ,;:", at - 1) + 1;
    return std::stoll(line.substr(start, at - start));
  }
  return std::nullopt;
}

// Record 105 with --correct: 2571 values read become 2574 intervals. "read" counts the values
// read in the text report, the JSON and the table alike, and the corrected intervals have one
// name of their own. Each case gives what the output said before (0: nothing) and says now.
TEST(ToolCorrect, ReadCountsTheValuesReadAndTheCorrectedIntervalsHaveTheirOwnName) {
  ScratchDir dir;
  const std::string record = std::string(KEP_TEST_DATA_DIR) + "/mitdb/105.atr";
  const std::int64_t valuesRead =
      static_cast<std::int64_t>(Lines(RunTool(dir, {"--trace", record}).out).size()) - 1;
  const std::int64_t intervals =
      static_cast<std::int64_t>(Lines(RunTool(dir, {"--trace", "--correct", record}).out).size()) -
      1;
  ASSERT_EQ(valuesRead, 2571);
  ASSERT_EQ(intervals, 2574);
  const json report = Json(RunTool(dir, {"--json", "--correct", record}));
  const std::string table = RunTool(dir, {"--table", "-", "--correct", record}).out;
  const std::string text = RunTool(dir, {"--correct", record}).out;
  const struct {
    const char* output;
    std::optional<std::int64_t> value;
    std::int64_t was;
    std::int64_t is;
  } cases[] = {
      {"json intervals.read", JsonField(report, "intervals.read"), intervals, valuesRead},
      {"json artefacts.intervals", JsonField(report, "artefacts.intervals"), 0, intervals},
      {"json artefacts.values_read", JsonField(report, "artefacts.values_read"), valuesRead, 0},
      {"table intervals.read", TableField(table, "intervals.read"), intervals, valuesRead},
      {"table artefacts.intervals", TableField(table, "artefacts.intervals"), 0, intervals},
      {"table artefacts.values_read", TableField(table, "artefacts.values_read"), valuesRead, 0},
      {"text Intervals: read", TextField(text, "Intervals:", "read"), intervals, valuesRead},
      {"text Corrected: intervals", TextField(text, "Corrected:", "intervals"), 0, intervals},
      {"text Corrected: values read", TextField(text, "Corrected:", "values read"), valuesRead, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.value_or(0), c.is) << c.output << " (was " << c.was << ")";
  }
  // Segments count the values read too, each where its first interval is; accepted and rejected
  // count the corrected intervals.
  const json segmented = Json(RunTool(dir, {"--json", "--correct", "--segment", "10m", record}));
  std::int64_t segmentsRead = 0;
  std::int64_t segmentsIntervals = 0;
  for (const json& segment : segmented["segments"]) {
    segmentsRead += segment["intervals"]["read"].get<std::int64_t>();
    segmentsIntervals += segment["intervals"]["accepted"].get<std::int64_t>() +
                         segment["intervals"]["rejected"].get<std::int64_t>();
  }
  EXPECT_EQ(segmentsRead, valuesRead);
  EXPECT_EQ(segmentsIntervals, intervals);
}

// Record 100 with --beats normal leaves out 34 intervals that touch a premature beat: the
// successive differences pair only intervals adjacent in the recording, as the PhysioNet HRV
// toolkit does (RMSSD 27.50 ms there).
// The largest peak resident size of the children waited for so far, in bytes.
long LargestChildPeakBytes() {
  rusage usage{};
  EXPECT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
  return usage.ru_maxrss * 1024;
}

// The correction keeps a compact series, not every reading twice (it took 268 bytes a value):
// what the tool's peak resident size grows by when it corrects a million values, against the
// same run without correction (so that an emulator's own memory counts in neither).
TEST(ToolCorrect, MemoryFollowsACompactSeries) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory is no measure of the tool's";
#else
  constexpr std::size_t kValues = 1000000;
  constexpr long kMostBytesAValue = 100;  // 71 at the correction's peak on 64-bit targets
  std::string text;
  text.reserve(4 * kValues);
  for (std::size_t i = 0; i < kValues; ++i) {
    const std::size_t value = i % 67 == 0 ? 1600 : i % 89 == 0 ? 480 : 790 + (i * 7) % 23;
    text += std::to_string(value) + "\n";
  }
  ScratchDir dir;
  dir.Write("values.txt", text);
  ASSERT_EQ(RunTool(dir, {"--no-hrv", "--json", "values.txt"}).status, 0);
  const long plain = LargestChildPeakBytes();
  const ToolRun run = RunTool(dir, {"--correct", "--no-hrv", "--json", "values.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_LT(LargestChildPeakBytes() - plain, kMostBytesAValue * static_cast<long>(kValues));
#endif
}

TEST(ToolHrv, PairsOnlyIntervalsAdjacentInTheRecording) {
  ScratchDir dir;
  constexpr double kToolkitRmssdMs = 27.50;
  constexpr double kRoundingMs = 0.02;  // the toolkit's intervals are in s, ours in whole ms
  const std::string record = std::string(KEP_TEST_DATA_DIR) + "/wfdb/100.atr";
  const json all = Json(RunTool(dir, {"--json", record}));
  const json normal = Json(RunTool(dir, {"--json", "--beats", "normal", record}));
  EXPECT_EQ(all["hrv"]["pairs"], all["intervals"]["accepted"].get<int>() - 1);
  EXPECT_EQ(normal["hrv"]["pairs"], normal["intervals"]["accepted"].get<int>() - 1 - 34);
  EXPECT_NEAR(normal["hrv"]["rmssd_ms"].get<double>(), kToolkitRmssdMs, kRoundingMs);
}

// Without --correct, the reports say when the values look like artefacts often enough to change
// the result, and point to --correct; the result is that of the values as read all the same.
TEST(ToolCorrect, AdvisesTheCorrectionWhereArtefactsWouldChangeTheResult) {
  const struct {
    const char* record;
    bool advised;
  } cases[] = {
      {"mitdb/119.atr", true},   // bigeminy: half the values flagged, RMSSD 466 ms
      {"mitdb/106.atr", true},   // frequent premature beats
      {"mitdb/100.atr", false},  // 3 % flagged: the outlier passes hold the score
      {"rr/nsr2db_nsr001.txt", false},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    const std::string path = std::string(KEP_TEST_DATA_DIR) + "/" + c.record;
    const json plain = Json(RunTool(dir, {"--json", path}));
    EXPECT_EQ(plain["correct_advised"], c.advised);
    EXPECT_EQ(plain["artefact_share"].get<double>() >= 0.10, c.advised);
    const std::string text = RunTool(dir, {path}).out;
    EXPECT_EQ(text.find("Artefacts:") != std::string::npos, c.advised) << text;
    EXPECT_EQ(text.find("--correct mends them first") != std::string::npos, c.advised);
    // With the correction the counts of what was found replace the advice.
    const json corrected = Json(RunTool(dir, {"--json", "--correct", path}));
    EXPECT_FALSE(corrected.contains("correct_advised"));
    EXPECT_FALSE(corrected.contains("artefact_share"));
    const json& found = corrected["artefacts"];
    std::size_t flagged = 0;
    for (const char* kind : {"ectopic", "missed", "extra", "long", "short"}) {
      flagged += found[kind]["found"].get<std::size_t>();
    }
    // The screen is the detection's first round; the correction's rounds may find a few more.
    const double share =
        static_cast<double>(flagged) / corrected["intervals"]["read"].get<double>();
    EXPECT_NEAR(plain["artefact_share"].get<double>(), share, kScreenTolerance);
  }
}

}  // namespace
}  // namespace kep::cli::test
