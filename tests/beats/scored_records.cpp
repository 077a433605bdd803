/*
 * Turns recordings on disk into beat times in seconds and hands them to the scoring functions. For
 * a WFDB record, one lead is streamed through the detector, the reference beats and flutter
 * episodes are read from the annotation file beside the header, and the two are compared within a
 * chosen span. For a strap export, the sampling rate is worked out from the time stamps, the ECG
 * is detected in one go and the strap's own intervals are compared with the result. Failures come
 * back as an empty optional, on the WFDB path with the reason in `error`.
 */
#include "tests/beats/scored_records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "beats/detector.h"
#include "readers/byte_source.h"
#include "readers/decimal.h"
#include "readers/frequency.h"
#include "readers/signal.h"
#include "readers/wfdb_reader.h"
#include "readers/wfdb_signal.h"

namespace kep::beats::testing {
namespace {

// The recorder's limits from the header's ADC resolution, where it gives one.
void SetSaturation(const readers::WfdbSignalLine& line, DetectorOptions& options) {
  // Without a usable resolution or calibration the limits stay at their defaults.
  if (line.adcResolution <= 0 || line.adcResolution > 32 || !line.calibrated) {
    return;
  }
  // Codes run from adcZero - half to adcZero + half - 1, and (code - baseline) / gain makes them
  // physical values. With 11 bits, adcZero and baseline both 1024 and a gain of 200, half is 1024
  // and zero is 0, so the limits are -5.115 and 5.115.
  const double half = std::ldexp(1.0, line.adcResolution - 1);
  const double zero = static_cast<double>(line.adcZero - line.baseline);
  // The lowest code marks a missing sample.
  options.saturationLow = (zero - half + 1) / line.gain;
  options.saturationHigh = (zero + half - 1) / line.gain;
}

struct Detected {
  readers::Frequency frequency;  // the record's, in which its annotations count by default
  double seconds = 0;
  std::vector<double> beatsS;
};

std::optional<Detected> DetectRecord(const std::string& header, const std::string& leadChoice,
                                     std::string& error) {
  auto reader = readers::WfdbSignalReader::Open(header);
  if (!reader || reader->Stopped()) {
    error =
        reader && !reader->Problems().empty() ? reader->Problems().back().message : "cannot open";
    return std::nullopt;
  }
  const auto& signals = reader->Record().signals;
  const std::optional<std::size_t> lead =
      leadChoice.empty() ? readers::DefaultLead(signals) : readers::FindLead(signals, leadChoice);
  if (!lead) {
    error = "no such lead";
    return std::nullopt;
  }
  DetectorOptions options;
  // The same lead index is used in the record's signal list and in the header's, so the two must
  // be in the same order.
  options.rateHz = signals[*lead].rateHz;
  SetSaturation(reader->Header().signals[*lead], options);
  Detector detector(options);
  Decided decided;
  readers::SignalChunk chunk;
  // Chunks of the other signals arrive in the same sequence and are skipped; reading goes on until
  // the reader has no more.
  while (reader->Next(chunk)) {
    if (chunk.signal == *lead) {
      detector.Add(chunk.values, chunk.count, decided);
    }
  }
  // Has to follow the last chunk, as it releases the beats the detector was still holding back.
  detector.Finish(decided);
  // Next() also ends the loop when reading breaks off. Scoring the beats found so far would count
  // the rest of the reference as missed.
  if (reader->Stopped()) {
    error = reader->Problems().back().message;
    return std::nullopt;
  }
  Detected detected;
  detected.frequency = reader->Header().frameRate;
  // Taken from the samples actually fed to the detector, not from a length the header states.
  detected.seconds = static_cast<double>(detector.SampleCount()) / options.rateHz;
  for (const Beat& beat : decided.beats) {
    detected.beatsS.push_back(BeatTimeSeconds(beat, options.rateHz));
  }
  return detected;
}

// A mantissa of 13016 with 2 decimals is 130.16 Hz.
double Hz(const readers::Frequency& frequency) {
  return static_cast<double>(frequency.mantissa) / std::pow(10.0, frequency.decimals);
}

struct Reference {
  std::vector<double> beatsS;
  std::vector<TimeRange> flutter;
};

// The flutter episodes: from a rhythm change that begins one to the next that does not.
std::vector<TimeRange> FlutterEpisodes(const std::vector<readers::RhythmChange>& changes,
                                       double resolutionHz) {
  std::vector<TimeRange> episodes;
  std::optional<double> from;
  for (const readers::RhythmChange& change : changes) {
    const double at = static_cast<double>(change.ticks) / resolutionHz;
    // A further flutter change inside an open episode matches neither branch, so the episode keeps
    // its first start. At 360 Hz, flutter at ticks 3600 and 5400 and another rhythm at 7200 give
    // one episode from 10 to 20 s. The changes must be in time order.
    if (from && !IsVentricularFlutter(change.rhythm)) {
      episodes.push_back({*from, at});
      from.reset();
    } else if (!from && IsVentricularFlutter(change.rhythm)) {
      from = at;
    }
  }
  if (from) {
    // Flutter that no later change ends runs on without limit.
    episodes.push_back({*from, HUGE_VAL});
  }
  return episodes;
}

std::optional<Reference> ReadReference(const std::string& path, const readers::Frequency& frequency,
                                       std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot open " + path;
    return std::nullopt;
  }
  readers::FileSource source(file);
  readers::WfdbAnnotationReader reader(source, frequency, readers::BeatSelection::kAll);
  // Requested before the first Next(), since the rhythm changes are gathered while the beats are
  // read and used further down.
  reader.KeepRhythms(true);
  std::vector<std::int64_t> ticks;
  for (readers::WfdbInterval interval; reader.Next(interval);) {
    ticks.push_back(interval.at.ticks);
  }
  // The failure state is collected before the file is closed. A read failure takes precedence over
  // the reader's error, which may only be its consequence.
  const bool failed = source.Failed() || reader.Error();
  error = source.Failed() ? source.FailureReason() : reader.Error() ? reader.Error()->message : "";
  std::fclose(file);
  if (failed) {
    return std::nullopt;
  }
  // The loop gives one tick per interval, so the beat that opens the first interval is missing
  // from it. Beats at 100, 460 and 820 give 460 and 820 there and 100 here.
  if (reader.FirstBeat()) {
    ticks.insert(ticks.begin(), reader.FirstBeat()->ticks);
  }
  // Asked of the reader after reading, because the annotation file may count in a resolution other
  // than the record's frequency passed in above.
  const double resolution = Hz(reader.TimeResolution());
  Reference reference;
  for (std::int64_t t : ticks) {
    reference.beatsS.push_back(static_cast<double>(t) / resolution);
  }
  reference.flutter = FlutterEpisodes(reader.Rhythms(), resolution);
  return reference;
}

}  // namespace

std::optional<Comparison> ScoreRecord(const std::string& header, const RecordScoring& scoring,
                                      std::string& error) {
  const std::filesystem::path path(header);
  const std::optional<Detected> detected = DetectRecord(header, scoring.lead, error);
  if (!detected) {
    return std::nullopt;
  }
  // Same folder and stem as the header: x/100.hea with annotator atr gives x/100.atr.
  const std::string annotations =
      (path.parent_path() / (path.stem().string() + "." + scoring.annotator)).string();
  const std::optional<Reference> reference = ReadReference(annotations, detected->frequency, error);
  if (!reference) {
    return std::nullopt;
  }
  ScoredTimes times;
  times.span = {scoring.skipS, detected->seconds};
  if (scoring.annotatedSpan && !reference->beatsS.empty()) {
    // Replaces the skipped start altogether. The window added at both ends lets detections
    // slightly before the first or after the last reference beat still be matched. With no
    // reference beats the default span stays.
    times.span = {reference->beatsS.front() - kMatchWindowS,
                  reference->beatsS.back() + kMatchWindowS};
  }
  times.excluded = reference->flutter;
  return Compare(reference->beatsS, detected->beatsS, times);
}

std::vector<std::string> RecordHeaders(const std::vector<std::string>& paths) {
  std::vector<std::string> headers;
  for (const std::string& path : paths) {
    // Anything that is not a folder passes through unchecked, so a wrong path shows only when the
    // record is opened.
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
    // Directory iteration has no fixed order. Sorting each folder by itself keeps the folders in
    // the order given, and as its paths share one prefix, comparing lengths compares the names.
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
      return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    headers.insert(headers.end(), found.begin(), found.end());
  }
  return headers;
}

std::optional<StrapRecording> ReadStrapExport(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  // The first line holds the column names and is dropped.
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
    // The text after the last comma is a field too, even when empty, so a row without hr and rr
    // still has four.
    fields.push_back(line.substr(from));
    const std::optional<double> ecg =
        fields.size() == 4 ? readers::ParseReal(fields[1]) : std::nullopt;
    // One malformed row rejects the whole file. The empty test is needed because all_of is true
    // for an empty string, on which stoll would throw.
    if (!ecg || fields[0].empty() || !std::all_of(fields[0].begin(), fields[0].end(), [](char c) {
          return c >= '0' && c <= '9';
        })) {
      return std::nullopt;
    }
    const long long ns = std::stoll(fields[0]);
    firstNs = firstNs.value_or(ns);
    lastNs = ns;
    recording.ecg.push_back(*ecg);
    // Rows without an interval simply add none, so rrMs is shorter than ecg and not aligned with
    // it.
    if (const std::optional<double> rr = readers::ParseReal(fields[3])) {
      recording.rrMs.push_back(*rr);
    }
  }
  // Also catches a single row, whose zero time span would be divided by below.
  if (!firstNs || lastNs <= *firstNs) {
    return std::nullopt;
  }
  // N samples span N - 1 periods: 131 rows over exactly 1 s give 130 Hz.
  recording.rateHz = static_cast<double>(recording.ecg.size() - 1) /
                     (static_cast<double>(lastNs - *firstNs) * 1e-9);
  return recording;
}

IntervalAgreement ScoreStrap(const StrapRecording& recording, std::size_t& beats) {
  DetectorOptions options;
  options.rateHz = recording.rateHz;
  const Decided decided = Detect(recording.ecg, options);
  std::vector<double> beatsS;
  for (const Beat& beat : decided.beats) {
    beatsS.push_back(BeatTimeSeconds(beat, options.rateHz));
  }
  beats = beatsS.size();
  // The strap's intervals go in as ms and the detected beats as seconds.
  return CompareIntervals(recording.rrMs, beatsS);
}

}  // namespace kep::beats::testing
