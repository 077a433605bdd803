/*
 * Stores a series as its intervals plus sparse jumps, which the readers expand again into end
 * times or neighbour flags.
 */
#include "hrv/hrv.h"

namespace kep::hrv {

IntervalSeries IntervalSeries::FromIntervals(const std::vector<std::uint32_t>& intervalsMs) {
  IntervalSeries series;
  series.Reserve(intervalsMs.size());
  std::uint64_t endMs = 0;
  for (const std::uint32_t interval : intervalsMs) {
    endMs += interval;
    series.Append(interval, endMs);
  }
  return series;
}

void IntervalSeries::Reserve(std::size_t count) {
  m_intervalsMs.reserve(count);
}

void IntervalSeries::Append(std::uint32_t intervalMs, std::uint64_t endMs) {
  // After an end of 800, interval 810 ending at 1610 adds no jump, but ending at 2400 it adds {1,
  // 2400}. The first interval needs one even when the sum fits, since FirstEndMs reads m_jumps[0].
  if (m_intervalsMs.empty() || endMs != m_lastEndMs + intervalMs) {
    // The size is this interval's index only until the push below.
    m_jumps.push_back({m_intervalsMs.size(), endMs});
  }
  m_intervalsMs.push_back(intervalMs);
  m_lastEndMs = endMs;
}

void IntervalSeries::Clear() {
  m_intervalsMs.clear();
  m_jumps.clear();
  m_lastEndMs = 0;
}

std::vector<bool> IntervalSeries::FollowsDirectly() const {
  std::vector<bool> follows(m_intervalsMs.size(), true);
  // Entry 0 becomes false too.
  for (const Jump& jump : m_jumps) {
    follows[jump.index] = false;
  }
  return follows;
}

std::vector<std::uint64_t> IntervalSeries::EndTimesMs() const {
  std::vector<std::uint64_t> endTimesMs;
  endTimesMs.reserve(Size());
  ForEach([&endTimesMs](std::uint32_t, std::uint64_t endMs) { endTimesMs.push_back(endMs); });
  return endTimesMs;
}

}  // namespace kep::hrv
