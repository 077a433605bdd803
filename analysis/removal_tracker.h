#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kep::analysis {

// Knows which input value each stored interval came from, so that the intervals an outlier pass
// removes can be named, without changing the engine: after a pass that removed something, the
// series before it is compared with the analyzer's series after it.
class RemovalTracker {
 public:
  // A fresh analyzer: nothing stored.
  void Reset();

  // Value number `position` was accepted with `value`, and the pass it triggered removed
  // `removed` intervals, leaving `stored`. Returns the positions of the removed intervals.
  std::vector<std::size_t> Accepted(std::size_t position, std::uint32_t value, std::size_t removed,
                                    const std::vector<unsigned>& stored);

 private:
  std::vector<std::size_t> Compare(const std::vector<unsigned>& stored);

  std::vector<std::size_t> m_positions;  // parallel to the analyzer's series
  std::vector<unsigned> m_values;
};

}  // namespace kep::analysis
