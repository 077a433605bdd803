#include "stream/timed_beats.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace kep::stream {

void TimedEvents::Clear() {
  breaks.clear();
  beats.clear();
  intervals.clear();
  unusable.clear();
}

const char* BreakName(BreakKind kind) {
  return kind == BreakKind::kGap ? "gap" : "backward";
}

std::optional<BreakKind> BreakBetween(std::int64_t beforeNs, std::int64_t afterNs, double rateHz) {
  const double period = static_cast<double>(kNsPerSecond) / rateHz;
  // The difference as a double even where it would overflow 64 bits: only its size matters.
  const double step = static_cast<double>(afterNs) - static_cast<double>(beforeNs);
  if (step > kGapPeriods * period) {
    return BreakKind::kGap;
  }
  if (step < kEarlyPeriods * period) {
    return BreakKind::kBackward;
  }
  return std::nullopt;
}

std::int64_t NsToMs(std::int64_t ns) {
  std::int64_t ms = ns / kNsPerMs;
  std::int64_t rest = ns % kNsPerMs;
  if (rest < 0) {  // floor division
    --ms;
    rest += kNsPerMs;
  }
  return rest * 2 >= kNsPerMs ? ms + 1 : ms;
}

std::optional<int> WholeRateHz(const std::int64_t* timesNs, std::size_t count) {
  std::vector<double> steps;
  for (std::size_t i = 1; i < count && i <= kRateSteps; ++i) {
    const double step = static_cast<double>(timesNs[i]) - static_cast<double>(timesNs[i - 1]);
    if (step > 0) {
      steps.push_back(step);
    }
  }
  if (steps.empty()) {
    return std::nullopt;
  }
  const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
  std::nth_element(steps.begin(), middle, steps.end());
  const double rate = std::round(static_cast<double>(kNsPerSecond) / *middle);
  return rate > static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<int>(rate);
}

beats::DetectorOptions DetectorAt(int rateHz) {
  beats::DetectorOptions options;
  options.rateHz = rateHz;
  return options;
}

TimedBeats::TimedBeats(const beats::DetectorOptions& options) : m_detector(options) {}

void TimedBeats::Add(const std::int64_t* timesNs, const double* values, std::size_t count,
                     TimedEvents& events) {
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<BreakKind> broken =
        m_lastTime ? BreakBetween(*m_lastTime, timesNs[i], RateHz()) : std::nullopt;
    if (broken) {
      AddRun(timesNs + runStart, values + runStart, i - runStart, events);
      EndSegment(events);
      events.breaks.push_back(StreamBreak{*broken, m_segmentStart, *m_lastTime, timesNs[i]});
      runStart = i;
    }
    m_lastTime = timesNs[i];
  }
  AddRun(timesNs + runStart, values + runStart, count - runStart, events);
}

void TimedBeats::Finish(TimedEvents& events) {
  EndSegment(events);
}

void TimedBeats::AddRun(const std::int64_t* timesNs, const double* values, std::size_t count,
                        TimedEvents& events) {
  if (count == 0) {
    return;
  }
  m_times.insert(m_times.end(), timesNs, timesNs + count);
  m_detector.Add(values, count, m_decided);
  Take(events);
  Forget();
}

// The detector's last decisions, then a fresh detector whose sample 0 is the next sample.
void TimedBeats::EndSegment(TimedEvents& events) {
  m_detector.Finish(m_decided);
  Take(events);
  m_segmentStart += m_detector.SampleCount();
  m_detector.Reset();
  m_times.clear();
  m_firstKept = 0;
  m_lastBeatNs.reset();
}

void TimedBeats::Take(TimedEvents& events) {
  for (const beats::Beat& beat : m_decided.beats) {
    const TimedBeat timed{m_segmentStart + beat.sample, beat.offset, BeatTime(beat)};
    events.beats.push_back(timed);
    if (m_lastBeatNs) {
      // Time from the end of the last interval (a beat before a break) to this one's start.
      const std::int64_t leftOut = NsToMs(*m_lastBeatNs - m_coveredUntilNs.value_or(*m_lastBeatNs));
      events.intervals.push_back(
          TimedInterval{NsToMs(timed.timeNs - *m_lastBeatNs),
                        leftOut > 0 ? static_cast<std::uint64_t>(leftOut) : 0, timed});
      m_coveredUntilNs = timed.timeNs;
    } else if (!m_coveredUntilNs) {
      m_coveredUntilNs = timed.timeNs;  // the stream's first beat: its time starts here
    }
    m_lastBeatNs = timed.timeNs;
  }
  for (const beats::Stretch& stretch : m_decided.unusable) {
    TimedStretch timed{stretch, TimeOf(stretch.begin), TimeOf(stretch.end - 1)};
    timed.stretch.begin += m_segmentStart;
    timed.stretch.end += m_segmentStart;
    events.unusable.push_back(timed);
  }
  m_decided.Clear();
}

std::optional<std::int64_t> TimedBeats::TimeOf(std::int64_t sample) const {
  const std::int64_t kept = sample - m_firstKept;
  if (kept < 0 || kept >= static_cast<std::int64_t>(m_times.size())) {
    return std::nullopt;
  }
  return m_times[static_cast<std::size_t>(kept)];
}

// The sample's time moved by the offset along the step to the neighbour on the offset's side, or
// the other neighbour's step at the segment's edge.
// The detector decides a beat within MaxDelaySamples of its sample, so its sample and the one
// before it are still held.
std::int64_t TimedBeats::BeatTime(const beats::Beat& beat) const {
  const std::int64_t at = TimeOf(beat.sample).value_or(0);
  const std::optional<std::int64_t> next = TimeOf(beat.sample + 1);
  const std::optional<std::int64_t> previous = TimeOf(beat.sample - 1);
  double step = 0;
  if (next && (beat.offset > 0 || !previous)) {
    step = static_cast<double>(*next) - static_cast<double>(at);
  } else if (previous) {
    step = static_cast<double>(at) - static_cast<double>(*previous);
  }
  return at + std::llround(beat.offset * step);
}

// The times no later decision can need: a beat comes at most MaxDelaySamples after its sample,
// and its time needs the sample before it.
void TimedBeats::Forget() {
  const std::int64_t keepFrom = m_detector.SampleCount() - m_detector.MaxDelaySamples() - 2;
  while (m_firstKept < keepFrom && !m_times.empty()) {
    m_times.pop_front();
    ++m_firstKept;
  }
}

}  // namespace kep::stream
