#pragma once

// The window's intervals and the exact sums of the time-domain measures and of the engine's RMSSD
// over them. Internal to the monitor.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hrv/hrv.h"

namespace kep::monitor {

struct Entry {
  std::uint32_t intervalMs;
  std::uint64_t endMs;
};

// Whether two intervals in a row in the window form a successive difference of the HRV measures,
// as kep::hrv forms them: only intervals adjacent in the recording, with no value rejected
// between them (the later one starts where the earlier one ended).
inline bool FormsDifference(const Entry& earlier, const Entry& later) {
  return later.endMs - later.intervalMs == earlier.endMs;
}

// A ring of entries sized once for the longest window: end times of accepted intervals grow by
// at least 350 ms, so a window of W ms holds at most W / 350 + 1 of them.
class Window {
 public:
  explicit Window(std::uint64_t capacity);

  void PushBack(const Entry& entry);
  void PopFront();
  void Clear();

  [[nodiscard]] std::size_t Size() const { return m_size; }
  [[nodiscard]] std::size_t Capacity() const { return m_entries.size(); }
  [[nodiscard]] const Entry& Front() const { return m_entries[m_front]; }
  [[nodiscard]] const Entry& Back() const { return At(m_size - 1); }
  [[nodiscard]] const Entry& At(std::size_t i) const;
  [[nodiscard]] const hrv::MomentSums& Moments() const { return m_moments; }
  // Σ d² over every two intervals in a row, the differences CKEPStressAnalyzer sums.
  [[nodiscard]] std::uint64_t EngineSquaredDifferences() const { return m_engineSquares; }

 private:
  std::vector<Entry> m_entries;
  std::size_t m_front = 0;
  std::size_t m_size = 0;
  hrv::MomentSums m_moments;
  std::uint64_t m_engineSquares = 0;
};

}  // namespace kep::monitor
