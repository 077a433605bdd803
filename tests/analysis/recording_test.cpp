// Opening recordings for every front end: formats recognised or forced, what the reports say of
// them, option conflicts and open problems as data.
#include "analysis/recording.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/readers/annotation_builder.h"

namespace kep::analysis {
namespace {

using kep_readers_test::Annotations;
using Kind = OpenProblem::Kind;

constexpr int kN = 1;  // a normal beat's annotation code

// Temporary folder for the files of one test. Copying is ruled out, since the first copy to go
// would remove the folder the other still uses.
class Folder {
 public:
  Folder() {
    // mkdtemp fills in the six X in place, so it needs a string it can modify.
    std::string pattern = (std::filesystem::temp_directory_path() / "recording-XXXXXX").string();
    m_path = ::mkdtemp(pattern.data());
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() {
    // With an error code the removal does not throw on a file system error, so the destructor
    // cannot end the process through one.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  // Returns the full path, so a file can be written and opened in one expression. The temporary
  // stream closes within its statement, so the content is complete on return.
  std::string Write(const std::string& name, const std::string& content) const {
    std::ofstream(m_path / name, std::ios::binary) << content;
    return (m_path / name).string();
  }
  [[nodiscard]] std::string Path(const std::string& name) const { return (m_path / name).string(); }

 private:
  std::filesystem::path m_path;
};

// Takes the readings until there are no more, so a recording is used up afterwards. Readings() is
// called anew in each step and has to return the same source, already advanced.
std::vector<std::string> ValuesOf(Recording& recording) {
  std::vector<std::string> values;
  for (readers::Reading reading; recording.Readings().Next(reading);) {
    values.push_back(reading.ms);
  }
  // Next ends the loop on a failure as well as at the end, so the error is asked for afterwards;
  // otherwise a recording cut short would look complete.
  EXPECT_FALSE(recording.Readings().Error());
  return values;
}

// Without a value the format is left to be recognised from the file.
OpenOptions Forced(std::optional<readers::Format> format) {
  OpenOptions options;
  options.format = format;
  return options;
}

TEST(OpenRecording, RecognisesEachFormatAndSaysHowItWasRead) {
  Folder folder;
  const std::string list = folder.Write("list.txt", "# RR\n0.8\n0.81\n");
  const std::string atr =
      folder.Write("rec.atr", Annotations().Beat(kN, 100).Beat(kN, 400).End().Bytes());
  folder.Write("rec.hea", "rec 2 250\n");
  const std::string hrm =
      folder.Write("ride.hrm", "[Params]\nInterval=238\n\n[HRData]\n800\n810\n");

  const Opened text = OpenRecording(list, "list.txt", {});
  // gtest evaluates the streamed message just when the assertion fails, so `problem` is not
  // dereferenced while the recording is there.
  ASSERT_TRUE(text.recording) << static_cast<int>(text.problem->kind);
  EXPECT_EQ(text.recording->Describe().name, "list.txt");
  EXPECT_TRUE(text.recording->Describe().seconds);
  EXPECT_TRUE(text.recording->Describe().unitDetected);
  ASSERT_NE(text.recording->Layout(), nullptr);
  EXPECT_EQ(text.recording->Layout()->firstDataLine, 2u);
  // Text recordings describe themselves through Layout(); Input() is filled for the annotation and
  // HRM files below.
  EXPECT_FALSE(text.recording->Input());
  EXPECT_EQ(text.recording->Positions(), readers::Location::Kind::kLine);
  EXPECT_EQ(ValuesOf(*text.recording), (std::vector<std::string>{"800", "810"}));

  const Opened wfdb = OpenRecording(atr, "rec.atr", {});
  ASSERT_TRUE(wfdb.recording);
  ASSERT_TRUE(wfdb.recording->Input());
  EXPECT_EQ(wfdb.recording->Input()->format, readers::Format::kWfdb);
  EXPECT_EQ(wfdb.recording->Input()->frequency.text, "250");
  EXPECT_EQ(wfdb.recording->Input()->frequencyFrom, RecordingInput::FrequencySource::kHeader);
  EXPECT_EQ(wfdb.recording->Input()->headerPath, folder.Path("rec.hea"));
  EXPECT_EQ(wfdb.recording->Positions(), readers::Location::Kind::kAnnotation);
  // The second beat comes 400 samples after the first, and 400 / 250 Hz is 1.6 s. The first beat
  // has none before it, so two beats give one value.
  EXPECT_EQ(ValuesOf(*wfdb.recording), (std::vector<std::string>{"1600"}));

  const Opened polar = OpenRecording(hrm, "ride.hrm", {});
  ASSERT_TRUE(polar.recording);
  ASSERT_TRUE(polar.recording->Input());
  EXPECT_EQ(polar.recording->Input()->format, readers::Format::kHrm);
  EXPECT_EQ(ValuesOf(*polar.recording), (std::vector<std::string>{"800", "810"}));

  // A forced format reads the bytes as that format, whatever they look like.
  const Opened forced = OpenRecording(hrm, "ride.hrm", Forced(readers::Format::kList));
  // As a list, the file fails on its first line, "[Params]", which is no number. The .hrm
  // extension does not override the forced format.
  ASSERT_TRUE(forced.problem);
  EXPECT_EQ(forced.problem->kind, Kind::kMalformed);
  EXPECT_EQ(forced.problem->error.line, 1u);
}

TEST(OpenRecording, ProblemsComeBackAsDataWithoutAnyFrontEndsWords) {
  Folder folder;
  folder.Write("bad.txt", "800\n8x0\n");
  folder.Write("two.txt", "800 810\n");
  folder.Write("lone.atr", Annotations().Beat(kN, 100).Beat(kN, 400).End().Bytes());
  // One single byte follows the beat, while annotations are made of two-byte words, so the file
  // ends in the middle of a word.
  folder.Write("cut.atr", Annotations().Beat(kN, 100).Raw("\x05").Bytes());
  folder.Write("cut.hea", "cut 2 360\n");
  // The length is explicit because of the zero bytes, and the pieces are split so that no digit
  // directly follows \0 and becomes part of the escape.
  folder.Write("utf16.txt", std::string("\xFF\xFE"
                                        "8\0"
                                        "0\0"
                                        "0\0"
                                        "\n\0",
                                        10));
  // The same kind of text without the two bytes in front, so it has to be recognised by its zero
  // bytes.
  folder.Write("unmarked16.txt", std::string("8\0"
                                             "0\0"
                                             "0\0"
                                             "\r\0"
                                             "\n\0",
                                             10));
  // Text with a stray control byte, taken for annotations by its bytes, with no beat code in them.
  folder.Write("stray.dat", "HEADER\x02Q");
  // Expected result for one file. A line of 0 means that the problem names no line, and
  // errorNumber is 0 unless the system refused the open.
  struct Case {
    std::string name;
    Kind kind;
    int errorNumber;
    std::size_t line;
  };
  const Case cases[] = {
      {"missing.txt", Kind::kCannotOpen, ENOENT, 0}, {".", Kind::kCannotOpen, EISDIR, 0},
      {"bad.txt", Kind::kMalformed, 0, 2},           {"two.txt", Kind::kMalformed, 0, 1},
      {"lone.atr", Kind::kNoFrequency, 0, 0},        {"cut.atr", Kind::kMalformed, 0, 0},
      {"utf16.txt", Kind::kUtf16Text, 0, 0},         {"unmarked16.txt", Kind::kUtf16Text, 0, 0},
      {"stray.dat", Kind::kNoAnnotations, 0, 0},
  };
  for (const Case& c : cases) {
    const Opened opened = OpenRecording(folder.Path(c.name), c.name, {});
    ASSERT_TRUE(opened.problem) << c.name;
    EXPECT_FALSE(opened.recording) << c.name;
    const OpenProblem& problem = *opened.problem;
    EXPECT_EQ(problem.kind, c.kind) << c.name;
    EXPECT_EQ(problem.errorNumber, c.errorNumber) << c.name;
    EXPECT_EQ(problem.error.line, c.line) << c.name;
    // Messages must not name command-line options, since every front end shares them. What would
    // help is passed on as data, such as `hint`.
    EXPECT_EQ(problem.error.message.find("--"), std::string::npos) << problem.error.message;
  }
  const Opened twoColumns = OpenRecording(folder.Path("two.txt"), "two.txt", {});
  EXPECT_EQ(twoColumns.problem->error.hint, readers::ReadHint::kChooseColumn);
  const Opened cut = OpenRecording(folder.Path("cut.atr"), "cut.atr", {});
  // The place is given as time too: 100 samples / 360 Hz = 0.278 s.
  EXPECT_EQ(cut.problem->error.where, "annotation 0 at 0.278 s");
  const Opened lone = OpenRecording(folder.Path("lone.atr"), "lone.atr", {});
  EXPECT_EQ(lone.problem->frequency.kind, MissingFrequency::Kind::kNoHeader);
  // The path of the header that was looked for is reported although no such file exists, so a
  // front end can name it.
  EXPECT_EQ(lone.problem->frequency.headerPath, folder.Path("lone.hea"));

  // The stray bytes stay no annotations with a frequency given; forced to WFDB, they are read as
  // annotations, and UTF-16 text forced to a list is still refused.
  OpenOptions withFs;
  withFs.fs = readers::Frequency{250, 0, "250"};
  EXPECT_EQ(OpenRecording(folder.Path("stray.dat"), "stray.dat", withFs).problem->kind,
            Kind::kNoAnnotations);
  // Forcing the format gets past the check for beat codes, and the next obstacle shows: there is
  // no header "stray.hea" and no frequency was given.
  EXPECT_EQ(OpenRecording(folder.Path("stray.dat"), "stray.dat", Forced(readers::Format::kWfdb))
                .problem->kind,
            Kind::kNoFrequency);
  EXPECT_EQ(OpenRecording(folder.Path("utf16.txt"), "utf16.txt", Forced(readers::Format::kList))
                .problem->kind,
            Kind::kUtf16Text);
}

// A test that would wait for ever on a pipe is ended by the alarm, which fails it.
constexpr unsigned kHangSeconds = 60;

TEST(OpenRecording, AFoundInputIsReadOnlyAsARegularFileAndAHeaderNeverAsAPipe) {
  alarm(kHangSeconds);
  Folder folder;
  const std::string fifo = folder.Path("pipe.txt");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  folder.Write("x.atr", Annotations().Beat(kN, 100).Beat(kN, 400).End().Bytes());
  ASSERT_EQ(::mkfifo(folder.Path("x.hea").c_str(), 0600), 0);
  OpenOptions found;
  // Set for inputs that came from listing a folder, where nobody asked for a pipe or a device by
  // name.
  found.regularFileOnly = true;
  // No writer ever comes: opened as a pipe, these would wait for one.
  const Opened pipe = OpenRecording(fifo, "pipe.txt", found);
  ASSERT_TRUE(pipe.problem);
  EXPECT_EQ(pipe.problem->kind, Kind::kNotRegular);
  // A device that never ends: reading it whole would not finish, so it must be refused before any
  // reading.
  EXPECT_EQ(OpenRecording("/dev/zero", "zero", found).problem->kind, Kind::kNotRegular);
  // The header is a pipe in both rounds. Nobody named it as an input, so it is refused even when
  // regularFileOnly is not set.
  for (const OpenOptions& options : {OpenOptions{}, found}) {
    const Opened annotations = OpenRecording(folder.Path("x.atr"), "x.atr", options);
    ASSERT_TRUE(annotations.problem);
    EXPECT_EQ(annotations.problem->frequency.kind, MissingFrequency::Kind::kHeaderNotRegular);
  }
  // A pipe named as an input is read as one.
  std::thread writer([&] { std::ofstream(fifo) << "800\n810\n"; });
  // Opening a pipe for reading waits for a writer and the other way round, so the writer needs a
  // thread of its own.
  const Opened named = OpenRecording(fifo, "pipe.txt", {});
  // Joined before the assertion, because leaving the test with a running thread would call
  // std::terminate.
  writer.join();
  ASSERT_TRUE(named.recording) << static_cast<int>(named.problem->kind);
  EXPECT_EQ(ValuesOf(*named.recording), (std::vector<std::string>{"800", "810"}));
  alarm(0);
}

TEST(OpenRecording, ReadsTextWithADosEndOfFileMark) {
  Folder folder;
  std::string longList;
  for (int i = 0; i < 200; ++i) {  // beyond the bytes that the format is recognised from
    longList += "800\r\n";
  }
  struct Case {
    const char* name;
    std::string content;
    std::size_t values;
  };
  // The mark stands on a line of its own, directly behind the last digits, or far into the file.
  // It must neither count as a value nor spoil the one before it.
  const Case cases[] = {
      {"after the last line", "800\r\n810\r\n\x1A", 2},
      {"ending the last line", "800\r\n810\x1A", 2},
      {"after a long list", longList + "\x1A", 200},
  };
  for (const Case& c : cases) {
    const Opened opened = OpenRecording(folder.Write("dos.txt", c.content), "dos.txt", {});
    ASSERT_TRUE(opened.recording) << c.name << ": " << static_cast<int>(opened.problem->kind) << " "
                                  << opened.problem->error.message;
    const std::vector<std::string> values = ValuesOf(*opened.recording);
    EXPECT_EQ(values.size(), c.values) << c.name;
    // Checks the last value in particular, as it is the one next to the mark.
    EXPECT_EQ(values.back(), c.values == 2 ? "810" : "800") << c.name;
  }
}

TEST(OpenRecording, SaysWhetherAnAnnotationFileEndsWithItsEndOfFileWord) {
  Folder folder;
  folder.Write("rec.hea", "rec 2 250\n");
  // Three beats without the end word. The cases below add the word to a copy, so this one stays
  // cut.
  const Annotations beats = Annotations().Beat(kN, 100).Beat(kN, 250).Beat(kN, 250);
  struct Case {
    const char* name;
    std::string bytes;
    bool endWordRead;
    std::vector<std::string> values;
  };
  // Both cut files end between words, so their bytes read without error; `endWordRead` is what
  // tells them from a whole file. The last one has also lost a beat and so gives one value fewer.
  const Case cases[] = {
      {"whole", Annotations(beats).End().Bytes(), true, {"1000", "1000"}},
      {"cut at a word", beats.Bytes(), false, {"1000", "1000"}},
      {"cut earlier", Annotations().Beat(kN, 100).Beat(kN, 250).Bytes(), false, {"1000"}},
  };
  for (const Case& c : cases) {
    // Each case overwrites the same rec.atr, so the one header written above supplies 250 Hz to
    // all of them.
    const Opened opened = OpenRecording(folder.Write("rec.atr", c.bytes), "rec.atr", {});
    ASSERT_TRUE(opened.recording) << c.name;
    EXPECT_EQ(opened.recording->Input()->endWordRead, c.endWordRead) << c.name;
    EXPECT_EQ(ValuesOf(*opened.recording), c.values) << c.name;
  }
}

TEST(CheckOptions, RefusesTheOptionsOfOneFormatWithAnotherForced) {
  // The flags say which options a user gave, and `conflict` is the refusal expected, if any.
  struct Case {
    std::optional<readers::Format> format;
    bool unit;
    bool column;
    bool fs;
    bool normalBeats;
    std::optional<OptionConflict> conflict;
  };
  using readers::Format;
  using readers::Option;
  // Without a forced format nothing is refused, since the format is not known yet. A table takes
  // unit and column, a list just the unit, and WFDB takes the frequency and the beat selection.
  const Case cases[] = {
      {std::nullopt, true, true, true, true, std::nullopt},
      {Format::kTable, true, true, false, false, std::nullopt},
      {Format::kList, true, false, false, false, std::nullopt},
      {Format::kList, false, true, false, false, OptionConflict{Option::kColumn, Format::kList}},
      {Format::kWfdb, true, false, false, false, OptionConflict{Option::kUnit, Format::kWfdb}},
      {Format::kHrm, false, true, false, false, OptionConflict{Option::kColumn, Format::kHrm}},
      {Format::kWfdb, false, false, true, true, std::nullopt},
      {Format::kHrm, false, false, false, true, OptionConflict{Option::kBeats, Format::kHrm}},
      {Format::kTable, false, false, true, false, OptionConflict{Option::kFs, Format::kTable}},
  };
  for (const Case& c : cases) {
    OpenOptions options = Forced(c.format);
    // Options are set only for a flag that is true; the others keep their defaults, which
    // CheckOptions has to treat as not given.
    if (c.unit) {
      options.text.unit = readers::Unit::kSeconds;
    }
    if (c.column) {
      options.text.column.kind = readers::ColumnChoice::Kind::kIndex;
      options.text.column.index = 2;
    }
    if (c.fs) {
      options.fs = readers::ParseFrequency("360").frequency;
    }
    if (c.normalBeats) {
      options.beats = readers::BeatSelection::kNormal;
    }
    // Comparing optionals covers both outcomes: no conflict equals nullopt, and a conflict must
    // name the right option and format. A case without a format is shown as -1.
    EXPECT_EQ(CheckOptions(options), c.conflict) << (c.format ? static_cast<int>(*c.format) : -1);
  }
}

TEST(DemonstrationRecording, IsTheEnginesSetNumberedByLine) {
  const std::unique_ptr<Recording> demo = DemonstrationRecording("demo");
  EXPECT_EQ(demo->Describe().name, "demo");
  std::size_t count = 0;
  for (readers::Reading reading; demo->Readings().Next(reading);) {
    EXPECT_EQ(reading.at.line, ++count);
    // Each reading needs a usable value, so the demonstration contains none that would be refused
    // as unreadable.
    EXPECT_TRUE(reading.rri);
  }
  EXPECT_EQ(count, 35u);
}

}  // namespace
}  // namespace kep::analysis
