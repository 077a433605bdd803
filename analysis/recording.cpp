#include "analysis/recording.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "analysis/analysis.h"
#include "readers/fit_reader.h"
#include "readers/hrm_reader.h"
#include "readers/text.h"

namespace kep::analysis {

std::vector<readers::Option> GivenOptions(const OpenOptions& options) {
  using readers::Option;
  const std::pair<Option, bool> all[] = {
      {Option::kUnit, options.text.unit != readers::Unit::kAuto},
      {Option::kColumn, options.text.column.kind != readers::ColumnChoice::Kind::kOnly},
      {Option::kComma, options.text.comma != readers::Comma::kAuto},
      {Option::kFs, options.fs.has_value()},
      {Option::kBeats, options.beats != readers::BeatSelection::kAll},
      {Option::kIgnoreCrc, options.ignoreCrc},
  };
  std::vector<Option> given;
  for (const auto& [option, isGiven] : all) {
    if (isGiven) {
      given.push_back(option);
    }
  }
  return given;
}

std::optional<OptionConflict> CheckOptions(const OpenOptions& options) {
  if (!options.format) {
    return std::nullopt;  // each input's format decides; the front ends note what is ignored
  }
  for (const readers::Option option : GivenOptions(options)) {
    if (!readers::Takes(*options.format, option)) {
      return OptionConflict{option, *options.format};
    }
  }
  return std::nullopt;
}

readers::Location::Kind Recording::Positions() const {
  return readers::Describe(FormatRead()).positions;
}

std::unique_ptr<Recording> Recording::FromReadings(Source source,
                                                   std::vector<readers::Reading> readings) {
  return FromSource(std::move(source), std::make_unique<readers::ReadingList>(std::move(readings)));
}

std::unique_ptr<Recording> Recording::FromSource(Source source,
                                                 std::unique_ptr<readers::ReadingSource> readings) {
  std::unique_ptr<Recording> recording(new Recording());
  recording->m_source = std::move(source);
  recording->m_readings = std::move(readings);
  return recording;
}

// Opens one recording: recognises its format, reads it through once so that a fault anywhere is
// known before anything is analysed, and readies the second pass that the analysis streams.
struct Opener {
  // The path and the options are kept by reference, so both must outlive the Opener.
  Opener(const std::string& path, const std::string& name, const OpenOptions& options)
      : path(path), options(options), recording(new Recording()) {
    recording->m_source.name = name;
  }

  Opened Open() {
    const bool list = !options.format || options.format == readers::Format::kList;
    if (options.asItArrives && path == "-" && list) {
      return OpenStandardInput();
    }
    recording->m_file = std::make_unique<TwoPassInput>(path, options.regularFileOnly);
    return OpenFile();
  }

 private:
  Opened OpenFile() {
    TwoPassInput& input = *recording->m_file;
    if (input.NotRegular()) {
      return Problem(OpenProblem::Kind::kNotRegular);
    }
    if (input.Error()) {
      return CannotOpen();
    }
    const std::string_view firstBytes = input.Probe();
    if (input.Error()) {
      return CannotOpen();
    }
    // UTF-16 bytes are recognised as binary: they are named as such unless a binary format is
    // forced.
    const bool textExpected = !options.format || readers::Describe(*options.format).text;
    if (textExpected && readers::LooksLikeUtf16(firstBytes)) {
      return Problem(OpenProblem::Kind::kUtf16Text);
    }
    return OpenAs(options.format ? *options.format : readers::RecogniseFormat(path, firstBytes));
  }

  // Each format's reader: the one place the opener names formats.
  Opened OpenAs(readers::Format format) {
    switch (format) {
      case readers::Format::kList:
      case readers::Format::kTable:
        return OpenText();
      case readers::Format::kWfdb:
        return OpenAnnotations();
      case readers::Format::kHrm:
        return OpenBeats(format, [](readers::ByteSource& bytes, const OpenOptions&) {
          return std::make_unique<readers::HrmReadings>(bytes);
        });
      case readers::Format::kFit:
        return OpenBeats(format, [](readers::ByteSource& bytes, const OpenOptions& given) {
          return std::make_unique<readers::FitReadings>(bytes, given.ignoreCrc);
        });
      case readers::Format::kWfdbSignal:
      case readers::Format::kEdf:
      case readers::Format::kEcgText:
        return OpenSignalRecording(path, recording->m_source.name, format, options);
    }
    return OpenText();
  }

  // Standard input to be read as it arrives. Only a plain list can be: the lines up to its first
  // value decide, and anything else they show (a preamble or header, a table, decimal commas,
  // values in seconds without --unit, bytes of a binary file), or a column or comma option, or a
  // file redirected to it, makes it read as a file of that name would be, from a copy.
  Opened OpenStandardInput() {
    struct stat status {};
    const bool regular = ::fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode);
    const bool textOptions = options.text.column.kind != readers::ColumnChoice::Kind::kOnly ||
                             options.text.comma != readers::Comma::kAuto;
    if (regular || textOptions) {
      recording->m_file = std::make_unique<TwoPassInput>(path);
      return OpenFile();
    }
    auto arriving = std::make_unique<ArrivingInput>();
    if (!ArrivesAsPlainList(*arriving)) {
      recording->m_file = std::make_unique<TwoPassInput>(std::move(arriving));
      return OpenFile();
    }
    recording->m_layout =
        std::make_unique<readers::TextLayout>(readers::PlainListLayout(options.text.unit));
    recording->m_source.seconds = recording->m_layout->seconds;
    recording->m_readings = std::make_unique<readers::TextReader>(*arriving, *recording->m_layout);
    recording->m_arriving = std::move(arriving);
    return Done();
  }

  // Reads ahead until the first value's line is complete: whether the lines so far are laid out
  // as a plain list read as it arrives takes them. A failure to read is the one pass's to report.
  bool ArrivesAsPlainList(ArrivingInput& input) const {
    while (input.ReadAhead()) {
      const std::string_view ahead = input.Ahead();
      if (std::any_of(ahead.begin(), ahead.end(), readers::IsBinaryByte)) {
        return false;
      }
      const std::size_t lineEnd = ahead.rfind('\n');
      if (lineEnd != std::string_view::npos) {
        readers::MemorySource lines(ahead.substr(0, lineEnd + 1));
        const readers::TextLayout layout = readers::ScanText(lines, options.text);
        if (layout.error || layout.skippedLines > 0) {
          return false;
        }
        if (layout.values > 0) {
          return !layout.decimalComma && !layout.secondsDetected;
        }
      }
      if (ahead.size() >= readers::kLongestLine) {
        return false;
      }
    }
    return input.Failed();
  }

  Opened OpenText() {
    TwoPassInput& input = *recording->m_file;
    // The scan uses up the first pass and settles unit and layout for the whole text, so the
    // reader of the second pass has nothing left to guess. The layout lives on the heap: moving
    // its pointer into the recording below leaves the object where the reader was given it.
    auto layout =
        std::make_unique<readers::TextLayout>(readers::ScanText(input.FirstPass(), options.text));
    if (layout->error) {
      return Malformed(*layout->error);
    }
    // Must come between the scan and SecondPass, which starts again from the first byte.
    if (!input.Rewind()) {
      return CannotReadAgain();
    }
    Source& source = recording->m_source;
    source.seconds = layout->seconds;
    source.unitDetected = layout->secondsDetected;
    source.column = options.text.column;
    recording->m_readings = std::make_unique<readers::TextReader>(input.SecondPass(), *layout);
    recording->m_layout = std::move(layout);
    return Done();
  }

  // A file taken for WFDB annotations by its bytes alone (text with stray control bytes, say)
  // that holds no beat annotation is reported as no annotation file, before any complaint about
  // its header or its words: those would point the wrong way.
  Opened OpenAnnotations() {
    const bool byContent = !options.format;
    TwoPassInput& input = *recording->m_file;
    const WfdbFrequency fs = FindWfdbFrequency(path, options.fs);
    if (!fs.frequency) {
      if (byContent && !HasBeats(input.FirstPass())) {
        return Problem(OpenProblem::Kind::kNoAnnotations);
      }
      OpenProblem problem;
      problem.kind = OpenProblem::Kind::kNoFrequency;
      problem.frequency = fs.missing.value_or(MissingFrequency{});
      return Failed(std::move(problem));
    }
    readers::WfdbReadings check(input.FirstPass(), *fs.frequency, options.beats);
    std::optional<Opened> failed = ReadThrough(check);
    const readers::WfdbAnnotationReader& decoder = check.Decoder();
    if (byContent && decoder.BeatCount() == 0) {
      return Problem(OpenProblem::Kind::kNoAnnotations);
    }
    if (failed) {
      return std::move(*failed);
    }
    RecordingInput described;
    described.format = readers::Format::kWfdb;
    described.frequency = *fs.frequency;
    described.frequencyFrom = fs.given ? RecordingInput::FrequencySource::kOption
                                       : RecordingInput::FrequencySource::kHeader;
    described.headerPath = fs.headerPath;
    described.normalBeatsOnly = options.beats == readers::BeatSelection::kNormal;
    described.leftOut = decoder.LeftOut();
    described.endWordRead = decoder.EndWordRead();
    if (decoder.OwnTimeResolution()) {
      described.frequency = decoder.TimeResolution();
      described.frequencyFrom = RecordingInput::FrequencySource::kFileResolution;
    }
    recording->m_input = std::move(described);
    recording->m_readings =
        std::make_unique<readers::WfdbReadings>(input.SecondPass(), *fs.frequency, options.beats);
    return Done();
  }

  // A file of beat intervals whose reader needs nothing but its bytes: read through once, then
  // again for the analysis.
  template <typename MakeReadings>
  Opened OpenBeats(readers::Format format, MakeReadings makeReadings) {
    TwoPassInput& input = *recording->m_file;
    const auto check = makeReadings(input.FirstPass(), options);
    if (std::optional<Opened> failed = ReadThrough(*check)) {
      return std::move(*failed);
    }
    RecordingInput described;
    described.format = format;
    DescribeDetails(*check, described);
    recording->m_input = std::move(described);
    recording->m_readings = makeReadings(input.SecondPass(), options);
    return Done();
  }

  // What a reader found out on the first pass that the reports describe.
  static void DescribeDetails(const readers::ReadingSource& /*readings*/,
                              RecordingInput& /*described*/) {}
  static void DescribeDetails(const readers::FitReadings& readings, RecordingInput& described) {
    if (const std::optional<std::uint32_t> start = readings.Decoder().StartTime()) {
      described.start = readers::FitTimeText(*start);
    }
    described.crcMatched = readings.Decoder().CrcMatched();
  }

  // The first pass of a binary or HRM file: nothing, or the fault that ended it.
  std::optional<Opened> ReadThrough(readers::ReadingSource& readings) {
    // The readings themselves are dropped: drawing them is what makes the reader meet any fault.
    // One fault anywhere fails the whole file, even after many good values.
    for (readers::Reading reading; readings.Next(reading);) {
    }
    if (const std::optional<readers::ReadError>& error = readings.Error()) {
      return Malformed(*error);
    }
    // The rewind is part of the check, so an empty result also promises that the second pass can
    // begin.
    if (!recording->m_file->Rewind()) {
      return CannotReadAgain();
    }
    return std::nullopt;
  }

  // Whether an annotation file holds a beat, read with a stand-in frequency: the frequency scales
  // times only.
  static bool HasBeats(readers::ByteSource& bytes) {
    const readers::Frequency standIn{1000, 0, "1000"};
    readers::WfdbReadings readings(bytes, standIn, readers::BeatSelection::kAll);
    // The count is tested before each reading is drawn, so the loop stops at the first beat and
    // reads a long file to its end only when it holds none.
    for (readers::Reading reading; readings.Decoder().BeatCount() == 0 && readings.Next(reading);) {
    }
    return readings.Decoder().BeatCount() > 0;
  }

  static Opened Problem(OpenProblem::Kind kind) {
    OpenProblem problem;
    problem.kind = kind;
    return Failed(std::move(problem));
  }

  Opened CannotOpen() { return SystemProblem(OpenProblem::Kind::kCannotOpen); }
  Opened CannotReadAgain() { return SystemProblem(OpenProblem::Kind::kCannotReadAgain); }

  // The input's own error, with the system's reason.
  Opened SystemProblem(OpenProblem::Kind kind) {
    OpenProblem problem;
    problem.kind = kind;
    problem.errorNumber = recording->m_file->ErrorNumber();
    problem.reason = *recording->m_file->Error();
    return Failed(std::move(problem));
  }

  static Opened Malformed(const readers::ReadError& error) {
    OpenProblem problem;
    problem.kind = OpenProblem::Kind::kMalformed;
    problem.error = error;
    return Failed(std::move(problem));
  }

  // Just the problem is filled in. The half-built recording stays with the Opener and is freed
  // with it, closing what it had opened.
  static Opened Failed(OpenProblem problem) {
    Opened opened;
    opened.problem = std::move(problem);
    return opened;
  }

  Opened Done() {
    Opened opened;
    opened.recording = std::move(recording);
    return opened;
  }

  const std::string& path;
  const OpenOptions& options;
  std::unique_ptr<Recording> recording;
};

Opened OpenRecording(const std::string& path, const std::string& name, const OpenOptions& options) {
  // The Opener lives for this one expression, which keeps its references to the arguments valid.
  return Opener(path, name, options).Open();
}

// The readings are ready in memory, so there is no file, no pass to check and nothing here that
// can fail as a problem.
std::unique_ptr<Recording> DemonstrationRecording(const std::string& name) {
  Source source;
  source.name = name;
  return Recording::FromReadings(std::move(source), DemonstrationReadings());
}

}  // namespace kep::analysis
