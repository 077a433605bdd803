#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>

#include <memory>
#include <optional>
#include <string>

#include "analysis/recording.h"
#include "analysis/report.h"
#include "readers/reading.h"

namespace kep::python {

namespace py = pybind11;

// How to read a file, with the Python arguments' values: format "list", "table", "wfdb", "hrm" or
// "fit" (None: recognised from name and content); for lists and tables unit "ms" or "s", a column
// name or 1-based index, and comma "decimal" or "delimiter"; for WFDB annotations the sampling
// frequency fs (None: from the record header beside the file) and beats "all" or "normal".
struct ReadRequest {
  std::optional<std::string> format;
  std::optional<std::string> unit;
  py::object column = py::none();
  std::optional<std::string> comma;
  std::optional<std::string> fs;
  std::optional<std::string> beats;
  bool ignoreCrc = false;           // FIT: read a file whose CRC does not match all the same
  std::optional<std::string> lead;  // a signal record's lead (analysis::OpenOptions)
  bool regularFileOnly = false;     // a path found in a folder (analysis::OpenOptions)
};

// The read options of kepstress.read, analyze, trace, hrv and sliding as the bindings get them:
// (format, unit, column, comma, fs, beats[, ignore_crc[, lead]]). Raises TypeError for a tuple of
// another form.
[[nodiscard]] ReadRequest RequestOf(const py::tuple& options);

// A recording opened with the analysis layer's opener, which the analysis then streams: a path
// (str or os.PathLike) read as the tool reads it, or values given in ms (a sequence or array),
// one reading each, numbered from 1. Each value is judged as Analyzer.add_rri judges it; a
// non-integer is rejected but still takes its rounded time, NaN and infinities take none.
// Raises kepstress.ReadError (path, line, message, where) for a malformed recording, OSError for
// one that cannot be read, ValueError and TypeError for arguments that do not fit.
[[nodiscard]] std::unique_ptr<analysis::Recording> OpenSource(py::handle source,
                                                              const ReadRequest& request);

// Raises as OpenSource would for read options that do not fit, opening nothing.
void CheckReadRequest(const ReadRequest& request);

// kepstress.from_beats: the RR intervals between beats given as sample indices at `fs` Hz (as the
// fs= read option takes it), in whole ms as a WFDB annotation file of those beats gives them.
// Raises ValueError naming a sample that is not a whole number from 0 or comes before the one
// before it.
[[nodiscard]] py::array_t<std::int64_t> FromBeats(py::handle samples, py::handle fs);

// Raises kepstress.ReadError(path, line, message, where), the path and texts as the file system
// gave them.
[[noreturn]] void RaiseReadError(const std::string& path, std::size_t line,
                                 const std::string& message, const std::string& where = {});

// Raises kepstress.ReadError for a fault found while the readings stream (a file that changed
// between its two passes), if there is one.
void RaiseIfFailed(analysis::Recording& recording);

// How the package's reports name its options: fs for the sampling frequency.
[[nodiscard]] const analysis::ReportWords& PythonWords();

}  // namespace kep::python
