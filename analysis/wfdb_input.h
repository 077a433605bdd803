#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "readers/frequency.h"

namespace kep::analysis {

// Why a WFDB annotation file has no sampling frequency to convert its times with.
struct MissingFrequency {
  enum class Kind {
    kStandardInput,     // annotations on standard input have no record header beside them
    kNoHeader,          // the record header cannot be opened: errorNumber
    kHeaderUnreadable,  // reading the header failed: reason
    kHeaderNotRegular,  // the record header is a pipe, socket or device, which is not read
    kHeaderInvalid,     // the header states no usable frequency: line (0: none), message
  };
  Kind kind = Kind::kNoHeader;
  std::string headerPath;
  int errorNumber = 0;
  std::string reason;
  std::size_t line = 0;
  std::string message;
};

// The frequency that a WFDB annotation file's times count in (unless the file states its own
// resolution): the one given when there is one, else the one in the record header beside the file.
struct WfdbFrequency {
  std::optional<readers::Frequency> frequency;
  bool given = false;                       // the front end's option gave it
  std::string headerPath;                   // otherwise: the record header's
  std::optional<MissingFrequency> missing;  // when there is no frequency
};

// The header of the record an annotation file belongs to: `dir/NAME.hea` for `dir/NAME.EXT`.
[[nodiscard]] std::string HeaderPathFor(const std::string& annotationPath);

// The files a record header names on its signal lines, joined to its folder; none if it is not a
// regular file or cannot be read.
[[nodiscard]] std::vector<std::string> SignalFilesOf(const std::string& header);

// The record header beside `path` if it names `path` (the same file) on a signal line: the file
// holds a record's samples, not its beats. Nothing for standard input ("-").
[[nodiscard]] std::optional<std::string> HeaderNamingAsSignal(const std::string& path);
// What such a file is, and how to read its record, `use` being the front end's verb ("give"):
// "a signal file of the record 100.hea (samples, not beats): give 100.hea to detect the beats in
// it".
[[nodiscard]] std::string DescribeSignalFileInput(const std::string& header,
                                                  const std::string& use);

// `annotationPath` "-" is standard input.
[[nodiscard]] WfdbFrequency FindWfdbFrequency(const std::string& annotationPath,
                                              const std::optional<readers::Frequency>& fs);

}  // namespace kep::analysis
