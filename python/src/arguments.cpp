/*
 * Converts Python arguments to plain C++ values and raises a Python exception naming the parameter
 * when one does not fit. The type is tested first and gives TypeError; numbers are then read at 64
 * bits and compared with their range before they are returned. The functions keep no state and
 * need the GIL, since they call the Python C API.
 */
#include "python/src/arguments.h"

#include <climits>
#include <optional>
#include <string>

#include "analysis/analysis.h"
#include "analysis/report.h"

namespace kep::python {

// bool is a subclass of int and has __index__, so it needs its own test; a float has no __index__
// and is refused, not truncated.
int Int32Argument(py::handle value, const char* name) {
  if (PyBool_Check(value.ptr()) || PyIndex_Check(value.ptr()) == 0) {
    throw py::type_error(std::string(name) + " must be an int, not " +
                         std::string(py::str(py::type::handle_of(value).attr("__name__"))));
  }
  const py::object number = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!number) {
    throw py::error_already_set();
  }
  int overflow = 0;
  const long long whole = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
  if (whole == -1 && PyErr_Occurred() != nullptr) {
    throw py::error_already_set();
  }
  // On overflow whole is -1, which is inside the int range: without the flag, 2**70 would pass as
  // -1.
  if (overflow != 0 || whole < INT_MIN || whole > INT_MAX) {
    PyErr_SetString(PyExc_OverflowError,
                    (std::string(name) + " is outside the 32-bit int range").c_str());
    throw py::error_already_set();
  }
  return static_cast<int>(whole);
}

namespace {

std::string RangeText(DurationRange range) {
  if (range.mostMs == UINT64_MAX) {
    return "of at least " + std::to_string(range.leastMs) + " ms";
  }
  return "from " + kep::analysis::SegmentLengthText(range.leastMs) + " to " +
         kep::analysis::SegmentLengthText(range.mostMs) + " (" + std::to_string(range.leastMs) +
         " to " + std::to_string(range.mostMs) + " ms)";
}

// Whole ms of an int, or nothing for one below 0 or beyond 64 bits.
std::optional<std::uint64_t> WholeMs(py::handle value) {
  const py::object number = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!number) {
    throw py::error_already_set();
  }
  const unsigned long long ms = PyLong_AsUnsignedLongLong(number.ptr());
  // All ones is also a real value, 2**64 - 1, so only a pending Python error marks a failure.
  if (ms == static_cast<unsigned long long>(-1) && PyErr_Occurred() != nullptr) {
    PyErr_Clear();  // negative or beyond 64 bits: outside every range
    return std::nullopt;
  }
  return ms;
}

}  // namespace

// The type sets the unit: 300 is 300 ms, '300' is 300000 ms. Unparsed text and an int beyond 64
// bits both leave ms empty and share the range's ValueError.
std::uint64_t DurationArgument(py::handle value, const char* name, DurationRange range) {
  std::optional<std::uint64_t> ms;
  if (py::isinstance<py::str>(value)) {
    ms = kep::analysis::ParseSegmentLength(value.cast<std::string>());
  } else if (!PyBool_Check(value.ptr()) && PyIndex_Check(value.ptr())) {
    ms = WholeMs(value);
  } else {
    throw py::type_error(std::string(name) +
                         " must be whole ms (int) or a duration such as '30s', '5m' or '1h'");
  }
  if (!ms || *ms < range.leastMs || *ms > range.mostMs) {
    throw py::value_error(std::string(name) + ": a duration " + RangeText(range) +
                          ", as whole ms (int) or whole seconds, minutes or hours ('300', "
                          "'300s', '5m', '1h'), not " +
                          std::string(py::repr(value)));
  }
  return *ms;
}

// Truthiness is not used: 0, 1 and numpy.bool_ raise too.
bool CorrectOf(py::handle correct) {
  if (!PyBool_Check(correct.ptr())) {
    throw py::type_error("correct must be True or False");
  }
  return correct.cast<bool>();
}

}  // namespace kep::python
