#include "cli/tool.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/analysis.h"
#include "analysis/report.h"
#include "analysis/two_pass_input.h"
#include "analysis/wfdb_input.h"
#include "cli/figure_recorder.h"
#include "readers/byte_source.h"
#include "readers/format.h"
#include "readers/hrm_reader.h"
#include "readers/input_reader.h"
#include "readers/wfdb_reader.h"

namespace kep::cli {
namespace {

using analysis::Analyze;
using analysis::DemonstrationReadings;
using analysis::FindWfdbFrequency;
using analysis::RecordingInput;
using analysis::Settings;
using analysis::Source;
using analysis::Summary;
using analysis::TraceWriter;
using analysis::TwoPassInput;
using analysis::ValueObserver;
using analysis::ValueOutcome;
using analysis::WfdbFrequency;
using kep::readers::ByteSource;
using kep::readers::FileSource;
using kep::readers::Format;
using kep::readers::QuoteInput;
using kep::readers::Reading;
using kep::readers::ReadingList;
using kep::readers::ReadingSource;
using kep::readers::TextLayout;

constexpr const char* kStdinName = "<stdin>";
constexpr const char* kDemoName = "demonstration set 0";
// Share of rejected values from which the report is likely read in the wrong unit.
constexpr double kNearlyAllRejected = 0.9;

std::string Where(const std::string& name, std::size_t line) {
  return line == 0 ? name : name + ":" + std::to_string(line);
}

class Session {
 public:
  Session(const Options& options, std::FILE* out, std::FILE* err)
      : m_options(options), m_out(out), m_err(err) {}

  int Run() {
    if (m_options.files.empty()) {
      ReadingList demo(DemonstrationReadings());
      Report(Source{kDemoName, false, false, {}}, demo);
    }
    for (const std::string& path : m_options.files) {
      AnalyseFile(path);
    }
    if (std::fflush(m_out) != 0 || std::ferror(m_out)) {
      std::fprintf(m_err, "stressanalyzer: cannot write the output: %s\n", std::strerror(errno));
      m_status = kExitBadInput;
    }
    return m_status;
  }

 private:
  void Fail(const std::string& message) {
    std::fprintf(m_err, "stressanalyzer: %s\n", message.c_str());
    m_status = kExitBadInput;
  }

  void Note(const std::string& name, const std::string& message) {
    std::fprintf(m_err, "stressanalyzer: %s: %s\n", name.c_str(), message.c_str());
  }

  void AnalyseFile(const std::string& path) {
    const std::string name = path == "-" ? kStdinName : path;
    TwoPassInput input(path);
    if (input.Error()) {
      Fail(name + ": cannot read: " + *input.Error());
      return;
    }
    switch (FormatOf(path, input.Probe())) {
      case Format::kWfdb:
        AnalyseAnnotations(path, name, input);
        return;
      case Format::kHrm:
        AnalyseHrm(name, input);
        return;
      case Format::kText:
        break;
    }
    const TextLayout layout = kep::readers::ScanText(input.FirstPass(), m_options.read);
    if (layout.error) {
      Fail(Where(name, layout.error->line) + ": " + layout.error->message);
      return;
    }
    if (!input.Rewind()) {
      Fail(name + ": cannot read again: " + *input.Error());
      return;
    }
    NoteLayout(name, layout);
    kep::readers::TextReader reader(input.SecondPass(), layout);
    Report(Source{name, layout.seconds, layout.secondsDetected, m_options.read.column}, reader);
  }

  Format FormatOf(const std::string& path, std::string_view firstBytes) const {
    switch (m_options.recording.format) {
      case InputFormat::kList:
      case InputFormat::kTable:
        return Format::kText;
      case InputFormat::kWfdb:
        return Format::kWfdb;
      case InputFormat::kHrm:
        return Format::kHrm;
      case InputFormat::kAuto:
        break;
    }
    return kep::readers::RecogniseFormat(path, firstBytes);
  }

  // Annotation files and HRM files, like tables, are read through once before anything is
  // reported, so that a fault anywhere means no report (and no partial trace) for the file.
  void AnalyseAnnotations(const std::string& path, const std::string& name, TwoPassInput& input) {
    const WfdbFrequency fs = FindWfdbFrequency(path, name, m_options.recording.fs);
    if (!fs.frequency) {
      Fail(fs.error);
      return;
    }
    const kep::readers::BeatSelection beats = m_options.recording.beats;
    kep::readers::WfdbReadings check(input.FirstPass(), *fs.frequency, beats);
    if (!ReadThrough(name, check, input)) {
      return;
    }
    const kep::readers::WfdbAnnotationReader& decoder = check.Decoder();
    RecordingInput recording{"wfdb", *fs.frequency, fs.origin,
                             beats == kep::readers::BeatSelection::kNormal, decoder.LeftOut()};
    if (decoder.OwnTimeResolution()) {
      recording.frequency = decoder.TimeResolution();
      recording.frequencyFrom = "the file's time resolution";
    }
    kep::readers::WfdbReadings readings(input.SecondPass(), *fs.frequency, beats);
    Report(Source{name, false, false, {}}, readings, recording);
  }

  void AnalyseHrm(const std::string& name, TwoPassInput& input) {
    kep::readers::HrmReadings check(input.FirstPass());
    if (!ReadThrough(name, check, input)) {
      return;
    }
    kep::readers::HrmReadings readings(input.SecondPass());
    Report(Source{name, false, false, {}}, readings, RecordingInput{"hrm", {}, {}, false, 0});
  }

  // False after reporting the fault that ends the first pass; otherwise readies the second.
  bool ReadThrough(const std::string& name, ReadingSource& readings, TwoPassInput& input) {
    for (Reading reading; readings.Next(reading);) {
    }
    if (const std::optional<kep::readers::ReadError>& error = readings.Error()) {
      Fail(Where(name, error->line) + ": " + error->message);
      return false;
    }
    if (!input.Rewind()) {
      Fail(name + ": cannot read again: " + *input.Error());
      return false;
    }
    return true;
  }

  void NoteLayout(const std::string& name, const TextLayout& layout) {
    if (layout.skippedLines > 1) {
      Note(name, "skipped " + std::to_string(layout.skippedLines) +
                     " lines before the first value (line " + std::to_string(layout.firstDataLine) +
                     "); line " + std::to_string(layout.headerLine) + " " +
                     QuoteInput(layout.headerText) + " taken as the header");
    } else if (layout.skippedLines == 1) {
      Note(name, "line " + std::to_string(layout.headerLine) + " " + QuoteInput(layout.headerText) +
                     " taken as the header");
    }
    if (layout.decimalComma) {
      Note(name, "values have decimal commas, read as decimal points (0,812 is 0.812)");
    }
    if (layout.secondsDetected) {
      Note(name, std::to_string(layout.valuesBelowTen) + " of " + std::to_string(layout.values) +
                     " values are below 10, reading them as seconds (--unit ms reads them as "
                     "milliseconds)");
    }
  }

  void WarnIfNearlyAllRejected(const std::string& name, const Summary& summary) {
    if (summary.read == 0 || static_cast<double>(summary.rejected) <
                                 kNearlyAllRejected * static_cast<double>(summary.read)) {
      return;
    }
    Note(name, "warning: " + std::to_string(summary.rejected) + " of " +
                   std::to_string(summary.read) +
                   " values rejected as implausible (outside 350..1550 ms); check the unit "
                   "(--unit ms|s)");
  }

  void Report(const Source& source, ReadingSource& readings,
              const std::optional<RecordingInput>& recording = std::nullopt) {
    const Settings& settings = m_options.settings;
    std::optional<TraceWriter> trace;
    std::optional<FigureRecorder> figure;
    if (m_options.trace) {
      const bool annotations = recording && recording->format == "wfdb";
      trace.emplace(m_out, settings.segmentMs > 0,
                    annotations ? kep::readers::Location::Kind::kAnnotation
                                : kep::readers::Location::Kind::kLine);
    }
    if (!m_options.plot.empty()) {
      figure.emplace();
    }
    ValueObserver observer;
    if (trace || figure) {
      observer = [&trace, &figure](const Reading& reading, const ValueOutcome& outcome) {
        if (trace) {
          trace->Row(reading, outcome);
        }
        if (figure) {
          figure->Observe(reading, outcome);
        }
      };
    }
    const Summary summary = Analyze(readings, settings, observer);
    if (readings.Error()) {
      Fail(Where(source.name, readings.Error()->line) + ": " + readings.Error()->message);
      return;
    }
    WarnIfNearlyAllRejected(source.name, summary);
    if (figure) {
      WriteFigure(kep::plot::DrawFigure(figure->Finish(source, settings, summary)));
    }
    if (trace) {
      return;
    }
    if (m_options.json) {
      std::fprintf(m_out, "%s\n", JsonReport(source, settings, summary, recording).c_str());
      return;
    }
    std::fprintf(m_out, "%s%s", m_reported ? "\n" : "",
                 TextReport(source, settings, summary, recording).c_str());
    m_reported = true;
  }

  void WriteFigure(const std::string& svg) {
    const std::string& path = m_options.plot;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
      Fail(path + ": cannot write the figure: " + std::strerror(errno));
      return;
    }
    const bool written = std::fwrite(svg.data(), 1, svg.size(), file) == svg.size();
    const int writeErrno = errno;
    if (std::fclose(file) != 0 || !written) {
      Fail(path + ": cannot write the figure: " + std::strerror(written ? errno : writeErrno));
    }
  }

  const Options& m_options;
  std::FILE* m_out;
  std::FILE* m_err;
  int m_status = kExitOk;
  bool m_reported = false;  // a text report is already out: separate the next by a blank line
};

}  // namespace

int Run(const Options& options, std::FILE* out, std::FILE* err) {
  return Session(options, out, err).Run();
}

}  // namespace kep::cli
