// The compiled part of the kepstress package.
#include <pybind11/pybind11.h>

#include "python/src/analysis_bindings.h"
#include "python/src/analyzer.h"
#include "python/src/beats_bindings.h"
#include "python/src/monitor_bindings.h"
#include "python/src/signal_bindings.h"
#include "python/src/stream_bindings.h"

PYBIND11_MODULE(_core, module) {
  // Signatures are written in the docstrings: the bindings take plain objects so that they can
  // convert and reject values as the engine's callers would.
  pybind11::options options;
  options.disable_function_signatures();
  module.doc() = "The compiled part of kepstress: the stress analysis engine.";
  module.attr("__version__") = KEP_PROJECT_VERSION;
  kep::python::BindAnalyzer(module);
  kep::python::BindAnalysis(module);
  kep::python::BindMonitor(module);
  kep::python::BindStream(module);
  kep::python::BindSignals(module);
  kep::python::BindBeats(module);
}
