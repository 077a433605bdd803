#pragma once

#include <pybind11/pybind11.h>

namespace kep::python {

// read, analyze_json, trace and hrv: the tool's readers, analysis and reports.
void BindAnalysis(pybind11::module_& module);

}  // namespace kep::python
