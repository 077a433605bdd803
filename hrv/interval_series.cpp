#include "hrv.h"

namespace kep_hrv {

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
  m_endTimesMs.reserve(count);
}

void IntervalSeries::Append(std::uint32_t intervalMs, std::uint64_t endMs) {
  m_intervalsMs.push_back(intervalMs);
  m_endTimesMs.push_back(endMs);
}

void IntervalSeries::Clear() {
  m_intervalsMs.clear();
  m_endTimesMs.clear();
}

}  // namespace kep_hrv
