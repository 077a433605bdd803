// Runs the built stressanalyzer and checks what it prints and its exit status.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "engine/stress_analyzer.h"
#include "hrv/hrv.h"
#include "tests/cli/tool_runner.h"

namespace kep::cli::test {
namespace {

using nlohmann::json;

// RunTool starts the tool with the scratch directory as its working directory, so a bare name on
// the command line is looked up there. Files the tests write can be given by bare name; this
// recording lies elsewhere and needs its full path.
const std::string kExample =
    std::string(KEP_EXAMPLES_DIR) + "/polar_s810_exercise_ectopic_40min.txt";

// What the engine holds after being fed the values of a one-integer-per-line file directly.
struct EngineFigures {
  // Two kinds of loss are kept apart. rejected counts values that AddRRI turned away; stored is
  // the length of the series at the end, which can be less than read - rejected because accepted
  // intervals may later be removed as outliers.
  std::size_t read = 0, rejected = 0, stored = 0;
  int total = 0;
  double rmssd = 0, score = 0, rawScore = 0;
  int index = 0;
};

// Gives the reference figures for a run of the tool: the same values, age, selector and window,
// passed to a fresh analyzer in this process. Any difference from the tool's report then comes
// from its reading, settings or printing.
EngineFigures FeedEngine(const std::vector<unsigned>& values, int age, int selector, int window) {
  CKEPStressAnalyzer analyzer;
  analyzer.Initialize(window);
  EngineFigures figures;
  for (unsigned value : values) {
    ++figures.read;
    // The loop goes on after a rejected value, so read counts every value while rejected counts
    // the refused ones.
    figures.rejected += analyzer.AddRRI(value) == CKEPStressAnalyzer::kRejected ? 1 : 0;
  }
  // Scoring comes first, and the raw score, index, RMSSD and stored series are read from the same
  // analyzer afterwards, so all the figures describe its state once the score has been formed.
  figures.score = analyzer.CalcStressScore(age, selector);
  figures.rawScore = analyzer.m_rawScore;
  figures.index = analyzer.GetStressIndex();
  figures.rmssd = analyzer.CalcRMSSD();
  figures.stored = analyzer.m_rris.size();
  figures.total = analyzer.GetSumOfRRIs();
  return figures;
}

// Extraction stops at the first thing that is not an unsigned integer. At the real end of the file
// eof is set; at a stray word, or when the file cannot be opened, it is not, and the expectation
// fails. The values read so far are returned in either case.
std::vector<unsigned> IntegersOf(const std::string& path) {
  std::ifstream in(path);
  std::vector<unsigned> values;
  for (unsigned value = 0; in >> value;) {
    values.push_back(value);
  }
  EXPECT_TRUE(in.eof()) << path << " is not one integer per line";
  return values;
}

// Works on a whole report and on one element of its "segments" alike, as both carry the same keys.
// The counts must add up: read = accepted + rejected, and accepted = stored + removed. For
// instance 60 read, none rejected and 30 stored means 30 removed.
void ExpectSameFigures(const json& report, const EngineFigures& engine) {
  EXPECT_EQ(report["intervals"]["read"], engine.read);
  EXPECT_EQ(report["intervals"]["rejected"], engine.rejected);
  EXPECT_EQ(report["intervals"]["accepted"], engine.read - engine.rejected);
  EXPECT_EQ(report["intervals"]["removed_as_outliers"],
            engine.read - engine.rejected - engine.stored);
  EXPECT_EQ(report["stored"]["count"], engine.stored);
  EXPECT_EQ(report["stored"]["total_ms"], engine.total);
  // Doubles are printed so that they read back exactly.
  EXPECT_EQ(report["stored"]["rmssd_ms"].get<double>(), engine.rmssd);
  // get<double>() throws on a JSON null, so this helper needs an input long enough to be scored.
  // Short inputs, whose score is null, are checked key by key in the tests that use them.
  EXPECT_EQ(report["score"].get<double>(), engine.score);
  EXPECT_EQ(report["raw_score"].get<double>(), engine.rawScore);
  EXPECT_EQ(report["index"], engine.index);
}

// For runs that must succeed with one line of JSON. The checks do not end the test, so a failed
// run still shows its standard error; when nothing was printed the result is a null value, because
// front() on an empty vector is undefined.
json OnlyReport(const ToolRun& run) {
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  EXPECT_EQ(lines.size(), 1u) << run.out;
  return lines.empty() ? json() : json::parse(lines.front());
}

TEST(Tool, DemonstrationSetByDefaultAgreesWithTheEngine) {
  CKEPStressAnalyzer engine;
  (void)engine.AddDummyData(0);
  // With no options the tool scores for age 35 and selector 0, so the reference must use the same
  // pair.
  const double score = engine.CalcStressScore(35, 0);
  ScratchDir dir;
  const json report = OnlyReport(RunTool(dir, {"--json"}));
  EXPECT_EQ(report["source"], "demonstration set 0");
  EXPECT_EQ(report["settings"]["window_ms"], CKEPStressAnalyzer::kDefaultWindowMs);
  // Here 35 is the number of values in the demonstration set, not the default age.
  EXPECT_EQ(report["intervals"]["read"], 35);
  EXPECT_EQ(report["stored"]["count"], engine.m_rris.size());
  EXPECT_EQ(report["stored"]["total_ms"], engine.GetSumOfRRIs());
  EXPECT_EQ(report["stored"]["rmssd_ms"].get<double>(), engine.CalcRMSSD());
  EXPECT_EQ(report["score"].get<double>(), score);
  EXPECT_EQ(report["index"], engine.GetStressIndex());

  const ToolRun text = RunTool(dir, {});
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.err, "");
  EXPECT_NE(text.out.find("Source:        demonstration set 0\n"), std::string::npos) << text.out;
  // The blank after the number ends the match: without it an index of 1 would also be found in a
  // line that says 12.
  EXPECT_NE(text.out.find("Stress index:  " + std::to_string(engine.GetStressIndex()) + " "),
            std::string::npos)
      << text.out;
}

// Options as typed, followed by the age, selector and window they must be understood as. The last
// three are both fed to the engine and compared with the settings in the report.
struct SettingsCase {
  std::vector<std::string> args;
  int age, selector, window;
};

TEST(Tool, RecordingEndToEndEqualsFeedingTheEngineDirectly) {
  const std::vector<unsigned> values = IntegersOf(kExample);
  // The first row pins the defaults. In the second, "052" must give 52, where an octal reading
  // would give 42. The third passes negative numbers both after an equals sign and as a separate
  // argument, and a selector that is neither named database must come through unchanged.
  const SettingsCase cases[] = {
      {{}, 35, 0, 30000},
      {{"--age", "052", "--db", "heartmath", "--window", "5000"}, 52, 1, 5000},  // not octal
      {{"--age=-4", "--db", "-7", "--window", "0"}, -4, -7, 0},
      {{"--db", "HeartMath"}, 35, 1, 30000},  // as the report writes the name, in any case
      {{"--db", "KEP"}, 35, 0, 30000},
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
  // A null "hrv" has size 0 and stops here. The assertion leaves only this helper; the calling
  // test goes on to its next recording.
  ASSERT_EQ(hrv.size(), kep::hrv::kMeasureCount);
  // A measure that could not be formed would be null, which is not a number.
  for (const auto& item : hrv.items()) {
    EXPECT_TRUE(item.value().is_number()) << item.key();
  }
  double sum = 0;
  std::size_t accepted = 0;
  for (const unsigned value : values) {
    // Both limits belong to the accepted range. Of 812, 790 and 100, for example, the last is left
    // out and the mean is 1602 / 2 = 801.
    if (value >= 350 && value <= 1550) {
      sum += value;
      ++accepted;
    }
  }
  // This mean is worked out here and not by the engine, so it may differ in the last bits: the
  // comparison allows 4 units in the last place, unlike the exact ones in ExpectSameFigures. With
  // no accepted value it would be 0 / 0, which fails.
  EXPECT_DOUBLE_EQ(hrv["mean_rr_ms"].get<double>(), sum / accepted);
}

TEST(Tool, AnalysesEveryRecordingOfTheTestData) {
  const std::filesystem::path recordings(KEP_RR_DATA_DIR);
  // Iterating over a missing directory would throw; this ends the test with a message that names
  // it instead.
  ASSERT_TRUE(std::filesystem::is_directory(recordings)) << recordings << " is not there";
  ScratchDir dir;
  // Counts the recordings found, since a directory without any .txt file would otherwise let the
  // test pass with nothing checked.
  int analysed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(recordings)) {
    if (entry.path().extension() != ".txt") {
      continue;
    }
    ++analysed;
    // Failures inside the helpers show the helpers' own lines, so the trace adds which recording
    // was being compared.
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
  // One input of each kind in a single run: a long recording, an empty file, and standard input
  // with two values. The reports must come in the order of the arguments, as the checks by line
  // number below rely on it.
  const ToolRun run = RunTool(dir, {"--json", kExample, "empty.txt", "-"}, "800\n810\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  const std::vector<std::string> keys{"source", "version",        "settings",       "intervals",
                                      "stored", "score",          "raw_score",      "index",
                                      "hrv",    "artefact_share", "correct_advised"};
  const std::vector<std::string> settingKeys{
      "age", "db", "db_selector", "window_ms", "unit", "unit_detected", "column"};
  for (const std::string& line : lines) {
    // ordered_json keeps the keys as they stand in the text, while plain json sorts them by name.
    // Only the former can show that the order of the keys is stable.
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
  // From here on values are looked up by key, so the order no longer matters and plain json will
  // do.
  const json first = json::parse(lines[0]);
  EXPECT_TRUE(first["score"].is_number());
  EXPECT_EQ(first["settings"]["db"], "KEP DB");
  EXPECT_EQ(first["version"], KEP_PROJECT_VERSION);
  const json empty = json::parse(lines[1]);
  EXPECT_EQ(empty["source"], "empty.txt");
  EXPECT_EQ(empty["intervals"]["read"], 0);
  EXPECT_TRUE(empty["artefact_share"].is_null());  // no share of no values
  EXPECT_EQ(empty["correct_advised"], false);
  const json two = json::parse(lines[2]);
  EXPECT_EQ(two["source"], "<stdin>");
  EXPECT_EQ(two["stored"]["count"], 2);
  // No interval and two intervals are both too few for an RMSSD and a score. The report must say
  // so with null, since 0 would look like a measured figure.
  for (const json& unscored : {empty, two}) {
    EXPECT_TRUE(unscored["stored"]["rmssd_ms"].is_null());
    EXPECT_TRUE(unscored["score"].is_null());
    EXPECT_TRUE(unscored["raw_score"].is_null());
    EXPECT_TRUE(unscored["index"].is_null());
  }
}

TEST(Tool, AFailedInputGetsNoReportWhileTheOthersDo) {
  ScratchDir dir;
  dir.Write("bad.txt", "800\n810\n820\n12a\n");
  // The bad input stands between two good ones, so the run must go on after the failure and still
  // end with status 1. In this test the name json is the run and hides the type alias.
  const ToolRun json = RunTool(dir, {"--json", kExample, "bad.txt", kExample});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(Lines(json.out).size(), 2u) << json.out;
  // The whole of standard error is compared, so neither good input may add a message of its own.
  // The 4 is the line in the file, counted from 1.
  EXPECT_EQ(json.err, "stressanalyzer: bad.txt:4: not a number: \"12a\"\n");

  const ToolRun text = RunTool(dir, {"bad.txt", kExample});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.out.find("bad.txt"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Source:        " + kExample), std::string::npos) << text.out;
}

TEST(Tool, TraceHasAHeaderAndOneRowPerValue) {
  ScratchDir dir;
  // Covers a comment line, a header, a blank line, a value above 32 bits, a negative value and a
  // fraction. 4294967646 is 2^32 + 350, so cutting it to 32 bits would turn it into an acceptable
  // 350. Only six of the nine lines hold values, giving seven rows with the header.
  dir.Write("beats.txt", "# exported\nRR\n800\n810\n\n4294967646\n-812\n790\n805.6\n");
  const ToolRun run = RunTool(dir, {"--trace", "beats.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> rows = Lines(run.out);
  ASSERT_EQ(rows.size(), 7u) << run.out;
  EXPECT_EQ(rows[0],
            "line,time_s,value_ms,status,removed,stored.count,stored.total_ms,stored.rmssd_ms,"
            "score,index");
  // A rejected value takes its time, a negative one none.
  const std::vector<std::vector<std::string>> expected{
      {"3", "0.8", "800", "accepted", "0", "1", "800", "", "", ""},
      {"4", "1.61", "810", "accepted", "0", "2", "1610", "", "", ""},
      {"6", "4294969.256", "4294967646", "rejected", "0", "2", "1610", "", "", ""},  // not 350
      {"7", "4294969.256", "-812", "rejected", "0", "2", "1610", "", "", ""},
      {"8", "4294970.046", "790", "accepted", "0", "3", "2400"},
      {"9", "4294970.852", "806", "accepted", "0", "4", "3206"}};
  // Rows keep the line numbers of the file, so 5, the blank line, is skipped. The time is the
  // running sum in seconds: 0.8, then 1.61, then 4294969.256 after the huge value, unchanged by
  // -812, then 4294970.046. The fraction 805.6 is rounded to 806, which takes the total from 2400
  // to 3206.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::vector<std::string> fields = Fields(rows[i + 1]);
    ASSERT_EQ(fields.size(), 10u) << rows[i + 1];
    // The last two expected rows hold seven fields. By then the series has three and four
    // intervals, and the figures that follow are compared with the report below instead of being
    // written out here.
    EXPECT_EQ(std::vector<std::string>(fields.begin(), fields.begin() + expected[i].size()),
              expected[i]);
  }
  // The last row holds the figures of the report.
  const json report = OnlyReport(RunTool(dir, {"--json", "beats.txt"}));
  const std::vector<std::string> last = Fields(rows.back());
  // stod throws on an empty field, so this also needs the last row to have an RMSSD and a score.
  // Exact equality holds if the trace and the JSON print doubles with enough digits.
  EXPECT_EQ(std::stod(last[7]), report["stored"]["rmssd_ms"].get<double>());
  EXPECT_EQ(std::stod(last[8]), report["score"].get<double>());
  EXPECT_EQ(last[9], report["index"].dump());
}

TEST(Tool, TraceOfAFullDayStaysFast) {
  // About as many beats as a 22-hour Holter recording. Work that grows with the series on every
  // beat would take minutes here; the bound leaves a slow machine a wide margin.
  std::string content;
  constexpr int kBeats = 106459;
  for (int i = 0; i < kBeats; ++i) {
    // A fixed formula, so each run sees the same series. Most values lie between 760 and 820: i =
    // 1 gives 797 and i = 2 gives 773. Every 997th is 1500, which is within the plausible range
    // yet far from its neighbours.
    content += std::to_string(i % 997 == 0 ? 1500 : 760 + (i * 37) % 61) + "\n";
  }
  ScratchDir dir;
  dir.Write("day.txt", content);
  // The clock starts once the file is written, so it covers the tool's process and the reading
  // back of its output, but not the making of the test data.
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
  // 0.8125 s is 812.5 ms and is stored as 813, so the total is 813 + 800 + 790 = 2403.
  const json detected = OnlyReport(RunTool(dir, {"--json", "seconds.txt"}));
  EXPECT_EQ(detected["settings"]["unit"], "s");
  EXPECT_EQ(detected["settings"]["unit_detected"], true);
  EXPECT_EQ(detected["stored"]["total_ms"], 813 + 800 + 790);
  const ToolRun noted = RunTool(dir, {"seconds.txt"});
  EXPECT_EQ(noted.err,
            "stressanalyzer: seconds.txt: 3 of 3 values are below 10, reading them as seconds "
            "(--unit ms reads them as milliseconds)\n");

  // Taken as milliseconds, 0.8125 is far below the limit of 350 and every value is rejected. That
  // is still a successful run with a warning, as OnlyReport confirms below.
  const ToolRun asMs = RunTool(dir, {"--json", "--unit", "ms", "seconds.txt"});
  EXPECT_NE(asMs.err.find("warning: 3 of 3 values rejected"), std::string::npos) << asMs.err;
  const json ms = OnlyReport(asMs);
  EXPECT_EQ(ms["intervals"]["rejected"], 3);
  EXPECT_EQ(ms["settings"]["unit_detected"], false);

  // The opposite mistake: an interval of 800 read as seconds becomes 800000 ms, far above 1550. A
  // unit given by the user is followed even when it leaves nothing to analyse.
  const json forced = OnlyReport(RunTool(dir, {"--json", "--unit", "s", kExample}));
  EXPECT_EQ(forced["intervals"]["accepted"], 0);
}

// The status tells the two kinds of failure apart: 1 for an input that cannot be used, 2 for a
// command line that cannot be carried out.
struct ErrorCase {
  std::vector<std::string> args;
  std::string input;  // standard input
  int status;
  std::string message;  // part of the one line on standard error
};

TEST(Tool, MalformedInputAndUsageErrorsGetOneClearLineAndNoReport) {
  // All the cases share this directory. A failed run must leave its inputs as they were, since
  // several cases use bad.txt and table.csv again.
  ScratchDir dir;
  dir.Write("bad.txt", "800\n810\n12a\n");
  dir.Write("exp.txt", "800\n1e999\n");
  dir.Write("nan.txt", "nan\n800\n");
  dir.Write("table.csv", "time,rr\n0,800\n");
  dir.Write("bad\nname.txt", "800\n810\n12a\n");
  // The text holds zero bytes, so its length of 10 is given: two bytes of mark and four characters
  // of two bytes. The literal is in pieces because escapes take in the digits that follow: "\xFE8"
  // and "\00" would each be read as one longer escape.
  dir.Write("utf16.txt", std::string("\xFF\xFE"
                                     "8\0"
                                     "0\0"
                                     "0\0"
                                     "\n\0",
                                     10));
  dir.Write("stray.txt", "HEADER\x02Q");
  // This header names rec.dat as the signal file of the record. That is how the tool can tell the
  // samples in rec.dat from annotations and point the user to rec.hea.
  dir.Write("rec.hea", "rec 1 360\nrec.dat 16 200\n");
  // The length is given because one of the six bytes is zero and would otherwise end the string.
  dir.Write("rec.dat", std::string("\x01\x02\x03\xff\x00\x10", 6));
  // Some limits are tested just past their edge. 2147483648 is one more than the largest int, and
  // 18446744073709552 s is 18446744073709552000 ms, just above the largest 64-bit count of
  // 18446744073709551615.
  const ErrorCase cases[] = {
      // A record's samples are not annotations: read as words they would be random beats.
      {{"rec.dat"},
       "",
       1,
       "stressanalyzer: rec.dat: a signal file of the record rec.hea (samples, not beats): give "
       "rec.hea to detect the beats in it"},
      {{"utf16.txt"}, "", 1, "stressanalyzer: utf16.txt: UTF-16 text: save it as UTF-8"},
      {{"--fs", "250", "stray.txt"},
       "",
       1,
       "stray.txt: not a WFDB annotation file: no beat annotation in it; if it is a list of "
       "intervals, give --format list"},
      {{"bad.txt"}, "", 1, "stressanalyzer: bad.txt:3: not a number: \"12a\""},
      {{"--json", "bad.txt"}, "", 1, "bad.txt:3: not a number: \"12a\""},
      {{"--trace", "bad.txt"}, "", 1, "bad.txt:3: not a number: \"12a\""},
      {{"exp.txt"}, "", 1, "exp.txt:2: not a number: \"1e999\""},
      {{"nan.txt"}, "", 1, "nan.txt:1: not a number: \"nan\""},
      {{"-"}, "0x1F\n", 1, "<stdin>:1: not a number: \"0x1F\""},
      {{"missing.txt"}, "", 1, "missing.txt: cannot read: No such file or directory"},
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
      // The parser's own errors in the tool's words, with the option most likely meant.
      {{"--segments", "5m"},
       "",
       2,
       "stressanalyzer: unknown option --segments: did you mean --segment? (see --help)"},
      {{"--seg", "5m"}, "", 2, "unknown option --seg: did you mean --segment?"},
      {{"--tabel", "t.csv"}, "", 2, "unknown option --tabel: did you mean --table?"},
      {{"--jsno"}, "", 2, "unknown option --jsno: did you mean --json?"},
      {{"--segment=5m", "--qiuet"}, "", 2, "unknown option --qiuet: did you mean --quiet?"},
      {{"--xyzzy"}, "", 2, "unknown option --xyzzy (see --help)"},
      {{"-x"}, "", 2, "unknown option -x (see --help)"},
      {{"--age"}, "", 2, "--age: give its value (N)"},
      {{"--every", "5s"}, "", 2, "--every requires --sliding"},
      {{"--trace", "bad.txt", "table.csv"}, "", 2, "--trace takes one input at a time"},
      {{"--trace", "--json"}, "", 2, "excludes"},
      {{"--plot", "f.svg", "bad.txt", "table.csv"}, "", 2, "--plot takes one input at a time"},
      {{"--plot"}, "", 2, "--plot"},
      {{"-", "-"}, "", 2, "standard input ('-') can be read only once"},
      {{"--segment", "0"}, "", 2, "--segment: not a whole positive number of seconds"},
      {{"--segment", "5x"}, "", 2, "--segment: not a whole positive number"},
      {{"--segment", "-5"}, "", 2, "--segment"},
      {{"--segment", "1.5m"}, "", 2, "--segment: not a whole positive number"},
      {{"--segment", "m"}, "", 2, "--segment: not a whole positive number"},
      {{"--segment", ""}, "", 2, "--segment: not a whole positive number"},
      {{"--segment", "9999999999999h"}, "", 2, "--segment: not a whole positive number"},
      {{"--comma", "point", "bad.txt"}, "", 2, "--comma: not decimal or delimiter"},
      {{"--column", "2", "-"},
       "0,812\n1,500\n",
       1,
       "<stdin>:1: \"0,812\" could be one value with a decimal comma or two columns separated by "
       "a comma: --comma decimal or --comma delimiter says which"},
      // An input whose first line never ends is refused after a fixed amount of it.
      {{"--format", "list", "/dev/zero"}, "", 1, "/dev/zero:1: line longer than 65536 bytes"},
      // The figure never takes the place of an input or of a file that is not a figure.
      {{"--plot", "bad.txt"}, "", 2, "--plot \"bad.txt\" exists and is not an .svg file"},
      {{"--plot", "fig.svg", "fig.svg"}, "", 2, "--plot \"fig.svg\" is also an input"},
      {{"--plot", "./bad.txt", "bad.txt"}, "", 2, "--plot \"./bad.txt\" is also an input"},
      {{"--plot", ""}, "", 2, "--plot: give the figure's file name"},
      {{"--plot", "-", "--json", "bad.txt"},
       "",
       2,
       "--plot - writes the figure to standard output"},
      {{"--segment", "18446744073709552s"}, "", 2, "of at most 18446744073709551615 ms"},
      // Limits quoted as they are (they were "at least 1", and none for --every).
      {{"-j", "0", "bad.txt"},
       "",
       2,
       "-j: not a whole number of inputs at once from 1 to 2147483647"},
      {{"--sliding", "10s", "--every", "18446744073709552s", "bad.txt"},
       "",
       2,
       "--every: not a whole positive number of seconds, optionally with s, m or h (5, 5s, 1m), of "
       "at most 18446744073709551615 ms"},
      // Options --sliding has no use for (they were ignored without a word).
      {{"--sliding", "10s", "--no-hrv", "bad.txt"}, "", 2, "--no-hrv does not apply to --sliding"},
      {{"--sliding", "10s", "--window", "1000", "bad.txt"},
       "",
       2,
       "--window does not apply to --sliding"},
      // A name is shown whole, with what would not show escaped: one line still.
      {{"bad\nname.txt"}, "", 1, "stressanalyzer: bad\\x0aname.txt:3: not a number"},
  };
  // These checks hold for every failure: nothing on standard output, one line on standard error,
  // and the program's name in front. The label uses args.front(), so each case needs at least one
  // argument.
  for (const ErrorCase& c : cases) {
    const ToolRun run = RunTool(dir, c.args, c.input);
    const std::string what = c.args.front() + " ...";
    EXPECT_EQ(run.status, c.status) << what;
    EXPECT_EQ(run.out, "") << what;
    EXPECT_EQ(Lines(run.err).size(), 1u) << what << ": " << run.err;
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with the prefix.
    EXPECT_EQ(run.err.rfind("stressanalyzer: ", 0), 0u) << what << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << what << ": " << run.err;
  }
}

TEST(Tool, FigureToStandardOutputLongSegmentsAndOddNames) {
  ScratchDir dir;
  dir.Write("rec.txt", "800\n810\n820\n");
  dir.Write("odd\nname.txt", "800\n810\n820\n");
  const ToolRun figure = RunTool(dir, {"--plot", "-", "rec.txt"});
  EXPECT_EQ(figure.status, 0) << figure.err;
  EXPECT_EQ(figure.out.rfind("<?xml", 0), 0u) << "the figure alone, no report";
  EXPECT_EQ(figure.out.find("Source:"), std::string::npos);

  // The longest duration in whole hours that fits: 5124095576030 h is 18446744073708000000 ms, and
  // one hour more would pass 18446744073709551615. The end of the segment must not overflow
  // either, so all three values fall into a single segment.
  const json longest =
      OnlyReport(RunTool(dir, {"--json", "--segment", "5124095576030h", "rec.txt"}));
  ASSERT_EQ(longest["segments"].size(), 1u);
  EXPECT_EQ(longest["segments"][0]["intervals"]["read"], 3);

  const ToolRun odd = RunTool(dir, {"odd\nname.txt"});
  // The text report shows the line break as \x0a to keep the source on one line. JSON has its own
  // escaping, so after parsing the name comes back with the real line break.
  EXPECT_NE(odd.out.find("Source:        odd\\x0aname.txt\n"), std::string::npos) << odd.out;
  EXPECT_EQ(OnlyReport(RunTool(dir, {"--json", "odd\nname.txt"}))["source"], "odd\nname.txt");
}

TEST(Tool, OutputThatCannotBeWrittenIsAnError) {
  // On Linux each write to this device fails as if the disk were full. Other systems may not have
  // it, so the test is skipped there.
  if (!std::filesystem::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full";
  }
  ScratchDir dir;
  // The short outputs matter as much as the long ones. A few bytes, as from --version, may stay in
  // a buffer until the program ends, so the failure may first show when that buffer is flushed.
  const std::vector<std::string> cases[] = {
      {"--trace", kExample}, {kExample}, {"--help"}, {"--version"}};
  for (const std::vector<std::string>& args : cases) {
    const ToolRun run = RunTool(dir, args, "", "/dev/full");
    EXPECT_EQ(run.status, 1) << args.front();
    EXPECT_NE(run.err.find("stressanalyzer: cannot write the output"), std::string::npos)
        << args.front() << ": " << run.err;
  }
}

// Files as people have them, run through the program: what it reads, and what it says about it.
// A warning is about the data, not a note: --quiet keeps it, and --sliding gives it too (both
// once left it out).
TEST(Tool, WarningsAboutTheDataStayWithQuietAndComeWithSliding) {
  ScratchDir dir;
  const std::string rejected = "100\n120\n140\n";  // read as ms, and all implausible
  dir.Write("low.txt", rejected);
  // Each case needs at least two arguments, because the messages below print args[0] and args[1].
  const struct {
    std::vector<std::string> args;
    bool piped;  // standard input through a pipe, read as it arrives
  } cases[] = {
      {{"--quiet", "low.txt"}, false},
      {{"--quiet", "--table", "-", "low.txt"}, false},
      {{"--sliding", "10s", "low.txt"}, false},
      {{"--sliding", "10s", "--every", "5s", "--quiet", "low.txt"}, false},
      {{"--sliding", "10s", "--window", "60000", "--plot", "low.svg", "low.txt"}, false},
      {{"--sliding", "10s", "-"}, true},
  };
  for (const auto& c : cases) {
    // StartedTool serves the file cases as well; they simply leave its pipe unused.
    StartedTool tool(dir, c.args);
    if (c.piped) {
      // The data must be written before Wait, which closes the pipe. That close is also what tells
      // the tool that its input has ended.
      tool.Write(rejected);
    }
    const ToolRun run = tool.Wait();
    EXPECT_EQ(run.status, 0) << c.args[0] << " " << c.args[1] << ": " << run.err;
    EXPECT_NE(run.err.find(": warning: 3 of 3 values rejected as implausible (outside 350..1550 "
                           "ms); check the unit (--unit ms|s)"),
              std::string::npos)
        << c.args[0] << " " << c.args[1] << ": " << run.err;
  }
}

// An empty inErr is itself a demand: standard error must then be empty. An empty list of options
// runs the tool on the file alone.
struct InputCase {
  const char* name;
  std::string content;
  std::vector<std::string> options;
  std::vector<std::string> inErr;  // parts of standard error, in order
  std::vector<std::string> inOut;  // parts of the text report
};

std::string Repeat(const std::string& line, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += line;
  }
  return text;
}

TEST(Tool, SaysHowItReadTheFilesPeopleHave) {
  // Some expected figures, worked out: the decimal commas give 812 + 790 + 1500 = 3102 ms. The
  // leading gap of 12.0 s becomes 12000 ms and is the one value rejected. The window of 0 case
  // loses 30 of 60 intervals, above the quarter that brings the hint. Three beats 250 ticks apart
  // at 250 ticks a second bound two intervals of 1000 ms.
  const InputCase cases[] = {
      {"decimal commas",
       "0,812\n0,790\n1,500\n",
       {},
       {"decimal commas, read as decimal points", "3 of 3 values are below 10"},
       {"3 read, 3 accepted", "3 intervals, 3102 ms"}},
      {"byte-order mark",
       "\xef\xbb\xbf"
       "904\n913\n937\n",
       {},
       {},
       {"3 read, 3 accepted"}},
      {"byte-order mark before the header",
       "\xef\xbb\xbfRR\n904\n913\n937\n",
       {"--column", "RR"},
       {"line 1 \"RR\" taken as the header"},
       {"3 read, 3 accepted"}},
      {"seconds after a leading 12 s gap",
       "12.0\n0.812\n0.790\n0.805\n0.799\n",
       {},
       {"4 of 5 values are below 10, reading them as seconds"},
       {"values in s (most values below 10)", "5 read, 4 accepted, 1 rejected"}},
      {"every value rejected",
       "81\n79\n80\n",
       {},
       {"warning: 3 of 3 values rejected as implausible (outside 350..1550 ms); check the unit"},
       {"3 read, 0 accepted, 3 rejected"}},
      {"preamble of an HRV export",
       "Acme HRV\nRR Interval Data\n\nTime (s)\tRR (ms)\n0.000\t812\n0.812\t790\n1.602\t805\n",
       {"--column", "2"},
       {"skipped 3 lines before the first value (line 5); line 4 \"Time (s)\\x09RR (ms)\" taken "
        "as the header"},
       {"3 read, 3 accepted"}},
      {"typo in the first value",
       "l812\n790\n805\n800\n",
       {},
       {"line 1 \"l812\" taken as the header"},
       {"3 read, 3 accepted"}},
      {"a flat series: RMSSD raised and score clamped",
       "800\n800\n800\n800\n",
       {},
       {},
       {"RMSSD:         0.000 ms (below 1 ms, scored as 1 ms)\n",
        "Stress score:  3.0000 (clamped from ", "; age 35, KEP DB)\n"}},
      {"most intervals removed: a hint to measure in segments",
       Repeat("600\n", 30) + Repeat("1000\n", 30),
       {"--window", "0"},
       {},
       {"Outliers:      30 removed by the three-sigma passes over the stored series\n",
        "more than a quarter of the accepted intervals", "--segment 5m"}},
      {"a DOS end-of-file mark after the last line",
       "800\r\n810\r\n\x1A",
       {},
       {},
       {"2 read, 2 accepted"}},
      {"annotations cut at a word: a note, and the intervals before the cut",
       "\xFA\x04\xFA\x04\xFA\x04",  // three normal beats 250 ticks apart, no end-of-file word
       {"--fs", "250"},
       {"no end-of-file word: it may have been cut short"},
       {"; no end-of-file word: the file may be cut short", "2 read, 2 accepted"}},
  };
  ScratchDir dir;
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same file. Opening it for writing empties it first, so nothing of a
    // longer earlier case is left behind.
    dir.Write("input.txt", c.content);
    std::vector<std::string> args = c.options;
    args.push_back("input.txt");
    const ToolRun run = RunTool(dir, args);
    EXPECT_EQ(run.status, 0) << run.err;
    std::size_t at = 0;
    for (const std::string& part : c.inErr) {
      // Each search starts where the previous part was found, which checks the order. Once a part
      // is missing, at is npos and the parts after it fail too, so the first failure is the one to
      // look at.
      at = run.err.find(part, at);
      EXPECT_NE(at, std::string::npos) << part << " not in\n" << run.err;
    }
    if (c.inErr.empty()) {
      EXPECT_EQ(run.err, "");
    }
    for (const std::string& part : c.inOut) {
      EXPECT_NE(run.out.find(part), std::string::npos) << part << " not in\n" << run.out;
    }
  }
}

TEST(Tool, NoHintToSegmentWhenFewIntervalsAreRemoved) {
  ScratchDir dir;
  const ToolRun run = RunTool(dir, {kExample});
  EXPECT_EQ(run.status, 0) << run.err;
  // The count shows that intervals were removed here too, so the missing hint below comes from
  // their small share and not from an absence of outliers.
  EXPECT_NE(run.out.find("Outliers:      361 removed by the three-sigma passes"),
            std::string::npos);
  EXPECT_EQ(run.out.find("--segment"), std::string::npos) << run.out;
}

TEST(Tool, ReportsTheTrueTotalBeyondTheEnginesIntRange) {
  ScratchDir dir;
  dir.Write("long.txt", Repeat("1000\n", 2200000));  // 2200000000 ms, 25.5 days
  // The total of 2200000000 is above 2147483647, the largest int, and EngineFigures holds its
  // total in an int. The expected line is therefore written out instead of taken from FeedEngine.
  const ToolRun run = RunTool(dir, {"long.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Stored series: 2200000 intervals, 2200000000 ms\n"), std::string::npos)
      << run.out;
}

// The 22.5-hour recording in 5-minute measurements: each segment is what the engine gives for the
// values that start in it, and the text, JSON and trace forms agree on the cut.
TEST(Tool, SegmentsAreSeparateMeasurementsOfTheRecording) {
  const std::string path = std::string(KEP_RR_DATA_DIR) + "/nsr2db_nsr001.txt";
  const std::vector<unsigned> values = IntegersOf(path);
  constexpr std::uint64_t kSegmentMs = 300000;
  std::vector<std::vector<unsigned>> bySegment;
  std::vector<std::uint64_t> segmentOf;
  std::uint64_t startMs = 0;
  for (unsigned value : values) {
    // A value belongs to the segment in which it starts, even if it ends in the next. One of 800
    // ms that starts at 299500 is in segment 0; the next starts at 300300 and is in segment 1.
    const std::uint64_t segment = startMs / kSegmentMs;
    // Grows the list but does not shrink it. A value longer than a segment would skip some
    // numbers, which then stay as empty entries.
    bySegment.resize(std::max<std::size_t>(bySegment.size(), segment + 1));
    bySegment[segment].push_back(value);
    segmentOf.push_back(segment);
    // Every value moves the time on, including those the engine will reject. After the loop
    // startMs is the length of the whole recording.
    startMs += value;
  }
  ScratchDir dir;
  const json report = OnlyReport(RunTool(dir, {"--json", "--segment", "5m", path}));
  EXPECT_EQ(report["settings"]["segment_ms"], kSegmentMs);
  ExpectSameFigures(report, FeedEngine(values, 35, 0, 30000));
  std::size_t reported = 0;
  for (const json& segment : report["segments"]) {
    // The number comes from the report, not from the position in the array, because segments
    // without values are left out. The assertion that follows keeps a wrong number from indexing
    // past the end.
    const std::uint64_t number = segment["segment"];
    SCOPED_TRACE("segment " + std::to_string(number));
    ASSERT_LT(number, bySegment.size());
    ++reported;
    ExpectSameFigures(segment, FeedEngine(bySegment[number], 35, 0, 30000));
    EXPECT_EQ(segment["start_ms"], number * kSegmentMs);
    // The last segment ends with the recording and not at the next multiple of 300000 ms.
    EXPECT_EQ(segment["end_ms"], std::min((number + 1) * kSegmentMs, startMs));
  }
  const auto nonEmpty = std::count_if(bySegment.begin(), bySegment.end(),
                                      [](const auto& segment) { return !segment.empty(); });
  // The loop checks only the segments that are reported; this makes sure that none with values is
  // missing.
  EXPECT_EQ(reported, static_cast<std::size_t>(nonEmpty));

  // 300 without a unit means seconds, so this is the same cut as 5m and the text must call it 5
  // min.
  const ToolRun text = RunTool(dir, {"--segment", "300", path});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out.rfind("Segments of 5 min, each analysed from a fresh analyzer", 0), 0u);
  EXPECT_NE(text.out.find("\n      0      0:00:00      0:05:00    457 "), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("\nWhole recording, one analyzer:\nSource:"), std::string::npos);
  EXPECT_NE(text.out.find(", segments of 5 min\n"), std::string::npos);

  const ToolRun trace = RunTool(dir, {"--trace", "--segment", "5m", path});
  EXPECT_EQ(trace.status, 0) << trace.err;
  const std::vector<std::string> rows = Lines(trace.out);
  ASSERT_EQ(rows.size(), values.size() + 1);
  EXPECT_EQ(rows.front().substr(rows.front().size() - 8), ",segment");
  // A sample of the rows is enough, as each carries a segment number worked out from the running
  // time. Row i + 1 belongs to value i because row 0 is the header.
  for (std::size_t i = 0; i < values.size(); i += 997) {
    EXPECT_EQ(Fields(rows[i + 1]).back(), std::to_string(segmentOf[i])) << rows[i + 1];
  }
}

// --no-hrv leaves the HRV measures out of every report and changes nothing else.
TEST(Tool, NoHrvLeavesOutOnlyTheHrvMeasures) {
  ScratchDir dir;
  // Once for the plain report and once with segments, as each segment carries HRV measures of its
  // own.
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, std::vector<std::string>{"--segment", "5m"}}) {
    std::vector<std::string> with{"--json", kExample}, without{"--json", "--no-hrv", kExample};
    with.insert(with.begin(), extra.begin(), extra.end());
    without.insert(without.begin(), extra.begin(), extra.end());
    json full = OnlyReport(RunTool(dir, with));
    json lean = OnlyReport(RunTool(dir, without));
    ASSERT_TRUE(full["hrv"].is_object());
    // On an object that can be changed, operator[] adds a missing key as null, so a key left out
    // and a key set to null both pass. The erase below then makes the two reports comparable.
    EXPECT_TRUE(lean["hrv"].is_null());
    full.erase("hrv");
    lean.erase("hrv");
    EXPECT_EQ(full.contains("segments"), !extra.empty());
    // Pointers, because a list of the reports themselves would hold copies and the erasing would
    // not reach full and lean.
    for (json* report : {&full, &lean}) {
      if (!report->contains("segments")) {
        continue;
      }
      for (json& segment : (*report)["segments"]) {
        // One check for both: the measures must be null in the report made with --no-hrv and
        // present in the other.
        EXPECT_EQ(report == &lean, segment["hrv"].is_null());
        segment.erase("hrv");
      }
    }
    EXPECT_EQ(full, lean);
  }
  const ToolRun text = RunTool(dir, {"--no-hrv", "--segment", "5m", kExample});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("\nHRV:           not formed (--no-hrv)\n"), std::string::npos)
      << text.out;
  EXPECT_EQ(text.out.find("HRV per segment"), std::string::npos) << text.out;
}

// Standard input that the caller has read partly is read from where the tool finds it, in both
// passes: here a shell consumes the header line first.
TEST(Tool, ReadsStandardInputFromWhereItStands) {
  ScratchDir dir;
  const std::string path = dir.Write("with-title.txt", "title line\n812\n790\n805\n");
  // The shell and the tool share one open file and so one read position: after read has taken the
  // title, the tool starts at 812. Standard error is joined to the output, so any message would
  // make the JSON below unreadable and fail the test. The quotes allow for blanks in the paths.
  const std::string command = "{ read -r title; '" + std::string(STRESSANALYZER_PATH) +
                              "' --json -; } < '" + path + "' 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char block[4096];
  // Everything is read before pclose, which waits for the shell to end. A command with more output
  // than the pipe holds would otherwise block.
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, pipe)) > 0;) {
    out.append(block, got);
  }
  EXPECT_EQ(::pclose(pipe), 0) << out;
  const json report = json::parse(out);
  EXPECT_EQ(report["intervals"]["read"], 3);
  EXPECT_EQ(report["stored"]["total_ms"], 812 + 790 + 805);
}

// Standard input or a pipe cannot be read twice: it is kept in a temporary copy meanwhile.
TEST(Tool, ReadsAPipeLikeAFile) {
  ScratchDir dir;
  const std::string fifo = (dir.Path() / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string content = Repeat("812\n790\n805\n", 50000);  // far beyond any pipe buffer
  // Opening a FIFO for writing waits until someone opens it for reading, and RunTool returns only
  // when the tool has ended. The writer therefore needs a thread of its own, or the test would
  // wait for itself.
  std::thread writer([&fifo, &content] { WriteFile(fifo, content); });
  const json piped = OnlyReport(RunTool(dir, {"--json", fifo}));
  writer.join();
  dir.Write("file.txt", content);
  const json file = OnlyReport(RunTool(dir, {"--json", "file.txt"}));
  // Only these parts are compared, since the source differs by name. 50000 repeats of three lines
  // make 150000 values.
  EXPECT_EQ(piped["intervals"], file["intervals"]);
  EXPECT_EQ(piped["score"], file["score"]);
  EXPECT_EQ(piped["intervals"]["read"], 150000);
}

TEST(Tool, PlotWritesTheFigureBesideTheUnchangedReport) {
  ScratchDir dir;
  for (const std::vector<std::string>& report :
       {std::vector<std::string>{}, std::vector<std::string>{"--json"}}) {
    std::vector<std::string> args = report;
    args.push_back(kExample);
    // The run without a figure comes first and serves as the reference: adding --plot must not
    // change a byte of standard output.
    const ToolRun plain = RunTool(dir, args);
    args.insert(args.begin(), {"--plot", "figure.svg"});
    const ToolRun plotted = RunTool(dir, args);
    EXPECT_EQ(plotted.status, 0) << plotted.err;
    EXPECT_EQ(plotted.out, plain.out);
    const std::string svg = ReadFile(dir.Path() / "figure.svg");
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("polar_s810_exercise_ectopic_40min.txt"), std::string::npos);
    // The closing tag and its line break are 7 characters. Finding them at the end shows that the
    // figure was written to its end.
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    // Removed so that the second round cannot pass on the figure left by the first.
    std::filesystem::remove(dir.Path() / "figure.svg");
  }
}

// The figure goes in place whole, as the table does: an earlier figure stays until the new one
// is complete, no temporary file is left, and a link to a figure stays a link to the new one.
TEST(Tool, AFigureReplacesTheEarlierOneWhole) {
  ScratchDir dir;
  dir.Write("bad.txt", "800\n810\n12a\n");
  const std::string earlier = dir.Write("figure.svg", "<svg>earlier</svg>\n");
  // The target is relative, so the link leads to figure.svg beside it.
  std::filesystem::create_symlink("figure.svg", dir.Path() / "link.svg");
  // The input fails at its third line, so no new figure may take the place of the earlier one.
  EXPECT_EQ(RunTool(dir, {"--plot", "link.svg", "bad.txt"}).status, 1);
  EXPECT_EQ(ReadFile(earlier), "<svg>earlier</svg>\n");
  const ToolRun run = RunTool(dir, {"--plot", "link.svg", kExample});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "link.svg"));
  // Read through the target's own name, this shows that the new figure went to figure.svg and not
  // in place of the link.
  EXPECT_EQ(ReadFile(earlier).rfind("<?xml", 0), 0u);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    // Leaves out .stdin, .stdout and .stderr, which RunTool puts into the same directory.
    if (entry.path().filename().string().rfind(".std", 0) != 0) {
      names.push_back(entry.path().filename().string());
    }
  }
  // A directory is listed in no fixed order, so the names are sorted before the comparison. A
  // temporary file left behind would appear as an extra name.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"bad.txt", "figure.svg", "link.svg"}));
}

struct ExtremeFigureCase {
  std::string name;
  std::string values;
};

// Values far beyond any interval take up to 5 * 10^12 hours of the time axis (one of 10^14 ms
// in a 7-line list used to give a 473 MB figure, one of 10^18 ran out of memory): the figure's
// size and time follow its pixels with every option that draws over time.
TEST(Tool, AFiguresSizeAndTimeStayBoundedWhateverTheValues) {
  constexpr std::size_t kLargestBytes = 200000;        // a day's figure has 196 to 275 KB
  constexpr auto kSlowest = std::chrono::seconds(10);  // a few values, on a loaded machine
  const std::string beats = "800\n810\n790\n";
  // 2000 pairs of a plausible interval from 800 to 806 and a value just above 10^14, so huge gaps
  // fall between all the beats. The second part differs from pair to pair, which rules out equal
  // values.
  std::string many;
  for (int i = 0; i < 2000; ++i) {
    many += std::to_string(800 + i % 7) + "\n" + std::to_string(100000000000000 + i * 7919) + "\n";
  }
  const std::vector<ExtremeFigureCase> cases = {
      {"10^14 in the middle", beats + "100000000000000\n800\n805\n795\n"},
      {"10^18 in the middle", beats + "1000000000000000000\n800\n805\n795\n"},
      {"2^63 at the end", beats + "9223372036854775808\n"},
      {"2^64 - 1 first", "18446744073709551615\n" + beats},
      {"beyond 64 bits", beats + "99999999999999999999999\n" + beats},
      {"huge values in every position",
       "1000000000000000000\n18446744073709551615\n100000000000000\n9223372036854775807\n"},
      {"many huge values", many},
  };
  // Each option is combined with each case, 42 runs in all. A segment of 2 s against values of
  // 10^14 ms and more would mean billions of segments if the empty ones were drawn one by one.
  const std::vector<std::vector<std::string>> options = {{},
                                                         {"--segment", "5m"},
                                                         {"--segment", "2s"},
                                                         {"--sliding", "10s"},
                                                         {"--correct"},
                                                         {"--correct", "--segment", "5m"}};
  ScratchDir dir;
  for (const ExtremeFigureCase& c : cases) {
    dir.Write("values.txt", c.values);
    for (const std::vector<std::string>& option : options) {
      std::vector<std::string> args = {"--plot", "figure.svg"};
      args.insert(args.end(), option.begin(), option.end());
      args.push_back("values.txt");
      SCOPED_TRACE(c.name + " with " + (option.empty() ? "no option" : option.front()));
      const auto start = std::chrono::steady_clock::now();
      const ToolRun run = RunTool(dir, args);
      const auto elapsed = std::chrono::steady_clock::now() - start;
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_LT(elapsed, kSlowest);
      const std::string svg = ReadFile(dir.Path() / "figure.svg");
      EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
      EXPECT_LT(svg.size(), kLargestBytes);
      // Each run has to write its own figure: without this, a run that wrote nothing would be
      // judged by the one before it.
      std::filesystem::remove(dir.Path() / "figure.svg");
    }
  }
}

TEST(Tool, AFigureThatCannotBeWrittenIsAnErrorNamingTheFile) {
  ScratchDir dir;
  // Two ways to fail: a directory that does not exist stops the file from being created, while
  // /dev/full can be opened but takes no data.
  std::vector<std::pair<std::string, std::string>> cases = {
      {"no-such-dir/figure.svg", "no-such-dir/figure.svg: cannot write the figure: No such file"}};
  if (std::filesystem::exists("/dev/full")) {
    cases.emplace_back("/dev/full", "/dev/full: cannot write the figure: No space left");
  }
  for (const auto& [path, message] : cases) {
    const ToolRun run = RunTool(dir, {"--plot", path, kExample});
    EXPECT_EQ(run.status, 1) << path;
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    // Compared as a beginning, since the system's own wording of the error goes on after it, as in
    // "No such file or directory".
    EXPECT_EQ(run.err.rfind("stressanalyzer: " + message, 0), 0u) << run.err;
  }
}

TEST(Tool, HelpDocumentsTheExitStatusAndVersionIsTheProjects) {
  ScratchDir dir;
  const ToolRun help = RunTool(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  // The blanks around the 1 and the 2 tie them to the rows of the exit status table; a bare digit
  // would be found almost anywhere in the help.
  for (const char* part : {"--age", "--db", "--window", "--json", "--trace", "--unit", "--column",
                           "--comma", "--segment DURATION", "Segments:", "nsr2db_nsr001.txt",
                           "Exit status:", "  1  ", "  2  usage error"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
  const ToolRun version = RunTool(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  // Compared whole, so the version stands alone on its line with nothing before or after it.
  EXPECT_EQ(version.out, std::string("stressanalyzer ") + KEP_PROJECT_VERSION + "\n");
}

}  // namespace
}  // namespace kep::cli::test
