#include "analysis/input_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

#include "analysis/wfdb_input.h"
#include "readers/byte_source.h"
#include "readers/decimal.h"
#include "readers/format.h"
#include "readers/text.h"
#include "readers/wfdb_reader.h"

namespace kep::analysis {
namespace {

constexpr const char* kRecordsFile = "RECORDS";
constexpr const char* kHeaderSuffix = ".hea";
// How many leading lines of a text file may come before its first interval (a header, a
// preamble) for the file to count as a recording of a folder.
constexpr std::size_t kProbeLines = 16;
// Bytes read from each candidate file of a folder. The format check sees at most the first
// readers::kFormatProbeBytes of them, the search for an interval all of them.
constexpr std::size_t kTextProbeBytes = 4096;

using FileId = std::pair<dev_t, ino_t>;

// A folder given as "data" or "data/" gives the same "data/100" for the name "100", and an empty
// folder leaves the name as it is.
std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') {
    return folder + name;
  }
  return folder + "/" + name;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The carriage return counts as blank, so lines that end in CR LF give the same names and fields
// as lines that end in LF.
std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

using FilePointer = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

FilePointer Owned(std::FILE* file) {
  return FilePointer(file, &std::fclose);
}

std::optional<FileId> IdOf(const std::string& path) {
  struct stat info {};
  if (path == "-" || ::stat(path.c_str(), &info) != 0) {
    return std::nullopt;
  }
  return FileId{info.st_dev, info.st_ino};
}

// The first bytes of a regular file, or the error number if it cannot be read. A file that became
// a pipe since it was looked at is not read (EINVAL), so that it cannot stop the run.
std::pair<std::string, int> FirstBytes(const std::string& path, std::size_t count) {
  const readers::RegularFile opened = readers::OpenRegularFile(path);
  if (opened.file == nullptr) {
    return {{}, opened.notRegular ? EINVAL : opened.errorNumber};
  }
  const FilePointer file = Owned(opened.file);
  std::string bytes(count, '\0');
  readers::FileSource source(file.get());
  std::size_t got = 0;
  while (got < count) {
    const std::size_t read = source.Read(bytes.data() + got, count - got);
    if (read == 0) {
      break;
    }
    got += read;
  }
  if (source.Failed()) {
    return {{}, source.ErrorNumber()};
  }
  bytes.resize(got);
  return {bytes, 0};
}

// Whether a record header names a signal file that is there as a regular file: a signal record.
bool NamesASignalFile(const std::string& header) {
  const std::vector<std::string> signals = SignalFilesOf(header);
  return std::any_of(signals.begin(), signals.end(), [](const std::string& signal) {
    struct stat info {};
    return ::stat(signal.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  });
}

// Whether a RECORDS line leads out of its folder: an absolute path, or one through "..".
bool LeavesFolder(std::string_view line) {
  if (line.front() == '/') {
    return true;
  }
  while (!line.empty()) {
    const auto slash = line.find('/');
    if (line.substr(0, slash) == "..") {
      return true;
    }
    line = slash == std::string_view::npos ? std::string_view() : line.substr(slash + 1);
  }
  return false;
}

// The lines of a RECORDS file that name records or databases, or the error number if it cannot
// be read (ENAMETOOLONG for a line longer than any name).
std::pair<std::vector<std::string>, int> RecordsLines(std::FILE* file) {
  readers::FileSource source(file);
  readers::LineSplitter lines(source, readers::kLongestLine);
  std::vector<std::string> names;
  std::string_view line;
  while (lines.Next(line)) {
    if (lines.Cut()) {
      return {{}, ENAMETOOLONG};
    }
    const std::string_view name = Trimmed(line);
    if (!name.empty() && name.front() != '#') {
      names.emplace_back(name);
    }
  }
  if (source.Failed()) {
    return {{}, source.ErrorNumber()};
  }
  return {names, 0};
}

// Whether a line's first field is a number as lists and tables write them.
bool StartsWithNumber(std::string_view line) {
  line = Trimmed(line);
  // The field ends at the first blank, semicolon or comma: "812,5" is judged by "812". A line that
  // starts with a separator such as ";" has an empty field and does not count.
  const auto end = line.find_first_of(" \t;,");
  const std::string_view field = line.substr(0, end);
  return !field.empty() && (readers::ParseDecimal(field).has_value() ||
                            (end != std::string_view::npos && line[end] != ',' &&
                             readers::ParseDecimal(field, ',').has_value()));
}

bool HoldsInterval(std::string_view text) {
  std::size_t lines = 0;
  while (!text.empty() && lines < kProbeLines) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos && text.size() == kTextProbeBytes) {
      return false;  // a line cut off by the probe's end is not judged
    }
    if (StartsWithNumber(text.substr(0, end))) {
      return true;
    }
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lines;
  }
  return false;
}

class Lister {
 public:
  explicit Lister(const ListOptions& options) : m_options(options) {}

  // `found`: named in a RECORDS file rather than given.
  void Add(const std::string& path, bool found = false) {
    struct stat info {};
    if ((path == "-" && !found) || ::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      AddInput(path, 0, found);
      return;
    }
    AddFolder(path, info);
  }

  InputList Take() { return std::move(m_list); }

 private:
  void AddInput(const std::string& path, int listErrno, bool found) {
    m_list.inputs.push_back({path, listErrno, found});
    if (listErrno != 0) {
      return;
    }
    if (const std::optional<FileId> id = IdOf(path)) {
      const auto [at, fresh] = m_seen.emplace(*id, path);
      if (!fresh && at->second != path) {
        m_list.sameFiles.push_back({path, at->second});
      }
    }
  }

  void Skip(const std::string& path, SkippedFile::Reason reason) {
    m_list.skipped.push_back({path, reason});
  }

  void AddFolder(const std::string& folder, const struct stat& info) {
    if (!m_folders.insert({info.st_dev, info.st_ino}).second) {
      Skip(folder, SkippedFile::Reason::kFolderAgain);
      return;
    }
    const std::string records = Join(folder, kRecordsFile);
    if (::access(records.c_str(), F_OK) == 0) {
      AddDatabase(folder, records);
      return;
    }
    AddFiles(folder);
  }

  void AddDatabase(const std::string& folder, const std::string& records) {
    m_list.recordFiles.push_back(records);
    const readers::RegularFile opened = readers::OpenRegularFile(records);
    if (opened.notRegular) {
      AddInput(records, 0, true);  // a pipe or device: opening it as a found input refuses it
      return;
    }
    if (opened.file == nullptr) {
      AddInput(records, opened.errorNumber, true);
      return;
    }
    const auto [lines, readErrno] = RecordsLines(Owned(opened.file).get());
    if (readErrno != 0) {
      AddInput(records, readErrno, true);
      return;
    }
    for (const std::string& line : lines) {
      if (LeavesFolder(line)) {
        Skip(line.front() == '/' ? line : Join(folder, line), SkippedFile::Reason::kOutsideFolder);
        continue;
      }
      const std::string entry = Join(folder, line);
      // Whichever RECORDS file named it first (a database's, or its parent's through a subfolder).
      if (!m_records.insert(std::filesystem::path(entry).lexically_normal().string()).second) {
        Skip(entry, SkippedFile::Reason::kListedAgain);
        continue;
      }
      if (line.back() == '/') {
        Add(entry.substr(0, entry.size() - 1), true);
        continue;
      }
      AddInput(AnnotationFile(entry), 0, true);
    }
  }

  // The record's file of the first annotator that exists; else its header where that names a
  // signal file (a signal record); else the file of the first annotator.
  std::string AnnotationFile(const std::string& record) const {
    for (const std::string& annotator : m_options.annotators) {
      const std::string path = record + "." + annotator;
      if (::access(path.c_str(), F_OK) == 0) {
        return path;
      }
    }
    if (const std::string header = record + kHeaderSuffix; NamesASignalFile(header)) {
      return header;
    }
    return record + "." + (m_options.annotators.empty() ? "atr" : m_options.annotators.front());
  }

  void AddFiles(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
      AddInput(folder, errno, false);
      return;
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") {
        names.push_back(name);
      }
    }
    const int readErrno = errno;
    ::closedir(dir);
    if (readErrno != 0) {
      AddInput(folder, readErrno, false);
      return;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (EndsWith(name, kHeaderSuffix)) {
        NoteSignalFiles(Join(folder, name));
      }
    }
    for (const std::string& name : names) {
      AddFolderFile(folder, name, names);
    }
  }

  // A record's header and the signal files it names are parts of that record, not recordings;
  // a header that names a regular file there is a signal record's.
  void NoteSignalFiles(const std::string& header) {
    m_list.recordFiles.push_back(header);
    for (const std::string& signal : SignalFilesOf(header)) {
      struct stat info {};
      if (::stat(signal.c_str(), &info) == 0) {
        m_signalFiles.insert({info.st_dev, info.st_ino});
        m_list.recordFiles.push_back(signal);
        if (S_ISREG(info.st_mode)) {
          m_signalRecords.insert(header);
        }
      }
    }
  }

  // A record header of a plain folder stands for a signal record when it names a signal file there
  // and no other file of its record (an annotation file, which stands for the record where there
  // is one) is beside it.
  bool StandsForSignalRecord(const std::string& folder, const std::string& header,
                             const std::vector<std::string>& names) const {
    if (m_signalRecords.count(Join(folder, header)) == 0) {
      return false;
    }
    const std::string record =
        header.substr(0, header.size() - std::string_view(kHeaderSuffix).size()) + ".";
    return std::none_of(names.begin(), names.end(), [&](const std::string& name) {
      if (name == header || name.compare(0, record.size(), record) != 0) {
        return false;
      }
      const std::optional<FileId> id = IdOf(Join(folder, name));
      return !id || m_signalFiles.count(*id) == 0;
    });
  }

  void AddFolderFile(const std::string& folder, const std::string& name,
                     const std::vector<std::string>& names) {
    const std::string path = Join(folder, name);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
      AddInput(path, 0, true);  // a dangling link or a link loop: its row says why
      return;
    }
    if (S_ISDIR(info.st_mode)) {
      Skip(path, m_folders.count({info.st_dev, info.st_ino}) != 0
                     ? SkippedFile::Reason::kFolderAgain
                     : SkippedFile::Reason::kFolder);
      return;
    }
    if (!S_ISREG(info.st_mode)) {
      Skip(path, SkippedFile::Reason::kNotRegular);
      return;
    }
    if (m_signalFiles.count({info.st_dev, info.st_ino}) != 0) {
      Skip(path, SkippedFile::Reason::kSignalFile);
      return;
    }
    if (EndsWith(path, kHeaderSuffix)) {
      if (StandsForSignalRecord(folder, name, names)) {
        AddInput(path, 0, true);
      } else {
        Skip(path, SkippedFile::Reason::kRecordHeader);
      }
      return;
    }
    if (info.st_size == 0) {
      Skip(path, SkippedFile::Reason::kEmpty);
      return;
    }
    const auto [bytes, readErrno] = FirstBytes(path, kTextProbeBytes);
    if (readErrno != 0) {
      AddInput(path, 0, true);  // unreadable: opening it gives the reason
      return;
    }
    if (bytes.empty()) {
      Skip(path, SkippedFile::Reason::kEmpty);
      return;
    }
    const std::string_view probe =
        std::string_view(bytes).substr(0, std::min(bytes.size(), readers::kFormatProbeBytes));
    // The opener's recogniser, and the listing rule of the format it finds.
    switch (readers::Describe(readers::RecogniseFormat(path, probe)).listing) {
      case readers::Listing::kAlways:
        AddInput(path, 0, true);
        return;
      case readers::Listing::kBesideRecordHeader:
        // UTF-16 text is listed, for its row to say how to read it.
        if (readers::LooksLikeUtf16(probe) || CouldBeAnnotations(path)) {
          AddInput(path, 0, true);
        } else {
          Skip(path, SkippedFile::Reason::kUnrecognised);
        }
        return;
      case readers::Listing::kUnannotatedRecord:
        Skip(path, SkippedFile::Reason::kRecordHeader);  // headers are taken above, by name
        return;
      case readers::Listing::kHoldingAnInterval:
        break;
    }
    if (HoldsInterval(bytes)) {
      AddInput(path, 0, true);
    } else {
      Skip(path, SkippedFile::Reason::kNotRecording);
    }
  }

  // Binary bytes are WFDB annotations only as a record's file: its header beside it, or a name
  // with an annotator's suffix (whose row then asks for the header or a frequency). Any other
  // binary file (an image, an archive, a system's folder data) would be read as random words.
  bool CouldBeAnnotations(const std::string& path) const {
    if (::access(HeaderPathFor(path).c_str(), F_OK) == 0) {
      return true;
    }
    return std::any_of(
        m_options.annotators.begin(), m_options.annotators.end(),
        [&](const std::string& annotator) { return EndsWith(path, "." + annotator); });
  }

  const ListOptions& m_options;
  InputList m_list;
  std::set<FileId> m_folders;
  std::set<FileId> m_signalFiles;
  std::set<std::string> m_signalRecords;  // headers of a plain folder that name a signal file
  std::set<std::string> m_records;  // the records and databases RECORDS files named, normalised
  // Each input file's identity with the first path it was listed under.
  std::map<FileId, std::string> m_seen;
};

}  // namespace

bool IsAnnotatorName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return readers::IsLetter(c) || readers::IsDigit(c) || c == '_';
  });
}

std::optional<std::vector<std::string>> ParseAnnotators(std::string_view text) {
  std::vector<std::string> names;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view name = text.substr(0, comma);
    if (!IsAnnotatorName(name)) {
      return std::nullopt;
    }
    names.emplace_back(name);
    if (comma == std::string_view::npos) {
      return names;
    }
    text.remove_prefix(comma + 1);
  }
}

// One Lister for all paths, so a folder or file met again under a later argument is still
// recognised.
InputList ListInputs(const std::vector<std::string>& paths, const ListOptions& options) {
  Lister lister(options);
  for (const std::string& path : paths) {
    lister.Add(path);
  }
  return lister.Take();
}

std::optional<std::string> InputFileAt(const InputList& list, const std::string& path) {
  const std::optional<FileId> target = IdOf(path);
  if (!target) {
    // Not yet there: an input of that name would be read after the output made it.
    const auto normal = [](const std::string& name) {
      return std::filesystem::path(name).lexically_normal();
    };
    for (const ListedInput& input : list.inputs) {
      if (path != "-" && normal(input.path) == normal(path)) {
        return input.path;
      }
    }
    return std::nullopt;
  }
  const auto isTarget = [&](const std::string& candidate) { return IdOf(candidate) == target; };
  for (const ListedInput& input : list.inputs) {
    if (input.path == "-") {
      struct stat info {};
      if (::fstat(STDIN_FILENO, &info) == 0 && FileId{info.st_dev, info.st_ino} == *target) {
        return input.path;  // standard input redirected from that file
      }
      continue;
    }
    if (isTarget(input.path)) {
      return input.path;
    }
    const std::string header = HeaderPathFor(input.path);
    if (isTarget(header)) {
      return header;
    }
    for (const std::string& signal : SignalFilesOf(header)) {
      if (isTarget(signal)) {
        return signal;
      }
    }
  }
  const auto found = std::find_if(list.recordFiles.begin(), list.recordFiles.end(), isTarget);
  return found != list.recordFiles.end() ? std::optional<std::string>(*found) : std::nullopt;
}

}  // namespace kep::analysis
