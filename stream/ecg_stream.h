#pragma once

// The live path of a chest strap's raw ECG: each notification of the measurement service's data
// characteristic decoded (readers/pmd_ecg.h), its samples timed (FrameClock), their beats found by
// the streaming detector in segments between breaks (TimedBeats), the intervals of those beats fed
// to the live monitor, all as they become final. A saved copy of the stream (its samples with
// their times, saved_stream.h) read back and handed to AnalyseTimedSignal gives the same beats,
// intervals, breaks and figures bit for bit.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "monitor/monitor.h"
#include "readers/pmd_ecg.h"
#include "stream/frame_clock.h"
#include "stream/timed_beats.h"

namespace kep::stream {

struct StreamSettings {
  int nominalRateHz = readers::kPmdNominalEcgRateHz;  // the rate the start command asked for
  monitor::Settings monitor;
};

// Why a frame added nothing, as data; the stream goes on with the next frame.
struct FrameRefusal {
  enum class Kind {
    kUndecodable,     // the decoder's problem
    kTimeBeyondRange  // the time stamp lies past the year 2262, or the frame is huge
  };
  Kind kind = Kind::kUndecodable;
  std::optional<readers::PmdFrameProblem> problem;  // kUndecodable
};

[[nodiscard]] std::string DescribeFrameRefusal(const FrameRefusal& refusal);

// What one call made final, in order of time within each list: the intervals of `events` with,
// for each, whether the monitor took it and its figures after it.
struct StreamUpdate {
  std::optional<FrameRefusal> refused;
  std::vector<std::int64_t> timesNs;    // the frame's samples' times, ns since 1970
  std::vector<std::int32_t> samplesUv;  // the frame's samples
  TimedEvents events;
  std::vector<bool> accepted;
  std::vector<monitor::Figures> figures;
  void Clear();
  // The frame's samples as rows of the saved stream (stream/saved_stream.h), appended to `text`.
  void AppendSavedRows(std::string& text) const;
};

// The detector's input for a sample in µV: its value in mV, as a reader of the saved stream's
// text (three decimals of mV) gets it.
[[nodiscard]] inline double MillivoltsOf(std::int32_t microvolts) {
  return static_cast<double>(microvolts) / 1000.0;
}

// An interval into the monitor as the batch path feeds a reading: taken if the engine would take
// it, and with the time left out before it. Whether it was accepted.
bool FeedMonitor(monitor::Monitor& monitor, const TimedInterval& interval);

class EcgStream {
 public:
  // Allocates the monitor's and the detector's storage (std::bad_alloc if that fails).
  explicit EcgStream(const StreamSettings& settings);

  // One notification's value. Clears `update` first.
  void AddFrame(const std::uint8_t* data, std::size_t size, StreamUpdate& update);
  // A frame already decoded. Clears `update` first.
  void AddDecoded(const readers::PmdEcgFrame& frame, StreamUpdate& update);
  // Samples that already have their times (ns since 1970), as a saved stream holds them: a replay
  // of it gives the beats, intervals and figures the stream gave live. A stream takes either
  // frames or timed samples. Clears `update` first.
  void AddTimedSamples(const std::int64_t* timesNs, const std::int32_t* microvolts,
                       std::size_t count, StreamUpdate& update);
  // The end of the stream: the beats still pending. Clears `update` first.
  void Finish(StreamUpdate& update);

  [[nodiscard]] const monitor::Monitor& Monitor() const { return m_monitor; }
  [[nodiscard]] double EstimatedRateHz() const { return m_clock.EstimatedRateHz(); }
  [[nodiscard]] std::int64_t SampleCount() const { return m_beats.SampleCount(); }
  [[nodiscard]] std::uint64_t FramesRefused() const { return m_refused; }

 private:
  void FeedIntervals(StreamUpdate& update);

  FrameClock m_clock;
  TimedBeats m_beats;
  monitor::Monitor m_monitor;
  std::vector<double> m_values;
  std::uint64_t m_refused = 0;
};

// A saved stream read back: the same beats, intervals, breaks and figures as the live stream
// gave, with the detector at the rate its times show (WholeRateHz) or at `rateHz` if given.
struct TimedSignalAnalysis {
  int rateHz = 0;
  StreamUpdate result;  // everything, as one update (timesNs and samplesUv left empty)
};
[[nodiscard]] TimedSignalAnalysis AnalyseTimedSignal(const std::vector<std::int64_t>& timesNs,
                                                     const std::vector<double>& millivolts,
                                                     const monitor::Settings& monitorSettings,
                                                     std::optional<int> rateHz = std::nullopt);

}  // namespace kep::stream
