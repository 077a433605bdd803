/*
 * Checks how the paths named by a user become a list of inputs, using real files, links and pipes
 * in temporary folders. A test writes a folder, passes it to ListInputs and compares three
 * results: the inputs in order, the files skipped with their reasons, and the names that lead to
 * one file. A folder with a RECORDS file is expanded from that file's lines, and another folder
 * from its entries. InputFileAt then works on the finished list and tells whether a path is one of
 * the files behind its inputs. Some tests set an alarm, because a wrong open of a pipe would block
 * for ever.
 */
#include "analysis/input_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "readers/byte_source.h"

namespace kep::analysis {
namespace {

namespace fs = std::filesystem;

// A folder that lives as long as the object, so tests share no files and leave none behind.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp needs the six X at the end and replaces them in place, which is why the pattern is a
    // modifiable string and not a literal.
    std::string pattern = (fs::temp_directory_path() / "kep-list-XXXXXX").string();
    m_path = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    // The overload with an error code does not throw on a file system error, which matters in a
    // destructor.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
  }
  // An empty name gives the folder itself, without a slash at the end.
  [[nodiscard]] std::string Path(const std::string& name = "") const {
    return name.empty() ? m_path : m_path + "/" + name;
  }
  void Write(const std::string& name, const std::string& content) const {
    // Creates the folders in between, so a test can write "sub/200.atr" without making "sub"
    // first.
    fs::create_directories(fs::path(Path(name)).parent_path());
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // content is on file before a listing looks at it.
    std::ofstream(Path(name), std::ios::binary) << content;
  }

 private:
  std::string m_path;
};

// Two bytes of a WFDB annotation (a normal beat 360 samples on) and the end of the file.
const std::string kAnnotation = std::string("\x68\x05\x00\x00", 4);

// Keeps the order of the list, so comparisons check the order of the inputs too.
std::vector<std::string> Paths(const InputList& list) {
  std::vector<std::string> paths;
  for (const ListedInput& input : list.inputs) {
    paths.push_back(input.path);
  }
  return paths;
}

// Paths that are no folders are taken in the order given, without a check that they exist:
// "missing.txt" stays an input and is not reported as skipped.
TEST(ListInputs, FilesAndStandardInputAreInputsAsGiven) {
  const InputList list = ListInputs({"-", "missing.txt", "a/b.txt"}, ListOptions{});
  EXPECT_EQ(Paths(list), (std::vector<std::string>{"-", "missing.txt", "a/b.txt"}));
  EXPECT_TRUE(list.skipped.empty());
}

TEST(ListInputs, DatabaseFolderListsEveryRecordOfItsRecordsFile) {
  TempFolder db;
  // The lines cover a plain record, a comment, an empty line, a line ending in CR LF, a record
  // without files, and a subfolder that has a RECORDS file of its own.
  db.Write("RECORDS", "100\n# comment\n\n101\r\nmissing\nsub/\n");
  db.Write("100.atr", kAnnotation);
  db.Write("100.qrs", kAnnotation);
  db.Write("101.qrs", kAnnotation);
  db.Write("sub/200.atr", kAnnotation);
  // A signal record without annotations is its header; one whose signal file is not there is not.
  db.Write("sub/300.hea", "300 1 360\n300.dat 16 200\n");
  db.Write("sub/300.dat", "samples");
  db.Write("sub/400.hea", "400 1 360\n400.dat 16 200\n");
  db.Write("sub/RECORDS", "200\n300\n400\n");
  const std::string d = db.Path();
  // For each record the annotators are tried in order and the first with a file wins: with atr
  // before qrs, record 101 gives 101.qrs, as there is no 101.atr. If none has a file, the first
  // annotator's name is listed all the same, as for "missing", so the record does not vanish from
  // the list. Record 300 has just a header and its signal file, so it gives 300.hea whatever the
  // annotators are.
  const struct {
    std::vector<std::string> annotators;
    std::vector<std::string> paths;
  } cases[] = {
      {{"atr"},
       {d + "/100.atr", d + "/101.atr", d + "/missing.atr", d + "/sub/200.atr", d + "/sub/300.hea",
        d + "/sub/400.atr"}},
      {{"atr", "qrs"},
       {d + "/100.atr", d + "/101.qrs", d + "/missing.atr", d + "/sub/200.atr", d + "/sub/300.hea",
        d + "/sub/400.atr"}},
      {{"qrs"},
       {d + "/100.qrs", d + "/101.qrs", d + "/missing.qrs", d + "/sub/200.qrs", d + "/sub/300.hea",
        d + "/sub/400.qrs"}},
  };
  for (const auto& c : cases) {
    ListOptions options;
    options.annotators = c.annotators;
    EXPECT_EQ(Paths(ListInputs({d}, options)), c.paths) << c.annotators.back();
  }
}

TEST(ListInputs, AnyFolderGivesItsRecordingsInNameOrderAndSaysWhatItSkipped) {
  TempFolder folder;
  folder.Write("b.txt", "812\n790\n");
  folder.Write("a.csv", "time;rr\n0;812\n");
  folder.Write("c.atr", kAnnotation);
  folder.Write("c.hea", "c 1 360\n");
  folder.Write("d.hrm", "[Params]\n");
  folder.Write("empty.txt", "");
  folder.Write("notes.md", "# Notes\nnothing here\n");
  folder.Write("inner/x.txt", "812\n");
  ASSERT_EQ(::mkfifo(folder.Path("pipe").c_str(), 0600), 0);
  fs::create_symlink(folder.Path("gone"), folder.Path("dangling"));
  // A link to itself can never be resolved. Like the dangling link it is expected among the inputs
  // and not among the skipped files.
  fs::create_symlink(folder.Path("loop"), folder.Path("loop"));
  // This link leads back to the folder being listed; it is reported as kFolderAgain, where the
  // ordinary subfolder "inner" is reported as kFolder.
  fs::create_symlink(folder.Path(), folder.Path("self"));
  // A second name for b.txt. It stays an input, and `sameFiles` pairs it with the name listed
  // first.
  fs::create_symlink(folder.Path("b.txt"), folder.Path("e.txt"));

  const InputList list = ListInputs({folder.Path()}, ListOptions{});
  EXPECT_EQ(Paths(list), (std::vector<std::string>{folder.Path("a.csv"), folder.Path("b.txt"),
                                                   folder.Path("c.atr"), folder.Path("d.hrm"),
                                                   folder.Path("dangling"), folder.Path("e.txt"),
                                                   folder.Path("loop")}));
  using Reason = SkippedFile::Reason;
  const std::vector<std::pair<std::string, Reason>> skipped = {
      {"c.hea", Reason::kRecordHeader}, {"empty.txt", Reason::kEmpty},
      {"inner", Reason::kFolder},       {"notes.md", Reason::kNotRecording},
      {"pipe", Reason::kNotRegular},    {"self", Reason::kFolderAgain}};
  // Fatal, because the loop below indexes both lists by the same position.
  ASSERT_EQ(list.skipped.size(), skipped.size());
  for (std::size_t at = 0; at < skipped.size(); ++at) {
    EXPECT_EQ(list.skipped[at].path, folder.Path(skipped[at].first));
    EXPECT_EQ(list.skipped[at].reason, skipped[at].second) << skipped[at].first;
  }
  ASSERT_EQ(list.sameFiles.size(), 1u);
  EXPECT_EQ(list.sameFiles[0].path, folder.Path("e.txt"));
  EXPECT_EQ(list.sameFiles[0].first, folder.Path("b.txt"));
}

TEST(ListInputs, AFolderThatCannotBeListedIsAFailedInput) {
  // Permissions do not stop root from reading the folder, so the listing would succeed and there
  // would be no failure to check.
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root reads a folder whatever its permissions";
  }
  TempFolder folder;
  folder.Write("closed/a.txt", "812\n");
  ::chmod(folder.Path("closed").c_str(), 0);
  const InputList list = ListInputs({folder.Path("closed")}, ListOptions{});
  ::chmod(folder.Path("closed").c_str(), 0700);
  // The permissions are restored before this assertion can leave the test, so the destructor is
  // able to remove the folder.
  ASSERT_EQ(list.inputs.size(), 1u);
  EXPECT_NE(list.inputs[0].listErrno, 0);
}

TEST(ListInputs, AFolderNamedTwiceIsListedOnce) {
  TempFolder folder;
  folder.Write("a.txt", "812\n");
  // The slash at the end makes another spelling of the same folder. The second mention adds no
  // inputs but is reported, so it does not disappear silently.
  const InputList list = ListInputs({folder.Path(), folder.Path() + "/"}, ListOptions{});
  EXPECT_EQ(Paths(list), std::vector<std::string>{folder.Path("a.txt")});
  ASSERT_EQ(list.skipped.size(), 1u);
  EXPECT_EQ(list.skipped[0].reason, SkippedFile::Reason::kFolderAgain);
  const std::string file = folder.Path("a.txt");
  // A file named twice is treated differently from a folder: it stays in the list twice, as the
  // user asked for it twice.
  const InputList twice = ListInputs({file, file}, ListOptions{});
  EXPECT_EQ(Paths(twice), (std::vector<std::string>{file, file}));
  EXPECT_TRUE(twice.sameFiles.empty());  // one name given twice is not two names
}

using Reason = SkippedFile::Reason;

// Flattens the skipped files to pairs, so path, reason and order can be compared in one step.
std::vector<std::pair<std::string, Reason>> Skipped(const InputList& list) {
  std::vector<std::pair<std::string, Reason>> skipped;
  for (const SkippedFile& file : list.skipped) {
    skipped.emplace_back(file.path, file.reason);
  }
  return skipped;
}

// A listing that would wait for ever on a pipe is ended by the alarm, which fails the test.
constexpr unsigned kHangSeconds = 60;

TEST(ListInputs, RecordsLinesLeavingTheFolderOrListedAgainAreSkipped) {
  TempFolder db;
  // Three lines lead out of the folder: one starts with "..", one is absolute, and "sub/../../x"
  // goes down one level and up two. Others repeat a record in another spelling: "./100" is 100
  // again, "sub//" is sub/ again, and "sub/200" was already listed through sub/RECORDS.
  db.Write("RECORDS",
           "100\n../other/105\n/abs/106\nsub/../../x\n./100\n100\nsub/\nsub//\nsub/200\npipe/\n");
  db.Write("100.atr", kAnnotation);
  db.Write("sub/RECORDS", "200\n");
  ASSERT_EQ(::mkfifo(db.Path("pipe").c_str(), 0600), 0);
  const std::string d = db.Path();
  const InputList list = ListInputs({d}, ListOptions{});
  // The pipe named as a database is an input to refuse, not to open and wait on.
  EXPECT_EQ(Paths(list),
            (std::vector<std::string>{d + "/100.atr", d + "/sub/200.atr", d + "/pipe"}));
  // Skipped paths keep the spelling of their line, so a user can find it in the RECORDS file:
  // "./100" is reported as "/./100" below the folder. The absolute path gets no folder in front.
  EXPECT_EQ(Skipped(list), (std::vector<std::pair<std::string, Reason>>{
                               {d + "/../other/105", Reason::kOutsideFolder},
                               {"/abs/106", Reason::kOutsideFolder},
                               {d + "/sub/../../x", Reason::kOutsideFolder},
                               {d + "/./100", Reason::kListedAgain},
                               {d + "/100", Reason::kListedAgain},
                               {d + "/sub//", Reason::kListedAgain},
                               {d + "/sub/200", Reason::kListedAgain}}));
  // `found` marks inputs that came from a listing. The pipe carries it too.
  for (const ListedInput& input : list.inputs) {
    EXPECT_TRUE(input.found) << input.path;
  }
}

TEST(ListInputs, ARecordsFileThatIsNoRegularFileOrHasNoLineEndFailsItsRowAtOnce) {
  // SIGALRM ends the process by default, so a blocked open turns into a failure after 60 seconds.
  alarm(kHangSeconds);
  TempFolder folder;
  // Twice the longest line allowed and no line end: the reader has to give up at its limit, which
  // shows as ENAMETOOLONG.
  folder.Write("long/RECORDS", std::string(2 * readers::kLongestLine, '1'));
  folder.Write("fifo/100.atr", kAnnotation);
  ASSERT_EQ(::mkfifo(folder.Path("fifo/RECORDS").c_str(), 0600), 0);
  folder.Write("zero/100.atr", kAnnotation);
  // /dev/zero never ends and never has a line end, so reading it for lines would not finish by
  // itself.
  fs::create_symlink("/dev/zero", folder.Path("zero/RECORDS"));
  const struct {
    const char* folder;
    int listErrno;  // 0: a found input, which the opener refuses as no regular file
  } cases[] = {{"long", ENAMETOOLONG}, {"fifo", 0}, {"zero", 0}};
  for (const auto& c : cases) {
    const InputList list = ListInputs({folder.Path(c.folder)}, ListOptions{});
    // The RECORDS file itself is the single row. 100.atr beside it is not listed in its place, so
    // the folder is not treated as one without a RECORDS file.
    ASSERT_EQ(list.inputs.size(), 1u) << c.folder;
    EXPECT_EQ(list.inputs[0].path, folder.Path(c.folder) + "/RECORDS");
    EXPECT_EQ(list.inputs[0].listErrno, c.listErrno) << c.folder;
    EXPECT_TRUE(list.inputs[0].found) << c.folder;
  }
  // Cancels the alarm, which would otherwise end the process during a later test.
  alarm(0);
}

TEST(ListInputs, APlainFolderSkipsSignalFilesAndBinaryFilesOfNoRecord) {
  TempFolder folder;
  folder.Write("100.atr", kAnnotation);
  // The header names 100.dat twice and also 100x.dat, which does not share the record's name. Both
  // are expected as signal files, so the lines of the header decide and not the file names alone.
  folder.Write("100.hea",
               "100 3 360 650000\n100.dat 212 200\n# a comment\n100.dat 212 200\n"
               "100x.dat 16 200\n");
  folder.Write("100.dat", "\x01\x02\x03\xff random samples");
  folder.Write("100x.dat", "\x05\x06 more samples");
  folder.Write("seg.hea", "seg/2 2 360\nseg_1 300\n");  // segments, not signal files
  // Named in seg.hea, but as a segment, so it is not skipped as a signal file and is expected
  // among the inputs.
  folder.Write("seg_1", "\x05\x06 words");
  folder.Write("seg_1.hea", "seg_1 1 360\n");
  folder.Write("headerless.atr", kAnnotation);  // an annotator's name: its row asks for --fs
  folder.Write("pic.png", "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR");
  folder.Write("x.gz", "\x1f\x8b\x08\x00\x00\x00");
  // The length is given because the content begins with a zero byte; without it the string would
  // be empty.
  folder.Write(".DS_Store", std::string("\0\0\0\1Bud1\0\0", 10));
  // The literal is cut after each \0 because a digit that follows would become part of the octal
  // escape: "\00" is one byte and not two.
  folder.Write("wide.txt", std::string("8\0"
                                       "0\0"
                                       "0\0"
                                       "\n\0",
                                       8));  // UTF-16: its row says so
  const InputList list = ListInputs({folder.Path()}, ListOptions{});
  EXPECT_EQ(Paths(list),
            (std::vector<std::string>{folder.Path("100.atr"), folder.Path("headerless.atr"),
                                      folder.Path("seg_1"), folder.Path("wide.txt")}));
  EXPECT_EQ(Skipped(list), (std::vector<std::pair<std::string, Reason>>{
                               {folder.Path(".DS_Store"), Reason::kUnrecognised},
                               {folder.Path("100.dat"), Reason::kSignalFile},
                               {folder.Path("100.hea"), Reason::kRecordHeader},
                               {folder.Path("100x.dat"), Reason::kSignalFile},
                               {folder.Path("pic.png"), Reason::kUnrecognised},
                               {folder.Path("seg.hea"), Reason::kRecordHeader},
                               {folder.Path("seg_1.hea"), Reason::kRecordHeader},
                               {folder.Path("x.gz"), Reason::kUnrecognised}}));
  ListOptions qrs;
  qrs.annotators = {"qrs"};
  const std::vector<std::string> other = Paths(ListInputs({folder.Path()}, qrs));
  // With qrs as the sole annotator the extension .atr no longer counts as an annotator's name, so
  // the same file drops out of the inputs.
  EXPECT_EQ(std::count(other.begin(), other.end(), folder.Path("headerless.atr")), 0);
}

// Signal records are recordings like any other: an EDF file and an ECG text always; a record
// header where no other file of its record (its annotations, which stand for it) is beside it
// and a signal file it names is there.
TEST(ListInputs, APlainFolderListsSignalRecordsThatNoAnnotationsStandFor) {
  TempFolder folder;
  folder.Write("100.atr", kAnnotation);
  folder.Write("100.hea", "100 1 360\n100.dat 16 200\n");
  folder.Write("100.dat", "samples");
  folder.Write("200.hea", "200 1 360\n200.dat 16 200\n");
  folder.Write("200.dat", "samples");
  folder.Write("300.hea", "300 1 360\n300.dat 16 200\n");  // its signal file is not there
  folder.Write("400.hea", "400 1 360\n400.dat 16 200\n");
  folder.Write("400.dat", "samples");
  folder.Write("400.txt", "800\n810\n");  // the record's beats, which stand for it
  folder.Write("night.edf", "0       patient");
  folder.Write("strap.csv", "time,ecg\n0,0.1\n8,0.2\n");
  const InputList list = ListInputs({folder.Path()}, ListOptions{});
  // One input for each recording: 100 is listed by its annotations, 200 by its header, and 400 by
  // its text file although its header and signal file are both there.
  EXPECT_EQ(Paths(list), (std::vector<std::string>{folder.Path("100.atr"), folder.Path("200.hea"),
                                                   folder.Path("400.txt"), folder.Path("night.edf"),
                                                   folder.Path("strap.csv")}));
  EXPECT_EQ(Skipped(list), (std::vector<std::pair<std::string, Reason>>{
                               {folder.Path("100.dat"), Reason::kSignalFile},
                               {folder.Path("100.hea"), Reason::kRecordHeader},
                               {folder.Path("200.dat"), Reason::kSignalFile},
                               {folder.Path("300.hea"), Reason::kRecordHeader},
                               {folder.Path("400.dat"), Reason::kSignalFile},
                               {folder.Path("400.hea"), Reason::kRecordHeader}}));
  // The table may take the place of no file of the signal record.
  EXPECT_EQ(InputFileAt(list, folder.Path("200.dat")), folder.Path("200.dat"));
}

TEST(InputFileAt, FindsEveryFileAnInputStandsForByIdentityNotName) {
  TempFolder folder;
  folder.Write("q/a.txt", "800\n");
  folder.Write("db/RECORDS", "100\n");
  folder.Write("db/100.atr", kAnnotation);
  folder.Write("db/100.hea", "100 1 360\n100.dat 212 200\n");
  folder.Write("db/100.dat", "samples");
  folder.Write("plain/200.hea", "200 1 360\n200.dat 16 200\n");
  folder.Write("plain/200.dat", "samples");
  folder.Write("unrelated.csv", "an earlier table\n");
  fs::create_symlink(folder.Path("q/a.txt"), folder.Path("link.txt"));
  // A hard link shares the file's identity but has no target path to follow, so comparing resolved
  // paths would miss it.
  fs::create_hard_link(folder.Path("db/100.hea"), folder.Path("hard.hea"));
  const InputList list =
      ListInputs({folder.Path("q"), folder.Path("db"), folder.Path("plain")}, ListOptions{});
  const std::string q = folder.Path("q/a.txt");
  const std::string header = folder.Path("db/100.hea");
  // The answer is the path known from the listing and not the one asked for: "hard.hea" gives
  // db/100.hea. Files behind an input count as well, such as the RECORDS file, the header and the
  // signal file of record 100.
  const struct {
    std::string path;
    std::optional<std::string> input;
  } cases[] = {
      {q, q},
      {folder.Path("link.txt"), q},
      {folder.Path("q/../q/./a.txt"), q},
      {folder.Path("db/RECORDS"), folder.Path("db/RECORDS")},
      {folder.Path("db/100.atr"), folder.Path("db/100.atr")},
      {header, header},
      {folder.Path("hard.hea"), header},
      {folder.Path("db/100.dat"), folder.Path("db/100.dat")},
      {folder.Path("plain/200.hea"), folder.Path("plain/200.hea")},
      {folder.Path("plain/200.dat"), folder.Path("plain/200.dat")},
      {folder.Path("unrelated.csv"), std::nullopt},
      {folder.Path("q/new.csv"), std::nullopt},  // not there yet: no input
      {"-", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InputFileAt(list, c.path), c.input) << c.path;
  }
  // An input that does not exist yet, named as the output, would be read after the output made it.
  const InputList named = ListInputs({folder.Path("new.txt")}, ListOptions{});
  // A file that does not exist has no identity to compare, so here the two spellings have to match
  // by name, with "./" taken out.
  EXPECT_EQ(InputFileAt(named, folder.Path("./new.txt")), folder.Path("new.txt"));
}

}  // namespace
}  // namespace kep::analysis
