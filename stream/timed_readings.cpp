/*
 * Turns samples into readings on demand: a call to Next feeds the detector only until an interval
 * is pending, then converts the oldest one. The events pile up in one store that is not trimmed
 * here, so beat indices count from the start of the signal.
 */
#include "stream/timed_readings.h"

#include <algorithm>
#include <string>

#include "readers/decimal.h"

namespace kep::stream {
namespace {

// Samples handed to the detector at a time while no interval is pending.
constexpr std::size_t kChunk = 4096;

}  // namespace

readers::Reading ReadingOf(const TimedInterval& interval, const TimedEvents& events,
                           std::int64_t firstNs) {
  readers::Reading reading;
  reading.at.kind = readers::Location::Kind::kAnnotation;
  // The index of the beat that ends it among all beats.
  const auto end = std::lower_bound(
      events.beats.begin(), events.beats.end(), interval.to.sample,
      [](const TimedBeat& beat, std::int64_t sample) { return beat.sample < sample; });
  // The binary search needs the beats in ascending sample order; with beats at samples 100, 900
  // and 1700, an interval ending at 900 gets index 1.
  reading.at.annotation = static_cast<std::uint64_t>(end - events.beats.begin());
  reading.at.timeMs = NsToMs(interval.to.timeNs - firstNs);
  reading.ms = std::to_string(interval.ms);
  // Parsed from the text just set, so the order of these two lines matters.
  reading.rri = readers::ToInterval(reading.ms);
  reading.leftOutMs = interval.leftOutMs;
  return reading;
}

TimedSignalReadings::TimedSignalReadings(const std::int64_t* timesNs, const double* millivolts,
                                         std::size_t count, std::optional<int> rateHz)
    : m_times(timesNs),
      m_values(millivolts),
      m_count(count),
      m_rateHz(rateHz.value_or(WholeRateHz(timesNs, count).value_or(0))),
      m_beats(DetectorAt(m_rateHz)) {
  m_rateHz = static_cast<int>(m_beats.RateHz());  // as the detector brought it into range
}

bool TimedSignalReadings::Next(readers::Reading& reading) {
  while (m_nextInterval == m_events.intervals.size()) {
    if (m_fed < m_count) {
      // 10000 samples go in as 4096, 4096 and 1808.
      const std::size_t chunk = std::min(kChunk, m_count - m_fed);
      m_beats.Add(m_times + m_fed, m_values + m_fed, chunk, m_events);
      m_fed += chunk;
    } else if (!m_finished) {
      // Finishing may still yield intervals, so the loop checks again before reporting the end.
      m_beats.Finish(m_events);
      m_finished = true;
    } else {
      return false;
    }
  }
  reading = ReadingOf(m_events.intervals[m_nextInterval++], m_events, m_times[0]);
  return true;
}

}  // namespace kep::stream
