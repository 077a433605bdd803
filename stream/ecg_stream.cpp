/*
 * Turns ECG frames, or samples that already have times, into beats, intervals and monitor figures.
 * A frame is decoded, timed by m_clock, converted to mV and passed to m_beats; the intervals this
 * makes final then go through FeedIntervals into m_monitor. One StreamUpdate can be reused from
 * call to call, but its contents must be taken before the next one. AnalyseTimedSignal runs the
 * same steps over a whole signal with its own detector and monitor.
 */
#include "stream/ecg_stream.h"

#include <cstdint>

#include "readers/reading.h"

#include "stream/saved_stream.h"

namespace kep::stream {

std::string DescribeFrameRefusal(const FrameRefusal& refusal) {
  if (refusal.kind == FrameRefusal::Kind::kUndecodable && refusal.problem) {
    return readers::DescribePmdFrameProblem(*refusal.problem);
  }
  return "ECG frame skipped: its time stamp (bytes 1..8) lies beyond the year 2262";
}

void StreamUpdate::Clear() {
  refused.reset();
  timesNs.clear();
  samplesUv.clear();
  events.Clear();
  accepted.clear();
  figures.clear();
}

// Indexes samplesUv by timesNs, so both must have the same length; a refused frame leaves both
// empty and adds no row.
void StreamUpdate::AppendSavedRows(std::string& text) const {
  for (std::size_t i = 0; i < timesNs.size(); ++i) {
    AppendSavedStreamRow(timesNs[i], samplesUv[i], text);
  }
}

bool FeedMonitor(monitor::Monitor& monitor, const TimedInterval& interval) {
  // A length that does not fit 32 bits goes in as 0 instead of wrapping, while its duration still
  // counts: 5,000,000,000 ms passes 0 and leftOutMs + 5,000,000,000.
  const bool fits = interval.ms >= 0 && interval.ms <= static_cast<std::int64_t>(UINT32_MAX);
  const std::uint64_t duration = interval.ms > 0 ? static_cast<std::uint64_t>(interval.ms) : 0;
  return monitor.Add(fits ? static_cast<std::uint32_t>(interval.ms) : 0,
                     readers::SaturatingAdd(interval.leftOutMs, duration)) != monitor::kRejected;
}

// m_clock must be declared before m_beats, which takes its rate from it; both then judge breaks
// from the same nominal rate.
EcgStream::EcgStream(const StreamSettings& settings)
    : m_clock(settings.nominalRateHz),
      m_beats(DetectorAt(m_clock.NominalRateHz())),
      m_monitor(settings.monitor) {}

void EcgStream::AddFrame(const std::uint8_t* data, std::size_t size, StreamUpdate& update) {
  readers::DecodedPmdFrame decoded = readers::DecodePmdEcgFrame(data, size);
  if (!decoded.frame) {
    update.Clear();
    update.refused = FrameRefusal{FrameRefusal::Kind::kUndecodable, decoded.problem};
    ++m_refused;
    return;
  }
  AddDecoded(*decoded.frame, update);
}

void EcgStream::AddDecoded(const readers::PmdEcgFrame& frame, StreamUpdate& update) {
  update.Clear();
  // Place also refuses a frame without samples. It leaves the clock unchanged on refusal, so the
  // next frame is timed against the last one placed.
  if (!m_clock.Place(frame.timeStampNs, frame.samplesUv.size(), update.timesNs)) {
    update.refused = FrameRefusal{FrameRefusal::Kind::kTimeBeyondRange, std::nullopt};
    ++m_refused;
    return;
  }
  update.samplesUv = frame.samplesUv;
  m_values.clear();
  for (const std::int32_t microvolts : frame.samplesUv) {
    m_values.push_back(MillivoltsOf(microvolts));
  }
  m_beats.Add(update.timesNs.data(), m_values.data(), m_values.size(), update.events);
  FeedIntervals(update);
}

// Bypasses m_clock, so EstimatedRateHz does not follow these samples.
void EcgStream::AddTimedSamples(const std::int64_t* timesNs, const std::int32_t* microvolts,
                                std::size_t count, StreamUpdate& update) {
  update.Clear();
  update.timesNs.assign(timesNs, timesNs + count);
  update.samplesUv.assign(microvolts, microvolts + count);
  m_values.clear();
  for (std::size_t i = 0; i < count; ++i) {
    m_values.push_back(MillivoltsOf(microvolts[i]));
  }
  m_beats.Add(timesNs, m_values.data(), count, update.events);
  FeedIntervals(update);
}

void EcgStream::Finish(StreamUpdate& update) {
  update.Clear();
  m_beats.Finish(update.events);
  FeedIntervals(update);
}

// Keeps accepted and figures parallel to events.intervals, with figures stored for rejected
// intervals too. The update must have been cleared beforehand, or old intervals would be fed
// again.
void EcgStream::FeedIntervals(StreamUpdate& update) {
  for (const TimedInterval& interval : update.events.intervals) {
    update.accepted.push_back(FeedMonitor(m_monitor, interval));
    update.figures.push_back(m_monitor.Current());
  }
}

TimedSignalAnalysis AnalyseTimedSignal(const std::vector<std::int64_t>& timesNs,
                                       const std::vector<double>& millivolts,
                                       const monitor::Settings& monitorSettings,
                                       std::optional<int> rateHz) {
  TimedSignalAnalysis analysis;
  const std::size_t count = std::min(timesNs.size(), millivolts.size());
  // Steps of 7,692,308 ns give 130 Hz; without a positive step the rate requested is 0.
  analysis.rateHz = rateHz.value_or(WholeRateHz(timesNs.data(), count).value_or(0));
  TimedBeats beats(DetectorAt(analysis.rateHz));
  // Reports the rate the detector really uses, which may differ from the one requested.
  analysis.rateHz = static_cast<int>(beats.RateHz());
  beats.Add(timesNs.data(), millivolts.data(), count, analysis.result.events);
  beats.Finish(analysis.result.events);
  monitor::Monitor monitor(monitorSettings);
  for (const TimedInterval& interval : analysis.result.events.intervals) {
    analysis.result.accepted.push_back(FeedMonitor(monitor, interval));
    analysis.result.figures.push_back(monitor.Current());
  }
  return analysis;
}

}  // namespace kep::stream
