// Runs the built stressanalyzer and checks what it prints and its exit status.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "hrv.h"
#include "stress_analyzer.h"
#include "tool_runner.h"

namespace kep_cli_test {
namespace {

using nlohmann::json;

const std::string kExample =
    std::string(KEP_EXAMPLES_DIR) + "/polar_s810_exercise_ectopic_40min.txt";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, ',');) {
    fields.push_back(field);
  }
  if (!line.empty() && line.back() == ',') {
    fields.emplace_back();
  }
  return fields;
}

// What the engine holds after being fed the values of a one-integer-per-line file directly.
struct EngineFigures {
  std::size_t read = 0, rejected = 0, stored = 0;
  int total = 0;
  double rmssd = 0, score = 0, rawScore = 0;
  int index = 0;
};

EngineFigures FeedEngine(const std::vector<unsigned>& values, int age, int selector, int window) {
  CKEPStressAnalyzer analyzer;
  analyzer.Initialize(window);
  EngineFigures figures;
  for (unsigned value : values) {
    ++figures.read;
    figures.rejected += analyzer.AddRRI(value) == CKEPStressAnalyzer::kRejected ? 1 : 0;
  }
  figures.score = analyzer.CalcStressScore(age, selector);
  figures.rawScore = analyzer.m_rawScore;
  figures.index = analyzer.GetStressIndex();
  figures.rmssd = analyzer.CalcRMSSD();
  figures.stored = analyzer.m_rris.size();
  figures.total = analyzer.GetSumOfRRIs();
  return figures;
}

std::vector<unsigned> IntegersOf(const std::string& path) {
  std::ifstream in(path);
  std::vector<unsigned> values;
  for (unsigned value = 0; in >> value;) {
    values.push_back(value);
  }
  EXPECT_TRUE(in.eof()) << path << " is not one integer per line";
  return values;
}

void ExpectSameFigures(const json& report, const EngineFigures& engine) {
  EXPECT_EQ(report["intervals"]["read"], engine.read);
  EXPECT_EQ(report["intervals"]["rejected"], engine.rejected);
  EXPECT_EQ(report["intervals"]["accepted"], engine.read - engine.rejected);
  EXPECT_EQ(report["intervals"]["removed_as_outliers"],
            engine.read - engine.rejected - engine.stored);
  EXPECT_EQ(report["stored"]["count"], engine.stored);
  EXPECT_EQ(report["stored"]["total_ms"], engine.total);
  // Doubles are printed so that they read back exactly.
  EXPECT_EQ(report["rmssd_ms"].get<double>(), engine.rmssd);
  EXPECT_EQ(report["score"].get<double>(), engine.score);
  EXPECT_EQ(report["raw_score"].get<double>(), engine.rawScore);
  EXPECT_EQ(report["index"], engine.index);
}

json OnlyReport(const ToolRun& run) {
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  EXPECT_EQ(lines.size(), 1u) << run.out;
  return lines.empty() ? json() : json::parse(lines.front());
}

TEST(Tool, DemonstrationSetByDefaultAgreesWithTheEngine) {
  CKEPStressAnalyzer engine;
  (void)engine.AddDummyData(0);
  const double score = engine.CalcStressScore(35, 0);
  ScratchDir dir;
  const json report = OnlyReport(RunTool(dir, {"--json"}));
  EXPECT_EQ(report["source"], "demonstration set 0");
  EXPECT_EQ(report["settings"]["window_ms"], CKEPStressAnalyzer::kDefaultWindowMs);
  EXPECT_EQ(report["intervals"]["read"], 35);
  EXPECT_EQ(report["stored"]["count"], engine.m_rris.size());
  EXPECT_EQ(report["stored"]["total_ms"], engine.GetSumOfRRIs());
  EXPECT_EQ(report["rmssd_ms"].get<double>(), engine.CalcRMSSD());
  EXPECT_EQ(report["score"].get<double>(), score);
  EXPECT_EQ(report["index"], engine.GetStressIndex());

  const ToolRun text = RunTool(dir, {});
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.err, "");
  EXPECT_NE(text.out.find("Source:        demonstration set 0\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Stress index:  " + std::to_string(engine.GetStressIndex()) + " "),
            std::string::npos)
      << text.out;
}

struct SettingsCase {
  std::vector<std::string> args;
  int age, selector, window;
};

TEST(Tool, RecordingEndToEndEqualsFeedingTheEngineDirectly) {
  const std::vector<unsigned> values = IntegersOf(kExample);
  const SettingsCase cases[] = {
      {{}, 35, 0, 30000},
      {{"--age", "052", "--db", "heartmath", "--window", "5000"}, 52, 1, 5000},  // not octal
      {{"--age=-4", "--db", "-7", "--window", "0"}, -4, -7, 0},
  };
  ScratchDir dir;
  for (const SettingsCase& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--json", kExample});
    const json report = OnlyReport(RunTool(dir, args));
    ExpectSameFigures(report, FeedEngine(values, c.age, c.selector, c.window));
    EXPECT_EQ(report["settings"]["age"], c.age);
    EXPECT_EQ(report["settings"]["db_selector"], c.selector);
    EXPECT_EQ(report["settings"]["window_ms"], c.window);
  }
}

// Every recording is minutes long: every measure exists, and the mean is that of the values in
// 350..1550 ms.
void ExpectHrvOfAcceptedValues(const json& hrv, const std::vector<unsigned>& values) {
  ASSERT_EQ(hrv.size(), kep_hrv::kMeasureCount);
  for (const auto& item : hrv.items()) {
    EXPECT_TRUE(item.value().is_number()) << item.key();
  }
  double sum = 0;
  std::size_t accepted = 0;
  for (const unsigned value : values) {
    if (value >= 350 && value <= 1550) {
      sum += value;
      ++accepted;
    }
  }
  EXPECT_DOUBLE_EQ(hrv["mean_rr_ms"].get<double>(), sum / accepted);
}

TEST(Tool, AnalysesEveryRecordingOfTheTestData) {
  const std::filesystem::path recordings(KEP_RR_DATA_DIR);
  ASSERT_TRUE(std::filesystem::is_directory(recordings)) << recordings << " is not there";
  ScratchDir dir;
  int analysed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(recordings)) {
    if (entry.path().extension() != ".txt") {
      continue;
    }
    ++analysed;
    SCOPED_TRACE(entry.path().string());
    const json report = OnlyReport(RunTool(dir, {"--json", entry.path().string()}));
    ExpectSameFigures(report, FeedEngine(IntegersOf(entry.path().string()), 35, 0, 30000));
    ExpectHrvOfAcceptedValues(report["hrv"], IntegersOf(entry.path().string()));
  }
  EXPECT_GT(analysed, 0) << "no recordings in " << recordings;
}

TEST(Tool, JsonIsOneObjectPerInputAndLine) {
  ScratchDir dir;
  dir.Write("empty.txt", "");
  const ToolRun run = RunTool(dir, {"--json", kExample, "empty.txt", "-"}, "800\n810\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  const std::vector<std::string> keys{"source", "settings",  "intervals", "stored", "rmssd_ms",
                                      "score",  "raw_score", "index",     "hrv"};
  const std::vector<std::string> settingKeys{
      "age", "db", "db_selector", "window_ms", "unit", "unit_detected", "column"};
  for (const std::string& line : lines) {
    const auto report = nlohmann::ordered_json::parse(line);
    std::vector<std::string> got, gotSettings;
    for (const auto& item : report.items()) {
      got.push_back(item.key());
    }
    for (const auto& item : report["settings"].items()) {
      gotSettings.push_back(item.key());
    }
    EXPECT_EQ(got, keys) << line;
    EXPECT_EQ(gotSettings, settingKeys) << line;
  }
  const json first = json::parse(lines[0]);
  EXPECT_TRUE(first["score"].is_number());
  EXPECT_EQ(first["settings"]["db"], "KEP DB");
  const json empty = json::parse(lines[1]);
  EXPECT_EQ(empty["source"], "empty.txt");
  EXPECT_EQ(empty["intervals"]["read"], 0);
  const json two = json::parse(lines[2]);
  EXPECT_EQ(two["source"], "<stdin>");
  EXPECT_EQ(two["stored"]["count"], 2);
  for (const json& unscored : {empty, two}) {
    EXPECT_TRUE(unscored["rmssd_ms"].is_null());
    EXPECT_TRUE(unscored["score"].is_null());
    EXPECT_TRUE(unscored["raw_score"].is_null());
    EXPECT_TRUE(unscored["index"].is_null());
  }
}

TEST(Tool, AFailedInputGetsNoReportWhileTheOthersDo) {
  ScratchDir dir;
  dir.Write("bad.txt", "800\n810\n820\n12a\n");
  const ToolRun json = RunTool(dir, {"--json", kExample, "bad.txt", kExample});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(Lines(json.out).size(), 2u) << json.out;
  EXPECT_EQ(json.err, "stressanalyzer: bad.txt:4: not a number: \"12a\"\n");

  const ToolRun text = RunTool(dir, {"bad.txt", kExample});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.out.find("bad.txt"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Source:        " + kExample), std::string::npos) << text.out;
}

TEST(Tool, TraceHasAHeaderAndOneRowPerValue) {
  ScratchDir dir;
  dir.Write("beats.txt", "# exported\nRR\n800\n810\n\n4294967646\n-812\n790\n805.6\n");
  const ToolRun run = RunTool(dir, {"--trace", "beats.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> rows = Lines(run.out);
  ASSERT_EQ(rows.size(), 7u) << run.out;
  EXPECT_EQ(rows[0],
            "line,value_ms,status,removed,stored_count,stored_total_ms,rmssd_ms,score,index");
  const std::vector<std::vector<std::string>> expected{
      {"3", "800", "accepted", "0", "1", "800", "", "", ""},
      {"4", "810", "accepted", "0", "2", "1610", "", "", ""},
      {"6", "4294967646", "rejected", "0", "2", "1610", "", "", ""},  // not taken as 350
      {"7", "-812", "rejected", "0", "2", "1610", "", "", ""},
      {"8", "790", "accepted", "0", "3", "2400"},
      {"9", "806", "accepted", "0", "4", "3206"}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::vector<std::string> fields = Fields(rows[i + 1]);
    ASSERT_EQ(fields.size(), 9u) << rows[i + 1];
    EXPECT_EQ(std::vector<std::string>(fields.begin(), fields.begin() + expected[i].size()),
              expected[i]);
  }
  // The last row holds the figures of the report.
  const json report = OnlyReport(RunTool(dir, {"--json", "beats.txt"}));
  const std::vector<std::string> last = Fields(rows.back());
  EXPECT_EQ(std::stod(last[6]), report["rmssd_ms"].get<double>());
  EXPECT_EQ(std::stod(last[7]), report["score"].get<double>());
  EXPECT_EQ(last[8], report["index"].dump());
}

TEST(Tool, TraceOfAFullDayStaysFast) {
  // About as many beats as a 22-hour Holter recording. Work that grows with the series on every
  // beat would take minutes here; the bound leaves a slow machine a wide margin.
  std::string content;
  constexpr int kBeats = 106459;
  for (int i = 0; i < kBeats; ++i) {
    content += std::to_string(i % 997 == 0 ? 1500 : 760 + (i * 37) % 61) + "\n";
  }
  ScratchDir dir;
  dir.Write("day.txt", content);
  const auto start = std::chrono::steady_clock::now();
  const ToolRun run = RunTool(dir, {"--trace", "day.txt"});
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.out).size(), kBeats + 1u);
  EXPECT_LT(elapsed, std::chrono::seconds(10));
}

TEST(Tool, ReadsValuesBelowTenAsSecondsAndSaysSo) {
  ScratchDir dir;
  dir.Write("seconds.txt", "0.8125\n0.8\n0.79\n");
  const json detected = OnlyReport(RunTool(dir, {"--json", "seconds.txt"}));
  EXPECT_EQ(detected["settings"]["unit"], "s");
  EXPECT_EQ(detected["settings"]["unit_detected"], true);
  EXPECT_EQ(detected["stored"]["total_ms"], 813 + 800 + 790);
  const ToolRun noted = RunTool(dir, {"seconds.txt"});
  EXPECT_EQ(noted.err,
            "stressanalyzer: seconds.txt: 3 of 3 values are below 10, reading them as seconds "
            "(--unit ms reads them as milliseconds)\n");

  const ToolRun asMs = RunTool(dir, {"--json", "--unit", "ms", "seconds.txt"});
  EXPECT_NE(asMs.err.find("warning: 3 of 3 values rejected"), std::string::npos) << asMs.err;
  const json ms = OnlyReport(asMs);
  EXPECT_EQ(ms["intervals"]["rejected"], 3);
  EXPECT_EQ(ms["settings"]["unit_detected"], false);

  const json forced = OnlyReport(RunTool(dir, {"--json", "--unit", "s", kExample}));
  EXPECT_EQ(forced["intervals"]["accepted"], 0);
}

struct ErrorCase {
  std::vector<std::string> args;
  std::string input;  // standard input
  int status;
  std::string message;  // part of the one line on standard error
};

TEST(Tool, MalformedInputAndUsageErrorsGetOneClearLineAndNoReport) {
  ScratchDir dir;
  dir.Write("bad.txt", "800\n810\n12a\n");
  dir.Write("exp.txt", "800\n1e999\n");
  dir.Write("nan.txt", "nan\n800\n");
  dir.Write("table.csv", "time,rr\n0,800\n");
  const ErrorCase cases[] = {
      {{"bad.txt"}, "", 1, "stressanalyzer: bad.txt:3: not a number: \"12a\""},
      {{"--json", "bad.txt"}, "", 1, "bad.txt:3: not a number: \"12a\""},
      {{"--trace", "bad.txt"}, "", 1, "bad.txt:3: not a number: \"12a\""},
      {{"exp.txt"}, "", 1, "exp.txt:2: not a number: \"1e999\""},
      {{"nan.txt"}, "", 1, "nan.txt:1: not a number: \"nan\""},
      {{"-"}, "0x1F\n", 1, "<stdin>:1: not a number: \"0x1F\""},
      {{"missing.txt"}, "", 1, "missing.txt: cannot read: No such file or directory"},
      {{"."}, "", 1, ".: cannot read: Is a directory"},
      {{"table.csv"}, "", 1, "table.csv:2: 2 fields in \"0,800\"; choose the column with --column"},
      {{"--column", "RR", "table.csv"},
       "",
       1,
       "table.csv:1: no column named \"RR\" in the header line \"time,rr\""},
      {{"--column", "3", "table.csv"}, "", 1, "table.csv:2: no column 3 in \"0,800\" (2 fields)"},
      {{"--age", "3.5"}, "", 2, "--age: not a whole number in the int range: \"3.5\""},
      {{"--age", "2147483648"}, "", 2, "--age: not a whole number in the int range"},
      {{"--age"}, "", 2, "--age"},
      {{"--db", "hartmath"}, "", 2, "--db: not kep, heartmath or a whole number"},
      {{"--window", "1e3"}, "", 2, "--window: not a whole number of ms in the int range: \"1e3\""},
      {{"--unit", "min", "bad.txt"}, "", 2, "--unit: not ms or s: \"min\""},
      {{"--unit", "s"}, "", 2, "--unit requires FILE"},
      {{"--column", "0", "table.csv"}, "", 2, "--column: not a header name or an index from 1"},
      {{"--bogus"}, "", 2, "--bogus"},
      {{"--trace", "bad.txt", "table.csv"}, "", 2, "--trace takes one input at a time"},
      {{"--trace", "--json"}, "", 2, "excludes"},
      {{"--plot", "f.svg", "bad.txt", "table.csv"}, "", 2, "--plot takes one input at a time"},
      {{"--plot"}, "", 2, "--plot"},
  };
  for (const ErrorCase& c : cases) {
    const ToolRun run = RunTool(dir, c.args, c.input);
    const std::string what = c.args.front() + " ...";
    EXPECT_EQ(run.status, c.status) << what;
    EXPECT_EQ(run.out, "") << what;
    EXPECT_EQ(Lines(run.err).size(), 1u) << what << ": " << run.err;
    EXPECT_EQ(run.err.rfind("stressanalyzer: ", 0), 0u) << what << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << what << ": " << run.err;
  }
}

TEST(Tool, OutputThatCannotBeWrittenIsAnError) {
  if (!std::filesystem::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full";
  }
  ScratchDir dir;
  const ToolRun run = RunTool(dir, {"--trace", kExample}, "", "/dev/full");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("stressanalyzer: cannot write the output"), std::string::npos) << run.err;
}

TEST(Tool, PlotWritesTheFigureBesideTheUnchangedReport) {
  ScratchDir dir;
  for (const std::vector<std::string>& report :
       {std::vector<std::string>{}, std::vector<std::string>{"--json"}}) {
    std::vector<std::string> args = report;
    args.push_back(kExample);
    const ToolRun plain = RunTool(dir, args);
    args.insert(args.begin(), {"--plot", "figure.svg"});
    const ToolRun plotted = RunTool(dir, args);
    EXPECT_EQ(plotted.status, 0) << plotted.err;
    EXPECT_EQ(plotted.out, plain.out);
    const std::string svg = ReadFile(dir.Path() / "figure.svg");
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("polar_s810_exercise_ectopic_40min.txt"), std::string::npos);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    std::filesystem::remove(dir.Path() / "figure.svg");
  }
}

TEST(Tool, AFigureThatCannotBeWrittenIsAnErrorNamingTheFile) {
  ScratchDir dir;
  std::vector<std::pair<std::string, std::string>> cases = {
      {"no-such-dir/figure.svg", "no-such-dir/figure.svg: cannot write the figure: No such file"}};
  if (std::filesystem::exists("/dev/full")) {
    cases.emplace_back("/dev/full", "/dev/full: cannot write the figure: No space left");
  }
  for (const auto& [path, message] : cases) {
    const ToolRun run = RunTool(dir, {"--plot", path, kExample});
    EXPECT_EQ(run.status, 1) << path;
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_EQ(run.err.rfind("stressanalyzer: " + message, 0), 0u) << run.err;
  }
}

TEST(Tool, HelpDocumentsTheExitStatusAndVersionIsTheProjects) {
  ScratchDir dir;
  const ToolRun help = RunTool(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* part : {"--age", "--db", "--window", "--json", "--trace", "--unit", "--column",
                           "Exit status:", "  1  ", "  2  usage error"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
  const ToolRun version = RunTool(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("stressanalyzer ") + KEP_PROJECT_VERSION + "\n");
}

}  // namespace
}  // namespace kep_cli_test
