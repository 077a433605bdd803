#include "python/src/arguments.h"

#include <climits>
#include <string>

namespace kep::python {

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
  if (overflow != 0 || whole < INT_MIN || whole > INT_MAX) {
    PyErr_SetString(PyExc_OverflowError,
                    (std::string(name) + " is outside the 32-bit int range").c_str());
    throw py::error_already_set();
  }
  return static_cast<int>(whole);
}

}  // namespace kep::python
