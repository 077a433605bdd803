// stressanalyzer --sliding: its rows against the live monitor fed the same values, the thinning
// by --every, standard input answered value by value, and the option values it refuses.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "artefacts/artefacts.h"
#include "engine/stress_analyzer.h"
#include "monitor/monitor.h"
#include "tests/cli/tool_runner.h"

namespace {

using kep::cli::test::Fields;
using kep::cli::test::Lines;
using kep::cli::test::ReadFile;
using kep::cli::test::RunTool;
using kep::cli::test::ScratchDir;
using kep::cli::test::StartedTool;
using kep::cli::test::ToolRun;

constexpr std::size_t kLeadColumns = 4;  // line, time_s, value_ms, status
constexpr std::size_t kTimeColumn = 1;
constexpr std::size_t kValueColumn = 2;
constexpr std::size_t kStatusColumn = 3;

std::vector<std::int64_t> Values(const std::string& recording) {
  std::vector<std::int64_t> values;
  for (const std::string& line : Lines(ReadFile(recording))) {
    values.push_back(std::stoll(line));
  }
  return values;
}

// A row's figures must be the monitor's after its time (time_s gives time_ms): the same double
// (the CSV writes the shortest text that reads back as it), empty where the monitor has none,
// the index too without a score. `trailing`: columns after the figures.
void ExpectRow(const std::vector<std::string>& fields, const kep::monitor::Figures& figures,
               std::size_t trailing = 0) {
  const auto named = kep::monitor::NamedFigures(figures);
  ASSERT_EQ(std::string(named[0].name), "time_ms");
  ASSERT_EQ(fields.size(), kLeadColumns + named.size() - 1 + trailing);
  EXPECT_EQ(std::llround(std::stod(fields[kTimeColumn]) * 1000),
            static_cast<long long>(figures.timeMs));
  for (std::size_t i = 1; i < named.size(); ++i) {
    const std::string& field = fields[kLeadColumns + i - 1];
    const bool index = std::string(named[i].name) == "index";
    if (named[i].value && !(index && !figures.score)) {
      ASSERT_FALSE(field.empty()) << named[i].name;
      EXPECT_EQ(std::stod(field), *named[i].value) << named[i].name;
    } else {
      EXPECT_EQ(field, "") << named[i].name;
    }
  }
}

TEST(ToolSliding, RowsAreTheMonitorsFiguresAfterEveryValue) {
  std::vector<std::int64_t> values =
      Values(KEP_RR_DATA_DIR "/polar_s810_exercise_ectopic_40min.txt");
  ASSERT_GT(values.size(), 1000u);
  values.resize(1000);
  values.insert(values.begin() + 500, {-40, 2400, 300});  // rejected; the last two take time
  std::string text = "# a comment line, skipped\n";
  for (const std::int64_t value : values) {
    text += std::to_string(value) + "\n";
  }
  ScratchDir dir;
  dir.Write("beats.txt", text);
  const ToolRun run =
      RunTool(dir, {"--sliding", "1m", "--age", "50", "--db", "heartmath", "beats.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> rows = Lines(run.out);
  ASSERT_EQ(rows.size(), values.size() + 1);
  const std::vector<std::string> header = Fields(rows[0]);
  ASSERT_EQ(header.size(), kLeadColumns + kep::monitor::kFigureCount - 1);
  EXPECT_EQ(std::vector<std::string>(header.begin(), header.begin() + kLeadColumns),
            (std::vector<std::string>{"line", "time_s", "value_ms", "status"}));
  EXPECT_EQ(header[kLeadColumns], "window.count");
  EXPECT_EQ(header.back(), "window.coherence");

  kep::monitor::Monitor monitor({60'000, 50, 1, true});
  for (std::size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE("value " + std::to_string(i + 1));
    const bool accepted = monitor.AddValue(values[i]) != kep::monitor::kRejected;
    const std::vector<std::string> fields = Fields(rows[i + 1]);
    ASSERT_GE(fields.size(), kLeadColumns);
    EXPECT_EQ(fields[0], std::to_string(i + 2));  // after the comment line
    EXPECT_EQ(fields[kValueColumn], std::to_string(values[i]));
    EXPECT_EQ(fields[kStatusColumn], accepted ? "accepted" : "rejected");
    ExpectRow(fields, monitor.Current());
    if (testing::Test::HasFailure()) {
      return;
    }
  }
}

// With --correct the monitor is fed the corrected series, each corrected interval at its own
// time, and each row names what the interval came from, as the trace does.
TEST(ToolSliding, CorrectFeedsTheMonitorTheCorrectedSeries) {
  std::vector<std::int64_t> values =
      Values(KEP_RR_DATA_DIR "/polar_s810_exercise_ectopic_40min.txt");
  values.resize(1200);
  values[300] += values[301];  // a missed beat
  values.erase(values.begin() + 301);
  const std::int64_t split = values[700];  // an extra beat
  values[700] = split / 3;
  values.insert(values.begin() + 701, split - split / 3);
  std::string text;
  for (const std::int64_t value : values) {
    text += std::to_string(value) + "\n";
  }
  ScratchDir dir;
  dir.Write("beats.txt", text);
  const ToolRun run = RunTool(dir, {"--sliding", "1m", "--correct", "beats.txt"});
  ASSERT_EQ(run.status, 0) << run.err;

  const kep::artefacts::Correction correction =
      kep::artefacts::Correct(values, {CKEPStressAnalyzer::kMinRRI, CKEPStressAnalyzer::kMaxRRI});
  ASSERT_GE(correction.counts[static_cast<std::size_t>(kep::artefacts::Kind::kMissed)].corrected,
            1u);
  ASSERT_GE(correction.counts[static_cast<std::size_t>(kep::artefacts::Kind::kExtra)].corrected,
            1u);
  const std::vector<std::string> rows = Lines(run.out);
  ASSERT_EQ(rows.size(), correction.intervalsMs.size() + 1);
  const std::vector<std::string> header = Fields(rows[0]);
  ASSERT_GE(header.size(), 2u);
  EXPECT_EQ(header[header.size() - 2], "artefact");
  EXPECT_EQ(header.back(), "read_ms");

  kep::monitor::Monitor monitor({60'000, 35, 0, true});
  std::int64_t sum = 0;
  for (std::size_t k = 0; k < correction.intervalsMs.size(); ++k) {
    SCOPED_TRACE("corrected interval " + std::to_string(k));
    const std::int64_t interval = correction.intervalsMs[k];
    sum += interval;
    const bool accepted = monitor.AddValue(interval) != kep::monitor::kRejected;
    const std::vector<std::string> fields = Fields(rows[k + 1]);
    ASSERT_GE(fields.size(), kLeadColumns + 2);
    const kep::artefacts::Origin& origin = correction.origins[k];
    EXPECT_EQ(fields[0], std::to_string(origin.first + 1));  // the line of its first value read
    EXPECT_EQ(fields[kValueColumn], std::to_string(interval));
    EXPECT_EQ(fields[kStatusColumn], accepted ? "accepted" : "rejected");
    // The kind of the values read it came from: the first of them not normal.
    kep::artefacts::Kind kind = kep::artefacts::Kind::kNormal;
    for (std::size_t i = origin.first + origin.count; i-- > origin.first;) {
      kind = correction.findings[i].kind != kep::artefacts::Kind::kNormal
                 ? correction.findings[i].kind
                 : kind;
    }
    EXPECT_EQ(fields[fields.size() - 2], kep::artefacts::KindName(kind));
    ExpectRow(fields, monitor.Current(), 2);
    if (testing::Test::HasFailure()) {
      return;
    }
  }
  std::int64_t read = 0;
  for (const std::int64_t value : values) {
    read += value;
  }
  EXPECT_EQ(sum, read);  // the time axis is that of the values read
  EXPECT_EQ(std::llround(std::stod(Fields(rows.back())[kTimeColumn]) * 1000), read);
  // With the figure the same rows, and the figure marks the corrected beats.
  const ToolRun plotted =
      RunTool(dir, {"--sliding", "1m", "--correct", "--plot", "sliding.svg", "beats.txt"});
  ASSERT_EQ(plotted.status, 0) << plotted.err;
  EXPECT_EQ(plotted.out, run.out);
  EXPECT_NE(ReadFile(dir.Path() / "sliding.svg").find(">corrected ("), std::string::npos);
  // Without --correct the rows are those of the values read, without the two columns.
  const ToolRun plain = RunTool(dir, {"--sliding", "1m", "beats.txt"});
  EXPECT_EQ(Lines(plain.out).size(), values.size() + 1);
  EXPECT_EQ(Fields(Lines(plain.out)[0]).size(), header.size() - 2);
}

TEST(ToolSliding, EveryWritesTheFirstRowAtOrAfterEachMultiple) {
  ScratchDir dir;
  // 700 ms beats: times 700, 1400, ...; 2000 ms takes its time though rejected.
  std::string text;
  for (int i = 0; i < 40; ++i) {
    text += i == 20 ? "2000\n" : "700\n";
  }
  dir.Write("beats.txt", text);
  const ToolRun run = RunTool(dir, {"--sliding", "10s", "--every", "5s", "beats.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> times;
  for (const std::string& row : Lines(run.out)) {
    times.push_back(Fields(row)[kTimeColumn]);
  }
  // The first value, then the first at or after 5 s, 10 s, ...: 14 * 700 = 9800 is before 10 s,
  // 20 * 700 + 2000 = 16000 passes 15 s in one value.
  EXPECT_EQ(times,
            (std::vector<std::string>{"time_s", "0.7", "5.6", "10.5", "16.0", "20.2", "25.1"}));
}

// Values at and beyond the 64-bit range, as a file holds them. They once carried the time to the
// top of the range, printed through a double ("18446744073709551616"), where it stuck: the window
// never slid again, and score and index came with an empty RMSSD. Now each takes no time (one
// that fits takes its time up to monitor::kLastGapTimeMs), the time is printed exact (time_s, in
// seconds with the ms as decimals), and the window slides on.
TEST(ToolSliding, HugeValuesTakeNoTimeAndTimesArePrintedExact) {
  const struct {
    const char* value;
    const char* timeS;
  } huge[] = {
      {"800", "0.8"},
      {"810", "1.61"},
      {"18446744073709551615", "1.61"},     // once 18446744073709551616
      {"99999999999999999999999", "1.61"},  // beyond 64 bits; once the same
      {"4611686018427386000", "4611686018427387.61"},
  };
  std::string text;
  for (const auto& row : huge) {
    text += std::string(row.value) + "\n";
  }
  constexpr int kBeats = 45;
  std::uint64_t timeMs = 4611686018427387610u;
  std::vector<std::string> beatTimes;
  for (int i = 0; i < kBeats; ++i) {
    const int beatMs = 790 + 10 * (i % 3);
    text += std::to_string(beatMs) + "\n";
    timeMs += static_cast<std::uint64_t>(beatMs);
    std::string ms = std::to_string(1000 + timeMs % 1000).substr(1);
    ms.erase(ms.find_last_not_of('0') + 1);
    beatTimes.push_back(std::to_string(timeMs / 1000) + "." + (ms.empty() ? "0" : ms));
  }
  ScratchDir dir;
  dir.Write("huge.txt", text);
  const ToolRun run = RunTool(dir, {"--sliding", "10s", "huge.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> rows = Lines(run.out);
  ASSERT_EQ(rows.size(), 1 + std::size(huge) + kBeats);
  const std::vector<std::string> header = Fields(rows[0]);
  const auto column = [&](const char* name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string> fields = Fields(rows[i]);
    SCOPED_TRACE(rows[i]);
    const std::string& expected =
        i <= std::size(huge) ? huge[i - 1].timeS : beatTimes[i - 1 - std::size(huge)];
    EXPECT_EQ(fields[column("time_s")], expected);
    EXPECT_LE(std::stoul(fields[column("window.count")]), 13u);
    EXPECT_EQ(fields[column("window.rmssd_ms")].empty(), fields[column("window.score")].empty());
  }
  EXPECT_EQ(Fields(rows.back())[column("window.count")], "13");
}

// The tool on a pipe: each value written, its row must come back before the next is written.
TEST(ToolSliding, StandardInputGetsEachRowAsItsValueArrives) {
  int in[2];
  int out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string path = STRESSANALYZER_PATH;
  std::string a1 = "--sliding", a2 = "10s", a3 = "-";
  char* argv[] = {path.data(), a1.data(), a2.data(), a3.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);

  std::string received;
  // Reads until `lines` complete lines have come, for at most 10 s.
  auto awaitLines = [&](std::size_t lines) {
    pollfd ready{out[0], POLLIN, 0};
    while (Lines(received).size() < lines || received.back() != '\n') {
      if (::poll(&ready, 1, 10'000) <= 0) {
        return false;
      }
      char buffer[4096];
      const ssize_t got = ::read(out[0], buffer, sizeof buffer);
      if (got <= 0) {
        return false;
      }
      received.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  };
  // The first value's line tells a plain list from other input, so the header comes with its row.
  const char* values[] = {"800\n", "810\n"};
  for (std::size_t i = 0; i < 2; ++i) {
    ASSERT_EQ(::write(in[1], values[i], 4), 4);
    EXPECT_TRUE(awaitLines(i + 2)) << "no row for value " << i + 1 << " while the input is open";
  }
  ::close(in[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  (void)awaitLines(3);
  ::close(out[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::vector<std::string> rows = Lines(received);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(Fields(rows[2])[kTimeColumn], "1.61");
}

// Standard input through a pipe: anything but a plain list in ms is read as the same content
// given by name is, from a copy (it was read as a plain list: seconds read as ms, every row
// rejected without a word; a header, a table, an HRM or WFDB file stopped at line 1).
TEST(ToolSliding, PipeIsReadAsTheSameFileByName) {
  std::string seconds;
  std::string commas;
  for (int i = 0; i < 40; ++i) {
    seconds += i % 2 == 0 ? "0.800\n" : "0.815\n";
    commas += i % 2 == 0 ? "0,800\n" : "0,815\n";
  }
  const std::string hrm = ReadFile(std::string(KEP_TEST_DATA_DIR) + "/polar_hrm/exercise_rri.hrm");
  const std::string wfdb = ReadFile(std::string(KEP_TEST_DATA_DIR) + "/wfdb/100.atr");
  struct Case {
    const char* what;
    std::string content;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"a list in seconds", seconds, {}},
      {"decimal commas", commas, {}},
      {"a header line", "# logger 2\nrr_ms\n800\n815\n790\n", {}},
      {"a table and --column", "t,rr\n0,800\n1,815\n2,790\n", {"--column", "rr"}},
      {"a column by index", "800;1\n815;1\n", {"--column", "1"}},
      {"a Polar HRM file", hrm, {}},
      {"a WFDB annotation file", wfdb, {"--fs", "360"}},
      {"a plain list in ms", "800\n815\n790\n", {}},
  };
  for (const Case& test : cases) {
    ScratchDir dir;
    const std::string file = dir.Write("input", test.content);
    std::vector<std::string> args{"--sliding", "10s"};
    args.insert(args.end(), test.options.begin(), test.options.end());
    std::vector<std::string> byName = args;
    byName.push_back("input");
    args.push_back("-");
    const ToolRun named = RunTool(dir, byName);
    ASSERT_EQ(named.status, 0) << test.what << ": " << named.err;
    StartedTool piped(dir, args);
    piped.Write(test.content);
    const ToolRun run = piped.Wait();
    EXPECT_EQ(run.status, 0) << test.what << ": " << run.err;
    EXPECT_EQ(run.out, named.out) << test.what;
    std::string err = run.err;
    for (std::size_t at; (at = err.find("<stdin>")) != std::string::npos;) {
      err.replace(at, 7, "input");
    }
    EXPECT_EQ(err, named.err) << test.what;
  }
}

// The figure with --sliding adds the sliding score to the score panel and a panel of the sliding
// RMSSD and LF/HF; the rows are those written without a figure.
TEST(ToolSliding, PlotDrawsTheSlidingFiguresBesideTheSameRows) {
  ScratchDir dir;
  const std::string recording = KEP_RR_DATA_DIR "/polar_s810_exercise_ectopic_40min.txt";
  const ToolRun rows = RunTool(dir, {"--sliding", "2m", recording});
  const ToolRun plotted = RunTool(dir, {"--sliding", "2m", "--plot", "sliding.svg", recording});
  ASSERT_EQ(plotted.status, 0) << plotted.err;
  EXPECT_EQ(plotted.out, rows.out);
  const std::string svg = ReadFile(dir.Path() / "sliding.svg");
  ASSERT_EQ(RunTool(dir, {"--plot", "plain.svg", recording}).status, 0);
  const std::string plain = ReadFile(dir.Path() / "plain.svg");
  for (const char* line : {"sliding-score-line", "sliding-rmssd-line", "sliding-lf-hf-line"}) {
    EXPECT_NE(svg.find(line), std::string::npos) << line;
    EXPECT_EQ(plain.find(line), std::string::npos) << line;
  }
  EXPECT_NE(svg.find("sliding score over the last 2 min"), std::string::npos);
  EXPECT_NE(svg.find(">Sliding window over the last 2 min<"), std::string::npos);
  // Every panel of the plain figure is still there.
  for (const char* panel : {"id=\"score\"", "id=\"spectrum\"", "Poincar"}) {
    EXPECT_NE(svg.find(panel), std::string::npos) << panel;
  }
}

TEST(ToolSliding, UsageErrorsOfTheWindowAndTheRows) {
  ScratchDir dir;
  dir.Write("a.txt", "800\n810\n");
  dir.Write("b.txt", "800\n810\n");
  std::filesystem::create_directory(dir.Path() / "both");
  dir.Write("both/a.txt", "800\n810\n");
  dir.Write("both/b.txt", "800\n810\n");
  const std::vector<std::vector<std::string>> cases = {
      {"--sliding", "9s", "a.txt"},
      {"--sliding", "0", "a.txt"},
      {"--sliding", "", "a.txt"},
      {"--sliding", "-5m", "a.txt"},
      {"--sliding", "1441m", "a.txt"},
      {"--sliding", "25h", "a.txt"},
      {"--sliding", "5x", "a.txt"},
      {"--every", "5s", "a.txt"},
      {"--sliding", "5m", "--every", "0", "a.txt"},
      {"--sliding", "5m", "--json", "a.txt"},
      {"--sliding", "5m", "--trace", "a.txt"},
      {"--sliding", "5m", "--segment", "1m", "a.txt"},
      {"--sliding", "5m", "a.txt", "b.txt"},
      {"--sliding", "5m", "--plot", "-", "a.txt"},
      {"--sliding", "5m", "--table", "t.csv", "a.txt"},
      {"--sliding", "5m", "both"}};  // a folder of two recordings
  for (const auto& args : cases) {
    const ToolRun run = RunTool(dir, args);
    std::string joined;
    for (const std::string& arg : args) {
      joined += arg + " ";
    }
    EXPECT_EQ(run.status, 2) << joined;
    EXPECT_EQ(run.out, "") << joined;
    EXPECT_EQ(Lines(run.err).size(), 1u) << joined << run.err;
  }
  for (const char* window : {"10s", "24h", "1440m"}) {
    EXPECT_EQ(RunTool(dir, {"--sliding", window, "a.txt"}).status, 0) << window;
  }
}

}  // namespace
