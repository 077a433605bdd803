#include "cli/tool.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/analysis.h"
#include "analysis/recording.h"
#include "analysis/report.h"
#include "analysis/sliding.h"
#include "cli/figure_recorder.h"
#include "cli/wording.h"
#include "readers/input_reader.h"

namespace kep::cli {
namespace {

using analysis::Analyze;
using analysis::RecordingInput;
using analysis::Settings;
using analysis::Source;
using analysis::Summary;
using analysis::TraceWriter;
using analysis::ValueObserver;
using analysis::ValueOutcome;
using kep::readers::QuoteInput;
using kep::readers::Reading;
using kep::readers::ReadingSource;
using kep::readers::TextLayout;

constexpr const char* kStdinName = "<stdin>";
constexpr const char* kDemoName = "demonstration set 0";
// Share of rejected values from which the report is likely read in the wrong unit.
constexpr double kNearlyAllRejected = 0.9;

class Session {
 public:
  Session(const Options& options, std::FILE* out, std::FILE* err)
      : m_options(options), m_out(out), m_err(err) {}

  int Run() {
    if (m_options.files.empty()) {
      Report(*analysis::DemonstrationRecording(kDemoName));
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
    std::fprintf(m_err, "stressanalyzer: %s: %s\n", kep::readers::ShowName(name).c_str(),
                 message.c_str());
  }

  // Every input is read through once before anything is reported, so that a fault anywhere
  // means no report (and no partial trace) for the file.
  void AnalyseFile(const std::string& path) {
    const std::string name = path == "-" ? kStdinName : path;
    analysis::Opened opened = analysis::OpenRecording(path, name, m_options.open);
    if (opened.problem) {
      Fail(DescribeOpenProblem(name, *opened.problem));
      return;
    }
    if (const TextLayout* layout = opened.recording->Layout()) {
      NoteLayout(name, *layout);
    }
    NoteOptionsThatDoNotApply(name, *opened.recording);
    const std::optional<RecordingInput>& input = opened.recording->Input();
    if (input && input->format == kep::readers::Format::kWfdb && !input->endWordRead) {
      Note(name,
           "the annotation file has no end-of-file word: it may have been cut short (the "
           "intervals up to where it ends are analysed)");
    }
    Report(*opened.recording);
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

  // Names what could explain it for the input's format: the unit of a list, the frequency of
  // WFDB annotations.
  void WarnIfNearlyAllRejected(const std::string& name, const Summary& summary,
                               const std::optional<RecordingInput>& input) {
    if (summary.read == 0 || static_cast<double>(summary.rejected) <
                                 kNearlyAllRejected * static_cast<double>(summary.read)) {
      return;
    }
    std::string check = "check the unit (--unit ms|s)";
    if (input && input->format == kep::readers::Format::kWfdb) {
      check = "check the sampling frequency (" + input->frequency.text + " Hz from " +
              input->frequencyFrom + "; --fs HZ sets it)";
    } else if (input) {
      check = "check that the file was recorded in R-R mode";
    }
    Note(name, "warning: " + std::to_string(summary.rejected) + " of " +
                   std::to_string(summary.read) +
                   " values rejected as implausible (outside 350..1550 ms); " + check);
  }

  // With the format recognised, options of another format do nothing for this input: say so,
  // and go on (a run over mixed files reads each as its format says).
  void NoteOptionsThatDoNotApply(const std::string& name, const analysis::Recording& recording) {
    const analysis::OpenOptions& open = m_options.open;
    if (open.format != analysis::InputFormat::kAuto) {
      return;  // forced: the option rules already refused what does not fit
    }
    const std::optional<RecordingInput>& input = recording.Input();
    const bool textOptions = open.text.unit != kep::readers::Unit::kAuto ||
                             open.text.column.kind != kep::readers::ColumnChoice::Kind::kOnly ||
                             open.text.comma != kep::readers::Comma::kAuto;
    const bool wfdbOptions = open.fs || open.beats != kep::readers::BeatSelection::kAll;
    const bool wfdb = input && input->format == kep::readers::Format::kWfdb;
    const char* format = !input ? "a list or table"
                         : wfdb ? "a WFDB annotation file"
                                : "a Polar HRM file";
    if (input && textOptions) {
      Note(name, std::string("--unit, --column and --comma read lists and tables; ignored for ") +
                     format);
    }
    if (!wfdb && wfdbOptions) {
      Note(name, std::string("--fs and --beats read WFDB annotation files; ignored for ") + format);
    }
  }

  // The live monitor over the recording, a CSV row per value (or per --every), each written as it
  // comes for standard input read as it arrives. With --plot the analysis runs too, for the
  // figure, which also shows the sliding score, RMSSD and LF/HF.
  void Slide(analysis::Recording& recording) {
    analysis::SlidingSettings sliding;
    sliding.monitor = {m_options.slidingMs, m_options.settings.age, m_options.settings.dbSelector,
                       true};
    sliding.everyMs = m_options.everyMs;
    const Source& source = recording.Describe();
    const bool immediate = m_options.open.asItArrives && source.name == kStdinName;
    analysis::SlidingWriter writer(m_out, recording.Positions(), immediate);
    ReadingSource& readings = recording.Readings();
    if (m_options.plot.empty()) {
      (void)analysis::Slide(readings, sliding,
                            [&writer](const analysis::SlidingRow& row) { writer.Row(row); });
    } else {
      const Settings settings = FigureRecorder::SettingsFor(m_options.settings);
      FigureRecorder figure;
      analysis::SlidingFeed feed(sliding);
      const Summary summary =
          Analyze(readings, settings, [&](const Reading& reading, const ValueOutcome& outcome) {
            figure.Observe(reading, outcome);
            if (feed.Feed(reading)) {
              const analysis::SlidingRow row = feed.Row(reading);
              writer.Row(row);
              figure.ObserveSliding(row.figures, m_options.slidingMs);
            }
          });
      if (!readings.Error()) {
        WriteFigure(kep::plot::DrawFigure(figure.Finish(source, settings, summary)));
      }
    }
    (void)writer.Flush();
    if (readings.Error()) {
      Fail(DescribeReadError(source.name, *readings.Error()));
    }
  }

  void Report(analysis::Recording& recording) {
    if (m_options.slidingMs > 0) {
      Slide(recording);
      return;
    }
    const Settings settings = m_options.plot.empty()
                                  ? m_options.settings
                                  : FigureRecorder::SettingsFor(m_options.settings);
    const Source& source = recording.Describe();
    std::optional<TraceWriter> trace;
    std::optional<FigureRecorder> figure;
    if (m_options.trace) {
      trace.emplace(m_out, settings.segmentMs > 0, recording.Positions());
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
    ReadingSource& readings = recording.Readings();
    const Summary summary = Analyze(readings, settings, observer);
    if (readings.Error()) {
      Fail(DescribeReadError(source.name, *readings.Error()));
      return;
    }
    WarnIfNearlyAllRejected(source.name, summary, recording.Input());
    if (figure) {
      WriteFigure(kep::plot::DrawFigure(figure->Finish(source, settings, summary)));
    }
    if (trace || m_options.plot == kFigureToOutput) {
      return;
    }
    const std::optional<RecordingInput>& input = recording.Input();
    if (m_options.json) {
      std::fprintf(m_out, "%s\n", JsonReport(source, settings, summary, input).c_str());
      return;
    }
    std::fprintf(m_out, "%s%s", m_reported ? "\n" : "",
                 TextReport(source, settings, summary, input).c_str());
    m_reported = true;
  }

  void WriteFigure(const std::string& svg) {
    const std::string& path = m_options.plot;
    if (path == kFigureToOutput) {
      std::fwrite(svg.data(), 1, svg.size(), m_out);  // checked with the rest of the output
      return;
    }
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
