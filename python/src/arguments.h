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

// A duration as the tool's --segment and --sliding take it ("300", "300s", "5m", "1h") or whole
// seconds as an int, in ms. Raises TypeError for another type, ValueError for another text.
[[nodiscard]] std::uint64_t DurationArgument(py::handle value, const char* name);

// Whether the values are corrected before the analysis: correct=True or False (TypeError for
// anything else).
[[nodiscard]] bool CorrectOf(py::handle correct);

}  // namespace kep::python
