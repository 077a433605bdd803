#pragma once

#include <pybind11/pybind11.h>

namespace kep::python {

namespace py = pybind11;

// kepstress.read_signal: a signal record's signals as NumPy arrays.
void BindSignals(py::module_& module);

}  // namespace kep::python
