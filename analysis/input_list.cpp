#include "analysis/input_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "readers/decimal.h"
#include "readers/format.h"

namespace kep::analysis {
namespace {

constexpr const char* kRecordsFile = "RECORDS";
constexpr const char* kHeaderSuffix = ".hea";
// How many leading lines of a text file may come before its first interval (a header, a
// preamble) for the file to count as a recording of a folder.
constexpr std::size_t kProbeLines = 16;
constexpr std::size_t kTextProbeBytes = 4096;

using FileId = std::pair<dev_t, ino_t>;

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') {
    return folder + name;
  }
  return folder + "/" + name;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The first bytes of a regular file, or the error number if it cannot be read. Opened without
// blocking, so that a file that became a pipe since it was looked at cannot stop the run.
std::pair<std::string, int> FirstBytes(const std::string& path, std::size_t count) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return {{}, errno};
  }
  std::string bytes(count, '\0');
  const ssize_t got = ::read(fd, bytes.data(), count);
  const int readErrno = errno;
  ::close(fd);
  if (got < 0) {
    return {{}, readErrno};
  }
  bytes.resize(static_cast<std::size_t>(got));
  return {bytes, 0};
}

// Whether a line's first field is a number as lists and tables write them.
bool StartsWithNumber(std::string_view line) {
  line = Trimmed(line);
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

  void Add(const std::string& path) {
    struct stat info {};
    if (path == "-" || ::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      AddInput(path);
      return;
    }
    AddFolder(path, info);
  }

  InputList Take() { return std::move(m_list); }

 private:
  void AddInput(const std::string& path, int listErrno = 0) {
    m_list.inputs.push_back({path, listErrno});
    struct stat info {};
    if (listErrno != 0 || path == "-" || ::stat(path.c_str(), &info) != 0) {
      return;
    }
    const auto [at, fresh] = m_seen.emplace(FileId{info.st_dev, info.st_ino}, path);
    if (!fresh && at->second != path) {
      m_list.sameFiles.push_back({path, at->second});
    }
  }

  void AddFolder(const std::string& folder, const struct stat& info) {
    if (!m_folders.insert({info.st_dev, info.st_ino}).second) {
      m_list.skipped.push_back({folder, SkippedFile::Reason::kFolderAgain});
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
    std::FILE* file = std::fopen(records.c_str(), "rb");
    if (file == nullptr) {
      AddInput(records, errno);
      return;
    }
    std::string content;
    char block[4096];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
      content.append(block, got);
    }
    const bool failed = std::ferror(file) != 0;
    const int readErrno = errno;
    std::fclose(file);
    if (failed) {
      AddInput(records, readErrno);
      return;
    }
    std::string_view rest = content;
    while (!rest.empty()) {
      const auto end = rest.find('\n');
      const std::string_view line = Trimmed(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (line.empty() || line.front() == '#') {
        continue;
      }
      const std::string entry = Join(folder, std::string(line));
      if (line.back() == '/') {
        Add(entry.substr(0, entry.size() - 1));
        continue;
      }
      AddInput(AnnotationFile(entry));
    }
  }

  // The record's file of the first annotator that exists, or of the first annotator.
  std::string AnnotationFile(const std::string& record) const {
    for (const std::string& annotator : m_options.annotators) {
      const std::string path = record + "." + annotator;
      if (::access(path.c_str(), F_OK) == 0) {
        return path;
      }
    }
    return record + "." + (m_options.annotators.empty() ? "atr" : m_options.annotators.front());
  }

  void AddFiles(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
      AddInput(folder, errno);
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
      AddInput(folder, readErrno);
      return;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      AddFolderFile(Join(folder, name));
    }
  }

  void AddFolderFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
      AddInput(path);  // a dangling link or a link loop: its row says why
      return;
    }
    if (S_ISDIR(info.st_mode)) {
      m_list.skipped.push_back({path, m_folders.count({info.st_dev, info.st_ino}) != 0
                                          ? SkippedFile::Reason::kFolderAgain
                                          : SkippedFile::Reason::kFolder});
      return;
    }
    if (!S_ISREG(info.st_mode)) {
      m_list.skipped.push_back({path, SkippedFile::Reason::kNotRegular});
      return;
    }
    if (EndsWith(path, kHeaderSuffix)) {
      m_list.skipped.push_back({path, SkippedFile::Reason::kRecordHeader});
      return;
    }
    if (info.st_size == 0) {
      m_list.skipped.push_back({path, SkippedFile::Reason::kEmpty});
      return;
    }
    const auto [bytes, readErrno] = FirstBytes(path, kTextProbeBytes);
    if (readErrno != 0) {
      AddInput(path);  // unreadable: opening it gives the reason
      return;
    }
    const std::string_view probe =
        std::string_view(bytes).substr(0, std::min(bytes.size(), readers::kFormatProbeBytes));
    if (readers::RecogniseFormat(path, probe) != readers::Format::kText || HoldsInterval(bytes)) {
      AddInput(path);
      return;
    }
    m_list.skipped.push_back(
        {path, bytes.empty() ? SkippedFile::Reason::kEmpty : SkippedFile::Reason::kNotRecording});
  }

  const ListOptions& m_options;
  InputList m_list;
  std::set<FileId> m_folders;
  std::map<FileId, std::string> m_seen;
};

}  // namespace

bool IsAnnotatorName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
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

InputList ListInputs(const std::vector<std::string>& paths, const ListOptions& options) {
  Lister lister(options);
  for (const std::string& path : paths) {
    lister.Add(path);
  }
  return lister.Take();
}

}  // namespace kep::analysis
