#pragma once

// Beats and intervals from a signal whose every sample has its own time (a chest strap's stream,
// or a saved copy of it read back): the samples of each segment go through the streaming R-peak
// detector, each beat is timed from its sample's time and its neighbour's (the detector's
// sub-sample offset), and the intervals are the beats' differences in whole ms. A break in the
// stream (a gap, a time going back) ends the segment: the detector finishes and starts afresh, no
// interval spans the break, and the time it took is carried into the next interval as time left
// out. The same samples give the same beats, intervals and breaks, bit for bit, however they
// are handed over: sample by sample, frame by frame, or all at once.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "beats/detector.h"

namespace kep::stream {

// Breaks are told by the step from one sample's time to the next against the sample period of
// the detector's rate: a step beyond kGapPeriods periods is a gap, one below kEarlyPeriods of a
// period (zero and negative steps too) a time going back. A strap's frame lost in between makes
// the next frame's even spacing about two periods of its real rate (which may lie below the
// nominal one), well beyond kGapPeriods.
inline constexpr double kGapPeriods = 1.5;
inline constexpr double kEarlyPeriods = 0.5;
inline constexpr std::int64_t kNsPerSecond = 1'000'000'000;
inline constexpr std::int64_t kNsPerMs = 1'000'000;

enum class BreakKind {
  kGap,       // samples are missing: the time moved on further than the samples account for
  kBackward,  // the time went back, or did not move on as far as the samples need
};

// The kind's name in the bindings' results: "gap" or "backward".
[[nodiscard]] const char* BreakName(BreakKind kind);

// Where a segment ended: the last sample before the break and the first after it, with their
// times (ns since 1970-01-01T00:00:00Z).
struct StreamBreak {
  BreakKind kind = BreakKind::kGap;
  std::int64_t sample = 0;  // the first sample after the break, counted from 0 for the stream
  std::int64_t beforeNs = 0;
  std::int64_t afterNs = 0;
};

// A beat: its sample (counted from 0 for the stream), the detector's offset from it in samples,
// and its time in ns since 1970.
struct TimedBeat {
  std::int64_t sample = 0;
  double offset = 0;
  std::int64_t timeNs = 0;
};

// An interval between two beats of one segment in whole ms (to the nearest, halves up), and the
// time before it that no interval covers (a break's), in whole ms.
struct TimedInterval {
  std::int64_t ms = 0;
  std::uint64_t leftOutMs = 0;
  TimedBeat to;  // the beat that ends it
};

// A stretch of samples the detector could not use (counted from 0 for the stream), with the
// times of its first and last samples where they are still held (a long stretch's first may not).
struct TimedStretch {
  beats::Stretch stretch;
  std::optional<std::int64_t> firstNs;
  std::optional<std::int64_t> lastNs;
};

// What became final, in order of time within each list.
struct TimedEvents {
  std::vector<StreamBreak> breaks;
  std::vector<TimedBeat> beats;
  std::vector<TimedInterval> intervals;
  std::vector<TimedStretch> unusable;
  void Clear();
};

// The break between two consecutive samples, if their times' step is one.
[[nodiscard]] std::optional<BreakKind> BreakBetween(std::int64_t beforeNs, std::int64_t afterNs,
                                                    double rateHz);

// The rate in whole Hz that the times of a saved stream show: the median step of its first
// kRateSteps steps (or all it has) as a rate, to the nearest Hz; nullopt without a positive step.
inline constexpr std::size_t kRateSteps = 1000;
[[nodiscard]] std::optional<int> WholeRateHz(const std::int64_t* timesNs, std::size_t count);

// The detector's options for a stream's samples at `rateHz` (brought into range as the detector
// brings them).
[[nodiscard]] beats::DetectorOptions DetectorAt(int rateHz);

// An interval in whole ms from two times in ns: to the nearest, halves up.
[[nodiscard]] std::int64_t NsToMs(std::int64_t ns);

class TimedBeats {
 public:
  // The detector's options (rateHz among them); brought into range as the detector brings them.
  explicit TimedBeats(const beats::DetectorOptions& options);

  // The next samples, each with its time; a break between two samples is found by BreakBetween.
  void Add(const std::int64_t* timesNs, const double* values, std::size_t count,
           TimedEvents& events);
  // The end of the stream: what the detector still holds.
  void Finish(TimedEvents& events);

  [[nodiscard]] double RateHz() const { return m_detector.Options().rateHz; }
  [[nodiscard]] std::int64_t SampleCount() const {
    return m_segmentStart + m_detector.SampleCount();
  }

 private:
  void AddRun(const std::int64_t* timesNs, const double* values, std::size_t count,
              TimedEvents& events);
  void EndSegment(TimedEvents& events);
  void Take(TimedEvents& events);
  [[nodiscard]] std::optional<std::int64_t> TimeOf(std::int64_t sample) const;
  [[nodiscard]] std::int64_t BeatTime(const beats::Beat& beat) const;
  void Forget();

  beats::Detector m_detector;
  beats::Decided m_decided;
  std::int64_t m_segmentStart = 0;           // the stream's sample that is the segment's sample 0
  std::deque<std::int64_t> m_times;          // of the segment's samples from m_firstKept on
  std::int64_t m_firstKept = 0;              // in the segment's count
  std::optional<std::int64_t> m_lastTime;    // of the stream's last sample
  std::optional<std::int64_t> m_lastBeatNs;  // the segment's last beat
  std::optional<std::int64_t> m_coveredUntilNs;  // the last interval's end, or the first beat
};

}  // namespace kep::stream
