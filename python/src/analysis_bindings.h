#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <type_traits>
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

// A column filled a value at a time and handed to NumPy as it is. It grows with realloc, which
// for a large column moves its pages rather than copying them (a vector's growth holds the
// column twice while it copies), so a column never takes much more memory than its values.
template <typename T>
class GrowingColumn {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  GrowingColumn() = default;
  GrowingColumn(const GrowingColumn&) = delete;
  GrowingColumn& operator=(const GrowingColumn&) = delete;
  ~GrowingColumn() { std::free(m_data); }

  void push_back(T value) {
    if (m_size == m_capacity) {
      Grow();
    }
    m_data[m_size++] = value;
  }
  T& operator[](std::size_t at) { return m_data[at]; }
  [[nodiscard]] std::size_t size() const { return m_size; }

  // The column as a NumPy array that owns its memory from then on.
  pybind11::array_t<T> ToArray() && {
    if (m_data == nullptr) {
      return pybind11::array_t<T>(0);
    }
    T* data = std::exchange(m_data, nullptr);
    const pybind11::capsule release(data, [](void* memory) { std::free(memory); });
    return pybind11::array_t<T>(static_cast<pybind11::ssize_t>(std::exchange(m_size, 0)), data,
                                release);
  }

 private:
  void Grow() {
    constexpr std::size_t kFirstCapacity = 1024;
    const std::size_t capacity = m_capacity == 0 ? kFirstCapacity : m_capacity * 2;
    void* grown =
        capacity > SIZE_MAX / sizeof(T) ? nullptr : std::realloc(m_data, capacity * sizeof(T));
    if (grown == nullptr) {
      throw std::bad_alloc();
    }
    m_data = static_cast<T*>(grown);
    m_capacity = capacity;
  }

  T* m_data = nullptr;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;
};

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
