/*
 * Turns one ECG lead of a signal file into a Recording of beat intervals. OpenSignalRecording
 * opens the reader for the format, picks the lead, checks its rate against the detector's options
 * and then streams the lead's chunks. Where the source gives sample times they go through
 * TimedLead, which takes its intervals from the stream's objects; otherwise LeadDetector finds the
 * beats and Intervals forms the readings from their ticks. Both ways end in a LeadResult, from
 * which the beats file, the detection summary and the Recording are made. Samples must be read to
 * the end and the detector finished before the results are taken.
 */
#include "analysis/signal_recording.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "analysis/recording.h"
#include "beats/detector.h"
#include "readers/ecg_text.h"
#include "readers/edf_reader.h"
#include "readers/frequency.h"
#include "readers/message_text.h"
#include "readers/text.h"
#include "readers/wfdb_reader.h"
#include "readers/wfdb_signal.h"
#include "stream/timed_beats.h"
#include "stream/timed_readings.h"

namespace kep::analysis {
namespace {

// A chunk that starts further than this many samples from where the one before ended follows a
// gap in the record (EDF+D).
constexpr double kGapSamples = 0.5;

// The suffix must be given in lower case: the text's ASCII capitals are lowered for the
// comparison, the suffix is not. So "BEATS.CSV" ends with ".csv", but nothing would match a suffix
// "CSV".
bool EndsWith(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) {
    return false;
  }
  const std::string_view end = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < end.size(); ++i) {
    const char c = end[i] >= 'A' && end[i] <= 'Z' ? static_cast<char>(end[i] - 'A' + 'a') : end[i];
    if (c != suffix[i]) {
      return false;
    }
  }
  return true;
}

// A rate as an exact decimal, to the microhertz.
readers::Frequency ExactRate(double rateHz) {
  // Goes through RateText so that the binary double becomes a short decimal the parser can hold
  // exactly: 250.0 is parsed from "250". A text the parser refuses falls back to a rate of 1.
  const readers::ParsedFrequency parsed = readers::ParseFrequency(RateText(rateHz));
  return parsed.frequency.value_or(readers::Frequency{1, 0, "1"});
}

// The beats' ticks count kTicksPerSample a sample: the rate's frequency scaled by it.
readers::Frequency TickFrequency(const readers::Frequency& rate) {
  readers::Frequency ticks = rate;
  ticks.mantissa *= static_cast<std::uint64_t>(kTicksPerSample);
  // The text spelled the rate before scaling, so it would contradict the new mantissa.
  ticks.text.clear();
  return ticks;
}

// Streams the lead through the detector, restarting it after each gap of the record.
class LeadDetector {
 public:
  LeadDetector(double rateHz, std::vector<DetectedBeat>& beats)
      : m_rateHz(rateHz), m_detector(beats::DetectorOptions{rateHz}), m_beats(beats) {}

  // Chunks must come in the record's order. The first sets where the segment starts; later ones
  // either continue it or, after a gap, begin a new one with a reset detector.
  void Add(const readers::SignalChunk& chunk) {
    // The expected start comes from the segment's sample count, so rounding does not build up over
    // chunks. At 250 Hz a segment from 0 s with 2500 samples should continue at 10 s: a chunk at
    // 10.001 s is a quarter sample off and continues it, one at 12 s is 500 samples off and is a
    // gap. A chunk that starts too early counts as a gap as well.
    const double expected = m_segmentStart + static_cast<double>(m_segmentSamples) / m_rateHz;
    if (m_samples > 0 && std::fabs(chunk.startSeconds - expected) * m_rateHz > kGapSamples) {
      // Must come before the segment fields change: the last beats of the old segment are still
      // placed by its m_segmentFirst.
      Flush();
      m_detector.Reset();
      m_segmentStart = chunk.startSeconds;
      // Sample numbers follow the record's time, not the count of samples read: a segment starting
      // at 12 s at 250 Hz begins at sample 3000 even if just 2500 samples came before it.
      m_segmentFirst = static_cast<std::int64_t>(std::llround(chunk.startSeconds * m_rateHz));
      m_segmentSamples = 0;
      m_gap = true;
    } else if (m_samples == 0) {
      m_segmentStart = chunk.startSeconds;
      m_segmentFirst = static_cast<std::int64_t>(std::llround(chunk.startSeconds * m_rateHz));
    }
    // Tested before subtracting because the sizes are unsigned: a full strip would otherwise wrap
    // to a huge remainder.
    const std::size_t stripLeft =
        m_stripSamples > m_strip.size() ? m_stripSamples - m_strip.size() : 0;
    m_strip.insert(m_strip.end(), chunk.values, chunk.values + std::min(stripLeft, chunk.count));
    m_detector.Add(chunk.values, chunk.count, m_decided);
    m_segmentSamples += chunk.count;
    m_samples += chunk.count;
    Take();
  }

  void Finish() { Flush(); }

  [[nodiscard]] std::uint64_t Samples() const { return m_samples; }
  [[nodiscard]] std::vector<double>& Strip() { return m_strip; }
  [[nodiscard]] std::uint64_t UnusableSamples() const { return m_unusable; }

 private:
  void Flush() {
    m_detector.Finish(m_decided);
    Take();
  }

  // Moves the detector's decisions into the record's numbering. Beats are counted from the start
  // of the segment, so m_segmentFirst is added; m_decided is cleared at the end so that the next
  // call does not take the same beats twice.
  void Take() {
    for (const beats::Beat& beat : m_decided.beats) {
      DetectedBeat detected;
      detected.sample = m_segmentFirst + beat.sample;
      // Only the position within the segment passes through floating point; the segment's start is
      // added in whole ticks. A beat at sample 40 with offset 0.25 in a segment from sample 1000
      // gets 1000 samples' ticks plus the rounded ticks of 40.25 samples.
      const double within =
          (static_cast<double>(beat.sample) + beat.offset) * static_cast<double>(kTicksPerSample);
      detected.ticks = m_segmentFirst * kTicksPerSample + std::llround(within);
      detected.afterGap = m_gap;
      // Marks just the first beat after a gap. A segment without beats leaves the flag set, so it
      // passes on to the next segment that has one.
      m_gap = false;
      m_beats.push_back(detected);
    }
    for (const beats::Stretch& stretch : m_decided.unusable) {
      m_unusable += static_cast<std::uint64_t>(stretch.end - stretch.begin);
    }
    m_decided.Clear();
  }

  double m_rateHz;
  beats::Detector m_detector;
  beats::Decided m_decided;
  // The caller's vector, which must outlive the detector; beats are appended as they are decided.
  std::vector<DetectedBeat>& m_beats;
  double m_segmentStart = 0;
  std::int64_t m_segmentFirst = 0;
  std::uint64_t m_segmentSamples = 0;
  std::uint64_t m_samples = 0;
  std::uint64_t m_unusable = 0;
  bool m_gap = false;
  // Computed from m_rateHz, so it must stay declared after it: members are initialised in the
  // order of declaration.
  std::size_t m_stripSamples = static_cast<std::size_t>(std::ceil(kStripSeconds * m_rateHz));
  std::vector<double> m_strip;
};

// What a lead's detection gave, however its samples were timed.
struct LeadResult {
  std::vector<DetectedBeat> beats;
  std::vector<readers::Reading> readings;
  std::uint64_t samples = 0;
  std::uint64_t unusableSamples = 0;
  std::vector<double> strip;
  bool sampleTimes = false;
};

// A lead whose samples carry their own times (a chest strap's saved stream) through the live
// stream's objects, so that its beats, intervals and breaks are those the stream gave live: the
// detector at the whole rate the first stamps show (held back until they are in), each beat timed
// from its samples' stamps, no interval across a break.
class TimedLead {
 public:
  // `rateHz`: the lead's own, which the strip of a figure is drawn at.
  explicit TimedLead(double rateHz)
      : m_stripSamples(static_cast<std::size_t>(std::ceil(kStripSeconds * rateHz))) {}

  // Needs one stamp for each value of the chunk, since the two arrays are read in step. Until the
  // detector exists, both are held.
  void Add(const readers::SignalChunk& chunk, const std::vector<std::int64_t>& timesNs) {
    if (m_beats) {
      Feed(timesNs.data(), chunk.values, chunk.count);
      return;
    }
    m_heldTimes.insert(m_heldTimes.end(), timesNs.begin(), timesNs.end());
    m_heldValues.insert(m_heldValues.end(), chunk.values, chunk.values + chunk.count);
    // kRateSteps steps between stamps take one stamp more, hence more than and not equal to.
    if (m_heldTimes.size() > stream::kRateSteps) {
      Start();
    }
  }

  void Finish() {
    // A lead too short to reach the rate's stamps is still held here, so the detector is made from
    // what there is, possibly nothing, before it is finished.
    if (!m_beats) {
      Start();
    }
    m_beats->Finish(m_events);
  }

  [[nodiscard]] std::uint64_t Samples() const { return m_samples; }
  [[nodiscard]] std::vector<double>& Strip() { return m_strip; }
  [[nodiscard]] std::uint64_t UnusableSamples() const {
    std::uint64_t samples = 0;
    for (const stream::TimedStretch& timed : m_events.unusable) {
      samples += static_cast<std::uint64_t>(timed.stretch.end - timed.stretch.begin);
    }
    return samples;
  }

  // The beats located as a signal record's are (for --beats-out and the figure's strip; the
  // intervals, breaks respected, are Readings()).
  [[nodiscard]] std::vector<DetectedBeat> Beats() const {
    std::vector<DetectedBeat> beats;
    beats.reserve(m_events.beats.size());
    for (const stream::TimedBeat& beat : m_events.beats) {
      // The afterGap mark is not set here: this lead's readings come from the stream's intervals,
      // not from Intervals.
      DetectedBeat detected;
      detected.sample = beat.sample;
      detected.ticks = beat.sample * kTicksPerSample +
                       std::llround(beat.offset * static_cast<double>(kTicksPerSample));
      beats.push_back(detected);
    }
    return beats;
  }

  [[nodiscard]] std::vector<readers::Reading> Readings() const {
    std::vector<readers::Reading> readings;
    readings.reserve(m_events.intervals.size());
    for (const stream::TimedInterval& interval : m_events.intervals) {
      readings.push_back(stream::ReadingOf(interval, m_events, m_firstNs));
    }
    return readings;
  }

 private:
  void Start() {
    // Capped so that the rate depends on the same first stamps however large the chunk was that
    // completed them.
    const std::size_t steps = std::min(m_heldTimes.size(), stream::kRateSteps + 1);
    m_beats.emplace(stream::DetectorAt(stream::WholeRateHz(m_heldTimes.data(), steps).value_or(0)));
    m_firstNs = m_heldTimes.empty() ? 0 : m_heldTimes.front();
    Feed(m_heldTimes.data(), m_heldValues.data(), m_heldTimes.size());
    m_heldTimes = {};
    m_heldValues = {};
  }

  // Held and later samples both pass through here, so the strip and the sample count take each
  // sample once.
  void Feed(const std::int64_t* timesNs, const double* values, std::size_t count) {
    const std::size_t stripLeft =
        m_stripSamples > m_strip.size() ? m_stripSamples - m_strip.size() : 0;
    m_strip.insert(m_strip.end(), values, values + std::min(stripLeft, count));
    m_beats->Add(timesNs, values, count, m_events);
    m_samples += count;
  }

  // Empty until the rate has been worked out; Add and Finish use this to tell whether samples are
  // still held.
  std::optional<stream::TimedBeats> m_beats;
  // Gathers the events of the whole lead and is not cleared between chunks, as Beats, Readings and
  // UnusableSamples read it at the end.
  stream::TimedEvents m_events;
  std::vector<std::int64_t> m_heldTimes;
  std::vector<double> m_heldValues;
  std::int64_t m_firstNs = 0;
  std::uint64_t m_samples = 0;
  std::size_t m_stripSamples;
  std::vector<double> m_strip;
};

// The intervals between consecutive beats, rounded as the WFDB annotation reader rounds the
// intervals between annotated beats: the difference of the ticks converted, in whole ms. An
// interval across a gap is not formed; its time is left out of the next one's.
std::vector<readers::Reading> Intervals(const std::vector<DetectedBeat>& beats,
                                        const readers::Frequency& ticks) {
  const readers::TicksToMs toMs(ticks);
  std::vector<readers::Reading> readings;
  std::uint64_t leftOut = 0;
  for (std::size_t i = 1; i < beats.size(); ++i) {
    std::int64_t ms = 0;
    if (!readers::BeatIntervalMs(toMs, beats[i - 1].ticks, beats[i].ticks, ms)) {
      continue;
    }
    if (beats[i].afterGap) {
      // Beats at 9.8 s and 12.3 s on either side of a gap add 2500 ms here, and the next interval
      // formed carries them as leftOutMs. Further gaps before that interval add up. A negative
      // value would wrap in the unsigned sum, so it counts as 0.
      leftOut += ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
      continue;
    }
    readers::Reading reading;
    reading.at.kind = readers::Location::Kind::kAnnotation;
    // The index of the beat that ends the interval, in the list of all beats, so an interval not
    // formed leaves a hole in the numbering.
    reading.at.annotation = i;
    if (!toMs.Convert(beats[i].ticks, reading.at.timeMs)) {
      reading.at.timeMs = 0;
    }
    reading.leftOutMs = leftOut;
    leftOut = 0;
    readers::SetMilliseconds(reading, std::to_string(ms));
    readings.push_back(std::move(reading));
  }
  return readings;
}

bool WritesCsv(std::string_view path) {
  return EndsWith(path, ".csv") || EndsWith(path, ".txt") || path == "-";
}

// Writes the low byte first, whatever the machine's byte order. Bits of the value above the data
// mask are cut off, so a larger step has to be handled by the caller.
void PutWord(std::string& out, unsigned code, unsigned value) {
  const unsigned word = (code << readers::kWordCodeShift) | (value & readers::kWordDataMask);
  out += static_cast<char>(word & 0xFF);
  out += static_cast<char>(word >> 8);
}

// A WFDB annotation file of normal-beat annotations at the beats' nearest samples; a step beyond
// a word's 10 bits goes in a SKIP (its 32 bits high word first).
std::string AnnotationFile(const std::vector<DetectedBeat>& beats) {
  std::string out;
  std::int64_t time = 0;
  for (const DetectedBeat& beat : beats) {
    std::int64_t step = beat.sample - time;
    if (step < 0 || step > readers::kWordDataMask) {
      // A step of 70000 is 0x11170: the halves 1 and 0x1170 are written as the bytes 01 00 70 11.
      // The beat's own word then follows with a step of 0, because the SKIP has already moved the
      // time.
      const auto bits = static_cast<std::uint32_t>(step);
      PutWord(out, readers::kSkipCode, 0);
      for (const unsigned half : {bits >> 16, bits & 0xFFFFu}) {
        out += static_cast<char>(half & 0xFF);
        out += static_cast<char>(half >> 8);
      }
      step = 0;
    }
    PutWord(out, readers::kNormalBeatCode, static_cast<unsigned>(step));
    time = beat.sample;
  }
  // A zero word marks the end of a WFDB annotation file.
  PutWord(out, 0, 0);
  return out;
}

// The time comes from the ticks and so keeps the fraction that the sample column loses: at 250 Hz
// a beat at sample 1000.25 is written as "1000,4.001000".
std::string CsvFile(const std::vector<DetectedBeat>& beats, double rateHz) {
  std::string out = "sample,time_s\n";
  char line[64];
  for (const DetectedBeat& beat : beats) {
    const double seconds =
        static_cast<double>(beat.ticks) / (rateHz * static_cast<double>(kTicksPerSample));
    std::snprintf(line, sizeof line, "%lld,%.6f\n", static_cast<long long>(beat.sample), seconds);
    out += line;
  }
  return out;
}

// Writes the beats; the system's reason when it cannot.
std::optional<std::string> WriteBeats(const std::string& path,
                                      const std::vector<DetectedBeat>& beats, double rateHz) {
  const std::string bytes = WritesCsv(path) ? CsvFile(beats, rateHz) : AnnotationFile(beats);
  // Binary mode keeps the annotation bytes from newline translation on Windows.
  std::FILE* file = path == "-" ? stdout : std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return std::string(std::strerror(errno));
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Buffered bytes may fail to reach the disk only now, so this result counts as much as the
  // write's. Standard output is flushed but left open for the rest of the process.
  const bool closed = path == "-" ? std::fflush(file) == 0 : std::fclose(file) == 0;
  if (!written || !closed) {
    return std::string(std::strerror(errno));
  }
  return std::nullopt;
}

Opened Failed(OpenProblem problem) {
  Opened opened;
  opened.problem = std::move(problem);
  return opened;
}

Opened SignalFailed(const readers::SignalProblem& signal) {
  OpenProblem problem;
  problem.kind = OpenProblem::Kind::kSignal;
  problem.signal = signal;
  return Failed(std::move(problem));
}

// Problems that are not fatal are passed over here; they reach the caller in the detection's list.
const readers::SignalProblem* FirstFatal(const readers::SignalSource& source) {
  for (const readers::SignalProblem& problem : source.Problems()) {
    if (problem.fatal) {
      return &problem;
    }
  }
  return nullptr;
}

}  // namespace

// The fixed six decimals guarantee a point, which stops the trimming of zeros: "200.000000"
// becomes "200." and then "200", while 128.5 stays "128.5". ExactRate parses this text, so its
// form matters beyond messages.
std::string RateText(double rateHz) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", rateHz);
  std::string written = text;
  written.erase(written.find_last_not_of('0') + 1);
  if (!written.empty() && written.back() == '.') {
    written.pop_back();
  }
  return written;
}

std::string DescribeLeadProblem(const LeadProblem& problem, const std::string& choose) {
  std::string signals;
  for (std::size_t i = 0; i < problem.labels.size(); ++i) {
    signals +=
        (i == 0 ? "" : ", ") + std::to_string(i) + " " + readers::QuoteInput(problem.labels[i]);
  }
  // An empty asked name means that no lead was requested and the default choice found none, which
  // gets its own wording.
  const std::string what = problem.asked.empty()
                               ? "no ECG lead among the signals "
                               : "no signal " + readers::QuoteInput(problem.asked) +
                                     " (by label or index from 0) among ";
  return what + signals + ": choose one with " + choose;
}

std::string DescribeLeadRate(const std::string& label, double rateHz) {
  return "lead " + label + " is sampled at " + RateText(rateHz) + " Hz, outside the " +
         RateText(beats::kMinRateHz) + ".." + RateText(beats::kMaxRateHz) +
         " Hz the beat detector takes";
}

std::optional<readers::Format> SignalFormatOfFile(const std::string& path) {
  const readers::RegularFile opened = readers::OpenRegularFile(path);
  if (opened.file == nullptr) {
    return std::nullopt;
  }
  char start[readers::kFormatProbeBytes];
  const std::size_t count = std::fread(start, 1, sizeof start, opened.file);
  std::fclose(opened.file);
  const readers::Format format = readers::RecogniseFormat(path, std::string_view(start, count));
  // A file that cannot be opened and one of another kind both give nullopt, so the caller cannot
  // tell them apart here.
  if (readers::Describe(format).yields != readers::Yields::kSignals) {
    return std::nullopt;
  }
  return format;
}

std::unique_ptr<readers::SignalSource> OpenSignal(const std::string& path, readers::Format format) {
  switch (format) {
    case readers::Format::kWfdbSignal:
      return readers::WfdbSignalReader::Open(path);
    case readers::Format::kEcgText:
      return readers::EcgTextReader::Open(path);
    default:
      break;
  }
  // Any format not named above goes to the EDF reader, so the caller must pass a signal format.
  return readers::EdfReader::Open(path);
}

Opened OpenSignalRecording(const std::string& path, const std::string& name, readers::Format format,
                           const OpenOptions& options) {
  std::unique_ptr<readers::SignalSource> source = OpenSignal(path, format);
  if (const readers::SignalProblem* fatal = FirstFatal(*source)) {
    return SignalFailed(*fatal);
  }
  const std::vector<readers::SignalInfo>& signals = source->Record().signals;
  const std::optional<std::size_t> lead = options.lead.empty()
                                              ? readers::DefaultLead(signals)
                                              : readers::FindLead(signals, options.lead);
  if (!lead) {
    OpenProblem problem;
    problem.kind = OpenProblem::Kind::kNoLead;
    for (const readers::SignalInfo& signal : signals) {
      problem.lead.labels.push_back(signal.label);
    }
    problem.lead.asked = options.lead;
    return Failed(std::move(problem));
  }
  const readers::SignalInfo& info = signals[*lead];
  // The detector's own check of the options it will be made with, before a sample is read.
  if (beats::CheckOptions(beats::DetectorOptions{info.rateHz}) != beats::OptionsError::kNone) {
    OpenProblem problem;
    problem.kind = OpenProblem::Kind::kLeadRate;
    problem.rateHz = info.rateHz;
    problem.lead.labels = {info.label};
    return Failed(std::move(problem));
  }

  LeadResult result;
  // Asked before the first chunk to choose the way, then again for each chunk, as the times belong
  // to the chunk just read.
  if (source->ChunkTimesNs() != nullptr) {
    TimedLead timed(info.rateHz);
    for (readers::SignalChunk chunk; source->Next(chunk);) {
      if (chunk.signal == *lead) {
        timed.Add(chunk, *source->ChunkTimesNs());
      }
    }
    timed.Finish();
    // Filled by position, so this list must follow the order of LeadResult's fields.
    result = {timed.Beats(),           timed.Readings(),         timed.Samples(),
              timed.UnusableSamples(), std::move(timed.Strip()), true};
  } else {
    LeadDetector detector(info.rateHz, result.beats);
    for (readers::SignalChunk chunk; source->Next(chunk);) {
      if (chunk.signal == *lead) {
        detector.Add(chunk);
      }
    }
    // Decides the last beats, so it has to run before the intervals are formed from result.beats.
    detector.Finish();
    result.readings = Intervals(result.beats, TickFrequency(ExactRate(info.rateHz)));
    result.samples = detector.Samples();
    result.unusableSamples = detector.UnusableSamples();
    result.strip = std::move(detector.Strip());
  }
  // Checked again because reading the samples can bring up a fatal problem that opening did not.
  // It comes before the beats are written, so such a record leaves no beats file.
  if (const readers::SignalProblem* fatal = FirstFatal(*source)) {
    return SignalFailed(*fatal);
  }

  if (!options.beatsOut.empty()) {
    if (std::optional<std::string> reason =
            WriteBeats(options.beatsOut, result.beats, info.rateHz)) {
      OpenProblem problem;
      problem.kind = OpenProblem::Kind::kBeatsOut;
      problem.reason = options.beatsOut + ": " + *reason;
      return Failed(std::move(problem));
    }
  }

  SignalDetection detection;
  detection.format = format;
  detection.lead = info.label;
  detection.leadIndex = *lead;
  detection.rateHz = info.rateHz;
  detection.sampleTimes = result.sampleTimes;
  detection.beats = result.beats.size();
  // Counts samples read, so the time of gaps is not in it: two stretches of 2500 samples at 250 Hz
  // give 20 s however far apart they lie.
  detection.signalSeconds = static_cast<double>(result.samples) / info.rateHz;
  detection.unusableSeconds = static_cast<double>(result.unusableSamples) / info.rateHz;
  detection.problems = source->Problems();
  detection.unit = info.unit;
  detection.stripValues = std::move(result.strip);
  const double stripEnd = static_cast<double>(detection.stripValues.size()) / info.rateHz;
  for (const DetectedBeat& beat : result.beats) {
    const double seconds =
        static_cast<double>(beat.ticks) / (info.rateHz * static_cast<double>(kTicksPerSample));
    // Relies on the beats being in order of time: the first one at or past the strip's end stops
    // the search. A strip of 2500 samples at 250 Hz keeps a beat at 9.9 s and stops at one at 10
    // s.
    if (seconds >= stripEnd) {
      break;
    }
    detection.stripBeatsS.push_back(seconds);
  }

  Source described;
  described.name = name;
  described.detection = std::move(detection);
  Opened opened;
  opened.recording = Recording::FromReadings(std::move(described), std::move(result.readings));
  return opened;
}

}  // namespace kep::analysis
