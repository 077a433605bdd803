#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <vector>

#include "analysis/report.h"
#include "readers/input_reader.h"

namespace kep::python {

namespace py = pybind11;

// A recording ready for the tool's analysis: its readings and how they were read.
struct Recording {
  kep::analysis::Source source;
  std::optional<kep::analysis::RecordingInput> input;  // WFDB or HRM
  std::vector<kep::readers::Reading> readings;
};

// How to read a file, with the tool's option values: format "list", "table", "wfdb" or "hrm"
// (None: recognised from name and content); for lists and tables unit "ms" or "s" and a column
// name or 1-based index; for WFDB annotations the sampling frequency fs (None: from the record
// header beside the file) and beats "all" or "normal".
struct ReadRequest {
  std::optional<std::string> format;
  std::optional<std::string> unit;
  py::object column = py::none();
  std::optional<std::string> fs;
  std::optional<std::string> beats;
};

// Reads a file with the tool's readers. Raises kepstress.ReadError (file, line, message) for a
// malformed recording and OSError for one that cannot be read.
[[nodiscard]] Recording ReadRecording(const std::string& path, const ReadRequest& request);

// Values given in ms (a sequence or array), one reading each, numbered from 1. Each value is
// judged as Analyzer.add_rri judges it; a non-integer is rejected but still takes its rounded
// time, NaN and infinities take none.
[[nodiscard]] Recording RecordingOfValues(py::handle values);

// A path (str or os.PathLike) or values.
[[nodiscard]] Recording RecordingOf(py::handle source, const ReadRequest& request);

}  // namespace kep::python
