// The tool over many inputs: the CSV table, folder inputs, jobs at once, progress and notes.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/cli/tool_runner.h"

namespace kep::cli::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Table = std::vector<std::vector<std::string>>;

const std::string kRr = KEP_RR_DATA_DIR;
const std::string kWfdb = std::string(KEP_TEST_DATA_DIR) + "/wfdb";

// The rows of a CSV text, fields unquoted ("" a quote inside a quoted field).
Table ParseCsv(const std::string& text) {
  // A row is stored when its newline comes, so text after the last newline would be dropped and an
  // empty text gives an empty table. Commas and newlines inside quotes are ordinary characters of
  // the field.
  Table rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (quoted) {
      // Two quotes inside a quoted field stand for one: "odd, ""name"".txt" reads as odd,
      // "name".txt. The second quote is skipped, or it would be taken for the closing one.
      if (c == '"' && at + 1 < text.size() && text[at + 1] == '"') {
        field += '"';
        ++at;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      // A moved-from string holds an unspecified value, so it is cleared before the next field is
      // gathered in it.
      field.clear();
    } else if (c == '\n') {
      row.push_back(std::move(field));
      field.clear();
      rows.push_back(std::move(row));
      row.clear();
    } else {
      field += c;
    }
  }
  return rows;
}

// The JSON report's value at a '.' path; a discarded value where the report has none.
json FieldAt(const json& report, const std::string& path) {
  // The walk moves a pointer down the report and copies just the value it ends on.
  const json* at = &report;
  std::size_t from = 0;
  while (true) {
    const std::size_t dot = path.find('.', from);
    // For "stored.count" the first turn takes characters 0 to 5, "stored", and the second starts
    // at 7 and takes the rest, because a count of npos runs to the end of the path.
    const std::string key = path.substr(from, dot == std::string::npos ? dot : dot - from);
    // The key is checked before the lookup because operator[] on a const object must not be given
    // a missing key. Discarded differs from null: null is a value the report does hold, discarded
    // sends the caller to look elsewhere.
    if (!at->is_object() || !at->contains(key)) {
      return json(json::value_t::discarded);
    }
    at = &(*at)[key];
    if (dot == std::string::npos) {
      return *at;
    }
    from = dot + 1;
  }
}

// A table cell is the report's field: empty for null, a number that reads back as the same
// double, true/false, or the text.
void ExpectCellIs(const std::string& cell, const json& field, const std::string& column) {
  if (field.is_null()) {
    EXPECT_EQ(cell, "") << column;
  } else if (field.is_number()) {
    // The comparison is exact, without a tolerance, so the cell has to carry enough digits to give
    // the same double back.
    EXPECT_EQ(std::strtod(cell.c_str(), nullptr), field.get<double>()) << column << " " << cell;
  } else if (field.is_boolean()) {
    EXPECT_EQ(cell, field.get<bool>() ? "true" : "false") << column;
  } else {
    // What is left must be a string: get throws for an object, an array or a discarded value, so
    // callers turn discarded into null first.
    EXPECT_EQ(cell, field.get<std::string>()) << column;
  }
}

// Runs the same inputs once as a table and once as JSON lines, then walks both together and checks
// the table cell by cell, for whole recordings and segments, with and without correction.
TEST(ToolTable, RowsAreTheJsonReportsAndAFailedInputGetsAnErrorRow) {
  ScratchDir dir;
  dir.Write("bad.txt", "800\n810\n12a\n");
  // The comma and the quotes in this name force the source cell to be quoted and its quotes
  // doubled.
  dir.Write("odd, \"name\".txt", "800\n810\n820\n");
  const std::vector<std::string> inputs{kRr + "/supine_rest_15min.txt", "bad.txt",
                                        kWfdb + "/100.atr", "odd, \"name\".txt"};
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, std::vector<std::string>{"--segment", "5m"},
        std::vector<std::string>{"--correct"},
        std::vector<std::string>{"--correct", "--segment", "5m"}}) {
    // Both runs get the same options and inputs in the same order; what differs is the output form
    // put in front.
    std::vector<std::string> args = extra;
    args.insert(args.end(), inputs.begin(), inputs.end());
    std::vector<std::string> jsonArgs = args;
    jsonArgs.insert(jsonArgs.begin(), "--json");
    args.insert(args.begin(), {"--table", "-"});
    const ToolRun table = RunTool(dir, args);
    const ToolRun reports = RunTool(dir, jsonArgs);
    EXPECT_EQ(table.status, 1);
    EXPECT_EQ(table.err, reports.err);  // the same message, on standard error too
    const Table rows = ParseCsv(table.out);
    const std::vector<std::string> lines = Lines(reports.out);
    // Four inputs give three JSON lines, since bad.txt has no report.
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_FALSE(rows.empty());
    const std::vector<std::string>& header = rows[0];
    // The loops below address these two columns by number, so their places are checked first.
    ASSERT_EQ(header[0], "source");
    ASSERT_EQ(header[1], "error");
    // This looks at the first option alone, so --correct has to stay first in the option lists
    // above.
    const bool correcting = !extra.empty() && extra.front() == "--correct";
    EXPECT_EQ(std::find(header.begin(), header.end(), "artefacts.ectopic.found") != header.end(),
              correcting);
    // Runs over the table rows across all inputs, as an input can fill several rows; row 0 is the
    // header.
    std::size_t at = 1;
    for (std::size_t input = 0; input < inputs.size(); ++input) {
      if (inputs[input] == "bad.txt") {
        ASSERT_LT(at, rows.size());
        EXPECT_EQ(rows[at][0], "bad.txt");
        EXPECT_EQ(rows[at][1], "bad.txt:3: not a number: \"12a\"");
        // Apart from its name and message a failed input leaves its row blank, but the row still
        // has to reach the last column.
        for (std::size_t column = 2; column < header.size(); ++column) {
          EXPECT_EQ(rows[at][column], "") << header[column];
        }
        ++at;
        continue;
      }
      const json report = json::parse(lines[input < 1 ? input : input - 1]);
      const json segments = report.contains("segments") ? report["segments"] : json::array();
      // A report without segments still takes one row, for the whole recording.
      const std::size_t count = segments.empty() ? 1 : segments.size();
      for (std::size_t n = 0; n < count; ++n, ++at) {
        ASSERT_LT(at, rows.size());
        ASSERT_EQ(rows[at].size(), header.size()) << table.out;
        EXPECT_EQ(rows[at][1], "");
        for (std::size_t column = 0; column < header.size(); ++column) {
          // The error column has no counterpart in the report; it was checked to be empty above.
          if (column == 1) {
            continue;
          }
          // The segment's own value comes first. A field that the segment lacks is then looked up
          // in the whole report, which is how values shared by its rows are found.
          json field = segments.empty() ? json(json::value_t::discarded)
                                        : FieldAt(segments[n], header[column]);
          if (field.is_discarded()) {
            field = FieldAt(report, header[column]);
          }
          if (field.is_discarded()) {
            field = nullptr;  // another kind of input's field
          }
          ExpectCellIs(rows[at][column], field, header[column]);
        }
      }
    }
    // Every row has been accounted for, so the table has none beyond those of the inputs.
    EXPECT_EQ(at, rows.size());
  }
}

// Takes the run with one job as the reference and expects byte-identical output and messages from
// runs with more, whichever input finishes first.
TEST(ToolTable, RowsAreTheSameForEveryNumberOfJobs) {
  ScratchDir dir;
  fs::create_directory(dir.Path() / "many");
  const char* names[] = {"supine_rest_15min.txt", "polar_s810_seated_rest_6min.txt",
                         "polar_s810_exercise_ectopic_40min.txt", "mitdb_100.txt"};
  for (int copy = 0; copy < 3; ++copy) {
    for (const char* name : names) {
      // The copy number in front keeps the names apart, as copy_file fails on a target that
      // exists.
      fs::copy_file(kRr + "/" + name, dir.Path() / "many" / (std::to_string(copy) + "_" + name));
    }
  }
  dir.Write("many/broken.txt", "800\nx\n");
  for (const bool correct : {false, true}) {
    const auto args = [correct](const char* jobs) {
      std::vector<std::string> list{"-j", jobs, "--segment", "2m", "--table", "-", "many"};
      if (correct) {
        list.insert(list.begin(), "--correct");
      }
      return list;
    };
    const ToolRun one = RunTool(dir, args("1"));
    EXPECT_EQ(one.status, 1);
    // Three copies of four recordings and broken.txt are 13 inputs; with the header that makes at
    // least 14 lines.
    EXPECT_GT(Lines(one.out).size(), 13u);
    // 64 jobs are more than the 13 inputs there are to share out.
    for (const char* jobs : {"2", "5", "64"}) {
      const ToolRun run = RunTool(dir, args(jobs));
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, one.out) << jobs << correct;
      EXPECT_EQ(run.err, one.err) << jobs << correct;
    }
  }
  const ToolRun reports = RunTool(dir, {"-j", "1", "--json", "many"});
  EXPECT_EQ(RunTool(dir, {"-j", "6", "--json", "many"}).out, reports.out);
}

TEST(ToolTable, DatabaseFolderRowsFollowItsRecordsFile) {
  ScratchDir dir;
  fs::create_directory(dir.Path() / "db");
  // Record 100 gets both annotation files, while 101 below gets just a .qrs, so the choice of
  // annotator decides whether 101 can be read.
  for (const char* name : {"100.atr", "100.hea", "100.qrs"}) {
    fs::copy_file(kWfdb + "/" + name, dir.Path() / "db" / name);
  }
  fs::copy_file(kWfdb + "/100.qrs", dir.Path() / "db" / "101.qrs");
  fs::copy_file(kWfdb + "/100.hea", dir.Path() / "db" / "101.hea");
  dir.Write("db/RECORDS", "100\n101\nmissing\n");
  // Without --annotator the .atr file is wanted and 101 fails. With "atr,qrs" 101 falls back to
  // its .qrs file. The record that has neither is listed under the first annotator, as
  // missing.atr.
  const struct {
    std::vector<std::string> annotator;
    std::vector<std::string> sources;
    std::vector<bool> failed;
  } cases[] = {
      {{}, {"db/100.atr", "db/101.atr", "db/missing.atr"}, {false, true, true}},
      {{"--annotator", "atr,qrs"},
       {"db/100.atr", "db/101.qrs", "db/missing.atr"},
       {false, false, true}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.annotator;
    args.insert(args.end(), {"--table", "-", "db"});
    const ToolRun run = RunTool(dir, args);
    // The missing record fails in both cases, so neither run ends with 0.
    EXPECT_EQ(run.status, 1);
    const Table rows = ParseCsv(run.out);
    // One row for each record in RECORDS, and the header.
    ASSERT_EQ(rows.size(), c.sources.size() + 1) << run.out;
    for (std::size_t at = 0; at < c.sources.size(); ++at) {
      EXPECT_EQ(rows[at + 1][0], c.sources[at]);
      EXPECT_EQ(rows[at + 1][1].empty(), !c.failed[at]) << rows[at + 1][1];
    }
  }
}

// A folder of signal records gives the rows its files give when named: the WFDB record without
// annotations from its signals, the annotated one from its annotations, EDF and ECG text files.
TEST(ToolTable, SignalRecordsInAFolderGiveTheRowsTheyGiveWhenNamed) {
  const std::string data = KEP_TEST_DATA_DIR;
  ScratchDir dir;
  fs::create_directory(dir.Path() / "sig");
  const std::vector<std::pair<std::string, std::string>> copies = {
      {data + "/wfdb_signal/100.hea", "sig/100.hea"},
      {data + "/wfdb_signal/100.dat", "sig/100.dat"},
      {data + "/ecg/mitdb_105.atr", "sig/105.atr"},
      {data + "/ecg/mitdb_105.hea", "sig/105.hea"},
      {data + "/edf/test_subsecond.edf", "sig/night.edf"},
      {data + "/ecg/polar_h10_cut.csv", "sig/strap.csv"}};
  for (const auto& [from, to] : copies) {
    fs::copy_file(from, dir.Path() / to);
  }
  // The annotated record's header names its signal file, which is there: its annotations still
  // stand for it.
  fs::copy_file(data + "/ecg/mitdb_105.dat", dir.Path() / "sig/mitdb_105.dat");
  const ToolRun folder = RunTool(dir, {"--table", "-", "sig"});
  const ToolRun named = RunTool(
      dir, {"--table", "-", "sig/100.hea", "sig/105.atr", "sig/night.edf", "sig/strap.csv"});
  EXPECT_EQ(folder.status, 1);  // the EDF file holds no ECG lead: its error row
  EXPECT_EQ(folder.out, named.out);
  const Table rows = ParseCsv(folder.out);
  ASSERT_EQ(rows.size(), 5u) << folder.out;
  EXPECT_EQ(rows[3][0], "sig/night.edf");
  EXPECT_NE(rows[3][1].find("no ECG lead"), std::string::npos) << rows[3][1];
  for (const std::size_t at : {1u, 2u, 4u}) {
    EXPECT_EQ(rows[at][1], "") << rows[at][0];
  }
}

TEST(ToolTable, HostileFolderGivesARowOrAMessageForEveryFileAndFinishes) {
  ScratchDir dir;
  fs::create_directory(dir.Path() / "h");
  fs::copy_file(kRr + "/supine_rest_15min.txt", dir.Path() / "h" / "a.txt");
  fs::create_symlink("a.txt", dir.Path() / "h" / "b.txt");  // two names of one file
  // A link to itself cannot be resolved, so it has to end as an error row.
  fs::create_symlink("loop", dir.Path() / "h" / "loop");
  // This link leads back to the folder it is in; following it would find the same files again and
  // again.
  fs::create_symlink(".", dir.Path() / "h" / "here");
  fs::create_symlink("gone.txt", dir.Path() / "h" / "dangling");
  dir.Write("h/zero.txt", "");
  dir.Write("h/readme.md", "# about\nno values\n");
  // Opening a FIFO for reading waits for a writer, and there is none here, so a tool that opened
  // it would hang the test.
  ASSERT_EQ(::mkfifo((dir.Path() / "h" / "fifo").c_str(), 0600), 0);
  dir.Write("h/RECORDS.txt", "not a database\n");
  const ToolRun run = RunTool(dir, {"-j", "3", "--table", "-", "h"});
  EXPECT_EQ(run.status, 1);
  const Table rows = ParseCsv(run.out);
  // The header and four rows: the skipped entries get a note on standard error but no row.
  ASSERT_EQ(rows.size(), 5u) << run.out;
  const std::vector<std::pair<std::string, bool>> expected = {
      {"h/a.txt", false}, {"h/b.txt", false}, {"h/dangling", true}, {"h/loop", true}};
  for (std::size_t at = 0; at < expected.size(); ++at) {
    EXPECT_EQ(rows[at + 1][0], expected[at].first);
    EXPECT_EQ(rows[at + 1][1].empty(), !expected[at].second) << rows[at + 1][1];
  }
  // Both names lead to the same data, so the rows agree from the third column on, after source and
  // error.
  EXPECT_EQ(std::vector<std::string>(rows[1].begin() + 2, rows[1].end()),
            std::vector<std::string>(rows[2].begin() + 2, rows[2].end()));
  for (const char* note :
       {"h/b.txt: the same file as h/a.txt", "h/fifo: skipped", "h/here: skipped",
        "h/zero.txt: skipped: empty", "h/readme.md: skipped", "h/RECORDS.txt: skipped"}) {
    EXPECT_NE(run.err.find(note), std::string::npos) << note << "\n" << run.err;
  }
  // --quiet silences the notes about skipped files but keeps the errors, and the table stays as it
  // was with three jobs.
  const ToolRun quiet = RunTool(dir, {"--quiet", "--table", "-", "h"});
  EXPECT_EQ(quiet.out, run.out);
  EXPECT_EQ(quiet.err.find("skipped"), std::string::npos) << quiet.err;
  EXPECT_NE(quiet.err.find("h/loop: cannot read"), std::string::npos) << quiet.err;
}

TEST(ToolTable, ProgressBarOnlyWhenAskedOffATerminal) {
  ScratchDir dir;
  const std::string input = kRr + "/supine_rest_15min.txt";
  // RunTool sends standard error to a file, so the tool does not see a terminal here. The input is
  // given twice to make the final count 2/2.
  const ToolRun plain = RunTool(dir, {"--table", "-", input, input});
  EXPECT_EQ(plain.err.find('\r'), std::string::npos) << plain.err;
  const ToolRun shown = RunTool(dir, {"--progress", "--table", "-", input, input});
  EXPECT_EQ(shown.out, plain.out);
  EXPECT_NE(shown.err.find("2/2"), std::string::npos) << shown.err;
  EXPECT_NE(shown.err.find("elapsed"), std::string::npos) << shown.err;
  // The bar ends its line, so whatever is printed next starts on a new one.
  EXPECT_EQ(shown.err.back(), '\n');
}

// The lines a terminal shows for the bytes written to it: '\r' returns to the line's start,
// ESC [ K erases to its end, other bytes overwrite.
std::vector<std::string> TerminalLines(const std::string& bytes) {
  std::vector<std::string> lines(1);
  std::size_t column = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::string& line = lines.back();
    if (bytes.compare(at, 3, "\033[K") == 0) {
      line.resize(std::min(line.size(), column));
      at += 2;
    } else if (bytes[at] == '\r') {
      column = 0;
    } else if (bytes[at] == '\n') {
      lines.emplace_back();
      column = 0;
    } else {
      line.resize(std::max(line.size(), column + 1));
      line[column++] = bytes[at];
    }
  }
  if (lines.back().empty()) {
    lines.pop_back();
  }
  return lines;
}

// The tool with standard output and error on one terminal, as a person runs it: what it shows.
std::string OnATerminal(const ScratchDir& dir, const std::vector<std::string>& args) {
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) {
    return {};
  }
  const std::string side = ::ptsname(terminal);
  ToolArguments argv(args);
  const std::string folder = dir.Path().string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int tty = ::open(side.c_str(), O_RDWR);
    if (tty >= 0 && ::dup2(tty, 1) == 1 && ::dup2(tty, 2) == 2 && ::chdir(folder.c_str()) == 0) {
      ::execv(argv[0], argv.data());
    }
    ::_exit(127);
  }
  std::string shown;
  char buffer[4096];
  for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;) {
    shown.append(buffer, static_cast<std::size_t>(got));  // ends with EIO once the tool is gone
  }
  ::waitpid(pid, nullptr, 0);
  ::close(terminal);
  return shown;
}

// The bar leaves its line to each report and is drawn again below it (it was drawn with the
// report written after it on the same line).
TEST(ToolTable, ProgressBarAndReportsShareATerminalLineByLine) {
  ScratchDir dir;
  const std::string input = kRr + "/supine_rest_15min.txt";
  const std::vector<std::string> args{"-j", "1", input, input};
  const std::string shown = OnATerminal(dir, args);
  if (shown.empty()) {
    GTEST_SKIP() << "no pseudo-terminal";
  }
  std::vector<std::string> expected = Lines(RunTool(dir, args).out);
  std::vector<std::string> lines = TerminalLines(shown);
  ASSERT_EQ(lines.size(), expected.size() + 1) << shown;
  EXPECT_EQ(lines.back().rfind("[####################] 2/2 ", 0), 0u) << lines.back();
  lines.pop_back();
  EXPECT_EQ(lines, expected);
}

TEST(ToolTable, TableToAFileAndItsUsageErrors) {
  ScratchDir dir;
  // Write returns the full path, used at the end to read the file again; the tool itself gets the
  // name relative to its working directory.
  const std::string input = dir.Write("a.txt", "800\n810\n820\n");
  const ToolRun toFile = RunTool(dir, {"--table", "t.csv", "a.txt"});
  EXPECT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(toFile.out, "");
  EXPECT_EQ(ReadFile(dir.Path() / "t.csv"), RunTool(dir, {"--table", "-", "a.txt"}).out);
  // A table that cannot be created is a failed run with status 1, not a usage error with status 2.
  EXPECT_EQ(RunTool(dir, {"--table", "nowhere/t.csv", "a.txt"}).status, 1);
  // The second entry names the input as the table, which would overwrite the recording; the check
  // after the loop confirms that its content is still there.
  const std::vector<std::string> usage[] = {
      {"--table", "-", "--json", "a.txt"},
      {"--table", "a.txt", "a.txt"},
      {"--table", "", "a.txt"},
      {"-j", "0", "a.txt"},
      {"-j", "x", "a.txt"},
      {"--annotator", "atr/", "a.txt"},
      {"--annotator", "", "a.txt"},
  };
  for (const std::vector<std::string>& args : usage) {
    const ToolRun run = RunTool(dir, args);
    EXPECT_EQ(run.status, 2) << args[0] << " " << args[1];
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
  }
  EXPECT_EQ(ReadFile(input), "800\n810\n820\n");
  fs::create_directory(dir.Path() / "two");
  dir.Write("two/x.txt", "800\n");
  dir.Write("two/y.txt", "800\n");
  // A folder counts as the recordings in it, so two of them are too many for --trace.
  EXPECT_EQ(RunTool(dir, {"--trace", "two"}).status, 2);
  fs::create_directory(dir.Path() / "none");
  dir.Write("none/notes.md", "# nothing\n");
  const ToolRun none = RunTool(dir, {"--table", "-", "none"});
  EXPECT_EQ(none.status, 1);  // a folder without a recording is not a successful run
  EXPECT_NE(none.err.find("no recording"), std::string::npos) << none.err;
}

// A file name that is not UTF-8 is written in the table as the JSON report writes it, so that
// CSV readers that expect UTF-8 (pandas) read it.
TEST(ToolTable, NamesThatAreNotUtf8AreWrittenAsTheJsonWritesThem) {
  ScratchDir dir;
  fs::create_directory(dir.Path() / "q");
  dir.Write("q/caf\xe9.txt", "800\n810\n820\n");
  dir.Write("q/\xff\xfe\xc3.txt", "800\n810\nx\n");  // an error row
  const Table rows = ParseCsv(RunTool(dir, {"--table", "-", "q"}).out);
  ASSERT_EQ(rows.size(), 3u);
  const json report = json::parse(RunTool(dir, {"--json", "q/caf\xe9.txt"}).out);
  EXPECT_EQ(rows[1][0], report["source"].get<std::string>());
  EXPECT_EQ(rows[1][0], "q/caf\xef\xbf\xbd.txt");
  EXPECT_EQ(rows[2][0], "q/\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd.txt");
  EXPECT_FALSE(rows[2][1].empty());
}

// The names in the scratch folder other than the tool runner's own files.
std::vector<std::string> FolderNames(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.Path())) {
    const std::string name = entry.path().filename().string();
    if (name != ".stdin" && name != ".stdout" && name != ".stderr") {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Waits until the tool has made its temporary table file beside t.csv.
bool TemporaryTableAppears(const ScratchDir& dir) {
  constexpr int kPolls = 2000;  // 20 s
  for (int poll = 0; poll < kPolls; ++poll) {
    for (const std::string& name : FolderNames(dir)) {
      if (name.rfind(".t.csv.", 0) == 0) {
        return true;
      }
    }
    ::usleep(10000);
  }
  return false;
}

// The table is written beside its path and put in place when complete: an interrupted run leaves
// the earlier table as it was and no temporary file, and ends as the signal ends a process.
TEST(ToolTable, InterruptedRunLeavesTheEarlierTable) {
  constexpr const char* kEarlier = "an earlier table\n";
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    ScratchDir dir;
    dir.Write("a.txt", "800\n810\n820\n");
    dir.Write("t.csv", kEarlier);
    // Standard input, the second input, never ends: the run is interrupted while it waits there,
    // with the first input's row written.
    StartedTool tool(dir, {"-j", "1", "--table", "t.csv", "a.txt", "-"});
    ASSERT_TRUE(TemporaryTableAppears(dir)) << "signal " << sig;
    tool.Signal(sig);
    const ToolRun run = tool.Wait();
    EXPECT_EQ(run.status, 128 + sig) << run.err;
    EXPECT_EQ(ReadFile(dir.Path() / "t.csv"), kEarlier) << "signal " << sig;
    EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"a.txt", "t.csv"})) << "signal " << sig;
  }
}

TEST(ToolTable, CompleteRunReplacesTheTableWithTheModeOfANewFile) {
  ScratchDir dir;
  dir.Write("a.txt", "800\n810\n820\n");
  const std::string earlier = dir.Write("t.csv", "an earlier table\n");
  ASSERT_EQ(::chmod(earlier.c_str(), 0600), 0);
  StartedTool tool(dir, {"--table", "t.csv", "a.txt", "-"});
  ASSERT_TRUE(TemporaryTableAppears(dir));
  EXPECT_EQ(ReadFile(dir.Path() / "t.csv"), "an earlier table\n");  // until the run is complete
  tool.Write("810\n820\n");
  const ToolRun run = tool.Wait();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir.Path() / "t.csv"),
            RunTool(dir, {"--table", "-", "a.txt", "-"}, "810\n820\n").out);
  EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"a.txt", "t.csv"}));
  const std::string fresh = dir.Write("fresh", "");
  EXPECT_EQ(fs::status(dir.Path() / "t.csv").permissions(), fs::status(fresh).permissions());
}

// In the child, before the tool starts: no thread more may start. Root is not held to the
// limit, so the child drops to the user nobody first; the test's files are open already.
bool RefuseThreads() {
  if (::geteuid() == 0 &&
      (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
    return false;
  }
  // Every user has at least this process, so a limit of one process refuses every thread.
  const struct rlimit one { 1, 1 };
  return ::setrlimit(RLIMIT_NPROC, &one) == 0;
}

// A system that refuses threads (a container's limit on processes) gets the same table from the
// tool's own thread: the jobs and the spectrum's threads that cannot start are done by the
// threads that did, with a note; never an abort.
TEST(ToolTable, RunsOnFewerThreadsWhenTheSystemRefusesThem) {
  ScratchDir dir;
  const std::vector<std::string> args{"-j", "4", "--table", "-", kRr};
  const ToolRun free = RunTool(dir, args);
  ASSERT_EQ(free.status, 0) << free.err;
  // A leak check at exit would need a thread of its own (a sanitizer build's).
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string saved = sanitizer != nullptr ? sanitizer : "";
  ::setenv("ASAN_OPTIONS", (saved + ":detect_leaks=0").c_str(), 1);
  StartedTool limited(dir, args, RefuseThreads);
  if (sanitizer != nullptr) {
    ::setenv("ASAN_OPTIONS", saved.c_str(), 1);
  } else {
    ::unsetenv("ASAN_OPTIONS");
  }
  const ToolRun run = limited.Wait();
  ASSERT_NE(run.status, 127) << "could not limit the child's processes";
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, free.out);
  EXPECT_NE(run.err.find("0 of 4 jobs could be started"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("one at a time"), std::string::npos) << run.err;
}

// A run that would wait for ever on a pipe is ended by an alarm (status 128 + SIGALRM), which
// fails its test instead of blocking the suite.
constexpr unsigned kHangSeconds = 60;

bool ArmHangAlarm() {
  ::alarm(kHangSeconds);  // kept across exec
  return true;
}

ToolRun RunUnlessItHangs(const ScratchDir& dir, const std::vector<std::string>& args) {
  StartedTool tool(dir, args, &ArmHangAlarm);
  return tool.Wait();
}

// Each row of issue fixed for folder inputs: how the tool behaved, and what it does now. A run that
// would hang on a pipe is ended by an alarm and fails.
TEST(ToolTable, FolderInputsNeverLoseAFileNorHangNorMislead) {
  ScratchDir dir;
  const std::string recording = "800\n810\n820\n830\n";
  fs::create_directories(dir.Path() / "q");
  dir.Write("q/a.txt", recording);
  fs::create_symlink("q/a.txt", dir.Path() / "alias.csv");
  for (const char* folder : {"db", "plain", "fifo", "zero", "piped", "escape"}) {
    fs::create_directory(dir.Path() / folder);
  }
  for (const char* name : {"100.atr", "100.hea"}) {
    for (const char* folder : {"db", "plain", "escape"}) {
      fs::copy_file(kWfdb + "/" + name, dir.Path() / folder / name);
    }
  }
  dir.Write("db/RECORDS", "100\n");
  // The signal file named by the header's signal lines, as a record's folder holds it.
  dir.Write("plain/100.hea", "100 2 360 650000\n100.dat 212 200\n100.dat 212 200\n");
  std::string samples;
  for (int i = 0; i < 4096; ++i) {
    samples += static_cast<char>((i * 7919) & 0xFF);
  }
  dir.Write("plain/100.dat", samples);
  dir.Write("plain/pic.png", "\x89PNG\r\n\x1a\n" + samples.substr(0, 200));
  dir.Write("plain/x.gz", "\x1f\x8b\x08" + samples.substr(0, 100));
  dir.Write("plain/.DS_Store", std::string("\0\0\0\1Bud1\0\0", 10) + samples.substr(0, 50));
  ASSERT_EQ(::mkfifo((dir.Path() / "fifo" / "RECORDS").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir.Path() / "zero" / "RECORDS");
  dir.Write("piped/RECORDS", "100\n");
  ASSERT_EQ(::mkfifo((dir.Path() / "piped" / "100.atr").c_str(), 0600), 0);
  dir.Write("escape/RECORDS", "100\n../db/100\n/abs/100\n100\n");
  const std::string header = ReadFile(dir.Path() / "db" / "100.hea");

  const struct {
    const char* was;  // what the tool did before
    std::vector<std::string> args;
    int status;
    std::vector<std::string> said;  // in standard error
    std::size_t rows;               // of the table, its header line included
  } cases[] = {
      {"the recording overwritten with the table, exit 0",
       {"--table", "q/a.txt", "q"},
       2,
       {"--table \"q/a.txt\" is also a file of the inputs"},
       0},
      {"the same through a link", {"--table", "alias.csv", "q"}, 2, {"(q/a.txt)"}, 0},
      {"the annotation file overwritten", {"--table", "db/100.atr", "db"}, 2, {"(db/100.atr)"}, 0},
      {"RECORDS overwritten", {"--table", "db/./RECORDS", "db"}, 2, {"(db/RECORDS)"}, 0},
      {"the header overwritten, then the run failed",
       {"--table", "db/100.hea", "db/100.atr"},
       2,
       {"(db/100.hea)"},
       0},
      {"the signal file of a folder's record overwritten",
       {"--table", "plain/100.dat", "plain"},
       2,
       {"(plain/100.dat)"},
       0},
      {"the signal file scored as beats (4,856 intervals, exit 0); the PNG, .gz and .DS_Store "
       "error rows asking for --fs",
       {"--table", "-", "plain"},
       0,
       {"plain/100.dat: skipped: a signal file", "plain/pic.png: skipped: binary",
        "plain/x.gz: skipped: binary", "plain/.DS_Store: skipped: binary"},
       2},
      {"a FIFO RECORDS: hung for ever",
       {"--table", "-", "fifo"},
       1,
       {"fifo/RECORDS: cannot read: not a regular file"},
       2},
      {"RECORDS a link to /dev/zero: memory without bound",
       {"--table", "-", "zero"},
       1,
       {"zero/RECORDS: cannot read: not a regular file"},
       2},
      {"a listed file that is a FIFO: hung for ever",
       {"--table", "-", "piped"},
       1,
       {"piped/100.atr: cannot read: not a regular file"},
       2},
      {"lines out of the folder read without a word, a record listed twice analysed twice",
       {"--table", "-", "escape"},
       0,
       {"escape/../db/100: skipped: the RECORDS line leads out of its folder",
        "/abs/100: skipped: the RECORDS line leads out", "escape/100: skipped: listed again"},
       2},
  };
  for (const auto& c : cases) {
    const ToolRun run = RunUnlessItHangs(dir, c.args);
    EXPECT_EQ(run.status, c.status) << c.was << "\n" << run.err;
    for (const std::string& said : c.said) {
      EXPECT_NE(run.err.find(said), std::string::npos) << c.was << ": " << said << "\n" << run.err;
    }
    EXPECT_EQ(run.err.find("--fs"), std::string::npos) << c.was << "\n" << run.err;
    EXPECT_EQ(ParseCsv(run.out).size(), c.rows) << c.was << "\n" << run.out;
    if (c.status == 2) {
      EXPECT_EQ(Lines(run.err).size(), 1u) << c.was << "\n" << run.err;
    }
  }
  EXPECT_EQ(ReadFile(dir.Path() / "q" / "a.txt"), recording);
  EXPECT_EQ(ReadFile(dir.Path() / "db" / "RECORDS"), "100\n");
  EXPECT_EQ(ReadFile(dir.Path() / "db" / "100.hea"), header);
  EXPECT_EQ(ReadFile(dir.Path() / "db" / "100.atr"), ReadFile(kWfdb + "/100.atr"));
  EXPECT_EQ(ReadFile(dir.Path() / "plain" / "100.dat"), samples);
  // Standard input redirected from the table's file (RunTool's .stdin): the table emptied it.
  const ToolRun redirected = RunTool(dir, {"--table", ".stdin", "-"}, recording);
  EXPECT_EQ(redirected.status, 2) << redirected.err;
  EXPECT_EQ(ReadFile(dir.Path() / ".stdin"), recording);
  // A table that is no input's file is written, again and again.
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(RunUnlessItHangs(dir, {"--table", "q/t.csv", "q"}).status, 0);
  }
  EXPECT_EQ(ParseCsv(ReadFile(dir.Path() / "q" / "t.csv")).size(), 2u);
}

}  // namespace
}  // namespace kep::cli::test
