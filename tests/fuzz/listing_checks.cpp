/*
 * Turns one fuzz input into files on disk and checks what ListInputs, InputFileAt and
 * ReadWfdbSignalFiles make of them. CheckFolderListing cuts the input in two; CheckDatabase writes
 * the first part as a RECORDS file, CheckPlainFolder the second as a record header, and each lists
 * its folder only after its file is written. Both work in one Scratch that lives as long as the
 * process and overwrite its files on each call, so inputs must run one after another.
 */
#include "tests/fuzz/listing_checks.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/input_list.h"
#include "readers/byte_source.h"
#include "readers/wfdb_reader.h"
#include "tests/fuzz/piece_source.h"

namespace kep_fuzz {
namespace {

namespace fs = std::filesystem;
using kep::analysis::InputList;
using kep::analysis::ListInputs;
using kep::analysis::ListOptions;

// Aborts rather than using assert, so the checks also hold in builds with NDEBUG.
void Require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "folder listing: %s\n", what);
    std::abort();
  }
}

// Truncates, so nothing of the previous input's file remains. The stream is a temporary that
// closes at the end of the statement, so a listing made next reads all the bytes.
void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<long>(bytes.size()));
}

// Two bytes of a WFDB annotation (a normal beat) and the end-of-file word.
constexpr std::string_view kAnnotation("\x68\x05\x00\x00", 4);

// The scratch folder, made once for the process and removed when it ends: a database `db` with
// records 100 (atr) and 101 (qrs) and a subfolder database `sub`, and a plain folder `plain` with
// the annotation, signal and list files of a record 100 whose header each input writes.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "kep-fuzz-listing-XXXXXX").string();
    // mkdtemp fills in the X's inside `pattern` itself and returns a pointer into it, so `pattern`
    // must outlive `made`.
    const char* made = ::mkdtemp(pattern.data());
    Require(made != nullptr, "cannot make a scratch folder");
    m_root = made;
    fs::create_directories(m_root / "db" / "sub");
    fs::create_directories(m_root / "plain");
    WriteFile(m_root / "db" / "100.atr", kAnnotation);
    WriteFile(m_root / "db" / "101.qrs", kAnnotation);
    WriteFile(m_root / "db" / "sub" / "RECORDS", "200\n");
    WriteFile(m_root / "db" / "sub" / "200.atr", kAnnotation);
    for (const char* name : {"100.atr", "100.dat"}) {
      WriteFile(m_root / "plain" / name, kAnnotation);
    }
    WriteFile(m_root / "plain" / "a.txt", "800\n810\n");
    // Lies beside both folders and in neither; CheckDatabase uses it as a file that must not count
    // as an input.
    WriteFile(m_root / "outside.txt", "an earlier table\n");
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  // The error_code overload keeps a failed removal from throwing out of the destructor. After an
  // abort this doesn't run, so the failing input's files stay on disk.
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
  }
  [[nodiscard]] std::string Path(const std::string& name) const { return (m_root / name).string(); }

 private:
  fs::path m_root;
};

ListOptions OptionsOf(std::uint8_t byte) {
  static const std::vector<std::string> kChoices[] = {{"atr"}, {"atr", "qrs"}, {"qrs"}};
  ListOptions options;
  options.annotators = kChoices[byte % 3];
  return options;
}

// The four-iterator form of std::equal makes lists of different lengths unequal instead of reading
// past the shorter one. Order counts too.
bool SameList(const InputList& a, const InputList& b) {
  const auto sameInput = [](const auto& x, const auto& y) {
    return x.path == y.path && x.listErrno == y.listErrno && x.found == y.found;
  };
  const auto sameSkip = [](const auto& x, const auto& y) {
    return x.path == y.path && x.reason == y.reason;
  };
  return std::equal(a.inputs.begin(), a.inputs.end(), b.inputs.begin(), b.inputs.end(),
                    sameInput) &&
         std::equal(a.skipped.begin(), a.skipped.end(), b.skipped.begin(), b.skipped.end(),
                    sameSkip);
}

void CheckDatabase(const Scratch& scratch, std::string_view records, const ListOptions& options) {
  WriteFile(scratch.Path("db/RECORDS"), records);
  const std::string db = scratch.Path("db");
  const InputList list = ListInputs({db}, options);
  Require(SameList(list, ListInputs({db}, options)), "two listings of one folder differ");
  std::set<std::string> seen;
  for (const kep::analysis::ListedInput& input : list.inputs) {
    Require(input.found, "an input of a RECORDS file is not marked found");
    // Works on the text of the path alone: `db/sub/../100.atr` becomes `100.atr` relative to the
    // database, while `db/../outside.txt` becomes `../outside.txt` and is refused.
    const fs::path normal = fs::path(input.path).lexically_normal();
    const fs::path inside = normal.lexically_relative(db);
    Require(!inside.empty() && *inside.begin() != ".." && inside.is_relative(),
            "an input leads out of its database folder");
    // The normal form goes into the set, so `100.atr` and `./100.atr` count as one file.
    Require(seen.insert(normal.string()).second, "an input listed twice");
    std::error_code error;
    // A listed path may name no file on disk, or carry an error from listing; neither has to be
    // found by InputFileAt.
    if (fs::exists(input.path, error) && input.listErrno == 0) {
      Require(kep::analysis::InputFileAt(list, input.path).has_value(),
              "the table may take the place of an input");
    }
  }
  Require(!kep::analysis::InputFileAt(list, scratch.Path("outside.txt")),
          "a file outside the inputs is taken for one");
  Require(kep::analysis::InputFileAt(list, scratch.Path("db/RECORDS")).has_value(),
          "the table may take the place of a RECORDS file");
}

void CheckPlainFolder(const Scratch& scratch, std::string_view header, const ListOptions& options) {
  std::vector<std::string> whole;
  // Reads in pieces of 1, 4 and 7 bytes; the first result has nothing to be compared with.
  for (std::size_t piece = 1; piece <= 7; piece += 3) {
    PieceSource source(header, piece);
    const std::vector<std::string> files = kep::readers::ReadWfdbSignalFiles(source);
    Require(piece == 1 || files == whole, "signal files differ with the size of a read");
    whole = files;
  }
  WriteFile(scratch.Path("plain/100.hea"), header);
  const InputList list = ListInputs({scratch.Path("plain")}, options);
  for (const char* name : {"100.atr", "100.dat", "a.txt"}) {
    const std::string path = scratch.Path("plain") + "/" + name;
    // Compares files on disk, not spellings, so a header naming `./100.dat` names `100.dat`. A
    // name with no file behind it gives an error and counts as no match.
    const bool named = std::any_of(whole.begin(), whole.end(), [&](const std::string& file) {
      std::error_code error;
      const fs::path signal =
          file.front() == '/' ? fs::path(file) : fs::path(scratch.Path("plain")) / file;
      return fs::equivalent(signal, path, error);
    });
    const bool listed =
        std::any_of(list.inputs.begin(), list.inputs.end(),
                    [&](const kep::analysis::ListedInput& input) { return input.path == path; });
    if (!named) {
      Require(listed, "a file of the plain folder that no signal line names is not listed");
    } else {
      Require(!listed, "a signal file is listed as a recording");
      Require(kep::analysis::InputFileAt(list, path).has_value(),
              "the table may take the place of a signal file");
    }
  }
}

}  // namespace

void CheckFolderListing(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return;
  }
  static const Scratch scratch;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Without a zero byte everything is RECORDS and the header is empty. The bytes 1, `100\n`, 0,
  // `100 1 360\n` choose atr and qrs, list record 100 and give the header `100 1 360\n`.
  const std::size_t zero = bytes.find('\0');
  const ListOptions options = OptionsOf(data[0]);
  CheckDatabase(scratch, bytes.substr(0, zero), options);
  CheckPlainFolder(scratch,
                   zero == std::string_view::npos ? std::string_view() : bytes.substr(zero + 1),
                   options);
}

}  // namespace kep_fuzz
