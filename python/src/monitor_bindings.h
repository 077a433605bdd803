#pragma once

#include <pybind11/pybind11.h>

#include "monitor/monitor.h"

namespace kep::python {

// Monitor (the live monitor) and sliding (a recording through it).
void BindMonitor(pybind11::module_& module);

// The monitor's settings as Monitor takes them: window or window_ms (whichever is not `unset`),
// age, db and spectrum; and its figures as Monitor.current gives them.
[[nodiscard]] monitor::Settings MonitorSettingsOf(pybind11::handle window,
                                                  pybind11::handle windowMs,
                                                  const pybind11::object& unset,
                                                  pybind11::handle age, pybind11::handle db,
                                                  bool spectrum);
[[nodiscard]] pybind11::dict FiguresDict(const monitor::Figures& figures);

}  // namespace kep::python
