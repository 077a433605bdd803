#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <vector>

#include "analysis/correction.h"

namespace kep::python {

// read, analyze_json, trace and hrv: the tool's readers, analysis and reports.
void BindAnalysis(pybind11::module_& module);

// Kind codes (artefacts::Kind) as a NumPy array of their names.
[[nodiscard]] pybind11::object KindNames(const std::vector<std::uint8_t>& kinds);

// Of each corrected interval, the kind of the values read it came from, as KindNames gives it.
[[nodiscard]] pybind11::object KindColumn(const kep::analysis::CorrectedReadings& corrected);

}  // namespace kep::python
