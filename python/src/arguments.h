#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>

namespace kep::python {

namespace py = pybind11;

// A whole-number argument the engine takes as a signed 32-bit int (window, age, selector, set
// number). Raises TypeError for anything but an int (or an object with __index__, such as a NumPy
// integer; bool excluded) and OverflowError for a value outside the int range, which the engine's
// int cannot hold and which must not be wrapped.
[[nodiscard]] int Int32Argument(py::handle value, const char* name);

// The durations a parameter takes, in ms, inclusive.
struct DurationRange {
  std::uint64_t leastMs = 1;
  std::uint64_t mostMs = UINT64_MAX;
};

// A duration in ms: whole ms as an int (as the C API and Java take durations), or a text as the
// tool's --segment and --sliding take it ("300" and "300s" are seconds, "5m", "1h"). Raises
// TypeError for another type, ValueError for another text or a duration outside the range, the
// message saying the range.
[[nodiscard]] std::uint64_t DurationArgument(py::handle value, const char* name,
                                             DurationRange range = {});

// Whether the values are corrected before the analysis: correct=True or False (TypeError for
// anything else).
[[nodiscard]] bool CorrectOf(py::handle correct);

}  // namespace kep::python
