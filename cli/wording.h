#pragma once

#include <string>
#include <vector>

#include "analysis/recording.h"
#include "readers/format.h"
#include "readers/reading.h"

namespace kep::cli {

// The tool's words for what the lower layers return as data, in terms of its own options.

// What a pipe, socket or device found in a folder is, where it is not read.
inline constexpr const char* kNotRegularFile = "not a regular file (a pipe, socket or device)";

// "NAME:LINE: message", or "NAME: where: message" in a binary file, with the option to try.
[[nodiscard]] std::string DescribeReadError(const std::string& name,
                                            const readers::ReadError& error);

// Why the recording `name` could not be opened, as one line.
[[nodiscard]] std::string DescribeOpenProblem(const std::string& name,
                                              const analysis::OpenProblem& problem);

// Why the folder (or RECORDS file) `name` could not be listed, from the system's error number.
[[nodiscard]] std::string DescribeListProblem(const std::string& name, int errorNumber);

// An option that the forced format does not take.
[[nodiscard]] std::string DescribeOptionConflict(const analysis::OptionConflict& conflict);

// The notes for options given that a recognised input's format does not take: "--fs and --beats
// read WFDB annotation files; ignored for a Polar HRM file".
[[nodiscard]] std::vector<std::string> DescribeIgnoredOptions(
    const std::vector<readers::Option>& given, readers::Format format);

}  // namespace kep::cli
