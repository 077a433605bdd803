#pragma once

#include <pybind11/pybind11.h>

namespace kep::python {

// A chest strap's raw ECG: its frames decoded (decode_pmd_ecg) and the service's names and
// commands.
void BindStream(pybind11::module_& module);

}  // namespace kep::python
