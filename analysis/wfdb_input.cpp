#include "analysis/wfdb_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "readers/byte_source.h"
#include "readers/wfdb_reader.h"

namespace kep::analysis {

std::string HeaderPathFor(const std::string& annotationPath) {
  const std::size_t nameStart = annotationPath.find_last_of('/') + 1;
  const std::size_t dot = annotationPath.find_last_of('.');
  const std::size_t stemEnd =
      dot != std::string::npos && dot > nameStart ? dot : annotationPath.size();
  return annotationPath.substr(0, stemEnd) + ".hea";
}

WfdbFrequency FindWfdbFrequency(const std::string& annotationPath, const std::string& name,
                                const std::optional<kep::readers::Frequency>& fs) {
  WfdbFrequency found;
  if (fs) {
    found.frequency = fs;
    found.origin = "--fs";
    return found;
  }
  if (annotationPath == "-") {
    found.error = name + ": WFDB annotations on standard input need --fs HZ";
    return found;
  }
  const std::string headerPath = HeaderPathFor(annotationPath);
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(headerPath.c_str(), "rb"),
                                                             &std::fclose);
  if (!file) {
    found.error = name + ": no record header " + headerPath + " (" + std::strerror(errno) +
                  "); give the sampling frequency with --fs HZ";
    return found;
  }
  kep::readers::FileSource source(file.get());
  const kep::readers::WfdbHeader header = kep::readers::ReadWfdbHeader(source);
  if (source.Failed()) {
    found.error = headerPath + ": cannot read: " + source.FailureReason();
  } else if (!header.samplingFrequency) {
    const std::string line = header.line != 0 ? ":" + std::to_string(header.line) : "";
    found.error = headerPath + line + ": " + header.error;
  }
  found.frequency = header.samplingFrequency;
  found.origin = headerPath;
  return found;
}

}  // namespace kep::analysis
