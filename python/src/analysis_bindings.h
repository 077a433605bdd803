#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "analysis/schema.h"

namespace kep::python {

// read, analyze_json, trace and hrv: the tool's readers, analysis and reports.
void BindAnalysis(pybind11::module_& module);

// The vector's memory handed to NumPy as it is, without a copy: the array owns it from then on.
template <typename T>
pybind11::array_t<T> ToArray(std::vector<T>&& values) {
  auto* owned = new std::vector<T>(std::move(values));
  const pybind11::capsule release(
      owned, [](void* vector) { delete static_cast<std::vector<T>*>(vector); });
  return pybind11::array_t<T>(static_cast<pybind11::ssize_t>(owned->size()), owned->data(),
                              release);
}

// Kind codes (artefacts::Kind) as a NumPy array of their names.
[[nodiscard]] pybind11::object KindNames(const std::vector<std::uint8_t>& kinds);

// The status column: "accepted" (1) or "rejected" (0), as a NumPy array of two shared strings.
[[nodiscard]] pybind11::object StatusNames(const std::vector<std::uint8_t>& accepted);

// Texts as a NumPy object array (the read_ms column).
[[nodiscard]] pybind11::object TextArray(const std::vector<std::string>& texts);

// The columns made, in the order the description gives the fields present in the shape (each
// present field is made).
[[nodiscard]] pybind11::dict InSchemaOrder(const pybind11::dict& made,
                                           const std::vector<kep::analysis::Field>& fields,
                                           const kep::analysis::Shape& shape);

}  // namespace kep::python
