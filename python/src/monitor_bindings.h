#pragma once

#include <pybind11/pybind11.h>

namespace kep::python {

// Monitor (the live monitor) and sliding (a recording through it).
void BindMonitor(pybind11::module_& module);

}  // namespace kep::python
