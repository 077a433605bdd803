#include "analysis/recording.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "analysis/analysis.h"
#include "readers/hrm_reader.h"

namespace kep::analysis {

std::optional<OptionConflict> CheckOptions(const OpenOptions& options) {
  const InputFormat format = options.format;
  const bool textFormat = format == InputFormat::kList || format == InputFormat::kTable;
  const bool binaryFormat = format == InputFormat::kWfdb || format == InputFormat::kHrm;
  const bool columnGiven = options.text.column.kind != readers::ColumnChoice::Kind::kOnly;
  const bool unitGiven = options.text.unit != readers::Unit::kAuto;
  const bool wfdbOptionsGiven = options.fs || options.beats != readers::BeatSelection::kAll;
  if (binaryFormat && (unitGiven || columnGiven)) {
    return OptionConflict::kTextOptionsWithBinaryFormat;
  }
  if (format == InputFormat::kList && columnGiven) {
    return OptionConflict::kColumnWithList;
  }
  if ((textFormat || format == InputFormat::kHrm) && wfdbOptionsGiven) {
    return OptionConflict::kWfdbOptionsWithOtherFormat;
  }
  return std::nullopt;
}

readers::Location::Kind Recording::Positions() const {
  return m_input && m_input->format == readers::Format::kWfdb ? readers::Location::Kind::kAnnotation
                                                              : readers::Location::Kind::kLine;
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

namespace {

// Standard input as it arrives: each read hands out what is there, at least a byte, rather than
// waiting for a full buffer as a stdio stream does.
class ArrivingSource final : public readers::ByteSource {
 public:
  std::size_t Read(char* into, std::size_t capacity) override {
    while (m_errno == 0) {
      const ssize_t got = ::read(STDIN_FILENO, into, capacity);
      if (got >= 0) {
        return static_cast<std::size_t>(got);
      }
      if (errno != EINTR) {
        m_errno = errno;
      }
    }
    return 0;
  }
  [[nodiscard]] bool Failed() const override { return m_errno != 0; }
  [[nodiscard]] std::string FailureReason() const override { return std::strerror(m_errno); }

 private:
  int m_errno = 0;
};

}  // namespace

// Opens one recording: recognises its format, reads it through once so that a fault anywhere is
// known before anything is analysed, and readies the second pass that the analysis streams.
struct Opener {
  Opener(const std::string& path, const std::string& name, const OpenOptions& options)
      : path(path), options(options), recording(new Recording()) {
    recording->m_source.name = name;
  }

  Opened Open() {
    const bool list = options.format == InputFormat::kAuto || options.format == InputFormat::kList;
    if (options.asItArrives && path == "-" && list) {
      return OpenArriving();
    }
    recording->m_file = std::make_unique<TwoPassInput>(path, options.regularFileOnly);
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
    if (options.format != InputFormat::kWfdb && readers::LooksLikeUtf16(firstBytes)) {
      return Problem(OpenProblem::Kind::kUtf16Text);
    }
    switch (FormatOf(firstBytes)) {
      case readers::Format::kWfdb:
        return OpenAnnotations();
      case readers::Format::kHrm:
        return OpenHrm();
      case readers::Format::kText:
        break;
    }
    return OpenText();
  }

 private:
  readers::Format FormatOf(std::string_view firstBytes) const {
    switch (options.format) {
      case InputFormat::kList:
      case InputFormat::kTable:
        return readers::Format::kText;
      case InputFormat::kWfdb:
        return readers::Format::kWfdb;
      case InputFormat::kHrm:
        return readers::Format::kHrm;
      case InputFormat::kAuto:
        break;
    }
    return readers::RecogniseFormat(path, firstBytes);
  }

  Opened OpenText() {
    TwoPassInput& input = *recording->m_file;
    auto layout =
        std::make_unique<readers::TextLayout>(readers::ScanText(input.FirstPass(), options.text));
    if (layout->error) {
      return Malformed(*layout->error);
    }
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

  Opened OpenArriving() {
    recording->m_arriving = std::make_unique<ArrivingSource>();
    recording->m_layout =
        std::make_unique<readers::TextLayout>(readers::PlainListLayout(options.text.unit));
    recording->m_source.seconds = recording->m_layout->seconds;
    recording->m_readings =
        std::make_unique<readers::TextReader>(*recording->m_arriving, *recording->m_layout);
    return Done();
  }

  // A file taken for WFDB annotations by its bytes alone (text with stray control bytes, say)
  // that holds no beat annotation is reported as no annotation file, before any complaint about
  // its header or its words: those would point the wrong way.
  Opened OpenAnnotations() {
    const bool byContent = options.format == InputFormat::kAuto;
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
    described.frequencyFrom = fs.origin;
    described.normalBeatsOnly = options.beats == readers::BeatSelection::kNormal;
    described.leftOut = decoder.LeftOut();
    described.endWordRead = decoder.EndWordRead();
    if (decoder.OwnTimeResolution()) {
      described.frequency = decoder.TimeResolution();
      described.frequencyFrom = "the file's time resolution";
    }
    recording->m_input = std::move(described);
    recording->m_readings =
        std::make_unique<readers::WfdbReadings>(input.SecondPass(), *fs.frequency, options.beats);
    return Done();
  }

  Opened OpenHrm() {
    TwoPassInput& input = *recording->m_file;
    readers::HrmReadings check(input.FirstPass());
    if (std::optional<Opened> failed = ReadThrough(check)) {
      return std::move(*failed);
    }
    RecordingInput described;
    described.format = readers::Format::kHrm;
    recording->m_input = std::move(described);
    recording->m_readings = std::make_unique<readers::HrmReadings>(input.SecondPass());
    return Done();
  }

  // The first pass of a binary or HRM file: nothing, or the fault that ended it.
  std::optional<Opened> ReadThrough(readers::ReadingSource& readings) {
    for (readers::Reading reading; readings.Next(reading);) {
    }
    if (const std::optional<readers::ReadError>& error = readings.Error()) {
      return Malformed(*error);
    }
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
  return Opener(path, name, options).Open();
}

std::unique_ptr<Recording> DemonstrationRecording(const std::string& name) {
  Source source;
  source.name = name;
  return Recording::FromReadings(std::move(source), DemonstrationReadings());
}

}  // namespace kep::analysis
