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
};

// A file of a folder that is not analysed, and why.
struct SkippedFile {
  enum class Reason {
    kRecordHeader,  // NAME.hea, read with the annotation files of its record
    kFolder,        // a folder inside a folder without RECORDS is not searched
    kNotRegular,    // a pipe, socket or device, which could block the run
    kEmpty,         // no bytes at all
    kNotRecording,  // text with no interval in its first lines
    kFolderAgain,   // a folder already listed (a link back to it, as in a loop)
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
};

// Lists the recordings of `paths` in order. A path that is not a folder is an input as it is
// ("-" too), never opened here. A folder with a RECORDS file is a WFDB database: each record
// listed there is the file of the first annotator that exists (of the first one when none does,
// which then fails to open); a line ending in '/' names a database in a subfolder. Any other
// folder stands for its files in name order, those the readers recognise from their name and first
// bytes (annotation files, HRM files, text whose first lines hold an interval); a name that does
// not lead to a file (a dangling link, a link loop) is an input too, and fails to open. Nothing
// is read but names, RECORDS files and first bytes, and no pipe is opened.
[[nodiscard]] InputList ListInputs(const std::vector<std::string>& paths,
                                   const ListOptions& options);

}  // namespace kep::analysis
