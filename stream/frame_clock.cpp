#include "stream/frame_clock.h"

#include <cmath>
#include <limits>

#include "readers/pmd_ecg.h"
#include "stream/timed_beats.h"

namespace kep::stream {

FrameClock::FrameClock(int nominalRateHz)
    : m_nominalRateHz(nominalRateHz > 0 ? nominalRateHz : readers::kPmdNominalEcgRateHz),
      m_periodNs(static_cast<double>(kNsPerSecond) / m_nominalRateHz) {}

bool FrameClock::Place(std::uint64_t timeStampNs, std::size_t count,
                       std::vector<std::int64_t>& timesNs) {
  constexpr auto kLast = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (timeStampNs > kLast - readers::kPmdEpochUnixNs || count == 0 || count > kMaxFrameSamples) {
    return false;
  }
  const auto timeNs = static_cast<std::int64_t>(timeStampNs + readers::kPmdEpochUnixNs);
  if (m_started && SpreadEvenly(timeNs, count, timesNs)) {
    m_runSamples += static_cast<std::int64_t>(count);
    m_periodNs = static_cast<double>(timeNs - m_runStartNs) / static_cast<double>(m_runSamples);
  } else {
    SpaceBack(timeNs, count, timesNs);
    m_runStartNs = timeNs;
    m_runSamples = 0;
    m_started = true;
  }
  m_lastNs = timeNs;
  return true;
}

double FrameClock::EstimatedRateHz() const {
  return static_cast<double>(kNsPerSecond) / m_periodNs;
}

// Sample i of n at last + span * (i + 1) / n, to the nearest ns (halves up), unless a step between
// two of them, or from the last frame's time stamp, is a break. The span is split as q * n + r so
// that no product leaves 64 bits.
bool FrameClock::SpreadEvenly(std::int64_t timeNs, std::size_t count,
                              std::vector<std::int64_t>& timesNs) const {
  const std::int64_t span = timeNs - m_lastNs;  // both within [epoch, INT64_MAX]
  const auto n = static_cast<std::int64_t>(count);
  if (span <= 0 || BreakBetween(0, span / n, m_nominalRateHz)) {
    return false;  // the mean step is a break: so is one of the steps
  }
  const std::int64_t q = span / n;
  const std::int64_t r = span % n;
  const std::size_t first = timesNs.size();
  std::int64_t previous = m_lastNs;
  for (std::int64_t i = 1; i <= n; ++i) {
    const std::int64_t at = m_lastNs + q * i + (r * i + n / 2) / n;
    if (BreakBetween(previous, at, m_nominalRateHz)) {
      timesNs.resize(first);
      return false;
    }
    timesNs.push_back(at);
    previous = at;
  }
  return true;
}

void FrameClock::SpaceBack(std::int64_t timeNs, std::size_t count,
                           std::vector<std::int64_t>& timesNs) const {
  for (std::size_t i = 0; i < count; ++i) {
    timesNs.push_back(timeNs - std::llround(static_cast<double>(count - 1 - i) * m_periodNs));
  }
}

}  // namespace kep::stream
