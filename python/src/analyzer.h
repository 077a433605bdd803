#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>

#include "engine/stress_analyzer.h"

namespace kep::python {

namespace py = pybind11;

// The engine's analyzer for Python. Results are the C++ class's own, bit for bit.
//
// The GIL is held in every call but add_rris, which releases it while it feeds the engine; any
// other call on the same analyzer in that time raises RuntimeError instead of racing on it. One
// analyzer is meant for one thread at a time (share it only under a lock of your own); distinct
// analyzers are independent.
class Analyzer {
 public:
  explicit Analyzer(int windowMs);

  void Initialize(int windowMs);
  int AddRRI(py::handle rri);
  py::array_t<std::int32_t> AddRRIs(py::handle rris);
  int AddDemoData(int set);
  double RMSSD();
  double Score(int age, int db);
  int Index();

  py::array_t<std::uint32_t> Series();
  std::size_t Count();
  std::uint64_t TotalMs();
  int WindowMs();

 private:
  void EnsureIdle() const;
  void ReserveFor(std::size_t more);

  CKEPStressAnalyzer m_engine;
  bool m_busy = false;  // add_rris runs without the GIL; read and written only with the GIL
};

void BindAnalyzer(py::module_& module);

}  // namespace kep::python
