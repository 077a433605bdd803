#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kep::analysis {

// Many recordings named at once: files, and folders that stand for the recordings in them.

// An annotator's name: letters, digits and '_' only, so that NAME.ANNOTATOR stays one file of the
// record's folder.
[[nodiscard]] bool IsAnnotatorName(std::string_view name);

// The annotators of a comma-separated list ("atr,qrs"), or nothing if one is not a name.
[[nodiscard]] std::optional<std::vector<std::string>> ParseAnnotators(std::string_view text);

struct ListOptions {
  // The annotators whose files stand for a record of a WFDB database, the first that exists
  // ("atr", or "atr" then "qrs").
  std::vector<std::string> annotators{"atr"};
};

// One recording to analyse. `listErrno` is set instead when a folder (or its RECORDS file) could
// not be listed: the input stands for what it would have held, and fails.
struct ListedInput {
  std::string path;  // as given, or joined to its folder: also how the reports name it
  int listErrno = 0;
  // Found in a folder or a RECORDS file rather than named: only a regular file is to be read
  // (OpenOptions::regularFileOnly), as a pipe or device put there could block the run. A pipe
  // named as an input is read as one.
  bool found = false;
};

// A file of a folder that is not analysed, and why.
struct SkippedFile {
  enum class Reason {
    kRecordHeader,   // NAME.hea, read with the annotation files of its record
    kFolder,         // a folder inside a folder without RECORDS is not searched
    kNotRegular,     // a pipe, socket or device, which could block the run
    kEmpty,          // no bytes at all
    kNotRecording,   // text with no interval in its first lines
    kFolderAgain,    // a folder already listed (a link back to it, as in a loop)
    kSignalFile,     // named on a signal line of a record header beside it: samples, not beats
    kUnrecognised,   // binary, with no record header beside it nor an annotator's name
    kOutsideFolder,  // a RECORDS line leading out of its folder (an absolute path, or "..")
    kListedAgain,    // a record or database its RECORDS file has listed already
  };
  std::string path;
  Reason reason = Reason::kNotRecording;
};

// Two names of one file, both analysed: `path` is the same file as `first` (a name given twice is
// not two names).
struct SameFile {
  std::string path;
  std::string first;
};

struct InputList {
  std::vector<ListedInput> inputs;
  std::vector<SkippedFile> skipped;
  std::vector<SameFile> sameFiles;
  // The files of records that the listing read or left out as parts of a record rather than
  // recordings: RECORDS files, record headers and the signal files they name.
  std::vector<std::string> recordFiles;
};

// Lists the recordings of `paths` in order. A path that is not a folder is an input as it is
// ("-" too), never opened here. A folder with a RECORDS file is a WFDB database: each record
// listed there is the file of the first annotator that exists, else its record header where that
// names a signal file that is there (a signal record), else the first annotator's file (which then
// fails to open); a line ending in '/' names a database in a subfolder; a line leading
// out of the folder, and one listed before, is skipped. A RECORDS file that is not a regular file
// is an input (found) that fails to open; one with a line longer than readers::kLongestLine fails
// to list (ENAMETOOLONG). Any other folder stands for its files in name order, those the readers
// recognise from their name and first bytes: HRM and FIT files, text whose first lines hold an
// interval, binary files that are WFDB annotations by their record header beside them (or their
// annotator's name, ListOptions), EDF and BDF files, ECG text, and record headers that name a
// signal file there where no other file of their record (its annotations) stands for it; the
// signal files that headers there name are skipped. A name
// that does not lead to a file (a dangling link, a link loop) is an input too, and fails to open.
// Nothing is read but names, RECORDS files, record headers and first bytes, and nothing but
// regular files is opened.
[[nodiscard]] InputList ListInputs(const std::vector<std::string>& paths,
                                   const ListOptions& options);

// What an output at `path` would write over among the files `list` stands for: an input (for "-"
// the file standard input comes from, if any), the record header beside one or a signal file that
// header names, or one of `recordFiles`; the same file by device and inode, through links and
// whatever the spelling. A `path` that does not exist yet is only an input of the same name (which
// would be read after the output made it); a `path` "-" is none.
[[nodiscard]] std::optional<std::string> InputFileAt(const InputList& list,
                                                     const std::string& path);

}  // namespace kep::analysis
