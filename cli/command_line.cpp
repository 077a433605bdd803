/*
 * Turns the program's arguments into checked options for a run, or into the text and exit status
 * to end with. The parsing library stores most values as plain text in RawOptions, while the
 * files, some flags and a few paths go straight into Options. ParseCommandLine then records which
 * options were given at all, and Convert turns the text into typed values, stopping at the first
 * error. Order matters inside Convert: the sliding window is settled before the figure's path is
 * checked, and the reading options are complete before they are tested for conflicts.
 */
#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>
#include <thread>

#include "analysis/input_list.h"
#include "cli/help_text.h"
#include "cli/wording.h"
#include "engine/stress_analyzer.h"
#include "monitor/monitor.h"
#include "readers/decimal.h"
#include "readers/format.h"
#include "readers/message_text.h"
#include "readers/text.h"

namespace kep::cli {
namespace {

using analysis::CheckOptions;
using analysis::OpenOptions;
using analysis::OptionConflict;
using analysis::ParseSegmentLength;
using analysis::Settings;
using kep::readers::ParseInt;
using kep::readers::QuoteInput;

constexpr const char* kAutoFormat = "auto";  // --format's default: each input's own

constexpr const char* kDescription =
    "Analyses recorded RR intervals (ms between heart beats) with the stress engine and reports\n"
    "RMSSD, the stress score and the stress index. Each FILE is analysed on its own, from a\n"
    "fresh analyzer; '-' reads standard input (once). Without FILE the built-in demonstration\n"
    "set 0 is analysed.";

// The limits named in this text, such as 350..1550 ms and 10s to 24h, are typed by hand and not
// taken from the engine's or the monitor's constants. Whoever changes such a constant must change
// the text as well, as no check ties them together.
constexpr const char* kFooter = R"(Input:
  One interval per line, or a table delimited by tabs, ';', ',' or blanks (the
  line of the first value decides which). Blank lines, '#' lines and a UTF-8
  byte-order mark are skipped. Lines of text before the first value are skipped
  as a preamble; the last of them is the header, needed for --column NAME, and a
  note names it. A table with more than one column needs --column. Values are
  whole or decimal numbers ([+-]digits[.digits]), rounded to the nearest
  millisecond, halves away from zero. Decimal commas (0,812) are read where the
  comma is not the delimiter (';', tab or blank tables, one value a line), with
  a note; where a comma could be either, --comma decimal or --comma delimiter
  must say which. Without --unit, values are read in seconds when most are below
  10, with a note; a warning follows when nearly all values were rejected.
  Every value goes to the engine as the Java bridge passes it: a value outside
  350..1550 ms, a negative one or one beyond 32 bits is counted as rejected,
  never wrapped into range.

Segments:
  --segment DURATION (300, 300s, 5m, 1h) cuts the recording into consecutive
  segments and analyses each from a fresh analyzer, as the app measures a few
  minutes at a time; one analyzer over a whole day keeps the early beats and its
  outlier passes remove most later ones. A value belongs to segment
  floor(t / DURATION), t the sum of all values before it, rejected ones included
  (a negative one takes no time), and of the intervals --beats normal left out
  before it. The text report starts with a table of the segments, JSON gains an
  array "segments", the trace a column "segment". For example, the 22.5-hour
  recording:
    stressanalyzer --segment 5m tests/data/rr/nsr2db_nsr001.txt
  gives 270 rows such as
    segment        start          end   read accepted rejected removed ...
        268     22:20:00     22:25:00    478      478        0     235 ...
  and then the whole-file report, in which 16490 of 106454 intervals were
  removed.

Recordings:
  A WFDB annotation file (100.atr, 100.qrs, ...; recognised by its binary
  content) gives the intervals between consecutive beat annotations, converted
  to ms and rounded, halves up. Its times count at the sampling frequency of the
  record header NAME.hea beside it, or of --fs, unless the file states its own
  time resolution. --beats normal keeps only intervals between two normal (N)
  beats. A Polar HRM file (NAME.hrm, or text opening with [Params]) recorded in
  R-R mode gives the intervals of [HRData]. --format forces a format. Trace rows
  and errors name the annotation index (from 0) or the line; trace and sliding
  rows then give time_s, an annotation's own time or the sum of the values so
  far.

Sliding window:
  --sliding DURATION (10s to 24h) writes a CSV row per value instead of the
  report: the trace's first columns (line or annotation, time_s, value_ms,
  status), then the live monitor's figures over the accepted intervals that
  ended within the last DURATION (time t of a value: the sum of every value so
  far, rejected ones included), each named "window." and the figure:
  window.count, window.covered_ms, window.coverage, the time-domain and Poincare
  measures (window.rmssd_ms, ...), window.score, window.raw_score, window.index,
  the spectral measures and window.coherence, empty where they do not exist (the
  index too without a score). --every 5s writes a row only for the first value
  at or after each 5 s. From standard input ('-') a plain list is read as it
  arrives and each row is written at once, for a pipe from a logger:
    logger | stressanalyzer --sliding 5m --every 5s -
  Anything but a plain list (a header, a table, decimal commas, a first value
  below 10 without --unit, a WFDB or HRM file), or --column or --comma, is read
  whole as the same file by name. --window and --no-hrv apply only to the
  figure's analysis (--plot).
  With --plot FILE.svg the figure also draws the sliding score in the score
  panel and the sliding RMSSD and LF/HF in a panel of their own.
  With --correct the whole input is read and corrected first, the monitor is fed
  the corrected series (each corrected interval at its own time) and the rows
  end with the columns artefact and read_ms, as in --trace.
  With several inputs (files, folders) or with --table FILE.csv (- for standard
  output) the rows of every input are one table, in input order for any -j: each
  row begins with its input's source and an empty error, then line and
  annotation (the one of its input filled); an input that fails adds a row with
  its message in error.

Output:
  A text report per input; --json prints one JSON object per input, one per line
  (null marks a figure that does not exist), with the version that made it;
  --trace prints CSV with one row per value (line or annotation, time_s,
  value_ms, status, removed, stored.count, stored.total_ms, stored.rmssd_ms,
  score, index: the last three empty while fewer than 3 intervals are stored)
  and takes one input; docs/report.schema.json describes every field.
  --plot FILE.svg also writes a self-contained SVG figure of one input: its
  intervals with the rejected and removed ones marked, the score over time, the
  Poincare plot and the spectrum. A report is printed only for an input that was
  read completely; inputs after a failed one are still analysed.
  --table FILE.csv (- for standard output) writes one CSV table instead of the
  reports: a row per input (with --segment, per segment), the JSON report's
  fields flattened with '.' in a fixed order after "source" and "error"; empty
  for null. Every output writes a real number in the shortest form that reads
  back exactly, a whole one with ".0". An input that fails gets a row with its
  message in "error". With --correct the rows end with the artefact counts of
  the whole recording (artefacts.intervals, then found and corrected of each
  kind); without it with artefact_share and correct_advised: the share of values
  read that look like artefacts, and whether it is 10 % or more, when the text
  report also says so and points to --correct. The table and the figure are
  written under a temporary name beside them and renamed when complete: an
  interrupted run leaves an earlier file as it was.

Many inputs:
  A FILE may be a folder. A WFDB database folder (with a RECORDS file) stands
  for every record it lists, each the annotation file of the first of
  --annotator's annotators that exists (default atr; --annotator atr,qrs falls
  back to qrs). Any other folder stands for the files in it that hold a
  recording (annotation and HRM files, text with an interval in its first
  lines), in name order; a note names each file skipped. -j N analyses N inputs
  at once (default: the machine's cores); the output is the same for every N. A
  progress bar goes to standard error when it is a terminal (--progress:
  always); --quiet leaves out the notes, not the warnings about the data.

Exit status:
  0  every input analysed (an input with fewer than 3 intervals has no score;
     that is not an error)
  1  an input could not be read or is malformed (a line that is not a number, a
     truncated annotation file, a missing record header, ...), or none of them
     held a recording; or output (the figure and the table included) failed
  2  usage error: unknown option or bad option value)";

// Errors of the parsing library and errors found by Convert both pass through here, so they look
// the same to the user.
std::string UsageError(const std::string& message) {
  return "stressanalyzer: " + message + " (see --help)";
}

// The databases by name, in any case, as the report names them ("KEP DB").
std::optional<int> ParseSelector(const std::string& text) {
  // Only the comparison uses the lower-case copy, so "KEP" and "kep" both give 0.
  const std::string name = kep::readers::ToLower(text);
  if (name == "kep") {
    return 0;
  }
  if (name == "heartmath") {
    return 1;
  }
  // Any other whole number is passed on as it is: "7" gives 7, and "0" means the same as kep. A
  // word that is no number gives nothing, which Convert reports.
  return ParseInt(text);
}

// Empty text stands for an option that was not given and leaves the choice to the reader. An empty
// result means an error, and the spelling must match exactly, unlike that of the databases.
std::optional<Comma> ParseComma(const std::string& text) {
  if (text.empty()) {
    return Comma::kAuto;
  }
  if (text == "decimal") {
    return Comma::kDecimal;
  }
  if (text == "delimiter") {
    return Comma::kDelimiter;
  }
  return std::nullopt;
}

// Follows the same scheme as ParseComma: empty text is the automatic choice, no result is an
// error.
std::optional<Unit> ParseUnit(const std::string& text) {
  if (text.empty()) {
    return Unit::kAuto;
  }
  if (text == "ms") {
    return Unit::kMilliseconds;
  }
  if (text == "s") {
    return Unit::kSeconds;
  }
  return std::nullopt;
}

// A whole number is a 1-based index; anything else is a header name.
std::optional<ColumnChoice> ParseColumn(const std::string& text, bool given) {
  // An untouched ColumnChoice means that no column was chosen, while an empty optional means that
  // the text is wrong. The two must stay apart, as Convert turns only the second into an error.
  ColumnChoice column;
  if (!given) {
    return column;
  }
  // Only the given flag tells --column "" from no --column at all, since the text is empty in both
  // cases.
  if (text.empty()) {
    return std::nullopt;
  }
  // "2" is the second column and "RR" a header name. "0" and "-1" are refused instead of being
  // looked up as names, so a header that is itself a whole number can only be reached by its
  // index.
  if (const std::optional<int> index = ParseInt(text)) {
    if (*index < 1) {
      return std::nullopt;
    }
    column.kind = ColumnChoice::Kind::kIndex;
    column.index = static_cast<std::size_t>(*index);
    return column;
  }
  column.kind = ColumnChoice::Kind::kName;
  column.name = text;
  return column;
}

// Option values as typed. They stay text so that Convert can apply its own ranges and quote the
// faulty text in its message. The values set here are the defaults, which the help shows as well.
// The members ending in "Given" record presence, where the text alone cannot tell a missing option
// from an empty or a default one.
struct RawOptions {
  std::string age = "35";
  std::string db = "kep";
  // The engine's default is turned into text so that it takes the same path through ParseInt as a
  // typed value.
  std::string window = std::to_string(CKEPStressAnalyzer::kDefaultWindowMs);
  std::string unit;
  std::string comma;
  std::string segment;
  std::string column;
  bool columnGiven = false;
  std::string format = kAutoFormat;
  std::string fs;
  std::string beats = "all";
  std::string annotator = "atr";
  std::string jobs;
  bool noHrv = false;
  // Needed because the window text is never empty by default; ConvertSliding must know whether the
  // user asked for it.
  bool windowGiven = false;
  bool correct = false;
  bool tableGiven = false;
  bool plotGiven = false;
  std::string sliding;
  std::string every;
  std::string lead;
  std::string beatsOut;
};

// The figure may never take the place of an input, nor of a regular file that is not a figure: a
// name forgotten after --plot would otherwise make the recording the figure's path. A device
// (/dev/null) may take it.
std::optional<std::string> CheckFigurePath(const RawOptions& raw, const Options& options) {
  const std::string& path = options.plot;
  if (raw.plotGiven && path.empty()) {
    return "--plot: give the figure's file name (FILE.svg, or - for standard output)";
  }
  // Relies on slidingMs, so ConvertSliding must have run before. Two outputs mixed in one stream
  // could not be read by anyone.
  if (path == kFigureToOutput && (options.trace || options.json || options.slidingMs > 0)) {
    return "--plot - writes the figure to standard output, where --trace, --json and --sliding "
           "write too";
  }
  // From here on the path names a file. Without a figure, or with one for standard output, nothing
  // on disk can be overwritten.
  if (path.empty() || path == kFigureToOutput) {
    return std::nullopt;
  }
  // With an error code these calls return false for a missing file instead of throwing. The code
  // is not looked at, since a figure that does not exist yet is the usual case.
  std::error_code error;
  for (const std::string& input : options.files) {
    // Equal text is caught even when no such file exists. std::filesystem::equivalent then catches
    // one file under two names, such as a.svg and ./a.svg, or a link. Standard input is left out
    // of that test because "-" is no path.
    if (input == path || (input != "-" && std::filesystem::equivalent(input, path, error))) {
      return "--plot " + QuoteInput(path) + " is also an input: the figure would write over it";
    }
  }
  // The length is tested first, because size() - 4 of a shorter name would wrap to a huge number
  // and substr would throw. "FIG.SVG" counts as a figure too.
  const bool svg =
      path.size() >= 4 && kep::readers::ToLower(path.substr(path.size() - 4)) == ".svg";
  // Only an existing regular file is refused. A new name may have any ending, and an existing .svg
  // may be written again.
  if (!svg && std::filesystem::is_regular_file(path, error)) {
    return "--plot " + QuoteInput(path) +
           " exists and is not an .svg file: the figure would write over it";
  }
  return std::nullopt;
}

// The table, the annotators and the number of jobs of a run over many inputs.
std::optional<std::string> ConvertBatch(const RawOptions& raw, Options& options) {
  // An empty name would otherwise look like no table at all, and the reports would be printed
  // without a word.
  if (raw.tableGiven && options.table.empty()) {
    return "--table: give the table's file name (FILE.csv, or - for standard output)";
  }
  // --sliding is not in this list: its rows may go into the table, as the help describes.
  if (!options.table.empty() && (options.json || options.trace || !options.plot.empty())) {
    return "--table writes the table instead of the reports: not with --json, --trace or --plot";
  }
  const std::optional<std::vector<std::string>> annotators =
      analysis::ParseAnnotators(raw.annotator);
  if (!annotators) {
    return "--annotator: not annotator names (letters, digits, '_') separated by commas: " +
           QuoteInput(raw.annotator);
  }
  options.annotators = *annotators;
  // hardware_concurrency returns 0 when the number of cores is not known, so at least one job is
  // set.
  options.jobs = std::max(1u, std::thread::hardware_concurrency());
  // The text is kept apart from the default because the number of cores is known only when the
  // program runs.
  if (!raw.jobs.empty()) {
    const std::optional<int> jobs = ParseInt(raw.jobs);
    if (!jobs || *jobs < 1) {
      return "-j: not a whole number of inputs at once from 1 to " +
             std::to_string(std::numeric_limits<int>::max()) + ": " + QuoteInput(raw.jobs);
    }
    options.jobs = static_cast<std::size_t>(*jobs);
  }
  return std::nullopt;
}

// "auto" and the names of the formats, as --format takes them.
std::vector<std::string> FormatChoices() {
  // Used for the error message alone. The option's help line lists the names without "auto" and
  // describes the default in words.
  std::vector<std::string> names = kep::readers::FormatNames();
  names.insert(names.begin(), kAutoFormat);
  return names;
}

std::optional<std::string> ConvertRecording(const RawOptions& raw, OpenOptions& recording) {
  const kep::readers::FormatDescriptor* format = kep::readers::FormatNamed(raw.format);
  // "auto" is not the name of a format, so the lookup finds nothing for it, as for a misspelt
  // name. The comparison with kAutoFormat tells the two apart.
  if (format == nullptr && raw.format != kAutoFormat) {
    return "--format: not " + kep::readers::JoinAsProse(FormatChoices(), "or") + ": " +
           QuoteInput(raw.format);
  }
  if (!raw.fs.empty()) {
    const kep::readers::ParsedFrequency fs = kep::readers::ParseFrequency(raw.fs);
    // The problem is consulted only when there is no frequency. It separates a number that cannot
    // be converted exactly from text that is no positive number.
    if (!fs.frequency) {
      return fs.problem == kep::readers::FrequencyProblem::kTooPrecise
                 ? "--fs: beyond exact conversion (more than 6 decimals or above 2147483648): " +
                       QuoteInput(raw.fs)
                 : "--fs: not a positive number of Hz: " + QuoteInput(raw.fs);
    }
    recording.fs = fs.frequency;
  }
  if (raw.beats != "all" && raw.beats != "normal") {
    return "--beats: not normal or all: " + QuoteInput(raw.beats);
  }
  // The format is set only when one was named. Otherwise it keeps its initial state, and each
  // input's own format is used.
  if (format != nullptr) {
    recording.format = format->format;
  }
  recording.lead = raw.lead;
  recording.beatsOut = raw.beatsOut;
  // Only "normal" and "all" get past the check above, so everything that is not "normal" here is
  // "all".
  recording.beats = raw.beats == "normal" ? kep::readers::BeatSelection::kNormal
                                          : kep::readers::BeatSelection::kAll;
  return std::nullopt;
}

// What a duration of --segment and --every must be, with examples; the text given follows.
std::string NotADuration(const char* examples) {
  // The text starts as a std::string because two string literals cannot be joined with +. The
  // upper limit comes from the constant, so the message follows it; the caller appends the quoted
  // input.
  return std::string("not a whole positive number of seconds, optionally with s, m or h (") +
         examples + "), of at most " + std::to_string(analysis::kLongestSegmentMs) + " ms: ";
}

// --sliding and --every, both durations as --segment takes them; the window within the monitor's
// range.
std::optional<std::string> ConvertSliding(const RawOptions& raw, Options& options) {
  // Empty means not given, as ParseCommandLine has already replaced an empty --sliding by "0". The
  // remaining checks concern the sliding window only.
  if (raw.sliding.empty()) {
    return std::nullopt;
  }
  // The length comes back as unsigned milliseconds: "5m" gives 300000. The monitor's limits are
  // cast to the same type to avoid comparing signed with unsigned. "9s" is 9000 ms and below the
  // shortest window, so it is refused.
  const std::optional<std::uint64_t> window = ParseSegmentLength(raw.sliding);
  const auto longest = static_cast<std::uint64_t>(kep::monitor::kMaxWindowMs);
  if (!window || *window < static_cast<std::uint64_t>(kep::monitor::kMinWindowMs) ||
      *window > longest) {
    return "--sliding: not a window of 10 s to 24 h in whole seconds, optionally with s, m or h "
           "(10, 300s, 5m, 24h): " +
           QuoteInput(raw.sliding);
  }
  // The value is at most kMaxWindowMs here, so the signed type holds it.
  options.slidingMs = static_cast<std::int64_t>(*window);
  // It is enough to read --every at this place, since the parser accepts it only together with
  // --sliding.
  if (!raw.every.empty()) {
    const std::optional<std::uint64_t> every = ParseSegmentLength(raw.every);
    if (!every) {
      return "--every: " + NotADuration("5, 5s, 1m") + QuoteInput(raw.every);
    }
    options.everyMs = *every;
  }
  // Without a figure only the monitor runs: the engine's outlier window and the HRV measures of
  // its analysis have nothing to act on.
  if (options.plot.empty() && (raw.noHrv || raw.windowGiven)) {
    return std::string(raw.noHrv ? "--no-hrv" : "--window") +
           " does not apply to --sliding, whose rows are the live monitor's (always with its HRV "
           "measures); with --plot it sets the figure's analysis";
  }
  // Convert has a similar check for --plot alone, but runs this function first, so the user sees
  // the message that names both options.
  if (options.files.size() > 1 && !options.plot.empty()) {
    return "--sliding with --plot takes one input at a time";
  }
  if (!raw.segment.empty()) {
    return "--sliding and --segment: the window slides over the whole recording";
  }
  return std::nullopt;
}

// Checks the option values after parsing; returns an error message or nothing.
std::optional<std::string> Convert(const RawOptions& raw, Options& options) {
  // The first failing check decides the message, so one run reports one error. Options may then be
  // filled in part, which does no harm because ParseCommandLine returns without setting run.
  const std::optional<int> age = ParseInt(raw.age);
  if (!age) {
    return "--age: not a whole number in the int range: " + QuoteInput(raw.age);
  }
  const std::optional<int> selector = ParseSelector(raw.db);
  if (!selector) {
    return "--db: not kep, heartmath or a whole number in the int range: " + QuoteInput(raw.db);
  }
  const std::optional<int> window = ParseInt(raw.window);
  if (!window) {
    return "--window: not a whole number of ms in the int range: " + QuoteInput(raw.window);
  }
  const std::optional<Unit> unit = ParseUnit(raw.unit);
  if (!unit) {
    return "--unit: not ms or s: " + QuoteInput(raw.unit);
  }
  const std::optional<Comma> comma = ParseComma(raw.comma);
  if (!comma) {
    return "--comma: not decimal or delimiter: " + QuoteInput(raw.comma);
  }
  const std::optional<ColumnChoice> column = ParseColumn(raw.column, raw.columnGiven);
  if (!column) {
    return "--column: not a header name or an index from 1: " + QuoteInput(raw.column);
  }
  // 0 means that the recording is not cut into segments. The optional starts with that value so
  // that it can be read below whether or not --segment was given.
  std::optional<std::uint64_t> segmentMs = 0;
  // The assignment inside the condition is intended: the text is parsed only when there is one,
  // and an empty result leads to the error.
  if (!raw.segment.empty() && !(segmentMs = ParseSegmentLength(raw.segment))) {
    return "--segment: " + NotADuration("300, 300s, 5m, 1h") + QuoteInput(raw.segment);
  }
  // Must come before CheckFigurePath and before asItArrives is set, as both read the slidingMs
  // stored here.
  if (std::optional<std::string> error = ConvertSliding(raw, options)) {
    return error;
  }
  // This counts the FILE arguments as typed, not the recordings. A folder is one argument here
  // although it can stand for many inputs.
  if (options.trace && options.files.size() > 1) {
    return "--trace takes one input at a time";
  }
  if (!options.plot.empty() && options.files.size() > 1) {
    return "--plot takes one input at a time";
  }
  if (!raw.beatsOut.empty() && options.files.size() > 1) {
    return "--beats-out takes one input at a time";
  }
  if (std::optional<std::string> error = CheckFigurePath(raw, options)) {
    return error;
  }
  // The first reading uses up the stream, so a second "-" would have nothing left to analyse.
  if (std::count(options.files.begin(), options.files.end(), "-") > 1) {
    return "standard input ('-') can be read only once";
  }
  // Each optional was checked above, so it holds a value here. The members are set one at a time,
  // since the parser has already written ignoreCrc into the same struct; replacing options.open as
  // a whole would lose it.
  options.open.text = ReadOptions{*unit, *column, *comma};
  // Only the sliding rows are meant to appear while the input is still coming in; the reports need
  // the whole recording.
  options.open.asItArrives = options.slidingMs > 0;
  if (std::optional<std::string> error = ConvertRecording(raw, options.open)) {
    return error;
  }
  // Looks at the combination of options, not at single values, so the text options and those of
  // ConvertRecording must be in place first.
  if (const std::optional<OptionConflict> conflict = CheckOptions(options.open)) {
    return DescribeOptionConflict(*conflict);
  }
  if (std::optional<std::string> error = ConvertBatch(raw, options)) {
    return error;
  }
  // The values are matched by position. Age, selector and window are all int, so two of them
  // swapped would still compile.
  options.settings = Settings{*age, *selector, *window, *segmentMs};
  // The trace shows no HRV measures; --no-hrv spares a very long file their cost (~1 us a beat).
  options.settings.hrv = !options.trace && !raw.noHrv;
  options.settings.screenArtefacts = !options.trace;  // nor the advice to correct
  options.settings.correct = raw.correct;
  return std::nullopt;
}

}  // namespace

// There are three ways out: help or version text in out, a message in err with the usage status,
// or run set to true with options ready for use.
CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CLI::App app(kDescription, "stressanalyzer");
  app.formatter(MakeHelpFormatter());
  app.footer(kFooter);
  app.set_version_flag("--version", std::string("stressanalyzer ") + KEP_PROJECT_VERSION,
                       "Print the version and exit");
  CommandLine result;
  // The parser keeps references to the members of options and raw and writes through them during
  // parse, so both must exist until then.
  Options& options = result.options;
  RawOptions raw;
  CLI::Option* files =
      app.add_option("FILE", options.files, "RR interval files or folders of them; '-' for stdin")
          ->type_name("");
  // default_str only sets what the help displays. The value itself is the one already stored in
  // raw.
  app.add_option("--age", raw.age, "Age in years (any whole number)")
      ->type_name("N")
      ->default_str(raw.age);
  app.add_option("--db", raw.db, "Norm database: kep, heartmath or the engine's integer selector")
      ->type_name("DB")
      ->default_str(raw.db);
  app.add_option("--window", raw.window,
                 "Filter outliers once the stored intervals total this many ms")
      ->type_name("MS")
      ->default_str(raw.window);
  CLI::Option* json = app.add_flag("--json", options.json, "Print a JSON object per input");
  CLI::Option* trace =
      app.add_flag("--trace", options.trace, "Print a CSV row per input value")->excludes(json);
  // The parser itself refuses --sliding together with --json or --trace, so ConvertSliding does
  // not test for either.
  CLI::Option* sliding =
      app.add_option("--sliding", raw.sliding,
                     "Print a CSV row per value of HRV, spectrum and score over the last "
                     "DURATION (10s..24h)")
          ->type_name("DURATION")
          ->excludes(json)
          ->excludes(trace);
  app.add_option("--every", raw.every, "With --sliding: a row per DURATION of the recording")
      ->type_name("DURATION")
      ->needs(sliding);
  app.add_flag("--correct", raw.correct,
               "Find and mend ectopic, missed, extra and misplaced beats before the analysis");
  CLI::Option* plot =
      app.add_option(
             "--plot", options.plot,
             "Also write an SVG figure of the one input ('-': standard output, instead of "
             "the report); never an input's name, nor an existing file's not ending in .svg")
          ->type_name("FILE.svg");
  // Options that tell how to read an input need a FILE. Without one the built-in demonstration set
  // is analysed, and they would have nothing to act on.
  app.add_option("--unit", raw.unit, "Unit of the values: ms or s (default: ms, or s if most < 10)")
      ->type_name("UNIT")
      ->needs(files);
  app.add_option("--comma", raw.comma, "A comma where it could be either: decimal or delimiter")
      ->type_name("WHAT")
      ->needs(files);
  app.add_flag("--no-hrv", raw.noHrv, "Leave out the HRV measures (they cost ~1 us a beat)");
  CLI::Option* segment =
      app.add_option("--segment", raw.segment,
                     "Also analyse segments of this length (300, 5m, 1h), each afresh")
          ->type_name("DURATION");
  CLI::Option* column =
      app.add_option("--column", raw.column, "Column of a table: header name or index from 1")
          ->type_name("NAME|N")
          ->needs(files);
  // The list of names comes from the readers, so a new format appears in the help without a change
  // here.
  app.add_option("--format", raw.format,
                 kep::readers::JoinAsProse(kep::readers::FormatNames(), "or") +
                     " (default: from each name and content)")
      ->type_name("FORMAT")
      ->needs(files);
  app.add_option("--fs", raw.fs, "WFDB sampling frequency (default: from NAME.hea)")
      ->type_name("HZ")
      ->needs(files);
  app.add_option("--beats", raw.beats, "WFDB intervals: all, or normal (N to N) only")
      ->type_name("SET")
      ->default_str(raw.beats)
      ->needs(files);
  // Written straight into the reading options, since a flag has no text that Convert would have to
  // check.
  app.add_flag("--ignore-crc", options.open.ignoreCrc,
               "Analyse a FIT file whose CRC does not match (default: an error)")
      ->needs(files);
  app.add_option("--lead", raw.lead,
                 "Signal records: the ECG lead to detect beats in, by label or index from 0 "
                 "(default: MLII, else the first ECG lead)")
      ->type_name("LABEL|N")
      ->needs(files);
  app.add_option("--beats-out", raw.beatsOut,
                 "Signal records: write the detected beats (WFDB annotations; CSV for .csv)")
      ->type_name("FILE")
      ->needs(files);
  CLI::Option* table =
      app.add_option("--table", options.table,
                     "One CSV table of every input instead of the reports ('-': standard output)")
          ->type_name("FILE.csv");
  app.add_option("--annotator", raw.annotator,
                 "Database folders: each record's annotation file, the first that exists")
      ->type_name("NAME[,NAME]")
      ->default_str(raw.annotator)
      ->needs(files);
  // Kept as text so that "0" or "many" gets the message of ConvertBatch, which states the allowed
  // range.
  app.add_option("-j,--jobs", raw.jobs, "Inputs analysed at once (default: the machine's cores)")
      ->type_name("N");
  app.add_flag("--progress", options.progress,
               "Show the progress bar also when standard error is not a terminal");
  app.add_flag("--quiet", options.quiet,
               "Leave out the notes; errors and warnings are still written");
  // The library signals help and version by exceptions derived from ParseError. Their handlers
  // must stay in front of the general one, or --help would end as a usage error.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // The status is left at its initial value and the text goes to out, because asking for help is
    // not an error.
    result.out = app.help();
    return result;
  } catch (const CLI::CallForVersion& version) {
    // The exception carries the version text given to set_version_flag, without a line break at
    // its end.
    result.out = std::string(version.what()) + "\n";
    return result;
  } catch (const CLI::ParseError& error) {
    result.exitStatus = kExitUsage;
    result.err = UsageError(DescribeParseError(app, error));
    return result;
  }
  // The counts mean something only after parse, and Convert depends on them, so this block has to
  // stay between the two.
  raw.columnGiven = column->count() > 0;
  raw.plotGiven = plot->count() > 0;
  raw.tableGiven = table->count() > 0;
  raw.windowGiven = app.count("--window") > 0;
  // Convert takes empty text as an option not given, so --segment "" would silently analyse
  // without segments. As "0" it is refused with the usual message.
  if (segment->count() > 0 && raw.segment.empty()) {
    raw.segment = "0";  // an empty length is as bad as zero
  }
  // The same for the window: "0" is below the shortest one allowed, while empty text would switch
  // the sliding output off unnoticed.
  if (sliding->count() > 0 && raw.sliding.empty()) {
    raw.sliding = "0";
  }
  // Without this, --every "" would be ignored and a row written for every value.
  if (app.count("--every") > 0 && raw.every.empty()) {
    raw.every = "0";
  }
  if (const std::optional<std::string> error = Convert(raw, options)) {
    result.exitStatus = kExitUsage;
    result.err = UsageError(*error);
    return result;
  }
  // Reached only when parsing and every check have succeeded. The caller must not start an
  // analysis unless this is set.
  result.run = true;
  return result;
}

}  // namespace kep::cli
