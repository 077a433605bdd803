#pragma once

#include <pybind11/pybind11.h>

namespace kep::python {

// R peaks from an ECG signal: detect_beats (an array or a signal record) and BeatDetector (the
// streaming form).
void BindBeats(pybind11::module_& module);

}  // namespace kep::python
