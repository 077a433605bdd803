// The page's WebAssembly module. A recording is analysed by the tool's own run (its options,
// reports, figure and wording) over files that the page has put in the module's file system; live
// packets are decoded by the readers' Heart Rate Measurement decoder, their intervals go to the
// live monitor, and the spot measurement drives the engine with the calls and in the order of the
// Java bridge.

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/input_list.h"
#include "analysis/recording.h"
#include "cli/command_line.h"
#include "cli/tool.h"
#include "cli/wording.h"
#include "engine/stress_analyzer.h"
#include "engine/stress_index.h"
#include "monitor/monitor.h"
#include "readers/format.h"
#include "readers/heart_rate_measurement.h"
#include "readers/pmd_ecg.h"
#include "stream/ecg_stream.h"
#include "stream/saved_stream.h"

namespace kep::web {
namespace {

using emscripten::val;

constexpr const char* kOutPath = "/tmp/kep-out";
constexpr const char* kErrPath = "/tmp/kep-err";

std::string TakeFile(const std::string& path) {
  std::string text;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
      text.append(buffer, n);
    }
    std::fclose(file);
    std::remove(path.c_str());
  }
  return text;
}

// The tool run with `args` (without the program's name), as from a shell in the current folder:
// {status, out, err}, and the file `figure` names, if any, read back and removed.
val RunTool(const std::vector<std::string>& args, const std::string& figure) {
  std::vector<const char*> argv{"stressanalyzer"};
  for (const std::string& arg : args) {
    argv.push_back(arg.c_str());
  }
  const cli::CommandLine line = cli::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  val result = val::object();
  if (!line.run) {
    result.set("status", line.exitStatus);
    result.set("out", line.out);
    result.set("err", line.err);
    return result;
  }
  std::FILE* out = std::fopen(kOutPath, "wb");
  std::FILE* err = std::fopen(kErrPath, "wb");
  if (out == nullptr || err == nullptr) {
    for (std::FILE* file : {out, err}) {
      if (file != nullptr) {
        std::fclose(file);
      }
    }
    result.set("status", cli::kExitBadInput);
    result.set("err", std::string("stressanalyzer: cannot write the output"));
    return result;
  }
  const int status = cli::Run(line.options, out, err);
  std::fclose(out);
  std::fclose(err);
  result.set("status", status);
  result.set("out", TakeFile(kOutPath));
  result.set("err", TakeFile(kErrPath));
  if (!figure.empty()) {
    result.set("figure", TakeFile(figure));
  }
  return result;
}

// The intervals of a recording in whole ms as the tool reads them with `args` (the tool's
// options and the file, as for RunTool: its format, column, unit and WFDB frequency), for
// Replay: {ok, values} or {ok: false, err} in the tool's words.
val ReadIntervals(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"stressanalyzer"};
  for (const std::string& arg : args) {
    argv.push_back(arg.c_str());
  }
  const cli::CommandLine line = cli::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  val result = val::object();
  result.set("ok", false);
  if (!line.run || line.options.files.size() != 1) {
    result.set("err", line.err);
    return result;
  }
  const std::string& path = line.options.files.front();
  analysis::Opened opened = analysis::OpenRecording(path, path, line.options.open);
  if (opened.problem) {
    result.set("err", cli::DescribeOpenProblem(path, *opened.problem));
    return result;
  }
  std::vector<double> values;
  readers::ReadingSource& readings = opened.recording->Readings();
  for (readers::Reading reading; readings.Next(reading);) {
    if (reading.rri) {
      values.push_back(*reading.rri);
    }
  }
  if (const std::optional<readers::ReadError>& error = readings.Error()) {
    result.set("err", cli::DescribeReadError(path, *error));
    return result;
  }
  result.set("ok", true);
  result.set("values", val::array(values));
  return result;
}

// The name of the recording among the files of `folder` (opened together), as the tool lists that
// folder: a record's annotation file rather than its header, a signal record's header rather than
// its signal files; "" when the listing finds none.
std::string RecordingIn(const std::string& folder) {
  const analysis::InputList list = analysis::ListInputs({folder}, analysis::ListOptions{});
  if (list.inputs.empty()) {
    return "";
  }
  const std::string& path = list.inputs.front().path;
  return path.substr(path.find_last_of('/') + 1);
}

// The names of the formats a file can be read as, for the page's Format field, in the tool's order.
val FormatNames() {
  return val::array(readers::FormatNames());
}

// The score's range and the edges between the stress index's bands, from the engine's constants,
// for the page's explanation of the index.
val IndexBands() {
  val result = val::object();
  result.set("limit", engine::kScoreLimit);
  result.set("edges", val::array(engine::kIndexBandEdges.begin(), engine::kIndexBandEdges.end()));
  return result;
}

const char* ContactName(readers::SensorContact contact) {
  switch (contact) {
    case readers::SensorContact::kNotDetected:
      return "not detected";
    case readers::SensorContact::kDetected:
      return "detected";
    case readers::SensorContact::kNotSupported:
      break;
  }
  return "not supported";
}

// One notification's value: {ok, heartRate, contact, energy (or null), raw, ms} or {ok, error}.
val DecodePacket(const val& bytes) {
  const std::vector<std::uint8_t> value =
      emscripten::convertJSArrayToNumberVector<std::uint8_t>(bytes);
  const readers::DecodedPacket decoded =
      readers::DecodeHeartRateMeasurement(value.data(), value.size());
  val result = val::object();
  result.set("ok", decoded.measurement.has_value());
  if (!decoded.measurement) {
    result.set("error", readers::DescribePacketProblem(*decoded.problem));
    return result;
  }
  const readers::HeartRateMeasurement& measurement = *decoded.measurement;
  std::vector<int> raw;
  std::vector<int> ms;
  for (std::uint16_t interval : measurement.rawIntervals) {
    raw.push_back(interval);
    ms.push_back(readers::IntervalMs(interval));
  }
  result.set("heartRate", measurement.heartRate);
  result.set("contact", std::string(ContactName(measurement.contact)));
  result.set("energy", measurement.energyExpended ? val(*measurement.energyExpended) : val::null());
  result.set("raw", val::array(raw));
  result.set("ms", val::array(ms));
  return result;
}

// One ECG frame of a chest strap's measurement service: {ok, timeStampNs, samplesUv} or
// {ok, error, offset}. The time stamp (ns since 2000-01-01T00:00:00Z) is a decimal string: it needs
// all 64 bits, which a JavaScript number does not hold.
val DecodePmdEcg(const val& bytes) {
  const std::vector<std::uint8_t> frame =
      emscripten::convertJSArrayToNumberVector<std::uint8_t>(bytes);
  const readers::DecodedPmdFrame decoded = readers::DecodePmdEcgFrame(frame.data(), frame.size());
  val result = val::object();
  result.set("ok", decoded.frame.has_value());
  if (!decoded.frame) {
    result.set("error", readers::DescribePmdFrameProblem(*decoded.problem));
    result.set("offset", static_cast<double>(decoded.problem->offset));
    return result;
  }
  result.set("timeStampNs", std::to_string(decoded.frame->timeStampNs));
  result.set("samplesUv", val::array(decoded.frame->samplesUv));
  return result;
}

// The measurement service's names for Web Bluetooth and its control-point commands:
// {service, controlPoint, data, startEcg, stopEcg, nominalRateHz}.
val PmdService() {
  val result = val::object();
  result.set("service", std::string(readers::kPmdServiceUuid));
  result.set("controlPoint", std::string(readers::kPmdControlPointUuid));
  result.set("data", std::string(readers::kPmdDataUuid));
  result.set("startEcg", val::array(readers::kPmdStartEcg.begin(), readers::kPmdStartEcg.end()));
  result.set("stopEcg", val::array(readers::kPmdStopEcg.begin(), readers::kPmdStopEcg.end()));
  result.set("nominalRateHz", readers::kPmdNominalEcgRateHz);
  return result;
}

// The app's spot measurement through the five calls of the Java bridge: initialise with the
// window, add intervals until the stored total reaches it, then score and index.
class SpotMeasurement {
 public:
  explicit SpotMeasurement(int windowMs) : m_windowMs(windowMs) { m_analyzer.Initialize(windowMs); }

  // The engine's answer to the interval: -1 if rejected, else the stored total.
  int Add(int ms) {
    const int total = m_analyzer.AddRRI(static_cast<unsigned>(ms));
    if (total >= m_windowMs) {
      m_complete = true;
    }
    return total;
  }
  [[nodiscard]] bool Complete() const { return m_complete; }
  [[nodiscard]] double Score(int age, int dbSelector) {
    return m_analyzer.CalcStressScore(age, dbSelector);
  }
  [[nodiscard]] int Index() { return m_analyzer.GetStressIndex(); }

 private:
  CKEPStressAnalyzer m_analyzer;
  int m_windowMs;
  bool m_complete = false;
};

// The monitor's figures by report name, null where a figure does not exist yet.
val FiguresObject(const monitor::Figures& figures) {
  val result = val::object();
  for (const monitor::NamedFigure& figure : monitor::NamedFigures(figures)) {
    result.set(figure.name, figure.value ? val(*figure.value) : val::null());
  }
  return result;
}

// The live monitor over the page's intervals: its figures after the last value, by report name
// (null where a figure does not exist yet).
class LiveMonitor {
 public:
  LiveMonitor(double windowMs, int age, int dbSelector)
      : m_monitor(monitor::Settings{static_cast<std::int64_t>(windowMs), age, dbSelector, true}) {}

  // The monitor's answer to the value: the covered time of the window, or -1 if rejected.
  int Add(int ms) { return m_monitor.AddValue(ms); }

  [[nodiscard]] val Figures() const { return FiguresObject(m_monitor.Current()); }

 private:
  monitor::Monitor m_monitor;
};

// A time in ns since 1970 as ms, the unit of JavaScript's Date (exact to about 0.2 us today).
double UnixMs(std::int64_t ns) {
  return static_cast<double>(ns) / 1e6;
}

// A chest strap's raw ECG live (stream/ecg_stream.h): frames in, and after each what became
// final. The JavaScript API, for the page:
//
//   const stream = new kep.EcgStream(windowMs, age, dbSelector);  // the strap at 130 Hz
//   (new kep.EcgStream(): a 5 min window, age 35, the KEP norms)
//   const update = stream.addFrame(bytes);  // a notification's value (Uint8Array or array)
//   stream.addSamples(timesNs, samplesUv);  // or: a saved stream's rows replayed, the times as
//                                           // decimal texts of ns since 1970 (a stream takes
//                                           // frames or samples, not both)
//   const last = stream.finish();           // the end of the stream: the beats still pending
//   stream.figures();                       // the monitor's figures now, by report name
//   stream.rateHz();                        // the rate the time stamps show
//   kep.savedStreamHeader();                // the first line of a saved stream
//
// An update is {ok, error (when !ok: the frame was skipped, the stream goes on), timesMs and
// samplesUv (the frame's samples: time in ms since 1970, value in µV), saved (their rows of the
// saved stream: Save writes the header and every update's rows, which addSamples replays to the
// same beats and figures), beats [{timeMs, sample}], intervals [{ms, leftOutMs, accepted,
// figures}] (the monitor's figures after each interval), breaks [{kind: 'gap' | 'backward',
// sample, beforeMs, afterMs}] (nothing is detected across one, no interval spans it) and
// unusable [{kind: 'flat' | 'saturated' | 'missing', first, end}] (samples without signal)}.
class EcgStream {
 public:
  // The monitor's default window (5 min), age 35 and the KEP norms.
  EcgStream() : m_stream(stream::StreamSettings{}) {}
  EcgStream(double windowMs, int age, int dbSelector)
      : m_stream(StreamSettingsOf(windowMs, age, dbSelector)) {}

  val AddFrame(const val& bytes) {
    const std::vector<std::uint8_t> frame =
        emscripten::convertJSArrayToNumberVector<std::uint8_t>(bytes);
    m_stream.AddFrame(frame.data(), frame.size(), m_update);
    return UpdateObject();
  }

  // A saved stream's rows replayed: times as decimal texts of ns since 1970 (a JavaScript number
  // does not hold them exactly), values in µV.
  val AddSamples(const val& timesNs, const val& samplesUv) {
    const std::vector<std::string> texts = emscripten::vecFromJSArray<std::string>(timesNs);
    const std::vector<std::int32_t> values =
        emscripten::convertJSArrayToNumberVector<std::int32_t>(samplesUv);
    std::vector<std::int64_t> times;
    for (const std::string& text : texts) {
      times.push_back(std::strtoll(text.c_str(), nullptr, 10));
    }
    const std::size_t count = std::min(times.size(), values.size());
    m_stream.AddTimedSamples(times.data(), values.data(), count, m_update);
    return UpdateObject();
  }

  val Finish() {
    m_stream.Finish(m_update);
    return UpdateObject();
  }

  [[nodiscard]] val Figures() const { return FiguresObject(m_stream.Monitor().Current()); }
  [[nodiscard]] double RateHz() const { return m_stream.EstimatedRateHz(); }

 private:
  static stream::StreamSettings StreamSettingsOf(double windowMs, int age, int dbSelector) {
    stream::StreamSettings settings;
    settings.monitor = {static_cast<std::int64_t>(windowMs), age, dbSelector, true};
    return settings;
  }

  val UpdateObject() const {
    val result = val::object();
    result.set("ok", !m_update.refused.has_value());
    if (m_update.refused) {
      result.set("error", stream::DescribeFrameRefusal(*m_update.refused));
    }
    std::vector<double> times;
    for (const std::int64_t ns : m_update.timesNs) {
      times.push_back(UnixMs(ns));
    }
    std::string saved;
    m_update.AppendSavedRows(saved);
    result.set("timesMs", val::array(times));
    result.set("samplesUv", val::array(m_update.samplesUv));
    result.set("saved", saved);
    const stream::TimedEvents& events = m_update.events;
    val beats = val::array();
    for (const stream::TimedBeat& beat : events.beats) {
      val item = val::object();
      item.set("timeMs", UnixMs(beat.timeNs));
      item.set("sample", static_cast<double>(beat.sample));
      beats.call<void>("push", item);
    }
    result.set("beats", beats);
    val intervals = val::array();
    for (std::size_t i = 0; i < events.intervals.size(); ++i) {
      val item = val::object();
      item.set("ms", static_cast<double>(events.intervals[i].ms));
      item.set("leftOutMs", static_cast<double>(events.intervals[i].leftOutMs));
      item.set("accepted", static_cast<bool>(m_update.accepted[i]));
      item.set("figures", FiguresObject(m_update.figures[i]));
      intervals.call<void>("push", item);
    }
    result.set("intervals", intervals);
    val breaks = val::array();
    for (const stream::StreamBreak& broken : events.breaks) {
      val item = val::object();
      item.set("kind", std::string(stream::BreakName(broken.kind)));
      item.set("sample", static_cast<double>(broken.sample));
      item.set("beforeMs", UnixMs(broken.beforeNs));
      item.set("afterMs", UnixMs(broken.afterNs));
      breaks.call<void>("push", item);
    }
    result.set("breaks", breaks);
    val unusable = val::array();
    for (const stream::TimedStretch& timed : events.unusable) {
      val item = val::object();
      item.set("kind", std::string(beats::StretchName(timed.stretch.kind)));
      item.set("first", static_cast<double>(timed.stretch.begin));
      item.set("end", static_cast<double>(timed.stretch.end));
      unusable.call<void>("push", item);
    }
    result.set("unusable", unusable);
    return result;
  }

  stream::EcgStream m_stream;
  stream::StreamUpdate m_update;
};

std::string SavedStreamHeader() {
  return stream::kSavedStreamHeader;
}

// The engine over a whole recording with a score after every beat, as a live app would run it. The
// intervals are converted from JavaScript once, so that timing `run` times the engine alone; it
// returns the final score, so that nothing is optimised away.
class EngineReplay {
 public:
  explicit EngineReplay(const val& intervals)
      : m_values(emscripten::convertJSArrayToNumberVector<unsigned>(intervals)) {}

  double Run(int age, int dbSelector) const {
    CKEPStressAnalyzer analyzer;
    double score = CKEPStressAnalyzer::kNoScore;
    for (unsigned ms : m_values) {
      analyzer.AddRRI(ms);
      score = analyzer.CalcStressScore(age, dbSelector);
    }
    return score;
  }

 private:
  std::vector<unsigned> m_values;
};

}  // namespace

EMSCRIPTEN_BINDINGS(kep_web) {
  emscripten::register_vector<std::string>("StringList");
  emscripten::function("runTool", &RunTool);
  emscripten::function("readIntervals", &ReadIntervals);
  emscripten::function("recordingIn", &RecordingIn);
  emscripten::function("formatNames", &FormatNames);
  emscripten::function("indexBands", &IndexBands);
  emscripten::function("decodePacket", &DecodePacket);
  emscripten::function("decodePmdEcg", &DecodePmdEcg);
  emscripten::function("pmdService", &PmdService);
  emscripten::function("savedStreamHeader", &SavedStreamHeader);
  emscripten::class_<SpotMeasurement>("SpotMeasurement")
      .constructor<int>()
      .function("add", &SpotMeasurement::Add)
      .function("complete", &SpotMeasurement::Complete)
      .function("score", &SpotMeasurement::Score)
      .function("index", &SpotMeasurement::Index);
  emscripten::class_<EngineReplay>("EngineReplay")
      .constructor<const val&>()
      .function("run", &EngineReplay::Run);
  emscripten::class_<EcgStream>("EcgStream")
      .constructor<>()
      .constructor<double, int, int>()
      .function("addFrame", &EcgStream::AddFrame)
      .function("addSamples", &EcgStream::AddSamples)
      .function("finish", &EcgStream::Finish)
      .function("figures", &EcgStream::Figures)
      .function("rateHz", &EcgStream::RateHz);
  emscripten::class_<LiveMonitor>("LiveMonitor")
      .constructor<double, int, int>()
      .function("add", &LiveMonitor::Add)
      .function("figures", &LiveMonitor::Figures);
}

}  // namespace kep::web
