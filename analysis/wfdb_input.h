#pragma once

#include <optional>
#include <string>

#include "readers/frequency.h"

namespace kep::analysis {

// The frequency that a WFDB annotation file's times count in (unless the file states its own
// resolution): --fs when given, else the one in the record header beside the file.
struct WfdbFrequency {
  std::optional<kep::readers::Frequency> frequency;
  std::string origin;  // "--fs" or the header's path
  std::string error;   // one line naming the header and where, when there is no frequency
};

// The header of the record an annotation file belongs to: `dir/NAME.hea` for `dir/NAME.EXT`.
[[nodiscard]] std::string HeaderPathFor(const std::string& annotationPath);

// `name` is the annotation file as the user named it ("<stdin>" for standard input).
[[nodiscard]] WfdbFrequency FindWfdbFrequency(const std::string& annotationPath,
                                              const std::string& name,
                                              const std::optional<kep::readers::Frequency>& fs);

}  // namespace kep::analysis
