#pragma once

// A timed signal's intervals (a chest strap's stream saved and read back) as the readings every
// front end's batch path takes (analysis::Analyze, analysis::Slide): the beats and intervals of
// TimedBeats, each interval with its whole ms, the engine's value and the time left out before
// it (a break's), located at the beat that ends it. Fed to the monitor by Slide, they give the
// figures the live stream (EcgStream) gave after each interval, bit for bit.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "readers/reading.h"
#include "stream/timed_beats.h"

namespace kep::stream {

// An interval of `events` as the batch path's reading: its whole ms, the engine's value and the
// time left out before it, located at the beat that ends it (Location::kAnnotation, the beat's
// index among events.beats) and at its time in ms from `firstNs`, the first sample's.
[[nodiscard]] readers::Reading ReadingOf(const TimedInterval& interval, const TimedEvents& events,
                                         std::int64_t firstNs);

class TimedSignalReadings final : public readers::ReadingSource {
 public:
  // The samples' times (ns since 1970) and values in mV, which must outlive the source; the
  // detector at `rateHz`, or at the rate the times show (WholeRateHz).
  TimedSignalReadings(const std::int64_t* timesNs, const double* millivolts, std::size_t count,
                      std::optional<int> rateHz = std::nullopt);

  // The next interval: Location::kAnnotation, its beat's index among the beats and its time in ms
  // from the first sample.
  bool Next(readers::Reading& reading) override;
  [[nodiscard]] const std::optional<readers::ReadError>& Error() const override { return m_error; }

  [[nodiscard]] int RateHz() const { return m_rateHz; }
  // Everything decided so far: every beat, break and unusable stretch; the intervals handed out.
  [[nodiscard]] const TimedEvents& Events() const { return m_events; }

 private:
  const std::int64_t* m_times;
  const double* m_values;
  std::size_t m_count;
  int m_rateHz;
  TimedBeats m_beats;
  TimedEvents m_events;
  std::size_t m_fed = 0;
  std::size_t m_nextInterval = 0;
  bool m_finished = false;
  std::optional<readers::ReadError> m_error;  // never set: a signal read has no faults left here
};

}  // namespace kep::stream
