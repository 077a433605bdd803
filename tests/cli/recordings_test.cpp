// Runs the built stressanalyzer on WFDB annotation files and Polar HRM files: the real ones in the
// test data and small hand-made ones that show each special case and error.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/tool_runner.h"
#include "tests/readers/annotation_builder.h"

namespace kep::cli::test {
namespace {

using kep_readers_test::Annotations;
using nlohmann::json;

// The WFDB annotation codes of a normal beat and of a ventricular one. With --beats normal, an
// interval is kept only when the annotations at both its ends carry code 1.
constexpr int kN = 1;
constexpr int kV = 5;

std::string Data(const std::string& relative) {
  return std::string(KEP_TEST_DATA_DIR) + "/" + relative;
}

// Checks a run with --json over one input, which prints its report as a single line. The checks
// are EXPECT, since a function that returns a value cannot use ASSERT, so empty output has to be
// caught here: front() on an empty vector is undefined. A malformed line makes parse throw, which
// fails the test.
json Report(const ToolRun& run) {
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  EXPECT_EQ(lines.size(), 1u) << run.out;
  return lines.empty() ? json() : json::parse(lines.front());
}

// The figures of a report, without the source and the settings that name it.
json Figures(json report) {
  // These keys differ between two inputs that hold the same values. The report is taken by value,
  // so the caller's copy keeps them, and erasing a key that an object lacks does nothing.
  report.erase("source");
  report.erase("settings");
  report.erase("input");
  return report;
}

// The value_ms column of a trace whose first `positionColumns` name where each value came from.
std::vector<std::string> TracedValues(const ToolRun& run, std::size_t positionColumns) {
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> values;
  const std::vector<std::string> rows = Lines(run.out);
  // Row 0 holds the column names.
  for (std::size_t i = 1; i < rows.size(); ++i) {
    // The position columns come first, so their number is also the index of value_ms: with
    // annotation,time_s before it, that is 2. A row that is too short makes at() throw instead of
    // reading past its end.
    values.push_back(Fields(rows[i]).at(positionColumns));
  }
  return values;
}

// Returns the lines as text, so a comparison with a trace is exact to the character: "812" and
// "812.0" would differ. The default count keeps the whole list.
std::vector<std::string> ListValues(const std::string& path, std::size_t count = SIZE_MAX) {
  std::vector<std::string> values = Lines(ReadFile(path));
  if (values.size() > count) {
    values.resize(count);
  }
  return values;
}

TEST(ToolRecordings, EachRealRecordingGivesExactlyItsRrList) {
  struct Case {
    std::string recording;
    std::string list;
    std::size_t positionColumns;  // the annotation or line, and the time
    std::size_t count;            // intervals of the recording that the list holds
  };
  // SIZE_MAX says that list and recording cover the same intervals. The last list holds only the
  // first 465 of its recording, so both sides are cut to that length.
  const Case cases[] = {
      {"wfdb/100.atr", "rr/mitdb_100.txt", 2, SIZE_MAX},
      {"polar_hrm/noisy_rri.hrm", "rr/polar_s810_exercise_ectopic_40min.txt", 2, SIZE_MAX},
      {"polar_hrm/exercise_rri.hrm", "rr/polar_s810_seated_rest_6min.txt", 2, 465},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recording);
    std::vector<std::string> traced =
        TracedValues(RunTool(dir, {"--trace", Data(c.recording)}), c.positionColumns);
    // Only a longer trace is cut. One with fewer values than the list stays short and fails the
    // comparison below.
    if (traced.size() > c.count) {
      traced.resize(c.count);
    }
    EXPECT_EQ(traced, ListValues(Data(c.list), c.count));
    // The figures depend on every value, so they can agree only where the list covers the whole
    // recording.
    if (c.count == SIZE_MAX) {
      EXPECT_EQ(Figures(Report(RunTool(dir, {"--json", Data(c.recording)}))),
                Figures(Report(RunTool(dir, {"--json", Data(c.list)}))));
    }
  }
}

TEST(ToolRecordings, TakesTheFrequencyFromTheHeaderOrFromFs) {
  ScratchDir dir;
  // Only the annotation file is copied, so that no header lies beside it until the test writes
  // one.
  dir.Write("100.atr", ReadFile(Data("wfdb/100.atr")));
  const json list = Figures(Report(RunTool(dir, {"--json", Data("rr/mitdb_100.txt")})));
  // Without a header beside the file, --fs gives the frequency.
  EXPECT_EQ(Figures(Report(RunTool(dir, {"--json", "--fs", "360", "100.atr"}))), list);
  // With one that says 180 Hz, every interval counts double, unless --fs overrides it.
  dir.Write("100.hea", "# copied\n100 2 180 650000\n");
  const ToolRun slow = RunTool(dir, {"--trace", "100.atr"});
  const std::vector<std::string> values = ListValues(Data("rr/mitdb_100.txt"));
  // At 180 Hz a tick lasts twice as long as at 360 Hz. Only the first value is compared: with
  // rounding to whole ms, doubling need not be exact for every interval. For example, 300 ticks
  // are 833.33 ms at 360 Hz and 1666.67 ms at 180 Hz, which round to 833 and 1667, not 1666.
  EXPECT_EQ(TracedValues(slow, 2).front(), std::to_string(2 * std::stoi(values.front())));
  const json overridden = Report(RunTool(dir, {"--json", "--fs", "360.0", "100.atr"}));
  EXPECT_EQ(Figures(overridden), list);
  // The JSON library compares integers and floating-point numbers by value, so 360 matches whether
  // the report holds it as 360 or 360.0.
  EXPECT_EQ(overridden["input"]["frequency_hz"], 360);
  EXPECT_EQ(overridden["input"]["frequency_from"], "--fs");
  // The header that says 180 Hz is still there, so the same file without --fs names it as the
  // source of the frequency.
  EXPECT_EQ(Report(RunTool(dir, {"--json", "100.atr"}))["input"]["frequency_from"], "100.hea");
}

// A FIT file is recognised by its content whatever its name, in a folder too; a CRC that does not
// match is an error that names the option, and with the option a warning, the data analysed.
TEST(ToolRecordings, ReadsGarminFitFilesByContentAndTheirCrcOnlyWhenAsked) {
  ScratchDir dir;
  const std::string bike = ReadFile(Data("fit/garmin-edge-820-bike.fit"));
  dir.Write("bike.dat", bike);
  std::string damaged = bike;
  // One flipped bit in the last byte spoils the stored CRC and leaves the data before it
  // unchanged, so the file can still be analysed when the mismatch is ignored.
  damaged.back() = static_cast<char>(damaged.back() ^ 1);  // the file's CRC, at 4227..4228
  dir.Write("damaged.bin", damaged);

  const json report = Report(RunTool(dir, {"--json", "bike.dat"}));
  // The whole object is compared, so a further key, such as a frequency, would fail here.
  EXPECT_EQ(report["input"], json({{"format", "fit"}}));
  EXPECT_EQ(report["intervals"]["read"], 126);
  const ToolRun text = RunTool(dir, {"bike.dat"});
  EXPECT_NE(text.out.find("Input:         Garmin FIT beat-to-beat intervals from "
                          "2017-06-12T16:10:15Z\n"),
            std::string::npos)
      << text.out;

  const ToolRun refused = RunTool(dir, {"damaged.bin"});
  EXPECT_EQ(refused.status, 1);  // bad input
  EXPECT_NE(refused.err.find("damaged.bin: byte 4227: the file's CRC "), std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("; --ignore-crc analyses it all the same"), std::string::npos)
      << refused.err;
  // The mismatch is reported twice: as a warning on standard error, and in the text report itself,
  // which may be kept without the error output.
  const ToolRun asked = RunTool(dir, {"--ignore-crc", "damaged.bin"});
  EXPECT_EQ(asked.status, 0) << asked.err;
  EXPECT_NE(asked.err.find("damaged.bin: warning: a CRC of the file does not match its bytes"),
            std::string::npos)
      << asked.err;
  EXPECT_NE(asked.out.find("; a CRC does not match (read as asked)"), std::string::npos)
      << asked.out;

  // The folder also holds damaged.bin, so the test looks only for the name of bike.dat and leaves
  // the exit status open.
  const ToolRun folder = RunTool(dir, {"--table", "-", "."});
  EXPECT_NE(folder.out.find("bike.dat"), std::string::npos) << folder.out << folder.err;
  // A format forced with --format conflicts with an option of another format. When the format is
  // recognised instead, as in the next run, such an option only earns a note.
  const ToolRun conflict = RunTool(dir, {"--format", "hrm", "--ignore-crc", "bike.dat"});
  EXPECT_NE(conflict.err.find("--ignore-crc reads FIT files, not --format hrm"), std::string::npos)
      << conflict.err;
  const ToolRun noted = RunTool(dir, {"--fs", "360", "bike.dat"});
  EXPECT_NE(noted.err.find("bike.dat: --fs and --beats read WFDB annotation files; ignored for a "
                           "Garmin FIT file"),
            std::string::npos)
      << noted.err;
}

// A recognised format reads what it reads; the options of another format get a note, and the
// warning of nearly all values rejected names what applies to the format.
TEST(ToolRecordings, OptionsOfAnotherFormatAreNotedAndTheWarningFitsTheFormat) {
  ScratchDir dir;
  dir.Write("rec.hea", "rec 1 1000\n");
  // The first Beat only places the first beat in time, so three beats make two intervals, here of
  // 900 ms each at 1000 Hz.
  dir.Write("rec.atr", Annotations().Beat(kN, 100).Beat(kN, 900).Beat(kN, 900).End().Bytes());
  // Both intervals are 90 ms, below the lower limit of 350 ms, which gives the "2 of 2 values
  // rejected" expected below.
  dir.Write("fast.atr", Annotations().Beat(kN, 100).Beat(kN, 90).Beat(kN, 90).End().Bytes());
  dir.Write("fast.hea", "fast 1 1000\n");
  dir.Write("list.txt", "800\n810\n");
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> notes;  // each in a line of standard error, in order
  } cases[] = {
      {{"--unit", "s", "rec.atr"},
       {"rec.atr: --unit, --column and --comma read lists and tables; "
        "ignored for a WFDB annotation file"}},
      {{"--fs", "250", "list.txt"},
       {"list.txt: --fs and --beats read WFDB annotation files; ignored for a list or table"}},
      {{"--beats", "normal", "--column", "1", "rec.atr", "list.txt"},
       {"rec.atr: --unit, --column and --comma", "list.txt: --fs and --beats"}},
      {{"fast.atr"},
       {"fast.atr: warning: 2 of 2 values rejected as implausible (outside 350..1550 ms); check "
        "the sampling frequency (1000 Hz from fast.hea; --fs HZ sets it)"}},
      {{"--format", "wfdb", "--unit", "ms", "rec.atr"}, {}},  // forced: a usage error instead
  };
  for (const auto& c : cases) {
    const ToolRun run = RunTool(dir, c.args);
    const std::vector<std::string> lines = Lines(run.err);
    // An empty list of notes stands for the usage error, which is one line. Otherwise there must
    // be exactly one line for each note, so an additional warning fails too.
    ASSERT_EQ(lines.size(), c.notes.empty() ? 1u : c.notes.size()) << run.err;
    for (std::size_t i = 0; i < c.notes.size(); ++i) {
      // rfind from position 0 matches only at the start of the line, so this is a prefix test and
      // the notes may be given in shortened form.
      EXPECT_EQ(lines[i].rfind("stressanalyzer: " + c.notes[i], 0), 0u) << lines[i];
    }
    // Notes and warnings leave the status at 0, even when every value was rejected; only the usage
    // error gives 2.
    EXPECT_EQ(run.status, c.notes.empty() ? 2 : 0) << run.err;
  }
}

TEST(ToolRecordings, NormalBeatsKeepOnlyIntervalsBetweenTwoNormalBeats) {
  ScratchDir dir;
  dir.Write("rec.hea", "rec 1 1000\n");
  dir.Write("rec.atr", Annotations()
                           .Beat(kN, 800)
                           .Beat(kN, 810)
                           .Beat(kV, 500)
                           .Beat(kN, 1000)
                           .Beat(kN, 820)
                           .Beat(kN, 830)
                           .End()
                           .Bytes());
  // The 800 before the first beat is no interval between beats, so it is absent from both traces.
  EXPECT_EQ(TracedValues(RunTool(dir, {"--trace", "rec.atr"}), 2),
            (std::vector<std::string>{"810", "500", "1000", "820", "830"}));
  // The 500 ends at the V beat and the 1000 starts there, so one such beat costs two intervals.
  EXPECT_EQ(TracedValues(RunTool(dir, {"--trace", "--beats", "normal", "rec.atr"}), 2),
            (std::vector<std::string>{"810", "820", "830"}));
  const json normal = Report(RunTool(dir, {"--json", "--beats", "normal", "rec.atr"}));
  // Intervals left out by the beat selection do not count as read.
  EXPECT_EQ(normal["intervals"]["read"], 3);
  EXPECT_EQ(normal["input"]["beats"], "normal");
}

// The segment column of a trace with --segment, by annotation index.
std::map<std::string, std::string> SegmentByAnnotation(const ToolRun& run) {
  EXPECT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::string> segments;
  const std::vector<std::string> rows = Lines(run.out);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string> fields = Fields(rows[i]);
    // The annotation index is the first column and, with --segment, the segment is the last. The
    // index counts the annotations of the file, not the kept intervals, so maps from runs with
    // different beat selections can be compared by key.
    segments[fields.front()] = fields.back();
  }
  return segments;
}

// The intervals --beats normal leaves out still take their time: a kept interval lies in the
// segment its start in the recording falls in, the one it lies in among all beats.
TEST(ToolRecordings, NormalBeatsLeaveTheTimeOfTheOthersInTheRecording) {
  ScratchDir dir;
  dir.Write("rec.hea", "rec 1 1000\n");
  // Beats at 0, 0.8, 1.61, V at 2.11, then 3.11, 3.93, 4.76 s: the left-out pair crosses 2 s.
  dir.Write("rec.atr", Annotations()
                           .Beat(kN, 0)
                           .Beat(kN, 800)
                           .Beat(kN, 810)
                           .Beat(kV, 500)
                           .Beat(kN, 1000)
                           .Beat(kN, 820)
                           .Beat(kN, 830)
                           .End()
                           .Bytes());
  const std::map<std::string, std::string> normal = SegmentByAnnotation(
      RunTool(dir, {"--trace", "--beats", "normal", "--segment", "2", "rec.atr"}));
  // Interval 5 starts at 3.11 s and interval 6 at 3.93 s, so both lie in segment 1, although the
  // second ends at 4.76 s. If the left-out 1.5 s were dropped from the time, interval 5 would
  // start at 1.61 s and fall in segment 0.
  EXPECT_EQ(normal,
            (std::map<std::string, std::string>{{"1", "0"}, {"2", "0"}, {"5", "1"}, {"6", "1"}}));
  const json report =
      Report(RunTool(dir, {"--json", "--beats", "normal", "--segment", "2", "rec.atr"}));
  EXPECT_EQ(report["intervals"]["read"], 4);
  EXPECT_EQ(report["input"]["left_out"], 2);
  // No interval starts at or after 4 s, so there is no third segment, even though the last one
  // runs on to 4.76 s.
  ASSERT_EQ(report["segments"].size(), 2u);
  EXPECT_EQ(report["segments"][1]["start_ms"], 2000);
  EXPECT_EQ(report["segments"][1]["end_ms"], 4000);
  EXPECT_EQ(report["segments"][1]["intervals"]["read"], 2);

  // On a real record with 68 intervals left out, every kept one is where it is among all beats.
  const std::map<std::string, std::string> all =
      SegmentByAnnotation(RunTool(dir, {"--trace", "--segment", "1m", Data("wfdb/100.atr")}));
  const std::map<std::string, std::string> kept = SegmentByAnnotation(
      RunTool(dir, {"--trace", "--beats", "normal", "--segment", "1m", Data("wfdb/100.atr")}));
  // The difference in size also shows that no annotation index was repeated or lost in only one of
  // the maps.
  ASSERT_EQ(kept.size() + 68, all.size());
  for (const auto& [annotation, segment] : kept) {
    // Stops before at() would throw for an annotation that the trace of all beats lacks.
    ASSERT_EQ(all.count(annotation), 1u) << annotation;
    EXPECT_EQ(segment, all.at(annotation)) << "annotation " << annotation;
  }
}

TEST(ToolRecordings, TraceRowsNameTheAnnotationAndTimeOrTheLine) {
  ScratchDir dir;
  dir.Write("rec.hea", "rec 1 250\n");
  dir.Write("rec.atr",
            Annotations().Beat(kN, 100).Word(28, 10).Aux("(N").Beat(kN, 190).Beat(kN, 201).Bytes());
  // The word with code 28 is annotation 1 but no beat, so the two intervals end at annotations 2
  // and 3. Its 10 ticks still count: 10 + 190 = 200 ticks, or 800 ms at 250 Hz, ending at tick
  // 300, which is 1.2 s. The next 201 ticks give 804 ms and end at 2.004 s.
  const std::vector<std::string> wfdb = Lines(RunTool(dir, {"--trace", "rec.atr"}).out);
  ASSERT_EQ(wfdb.size(), 3u);
  EXPECT_EQ(wfdb[0].rfind("annotation,time_s,value_ms,status,", 0), 0u) << wfdb[0];
  EXPECT_EQ(wfdb[1].rfind("2,1.2,800,accepted,", 0), 0u) << wfdb[1];
  EXPECT_EQ(wfdb[2].rfind("3,2.004,804,accepted,", 0), 0u) << wfdb[2];

  dir.Write("ride.hrm", "[Params]\r\nInterval=238\r\n\r\n[HRData]\r\n812\r\n\r\n790\r\n");
  const std::vector<std::string> hrm = Lines(RunTool(dir, {"--trace", "ride.hrm"}).out);
  ASSERT_EQ(hrm.size(), 3u);
  // A line's value ends at the sum of the values so far.
  EXPECT_EQ(hrm[0].rfind("line,time_s,value_ms,status,", 0), 0u) << hrm[0];
  EXPECT_EQ(hrm[1].rfind("5,0.812,812,accepted,", 0), 0u) << hrm[1];
  EXPECT_EQ(hrm[2].rfind("7,1.602,790,accepted,", 0), 0u) << hrm[2];
}

TEST(ToolRecordings, RecognisesTheFormatByNameAndContentOrTakesTheForcedOne) {
  ScratchDir dir;
  const std::string hrm = "[Params]\nInterval=238\n[HRData]\n812\n790\n805\n";
  dir.Write("ride.txt", hrm);  // an HRM file by its content
  // The name says HRM but the content is a plain list; the run below reads it with --format list.
  dir.Write("ride.hrm", "812\n790\n805\n");
  dir.Write("list.txt", "812\n790\n805\n");
  dir.Write("rec.hea", "rec 1 1000\n");
  dir.Write("rec.dat", Annotations().Beat(kN, 0).Beat(kN, 812).Beat(kN, 790).Beat(kN, 805).Bytes());
  const json list = Figures(Report(RunTool(dir, {"--json", "list.txt"})));
  EXPECT_EQ(Figures(Report(RunTool(dir, {"--json", "ride.txt"}))), list);
  EXPECT_EQ(Figures(Report(RunTool(dir, {"--json", "rec.dat"}))), list);
  EXPECT_EQ(Figures(Report(RunTool(dir, {"--json", "--format", "list", "ride.hrm"}))), list);
  // Standard input has no file name and so no header beside it, which is why that run passes the
  // frequency with --fs.
  const std::string annotations = ReadFile(dir.Path() / "rec.dat");
  EXPECT_EQ(Figures(Report(
                RunTool(dir, {"--json", "--format", "wfdb", "--fs", "1000", "-"}, annotations))),
            list);
  const ToolRun forced = RunTool(dir, {"--format", "hrm", "list.txt"});
  // The option itself is valid and the content does not fit it, so this is bad input with status
  // 1, not a usage error with status 2.
  EXPECT_EQ(forced.status, 1);
  EXPECT_EQ(forced.err, "stressanalyzer: list.txt: no [HRData] section\n");
}

TEST(ToolRecordings, EachErrorGetsOneLineWithFileAndPlaceAndTheOthersAreStillAnalysed) {
  struct Case {
    const char* name;
    std::string content;
    std::string header;  // written as rec.hea beside a WFDB file when not empty
    std::vector<std::string> args;
    std::string error;
  };
  // Two words of 2 bytes, so whatever a case appends starts at byte 4, and the last whole
  // annotation is number 1 at 1.600 s. The cases that append work on a copy, because this one is
  // shared.
  const Annotations twoBeats = Annotations().Beat(kN, 800).Beat(kN, 800);
  const std::string rr = "[Params]\nVersion=106\nInterval=238\n";
  // The byte in a message is where the incomplete part begins: a lone byte at 4 is a broken word,
  // while a SKIP or AUX word fills bytes 4 and 5, so its interval or text begins at 6. In the
  // header and HRM cases the number after the colon is the line, with comment lines counted.
  const Case cases[] = {
      {"rec.atr",
       Annotations(twoBeats).Raw("\x05").Bytes(),
       "rec 1 1000\n",
       {},
       "rec.atr: annotation 1 at 1.600 s: truncated word: the file ends 1 byte into a 2-byte word "
       "(byte 4)"},
      {"rec.atr",
       Annotations(twoBeats).Word(kep::readers::kSkipCode, 0).Raw("\x01\x02").Bytes(),
       "rec 1 1000\n",
       {},
       "rec.atr: annotation 1 at 1.600 s: truncated SKIP: the file ends 2 bytes into its 4-byte "
       "interval (byte 6)"},
      {"rec.atr",
       Annotations(twoBeats).Word(kep::readers::kAuxCode, 5).Raw("(AFIB").Bytes(),
       "rec 1 1000\n",
       {},
       "rec.atr: annotation 1 at 1.600 s: truncated AUX: 5 bytes of text and a pad byte "
       "announced, 5 there (byte 6)"},
      {"rec.atr",
       twoBeats.Bytes(),
       "# nothing but comments\n\n",
       {},
       "rec.hea: no record line (only comments and blank lines)"},
      {"rec.atr",
       twoBeats.Bytes(),
       "#\nrec 1 0 1000\n",
       {},
       "rec.hea:2: sampling frequency is not a positive number: \"0\""},
      {"rec.atr",
       twoBeats.Bytes(),
       "rec 1 fast\n",
       {},
       "rec.hea:1: sampling frequency is not a positive number: \"fast\""},
      {"rec.atr",
       twoBeats.Bytes(),
       "",
       {},
       "rec.atr: no record header rec.hea (No such file or directory); give the sampling "
       "frequency with --fs HZ"},
      {"ride.hrm", rr + "[Note]\n", "", {}, "ride.hrm: no [HRData] section"},
      {"ride.hrm",
       rr + "[HRData]\n812\n812.5\n",
       "",
       {},
       "ride.hrm:6: not a whole number of ms: \"812.5\""},
      {"ride.hrm",
       "[Params]\nVersion=106\nInterval=5\n[HRData]\n72\n",
       "",
       {},
       "ride.hrm:3: recorded in heart-rate mode (Interval=5): [HRData] holds heart rates every 5 "
       "s, not RR intervals"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // A new folder for each case keeps the header of one from serving the next; the case without a
    // header depends on this.
    ScratchDir dir;
    dir.Write("good.txt", "812\n790\n805\n");
    dir.Write(c.name, c.content);
    if (!c.header.empty()) {
      dir.Write("rec.hea", c.header);
    }
    for (const char* mode : {"--json", "--trace"}) {
      std::vector<std::string> args{mode};
      args.insert(args.end(), c.args.begin(), c.args.end());
      args.push_back(c.name);
      const ToolRun run = RunTool(dir, args);
      EXPECT_EQ(run.status, 1);
      // In the damaged annotation files the error comes after a complete interval, and still not
      // even the column names are printed.
      EXPECT_EQ(run.out.find("annotation,"), std::string::npos) << run.out;  // no trace
      // Equality rather than a search, so that a second message or a usage text would fail.
      EXPECT_EQ(run.err, "stressanalyzer: " + c.error + "\n");
    }
    const ToolRun both = RunTool(dir, {"--json", c.name, "good.txt"});
    // One bad input decides the status of the run, although the good file is analysed and
    // reported.
    EXPECT_EQ(both.status, 1);
    // Parsing needs exactly one line: with none or two it would throw before the output could be
    // shown.
    ASSERT_EQ(Lines(both.out).size(), 1u) << both.out;
    EXPECT_EQ(json::parse(both.out)["source"], "good.txt");
    EXPECT_EQ(both.err, "stressanalyzer: " + c.error + "\n");
  }
}

TEST(ToolRecordings, UsageErrorsOfTheRecordingOptions) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // None of the named files exists. Status 2 with these messages therefore shows that the options
  // are judged before a file is opened.
  const Case cases[] = {
      {{"--fs", "0", "x.atr"}, "--fs: not a positive number of Hz: \"0\""},
      {{"--fs", "360Hz", "x.atr"}, "--fs: not a positive number of Hz: \"360Hz\""},
      {{"--beats", "sinus", "x.atr"}, "--beats: not normal or all: \"sinus\""},
      {{"--format", "xml", "x.atr"},
       "--format: not auto, list, table, wfdb, hrm, ecg-text, edf, wfdb-signal or fit: \"xml\""},
      {{"--format", "wfdb", "--column", "2", "x.atr"},
       "--unit, --column and --comma read lists and tables, not --format wfdb"},
      {{"--format", "hrm", "--unit", "s", "x.hrm"},
       "--unit, --column and --comma read lists and tables, not --format hrm"},
      {{"--format", "list", "--column", "2", "x.txt"},
       "--column chooses a column of a table, not of --format list"},
      {{"--format", "table", "--fs", "360", "x.txt"},
       "--fs and --beats read WFDB annotation files, not --format table"},
      {{"--format", "hrm", "--beats", "normal", "x.hrm"},
       "--fs and --beats read WFDB annotation files, not --format hrm"},
      {{"--fs", "360"}, "--fs requires FILE"},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    const ToolRun run = RunTool(dir, c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.out, "");
    // Only part of the output is compared, which leaves room for other text around the message.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

// About 100,000 beats, as a 24-hour Holter record has: reading and analysing them takes well
// under a second; the bound leaves a slow or instrumented build a wide margin.
TEST(ToolRecordings, ADaysAnnotationsAreAnalysedQuickly) {
  Annotations day;
  constexpr int kBeats = 100000;
  for (int i = 0; i < kBeats; ++i) {
    // 37 and 40 have no common factor, so the intervals run through all 40 lengths from 280 to 319
    // ticks. All of them lie within the plausible 350..1550 ms, so none is rejected.
    day.Beat(kN, 280 + (i * 37) % 40);  // 778..886 ms at 360 Hz
  }
  ScratchDir dir;
  dir.Write("day.atr", day.Bytes());
  // The length is 24 hours in samples: 86400 s at 360 Hz.
  dir.Write("day.hea", "day 2 360 31104000\n");
  // The clock starts after the files are written, so it covers the run of the tool and the parsing
  // of its report, but not the building of the input.
  const auto start = std::chrono::steady_clock::now();
  const json report = Report(RunTool(dir, {"--json", "day.atr"}));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // The first beat only marks where the first interval starts.
  EXPECT_EQ(report["intervals"]["read"], kBeats - 1);
  EXPECT_LT(elapsed, std::chrono::seconds(5));
}

}  // namespace
}  // namespace kep::cli::test
