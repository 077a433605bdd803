/*
 * Tests how names given as inputs become the list of recordings to read. The tests hand names to
 * ListInputs, and those that need files first lay them out in a TempFolder, which deletes them at
 * the end. Results are compared in up to three parts: the inputs in order, the entries skipped
 * with a reason, and inputs that are a second name for a listed file. Files named directly pass
 * through as given, while folders are searched, by their RECORDS file if they have one.
 */
#include "analysis/input_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kep::analysis {
namespace {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    // mkdtemp writes the unique name over the six X characters, so it needs a string it may
    // change.
    std::string pattern = (fs::temp_directory_path() / "kep-list-XXXXXX").string();
    m_path = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
  }
  [[nodiscard]] std::string Path(const std::string& name = "") const {
    // Without a name this is the folder itself with no slash at the end, so expected paths can be
    // compared as plain strings.
    return name.empty() ? m_path : m_path + "/" + name;
  }
  void Write(const std::string& name, const std::string& content) const {
    // An ofstream creates no folders, so a name such as "sub/RECORDS" needs its parent made first.
    fs::create_directories(fs::path(Path(name)).parent_path());
    std::ofstream(Path(name), std::ios::binary) << content;
  }

 private:
  std::string m_path;
};

// Two bytes of a WFDB annotation (a normal beat 360 samples on) and the end of the file.
const std::string kAnnotation = std::string("\x68\x05\x00\x00", 4);

std::vector<std::string> Paths(const InputList& list) {
  std::vector<std::string> paths;
  for (const ListedInput& input : list.inputs) {
    paths.push_back(input.path);
  }
  return paths;
}

TEST(ListInputs, FilesAndStandardInputAreInputsAsGiven) {
  const InputList list = ListInputs({"-", "missing.txt", "a/b.txt"}, ListOptions{});
  EXPECT_EQ(Paths(list), (std::vector<std::string>{"-", "missing.txt", "a/b.txt"}));
  EXPECT_TRUE(list.skipped.empty());
}

TEST(ListInputs, DatabaseFolderListsEveryRecordOfItsRecordsFile) {
  TempFolder db;
  // The lines cover a comment, a blank line, a DOS line end, a record without files, and a folder
  // that has its own RECORDS.
  db.Write("RECORDS", "100\n# comment\n\n101\r\nmissing\nsub/\n");
  db.Write("100.atr", kAnnotation);
  db.Write("100.qrs", kAnnotation);
  db.Write("101.qrs", kAnnotation);
  db.Write("sub/RECORDS", "200\n");
  db.Write("sub/200.atr", kAnnotation);
  const std::string d = db.Path();
  // Annotators are tried in order for each record. With atr and qrs, 100 has both and gives
  // 100.atr, 101 has only qrs and gives 101.qrs, and missing has neither, so it stays listed under
  // the first one, missing.atr.
  const struct {
    std::vector<std::string> annotators;
    std::vector<std::string> paths;
  } cases[] = {
      {{"atr"}, {d + "/100.atr", d + "/101.atr", d + "/missing.atr", d + "/sub/200.atr"}},
      {{"atr", "qrs"}, {d + "/100.atr", d + "/101.qrs", d + "/missing.atr", d + "/sub/200.atr"}},
      {{"qrs"}, {d + "/100.qrs", d + "/101.qrs", d + "/missing.qrs", d + "/sub/200.qrs"}},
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
  // Opening a pipe to read blocks until a writer comes, so a listing that looked inside this one
  // would hang.
  ASSERT_EQ(::mkfifo(folder.Path("pipe").c_str(), 0600), 0);
  fs::create_symlink(folder.Path("gone"), folder.Path("dangling"));
  fs::create_symlink(folder.Path("loop"), folder.Path("loop"));
  fs::create_symlink(folder.Path(), folder.Path("self"));
  fs::create_symlink(folder.Path("b.txt"), folder.Path("e.txt"));

  const InputList list = ListInputs({folder.Path()}, ListOptions{});
  // Links that lead nowhere stay inputs instead of being skipped. The order is by bytes: "d.hrm"
  // comes before "dangling" because a dot sorts before a letter.
  EXPECT_EQ(Paths(list), (std::vector<std::string>{folder.Path("a.csv"), folder.Path("b.txt"),
                                                   folder.Path("c.atr"), folder.Path("d.hrm"),
                                                   folder.Path("dangling"), folder.Path("e.txt"),
                                                   folder.Path("loop")}));
  using Reason = SkippedFile::Reason;
  const std::vector<std::pair<std::string, Reason>> skipped = {
      {"c.hea", Reason::kRecordHeader}, {"empty.txt", Reason::kEmpty},
      {"inner", Reason::kFolder},       {"notes.md", Reason::kNotRecording},
      {"pipe", Reason::kNotRegular},    {"self", Reason::kFolderAgain}};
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
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root reads a folder whatever its permissions";
  }
  TempFolder folder;
  folder.Write("closed/a.txt", "812\n");
  ::chmod(folder.Path("closed").c_str(), 0);
  const InputList list = ListInputs({folder.Path("closed")}, ListOptions{});
  ::chmod(folder.Path("closed").c_str(), 0700);
  // The permissions are restored before this check, which leaves the test if it fails; otherwise
  // the destructor could not remove the folder.
  ASSERT_EQ(list.inputs.size(), 1u);
  EXPECT_NE(list.inputs[0].listErrno, 0);
}

TEST(ListInputs, AFolderNamedTwiceIsListedOnce) {
  TempFolder folder;
  folder.Write("a.txt", "812\n");
  // The slash makes the second name a different string for the same folder, so comparing names
  // alone would list a.txt twice.
  const InputList list = ListInputs({folder.Path(), folder.Path() + "/"}, ListOptions{});
  EXPECT_EQ(Paths(list), std::vector<std::string>{folder.Path("a.txt")});
  ASSERT_EQ(list.skipped.size(), 1u);
  EXPECT_EQ(list.skipped[0].reason, SkippedFile::Reason::kFolderAgain);
  const std::string file = folder.Path("a.txt");
  const InputList twice = ListInputs({file, file}, ListOptions{});
  EXPECT_EQ(Paths(twice), (std::vector<std::string>{file, file}));
  EXPECT_TRUE(twice.sameFiles.empty());  // one name given twice is not two names
}

}  // namespace
}  // namespace kep::analysis
