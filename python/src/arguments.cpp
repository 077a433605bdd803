/*
 * Checks and converts Python arguments for the bindings, raising a Python exception where the type
 * or range is wrong. The converters use the Python C API, so they must run with the GIL held.
 */
#include "python/src/arguments.h"

#include <climits>
#include <optional>
#include <string>

#include "analysis/analysis.h"

namespace kep::python {

int Int32Argument(py::handle value, const char* name) {
  // bool is a subclass of int in Python, so without its own test True would pass as 1.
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
  // -1 is also a legal number; only a pending Python error marks a failure.
  if (whole == -1 && PyErr_Occurred() != nullptr) {
    throw py::error_already_set();
  }
  // Beyond 64 bits whole is -1, which would pass the range test, so overflow must be tested too.
  if (overflow != 0 || whole < INT_MIN || whole > INT_MAX) {
    PyErr_SetString(PyExc_OverflowError,
                    (std::string(name) + " is outside the 32-bit int range").c_str());
    throw py::error_already_set();
  }
  return static_cast<int>(whole);
}

std::uint64_t DurationArgument(py::handle value, const char* name) {
  std::string text;
  if (py::isinstance<py::str>(value)) {
    text = value.cast<std::string>();
  } else if (!PyBool_Check(value.ptr()) && PyIndex_Check(value.ptr())) {
    // An int goes through its decimal text, so 300 and "300" meet the same parser and the same
    // limits.
    text = py::str(py::module_::import("operator").attr("index")(value)).cast<std::string>();
  } else {
    throw py::type_error(std::string(name) +
                         " must be a length such as '5m' or whole seconds (int)");
  }
  const std::optional<std::uint64_t> ms = kep::analysis::ParseSegmentLength(text);
  if (!ms) {
    throw py::value_error(std::string(name) +
                          ": not a whole positive number of seconds, optionally with s, m or h "
                          "(300, 300s, 5m, 1h), of at most " +
                          std::to_string(kep::analysis::kLongestSegmentMs) + " ms: '" + text + "'");
  }
  return *ms;
}

bool CorrectOf(py::handle correct) {
  if (!PyBool_Check(correct.ptr())) {
    throw py::type_error("correct must be True or False");
  }
  return correct.cast<bool>();
}

}  // namespace kep::python
