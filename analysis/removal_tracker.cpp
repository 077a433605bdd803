#include "analysis/removal_tracker.h"

namespace kep::analysis {

void RemovalTracker::Reset() {
  m_positions.clear();
  m_values.clear();
}

std::vector<std::size_t> RemovalTracker::Accepted(std::size_t position, std::uint32_t value,
                                                  std::size_t removed,
                                                  const std::vector<unsigned>& stored) {
  m_positions.push_back(position);
  m_values.push_back(value);
  if (removed == 0) {
    return {};
  }
  // Most passes remove only the newest interval; that needs no walk over the series.
  const bool newestGone = stored.empty() || stored.back() != value;
  if (removed == 1 && newestGone && stored.size() + 1 == m_values.size()) {
    m_positions.pop_back();
    m_values.pop_back();
    return {position};
  }
  return Compare(stored);
}

// The series after a pass is the one before it less the removed intervals, in the same order.
// A pass treats equal values alike (it removes by distance from the mean), so matching equal
// values greedily from the front names exactly the removed ones.
std::vector<std::size_t> RemovalTracker::Compare(const std::vector<unsigned>& stored) {
  std::vector<std::size_t> gone;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < m_values.size(); ++i) {
    if (kept < stored.size() && m_values[i] == stored[kept]) {
      m_positions[kept] = m_positions[i];
      m_values[kept] = m_values[i];
      ++kept;
    } else {
      gone.push_back(m_positions[i]);
    }
  }
  m_positions.resize(kept);
  m_values.resize(kept);
  return gone;
}

}  // namespace kep::analysis
