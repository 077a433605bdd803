// Scores the R-peak detector on labelled databases: WFDB records (signal and reference beat
// annotations) and a chest strap's ECG against the strap's own intervals. Prints the pooled
// figures per run (and per record with --records).
//
//   beats_eval [--annotator atr] [--lead MLII] [--skip 300] [--annotated-span] [--records]
//              RECORD.hea|FOLDER...
//   beats_eval --strap polar_h10_ecg.csv

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "beats/detector.h"
#include "beats/scoring.h"
#include "readers/byte_source.h"
#include "readers/decimal.h"
#include "readers/signal.h"
#include "readers/wfdb_reader.h"
#include "readers/wfdb_signal.h"

namespace {

using kep::beats::Comparison;
using kep::beats::Decided;
using kep::beats::Detector;
using kep::beats::DetectorOptions;

struct Settings {
  std::string annotator = "atr";
  std::string lead;  // empty: the default lead
  double skipS = kep::beats::kLeftOutStartS;
  bool annotatedSpan = false;  // score only from the first to the last reference beat
  bool records = false;
  std::vector<std::string> paths;
  std::string strap;
};

// The record headers named, folders' in name order.
std::vector<std::string> Headers(const std::vector<std::string>& paths) {
  std::vector<std::string> headers;
  for (const std::string& path : paths) {
    if (!std::filesystem::is_directory(path)) {
      headers.push_back(path);
      continue;
    }
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      if (entry.path().extension() == ".hea") {
        found.push_back(entry.path().string());
      }
    }
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
      return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    headers.insert(headers.end(), found.begin(), found.end());
  }
  return headers;
}

// The recorder's limits from the header's ADC resolution, where it gives one.
void SetSaturation(const kep::readers::WfdbSignalLine& line, DetectorOptions& options) {
  if (line.adcResolution <= 0 || line.adcResolution > 32 || !line.calibrated) {
    return;
  }
  const double half = std::ldexp(1.0, line.adcResolution - 1);
  const double zero = static_cast<double>(line.adcZero - line.baseline);
  // The lowest code marks a missing sample.
  options.saturationLow = (zero - half + 1) / line.gain;
  options.saturationHigh = (zero + half - 1) / line.gain;
}

struct Detected {
  kep::readers::Frequency frequency;  // the record's, in which its annotations count by default
  double rateHz = 0;
  double seconds = 0;
  std::vector<double> beatsS;
  std::int64_t unusableSamples = 0;
};

std::optional<Detected> DetectRecord(const std::string& header, const Settings& settings,
                                     std::string& error) {
  auto reader = kep::readers::WfdbSignalReader::Open(header);
  if (!reader || reader->Stopped()) {
    error =
        reader && !reader->Problems().empty() ? reader->Problems().back().message : "cannot open";
    return std::nullopt;
  }
  const auto& signals = reader->Record().signals;
  const std::optional<std::size_t> lead = settings.lead.empty()
                                              ? kep::readers::DefaultLead(signals)
                                              : kep::readers::FindLead(signals, settings.lead);
  if (!lead) {
    error = "no such lead";
    return std::nullopt;
  }
  DetectorOptions options;
  options.rateHz = signals[*lead].rateHz;
  SetSaturation(reader->Header().signals[*lead], options);
  Detector detector(options);
  Decided decided;
  kep::readers::SignalChunk chunk;
  while (reader->Next(chunk)) {
    if (chunk.signal == *lead) {
      detector.Add(chunk.values, chunk.count, decided);
    }
  }
  detector.Finish(decided);
  Detected detected;
  detected.frequency = reader->Header().frameRate;
  detected.rateHz = options.rateHz;
  detected.seconds = static_cast<double>(detector.SampleCount()) / options.rateHz;
  for (const kep::beats::Beat& beat : decided.beats) {
    detected.beatsS.push_back(kep::beats::BeatTimeSeconds(beat, options.rateHz));
  }
  for (const kep::beats::Stretch& stretch : decided.unusable) {
    detected.unusableSamples += stretch.end - stretch.begin;
  }
  return detected;
}

struct Reference {
  std::vector<double> beatsS;
  std::vector<kep::beats::TimeRange> flutter;
};

double Hz(const kep::readers::Frequency& frequency) {
  return static_cast<double>(frequency.mantissa) / std::pow(10.0, frequency.decimals);
}

std::optional<Reference> ReadReference(const std::string& path,
                                       const kep::readers::Frequency& frequency,
                                       std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot open " + path;
    return std::nullopt;
  }
  kep::readers::FileSource source(file);
  kep::readers::WfdbAnnotationReader reader(source, frequency, kep::readers::BeatSelection::kAll);
  reader.KeepRhythms(true);
  std::vector<std::int64_t> ticks;
  for (kep::readers::WfdbInterval interval; reader.Next(interval);) {
    ticks.push_back(interval.at.ticks);
  }
  const bool failed = source.Failed() || reader.Error();
  error = source.Failed() ? source.FailureReason() : reader.Error() ? reader.Error()->message : "";
  std::fclose(file);
  if (failed) {
    return std::nullopt;
  }
  if (reader.FirstBeat()) {
    ticks.insert(ticks.begin(), reader.FirstBeat()->ticks);
  }
  const double resolution = Hz(reader.TimeResolution());
  Reference reference;
  for (std::int64_t t : ticks) {
    reference.beatsS.push_back(static_cast<double>(t) / resolution);
  }
  std::optional<double> flutterFrom;
  for (const kep::readers::RhythmChange& change : reader.Rhythms()) {
    const double at = static_cast<double>(change.ticks) / resolution;
    if (flutterFrom && !kep::beats::IsVentricularFlutter(change.rhythm)) {
      reference.flutter.push_back({*flutterFrom, at});
      flutterFrom.reset();
    } else if (!flutterFrom && kep::beats::IsVentricularFlutter(change.rhythm)) {
      flutterFrom = at;
    }
  }
  if (flutterFrom) {
    reference.flutter.push_back({*flutterFrom, 1e300});
  }
  return reference;
}

void PrintFigures(const std::string& name, const Comparison& comparison) {
  const kep::beats::Figures f = kep::beats::Summarise(comparison);
  const kep::beats::Tally& t = comparison.atMatchWindow;
  std::printf(
      "%-12s beats %7lld  Se %7.3f %%  +P %7.3f %%  F1@50ms %7.3f %%  |error| median %5.1f ms  "
      "p95 %5.1f ms  (TP %lld FN %lld FP %lld)\n",
      name.c_str(), static_cast<long long>(f.referenceBeats), f.sensitivity, f.positivePredictivity,
      f.f1AtPlacementWindow, f.medianErrorMs, f.p95ErrorMs, static_cast<long long>(t.truePositives),
      static_cast<long long>(t.falseNegatives), static_cast<long long>(t.falsePositives));
}

int ScoreRecords(const Settings& settings) {
  Comparison pooled;
  std::size_t scored = 0;
  for (const std::string& header : Headers(settings.paths)) {
    const std::filesystem::path path(header);
    const std::string name = path.stem().string();
    std::string error;
    const std::optional<Detected> detected = DetectRecord(header, settings, error);
    const std::string annotations =
        (path.parent_path() / (name + "." + settings.annotator)).string();
    const std::optional<Reference> reference =
        detected ? ReadReference(annotations, detected->frequency, error) : std::nullopt;
    if (!reference) {
      std::fprintf(stderr, "%s: %s\n", header.c_str(), error.c_str());
      continue;
    }
    kep::beats::ScoredTimes times;
    times.span = {settings.skipS, detected->seconds};
    if (settings.annotatedSpan && !reference->beatsS.empty()) {
      times.span = {reference->beatsS.front() - kep::beats::kMatchWindowS,
                    reference->beatsS.back() + kep::beats::kMatchWindowS};
    }
    times.excluded = reference->flutter;
    const Comparison comparison = kep::beats::Compare(reference->beatsS, detected->beatsS, times);
    if (settings.records) {
      PrintFigures(name, comparison);
    }
    pooled += comparison;
    ++scored;
  }
  PrintFigures("pooled (" + std::to_string(scored) + ")", pooled);
  return scored > 0 ? 0 : 1;
}

// The strap's export: `time` (ns), `ecg` (mV) and, on some rows, `hr` and `rr` (ms).
struct StrapRecording {
  std::vector<double> ecg;
  std::vector<double> rrMs;
  double rateHz = 0;  // from the time stamps
};

std::optional<StrapRecording> ReadStrap(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) {
    return std::nullopt;
  }
  StrapRecording recording;
  std::optional<long long> firstNs;
  long long lastNs = 0;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1) {
      fields.push_back(line.substr(from, comma - from));
    }
    fields.push_back(line.substr(from));
    if (fields.size() < 4) {
      return std::nullopt;
    }
    const long long ns = std::stoll(fields[0]);
    firstNs = firstNs.value_or(ns);
    lastNs = ns;
    recording.ecg.push_back(kep::readers::ParseReal(fields[1]).value_or(NAN));
    if (const auto rr = kep::readers::ParseReal(fields[3])) {
      recording.rrMs.push_back(*rr);
    }
  }
  if (!firstNs || lastNs <= *firstNs) {
    return std::nullopt;
  }
  recording.rateHz = static_cast<double>(recording.ecg.size() - 1) /
                     (static_cast<double>(lastNs - *firstNs) * 1e-9);
  return recording;
}

int ScoreStrap(const std::string& path) {
  const std::optional<StrapRecording> recording = ReadStrap(path);
  if (!recording) {
    std::fprintf(stderr, "%s: not a strap export (time,ecg,hr,rr)\n", path.c_str());
    return 1;
  }
  DetectorOptions options;
  options.rateHz = recording->rateHz;
  const Decided decided = kep::beats::Detect(recording->ecg, options);
  std::vector<double> beatsS;
  for (const kep::beats::Beat& beat : decided.beats) {
    beatsS.push_back(kep::beats::BeatTimeSeconds(beat, options.rateHz));
  }
  kep::beats::IntervalAgreement agreement = kep::beats::CompareIntervals(recording->rrMs, beatsS);
  std::vector<double> absolute;
  for (double e : agreement.errorsMs) {
    absolute.push_back(std::fabs(e));
  }
  std::printf(
      "strap        rate %.4f Hz  beats %zu  strap intervals %lld  compared %lld (spanning a "
      "detected beat %lld)  within 8 ms %.2f %%  within 4 ms %.2f %%  |error| median %.2f ms  "
      "p95 %.2f ms\n",
      options.rateHz, beatsS.size(), static_cast<long long>(agreement.intervals),
      static_cast<long long>(agreement.compared), static_cast<long long>(agreement.spanning),
      agreement.WithinPercent(8), agreement.WithinPercent(4), kep::beats::Quantile(absolute, 0.5),
      kep::beats::Quantile(absolute, 0.95));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  CLI::App app("Scores the R-peak detector on labelled ECG records", "beats_eval");
  app.add_option("--annotator", settings.annotator, "Reference annotation file's extension");
  app.add_option("--lead", settings.lead, "Lead by label or index (default: MLII or first ECG)");
  app.add_option("--skip", settings.skipS, "Seconds left out at each record's start");
  app.add_flag("--annotated-span", settings.annotatedSpan,
               "Score only from the first to the last reference beat (instead of --skip)");
  app.add_flag("--records", settings.records, "Print each record's figures too");
  app.add_option("--strap", settings.strap, "A strap's export (time,ecg,hr,rr) to compare");
  app.add_option("paths", settings.paths, "Record headers or folders of them");
  CLI11_PARSE(app, argc, argv);
  if (!settings.strap.empty()) {
    return ScoreStrap(settings.strap);
  }
  return ScoreRecords(settings);
}
