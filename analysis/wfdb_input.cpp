/*
 * Finds the record header beside a WFDB file and draws two things from it: the sampling frequency,
 * or the reason there is none, and the signal files it names. Both lookups derive the header's
 * path from the file's own name and open it only as a regular file. No state is kept between
 * calls, so each one reads the header afresh.
 */
#include "analysis/wfdb_input.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "readers/byte_source.h"
#include "readers/wfdb_reader.h"

namespace kep::analysis {

std::vector<std::string> SignalFilesOf(const std::string& header) {
  const readers::RegularFile opened = readers::OpenRegularFile(header);
  if (opened.file == nullptr) {
    return {};
  }
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(opened.file, &std::fclose);
  readers::FileSource source(file.get());
  // Without a slash, find_last_of gives npos, and adding 1 wraps to 0: "100.hea" has an empty
  // folder, "db/100.hea" has "db/".
  const std::string folder = header.substr(0, header.find_last_of('/') + 1);
  std::vector<std::string> paths;
  for (const std::string& name : readers::ReadWfdbSignalFiles(source)) {
    // An absolute name stands as it is; the others are relative to the header's folder, not to the
    // working directory.
    paths.push_back(name.front() == '/' ? name : folder + name);
  }
  return paths;
}

std::optional<std::string> HeaderNamingAsSignal(const std::string& path) {
  struct stat target {};
  if (path == "-" || ::stat(path.c_str(), &target) != 0) {
    return std::nullopt;
  }
  const std::string header = HeaderPathFor(path);
  // A header that cannot be opened gives an empty list, and so no match.
  for (const std::string& signal : SignalFilesOf(header)) {
    struct stat info {};
    // Device and inode are compared rather than the paths' text, so "./100.dat" or a link still
    // matches "100.dat". A named file that cannot be examined is passed over.
    if (::stat(signal.c_str(), &info) == 0 && info.st_dev == target.st_dev &&
        info.st_ino == target.st_ino) {
      return header;
    }
  }
  return std::nullopt;
}

std::string DescribeSignalFileInput(const std::string& header, const std::string& use) {
  return "a signal file of the record " + header + " (samples, not beats): " + use + " " + header +
         " to detect the beats in it";
}

std::string HeaderPathFor(const std::string& annotationPath) {
  const std::size_t nameStart = annotationPath.find_last_of('/') + 1;
  const std::size_t dot = annotationPath.find_last_of('.');
  const std::size_t stemEnd =
      dot != std::string::npos && dot > nameStart ? dot : annotationPath.size();
  return annotationPath.substr(0, stemEnd) + ".hea";
}

WfdbFrequency FindWfdbFrequency(const std::string& annotationPath,
                                const std::optional<readers::Frequency>& fs) {
  WfdbFrequency found;
  // A given frequency wins without the header being opened, and headerPath stays empty.
  if (fs) {
    found.frequency = fs;
    found.given = true;
    return found;
  }
  MissingFrequency missing;
  if (annotationPath == "-") {
    missing.kind = MissingFrequency::Kind::kStandardInput;
    found.missing = missing;
    return found;
  }
  missing.headerPath = HeaderPathFor(annotationPath);
  // A header is a small regular file: anything else could block the run.
  const readers::RegularFile opened = readers::OpenRegularFile(missing.headerPath);
  // Holding a null file is fine here: unique_ptr calls fclose only for a non-null pointer.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(opened.file, &std::fclose);
  if (!file) {
    missing.kind = opened.notRegular ? MissingFrequency::Kind::kHeaderNotRegular
                                     : MissingFrequency::Kind::kNoHeader;
    missing.errorNumber = opened.errorNumber;
    found.missing = missing;
    return found;
  }
  readers::FileSource source(file.get());
  const readers::WfdbHeader header = readers::ReadWfdbHeader(source);
  // Tested before the frequency, since a header cut short by a read error could otherwise be
  // reported as invalid.
  if (source.Failed()) {
    missing.kind = MissingFrequency::Kind::kHeaderUnreadable;
    missing.reason = source.FailureReason();
    found.missing = missing;
  } else if (!header.samplingFrequency) {
    missing.kind = MissingFrequency::Kind::kHeaderInvalid;
    missing.line = header.line;
    missing.message = header.error;
    found.missing = missing;
  }
  found.frequency = header.samplingFrequency;
  // Set for a header that was opened, even if it gave no frequency; after a failed open the path
  // is only in missing.headerPath.
  found.headerPath = missing.headerPath;
  return found;
}

}  // namespace kep::analysis
