#include "cli/tool.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/correction.h"
#include "analysis/input_list.h"
#include "analysis/recording.h"
#include "analysis/report.h"
#include "analysis/sliding.h"
#include "analysis/table.h"
#include "cli/figure_recorder.h"
#include "cli/output_file.h"
#include "cli/progress_bar.h"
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
using kep::readers::ReadingList;
using kep::readers::ReadingSource;
using kep::readers::TextLayout;

constexpr const char* kStdinName = "<stdin>";
constexpr const char* kDemoName = "demonstration set 0";
// Share of rejected values from which the report is likely read in the wrong unit.
constexpr double kNearlyAllRejected = 0.9;

// What one input gave: its report or table rows, and its notes and errors, each line ending in
// '\n'. Inputs analysed at once are written in input order from these.
struct Outcome {
  std::string out;
  std::string err;
  std::vector<analysis::Row> rows;
  bool textReport = false;  // `out` is a text report: a blank line separates it from the last
  bool failed = false;
};

// The analysis of one input. Only a trace, the sliding rows of one input and a figure on standard
// output go to `out` directly: they are written for a run of one input. In a sliding table
// (several inputs, or --table) the input's rows are its outcome's `out`, after its source.
class InputRun {
 public:
  InputRun(const Options& options, std::FILE* out, bool slidingTable)
      : m_options(options), m_out(out), m_slidingTable(slidingTable) {}

  Outcome Take() { return std::move(m_outcome); }

  void Fail(const std::string& message) {
    m_outcome.err += "stressanalyzer: " + message + "\n";
    m_outcome.failed = true;
    if (m_slidingTable) {
      m_outcome.out += analysis::SlidingErrorRow(m_name, message, m_options.settings.correct);
    } else if (!m_options.table.empty()) {
      m_outcome.rows = {analysis::ErrorRow(m_options.settings, m_name, message)};
    }
  }

  void Note(const std::string& name, const std::string& message) {
    if (!m_options.quiet) {
      Warn(name, message);
    }
  }

  // A doubt about the data itself, which --quiet does not hide.
  void Warn(const std::string& name, const std::string& message) {
    m_outcome.err += "stressanalyzer: " + kep::readers::ShowName(name) + ": " + message + "\n";
  }

  // Every input is read through once before anything is reported, so that a fault anywhere
  // means no report (and no partial trace) for the file.
  void AnalyseFile(const analysis::ListedInput& listed) {
    const std::string& path = listed.path;
    m_name = path == "-" ? kStdinName : path;
    if (listed.listErrno != 0) {
      Fail(DescribeListProblem(m_name, listed.listErrno));
      return;
    }
    analysis::OpenOptions open = m_options.open;
    open.regularFileOnly = listed.found;
    analysis::Opened opened = analysis::OpenRecording(path, m_name, open);
    if (opened.problem) {
      Fail(DescribeOpenProblem(m_name, *opened.problem));
      return;
    }
    if (const TextLayout* layout = opened.recording->Layout()) {
      NoteLayout(m_name, *layout);
    }
    if (const auto& detection = opened.recording->Describe().detection) {
      for (const kep::readers::SignalProblem& problem : detection->problems) {
        Warn(m_name, "warning: " + problem.message);
      }
    }
    NoteOptionsThatDoNotApply(m_name, *opened.recording);
    const std::optional<RecordingInput>& input = opened.recording->Input();
    if (input && !input->endWordRead) {
      Warn(m_name,
           "warning: the annotation file has no end-of-file word: it may have been cut short (the "
           "intervals up to where it ends are analysed)");
    }
    if (input && !input->crcMatched) {
      Warn(m_name,
           "warning: a CRC of the file does not match its bytes: analysed as --ignore-crc "
           "asks");
    }
    Report(*opened.recording);
  }

  void AnalyseDemonstration() {
    m_name = kDemoName;
    Report(*analysis::DemonstrationRecording(kDemoName));
  }

 private:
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
  void WarnIfNearlyAllRejected(const std::string& name, std::uint64_t read, std::uint64_t rejected,
                               const std::optional<RecordingInput>& input) {
    if (read == 0 ||
        static_cast<double>(rejected) < kNearlyAllRejected * static_cast<double>(read)) {
      return;
    }
    const kep::readers::Format format = input ? input->format : kep::readers::Format::kTable;
    std::string check(kep::readers::Describe(format).rejectedAdvice);
    if (kep::readers::Takes(format, kep::readers::Option::kUnit)) {
      check = "check the unit (--unit ms|s)";
    } else if (kep::readers::Takes(format, kep::readers::Option::kFs)) {
      check = "check the sampling frequency (" + input->frequency.text + " Hz from " +
              analysis::FrequencyFromText(*input, {}) + "; --fs HZ sets it)";
    }
    Warn(name, "warning: " + std::to_string(rejected) + " of " + std::to_string(read) +
                   " values rejected as implausible (outside 350..1550 ms)" +
                   (check.empty() ? "" : "; " + check));
  }

  // With the format recognised, options of another format do nothing for this input: say so,
  // and go on (a run over mixed files reads each as its format says).
  void NoteOptionsThatDoNotApply(const std::string& name, const analysis::Recording& recording) {
    const analysis::OpenOptions& open = m_options.open;
    if (open.format) {
      return;  // forced: the option rules already refused what does not fit
    }
    for (const std::string& note :
         DescribeIgnoredOptions(analysis::GivenOptions(open), recording.FormatRead())) {
      Note(name, note);
    }
  }

  // The live monitor over the recording, a CSV row per value (or per --every), each written as it
  // comes for standard input read as it arrives. With --plot the analysis runs too, for the
  // figure, which also shows the sliding score, RMSSD and LF/HF. With --correct the analysis
  // reads and corrects the whole input first and feeds the monitor the corrected series.
  void Slide(analysis::Recording& recording) {
    const bool correct = m_options.settings.correct;
    analysis::SlidingSettings sliding;
    sliding.monitor = {m_options.slidingMs, m_options.settings.age, m_options.settings.dbSelector,
                       true};
    sliding.everyMs = m_options.everyMs;
    sliding.correct = correct;
    const Source& source = recording.Describe();
    const bool immediate = recording.Arriving() && !correct && !m_slidingTable;
    std::optional<analysis::SlidingWriter> table;
    std::optional<analysis::SlidingWriter> alone;
    if (m_slidingTable) {
      table.emplace(source.name, correct);
    } else {
      alone.emplace(m_out, recording.Positions(), immediate, correct);
    }
    analysis::SlidingWriter& writer = table ? *table : *alone;
    ReadingSource& readings = recording.Readings();
    analysis::SlidingCounts counts;
    if (m_options.plot.empty()) {
      counts = analysis::Slide(readings, sliding, [&](const analysis::SlidingRow& row) {
        writer.Row(row, ArtefactColumns(row.correction, row.number));
      });
    } else {
      const Settings settings = FigureRecorder::SettingsFor(m_options.settings);
      FigureRecorder figure;
      analysis::SlidingFeed feed(sliding);
      const Summary summary =
          Analyze(readings, settings, [&](const Reading& reading, const ValueOutcome& outcome) {
            figure.Observe(reading, outcome, Mended(outcome));
            if (feed.Feed(reading)) {
              const analysis::SlidingRow row = feed.Row(reading, outcome.correction);
              writer.Row(row, ArtefactColumns(row.correction, row.number));
              figure.ObserveSliding(row.figures, m_options.slidingMs);
            }
          });
      counts = {summary.read, feed.Rejected()};
      if (!readings.Error()) {
        WriteFigure(kep::plot::DrawFigure(figure.Finish(source, settings, summary)));
      }
    }
    if (readings.Error() && correct) {
      writer.Discard();  // a corrected series is analysed whole or not at all
    }
    (void)writer.Flush();
    if (table) {
      m_outcome.out = table->TakeRows();
    }
    if (readings.Error()) {
      Fail(DescribeReadError(source.name, *readings.Error()));
      return;
    }
    WarnIfNearlyAllRejected(source.name, counts.read, counts.rejected, recording.Input());
  }

  // The trace's and the sliding rows' two last columns for a corrected interval; none without
  // correction.
  static std::string ArtefactColumns(const analysis::CorrectedSeries* correction,
                                     std::size_t number) {
    return correction ? analysis::ArtefactColumns(*correction, number) : std::string();
  }

  static bool Mended(const ValueOutcome& outcome) {
    return outcome.correction && analysis::Mended(*outcome.correction, outcome.number);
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
      trace.emplace(m_out, settings.segmentMs > 0, recording.Positions(), settings.correct);
    }
    if (!m_options.plot.empty()) {
      figure.emplace();
    }
    ValueObserver observer;
    if (trace || figure) {
      observer = [&](const Reading& reading, const ValueOutcome& outcome) {
        if (trace) {
          trace->Row(reading, outcome, ArtefactColumns(outcome.correction, outcome.number));
        }
        if (figure) {
          figure->Observe(reading, outcome, Mended(outcome));
        }
      };
    }
    ReadingSource& readings = recording.Readings();
    const Summary summary = Analyze(readings, settings, observer);
    if (readings.Error()) {
      if (trace && settings.correct) {
        trace->Discard();  // a corrected series is analysed whole or not at all
      }
      Fail(DescribeReadError(source.name, *readings.Error()));
      return;
    }
    if (!m_options.table.empty()) {
      WarnIfNearlyAllRejected(source.name, summary.accepted + summary.rejected, summary.rejected,
                              recording.Input());
      m_outcome.rows = analysis::TableRows(source, settings, summary, recording.Input());
      return;
    }
    WarnIfNearlyAllRejected(source.name, summary.accepted + summary.rejected, summary.rejected,
                            recording.Input());
    if (figure) {
      WriteFigure(kep::plot::DrawFigure(figure->Finish(source, settings, summary)));
    }
    if (trace || m_options.plot == kFigureToOutput) {
      return;
    }
    const std::optional<RecordingInput>& input = recording.Input();
    if (m_options.json) {
      m_outcome.out = JsonReport(source, settings, summary, input) + "\n";
      return;
    }
    m_outcome.out = TextReport(source, settings, summary, input);
    m_outcome.textReport = true;
  }

  void WriteFigure(const std::string& svg) {
    const std::string& path = m_options.plot;
    if (path == kFigureToOutput) {
      std::fwrite(svg.data(), 1, svg.size(), m_out);  // checked with the rest of the output
      return;
    }
    OutputFile file(path);
    if (file.File() == nullptr) {
      Fail(path + ": cannot write the figure: " + std::strerror(file.OpenErrno()));
      return;
    }
    (void)std::fwrite(svg.data(), 1, svg.size(), file.File());  // checked by Commit
    if (!file.Commit()) {
      Fail(path + ": cannot write the figure: " + std::strerror(errno));
    }
  }

  const Options& m_options;
  std::FILE* m_out;
  bool m_slidingTable;
  std::string m_name;
  Outcome m_outcome;
};

// Where the table goes: standard output, or a file put in place once the run is complete.
class TableOutput {
 public:
  TableOutput(const std::string& path, std::FILE* out) : m_file(out) {
    if (path != kTableToOutput) {
      m_owned.emplace(path);
      m_file = m_owned->File();
    }
  }

  [[nodiscard]] std::FILE* File() const { return m_file; }
  [[nodiscard]] int OpenErrno() const { return m_owned ? m_owned->OpenErrno() : 0; }
  // False with errno set if anything written failed to reach the file.
  bool Close() { return !m_owned || m_owned->Commit(); }

 private:
  std::optional<OutputFile> m_owned;
  std::FILE* m_file;
};

std::string SkipReason(analysis::SkippedFile::Reason reason) {
  using Reason = analysis::SkippedFile::Reason;
  switch (reason) {
    case Reason::kRecordHeader:
      return "a record header, read with its annotation files";
    case Reason::kFolder:
      return "a folder (folders inside a folder without RECORDS are not searched)";
    case Reason::kNotRegular:
      return kNotRegularFile;
    case Reason::kEmpty:
      return "empty";
    case Reason::kNotRecording:
      return "no interval in its first lines";
    case Reason::kSignalFile:
      return "a signal file of the record header beside it (samples, not beats)";
    case Reason::kUnrecognised:
      return "binary, and no WFDB annotation file: no record header beside it, nor an "
             "--annotator suffix";
    case Reason::kOutsideFolder:
      return "the RECORDS line leads out of its folder";
    case Reason::kListedAgain:
      return "listed again in its RECORDS file (analysed once)";
    case Reason::kFolderAgain:
      break;
  }
  return "a folder already listed";
}

// Runs the inputs, up to `jobs` at once, and writes what each gave in input order as soon as the
// inputs before it are written, so that the output is the same for every number of jobs.
class Batch {
 public:
  Batch(const Options& options, std::FILE* out, std::FILE* err)
      : m_options(options), m_out(out), m_err(err), m_progress(err) {}

  int Run() {
    analysis::ListOptions listOptions;
    listOptions.annotators = m_options.annotators;
    const analysis::InputList list = analysis::ListInputs(m_options.files, listOptions);
    if (const std::optional<std::string> input = TableOverInput(list)) {
      WriteErr("stressanalyzer: --table " + kep::readers::QuoteInput(m_options.table) +
               " is also a file of the inputs (" + kep::readers::ShowName(*input) +
               "): the table would write over it\n");
      return kExitUsage;
    }
    if (!m_options.quiet) {
      for (const analysis::SkippedFile& skipped : list.skipped) {
        WriteErr("stressanalyzer: " + kep::readers::ShowName(skipped.path) +
                 ": skipped: " + SkipReason(skipped.reason) + "\n");
      }
      for (const analysis::SameFile& same : list.sameFiles) {
        WriteErr("stressanalyzer: " + kep::readers::ShowName(same.path) + ": the same file as " +
                 kep::readers::ShowName(same.first) + ", analysed under both names\n");
      }
    }
    if (!m_options.files.empty() && list.inputs.empty()) {
      WriteErr("stressanalyzer: no recording in the inputs given\n");
      return kExitBadInput;
    }
    const bool single = m_options.trace || !m_options.plot.empty();
    if (single && list.inputs.size() != 1 && !m_options.files.empty()) {
      const char* option = m_options.trace ? "--trace" : "--plot";
      WriteErr(std::string("stressanalyzer: ") + option +
               " takes one input at a time; the folder holds " +
               std::to_string(list.inputs.size()) + "\n");
      return kExitUsage;
    }
    std::optional<TableOutput> table;
    if (!m_options.table.empty()) {
      table.emplace(m_options.table, m_out);
      if (table->File() == nullptr) {
        WriteErr("stressanalyzer: " + m_options.table +
                 ": cannot write the table: " + std::strerror(table->OpenErrno()) + "\n");
        return kExitBadInput;
      }
      m_table = table->File();
    }
    // The sliding rows of several inputs are one table, each row after its input's name.
    m_slidingTable = m_options.slidingMs > 0 && (table || list.inputs.size() > 1);
    if (table || m_slidingTable) {
      const std::string header =
          m_slidingTable ? analysis::SlidingTableHeader(m_options.settings.correct)
                         : analysis::CsvHeader(analysis::TableColumns(m_options.settings));
      std::fwrite(header.data(), 1, header.size(), table ? m_table : m_out);
    }
    if (m_options.files.empty()) {
      InputRun run(m_options, m_out, m_slidingTable);
      run.AnalyseDemonstration();
      Write(run.Take());
    } else {
      RunAll(list.inputs);
    }
    if (table && !table->Close()) {
      WriteErr("stressanalyzer: " + m_options.table +
               ": cannot write the table: " + std::strerror(errno) + "\n");
      m_status = kExitBadInput;
    }
    if (std::fflush(m_out) != 0 || std::ferror(m_out)) {
      WriteErr(std::string("stressanalyzer: cannot write the output: ") + std::strerror(errno) +
               "\n");
      m_status = kExitBadInput;
    }
    return m_status;
  }

 private:
  // The table may never take the place of a file an input stands for.
  std::optional<std::string> TableOverInput(const analysis::InputList& list) const {
    if (m_options.table.empty() || m_options.table == kTableToOutput) {
      return std::nullopt;
    }
    return analysis::InputFileAt(list, m_options.table);
  }

  void RunAll(const std::vector<analysis::ListedInput>& inputs) {
    const std::size_t jobs = std::max<std::size_t>(1, std::min(m_options.jobs, inputs.size()));
    m_progress.Start(inputs.size(), m_options.progress);
    if (jobs == 1) {
      RunHere(inputs);  // as a trace and a figure on standard output need
      return;
    }
    std::vector<std::optional<Outcome>> outcomes(inputs.size());
    std::size_t next = 0;  // the next input to start
    std::mutex lock;
    std::condition_variable finished;
    const auto work = [&] {
      std::unique_lock<std::mutex> held(lock);
      while (next < inputs.size()) {
        const std::size_t at = next++;
        m_progress.Started(inputs[at].path);
        held.unlock();
        Outcome outcome = Analyse(inputs[at]);
        held.lock();
        outcomes[at] = std::move(outcome);
        finished.notify_one();
      }
    };
    std::vector<std::thread> workers = StartWorkers(jobs, work);
    if (workers.empty()) {
      RunHere(inputs);
      return;
    }
    std::unique_lock<std::mutex> held(lock);
    for (std::size_t at = 0; at < inputs.size(); ++at) {
      while (!outcomes[at]) {
        finished.wait_for(held, kProgressPeriod);
        m_progress.Draw(false);
      }
      const Outcome outcome = std::move(*outcomes[at]);
      outcomes[at].reset();
      m_progress.Done();
      Write(outcome);
      m_progress.Draw(true);
    }
    held.unlock();
    for (std::thread& worker : workers) {
      worker.join();
    }
    m_progress.Finish();
  }

  // Each input in turn on this thread.
  void RunHere(const std::vector<analysis::ListedInput>& inputs) {
    for (const analysis::ListedInput& input : inputs) {
      m_progress.Started(input.path);
      m_progress.Draw(true);
      const Outcome outcome = Analyse(input);
      m_progress.Done();
      Write(outcome);
    }
    m_progress.Finish();
  }

  // Up to `jobs` threads running `work`. A system that refuses threads (a limit on processes, as
  // containers set) gets fewer, with a note; none means the caller does the work itself.
  template <typename Work>
  std::vector<std::thread> StartWorkers(std::size_t jobs, const Work& work) {
    std::vector<std::thread> workers;
    workers.reserve(jobs);
    try {
      while (workers.size() < jobs) {
        workers.emplace_back(work);
      }
    } catch (const std::system_error& refused) {
      if (!m_options.quiet) {
        WriteErr("stressanalyzer: " + std::to_string(workers.size()) + " of " +
                 std::to_string(jobs) + " jobs could be started (" + refused.code().message() +
                 "): the inputs are analysed " +
                 (workers.empty() ? std::string("one at a time")
                                  : std::to_string(workers.size()) + " at a time") +
                 "\n");
      }
    }
    return workers;
  }

  // An input's run on a worker: a failure to allocate fails that input, not the whole run.
  Outcome Analyse(const analysis::ListedInput& input) {
    InputRun run(m_options, m_out, m_slidingTable);
    try {
      run.AnalyseFile(input);
    } catch (const std::bad_alloc&) {
      run.Fail(kep::readers::ShowName(input.path) + ": out of memory");
    }
    return run.Take();
  }

  void WriteErr(const std::string& text) {
    m_progress.Clear();
    std::fputs(text.c_str(), m_err);
  }

  void Write(const Outcome& outcome) {
    if (!outcome.err.empty()) {
      WriteErr(outcome.err);
    }
    if (outcome.failed) {
      m_status = kExitBadInput;
    }
    if (m_table != nullptr) {
      for (const analysis::Row& row : outcome.rows) {
        const std::string line = analysis::CsvLine(row);
        std::fwrite(line.data(), 1, line.size(), m_table);
      }
      std::fwrite(outcome.out.data(), 1, outcome.out.size(), m_table);  // sliding rows
      return;
    }
    if (outcome.out.empty()) {
      return;
    }
    // The report takes the bar's line, and is out before the bar is drawn again below it: on one
    // terminal, standard output and error share the lines.
    m_progress.Clear();
    if (outcome.textReport && m_reported) {
      std::fputc('\n', m_out);
    }
    std::fwrite(outcome.out.data(), 1, outcome.out.size(), m_out);
    m_reported = m_reported || outcome.textReport;
    if (m_progress.On()) {
      std::fflush(m_out);
    }
  }

  const Options& m_options;
  std::FILE* m_out;
  std::FILE* m_err;
  std::FILE* m_table = nullptr;
  bool m_slidingTable = false;  // --sliding over several inputs or into --table
  ProgressBar m_progress;
  int m_status = kExitOk;
  bool m_reported = false;  // a text report is already out: separate the next by a blank line
};

}  // namespace

int Run(const Options& options, std::FILE* out, std::FILE* err) {
  return Batch(options, out, err).Run();
}

}  // namespace kep::cli
